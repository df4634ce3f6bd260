#pragma once
// "What to notify me about": one switch per kind of the catalogue, on while
// the kind is not muted. The two kinds that may not be muted are always on
// (their switch disabled, showing off should the server list them muted).
// A switch asks the notification service and moves only once the service's
// muted set changed, that is after the server accepted; a refusal or no
// connection shows a snackbar and leaves it where it was.
//
//   openNotificationSettings(panel, service);   // over the panel, "Done" closes
#include <QAbstractButton>
#include <QHash>
#include <QString>
#include <QWidget>

#include "app/core/reactive/workers.h"
#include "app/data/services/notification_service.h"

class QLabel;

namespace qrd {

class AppDialog;

namespace notes_settings {

inline const QString kTitle = QStringLiteral("What to notify me about");
inline const QString kIntro = QStringLiteral(
    "You are only told about your own site and shift. The first two are always on: an uncaptured hour or a refused "
    "capture is data that is lost if nobody acts.");
inline const QString kAlwaysOn = QStringLiteral("Always on");
inline const QString kDone = QStringLiteral("Done");
inline const QString kNotChanged = QStringLiteral("Not changed: the server could not be reached. Try again.");

// A kind's switch: on or off as its owner sets it, pressed with a click or
// Space; it does not flip itself.
class _MuteSwitch : public QAbstractButton {
public:
    explicit _MuteSwitch(QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    QSize sizeHint() const override { return {44, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {}

private:
    bool on_ = false;
};

}  // namespace notes_settings

class NotificationSettingsDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    explicit NotificationSettingsDialog(NotificationService& service, QWidget* parent = nullptr);

    notes_settings::_MuteSwitch* switchOf(const QString& kind) const { return switches_.value(kind); }
    QWidget* rowOf(const QString& kind) const;

private:
    void render();
    void flip(const NotificationKind& kind);

    NotificationService& service_;
    Workers workers_;
    QHash<QString, notes_settings::_MuteSwitch*> switches_;
};

// Opens the dialog over context's window, its first switch holding the keyboard.
AppDialog* openNotificationSettings(QWidget* context, NotificationService& service);

}  // namespace qrd
