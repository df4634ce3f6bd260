/*
 * Passes each note to the main snackbar host, which is looked up afresh per call and never kept.
 */
#include "app/modules/shell/views/snackbar_message_sink.h"

#include "app/components/common/snackbar_host.h"

namespace qrd {

void SnackbarMessageSink::show(const QString& title, const QString& text, std::chrono::milliseconds duration) {
    if (SnackbarHost* host = SnackbarHost::main()) host->show(title, text, duration);
}

}  // namespace qrd
