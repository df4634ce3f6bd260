/*
 * Asks which machines stood in which unrecorded hours and why, then passes the answer to the
 * controller. settleMissingHours() gathers the owed hours and splits the site's loaders into this
 * shift's units and the others; askSettle() builds the dialog from those lists and returns before
 * the clerk has answered. The state its handlers need is therefore held in shared pointers and
 * copies. Inside the dialog, collect() reads the current ticks, and both the save button's look
 * and the final answer come from it.
 */
#include "app/modules/logsheet/views/settle_hours.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/field_parts.h"  // OverlayLayer, behind the dialogs
#include "app/components/common/layout_builders.h"
#include "app/components/common/plain_label.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/icons/machine_glyph.h"
#include "app/core/reactive/futures.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/logsheet_widgets.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace settle_hours {

// The singular is for exactly 1, so 0 reads "0 hours with no record".
QString title(int hours) {
    return QString::number(hours) + (hours == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours")) +
           QStringLiteral(" with no record");
}

// Compares counts only: 3 of 3 reads "Settle all 3", 2 of 3 "Settle 2", and 0 of 3 "Settle 0",
// which shows on a disabled button because canSettle() needs an hour.
QString saveLabel(int ticked, int missing) {
    if (ticked == missing) return QStringLiteral("Settle all ") + QString::number(missing);
    return QStringLiteral("Settle ") + QString::number(ticked);
}

bool canSettle(int tickedHours, int tickedMachines, const QString& reason) {
    return tickedHours > 0 && tickedMachines > 0 && !reason.trimmed().isEmpty();
}

// The label names what a click will bring, so the count appears while the other loaders are hidden
// and is ignored while they are shown.
QString showAllLabel(int others, bool shown) {
    return shown ? QStringLiteral("Only what worked this shift")
                 : QString::number(others) + QStringLiteral(" more at this site");
}

QString hourText(const Instant& hour) { return LogsheetController::hourLabel(hour); }

namespace {

// One checkbox row: the box, then an optional glyph and the text cut short.
QCheckBox* tickRow(QVBoxLayout* into, const QString& key, const QString& text, std::optional<MachineClass> glyph,
                   bool checked, const AppThemeData& t) {
    auto* row = new QWidget;
    row->setObjectName(key + QStringLiteral(".row"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(10);
    auto* box = new QCheckBox;
    box->setObjectName(key);
    box->setChecked(checked);
    box->setAccessibleName(text);
    // Adding the box to the row's layout makes the row its parent; askSettle() relies on that when
    // it takes parentWidget() to hide a whole row.
    h->addWidget(box);
    if (glyph) h->addWidget(new MachineGlyph(*glyph, 18, t.scheme.onSurfaceVariant));
    auto* label = plainLabel(text, t.textTheme.bodyMedium, t.scheme.onSurface, false);
    // An ignored width hint keeps a long text from widening the dialog; the label takes whatever
    // space is left, down to 40.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(40);
    h->addWidget(label, 1);
    into->addWidget(row);
    return box;
}

}  // namespace

QFuture<std::optional<Answer>> askSettle(QWidget* context, const QList<Instant>& missing, const QList<Machine>& units,
                                         const QList<Machine>& others) {
    auto* dialog = new AppDialog(title(int(missing.size())), context);
    dialog->setObjectName(QStringLiteral("logsheet.settle.dialog"));
    ModalAnswer<Answer> answer(dialog);
    const AppThemeData& t = AppThemeContext::of(dialog->parentWidget());
    const QColor muted = t.scheme.onSurfaceVariant;

    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(plainLabel(QStringLiteral("These hours have neither a load nor a reason, so the sheet cannot say "
                                           "whether nothing ran or nothing was written down. Say which it was."),
                            t.textTheme.bodyMedium, t.scheme.onSurface, true));
    v->addSpacing(10);
    v->addWidget(plainLabel(QStringLiteral("WHICH MACHINES STOOD"), t.text.sectionLabel, muted, false));

    // One machine's tick. The flag marks a loader from the second list, whose tick is ignored
    // while that list is hidden.
    struct Tick {
        QString id;
        QPointer<QCheckBox> box;
        bool other = false;
    };
    // Shared because the handlers below outlive this function, which returns as soon as the dialog
    // is open.
    auto machines = std::make_shared<QList<Tick>>();
    for (const Machine& m : units) {
        machines->append({m.id, tickRow(v, QStringLiteral("logsheet.settle.machine.") + m.id, m.fleetNo,
                                        m.machineClass, true, t), false});
    }
    QPushButton* showAll = nullptr;
    auto otherRows = std::make_shared<QList<QPointer<QWidget>>>();
    // Without units of its own the shift would show no machine to tick, so the other loaders start
    // visible.
    const bool startShown = units.isEmpty();
    if (!others.isEmpty()) {
        showAll = new QPushButton(showAllLabel(int(others.size()), startShown));
        showAll->setObjectName(QStringLiteral("logsheet.settle.show_all"));
        styleActionButton(showAll, DialogActionStyle::text);
        auto* holder = new QHBoxLayout;
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(showAll);
        holder->addStretch(1);
        v->addLayout(holder);
        for (const Machine& m : others) {
            QCheckBox* box = tickRow(v, QStringLiteral("logsheet.settle.machine.") + m.id, m.fleetNo, m.machineClass,
                                     false, t);
            // Appended after the units to the same list, so collect() returns ids in the order the
            // rows are listed.
            machines->append({m.id, box, true});
            QWidget* row = box->parentWidget();
            row->setVisible(startShown);
            otherRows->append(row);
        }
    }

    v->addSpacing(10);
    v->addWidget(plainLabel(QStringLiteral("WHICH HOURS"), t.text.sectionLabel, muted, false));
    auto* hourList = new QWidget;
    auto* hv = new QVBoxLayout(hourList);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(0);
    auto hours = std::make_shared<QList<QPointer<QCheckBox>>>();
    for (const Instant& h : missing) {
        // The local hour of day goes into the object name: a box for 08:00 local time is named
        // logsheet.settle.8.
        const int hourOfDay = h.toLocal().toQDateTime().time().hour();
        hours->append(tickRow(hv, QStringLiteral("logsheet.settle.") + QString::number(hourOfDay), hourText(h),
                              std::nullopt, true, t));
    }
    hv->addStretch(1);
    auto* hourScroll = new QScrollArea;
    hourScroll->setObjectName(QStringLiteral("logsheet.settle.hours"));
    hourScroll->setWidget(hourList);
    hourScroll->setWidgetResizable(true);
    hourScroll->setFrameShape(QFrame::NoFrame);
    hourScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hourScroll->setMaximumHeight(190);
    // Measured after the rows are added. A list 120 high gets a minimum of 120, so it need not
    // scroll; one 300 high is held at 190 and scrolls.
    hourScroll->setMinimumHeight(std::min(190, hourList->sizeHint().height()));
    v->addWidget(hourScroll);

    v->addSpacing(10);
    v->addWidget(plainLabel(QStringLiteral("WHY"), t.text.sectionLabel, muted, false));
    // The field receives a bare pointer to this controller, so something else has to keep it alive
    // while the dialog exists; the connection to destroyed near the end does that.
    auto reason = std::make_shared<TextController>(kDefaultReason);
    auto* reasonField = new AppTextField({.label = QStringLiteral("Reason"), .controller = reason.get(), .maxLines = 2});
    reasonField->setObjectName(QStringLiteral("logsheet.settle.reason"));
    v->addWidget(reasonField);
    v->addWidget(plainLabel(QStringLiteral("One record per hour per machine, each carrying this reason."),
                            t.textTheme.bodySmall, muted, true));

    dialog->setContent(body, std::min(460, std::max(300, context->window()->width() - 48)));
    dialog->addAction(QStringLiteral("Cancel"), [dialog] { dialog->dismiss(); });
    // All hours start ticked, hence the equal counts. The callback is empty because the click is
    // connected below, once collect() exists.
    QPushButton* save = dialog->addAction(saveLabel(int(missing.size()), int(missing.size())), {},
                                          DialogActionStyle::filled, QStringLiteral("logsheet.settle.save"));
    dialog->setDefaultAction(save);

    auto shown = std::make_shared<bool>(startShown);
    // Capturing by value copies the missing list as well, although it came in as a reference; the
    // caller's own list may be gone by the time a handler runs.
    auto collect = [=] {
        Answer a;
        for (int i = 0; i < hours->size(); ++i) {
            // Boxes and hours share an index, since the loop above added one box per missing hour.
            // With 08:00, 09:00 and 10:00, boxes 0 and 2 ticked give 08:00 and 10:00.
            if ((*hours)[i] && (*hours)[i]->isChecked()) a.hours << missing[i];
        }
        for (const Tick& m : *machines) {
            // The other loaders count only while they are shown.
            if (!m.box || !m.box->isChecked() || (m.other && !*shown)) continue;
            a.machineIds << m.id;
        }
        a.reason = reason->text().trimmed();
        return a;
    };
    // The label counts hours only, while the enabled state also depends on the machines and the
    // reason, so a tick in either list or an edit of the text has to run this again.
    auto refresh = [=] {
        const Answer a = collect();
        save->setText(saveLabel(int(a.hours.size()), int(missing.size())));
        save->setEnabled(canSettle(int(a.hours.size()), int(a.machineIds.size()), reason->text()));
    };
    for (const Tick& m : *machines) QObject::connect(m.box, &QCheckBox::toggled, dialog, [=] { refresh(); });
    for (const auto& b : *hours) QObject::connect(b, &QCheckBox::toggled, dialog, [=] { refresh(); });
    QObject::connect(reason.get(), &TextController::textChanged, dialog, [=] { refresh(); });
    if (showAll) {
        QObject::connect(showAll, &QPushButton::clicked, dialog, [=] {
            *shown = !*shown;
            showAll->setText(showAllLabel(int(others.size()), *shown));
            for (const auto& row : *otherRows) {
                if (row) row->setVisible(*shown);
            }
            // Hiding rows leaves their ticks in place but takes them out of the count, and showing
            // them again brings them back, so the button has to be worked out anew.
            refresh();
            // The visible rows have changed, and with them the height the content needs.
            dialog->refit();
        });
    }
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        const Answer a = collect();
        // Checked again at the click, so an answer holds at least one hour, one machine and a
        // reason that is not blank.
        if (!canSettle(int(a.hours.size()), int(a.machineIds.size()), reason->text())) return;
        answer.give(a);
    });
    // The slot does nothing; its capture holds a share of the reason controller for as long as the
    // dialog has this connection.
    QObject::connect(dialog, &QObject::destroyed, [reason] {});
    refresh();
    // Focus goes to the first machine's box, or to the save button when no machine is listed.
    QWidget* first = machines->isEmpty() ? static_cast<QWidget*>(save) : machines->first().box.data();
    dialog->open(first);
    return answer.future();
}

}  // namespace settle_hours

namespace logsheet_widgets {

QFuture<void> settleMissingHours(QWidget* context, LogsheetController& c) {
    // The two early returns come in this order, so a shift that owes nothing stays silent even at
    // a site without loaders.
    const QList<Instant> missing = c.shiftSummary().owedHours;
    if (missing.isEmpty()) return readyFuture();
    const QList<Machine> loaders = c.excavators();
    if (loaders.isEmpty()) {
        sayWhy(settle_hours::kNoLoaders);
        return readyFuture();
    }
    const QList<Machine> units = c.excavatorsThisShift();
    QSet<QString> unitIds;
    for (const Machine& m : units) unitIds.insert(m.id);
    QList<Machine> others;
    for (const Machine& m : loaders) {
        // Keeps the controller's order: loaders E1, E2, E3 with E2 on this shift leave E1 and E3
        // as the others.
        if (!unitIds.contains(m.id)) others << m;
    }
    QPointer<LogsheetController> controller = &c;
    return settle_hours::askSettle(context, missing, units, others)
        .then(&c,
              [controller](std::optional<settle_hours::Answer> a) -> QFuture<void> {
                  // A cancelled dialog gives no answer, and the controller may have gone while the
                  // dialog was open; either way nothing is settled.
                  if (!a || !controller) return readyFuture();
                  // The int result is dropped to match the QFuture<void> of the other branch.
                  return controller->settleHours(a->hours, a->machineIds, a->reason).then([](int) {});
              })
        .unwrap();
}

}  // namespace logsheet_widgets
}  // namespace qrd
