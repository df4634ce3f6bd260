/*
 * Shows the update service's state as one sentence with a check or an install button beside it.
 * The section keeps no state of its own: the buttons call the service, the service's observable
 * values change, and render rebuilds the sentence and both buttons from them. Styling is separate,
 * since it follows the theme and not the service.
 */
#include "app/modules/settings/views/updates_section.h"

#include <QEvent>

#include "app/components/common/layout_builders.h"
#include "app/components/common/ledger.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/forms/form_rules.h"
#include "app/core/instant.h"
#include "app/data/services/update_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

QString UpdatesSection::whenOf(const QDateTime& checkedAt, const QDateTime& now) {
    const QDateTime local = checkedAt.toLocalTime();
    // Compares calendar days in local time, not elapsed hours: a check at 23:50 read at 00:10
    // already gets the "on" form.
    if (local.date() == now.toLocalTime().date()) return QStringLiteral("at ") + forms::hhmm(local);
    return QStringLiteral("on ") + downtime_bits::stampOf(Instant::fromQDateTime(local).value_or(Instant()));
}

QString UpdatesSection::statusOf(const UpdateService& service, const QDateTime& now) {
    // The first matching state wins, so the order matters. Applying comes before ready, so an
    // install under way is not announced as still waiting.
    if (!service.enabled()) return QStringLiteral("This build does not update itself. Installed copies of QRD do.");
    if (service.applying()) return update_texts::downloading;
    // Handles ready without a version first, so the next line can dereference offered().
    if (service.ready() && !service.offered()) return QStringLiteral("A new version of QRD is ready to install.");
    if (service.ready()) return QStringLiteral("QRD %1 is ready to install.").arg(*service.offered());
    if (service.checking()) return QStringLiteral("Checking for updates\u2026");
    if (service.lastOutcome() == UpdateCheckOutcome::failed)
        return QStringLiteral("Could not reach the update server. Check the connection and try again.");
    // The time is tested along with the outcome because the sentence dereferences it.
    if (service.lastOutcome() == UpdateCheckOutcome::upToDate && service.lastCheckedAt())
        return QStringLiteral("You have the latest version. Checked %1.").arg(whenOf(*service.lastCheckedAt(), now));
    return QStringLiteral("Not checked yet since QRD started.");
}

UpdatesSection::UpdatesSection(UpdateService& service, std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent), service_(service), now_(std::move(now)),
      workers_(Scheduler::system(), QStringLiteral("settings updates")) {
    setObjectName(QStringLiteral("settings.updates"));
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("settings.updates.status"));
    status_->setWordWrap(true);
    check_ = new QPushButton;
    check_->setObjectName(QStringLiteral("settings.updates.check"));
    check_->setProperty("variant", QStringLiteral("outlined"));
    install_ = new QPushButton(update_texts::installAndRestart);
    install_->setObjectName(QStringLiteral("settings.updates.install"));
    // The press only asks the service; the button's own text and enabled state change in render.
    connect(check_, &QPushButton::clicked, this,
            guarded(QStringLiteral("update check skipped"), [this](bool) { service_.check(); }));
    connect(install_, &QPushButton::clicked, this,
            guarded(QStringLiteral("update could not be applied"), [this](bool) { service_.applyAndRestart(); }));
    auto* body = new QWidget;
    body->setLayout(Row{Stretch{}, status_, check_, install_, Stretch{}}.spacing(12).build());
    setLayout(Column{new LedgerSection(kTitle, {body}, kSubtitle)}.build());
    restyle();
    // One callback serves all six values, so the sentence and the buttons are worked out together
    // from the same state.
    workers_.subscribeAll(service_.ready, service_.offered, service_.applying, service_.checking, service_.lastOutcome,
                          service_.lastCheckedAt, [this] { render(); });
}

void UpdatesSection::render() {
    status_->setText(statusOf(service_, now_ ? now_() : QDateTime::currentDateTime()));
    const bool ready = service_.ready();
    // Check needs ready to be false and install needs it to be true, so the two are not offered
    // together.
    check_->setVisible(service_.enabled() && !ready);
    check_->setEnabled(!service_.checking());
    check_->setText(service_.checking() ? QStringLiteral("Checking\u2026") : QStringLiteral("Check for updates"));
    install_->setVisible(ready);
    install_->setEnabled(!service_.applying());
}

void UpdatesSection::restyle() {
    const AppThemeData& theme = AppThemeContext::of(this);
    AppTheme::styleText(status_, theme.textTheme.bodyMedium, theme.scheme.onSurface);
}

void UpdatesSection::changeEvent(QEvent* e) {
    // The label's font and colour are copied from the theme, so they must be applied again when
    // the palette or style changes.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(e);
}

}  // namespace qrd
