#pragma once
// A report document as an A4 PDF, drawn with libharu: the document laid
// out top to bottom as one flow over the pages (wrapped texts, grids with
// repeated header rows, pictures), "Page i of N" below each page's content
// area, a running head on every page after the first, an optional stamp
// across every page, one bookmark per heading that asks for one, the
// document information and the attached files.
//
// The layer over libharu (the kit of fonts and colours, the flow cursor,
// wrapping, grids) lives in the source file. Texts reach the standard
// Type 1 fonts in WinAnsiEncoding, every character that they cannot draw
// replaced first (detail::_drawable). Nothing comes from the clock or the
// zone: the same document always gives the same bytes.
#include <stdexcept>

#include <QByteArray>
#include <QFuture>
#include <QString>

#include "app/modules/reports/export/report_document.h"

namespace qrd::report_pdf {

// A failure of the PDF library, with its error and detail numbers.
class PdfError : public std::runtime_error {
public:
    PdfError(unsigned long code, unsigned long detail);
    unsigned long code() const { return code_; }
    unsigned long detail() const { return detail_; }

private:
    unsigned long code_;
    unsigned long detail_;
};

// The PDF file's bytes. The writing runs on the event loop of the calling
// thread (at once when there is no application object); a failure of the
// library completes the future with a PdfError.
QFuture<QByteArray> pdfBytes(const ReportDocument& document);

namespace detail {

// The text as the standard fonts can draw it: letters and signs from
// U+00A0 up and printable ASCII pass; a tab becomes a blank; a line feed
// (CR LF too) stays, to start a new line; other C0 controls, DEL and the C1
// controls become "?"; above U+00FF the dashes, quotes, spaces, bullet and
// ellipsis get a plain stand-in and everything else (a surrogate pair
// counting as one character) becomes "?".
QString _drawable(const QString& text);

// The same, synchronously on this thread.
QByteArray _write(const ReportDocument& document);

// Whether libharu may be handed these bytes as a PNG: the chunks are whole,
// their checksums hold, the header is a valid one, the image data inflates
// to at least the rows the header asks for and every row's filter is known.
// libpng stops the whole program on a damaged picture inside libharu, so
// every picture is checked first.
bool _pngSound(const QByteArray& png);

// The documents made and released so far, and the library's memory blocks
// still held, for tests that see every path release its document.
struct Counts {
    long long made = 0;
    long long freed = 0;
    long long liveBlocks = 0;
};
Counts counts();

}  // namespace detail

}  // namespace qrd::report_pdf
