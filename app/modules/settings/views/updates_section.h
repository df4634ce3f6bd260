#pragma once
// The Updates section of the settings page: the status sentence and the
// check and install buttons. The settings page shows it only while the
// update service is registered.
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "app/core/reactive/workers.h"

namespace qrd {

class UpdateService;

class UpdatesSection : public QWidget {
public:
    static inline const QString kTitle = QStringLiteral("Updates");
    static inline const QString kSubtitle = QStringLiteral(
        "QRD checks at launch, every six hours, and when you open it from the tray. It never installs without you.");

    // now: the local time for the "Checked at/on" sentence (the system clock when empty).
    explicit UpdatesSection(UpdateService& service, std::function<QDateTime()> now = {}, QWidget* parent = nullptr);

    // The status sentence for the service's state at local time now.
    static QString statusOf(const UpdateService& service, const QDateTime& now);
    // "at 07:05" on the same day as now, else "on 5 Mar 07:05".
    static QString whenOf(const QDateTime& checkedAt, const QDateTime& now);

    QLabel* status() const { return status_; }
    QPushButton* checkButton() const { return check_; }
    QPushButton* installButton() const { return install_; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void render();
    void restyle();

    UpdateService& service_;
    std::function<QDateTime()> now_;
    Workers workers_;
    QLabel* status_;
    QPushButton* check_;
    QPushButton* install_;
};

}  // namespace qrd
