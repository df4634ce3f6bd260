#pragma once
// The blocking screen over the shell while a mandatory version is missing:
// UpdateGate draws the shell frame and, above it, UpdateBlocker while the
// update port says the program must update. Without a port the gate is only
// its child.
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>

#include "app/core/reactive/workers.h"
#include "app/core/update_port.h"

namespace qrd {

class ProgressRing;
class ConIcon;

// The modal barrier with the "Update required" dialog in its centre.
class UpdateBlocker : public QWidget {
public:
    static inline const QString kTitle = QStringLiteral("Update required");
    static inline const QString kDownloadNotice =
        QStringLiteral("The download did not finish. Check the connection and try again.");
    static inline const QString kInstall = QStringLiteral("Update and restart");

    UpdateBlocker(UpdatePort port, QWidget* parent);

    // "QRD <required> is required from now on, and this copy is <installed>. ..."
    static QString sentenceOf(const std::optional<QString>& required, const std::optional<QString>& installed);

    QFrame* dialog() const { return dialog_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void render();
    void restyle();
    void place();

    UpdatePort updates_;
    Workers workers_;
    QFrame* dialog_;
    ConIcon* icon_;
    QLabel* title_;
    QLabel* text_;
    QLabel* notice_;
    QPushButton* install_;
    QWidget* progress_;
    ProgressRing* ring_;
    QLabel* progressText_;
};

class UpdateGate : public QWidget {
public:
    // With the update service's port (none: just the child).
    UpdateGate(QWidget* child, std::optional<UpdatePort> service, QWidget* parent = nullptr);
    ~UpdateGate() override;

    QWidget* child() const { return child_; }
    // The blocker, while it shows; null otherwise.
    UpdateBlocker* blocker() const;
    // Back navigation is refused while the blocker shows.
    bool refusesBack() const { return blocker() != nullptr; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QWidget* child_;
    std::optional<UpdatePort> updates_;
    Workers workers_;
    QPointer<UpdateBlocker> blocker_;
};

}  // namespace qrd
