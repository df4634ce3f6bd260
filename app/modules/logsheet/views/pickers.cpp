/*
 * Draws the searchable machine list, the two-step flow that follows it with a meter pad, and the
 * material list. The rows come as data from the pickers:: rules, and the row widgets are thrown
 * away and rebuilt when the search text changes. An answer leaves through a Done callback behind a
 * finished_ flag, so the first answer ends a picker and later clicks or keys do nothing.
 * PickThenRead hosts one step at a time, hears of a picked machine through the list's onPick, and
 * slides between list and pad while the block text stays in a controller both steps share.
 * truckChoicesFor turns the selected hour's groups into rows for the machine list.
 */
#include "app/modules/logsheet/views/pickers.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <cmath>

#include "app/components/common/layout_builders.h"
#include "app/components/common/ledger.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_icons.h"
#include "app/components/forms/suggesting_field.h"
#include "app/components/icons/app_icons.h"
#include "app/components/icons/machine_glyph.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/motion.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

using logsheet_views::elidedLabel;
using logsheet_views::plainLabel;

// The content widget follows the viewport's width and there is no horizontal bar, so long texts
// have to elide or wrap inside their row. The area refuses focus so that the arrow keys stay with
// the search field or the picker.
QScrollArea* listScroll(const QString& key) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(key);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    AppTheme::setRole(scroll, "clear");
    return scroll;
}

// The close icon of a picker's header.
QToolButton* closeButton(const QString& key, const AppThemeData& t, std::function<void()> onClose) {
    auto* b = new RoundIconButton(shellIcon(QStringLiteral("close"), 17, t.scheme.onSurfaceVariant),
                                  std::move(onClose), QStringLiteral("Close"));
    b->setObjectName(key);
    // A click may focus the button, but Tab passes it by.
    b->setFocusPolicy(Qt::ClickFocus);
    return b;
}

// A divider indented 20 at both ends.
QWidget* indentedDivider() {
    auto* holder = new QWidget;
    holder->setLayout(Row{makeDivider()}.margins(20, 0, 20, 0).build());
    return holder;
}

// A tappable row of a list: hover and the keyboard's mark draw a tint.
class TapRow : public QWidget {
public:
    // WA_Hover makes Qt repaint the row when the pointer enters or leaves. Without it the
    // underMouse() test in paintEvent would leave a stale tint on screen.
    TapRow(bool enabled, std::function<void()> onTap) : enabled_(enabled), onTap_(std::move(onTap)) {
        setAttribute(Qt::WA_Hover, enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The dynamic property mirrors marked_ so that the state can be read by name through QObject.
    // The update() call is what makes the tint appear, as nothing else repaints the row when the
    // keyboard moves the mark.
    void setMarked(bool marked) {
        marked_ = marked;
        setProperty("marked", marked);
        update();
    }
    bool marked() const { return marked_; }
    // Does not repaint, so set it while the row is being built, as materialOption does.
    void setFill(std::optional<QColor> fill) { fill_ = std::move(fill); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppThemeData& t = AppThemeContext::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The fill goes down first and the tint over it, so a filled row still shows hover and
        // mark. A mark wins over hover, so the two tints are not stacked.
        if (fill_) p.fillRect(rect(), *fill_);
        if (!enabled_) return;
        if (marked_) {
            p.fillRect(rect(), t.focus);
        } else if (underMouse()) {
            p.fillRect(rect(), t.hover);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The tap counts on release and only inside the row, so a press that is dragged off the
        // row and let go does nothing.
        if (enabled_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            callBack("picker row", onTap_);
    }

private:
    bool enabled_;
    bool marked_ = false;
    std::optional<QColor> fill_;
    std::function<void()> onTap_;
};

QWidget* headingRow(const QString& text, const AppThemeData& t) {
    auto* label = plainLabel(text.toUpper(), t.textTheme.labelSmall, t.scheme.onSurfaceVariant, false);
    label->setObjectName(QStringLiteral("picker.heading"));
    auto* row = new QWidget;
    row->setLayout(Row{label}.margins(20, 12, 20, 6).build());
    return row;
}

// A choice with a tag cannot be picked: it is drawn in grey, takes no taps, and ends in the tag
// chip where a pickable row has a chevron. Its note is left out even when it has one.
TapRow* choiceRow(const MachineChoice& c, const QString& keyPrefix, const AppThemeData& t,
                  std::function<void()> onTap) {
    const bool pickable = !c.tag;
    const QColor muted = t.scheme.onSurfaceVariant;
    const QColor grey = t.colors.faint;
    auto* row = new TapRow(pickable, std::move(onTap));
    row->setObjectName(keyPrefix + QStringLiteral(".pick.") + c.machine.id);

    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("picker.tile"));
    tile->setFixedSize(36, 36);
    AppTheme::setSurface(tile, {pickable ? t.scheme.surfaceContainerHighest : t.scheme.surfaceContainer, QColor(), 10});
    tile->setLayout(
        Row{Aligned{new MachineGlyph(c.machine.machineClass, 18, pickable ? muted : grey), Qt::AlignCenter}}.build());

    auto* fleet = elidedLabel(c.machine.fleetNo, t.text.bodyStrong, pickable ? t.scheme.onSurface : grey);
    fleet->setObjectName(QStringLiteral("picker.fleet"));
    auto* detail = elidedLabel(pickers::detailLine(c.machine), t.text.detail, pickable ? muted : grey);
    QWidget* note = nullptr;
    if (pickable && c.note) {
        auto* n = new WrappedText(2);
        n->setText(*c.note);
        n->setTextFormat(Qt::PlainText);
        n->setStyle(t.text.detail, muted);
        n->setObjectName(QStringLiteral("picker.note"));
        note = n;
    }
    QWidget* end = nullptr;
    if (c.tag) {
        auto* chip = new TagChip(*c.tag, {.fill = t.scheme.surfaceContainerHighest, .textColor = muted, .dot = std::nullopt});
        chip->setObjectName(QStringLiteral("picker.tag"));
        end = chip;
    } else {
        end = new ConIcon(shellIconAsset(QStringLiteral("chevron_right")), 18, muted);
    }
    row->setLayout(Row{tile, Flex{Column{fleet, detail, If(note != nullptr, [&] { return note; })}.spacing(1), 1},
                       Aligned{end, Qt::AlignVCenter}}
                       .spacing(12)
                       .margins(20, 10, 16, 10)
                       .build());
    return row;
}

}  // namespace

// ---- the machine picker ----------------------------------------------------------

MachinePicker::MachinePicker(Params params, Done done, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), done_(std::move(done)) {
    // Object names are built from keyPrefix, which keeps pickers apart: the prefix
    // "logsheet.truck" gives "logsheet.truck.picker" here and "logsheet.truck.pick." plus the
    // machine's id for a row.
    setObjectName(params_.list.keyPrefix + QStringLiteral(".picker"));
    setFocusPolicy(Qt::StrongFocus);
    const AppThemeData& t = AppThemeContext::of(parent);

    auto* title = elidedLabel(params_.list.title, t.textTheme.titleMedium, t.scheme.onSurface);
    title->setObjectName(params_.list.keyPrefix + QStringLiteral(".title"));
    // Computed from the full list of choices and set once, so the line does not change while a
    // search narrows the rows.
    count_ = elidedLabel(headerText(), t.text.detail, t.scheme.onSurfaceVariant);
    count_->setObjectName(params_.list.keyPrefix + QStringLiteral(".count"));
    auto* header = new QWidget;
    // A sheet has no close button and a smaller top margin, 8 in place of 16. Escape still closes
    // it through handleKey.
    header->setLayout(Row{Flex{Column{title, count_}.spacing(2), 1},
                          If(!params_.asSheet,
                             [&] {
                                 return Aligned{closeButton(params_.list.keyPrefix + QStringLiteral(".close"), t,
                                                            [this] { close(); }),
                                                Qt::AlignTop};
                             })}
                          .spacing(12)
                          .margins(20, params_.asSheet ? 8 : 16, 12, 12)
                          .build());

    searchField_ = new AppTextField({.label = QStringLiteral("Search"),
                                     .controller = &searchText_,
                                     .icon = FieldIcon::search,
                                     .hint = QStringLiteral("Fleet number, make or model")});
    // The clear button and setSearch also work by changing searchText_, so this one connection
    // covers every way the text changes. rebuildList uses clear_ and scroll_, so the text must not
    // change before both are set further down.
    connect(&searchText_, &TextController::textChanged, this, [this] { rebuildList(); });
    searchField_->setObjectName(params_.list.keyPrefix + QStringLiteral(".search"));
    search_ = searchField_->lineEdit();
    search_->setObjectName(params_.list.keyPrefix + QStringLiteral(".search.edit"));
    // In a dialog the line edit holds the focus and sees the keys first. The filter lets the
    // picker take the list's keys before the line edit handles them.
    search_->installEventFilter(this);
    auto* clear = new QToolButton;
    clear->setObjectName(params_.list.keyPrefix + QStringLiteral(".search.clear"));
    clear->setIcon(shellIcon(QStringLiteral("close"), 14, t.scheme.onSurfaceVariant));
    clear->setToolTip(QStringLiteral("Clear"));
    clear->setAutoRaise(true);
    // Keeps the focus in the search field when the button is clicked, so typing can go on at once.
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(clear, "logsheetBare");
    connect(clear, &QToolButton::clicked, this, [this] { setSearch(QString()); });
    clear->setVisible(false);
    searchField_->box()->setTrailing(clear);
    clear_ = clear;

    scroll_ = listScroll(params_.list.keyPrefix + QStringLiteral(".list"));

    // Only the scroll area stretches, so the header, the extra field and the search stay in place
    // while the rows scroll.
    setLayout(Column{header,
                     If(params_.extraField != nullptr,
                        [&] { return Row{params_.extraField}.margins(20, 0, 20, 8); }),
                     Row{searchField_}.margins(20, 0, 20, 10), makeDivider(), Flex{scroll_, 1}}
                  .build());
    rebuildList();
}

QString MachinePicker::headerText() const { return pickers::headerLine(params_.list.subtitle, params_.list.choices); }

QString MachinePicker::emptyLine() const { return empty_ ? empty_->text() : QString(); }

// Gives nothing when no row is marked, when the index lies past the rows, or when the row is a
// heading, which has no choice.
std::optional<Machine> MachinePicker::markedMachine() const {
    if (!marked_ || *marked_ >= rows_.size() || !rows_[*marked_].choice) return std::nullopt;
    return rows_[*marked_].choice->machine;
}

// Does not rebuild by itself; the textChanged connection made in the constructor does.
void MachinePicker::setSearch(const QString& text) { searchText_.setText(text); }

// Replaces the row data, the row widgets and the mark together, because they share one index:
// rowWidgets_[i] draws rows_[i]. The mark is dropped on each rebuild, since the same index may now
// belong to another machine or to a heading.
void MachinePicker::rebuildList() {
    const AppThemeData& t = AppThemeContext::of(this);
    clear_->setVisible(!searchText_.text().isEmpty());
    rows_ = pickers::rows(params_.list.choices, searchText_.text(), params_.list.inPlayHeading, params_.list.restHeading);
    // These pointers, and empty_ below, belong to the old list widget, which is deleted at the end
    // of this method. They are let go first so that none is left dangling.
    rowWidgets_.clear();
    marked_.reset();
    empty_ = nullptr;
    auto* list = new QWidget;
    list->setObjectName(params_.list.keyPrefix + QStringLiteral(".rows"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);
    if (rows_.isEmpty()) {
        empty_ = plainLabel(pickers::emptyText(searchText_.text(), params_.list.emptyText), t.textTheme.bodyMedium,
                            t.scheme.onSurfaceVariant, true);
        empty_->setObjectName(params_.list.keyPrefix + QStringLiteral(".empty"));
        empty_->setAlignment(Qt::AlignCenter);
        // Stretches of 1 above and 2 below put the sentence above the middle: with 300 pixels to
        // spare, 100 go above it and 200 below.
        column->addStretch(1);
        column->addWidget(empty_);
        column->addStretch(2);
        empty_->setContentsMargins(24, 24, 24, 24);
    }
    for (int i = 0; i < rows_.size(); ++i) {
        const PickerRow& r = rows_[i];
        QWidget* w = nullptr;
        if (r.isHeading()) {
            w = headingRow(*r.heading, t);
        } else {
            // The handler captures its own copy, because r refers into rows_, which the next
            // rebuild replaces.
            const Machine m = r.choice->machine;
            w = choiceRow(*r.choice, params_.list.keyPrefix, t, [this, m] { pick(m); });
        }
        rowWidgets_ << w;
        column->addWidget(w);
        // A divider follows a row only when a choice comes next. For heading, A, B, heading, C
        // they fall after the first heading, after A and after the second heading, with none after
        // B or C. Dividers are not added to rowWidgets_, so its indexes still match rows_.
        if (i + 1 < rows_.size() && !rows_[i + 1].isHeading()) column->addWidget(indentedDivider());
    }
    // Takes up the spare height so that a short list stays at the top. The empty case has its own
    // stretches.
    if (!rows_.isEmpty()) column->addStretch(1);
    scroll_->setWidget(list);  // the old list goes with it
}

// Unmarks the old row before marking the new one, so one row at most is marked; passing nothing
// clears the mark. The cast yields null for a heading, which is a plain widget. The newly marked
// row is scrolled into view with 8 pixels to spare above or below.
void MachinePicker::mark(std::optional<int> index) {
    if (marked_ && *marked_ < rowWidgets_.size())
        if (auto* row = dynamic_cast<TapRow*>(rowWidgets_[*marked_])) row->setMarked(false);
    marked_ = index;
    if (marked_ && *marked_ < rowWidgets_.size()) {
        if (auto* row = dynamic_cast<TapRow*>(rowWidgets_[*marked_])) {
            row->setMarked(true);
            scroll_->ensureWidgetVisible(row, 0, 8);
        }
    }
}

// Whatever nextPickable returns becomes the mark, so a result of nothing clears it.
void MachinePicker::step(int direction) { mark(pickers::nextPickable(rows_, marked_, direction)); }

// With onPick the picker stays open and finished_ stays false, so the owner decides what follows
// and a further pick is possible. Without it the pick is the final answer.
void MachinePicker::pick(const Machine& machine) {
    if (finished_) return;
    if (params_.onPick) {
        callBack("machine picker", params_.onPick, machine);
        return;
    }
    finished_ = true;
    // The callback is moved to a local so that it stays alive for the whole call even if its
    // receiver destroys this picker. finished_ is already set, so a pick or close made from inside
    // the callback returns at once. Touch no members after the call.
    Done done = std::move(done_);
    callBack("machine picker", done, std::optional<Machine>(machine));
}

// Answers with an empty optional under the same guard as pick. Inside PickThenRead this answer
// ends in cancel().
void MachinePicker::close() {
    if (finished_) return;
    finished_ = true;
    Done done = std::move(done_);
    callBack("machine picker", done, std::optional<Machine>());
}

// Shared by the search field's filter and the picker's own key handler. True means the key is used
// up and must not travel further.
bool MachinePicker::handleKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down: step(+1); return true;
    case Qt::Key_Up: step(-1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is used up even when no row is marked, so it does not go on to the line edit or to
        // a surrounding dialog.
        if (const auto m = markedMachine()) pick(*m);
        return true;
    case Qt::Key_Escape: close(); return true;
    default: return false;
    }
}

// Keys that handleKey turns down go on to the line edit, so typing and moving the cursor work as
// usual.
bool MachinePicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        if (handleKey(static_cast<QKeyEvent*>(event))) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Covers the case where the picker itself has the focus, as it does at first in a sheet.
void MachinePicker::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QWidget::keyPressEvent(event);
}

void MachinePicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // In a dialog the search takes the keyboard; a sheet leaves the focus
    // on the picker so the on-screen keyboard does not cover the list.
    if (focused_) return;
    // The focus is set on the first show only; showing the picker again leaves it where the user
    // last put it.
    focused_ = true;
    if (!params_.asSheet) {
        search_->setFocus(Qt::PopupFocusReason);
    } else {
        setFocus(Qt::PopupFocusReason);
    }
}

// ---- pick, then read ------------------------------------------------------------

PickThenRead::PickThenRead(PickAndReadArgs args, bool asSheet, LogsheetController& controller, Done done,
                           QWidget* parent, Instant now)
    : QWidget(parent), args_(std::move(args)), asSheet_(asSheet), controller_(controller), done_(std::move(done)),
      now_(now) {
    setObjectName(args_.pick.keyPrefix + QStringLiteral(".pick_then_read"));
    // The flow starts on the pad only if the given machine has no live opening reading. Otherwise
    // it falls back to the list, with picked_ empty.
    if (args_.initialPick && !controller_.liveReading(args_.initialPick->id, MeterKind::opening)) {
        picked_ = args_.initialPick;
        current_ = buildReading(*picked_);
    } else {
        current_ = buildList();
    }
    // The first step is put in place without swapTo, so nothing slides: progress_ still holds its
    // starting value of 1.
    current_->setParent(this);
    current_->show();
    place();
}

PickThenRead::~PickThenRead() = default;

// Nothing means the block was not asked for, while an empty string means it was asked for and left
// blank. Surrounding spaces are cut.
std::optional<QString> PickThenRead::blockText() const {
    if (!args_.askBlock) return std::nullopt;
    return block_.text().trimmed();
}

bool PickThenRead::swapping() const { return swap_ && swap_->state() == QAbstractAnimation::Running; }

// Makes a new field for each step, but all of them edit block_, so a block typed over the list is
// still there on the pad and after going back. Gives null when the block is not asked for.
QWidget* PickThenRead::blockField() {
    if (!args_.askBlock) return nullptr;
    auto* field = new SuggestingField({.label = QStringLiteral("Block (optional)"),
                                       .controller = &block_,
                                       .suggestions = controller_.blockChoices(),
                                       .hint = pickers::blockHint(),
                                       .fieldKey = QStringLiteral("logsheet.excavator.block")});
    field->setObjectName(QStringLiteral("logsheet.excavator.block.field"));
    return field;
}

QWidget* PickThenRead::buildList() {
    auto* picker = new MachinePicker(
        {.list = args_.pick,
         .asSheet = asSheet_,
         .onPick = [this](const Machine& m) { pickMachine(m); },
         .extraField = blockField()},
        [this](std::optional<Machine> m) {
            // With onPick set, MachinePicker::pick returns before it reaches Done, so this
            // callback hears only of a close.
            if (!m) cancel();
        },
        this);
    list_ = picker;
    return picker;
}

QWidget* PickThenRead::buildReading(const Machine& machine) {
    MeterPadStep::Params p;
    p.topField = blockField();
    p.fleetNo = machine.fleetNo;
    p.machineClass = machine.machineClass;
    p.onDone = [this](std::optional<MeterReadingResult> result) {
        // back() empties picked_, so an answer from a pad that is sliding out after it is dropped.
        // An empty result is passed on as it is, so the answer can name a machine without a
        // reading.
        if (picked_) finish(MachineAndReading{*picked_, blockText(), std::move(result)});
    };
    p.onCancel = [this] { cancel(); };
    // A machine with no earlier reading leaves last, lastAt and lastLabel at their defaults.
    if (const auto last = controller_.lastReadingFor(machine.id)) {
        p.last = last->first;
        p.lastAt = last->second;
        p.lastLabel = pickers::meterLastLabel(last->second);
    }
    const ShiftWindow w = controller_.window();
    // Cuts to whole hours: 43200 seconds give 12, and 41400 seconds, eleven and a half hours, give
    // 11.
    p.shiftHours = int(w.start.secsTo(w.end) / 3600);
    p.loadsOnRecord = controller_.loadsThisShiftFor(machine.id);
    p.asSheet = asSheet_;
    p.onBack = [this] { back(); };
    p.operatorNames = controller_.operatorNames();
    // now_ is fixed when the picker is built, so a pad opened after going back works from the same
    // moment as the first.
    auto* step = new MeterPadStep(std::move(p), this, now_);
    reading_ = step;
    return step;
}

// The picked_ test ignores a second pick made while the pad is already up or sliding in.
void PickThenRead::pickMachine(const Machine& machine) {
    if (finished_ || picked_) return;
    // The opening reading exists already, so the pad is skipped and the answer carries the machine
    // without a reading.
    if (controller_.liveReading(machine.id, MeterKind::opening)) {
        finish(MachineAndReading{machine, blockText(), std::nullopt});
        return;
    }
    // Set before the swap because the pad's onDone reads picked_ to build its answer.
    picked_ = machine;
    swapTo(buildReading(machine), true);
}

// Builds a new list, so the old search text and mark are gone; the block text stays, as it lives
// in block_.
void PickThenRead::back() {
    if (finished_ || !picked_) return;
    picked_.reset();
    swapTo(buildList(), false);
}

void PickThenRead::cancel() { finish(std::nullopt); }

// The one way out for a pick, a reading and a cancel. The first call wins, and the callback is
// moved out before it runs because its receiver may destroy this widget.
void PickThenRead::finish(std::optional<MachineAndReading> answer) {
    if (finished_) return;
    finished_ = true;
    Done done = std::move(done_);
    callBack("pick then read", done, std::move(answer));
}

// Keeps two steps at most. If back() comes 100 ms into the 260 ms slide, the list still leaving is
// dropped, the pad becomes the outgoing step, and a new list slides in from progress 0.
void PickThenRead::swapTo(QWidget* step, bool forward) {
    // Deletion waits for the event loop because a swap often starts in a click handler of the very
    // step being replaced, and deleting that at once would pull the object from under its own
    // call.
    if (outgoing_) outgoing_->deleteLater();
    outgoing_ = current_;
    current_ = step;
    forward_ = forward;
    step->setParent(this);
    // Qt keeps a child added to an already visible parent hidden until it is shown.
    step->show();
    step->raise();  // the outgoing step stays drawn under the incoming one
    // The leaving step is still on screen, so it is disabled to keep clicks and keys from reaching
    // it.
    if (outgoing_) outgoing_->setEnabled(false);
    if (Motion::animationsDisabled() || !outgoing_) {
        progress_ = 1;
        if (outgoing_) outgoing_->deleteLater();
        // deleteLater() does not empty the QPointer until the object is really gone, so it is
        // cleared by hand to make place() skip the old step.
        outgoing_.clear();
        place();
        return;
    }
    // Made on the first animated swap and reused afterwards, so its signals are connected once and
    // each tick calls place() once.
    if (!swap_) {
        swap_ = new QVariantAnimation(this);
        swap_->setDuration(kSwapMs);
        swap_->setStartValue(0.0);
        swap_->setEndValue(1.0);
        connect(swap_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            progress_ = v.toDouble();
            place();
        });
        connect(swap_, &QVariantAnimation::finished, this, [this] {
            progress_ = 1;
            if (outgoing_) outgoing_->deleteLater();
            outgoing_.clear();
            place();
        });
    }
    // Stopping part way does not emit finished, so the new outgoing step is not removed here. Both
    // steps are then put at their starting positions before the animation runs.
    swap_->stop();
    progress_ = 0;
    place();
    swap_->start();
}

// The steps are in no layout, so this is the only code that sizes them. It must run after each
// change of size, step or progress.
void PickThenRead::place() {
    const pickers::SwapFrame f = pickers::swapFrame(progress_, width(), forward_);
    const auto put = [this](QWidget* w, double offset, double opacity) {
        if (!w) return;
        // Aligned to the top centre, as wide as the picker.
        w->setGeometry(QRect(int(std::lround(offset)), 0, width(), height()));
        if (opacity >= 1.0) {
            // Setting null deletes the effect, so a step at rest is painted directly and not
            // through an opacity layer.
            w->setGraphicsEffect(nullptr);
            return;
        }
        // The effect is reused from frame to frame, since setting a new one would delete the old
        // each time. The widget owns it.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    };
    put(current_, f.inOffset, f.inOpacity);
    put(outgoing_, f.outOffset, f.outOpacity);
}

void PickThenRead::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// ---- the material picker ---------------------------------------------------------

namespace {

// The material's name, then two blanks and its description in the muted
// colour at normal weight, on one line cut with an ellipsis.
class NameLine : public QWidget {
public:
    NameLine(QString name, QString description, const TextStyle& style, QColor ink, QColor muted)
        : name_(std::move(name)), description_(std::move(description)), nameFont_(style.font()),
          descriptionFont_(style.font()), ink_(std::move(ink)), muted_(std::move(muted)) {
        descriptionFont_.setWeight(QFont::Normal);
        // Ignoring the hinted width lets the layout squeeze the line below its text's length;
        // paintEvent then cuts it to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Rounded up so that a fractional line height does not clip the text: 20.3 becomes 21.
        setMinimumHeight(int(std::ceil(style.lineHeight)));
        // The tooltip holds the full text, since the drawn line may be cut.
        setToolTip(description_.isEmpty() ? name_ : name_ + QStringLiteral("  ") + description_);
    }
    QString text() const { return description_.isEmpty() ? name_ : name_ + QStringLiteral("  ") + description_; }
    QSize sizeHint() const override {
        return {QFontMetrics(nameFont_).horizontalAdvance(text()), minimumHeight()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFontMetrics nameMetrics(nameFont_);
        const QString name = nameMetrics.elidedText(name_, Qt::ElideRight, width());
        p.setFont(nameFont_);
        p.setPen(ink_);
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
        // The description is drawn only if the name fitted uncut. A shortened name has already
        // used the whole width.
        if (description_.isEmpty() || name != name_) return;
        const QFontMetrics d(descriptionFont_);
        // With a width of 200, a name 90 wide and blanks 8 wide, the description starts at 98 and
        // is cut to the remaining 102.
        const int x = nameMetrics.horizontalAdvance(name_) + d.horizontalAdvance(QStringLiteral("  "));
        if (x >= width()) return;
        p.setFont(descriptionFont_);
        p.setPen(muted_);
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   d.elidedText(description_, Qt::ElideRight, width() - x));
    }

private:
    QString name_, description_;
    QFont nameFont_, descriptionFont_;
    QColor ink_, muted_;
};

TapRow* materialOption(const Material& m, bool current, const AppThemeData& t, std::function<void()> onTap) {
    auto* row = new TapRow(true, std::move(onTap));
    row->setObjectName(QStringLiteral("logsheet.material.pick.") + m.id);
    row->setMinimumHeight(40);
    if (current) {
        QColor fill = t.scheme.secondaryContainer;
        // Halves whatever opacity the theme colour has: 1.0 becomes 0.5, and 0.8 becomes 0.4.
        fill.setAlphaF(fill.alphaF() * 0.5);
        row->setFill(fill);
    }
    // The 22 pixel column is there for each material, with or without the check, so that the names
    // line up.
    auto* check = new QWidget;
    check->setFixedWidth(22);
    if (current) {
        auto* mark = new ConIcon(shellIconAsset(QStringLiteral("check")), 16, t.scheme.onSurface);
        mark->setObjectName(QStringLiteral("logsheet.material.current"));
        check->setLayout(Row{Aligned{mark, Qt::AlignLeft | Qt::AlignVCenter}}.build());
    }
    TextStyle nameStyle = t.textTheme.bodyMedium;
    if (current) nameStyle.weight = 600;
    auto* name = new NameLine(m.name, m.description.value_or(QString()).trimmed(), nameStyle, t.scheme.onSurface,
                              t.scheme.onSurfaceVariant);
    name->setObjectName(QStringLiteral("logsheet.material.name"));
    auto* perLoad = plainLabel(pickers::perLoadText(m), t.text.detail, t.scheme.onSurfaceVariant, false);
    // A fixed width with right alignment lines the figures up in a column from row to row.
    perLoad->setFixedWidth(72);
    perLoad->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->setLayout(Row{check, Flex{name, 1}, perLoad}.spacing(4).margins(14, 8, 20, 8).build());
    return row;
}

}  // namespace

MaterialPicker::MaterialPicker(Params params, Done done, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), done_(std::move(done)) {
    setObjectName(QStringLiteral("logsheet.material.picker"));
    const AppThemeData& t = AppThemeContext::of(parent);
    auto* title = plainLabel(QStringLiteral("Material"), t.textTheme.titleMedium, t.scheme.onSurface, false);
    title->setObjectName(QStringLiteral("logsheet.material.title"));
    auto* header = new QWidget;
    header->setLayout(
        Row{Flex{title, 1}, closeButton(QStringLiteral("logsheet.material.close"), t, [this] { close(); })}
            .spacing(12)
            .margins(20, 16, 12, 12)
            .build());
    // For a short list searchField_ stays null; the layout below and setQuery both test for that.
    if (pickers::materialSearchable(int(params_.materials.size()))) {
        searchField_ = new AppTextField({.label = QStringLiteral("Search"),
                                         .controller = &searchText_,
                                         .icon = FieldIcon::search,
                                         .hint = QStringLiteral("Material name")});
        connect(&searchText_, &TextController::textChanged, this, [this](const QString& text) { setQuery(text); });
        searchField_->setObjectName(QStringLiteral("logsheet.material.search"));
        searchField_->lineEdit()->setObjectName(QStringLiteral("logsheet.material.search.edit"));
    }
    scroll_ = listScroll(QStringLiteral("logsheet.material.list"));
    setLayout(Column{header, If(searchField_ != nullptr, [&] { return Row{searchField_}.margins(20, 0, 20, 10); }),
                     makeDivider(), Flex{scroll_, 1}}
                  .build());
    rebuildList();
}

QString MaterialPicker::emptyLine() const { return empty_ ? empty_->text() : QString(); }

// Query and field text update each other, and the equality test ends the loop. A call from code
// stores query_ first, so the textChanged it sets off comes back with an equal text and returns,
// leaving one rebuild. Without a search field the query still filters the list.
void MaterialPicker::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    if (searchField_ && searchText_.text() != query) searchText_.setText(query);
    rebuildList();
}

// Builds a new list widget for each query. setWidget at the end deletes the old one along with its
// rows and its empty label, which is why empty_ is reset first.
void MaterialPicker::rebuildList() {
    const AppThemeData& t = AppThemeContext::of(this);
    sections_ = pickers::materialSections(params_.materials, params_.streamIds, query_);
    empty_ = nullptr;
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("logsheet.material.rows"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);
    for (const MaterialSection& s : sections_) {
        column->addWidget(headingRow(s.heading, t));
        for (const Material& m : s.materials) {
            // Compared by id, so the row is still found if the current material's other fields
            // differ from those in the list.
            const bool current = params_.current && params_.current->id == m.id;
            // The material is captured by copy, because sections_ is replaced on the next rebuild.
            column->addWidget(materialOption(m, current, t, [this, m] { pick(m); }));
        }
    }
    if (sections_.isEmpty()) {
        empty_ = plainLabel(pickers::materialNoMatch(query_), t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, true);
        empty_->setObjectName(QStringLiteral("logsheet.material.empty"));
        empty_->setContentsMargins(20, 16, 20, 16);
        column->addWidget(empty_);
    }
    column->addStretch(1);
    scroll_->setWidget(list);
}

void MaterialPicker::pick(const Material& material) {
    if (finished_) return;
    finished_ = true;
    // Moved out before the call, as in MachinePicker::pick, so the callback outlives this picker
    // if its receiver destroys it.
    Done done = std::move(done_);
    callBack("material picker", done, std::optional<Material>(material));
}

// Shares finished_ with pick, so closing after a pick sends no second answer.
void MaterialPicker::close() {
    if (finished_) return;
    finished_ = true;
    Done done = std::move(done_);
    callBack("material picker", done, std::optional<Material>());
}

// ---- truck choices ---------------------------------------------------------------

QList<MachineChoice> truckChoicesFor(LogsheetController& controller, const QString& unitId) {
    // insert() overwrites, so a truck listed under unit A and then under unit B maps to B. Asked
    // for B, the truck is left out below; asked for A, it is offered as in play under B.
    QHash<QString, QString> unitOf;  // truck id -> the last group's unit that holds it
    for (const ExcavatorGroup& g : controller.groupsFor(controller.selectedHour()))
        for (const HourLine& line : g.rows) unitOf.insert(line.truck.id, g.excavator.id);
    const QString shiftId = controller.shiftId();
    QList<MachineChoice> out;
    for (const Machine& truck : controller.trucks()) {
        const auto under = unitOf.constFind(truck.id);
        if (under != unitOf.cend() && *under == unitId) continue;
        MachineChoice c{truck, std::nullopt, std::nullopt, false};
        // A truck under another unit gets only the "Under" note; its opening reading is not
        // checked. If the controller cannot find the unit, "--" stands in for its fleet number.
        if (under != unitOf.cend()) {
            const auto unit = controller.machine(*under);
            c.inPlay = true;
            c.note = QStringLiteral("Under ") + (unit ? unit->fleetNo : QStringLiteral("--")) +
                     QStringLiteral(" this hour");
        } else if (!controller.liveReadingFor(shiftId, truck.id, MeterKind::opening)) {
            c.note = QStringLiteral("No opening hours");
        }
        out << c;
    }
    return out;
}

}  // namespace qrd
