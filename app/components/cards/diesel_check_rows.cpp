/*
 * Lists the first few diesel insights as lines of a severity chip and a text, with a closing count
 * of those left out, and offers the tag and count wording to other callers. The insights are taken
 * in the order given, without sorting, so the caller decides which ones are seen. The constructor
 * builds everything from the options and there is no setter, so changed insights need a new
 * widget.
 */
#include "app/components/cards/diesel_check_rows.h"

#include <QLabel>
#include <algorithm>

#include "app/components/cards/card_layout.h"
#include "app/components/cards/card_text.h"
#include "app/components/common/status_pill.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace diesel_holder_rows {

// info leaves the switch and shares the final return with any value outside the enum. Without a
// default case, a compiler can point out a severity added later.
QString severityTag(InsightSeverity severity) {
    switch (severity) {
        case InsightSeverity::check: return QStringLiteral("CHECK");
        case InsightSeverity::watch: return QStringLiteral("WATCH");
        case InsightSeverity::info: break;
    }
    return QStringLiteral("NOTE");
}

QString dieselCheckCounts(const QList<DieselInsight>& insights) {
    QStringList parts;
    // The order of this list sets the order of the words, whatever the order of the insights:
    // info, check, check gives "2 CHECK · 1 NOTE".
    for (InsightSeverity s : {InsightSeverity::check, InsightSeverity::watch, InsightSeverity::info}) {
        const auto n = std::count_if(insights.begin(), insights.end(),
                                     [s](const DieselInsight& i) { return i.severity == s; });
        if (n > 0) parts << QStringLiteral("%1 %2").arg(n).arg(severityTag(s));
    }
    return parts.join(QStringLiteral(" · "));
}

}  // namespace diesel_holder_rows

DieselCheckRows::DieselCheckRows(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(o_.keyPrefix + QStringLiteral(".checks"));
    const auto& t = AppThemeContext::of(this);
    auto* v = tightColumn(this);
    // Two insights give two lines and no closing line; five give three lines and "+ 2 more".
    const int shown = std::min<int>(kShown, int(o_.insights.size()));
    for (int i = 0; i < shown; ++i) {
        const DieselInsight& insight = o_.insights[i];
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("%1.check.%2").arg(o_.keyPrefix).arg(i));
        auto* h = tightRow(line);
        h->setContentsMargins(0, 4, 0, 4);
        // The neutral colours stand for info; check and watch replace fill and text colour as a
        // pair. The tag text is in capitals already, so the chip need not change its case.
        TagChipOptions tone;
        tone.upperCase = false;
        tone.fill = t.scheme.surfaceContainerHigh;
        tone.textColor = t.scheme.onSurfaceVariant;
        if (insight.severity == InsightSeverity::check) {
            tone.fill = t.scheme.errorContainer;
            tone.textColor = t.scheme.onErrorContainer;
        } else if (insight.severity == InsightSeverity::watch) {
            tone.fill = t.colors.warnContainer;
            tone.textColor = t.colors.onWarnContainer;
        }
        h->addWidget(new TagChip(diesel_holder_rows::severityTag(insight.severity), tone), 0, Qt::AlignTop);
        h->addSpacing(8);
        auto* text = cardText(insight.text, t.textTheme.bodySmall,
                              t.textTheme.bodySmall.color.value_or(t.scheme.onSurface), true);
        // Chip and text both align to the top, so the chip stays beside the first line when the
        // text is taller.
        h->addWidget(text, 1, Qt::AlignTop);
        v->addWidget(line);
    }
    if (o_.insights.size() > kShown) {
        v->addSpacing(2);
        auto* more = cardText(QStringLiteral("+ %1 more").arg(o_.insights.size() - kShown), t.textTheme.bodySmall,
                              t.textTheme.bodySmall.color.value_or(t.scheme.onSurface));
        more->setObjectName(o_.keyPrefix + QStringLiteral(".more"));
        v->addWidget(more);
    }
}

}  // namespace qrd
