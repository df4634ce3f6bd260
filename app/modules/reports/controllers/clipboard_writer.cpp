/*
 * Puts plain text on the application's clipboard and reads it back at once, so the future succeeds
 * only if the text is really there; failures come back as failed futures.
 */
#include "app/modules/reports/controllers/clipboard_writer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <stdexcept>

#include "app/core/reactive/futures.h"
#include "app/core/state_error.h"

namespace qrd {
namespace {

// Some platforms turn line endings around on the way in or out.
QString withoutCarriageReturns(QString text) { return text.remove(u'\r'); }

}  // namespace

QFuture<void> SystemClipboardWriter::write(const QString& text) {
    // The cast also gives null for a console application object, which has no clipboard.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return failedFuture<void>(std::make_exception_ptr(
            StateError("The clipboard needs the program's window system, and this process has none.")));
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    // Text written as "a\r\nb" and read back as "a\nb" counts as taken.
    if (withoutCarriageReturns(clipboard->text(QClipboard::Clipboard)) != withoutCarriageReturns(text)) {
        return failedFuture<void>(std::make_exception_ptr(
            std::runtime_error("The clipboard did not take the report. Try copying it again.")));
    }
    return readyFuture();
}

}  // namespace qrd
