/*
 * Shows the shift's dozer pushes as a band of rows and leads from its buttons to the rollover
 * form. The band's constructor takes the pushes, the total and the owed ends from the controller
 * and lays them out once, with texts made by the rollover_band functions. The add button and the
 * row buttons both go through rolloverFlow: a given push opens its form directly, while a new one
 * first waits for the picker's future and opens the form on the machine it yields. Filing is left
 * to the form, which dismisses its dialog through a callback.
 */
#include "app/modules/logsheet/views/rollover_band.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/forms/field_parts.h"  // OverlayLayer, behind the dialogs
#include "app/components/common/app_dialog.h"
#include "app/components/common/notice_row.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/icons/machine_glyph.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/core/reactive/futures.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/rollover_form.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_views::plainLabel;

namespace rollover_band {

// Takes the hours as closing minus opening, so 100.0 to 106.5 gives 6.5. Without a closing reading
// the hours are left out and the line says the end is owed. The factor follows either way, and a
// blank block adds nothing.
QString pushLine(const Rollover& r) {
    QString s = QStringLiteral("push ") + Fmt::bcm(r.openingHours) + QStringLiteral(" -> ");
    if (r.closingHours) {
        s += Fmt::bcm(*r.closingHours) + QStringLiteral(" · ") + Fmt::planHours(*r.closingHours - r.openingHours) +
             QStringLiteral(" h");
    } else {
        s += QStringLiteral("end owed");
    }
    s += QStringLiteral(" × ") + Fmt::bcm(r.bcmFactor);
    if (r.block && !r.block->trimmed().isEmpty()) s += QStringLiteral(" · ") + *r.block;
    return s;
}

QString loggedLine(const Rollover& r, const QString& person) {
    QString s = QStringLiteral("logged ") + logsheet_rules::detail::hhmm(r.capturedAt.toLocal()) + QStringLiteral(" · ") + person;
    // A closing reading alone does not add the second time: the update must also trail the capture
    // by 60,000,000 ticks of the duration or more. A push updated sooner than that shows just when
    // it was logged.
    if (r.closingHours && r.updatedAt && (*r.updatedAt - r.capturedAt).count() >= 60'000'000)
        s += QStringLiteral(" · end filed ") + logsheet_rules::detail::hhmm(r.updatedAt->toLocal());
    return s;
}

QString editText(const Rollover& r) {
    const auto g = r.gain();
    return g ? QStringLiteral("DV ") + Fmt::bcm(*g) : QStringLiteral("End reading");
}

QString stillPushing(int owed) { return QString::number(owed) + QStringLiteral(" still pushing"); }

QString note(bool any) {
    return any ? QStringLiteral("DV is hours pushed x BCM per hour. Not the hours the machine ran: a dozer can work "
                                "twelve and push for six.")
               : QStringLiteral("A dozer pushing waste over the edge moves volume no truck ever carries. File the "
                                "machine and the meter it started on; the end reading is collected with the closing "
                                "round.");
}

}  // namespace rollover_band

namespace {

void openForm(QWidget* context, LogsheetController& c, const Machine& machine, const std::optional<Rollover>& existing) {
    auto* dialog = new AppDialog(QString(), context);
    auto* header = new QWidget;
    // The form draws its own title row, so the dialog gets an empty title and a header of zero
    // height.
    header->setFixedHeight(0);
    dialog->setHeader(header);
    // The form keeps the callback below, and the guarded pointer turns it into a no-op once the
    // dialog is gone.
    QPointer<AppDialog> d = dialog;
    auto* form = new RolloverForm(c, machine, existing, [d] {
        if (d) d->dismiss();
    });
    // Takes the window's width less 48, held within 320 to 420: a window 1000 wide gives 420, one
    // of 400 gives 352, and one of 300 gives 320.
    dialog->setContent(form, std::min(RolloverForm::kMaxWidth, std::max(320, context->window()->width() - 48)));
    dialog->open(form->firstField());
}

}  // namespace

// An existing push skips the picker, which may then be empty; without a push, an empty picker
// makes this do nothing. The controller is captured by reference, so it has to outlive the pending
// pick.
void rolloverFlow(QWidget* context, LogsheetController& c, const RolloverPicker& picker,
                  const std::optional<Rollover>& existing) {
    if (existing) {
        Machine machine;
        bool found = false;
        for (const Machine& m : c.machines()) {
            if (m.id == existing->machineId) {
                machine = m;
                found = true;
            }
        }
        // When the push's machine is not in the list, one is put together from its id and fleet
        // number and taken to be a dozer, so the push can still be edited.
        if (!found) {
            machine.id = existing->machineId;
            machine.fleetNo = c.fleetNo(existing->machineId);
            machine.machineClass = MachineClass::dozer;
        }
        openForm(context, c, machine, existing);
        return;
    }
    if (!picker) return;
    RolloverPick pick;
    pick.choices = c.rolloverChoices();
    pick.title = QStringLiteral("Rollover");
    pick.subtitle = c.siteCode() + QStringLiteral(" · ") +
                    (c.window().kind == ShiftKind::day ? QStringLiteral("day") : QStringLiteral("night")) +
                    QStringLiteral(" shift");
    pick.emptyText = QStringLiteral("No dozer at this site is free to push this shift.");
    pick.keyPrefix = QStringLiteral("logsheet.rollover");
    // The picker answers later, when the context widget may already be destroyed, and openForm
    // needs it for the dialog's parent and width. A pick that yields no machine opens nothing.
    QPointer<QWidget> ctx = context;
    whenFinished(
        context, picker(context, pick),
        [ctx, &c](QFuture<std::optional<Machine>> f) {
            const auto picked = resultOf(f);
            if (picked && ctx) openForm(ctx, c, *picked, std::nullopt);
        },
        QStringLiteral("rollover flow"));
}

// Depends on the selected hour as well as on the lock, so the answer can differ between hours of
// one shift.
bool RolloverBand::editable(LogsheetController& c) { return c.canCaptureInto(c.selectedHour()) && !c.isLocked(); }

RolloverBand::RolloverBand(LogsheetController& c, RolloverPicker picker, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.rollover.band"));
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    const bool edit = editable(c);
    const QList<Rollover> pushes = c.rolloversOnShift();
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(plainLabel(QStringLiteral("ROLLOVER"), t.text.sectionLabel, muted, false));
    if (!pushes.isEmpty()) {
        TagChipOptions o;
        o.upperCase = false;
        auto* count = new TagChip(QString::number(pushes.size()), o);
        count->setObjectName(QStringLiteral("logsheet.rollover.count"));
        head->addWidget(count);
    }
    if (const auto gain = c.rolloverGain()) {
        auto* dv = plainLabel(QStringLiteral("DV ") + Fmt::bcm(*gain), t.text.compactFigure, t.scheme.onSurface, false);
        dv->setObjectName(QStringLiteral("logsheet.rollover.total"));
        head->addWidget(dv);
    }
    if (const int owed = int(c.rolloversOwed().size()); owed > 0) {
        TagChipOptions o;
        o.upperCase = false;
        o.fill = t.colors.warnContainer;
        o.textColor = t.colors.onWarnContainer;
        o.dot = t.colors.warn;
        auto* tag = new TagChip(rollover_band::stillPushing(owed), o);
        tag->setObjectName(QStringLiteral("logsheet.rollover.owed"));
        head->addWidget(tag);
    }
    head->addStretch(1);
    auto* add = new QPushButton(shellIcon(QStringLiteral("add"), 18, t.scheme.onSurface), QStringLiteral("Add rollover"));
    add->setProperty("variant", QStringLiteral("outlined"));
    add->setObjectName(QStringLiteral("logsheet.rollover.add"));
    // Adding also needs a machine left to choose and a picker to choose with; the edit buttons
    // need neither, since they pass an existing push.
    add->setEnabled(edit && !c.rolloverChoices().isEmpty() && bool(picker));
    connect(add, &QPushButton::clicked, add, [add, &c, picker] { rolloverFlow(add, c, picker); });
    head->addWidget(add);
    v->addLayout(head);
    auto* note = plainLabel(rollover_band::note(!pushes.isEmpty()), t.textTheme.bodySmall, muted, true);
    note->setObjectName(QStringLiteral("logsheet.rollover.note"));
    v->addWidget(note);

    QHash<QString, Machine> byId;
    for (const Machine& m : c.machines()) byId.insert(m.id, m);
    for (const Rollover& r : pushes) {
        auto* rowBody = new QWidget;
        auto* row = new QHBoxLayout(rowBody);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // A push whose machine is unknown still gets its row, with the same dozer fallback that
        // rolloverFlow uses.
        const auto m = byId.constFind(r.machineId);
        row->addWidget(new MachineGlyph(m != byId.constEnd() ? m->machineClass : MachineClass::dozer, 18, muted), 0,
                       Qt::AlignTop);
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        col->addWidget(plainLabel(c.fleetNo(r.machineId), t.text.bodyStrong, t.scheme.onSurface, false));
        auto* push = plainLabel(rollover_band::pushLine(r), t.textTheme.bodySmall, muted, false);
        push->setObjectName(QStringLiteral("logsheet.rollover.push.") + r.id);
        // The text's width no longer counts towards the layout, so a long push line takes the
        // width there is instead of widening the band.
        push->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(push);
        auto* logged = plainLabel(rollover_band::loggedLine(r, c.personName(r.capturedBy)), t.textTheme.bodySmall,
                                  muted, false);
        logged->setObjectName(QStringLiteral("logsheet.rollover.logged.") + r.id);
        col->addWidget(logged);
        row->addLayout(col, 1);
        if (edit) {
            auto* editButton = new QPushButton(rollover_band::editText(r));
            editButton->setProperty("variant", QStringLiteral("text"));
            editButton->setObjectName(QStringLiteral("logsheet.rollover.edit.") + r.id);
            // The push is copied into the handler, so the form opens with the figures this row was
            // built from.
            connect(editButton, &QPushButton::clicked, editButton,
                    [editButton, &c, picker, r] { rolloverFlow(editButton, c, picker, r); });
            row->addWidget(editButton, 0, Qt::AlignVCenter);
        }
        PanelCardOptions o;
        o.inset = 10;
        o.fill = t.scheme.surface;
        auto* box = new PanelCard(rowBody, o);
        box->setObjectName(QStringLiteral("logsheet.rollover.row.") + r.id);
        v->addWidget(box);
    }
    onPanelCard(this, body);
}

}  // namespace qrd
