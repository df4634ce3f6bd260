#pragma once
// The shell's notes as snackbars on the main window; with no window built
// yet they are skipped.
#include "app/modules/shell/shell_ports.h"

namespace qrd {

class SnackbarMessageSink final : public MessageSink {
public:
    void show(const QString& title, const QString& text, std::chrono::milliseconds duration) override;
};

}  // namespace qrd
