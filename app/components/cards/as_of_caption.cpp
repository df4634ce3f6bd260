/*
 * Words the age of a synced copy and shows it in a tinted pill. AsOfValue builds the text from its
 * instant, its unsent count and the date passed in as today, so nothing here reads the clock.
 * AsOfCaption keeps the value and that date, and rewrites its label when either changes.
 */
#include "app/components/cards/as_of_caption.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLocale>

#include "app/components/cards/line_limited_text.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"

namespace qrd {

QString syncedWhen(const Instant& at, const QDate& today) {
    const Instant local = at.toLocal();
    const QString time = downtime_bits::hhmm(local);
    // Both dates are local; comparing the UTC date could put a copy from around midnight on the
    // wrong day. The C locale below keeps day and month names English on any system.
    if (local.date() == today) return time;
    const QDate d = local.date();
    return QLocale::c().dayName(d.dayOfWeek(), QLocale::ShortFormat) + u' ' + QString::number(d.day()) + u' ' +
           QLocale::c().monthName(d.month(), QLocale::ShortFormat) + u' ' + time;
}

QString AsOfValue::text(const QDate& today) const {
    // Parts without data are left out, so with no instant and nothing unsent only the first phrase
    // remains.
    QStringList parts{QStringLiteral("last synced copy")};
    if (at) parts << QStringLiteral("synced ") + syncedWhen(*at, today);
    if (unsent > 0) parts << Fmt::loads(unsent) + QStringLiteral(" unsent on this device");
    return parts.join(QStringLiteral(" · "));
}

QString AsOfValue::toString(const QDate& today) const { return QStringLiteral("AsOfValue(") + text(today) + u')'; }

bool AsOfValue::operator==(const AsOfValue& o) const {
    return mode == o.mode && unsent == o.unsent && at.has_value() == o.at.has_value() &&
           (!at || at->microsSinceEpoch() == o.at->microsSinceEpoch());
}

size_t qHash(const AsOfValue& v, size_t seed) {
    // Hashes whether there is an instant, as a missing one otherwise looks like the epoch itself.
    return qHashMulti(seed, int(v.mode), v.at.has_value(), v.at ? v.at->microsSinceEpoch() : 0, v.unsent);
}

AsOfCaption::AsOfCaption(const AsOfValue& value, const QDate& today, QWidget* parent)
    : QWidget(parent), value_(value), today_(today) {
    setObjectName(QStringLiteral("asOf"));
    const auto& t = AppThemeContext::of(this);
    const QColor ink = t.colors.onWarnContainer;
    AppTheme::setSurface(this, {t.colors.warnContainer, QColor(), 12});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    auto* icon = new ConIcon(QStringLiteral("assets/icons/ui/history.svg"), 14, ink, this);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    text_ = new LineLimitedText(value.text(today), 2, this);
    text_->setObjectName(QStringLiteral("asOf.text"));
    AppTheme::styleText(text_, t.text.caption, ink);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    // Maximum lets the pill shrink below its size hint but not grow past it.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString AsOfCaption::text() const { return text_->text(); }

int AsOfCaption::heightForWidth(int width) const {
    // Asked about 600 px when the hint is 250, it answers for 250, the width the pill really
    // takes.
    return layout()->totalHeightForWidth(std::min(width, sizeHint().width()));
}

void AsOfCaption::setValue(const AsOfValue& value, const QDate& today) {
    // The date counts too: after midnight an unchanged value has to read "Wed 4 Mar 07:05" instead
    // of "07:05".
    if (value == value_ && today == today_) return;
    value_ = value;
    today_ = today;
    text_->setText(value.text(today));
}

}  // namespace qrd
