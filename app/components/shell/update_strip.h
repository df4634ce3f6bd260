#pragma once
// The update bar along the shell: shown while an update is ready, with the
// install control or, while it installs, a progress ring. `compact` is the
// mobile frame's shorter text.
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <optional>

#include "app/core/reactive/workers.h"
#include "app/core/update_port.h"

namespace qrd {

class ProgressRing;
class ConIcon;

class UpdateStrip : public QWidget {
public:
    static constexpr int kHeight = 30;
    static inline const QString kReady = QStringLiteral("A new version of QRD is ready.");
    static inline const QString kReadyWide = QStringLiteral(
        "A new version of QRD is ready. Your unsent work is kept on this device across the restart.");

    // With the update service's port (none: the strip never shows).
    UpdateStrip(bool compact, std::optional<UpdatePort> service, QWidget* parent = nullptr);

    // The line it shows for a state.
    static QString textOf(bool applying, bool compact);
    // The full line (the label may elide it).
    const QString& text() const { return text_; }
    QPushButton* installButton() const { return install_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void render();
    void restyle();
    void elide();

    bool compact_;
    std::optional<UpdatePort> updates_;
    Workers workers_;
    QString text_;
    ConIcon* icon_;
    QLabel* label_;
    QPushButton* install_;
    ProgressRing* ring_;
};

}  // namespace qrd
