#pragma once
// The report controllers' seam to the system clipboard. A writer also says
// how the platform wants report text: with Windows line endings or not, and
// whether a write can be confirmed at all. The two flags describe the
// platform and never change; a writer made without them has both clear.
#include <QFuture>
#include <QString>

namespace qrd {

// How the platform takes report text.
struct ClipboardFlags {
    bool windowsLineEndings = false;  // report text is joined with "\r\n", else with "\n"
    bool unconfirmed = false;         // a copy is not reported as done, though the text was written
};

class ClipboardWriter {
public:
    explicit ClipboardWriter(ClipboardFlags flags = {})
        : windowsLineEndings(flags.windowsLineEndings), unconfirmed(flags.unconfirmed) {}
    virtual ~ClipboardWriter() = default;
    ClipboardWriter(const ClipboardWriter&) = delete;
    ClipboardWriter& operator=(const ClipboardWriter&) = delete;

    const bool windowsLineEndings;
    const bool unconfirmed;

    // Puts the text on the clipboard as it is; completes once it is there.
    virtual QFuture<void> write(const QString& text) = 0;
};

// Through the application's clipboard, as plain text. The flags do not
// change what it writes. Fails when there is no application to own the
// clipboard or the clipboard does not hold the text afterwards.
class SystemClipboardWriter final : public ClipboardWriter {
public:
    using ClipboardWriter::ClipboardWriter;

    QFuture<void> write(const QString& text) override;
};

}  // namespace qrd
