// The shift supervisor board's right column ("Down now", "Before you close",
// "Diesel") and its coal and waste card. Each card's frame is made once;
// its parts watch what they read and take new values in place.
#include <QEvent>
#include <QScreen>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/card_text.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/diesel_check_rows.h"
#include "app/components/cards/diesel_holder_rows.h"
#include "app/components/cards/open_stop_row.h"
#include "app/components/cards/owed_list.h"
#include "app/components/cards/stat_strip.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/ledger.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/downtime/resume_dialog.h"
#include "app/components/forms/filter_controls.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/views/boards/shift_pace_card.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

using shift_supervisor_board::labelOf;
using shift_supervisor_board::PieceSlot;
using Stops = shift_supervisor_board::Stops;

// Ties one look to several observables. The value delivered is dropped, so the look has to read
// the current state from the source itself. The first observable is attached with subscribe and
// the others with watch; with a single observable the pack is empty and the fold does nothing.
// Each subscription holds its own copy of the look.
template <class First, class... Rest>
void observe(const QObject* context, const std::function<void()>& look, const Observable<First>& first,
             const Observable<Rest>&... rest) {
    first.subscribe(context, [look](const First&) { look(); }, QStringLiteral("shift supervisor board"));
    (rest.watch(context, [look](const Rest&) { look(); }, QStringLiteral("shift supervisor board")), ...);
}

// The context widget only supplies the theme here; it is not made the label's parent. The key
// becomes the object name, and a style without a colour of its own falls back to onSurfaceVariant.
QLabel* smallLabel(const QString& text, const QString& key, QWidget* context) {
    const auto& t = AppThemeContext::of(context);
    auto* label = cardText(text.toUpper(), t.textTheme.labelSmall,
                           t.textTheme.labelSmall.color.value_or(t.scheme.onSurfaceVariant));
    label->setObjectName(key);
    return label;
}

// A piece with `top` pixels of room above it.
QWidget* spaced(QWidget* piece, int top) {
    // With no room asked for, the piece itself comes back, so a caller can get either the piece or
    // a box around it. The box takes its name from the piece, so the piece's object name has to be
    // set before this call.
    if (top <= 0) return piece;
    auto* box = new QWidget;
    box->setObjectName(piece->objectName() + QStringLiteral(".box"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, top, 0, 0);
    v->setSpacing(0);
    v->addWidget(piece);
    return box;
}

// Shared by the loading form and the loaded card so both show the same labels in the same order.
// The loaded card picks them by index 0 to 3, so a change of order here must be matched by the
// values in showDiesel.
const QString kDieselTiles[] = {QStringLiteral("Issued"), QStringLiteral("Delivered"), QStringLiteral("Transfers"),
                                QStringLiteral("Machines")};

// "Issued" gives dash.sup.diesel.issued. The key follows the label, so rewording a tile also
// renames its key.
QString dieselTileKey(const QString& label) {
    return QStringLiteral("dash.sup.diesel.") + label.toLower().replace(u' ', u'_');
}

}  // namespace

namespace shift_supervisor_board {

// A cell of 472 leaves 440, which is 110 for each of four, so the answer is 110. At 471 a quarter
// is 109.75, so the answer is 439 / 2 - 1 = 218.5, and two such tiles take 437 of the 439. At 30
// the sum gives -2 and the floor of 1 applies.
double dieselCellWidth(std::optional<double> cellWidth, double screenWidth) {
    const double w = cellWidth.value_or(screenWidth);
    if ((w - 32) / 4 >= 110) return 110;
    return std::max(1.0, (w - 32) / 2 - 1);
}

QString streamsSubline(double tcm, int pushesOpen) {
    QString line = QStringLiteral("TCM ") + Fmt::bcm(tcm);
    // Zero open pushes add nothing. Exactly one reads "1 push still open"; larger counts take the
    // "es".
    if (pushesOpen > 0)
        line += QStringLiteral(" · ") + Fmt::loads(pushesOpen) + QStringLiteral(" push") +
                (pushesOpen == 1 ? QString() : QStringLiteral("es")) + QStringLiteral(" still open");
    return line;
}

}  // namespace shift_supervisor_board

// ---- "Down now" ----

QWidget* ShiftSupervisorBoard::makeDown() {
    // Only the frame is made here; the slots stay empty until the looks set up in watchDown fill
    // them. Those looks use the members assigned here without checking them, so this has to run
    // before watchDown.
    downCaptionSlot_ = new PieceSlot(QStringLiteral("dash.ss.down.hours.slot"));
    // The options stand in the order of the enum because watchDown compares the row's selected
    // index with the enum's integer value. A press only writes stopsSegment; the rows and the
    // selection follow from its watchers.
    auto* segments = new AppSegmentedRow<Stops>({.options = {Stops::open, Stops::thisShift},
                                                 .selected = stopsSegment(),
                                                 .labelOf = [](const Stops& s) { return labelOf(s); },
                                                 .onChanged = [this](const Stops& s) { stopsSegment.set(s); }});
    segments->setObjectName(QStringLiteral("dash.ss.down.segment"));
    stopsSegments_ = segments;
    stopsBody_ = new PieceSlot(QStringLiteral("dash.ss.down.rows.slot"));
    downNotice_ = new PieceSlot(QStringLiteral("dash.ss.down.notice.slot"));
    downCard_ = new DashCard({.title = QStringLiteral("Down now"),
                              .subtitleLine = downCaptionSlot_,
                              .trailing = board_kit::widthBox(segments, 176, QStringLiteral("dash.ss.down.segment.box")),
                              .children = {stopsBody_, downNotice_},
                              .key = QStringLiteral("dash.ss.down")});
    downSlot_ = new SkeletonSlot(QStringLiteral("dash.ss.down"), downCard_, loading(), this);
    downSlot_->setObjectName(QStringLiteral("dash.ss.down.slot"));
    return downSlot_;
}

// The slot holds a SkeletonLine while the scope loads, so the cast decides whether the real
// caption is showing. It is also null before makeDown has run.
QLabel* ShiftSupervisorBoard::downCaption() const {
    return downCaptionSlot_ ? qobject_cast<QLabel*>(downCaptionSlot_->piece()) : nullptr;
}

// The loading form and the empty text are both OpenStopList widgets, so the cast gives null for
// them and succeeds for the column of rows.
PieceColumn* ShiftSupervisorBoard::stopRows() const {
    return stopsBody_ ? qobject_cast<PieceColumn*>(stopsBody_->piece()) : nullptr;
}

// Each part is given just the observables it reads, so a tick of the quarter clock refreshes the
// caption without walking the stops, and a resume being saved refreshes the rows without touching
// the caption. A look that starts reading something new needs it added to its list, or it will
// show old values.
void ShiftSupervisorBoard::watchDown() {
    const auto& s = source_;
    observe(this, [this] { downSlot_->setLoading(loading()); }, s.scopeLoading());
    observe(this, [this] { showDownCaption(); }, s.scopeLoading(), s.revision(), s.filter(), s.quarterNowRx());
    // The hour clock is here because canResumeHere is asked with the current hour; resuming and
    // referencePending decide a row's Resume and its pending form. The durations do not need a
    // watch here, since each row gets the running clock itself.
    observe(this, [this] { showStopRows(); }, stopsSegment, s.scopeLoading(), s.revision(), s.filter(),
            s.hourNowRx(), s.resuming(), s.referencePending());
    observe(this, [this] { showDownNotice(); }, s.resumeError());
    // Carries a change made in code, such as the window ending, back to the segmented row. After a
    // press the row already has the new index, so the comparison stops it from being set a second
    // time.
    observe(this, [this] {
        auto* row = static_cast<AppSegmentedRow<Stops>*>(stopsSegments_);
        if (row->selectedIndex() != int(stopsSegment())) row->setSelected(stopsSegment());
    }, stopsSegment);
}

void ShiftSupervisorBoard::showDownCaption() {
    if (loading()) {
        // The loading line has its own cache key, apart from the label's, so going in and out of
        // loading swaps two kept widgets instead of making them again.
        downCaptionSlot_->put(reuse_.get(QStringLiteral("down.hours.sk"), ReuseInputs(), [this] {
            auto* line = new SkeletonLine(AppThemeContext::of(this).textTheme.bodySmall, 0.6);
            line->setObjectName(QStringLiteral("dash.ss.down.hours"));
            return line;
        }));
        return;
    }
    const bool anyOpen = !source_.openStops().isEmpty();
    const QString text =
        shift_owed::downCaption(source_.productionMinutes(), source_.engineeringMinutes(), anyOpen);
    // The label is made once, empty and without inputs, because its text changes often; the text
    // is then set in place below. Making the text an input would replace the widget at each
    // change.
    QWidget* piece = reuse_.get(QStringLiteral("down.hours"), ReuseInputs(), [this] {
        const auto& t = AppThemeContext::of(this);
        auto* label = cardText({}, t.textTheme.bodySmall, t.textTheme.bodySmall.color.value_or(t.scheme.onSurfaceVariant));
        label->setObjectName(QStringLiteral("dash.ss.down.hours"));
        return label;
    });
    auto* label = static_cast<QLabel*>(piece);
    if (label->text() != text) label->setText(text);
    downCaptionSlot_->put(label);
}

void ShiftSupervisorBoard::showStopRows() {
    // Remembers how many widgets the cache had made. If the number has grown by the end, new
    // controls may have joined the column and chainRight must put them on the keyboard's path;
    // when the pieces were all reused the path is left alone.
    const int made = reuse_.makes();
    if (loading()) {
        stopsBody_->put(reuse_.get(QStringLiteral("stops.sk"), ReuseInputs(), [] { return OpenStopList::skeleton(true, true); }));
        return;
    }
    const ShiftSupervisorSource& s = source_;
    const Stops segment = stopsSegment();
    QList<Downtime> current;
    QList<Downtime> older;
    // This shift's segment keeps the open stops that carry the current shift's id and leaves the
    // older list empty, so no "Unclosed since" headings appear in it. The open segment takes both
    // lists whole.
    if (segment == Stops::thisShift) {
        const std::optional<Shift> row = s.shiftRow();
        const QString shiftId = row ? row->id : QString();
        for (const Downtime& d : s.openStops())
            if (d.shiftId == shiftId) current << d;
    } else {
        current = s.openStops();
        older = s.unclosedOlder();
    }
    if (current.isEmpty() && older.isEmpty()) {
        const bool open = segment == Stops::open;
        // The two segments word their empty text differently, so each has its own key; under one
        // key without inputs the first wording made would be shown for both.
        stopsBody_->put(reuse_.get(open ? QStringLiteral("stops.empty.open") : QStringLiteral("stops.empty.thisShift"),
                                   ReuseInputs(), [&] {
                                       return new OpenStopList(
                                           {.clock = &s.nowRx(),
                                            .emptyText = open ? QStringLiteral("Nothing stopped right now.")
                                                              : QStringLiteral("No stop still open from this shift."),
                                            .inset = true,
                                            .limit = 12});
                                   }));
        if (reuse_.makes() != made) chainRight();
        return;
    }
    // The column is kept from one look to the next and gets a fresh list of pieces at the end, so
    // rows whose inputs did not change keep their widgets.
    auto* column = static_cast<PieceColumn*>(reuse_.get(QStringLiteral("stops.list"), ReuseInputs(), [] {
        return new PieceColumn(QStringLiteral("dash.ss.down.rows"), 8);
    }));
    stopsBody_->put(column);
    // Current stops come first, so an index at or past current.size() means an older stop. The
    // limit of 12 covers both together: 9 current and 5 older make 14, of which 12 are shown, the
    // older ones at indexes 9 to 11, and 2 are counted as hidden.
    const QList<Downtime> all = current + older;
    const int shown = int(std::min<qsizetype>(all.size(), 12));
    const int hidden = int(all.size()) - shown;
    // Needed only once the window has ended: the open segment then lists stops that are open now,
    // not stops of the shown window. It is left out when there are no current stops to stand under
    // it.
    const bool heading = segment == Stops::open && !s.isLive() && !current.isEmpty();
    const QHash<QString, Machine> machines = s.machineById();
    const QSet<QString> resuming = s.resuming()();
    const Instant hour = s.hourNow();
    const bool openDown = openDowntime();
    const bool pendingRef = s.referencePending()();
    QList<QWidget*> pieces;
    if (heading)
        pieces << reuse_.get(QStringLiteral("stops.now"), ReuseInputs(), [this] {
            return smallLabel(QStringLiteral("Open now"), QStringLiteral("dash.ss.down.now"), this);
        });
    for (int i = 0; i < shown; ++i) {
        const Downtime& stop = all[i];
        const bool isOlder = i >= current.size();
        if (isOlder) {
            const QString day = OpenStopList::sinceDay(stop);
            // A day heading goes before the first older stop and wherever the day differs from the
            // stop before it. With 2 current stops and older ones of days A, A and B, headings
            // come at indexes 2 and 4. Only neighbours are compared, so the older list must come
            // grouped by day, or a day would get a second heading.
            if (i == current.size() || OpenStopList::sinceDay(all[i - 1]) != day) {
                // The heading is keyed by the stop that opens its group. Whether it stands at the
                // very top is an input as well, because that changes its room above: none at index
                // 0, otherwise 4 pixels.
                pieces << reuse_.get(QStringLiteral("older.") + stop.id, ReuseInputs::of(day, i == 0), [&] {
                    return spaced(smallLabel(QStringLiteral("Unclosed since ") + day,
                                             QStringLiteral("dash.stop.older.") + stop.id, this),
                                  i == 0 ? 0 : 4);
                });
            }
        }
        // None both for a stop of the whole site, which names no machine, and for a machine id
        // that is not in the lookup; the pending flag below tells the two apart.
        const std::optional<Machine> machine = stop.machineId && machines.contains(*stop.machineId)
                                                   ? std::optional(machines.value(*stop.machineId))
                                                   : std::nullopt;
        // A stop whose resume is being saved loses its button until it leaves the resuming set,
        // which the rows watch.
        const bool mayResume = !resuming.contains(stop.id) && s.canResumeHere(stop, hour);
        // True only when the stop names a machine that was not found while reference data is still
        // on its way. A stop of the whole site is never pending.
        const bool pending = stop.machineId && !machine && pendingRef;
        // The inputs must cover what the row draws from the stop and the permissions; a field
        // newly shown in the row has to be added here, or a kept row will go on showing the old
        // value. The clock is passed as a pointer and is no input, so passing time does not make
        // rows again.
        pieces << reuse_.get(
            QStringLiteral("stop.") + stop.id,
            ReuseInputs::of(openDown, stop.machineId, machine ? machine->fleetNo : QString(), stop.category,
                            stop.description, stop.comments, stop.stoppedAt, mayResume, pending),
            [&]() -> QWidget* {
                OpenStopRow::Options o;
                o.stop = stop;
                o.clock = &s.nowRx();
                o.machine = machine;
                if (openDown) o.onTap = [this] { source_.goTo(NavId::downtime); };
                // The stop is captured by value because the loop's reference points into a list
                // local to this look, while the row and its callback outlive it.
                if (mayResume) o.onResume = [this, stop] { resume(stop); };
                o.markWholeSite = true;
                o.inset = true;
                o.pending = pending;
                auto* row = new OpenStopRow(o);
                row->setObjectName(QStringLiteral("dash.stop.") + stop.id);
                return row;
            });
    }
    // The count is an input, so a different number of hidden stops gives a new line.
    if (hidden > 0)
        pieces << reuse_.get(QStringLiteral("stops.more"), ReuseInputs::of(hidden), [&] {
            const auto& t = AppThemeContext::of(this);
            auto* more = cardText(QString::number(hidden) + QStringLiteral(" more on the downtime screen"),
                                  t.textTheme.labelSmall, t.scheme.onSurfaceVariant);
            more->setObjectName(QStringLiteral("dash.stops.more"));
            return more;
        });
    column->setPieces(pieces);
    if (reuse_.makes() != made) chainRight();
}

void ShiftSupervisorBoard::showDownNotice() {
    // Without an error the slot is emptied, so an earlier notice goes away as soon as resumeError
    // is cleared.
    const std::optional<QString> error = source_.resumeError()();
    if (!error) {
        downNotice_->put(nullptr);
        return;
    }
    // The message is the input, so a different error gives a new notice. The name is set before
    // the notice is wrapped, which makes the box's name dash.ss.down.error.box.
    downNotice_->put(reuse_.get(QStringLiteral("down.error"), ReuseInputs::of(*error), [&] {
        auto* notice = new GridNotice(*error);
        notice->setObjectName(QStringLiteral("dash.ss.down.error"));
        return spaced(notice, 8);
    }));
}

// Works out a name for the dialog, marks the stop as being asked about, and hands over a callback
// that clears the mark and, given an answer, passes the time and resolution to the source. Saving
// then shows through the source's resuming and resumeError observables, which watchDown follows.
void ShiftSupervisorBoard::resume(const Downtime& stop) {
    // One dialog a stop; a stop being saved shows no Resume, and the
    // controller saves a stop once however often it is asked.
    if (asking_.contains(stop.id) || source_.resuming()().contains(stop.id)) return;
    const QHash<QString, Machine> machines = source_.machineById();
    // The last case is for a stop that names a machine the lookup does not hold, as can happen
    // while reference data is pending.
    const QString name = !stop.machineId                     ? QStringLiteral("Whole site")
                         : machines.contains(*stop.machineId) ? machines.value(*stop.machineId).fleetNo
                                                              : QStringLiteral("A machine");
    // Marked before asking, not after: an asker that answers within the call would otherwise clear
    // the mark first and have it set again afterwards, and Resume would do nothing for that stop
    // from then on.
    asking_.insert(stop.id);
    // The answer may come after the board is gone, so the callback holds a guarded pointer and
    // returns when it has become null.
    QPointer<ShiftSupervisorBoard> self(this);
    auto done = [self, stop](std::optional<downtime_bits::ResumeAnswer> answer) {
        if (!self) return;
        // Cleared for a cancelled dialog too, so that the stop can be asked about again.
        self->asking_.remove(stop.id);
        if (answer) self->source_.resumeStop(stop, answer->at, answer->resolution);
    };
    // Whichever asker is used has to call done, with none when cancelled. Until it does, the
    // stop's id stays in asking_ and further presses on its Resume are ignored.
    if (askResume_) askResume_(this, name, source_.now(), stop, std::move(done));
    else downtime_bits::askResumeTime(this, name, source_.now(), stop, std::move(done));
}

// ---- "Before you close" ----

QWidget* ShiftSupervisorBoard::makeOwed() {
    // An empty place only; showOwed fills it, so this must run before watchRight attaches that
    // look. The coal and waste card and the diesel card are set up the same way.
    owedSlot_ = new PieceSlot(QStringLiteral("dash.ss.owed.slot"), this);
    return owedSlot_;
}

OwedList* ShiftSupervisorBoard::owedList() const {
    // The loading form is an OwedList as well, so the type alone does not tell the two apart;
    // placeholder() does.
    auto* list = owedSlot_ ? qobject_cast<OwedList*>(owedSlot_->piece()) : nullptr;
    return list && !list->placeholder() ? list : nullptr;
}

void ShiftSupervisorBoard::showOwed() {
    const int made = reuse_.makes();
    if (loading()) {
        owedSlot_->put(reuse_.get(QStringLiteral("owed.sk"), ReuseInputs(), [] {
            return new OwedList({.title = QStringLiteral("Before you close"),
                                 .emptyText = QStringLiteral("Nothing owed"),
                                 .skeletonRows = 4,
                                 .skeletonSubtitle = true,
                                 .key = QStringLiteral("dash.ss.owed")});
        }));
        return;
    }
    ShiftSupervisorSource& s = source_;
    // The permissions go into the facts, so what the board may open is settled here, before the
    // lines are worked out from them.
    const OwedFacts facts = shift_owed::factsOf(
        s, {.openLogsheet = openLogsheet(), .openMachineHours = openMachineHours(), .openDowntime = openDowntime()},
        boardHour());
    const QList<OwedLine> lines = shift_owed::beforeYouClose(facts);
    const std::optional<QString> block = s.sendBlock();
    const QString subtitle = shift_owed::beforeYouCloseSubtitle(block);
    // The line about the previous shift is looked up for a live window only; for an ended one it
    // stays none and the card gets no footer.
    std::optional<QString> previous;
    if (facts.live)
        if (const std::optional<PreviousShiftLine> line = s.previousShiftLine()) previous = shift_owed::previousWords(*line);
    // Kept as a function so that the items are built only when a new list is made or a held one is
    // refreshed. It refers to locals of this look, so it must not be stored beyond it.
    const auto items = [&] {
        return shift_owed::itemsOf(lines, facts, s, [this](const Instant& hour, const QString& code) { openSheetAt(hour, code); });
    };
    // Unlike most pieces here, this one also passes a function that refreshes the held list when
    // the inputs have changed, so the card can stay in place while its lines change. The subtitle
    // is not listed as an input because it is derived from the send block, which is.
    owedSlot_->put(reuse_.get(
        QStringLiteral("owed"),
        ReuseInputs::of(block, lines, facts.siteCode, facts.shiftRowId, facts.previousShiftId, facts.hasSync, previous),
        [&]() -> QWidget* {
            QLabel* footer = nullptr;
            if (previous) {
                const auto& t = AppThemeContext::of(this);
                footer = cardText(*previous, t.text.caption, t.scheme.onSurfaceVariant, true);
                footer->setObjectName(QStringLiteral("dash.ss.previous"));
            }
            return new OwedList({.title = QStringLiteral("Before you close"),
                                 .items = items(),
                                 .emptyText = QStringLiteral("Nothing owed"),
                                 .subtitle = subtitle,
                                 .footer = footer,
                                 .key = QStringLiteral("dash.ss.owed")});
        },
        [&](QWidget* held) {
            auto* list = qobject_cast<OwedList*>(held);
            if (!list || list->placeholder()) return false;
            auto* footer = qobject_cast<QLabel*>(list->card()->footer());
            // The refresh can reword a footer but not add or remove one. When the previous shift's
            // line appears or disappears it returns false, declining the held list.
            if (bool(footer) != previous.has_value()) return false;
            if (footer && footer->text() != *previous) footer->setText(*previous);
            if (list->card()->subtitleText() != subtitle) list->card()->setSubtitle(subtitle);
            // Set on every refresh without comparing, because the items also depend on facts such
            // as the site code and shift ids, not just on the visible lines.
            list->setItems(items());
            return true;
        }));
    if (reuse_.makes() != made) chainRight();
}

// ---- "Coal / Waste this shift" ----

QWidget* ShiftSupervisorBoard::makeStreams() {
    streamsSlot_ = new PieceSlot(QStringLiteral("dash.ss.streams.slot"), this);
    return streamsSlot_;
}

// Returns whatever the slot shows, which is the loading form while the scope loads.
QWidget* ShiftSupervisorBoard::streamsCard() const { return streamsSlot_ ? streamsSlot_->piece() : nullptr; }
// The cell slots are made together with the loaded card, so this and wasteCell are null until the
// streams have been shown loaded once.
QWidget* ShiftSupervisorBoard::coalCell() const { return coalCell_ ? coalCell_->piece() : nullptr; }
QWidget* ShiftSupervisorBoard::wasteCell() const { return wasteCell_ ? wasteCell_->piece() : nullptr; }

void ShiftSupervisorBoard::showStreams() {
    if (loading()) {
        streamsSlot_->put(streamsLoading());
        return;
    }
    const ShiftSupervisorSource& s = source_;
    // Before the shift has started the cells get no figure at all instead of a zero, and the card
    // has no sub-line.
    const bool started = s.started();
    const double coal = s.coalBcm();
    const double waste = s.wasteBcm();
    const QString subline = shift_supervisor_board::streamsSubline(s.tcm(), s.pushesOpen());
    const QMap<MaterialKind, double> plans = s.planByKind();
    // The contains check keeps a missing plan apart from a plan of zero, which value() alone would
    // return for both.
    const std::optional<double> coalPlan =
        plans.contains(MaterialKind::coal) ? std::optional(plans.value(MaterialKind::coal)) : std::nullopt;
    const std::optional<double> wastePlan =
        plans.contains(MaterialKind::waste) ? std::optional(plans.value(MaterialKind::waste)) : std::nullopt;
    // A second reference beside the plan by kind: the plan figure of the achievement goes into the
    // cell as what is expected by now.
    const std::optional<double> coalRef = s.achievementOf(MaterialKind::coal).plan;
    const std::optional<double> wasteRef = s.achievementOf(MaterialKind::waste).plan;
    const StreamCell::Inputs coalIn{.label = QStringLiteral("Coal"),
                                    .bcm = started ? std::optional(coal) : std::nullopt,
                                    .share = coalPlan,
                                    .expectedToNow = coalRef};
    const StreamCell::Inputs wasteIn{.label = QStringLiteral("Waste"),
                                     .bcm = started ? std::optional(waste) : std::nullopt,
                                     .share = wastePlan,
                                     .expectedToNow = wasteRef};
    // The card is made once; its sub-line and each cell follow their own inputs.
    auto* card = static_cast<SkeletonSlot*>(reuse_.get(QStringLiteral("streams"), ReuseInputs(), [&]() -> QWidget* {
        // The maker also sets the two members that the cells are put into below, so fetching the
        // card has to come before filling the cells.
        coalCell_ = new PieceSlot(QStringLiteral("dash.ss.streams.coal.slot"));
        wasteCell_ = new PieceSlot(QStringLiteral("dash.ss.streams.waste.slot"));
        auto* dash = new DashCard({.title = QStringLiteral("Coal / Waste this shift"),
                                   .children = {shift_pace::streamRow(coalCell_, wasteCell_)},
                                   .key = QStringLiteral("dash.ss.streams")});
        auto* slot = new SkeletonSlot(QStringLiteral("dash.ss.streams"), dash, false);
        slot->setObjectName(QStringLiteral("dash.ss.streams.card"));
        return slot;
    }));
    streamsSlot_->put(card);
    // Found by the name given as the card's key in the maker above. The two strings must stay the
    // same, since the result is used straight away.
    auto* dash = card->findChild<DashCard*>(QStringLiteral("dash.ss.streams"));
    const std::optional<QString> subtitle = started ? std::optional(subline) : std::nullopt;
    if (dash->subtitleText() != subtitle) dash->setSubtitle(subtitle);
    // The whole set of inputs is compared for each cell, so a new coal figure makes the coal cell
    // again and leaves the waste cell as it is.
    const auto cell = [&](PieceSlot* slot, const StreamCell::Inputs& in, const QString& key) {
        slot->put(reuse_.get(QStringLiteral("streams.") + key, ReuseInputs::of(in), [&] {
            auto* c = new StreamCell(in);
            c->setObjectName(QStringLiteral("dash.ss.streams.") + key);
            return c;
        }));
    };
    cell(coalCell_, coalIn, QStringLiteral("coal"));
    cell(wasteCell_, wasteIn, QStringLiteral("waste"));
}

// ---- "Diesel" ----

QWidget* ShiftSupervisorBoard::makeDiesel() {
    dieselSlot_ = new PieceSlot(QStringLiteral("dash.sup.diesel.slot"), this);
    return dieselSlot_;
}

QWidget* ShiftSupervisorBoard::dieselCard() const { return dieselSlot_ ? dieselSlot_->piece() : nullptr; }

void ShiftSupervisorBoard::changeEvent(QEvent* event) {
    // The base class handles the event first. The built_ check matters because such events can
    // arrive before the board has its slots, and the brightness comparison ignores palette and
    // style changes that stay within the same brightness.
    QWidget::changeEvent(event);
    // A theme of the other brightness: the diesel card takes its colours again.
    if (built_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) &&
        int(AppThemeContext::of(this).brightness) != brightness_)
        showDiesel();
}

void ShiftSupervisorBoard::showDiesel() {
    // Recorded before anything is made, so that further events for the same theme change find the
    // brightness already matching and do not come back here. It is also an input of the loaded
    // card, which is how a new theme gets a new card.
    brightness_ = int(AppThemeContext::of(this).brightness);
    // Used when a strip is made but left out of the card's inputs: a change of width alone is
    // handled in place by fitDieselStrip, without a new card.
    const double cellWidth = dieselTileWidth();
    const int made = reuse_.makes();
    if (loading()) {
        dieselSlot_->put(reuse_.get(QStringLiteral("diesel.sk"), ReuseInputs(), [&]() -> QWidget* {
            QList<QWidget*> tiles;
            for (const QString& label : kDieselTiles)
                tiles << new StatTile({.label = label, .loading = true, .skeletonSubLines = 1});
            auto* strip = new StatStrip(tiles, cellWidth, 32);
            QList<QWidget*> rows{new OwedRowSkeleton, new OwedRowSkeleton, new OwedRowSkeleton};
            auto* card = new DashCard({.title = QStringLiteral("Diesel"),
                                       .children = {strip, new LedgerIndex(rows)},
                                       .key = QStringLiteral("dash.sup.diesel")});
            return new SkeletonSlot(QStringLiteral("dash.sup.diesel"), new SkeletonCard(card), true);
        }));
        // The loading form is kept under a key without inputs and may have been made at another
        // width, so its strip is fitted again each time it is shown.
        fitDieselStrip();
        return;
    }
    const ShiftSupervisorSource& s = source_;
    const DieselTotals totals = s.dieselTotals();
    const QList<HolderLine> holders = s.dieselHolderLines();
    const QList<DieselInsight> checks = s.dieselInsights();
    // A window start that does not convert falls back to a default Instant, so the holder rows
    // always receive a value.
    const Instant since = Instant::fromQDateTime(s.window().start).value_or(Instant());
    const bool mayOpen = openDiesel();
    const bool failed = s.dieselReadFailed();
    dieselSlot_->put(reuse_.get(
        QStringLiteral("diesel"),
        ReuseInputs::of(totals, holders, QStringLiteral("|"), checks, since, mayOpen, failed, brightness_),
        [&]() -> QWidget* {
            QList<QWidget*> children;
            // Any issue, transfer or delivery brings up the tiles. Without one, a pit that has
            // holders gets the quiet "No diesel written" line; a pit without holders skips it and
            // shows just the empty line below, so two empty messages do not stand together.
            const bool work = totals.issues != 0 || totals.transferredL != 0 || totals.deliveredL != 0;
            if (work) {
                const auto tile = [&](const QString& label, const QString& value, std::optional<QString> unit) {
                    return new StatTile({.label = label, .value = value, .unit = unit, .key = dieselTileKey(label)});
                };
                auto* strip = new StatStrip({tile(kDieselTiles[0], Fmt::loads(totals.issuedL), QStringLiteral("L")),
                                             tile(kDieselTiles[1], Fmt::loads(totals.deliveredL), QStringLiteral("L")),
                                             tile(kDieselTiles[2], Fmt::loads(totals.transferredL), QStringLiteral("L")),
                                             tile(kDieselTiles[3], Fmt::loads(totals.machines), std::nullopt)},
                                            cellWidth, 32);
                strip->setObjectName(QStringLiteral("dash.sup.diesel.tiles"));
                children << strip;
            } else if (!holders.isEmpty()) {
                children << new CardEmptyLine({.text = QStringLiteral("No diesel written this shift"),
                                               .icon = QStringLiteral("fuel_pump"),
                                               .tone = CardEmptyTone::quiet,
                                               .key = QStringLiteral("dash.sup.diesel.none")});
            }
            // The failed flag only chooses the wording and icon when there are no holders. If
            // holder lines are present they are shown whether or not the read failed.
            if (holders.isEmpty()) {
                children << new CardEmptyLine(
                    {.text = failed ? QStringLiteral("Diesel could not be read on this device")
                                    : QStringLiteral("No tanks or bowsers at this pit yet"),
                     .icon = failed ? QStringLiteral("cloud_off") : QStringLiteral("fuel_pump"),
                     .tone = CardEmptyTone::quiet,
                     .key = QStringLiteral("dash.sup.diesel.empty")});
            } else {
                children << spaced(new DieselHolderRows({.lines = holders, .since = since}), 10);
            }
            if (!checks.isEmpty())
                children << spaced(new DieselCheckRows({.insights = checks, .keyPrefix = QStringLiteral("dash.sup.diesel")}), 12);
            // The count chip goes with the check rows: without checks it stays null and the title
            // row has nothing trailing.
            QWidget* chip = nullptr;
            if (!checks.isEmpty()) {
                chip = new TagChip(diesel_holder_rows::dieselCheckCounts(checks));
                chip->setObjectName(QStringLiteral("dash.sup.diesel.count"));
            }
            // Left empty when the diesel screen may not be opened, so the card is given no tap
            // action. The permission is an input above, so a change of it makes the card again
            // with or without the action.
            std::function<void()> tap;
            if (mayOpen) tap = [this] { source_.goTo(NavId::diesel); };
            auto* card = new DashCard({.title = QStringLiteral("Diesel"),
                                       .trailing = chip,
                                       .children = children,
                                       .onTap = std::move(tap),
                                       .key = QStringLiteral("dash.sup.diesel")});
            auto* slot = new SkeletonSlot(QStringLiteral("dash.sup.diesel"), card, false);
            slot->setObjectName(QStringLiteral("dash.sup.diesel.card"));
            return slot;
        }));
    // A card taken from the cache keeps the tile width it was made with, so the strip is fitted to
    // the present cell even when nothing was made.
    fitDieselStrip();
    if (reuse_.makes() != made) chainRight();
}

double ShiftSupervisorBoard::dieselTileWidth() {
    // 1440 stands in when the widget has no screen. The screen's width counts only when the cell's
    // own width is not known.
    const double screenWidth = screen() ? screen()->size().width() : 1440;
    return shift_supervisor_board::dieselCellWidth(BoardCellScope::widthOf(dieselSlot_), screenWidth);
}

void ShiftSupervisorBoard::fitDieselStrip() {
    // The tiles stand four in a row or two by two as the cell's width says.
    QWidget* card = dieselSlot_ ? dieselSlot_->piece() : nullptr;
    // The card has no strip when there was no diesel work, and before the first showing there is
    // no card; both end here without a change.
    auto* strip = card ? card->findChild<StatStrip*>() : nullptr;
    if (!strip) return;
    const double width = dieselTileWidth();
    // Setting the width only when it differs avoids needless work, as this runs after each showing
    // of the card.
    if (strip->minTileWidth() != width) strip->setMinTileWidth(width);
}

// ---- the right column's watchers ----

void ShiftSupervisorBoard::watchRight() {
    // Needs the slots of the down, owed and diesel cards and of the streams to exist already, as
    // the looks put pieces into them unchecked.
    const auto& s = source_;
    watchDown();
    // The owed list has the widest set, because its lines also depend on writes still waiting,
    // rejections and the state of syncing. It follows the hour clock, while the streams follow the
    // quarter clock for what is expected by now.
    observe(this, [this] { showOwed(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx(),
            s.referencePending(), s.pendingWrites(), s.rejectionNotice(), s.syncRevision());
    observe(this, [this] { showStreams(); }, s.scopeLoading(), s.revision(), s.filter(), s.quarterNowRx());
    // No clock is watched: the diesel figures are read again when the scope's data or the filter
    // changes, and theme changes come in through changeEvent.
    observe(this, [this] { showDiesel(); }, s.scopeLoading(), s.revision(), s.filter());
}

}  // namespace qrd
