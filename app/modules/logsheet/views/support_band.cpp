/*
 * Shows the hours-only machines of the shift, grouped by duty where the site uses duties, and runs
 * the dialogs that record their meter readings and duties. The support_band functions decide
 * grouping, wording and the next reading from plain values; the band reads the controller once
 * while it is constructed and draws the result. Its buttons go through SupportFlows, which
 * program() connects to the flows in logsheet_widgets. Those return futures, because each waits
 * for a dialog and then for the controller's write, and they hold the controller weakly across
 * that wait.
 */
#include "app/modules/logsheet/views/support_band.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/field_parts.h"  // OverlayLayer, behind the dialogs
#include "app/components/common/plain_label.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/icons/machine_glyph.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/core/reactive/futures.h"
#include "app/modules/logsheet/views/capture_flows.h"
#include "app/modules/logsheet/views/logsheet_panel.h"  // TapRow
#include "app/modules/logsheet/views/logsheet_widgets.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/modules/logsheet/views/picker_rules.h"
#include "app/modules/logsheet/views/pickers.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace support_band {

// Groups the machines by duty name. Duties the site lists come first in the site's order, other
// names follow alphabetically, and machines without a duty come last under an empty name. With the
// site order Roads, Dust and machines on Dust, Zeta, Roads, none and Alpha, the result is Roads,
// Dust, Alpha, Zeta, none. Within a group the machines keep their incoming order.
QList<DutyGroup> byDuty(const QList<Machine>& machines, const QHash<QString, QString>& dutyNameOf,
                        const QStringList& siteDutyNames) {
    // names and groups run in parallel: the group at an index belongs to the name at that index,
    // so both must grow together.
    QStringList names;
    QList<QList<Machine>> groups;
    QList<Machine> none;
    for (const Machine& m : machines) {
        const auto it = dutyNameOf.constFind(m.id);
        if (it == dutyNameOf.constEnd()) {
            none << m;
            continue;
        }
        const qsizetype at = names.indexOf(*it);
        if (at < 0) {
            names << *it;
            groups << QList<Machine>{m};
        } else {
            groups[at] << m;
        }
    }
    const auto place = [&siteDutyNames](const QString& name) {
        const qsizetype i = siteDutyNames.indexOf(name);
        // A name the site does not list gets the index one past the end, which sorts it behind all
        // listed ones.
        return i < 0 ? siteDutyNames.size() : i;
    };
    // Sorting indices instead of the names leaves the two parallel lists untouched and still
    // matching.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < names.size(); ++i) order << i;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const qsizetype pa = place(names[a]), pb = place(names[b]);
        // The names are distinct, so two of them share a place only when neither is on the site's
        // list; the alphabet then decides.
        if (pa != pb) return pa < pb;
        return names[a] < names[b];
    });
    QList<DutyGroup> out;
    for (qsizetype i : order) out.append(DutyGroup{names[i], groups[i]});
    // Added only when it has machines, so the band never shows an empty "not said" heading.
    if (!none.isEmpty()) out.append(DutyGroup{std::nullopt, none});
    return out;
}

namespace {
// Keeps three states apart: no record is "owed", a record without a value is "not read", and
// otherwise the value is shown. The second means that somebody has dealt with the meter but has no
// figure for it.
QString part(const char* word, const std::optional<MachineMeterReading>& r) {
    const QString w = QString::fromLatin1(word);
    if (!r) return w + QStringLiteral(" owed");
    if (!r->reading) return w + QStringLiteral(" not read");
    return w + QLatin1Char(' ') + Fmt::bcm(*r->reading);
}
}  // namespace

QString statusLine(const std::optional<MachineMeterReading>& opening, const std::optional<MachineMeterReading>& closing,
                   std::optional<double> hours) {
    QString s = part("open", opening) + QStringLiteral(" · ") + part("close", closing);
    // Without worked hours the line ends after the closing, with no trailing separator.
    if (hours) s += QStringLiteral(" · ") + Fmt::planHours(*hours) + QStringLiteral(" h");
    return s;
}

QString note(bool anyOnShift) {
    return anyOnShift ? QStringLiteral("An opening puts a machine on the shift; its closing is read at hand-over, or "
                                       "here when it stops for the day.")
                      : QStringLiteral("Dozers, graders, water trucks -- and an FEL, excavator or truck working with "
                                       "no line-up -- owe an opening and a closing, nothing else. Read one on when "
                                       "it starts.");
}

QString notOnShift(const QString& fleetNo) {
    return fleetNo + QStringLiteral(" is not on the shift. An hours-only machine joins by its hours -- there is no "
                                    "truck row to put it on -- so read the dial, or use \"Can't be read…\" and say "
                                    "why it could not be read.");
}

// The order of the tests sets the priority. A missing opening comes before everything, then a
// missing closing, even when the opening has no value. Re-reading the opening is offered only once
// both records exist, the opening lacks its value and the user may correct it; without that right
// the same machine counts as done.
Trailing trailingFor(const std::optional<MachineMeterReading>& opening,
                     const std::optional<MachineMeterReading>& closing, bool canCorrect) {
    if (!opening) return Trailing::readOpening;
    if (!closing) return Trailing::readClosing;
    if (!opening->reading && canCorrect) return Trailing::rereadOpening;
    return Trailing::done;
}

}  // namespace support_band

// ---- the flows ----------------------------------------------------------------------------

namespace logsheet_widgets {

// The two optionals say different things. An empty outer one is no answer, after which dutyFlow
// changes nothing; an empty inner one is the "Not said" choice, which takes the duty away.
QFuture<std::optional<std::optional<Duty>>> pickDuty(QWidget* context, LogsheetController& c,
                                                     const std::optional<Duty>& current, const Machine& machine) {
    auto* dialog = new AppDialog(QStringLiteral("On what · ") + machine.fleetNo, context);
    dialog->setObjectName(QStringLiteral("logsheet.duty.dialog"));
    ModalAnswer<std::optional<Duty>> answer(dialog);
    const AppThemeData& t = AppThemeContext::of(dialog->parentWidget());
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QWidget* focus = nullptr;
    const auto option = [&](const QString& key, const QString& label, const QIcon& icon, std::optional<Duty> value) {
        auto* b = new QPushButton(icon, label);
        b->setObjectName(key);
        styleActionButton(b, DialogActionStyle::text);
        b->setIconSize(QSize(16, 16));
        AppTheme::setRole(b, "logsheetOption");
        AppTheme::setInk(b, t.scheme.onSurface);
        QObject::connect(b, &QPushButton::clicked, dialog, [answer, value] { answer.give(value); });
        v->addWidget(b);
        // The first button gets the focus until the one for the current duty comes along. With A,
        // B and C and B current, A is taken first, B replaces it and C does not.
        if (!focus || (value && current && value->id == current->id)) focus = b;
    };
    for (const Duty& d : c.siteDuties()) {
        const bool on = current && current->id == d.id;
        // The check mark or a blank of its size, so the names line up.
        QPixmap blank(16, 16);
        // A new pixmap's content is undefined, so it has to be cleared before it can serve as a
        // blank.
        blank.fill(Qt::transparent);
        option(QStringLiteral("logsheet.duty.pick.") + d.id, d.name,
               on ? shellIcon(QStringLiteral("check"), 16, t.scheme.onSurface) : QIcon(blank), d);
    }
    // Clearing is offered only when there is a duty to clear.
    if (current) {
        option(QStringLiteral("logsheet.duty.clear"), QStringLiteral("Not said"),
               shellIcon(QStringLiteral("close"), 16, t.scheme.onSurfaceVariant), std::nullopt);
    }
    // The window's width less 48 px, held between 280 and 360: a 380 px window gives 332, a 320 px
    // one 280 and a 1200 px one 360.
    dialog->setContent(body, std::min(360, std::max(280, context->window()->width() - 48)));
    dialog->open(focus);
    return answer.future();
}

// Asks for a duty and then stores it. The returned future covers both steps, since unwrap flattens
// the future that the continuation itself returns. Without a widget to open the dialog on, it is
// finished at once.
QFuture<void> dutyFlow(QWidget* context, LogsheetController& c, const Machine& machine) {
    if (!context) return readyFuture();
    QPointer<LogsheetController> controller = &c;
    const QString id = machine.id;
    return pickDuty(context, c, c.dutyOn(machine.id), machine)
        .then(&c,
              [controller, id](std::optional<std::optional<Duty>> picked) -> QFuture<void> {
                  // The dialog can stay open for long, so the controller is tested again before
                  // the write.
                  if (!picked || !controller) return readyFuture();
                  return controller->setDuty(id, *picked);
              })
        .unwrap();
}

// Collects what the pad shows, opens it, and writes its answer once it is given. A closing answer
// may bring a corrected opening along, so up to two readings are written, the opening first. The
// returned future finishes after the last write, or as soon as the pad is closed without an
// answer.
QFuture<void> readMeter(QWidget* context, LogsheetController& c, const Machine& machine, MeterFace face) {
    if (!context) return readyFuture();
    const MeterKind kind = face == MeterFace::closing ? MeterKind::closing : MeterKind::opening;
    const auto last = c.lastReadingFor(machine.id);
    const auto opening = c.liveReading(machine.id, MeterKind::opening);
    MeterPadArgs a;
    a.face = face;
    a.fleetNo = machine.fleetNo;
    a.machineClass = machine.machineClass;
    if (const QString op = c.operatorOn(machine.id, kind); !op.isEmpty()) a.operatorName = op;
    if (last) {
        a.last = last->first;
        a.lastAt = last->second;
        a.lastLabel = pickers::meterLastLabel(last->second);
    }
    a.operatorNames = c.operatorNames();
    // The opening is handed over only for a closing, where the pad can set the two against each
    // other; when an opening is being read, these fields stay unset.
    if (face == MeterFace::closing && opening) {
        a.opening = opening->reading;
        a.openingSource = opening->source;
    }
    a.canCorrectOpening = c.canCorrect();
    const ShiftWindow w = c.window();
    // Whole hours, rounded down: a 12-hour window is 43200 s and gives 12, one of 11.5 hours gives
    // 11.
    a.shiftHours = int(w.start.secsTo(w.end) / 3600);
    a.loadsOnRecord = c.loadsThisShiftFor(machine.id);
    // A closing that already exists passes its service entry to the pad as the starting value.
    if (face == MeterFace::closing) {
        if (const auto closing = c.liveReading(machine.id, MeterKind::closing)) a.initialService = closing->service;
    }

    // QPromise can only be moved, while the pad's callback and the continuations each need it, so
    // they share one through a pointer.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    QPointer<LogsheetController> controller = &c;
    const QString id = machine.id;
    // The id and the operator are taken before the pad opens, so a corrected opening refers to the
    // reading the user was shown.
    const std::optional<QString> openingId = opening ? std::optional<QString>(opening->id) : std::nullopt;
    const QString openingOperator = c.operatorOn(machine.id, MeterKind::opening);
    meter_pad::showMeterPad(context, a, [=](std::optional<MeterReadingResult> r) {
        // The promise must be finished on this path as well, or the caller would wait for ever on
        // a pad that was closed.
        if (!r || !controller) {
            done->finish();
            return;
        }
        // Without a corrected opening the chain starts from a finished future, so both cases share
        // the code below.
        QFuture<bool> first = readyFuture(true);
        if (r->opening) {
            const MeterReadingResult& o = *r->opening;
            // A corrected opening keeps the operator it was recorded under; the name given on the
            // pad is used only when there was none.
            first = controller->recordReading(id, MeterKind::opening,
                                              openingOperator.isEmpty() ? r->operatorName.value_or(QString())
                                                                        : openingOperator,
                                              o.value, o.reason, o.notRead ? MeterSource::not_read : MeterSource::typed,
                                              false, std::nullopt, std::nullopt, openingId, false);
        }
        const MeterReadingResult result = *r;
        // The reading for this face is written only after the opening's write has finished. The
        // bool from that write does not matter here, but an exception skips this step and goes on
        // to the last continuation.
        first
            .then(controller.data(),
                  [=](bool) -> QFuture<bool> {
                      if (!controller) return readyFuture(false);
                      return controller->recordReading(id, kind, result.operatorName.value_or(QString()), result.value,
                                                       result.reason, result.source(), result.meterBreak,
                                                       result.priorMeterHours, result.service, std::nullopt, false);
                  })
            .unwrap()
            .then([done](QFuture<bool> f) {
                // This step takes the future rather than its value so that it also runs after an
                // exception. waitForFinished throws the stored exception again, and the catch
                // passes it to the caller's promise, which still has to be finished.
                try {
                    f.waitForFinished();
                    done->finish();
                } catch (...) {
                    done->setException(std::current_exception());
                    done->finish();
                }
            });
    });
    return answer;
}

// Lets the user pick a machine that is not on the shift yet and reads its opening. If the machine
// has still not joined afterwards, the controller's error text explains why.
QFuture<void> readSupportFlow(QWidget* context, LogsheetController& c) {
    if (!context) return readyFuture();
    PickMachineArgs args;
    args.choices = c.supportChoices();
    args.emptyText = QStringLiteral("Every hours-only machine at this site is already on the shift.");
    args.keyPrefix = QStringLiteral("logsheet.support");
    args.subtitle = c.siteCode() + QStringLiteral(" · ") + LogsheetController::hourLabel(c.selectedHour());
    args.title = QStringLiteral("Capture a machine on");
    args.inPlayHeading = QStringLiteral("On the previous shift");
    args.restHeading = QStringLiteral("Rest of the fleet");
    QPointer<QWidget> ctx = context;
    QPointer<LogsheetController> controller = &c;
    return logsheet_pickers::pickMachine(context, args)
        .then(&c,
              [ctx, controller](std::optional<Machine> picked) -> QFuture<void> {
                  // The widget is tested along with the controller, because the meter pad opens on
                  // it.
                  if (!picked || !ctx || !controller) return readyFuture();
                  // Remembered so that an error raised by the reading itself can be told apart
                  // from an older one.
                  const std::optional<QString> before = controller->error();
                  const Machine machine = *picked;
                  return readMeter(ctx, *controller, machine, MeterFace::opening)
                      .then(controller.data(), [controller, before, machine] {
                          if (!controller) return;
                          // The explanation is set only when the reading left the error as it was
                          // and the machine is missing from the roster. That includes a pad closed
                          // without an answer, since readMeter finishes normally then; a new error
                          // is not overwritten.
                          if (controller->error() == before && !controller->roster().contains(machine.id))
                              controller->error = support_band::notOnShift(machine.fleetNo);
                      });
              })
        .unwrap();
}

}  // namespace logsheet_widgets

// Fills in all four flows. A SupportFlows made elsewhere may leave some unset, which is why the
// band tests each one before calling it.
SupportFlows SupportFlows::program() {
    SupportFlows f;
    f.readSupport = [](QWidget* w, LogsheetController& c) { return logsheet_widgets::readSupportFlow(w, c); };
    f.readMeter = [](QWidget* w, LogsheetController& c, const Machine& m, MeterFace face) {
        return logsheet_widgets::readMeter(w, c, m, face);
    };
    f.duty = [](QWidget* w, LogsheetController& c, const Machine& m) { return logsheet_widgets::dutyFlow(w, c, m); };
    // An hours-only machine's reading never puts the selected hour on record.
    f.rereadOpening = [](QWidget* w, LogsheetController& c, const Machine& m) {
        return logsheet_widgets::editHoursFlow(w, c, m, false);
    };
    return f;
}

// ---- the band -----------------------------------------------------------------------------

bool SupportBand::editable(LogsheetController& c) { return c.canCaptureInto(c.selectedHour()) && !c.isLocked(); }

// Everything is read from the controller here and nothing is watched, so a changed roster, hour or
// lock needs a new band. The controller is captured by reference in the handlers and has to
// outlive it.
SupportBand::SupportBand(LogsheetController& c, SupportFlows flows, QWidget* parent)
    : QWidget(parent), flows_(std::move(flows)) {
    setObjectName(QStringLiteral("logsheet.support.band"));
    const auto& t = AppThemeContext::of(parent ? parent : this);
    const QColor muted = t.scheme.onSurfaceVariant;
    // Worked out once and passed to every row, so that the add button and the rows agree on
    // whether the hour can be changed.
    const bool edit = editable(c);
    const QList<Machine> onShift = c.supportOnShift();
    const bool duties = c.usesDuties();

    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    auto* headBox = new QWidget;
    auto* head = new WrapLayout(8, headBox);
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(plainLabel(QStringLiteral("HOURS ONLY"), t.text.sectionLabel, muted, false));
    if (!onShift.isEmpty()) {
        TagChipOptions o;
        o.upperCase = false;
        o.fill = t.scheme.surfaceContainerHighest;
        o.textColor = t.scheme.onSurface;
        auto* count = new TagChip(QString::number(onShift.size()), o);
        count->setObjectName(QStringLiteral("logsheet.support.count"));
        head->addWidget(count);
    }
    auto* add = new QPushButton(shellIcon(QStringLiteral("add"), 18, t.scheme.onSurface),
                                QStringLiteral("Capture a machine on"));
    add->setProperty("variant", QStringLiteral("outlined"));
    add->setObjectName(QStringLiteral("logsheet.support.add"));
    // Needs a changeable hour, at least one machine left to choose and a flow to start.
    add->setEnabled(edit && !c.supportChoices().isEmpty() && bool(flows_.readSupport));
    // The selected hour's own reason comes first; the lock's reason is shown only when the hour
    // gives none.
    if (!edit) {
        if (const auto why = c.reasonFor(c.selectedHour())) add->setToolTip(*why);
        else if (c.isLocked()) add->setToolTip(c.lockedReason());
    }
    QPointer<SupportBand> self = this;
    // The button is the connection's context, so the handler goes with it, and the weak pointer
    // covers the band itself.
    connect(add, &QPushButton::clicked, add, [self, add, &c] {
        if (self && self->flows_.readSupport)
            logsheet_widgets::fireCall(add, [&] { return self->flows_.readSupport(add, c); });
    });
    auto* headRow = new QHBoxLayout;
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(headBox, 1, Qt::AlignVCenter);
    headRow->addWidget(add, 0, Qt::AlignVCenter);
    v->addLayout(headRow);
    auto* note = plainLabel(support_band::note(!onShift.isEmpty()), t.textTheme.bodySmall, muted, true);
    note->setObjectName(QStringLiteral("logsheet.support.note"));
    v->addWidget(note);

    if (duties) {
        // Machines without a duty are left out on purpose: byDuty gathers those it finds no entry
        // for in the last group, which is headed "NOT SAID YET" below.
        QHash<QString, QString> names;
        for (const Machine& m : onShift) {
            if (const auto d = c.dutyOn(m.id)) names.insert(m.id, d->name);
        }
        QStringList order;
        for (const Duty& d : c.siteDuties()) order << d.name;
        for (const DutyGroup& g : support_band::byDuty(onShift, names, order)) {
            // Only the visible heading is in capitals; the object name keeps the duty's own
            // spelling.
            auto* heading = g.name ? plainLabel(g.name->toUpper(), t.text.sectionLabel, muted, false)
                                   : plainLabel(QStringLiteral("NOT SAID YET"), t.text.sectionLabel.withColor(t.colors.warn),
                                                t.colors.warn, false);
            heading->setObjectName(QStringLiteral("logsheet.support.group.") +
                                   (g.name ? *g.name : QStringLiteral("none")));
            v->addWidget(heading);
            for (const Machine& m : g.machines) v->addWidget(row(c, m, edit, true));
        }
    } else {
        for (const Machine& m : onShift) v->addWidget(row(c, m, edit, false));
    }
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new PanelCard(body));
}

// Builds one machine's card: its glyph, a column with the fleet number, the status and, where
// duties are used, the duty line, and at the right end the next reading due or a check mark.
QWidget* SupportBand::row(LogsheetController& c, const Machine& m, bool edit, bool duties) {
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    const auto opening = c.liveReading(m.id, MeterKind::opening);
    const auto closing = c.liveReading(m.id, MeterKind::closing);
    auto* rowBody = new QWidget;
    auto* h = new QHBoxLayout(rowBody);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new MachineGlyph(m.machineClass, 18, muted), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(plainLabel(m.fleetNo, t.text.bodyStrong, t.scheme.onSurface, false));
    auto* status =
        plainLabel(support_band::statusLine(opening, closing, c.hoursWorkedFor(m.id)), t.textTheme.bodySmall, muted, false);
    status->setObjectName(QStringLiteral("logsheet.support.status.") + m.id);
    // Ignoring the text's width lets the label shrink below it, so a long status cannot force the
    // row wider.
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(status);
    QPointer<SupportBand> self = this;
    if (duties) {
        const auto duty = c.dutyOn(m.id);
        const QString text = duty ? duty->name : QStringLiteral("Not said yet");
        const QColor colour = duty ? t.scheme.onSurface : t.colors.warn;
        // The line is looked up by its object name because dutyLine has no value yet while this
        // handler is being made.
        auto* dutyLine = new TapRow([self, &c, m, edit]() {
            if (!self || !edit || !self->flows_.duty) return;
            QWidget* from = self->findChild<QWidget*>(QStringLiteral("logsheet.duty.") + m.id);
            logsheet_widgets::fireCall(from, [&] { return self->flows_.duty(from, c, m); });
        });
        dutyLine->setObjectName(QStringLiteral("logsheet.duty.") + m.id);
        // Without edit rights the line is disabled and out of the tab order, and it has no arrow;
        // the handler tests the same flag.
        dutyLine->setFocusPolicy(edit ? Qt::StrongFocus : Qt::NoFocus);
        dutyLine->setEnabled(edit);
        auto* dh = new QHBoxLayout(dutyLine);
        dh->setContentsMargins(0, 0, 0, 0);
        dh->setSpacing(4);
        auto* name = plainLabel(text, t.textTheme.bodySmall.withColor(colour), colour, false);
        name->setObjectName(QStringLiteral("logsheet.duty.name.") + m.id);
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        name->setMinimumWidth(24);
        dh->addWidget(name);
        if (edit) {
            auto* more = new QLabel;
            more->setPixmap(shellIcon(QStringLiteral("expand"), 14, muted).pixmap(14, 14));
            dh->addWidget(more);
        }
        dh->addStretch(1);
        col->addWidget(dutyLine);
    }
    h->addLayout(col, 1);
    // An hour that cannot be changed shows neither button nor check mark, only the status text.
    if (edit) {
        const support_band::Trailing what = support_band::trailingFor(opening, closing, c.canCorrect());
        if (what == support_band::Trailing::done) {
            auto* check = new QLabel;
            check->setObjectName(QStringLiteral("logsheet.support.done.") + m.id);
            check->setPixmap(shellIcon(QStringLiteral("check"), 18, t.colors.good).pixmap(18, 18));
            h->addWidget(check, 0, Qt::AlignVCenter);
        } else {
            // With done handled above, both flags being false leaves the opening as the reading to
            // take.
            const bool reread = what == support_band::Trailing::rereadOpening;
            const bool closingFace = what == support_band::Trailing::readClosing;
            const QString key = reread ? QStringLiteral("logsheet.support.reopen.")
                                : closingFace ? QStringLiteral("logsheet.support.close.")
                                              : QStringLiteral("logsheet.support.open.");
            auto* b = new QPushButton(reread        ? QStringLiteral("Re-read opening")
                                      : closingFace ? QStringLiteral("Read closing")
                                                    : QStringLiteral("Read opening"));
            b->setProperty("variant", QStringLiteral("text"));
            b->setObjectName(key + m.id);
            // The machine is copied, since the reference passed in belongs to the constructor's
            // list and is gone by the time of a click.
            connect(b, &QPushButton::clicked, b, [self, b, &c, m, reread, closingFace] {
                logsheet_widgets::fireCall(b, [&]() -> QFuture<void> {
                    if (!self) return readyFuture();
                    const SupportFlows& f = self->flows_;
                    // An unset flow answers with a finished future, so fireCall gets one to follow
                    // in every case.
                    if (reread) return f.rereadOpening ? f.rereadOpening(b, c, m) : readyFuture();
                    if (!f.readMeter) return readyFuture();
                    return f.readMeter(b, c, m, closingFace ? MeterFace::closing : MeterFace::opening);
                });
            });
            h->addWidget(b, 0, Qt::AlignVCenter);
        }
    }
    PanelCardOptions o;
    o.inset = 10;
    o.fill = t.scheme.surface;
    o.border = t.scheme.outlineVariant;
    auto* box = new PanelCard(rowBody, o);
    box->setObjectName(QStringLiteral("logsheet.support.row.") + m.id);
    return box;
}

}  // namespace qrd
