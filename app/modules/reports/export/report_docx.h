#pragma once
// A report document as a Word file: a minimal Office Open XML
// word-processing package (transitional namespaces) whose XML parts are
// written as text by hand and packed into a ZIP archive of our own making,
// stored without compression, with fixed time stamps and our own CRC-32.
// The same document always gives the same bytes: nothing depends on the
// clock, the time zone or the locale.
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include "app/modules/reports/export/report_document.h"

namespace qrd::report_docx {

// The DOCX file's bytes, synchronously.
QByteArray docxBytes(const ReportDocument& document);

// The container and the XML makers, reachable for tests.
namespace detail {

// The 256-entry table of the reflected polynomial 0xEDB88320, built on
// first use and kept for the life of the program.
const std::uint32_t* _crcTable();
// The CRC-32 of ZIP (ISO 3309). Where the processor multiplies without
// carries, long data is folded sixteen bytes a lane; the value is the same.
std::uint32_t _crc32(const QByteArray& data);
// The same from the tables alone, everywhere.
std::uint32_t _crc32ByTable(const QByteArray& data);

// The local file header of a stored entry, followed by its name.
QByteArray _localHeader(const QByteArray& nameBytes, std::uint32_t crc, std::uint32_t size);

// One part of the archive.
struct Entry {
    QByteArray name;  // UTF-8
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;  // where its local header begins

    // The central directory record, followed by the name.
    QByteArray centralHeader() const;
};

// A ZIP archive of stored entries, in the order added. Up to 65535 entries
// and 4 GiB: there is no ZIP64 form.
class Zip {
public:
    // A part holding the text as UTF-8, without a byte order mark.
    void add(const QString& name, const QString& text);
    void addBytes(const QString& name, const QByteArray& bytes);
    // The local part, the central directory and the end record.
    QByteArray bytes() const;
    // The same archive, finished in place without copying the local part.
    QByteArray finish() &&;
    void reserve(qsizetype bytes) { local_.reserve(bytes); }

    const QList<Entry>& entries() const { return entries_; }

private:
    QList<Entry> entries_;
    QByteArray local_;
};

// The options of a run; a colour is six hexadecimal digits ("B23A2A").
struct RunStyle {
    bool bold = false;
    std::optional<QString> colour{};
    bool strike = false;
};

QString _xml(const QString& text);
QString _run(const QString& text, const RunStyle& style = {});
QString _paraRuns(const QStringList& runs, const std::optional<QString>& style = std::nullopt, bool bullet = false);
QString _para(const QString& text, const std::optional<QString>& style = std::nullopt);
QString _cellRuns(const QStringList& runs, int width);
QString _grid(const QList<int>& widths);
QString _table(const DocTable& table, bool landscape);
QString _facts(const QList<DocFact>& facts);
// The width and height of a PNG from its header; none for anything else.
std::optional<QSize> _pngSize(const QByteArray& png);
QString _picture(const QByteArray& png, int number, bool landscape);
QString _documentRelsWith(int pictures);
// word/document.xml; each picture placed is appended to `pictures`.
QString _document(const ReportDocument& document, QList<QByteArray>& pictures);

}  // namespace detail

}  // namespace qrd::report_docx
