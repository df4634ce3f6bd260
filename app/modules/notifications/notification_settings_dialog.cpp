/*
 * Builds the dialog that mutes and unmutes kinds of notification, and the modal dialog that holds
 * it. The service alone keeps the state: a click goes through flip() to setMuted(), and a switch
 * moves only when render() reads the service's muted set again. The service is held by reference
 * and has to outlive the dialog. Its answer may come after the dialog is gone, so the callback
 * carries only a guarded pointer.
 */
#include "app/modules/notifications/notification_settings_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <chrono>

#include "app/components/common/app_dialog.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/common/toggle_switch.h"
#include "app/components/forms/field_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace notes_settings {

_MuteSwitch::_MuteSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void _MuteSwitch::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

void _MuteSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintToggleSwitch(p, QRectF(rect()), AppThemeContext::of(this), on_, hasFocus(), isEnabled());
}

}  // namespace notes_settings

using namespace notes_settings;

NotificationSettingsDialog::NotificationSettingsDialog(NotificationService& service, QWidget* parent)
    : QWidget(parent), service_(service), workers_(Scheduler::system(), QStringLiteral("notification settings")) {
    setObjectName(QStringLiteral("notes.settings.dialog"));
    const AppThemeData& t = AppThemeContext::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* intro = new QLabel(kIntro);
    intro->setObjectName(QStringLiteral("notes.settings.intro"));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    AppTheme::styleText(intro, t.textTheme.bodySmall.withColor(t.scheme.onSurfaceVariant), t.scheme.onSurfaceVariant);
    column->addWidget(intro);
    column->addSpacing(8);
    for (const NotificationKind& kind : NotificationKind::all()) {
        auto* row = new QWidget;
        // The prefix plus the kind's code is the name rowOf() searches for, so the two must change
        // together.
        row->setObjectName(QStringLiteral("notes.mute.") + kind.code);
        auto* title = new QLabel(kind.label);
        title->setObjectName(QStringLiteral("notes.mute.title"));
        title->setTextFormat(Qt::PlainText);
        AppTheme::styleText(title, t.textTheme.bodyMedium.withColor(t.scheme.onSurface), t.scheme.onSurface);
        auto* text = new QVBoxLayout;
        text->setContentsMargins(0, 0, 0, 0);
        text->setSpacing(0);
        text->addWidget(title);
        if (!kind.canMute) {
            auto* always = new QLabel(kAlwaysOn);
            always->setObjectName(QStringLiteral("notes.mute.subtitle"));
            AppTheme::styleText(always, t.textTheme.bodySmall.withColor(t.scheme.onSurfaceVariant),
                                t.scheme.onSurfaceVariant);
            text->addWidget(always);
        }
        auto* toggle = new _MuteSwitch;
        toggle->setObjectName(QStringLiteral("notes.mute.switch"));
        toggle->setAccessibleName(kind.label);
        toggle->setEnabled(kind.canMute);
        // The click handler keeps its own copy of the kind, so it does not depend on the loop's
        // reference.
        const NotificationKind k = kind;
        connect(toggle, &QAbstractButton::clicked, this, [this, k] { flip(k); });
        switches_.insert(kind.code, toggle);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(12);
        line->addLayout(text, 1);
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
    workers_.everAll({service_.muted.signal()}, [this] { render(); });
    // The switches are built off, so this first pass turns on those whose kind is not muted,
    // without waiting for the set to change.
    render();
}

QWidget* NotificationSettingsDialog::rowOf(const QString& kind) const {
    return findChild<QWidget*>(QStringLiteral("notes.mute.") + kind);
}

void NotificationSettingsDialog::render() {
    const QSet<QString>& muted = service_.muted();
    for (auto it = switches_.begin(); it != switches_.end(); ++it) it.value()->setOn(!muted.contains(it.key()));
}

// The wish is worked out from the service's set, not from the switch. If the code is not in the
// set, mute is true; if it is, mute is false. A second press before the set has changed therefore
// repeats the same request instead of reversing it.
void NotificationSettingsDialog::flip(const NotificationKind& kind) {
    if (!kind.canMute) return;
    const bool mute = !service_.muted().contains(kind.code);
    QPointer<NotificationSettingsDialog> self(this);
    // Told only while the dialog is still open.
    auto refused = [self] {
        if (self && self->isVisible()) Snackbar::show(QString(), kNotChanged, std::chrono::seconds(4));
    };
    // A failure can arrive in two ways, as a non-empty error in the callback or as an exception
    // from the call itself, and both end in the same snackbar.
    try {
        service_.setMuted(kind.code, mute, [refused](const QString& error) {
            if (!error.isEmpty()) refused();
        });
    } catch (const std::exception&) {
        refused();
    }
}

AppDialog* openNotificationSettings(QWidget* context, NotificationService& service) {
    auto* dialog = new AppDialog(kTitle, context);
    dialog->setObjectName(QStringLiteral("notes.settings.sheet"));
    auto* content = new NotificationSettingsDialog(service);
    dialog->setContent(content, NotificationSettingsDialog::kWidth);
    QPointer<AppDialog> d(dialog);
    dialog->setDefaultAction(dialog->addAction(
        kDone,
        [d] {
            if (d) d->dismiss();
        },
        DialogActionStyle::text, QStringLiteral("notes.settings.done")));
    // Takes the first kind that can be muted, because a disabled switch cannot hold the keyboard.
    // If there is none, first stays null and open() gets no widget to focus.
    QWidget* first = nullptr;
    for (const NotificationKind& k : NotificationKind::all())
        if (k.canMute && !first) first = content->switchOf(k.code);
    dialog->open(first);
    return dialog;
}

}  // namespace qrd
