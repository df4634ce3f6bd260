/*
 * Reads the sheet's state from the controller once, in the PlanCardHost constructor, and hands it
 * to a single PlanCard as finished text, rows and callbacks. CapacityFacts::of gathers the figures
 * first, so capacityLine can word them without touching the controller. Nothing here refreshes the
 * card afterwards, so it shows the sheet as it stood when the host was built.
 */
#include "app/modules/logsheet/views/plan_card_host.h"

#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/fmt.h"

namespace qrd {

CapacityFacts CapacityFacts::of(LogsheetController& c) {
    CapacityFacts f;
    f.factors = c.monthFactorsRow();
    f.capacityThisShift = c.capacityThisShift();
    f.excavatorsCounted = c.excavatorsCounted();
    f.dayCapacity = c.dayCapacity();
    f.excavatorsToday = c.excavatorsToday();
    return f;
}

namespace plan_card_host {

QString dayLabel(const QDate& day) { return QLocale(QLocale::English).toString(day, QStringLiteral("d MMM")); }

QDate productionDay(LogsheetController& c) { return c.window().day.date(); }

double productiveHours(const SiteFactors& f) { return f.dayProductiveHours(); }

// The missing-rate test comes first because the later lines dereference both the factors and
// bcmPerHour. The capacities are the controller's figures, printed beside their factors and not
// worked out from them: with a rate of 100, 20 productive hours and 3 units, a dayCapacity of 6000
// reads as 3000 this shift = 100 × 10 h × 3.
QString capacityLine(const CapacityFacts& f) {
    if (!f.factors || !f.factors->factors.bcmPerHour) return QStringLiteral("no rate set for this site in any month");
    const SiteFactors& row = f.factors->factors;
    const QString formula = Fmt::bcm(*row.bcmPerHour) + QStringLiteral(" × ") +
                            Fmt::planHours(productiveHours(row) / 2) + QStringLiteral(" h × ");
    const QString monthNote = f.factors->carried ? QStringLiteral(" · ") + factors_lookup::monthLabel(f.factors->month()) +
                                                       QStringLiteral(" figures, none set for this month")
                                                 : QString();
    const auto units = [](int n) { return QStringLiteral(" loading unit") + (n == 1 ? QString() : QStringLiteral("s")); };
    // A count of 0 falls through to the fleet wording even when a capacity is present, so the line
    // cannot read "× 0" here.
    if (f.capacityThisShift && f.excavatorsCounted > 0)
        return QStringLiteral("capacity ") + Fmt::bcm(*f.capacityThisShift) + QStringLiteral(" this shift = ") + formula +
               QString::number(f.excavatorsCounted) + units(f.excavatorsCounted) + QStringLiteral(" on this sheet") +
               monthNote;
    if (!f.dayCapacity) return QStringLiteral("no loading unit at this site to plan for");
    return QStringLiteral("nothing paired yet · the fleet could move ") + Fmt::bcm(*f.dayCapacity / 2) +
           QStringLiteral(" this shift = ") + formula + QString::number(f.excavatorsToday) + units(f.excavatorsToday) +
           monthNote;
}

QList<PlanRow> rowsOf(const QList<StreamToday>& streams, bool nightShift) {
    QList<PlanRow> out;
    for (const StreamToday& s : streams) {
        PlanRow r;
        r.label = s.material.name;
        r.kind = enumName(s.material.kind);
        r.dayPlan = s.dayPlan;
        r.shiftPlan = s.share.share;
        r.shiftHauled = s.thisShift;
        r.otherShiftHauled = s.otherShift;
        // Set for the night shift only; on the day shift the row keeps its default.
        if (nightShift) r.stillToHaul = s.share.remainder;
        out << r;
    }
    return out;
}

}  // namespace plan_card_host

PlanCardHost::PlanCardHost(LogsheetController& c, std::function<void(QWidget*)> planFlow, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.plan.card"));
    PlanCard::Options o;
    o.title = QStringLiteral("PLAN TODAY · ") + plan_card_host::dayLabel(plan_card_host::productionDay(c));
    o.rows = plan_card_host::rowsOf(c.streamsToday(), c.window().kind == ShiftKind::night);
    o.canPlan = c.canPlan();
    o.planFiled = c.planFiled();
    // Without an editable plan and a flow to open, both callbacks stay unset. Otherwise the two
    // share one action, which passes this host as the flow's context.
    if (c.planEditable() && planFlow) {
        const auto open = [this, planFlow] { planFlow(this); };
        o.onEdit = open;
        o.onSet = open;
    }
    o.caption = plan_card_host::capacityLine(CapacityFacts::of(c));
    // The reason for a lock follows the capacity sentence in the same caption.
    if (const auto locked = c.planLockedReason()) o.caption += QStringLiteral(" · ") + *locked;
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    card_ = new PlanCard(o);
    root->addWidget(card_);
}

}  // namespace qrd
