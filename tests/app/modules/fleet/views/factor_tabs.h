#pragma once
// The factors panel's Tab order, as a keyboard meets it: the controls Tab
// reaches from the first line's mode choice, and those it should reach.
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/fleet/views/machine_factors_panel.h"

namespace qrd::test::factor_tabs {

// The panel's control a focus widget belongs to: "<slug>.mode", "<slug>.value",
// "<slug>.today_toggle", "<slug>.save", "<slug>.end" or "add"; empty outside.
inline QString controlOf(QWidget* w) {
    static const QRegularExpression control(QStringLiteral("^fleet\\.factor\\.(.+)\\.(mode|value|today_toggle|save)$"));
    bool end = false;
    for (; w; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (name == "fleet.factor.add") return QStringLiteral("add");
        if (name == "fleet.factor.today.end") end = true;
        if (auto* line = dynamic_cast<_GrainLine*>(w); line && end) return line->grain().slug() + ".end";
        if (const auto m = control.match(name); m.hasMatch() && !end) return m.captured(1) + "." + m.captured(2);
    }
    return {};
}

// The controls a keyboard should meet in the panel, in order.
inline QStringList shown(MachineFactorsPanel* panel) {
    QStringList out;
    for (_GrainLine* l : panel->lines()) {
        const QString slug = l->grain().slug();
        out << slug + ".mode";
        if (l->custom()) out << slug + ".value" << slug + ".today_toggle";
        if (l->button() && l->button()->isVisibleTo(panel)) out << slug + ".save";
        if (l->todayRow() && l->todayRow()->endButton()) out << slug + ".end";
    }
    return out << QStringLiteral("add");
}

// The controls Tab meets from the first line's mode choice to "Add a material".
inline QStringList trail(MachineFactorsPanel* panel) {
    panel->lines().first()->mode()->button()->setFocus(Qt::TabFocusReason);
    QStringList trail{controlOf(QApplication::focusWidget())};
    for (int i = 0; i < 60 && trail.last() != "add"; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString c = controlOf(QApplication::focusWidget());
        if (!c.isEmpty() && c != trail.last()) trail << c;
    }
    return trail;
}

}  // namespace qrd::test::factor_tabs
