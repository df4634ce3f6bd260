/*
 * Builds the widgets for a truck's hours: the live cell that takes loads, the dash of a truck not
 * on the hour, past figures, hour heads, totals and the compact strip. The live cell keeps a copy
 * of its line and picks a face from the controller and two shared switches, one for opened breaks
 * and one for corrections. Its presses go straight to the controller or through a dialog, whose
 * answer is checked or stored after the dialog closes. Live and total cells can take new figures
 * in place; when they refuse, the caller has to build a new cell.
 */
#include "app/modules/logsheet/views/hour_cells.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "app/components/common/layout_builders.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/forms/field_parts.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/logsheet/views/card_flows.h"
#include "app/modules/logsheet/views/card_rules.h"
#include "app/modules/logsheet/views/logsheet_grid.h"
#include "app/modules/logsheet/views/logsheet_widgets.h"
#include "app/modules/logsheet/views/standing_look.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_colours.h"

namespace qrd {

namespace {

const QString kFatigue = QStringLiteral("assets/icons/app/fatigue.svg");
const QString kBlock = QStringLiteral("assets/icons/ui/block.svg");

QLabel* figure(const QString& text, const QColor& colour, bool bold = false, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    // Plain text stops the label from reading markup into what it is given.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    TextStyle style = AppThemeContext::of(parent).text.cellFigure;
    if (bold) style.weight = 700;
    AppTheme::styleText(label, style, colour);
    return label;
}

// The live cell's minus or plus: the cell gives its size (the theme's button
// minimum would win over a fixed one; its role sets none), the role its face.
class StepButton : public QPushButton {
public:
    StepButton(const QString& text, QSize size, const char* role, QWidget* parent)
        : QPushButton(text, parent), size_(size) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setMaximumSize(size);
        AppTheme::setRole(this, role);
    }
    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

private:
    QSize size_;
};

// Both colour helpers accept a null place, which the cells below use while they are built without
// a parent.
QColor muted(const QWidget* place) { return AppThemeContext::scheme(place).onSurfaceVariant; }
QColor plain(const QWidget* place) { return AppThemeContext::scheme(place).onSurface; }

// The local hour without a leading zero, so 06:00 gives "6". It ends the object names below, while
// the strip shows "06".
QString hourOfDay(const Instant& hour) { return QString::number(hour.toLocal().toQDateTime().time().hour()); }

}  // namespace

// ---- TapFace ---------------------------------------------------------------------

TapFace::TapFace(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    // Strong focus lets both Tab and a click reach the face. Heads and totals switch it off again
    // after construction.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void TapFace::mouseReleaseEvent(QMouseEvent* event) {
    // The tap counts on release and only inside the face, so dragging off before letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        callBack("logsheet tap", onTap_);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TapFace::keyPressEvent(QKeyEvent* event) {
    // Return is the main key and Enter the keypad's. Other keys go on to the base class, which
    // leaves them for the parent.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        callBack("logsheet tap", onTap_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TapFace::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppThemeContext::scheme(this).primary, 2));
    // A pen of 2 is centred on its path, so moving the path in by 1 on each side keeps the whole
    // ring inside the face.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

void TapFace::focusInEvent(QFocusEvent* event) {
    // The ring is painted only while the face has focus, so gaining or losing focus needs a
    // repaint.
    update();
    QWidget::focusInEvent(event);
}

void TapFace::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

// ---- navigation --------------------------------------------------------------------

void focusCard(const CellContext& cell) {
    // A compact cell never moves the unit selection. Elsewhere the unit is selected only when
    // another one, or none, is selected, so repeated presses do not select it again.
    if (cell.compact || !cell.controller) return;
    const auto& selected = cell.controller->selectedUnit();
    if (!selected || *selected != cell.unitId) cell.controller->selectUnit(cell.unitId);
}

void openHour(const CellContext& cell, const Instant& hour, bool withUnit) {
    // The unit is selected before the hour is checked: a tap on an hour not reached yet still
    // moves the selection to this card, while the shown hour stays. The controller must be set.
    if (withUnit) focusCard(cell);
    LogsheetController& c = *cell.controller;
    if (c.stateOf(hour) == HourState::upcoming) {
        logsheet_widgets::sayWhy(card_rules::notReachedText(LogsheetController::hourHead(hour)));
        return;
    }
    c.goToHour(hour);
}

// ---- the live cell -----------------------------------------------------------------

LiveCell::LiveCell(CellContext cell, HourLine line, bool mayCapture, HourState state, const GridMetrics& metrics,
                   QWidget* parent)
    : QWidget(parent), cell_(std::move(cell)), line_(std::move(line)), mayCapture_(mayCapture), state_(state),
      metrics_(metrics), hour_(line_.line.hourSlot.toLocal()) {
    setObjectName(QStringLiteral("logsheet.live.") + line_.truck.id);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->setAlignment(Qt::AlignCenter);
    build();
    // Only the break and correction switches change a face between builds.
    logsheet_widgets::openedForBreak().watch(this, [this](const QSet<QString>&) { build(); });
    logsheet_widgets::openedForCorrection().watch(this, [this](const std::optional<QString>&) { build(); });
}

// Made from the shift and the hour, with no truck in it, so opening an hour from one truck's cell
// counts for the other live cells of that shift and hour too. The shift is read afresh on each
// call.
QString LiveCell::key() const { return card_rules::correctionKey(cell_.controller->shiftId(), hour_); }

void LiveCell::clear() {
    QLayout* row = layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, because a rebuild can start from within one of
            // these widgets' own signals. Hiding them now keeps the old face from showing beside
            // the new one until then.
            w->hide();
            w->deleteLater();
        }
        // The layout item is no longer owned by the layout once taken and does not own its widget,
        // so it is deleted separately.
        delete item;
    }
    // The pointers are dropped at once, so the event filter no longer matches the old count while
    // it waits to be deleted.
    minus_ = plus_ = nullptr;
    count_ = face_ = nullptr;
    countText_ = nullptr;
}

bool LiveCell::take(const HourLine& line, bool mayCapture, HourState state) {
    // A cell belongs to one truck and one hour, and its object names and hour are set for those.
    // For any other line it changes nothing and returns false, and the caller needs a new cell.
    if (line.truck.id != line_.truck.id || line.line.hourSlot.toLocal() != hour_) return false;
    // The new values must be in place before the face is chosen, as both the face and the press
    // handlers read them.
    line_ = line;
    mayCapture_ = mayCapture;
    state_ = state;
    showFace(true);
    return true;
}

void LiveCell::showCount() {
    // Works only on the controls face, where the minus and the count exist. The icon and the text
    // style are redone only when the count passes between zero and more: from 0 to 1 both change,
    // from 1 to 2 only the figure and the tooltip are set.
    const AppThemeData& t = AppThemeContext::of(this);
    const bool live = line_.loads > 0;
    minus_->setEnabled(live);
    // The tooltip depends on whether the hour has elapsed because the minus then asks for a
    // correction instead of undoing the last load.
    minus_->setToolTip(card_rules::undoTooltip(line_.loads, state_ == HourState::elapsed));
    // The remembered state is empty after a rebuild, and empty differs from both true and false,
    // so a new button gets its icon on the first pass.
    if (minusLive_ != live) {
        // Nothing to take off: the theme's disabled button, which wears no red.
        minus_->setIcon(QIcon(QPixmap::fromImage(renderTintedIcon(
            QStringLiteral("assets/icons/ui/minus.svg"), 16, live ? t.colors.danger : AppTheme::disabledContent(t),
            devicePixelRatioF()))));
        minusLive_ = live;
    }
    countText_->setText(Fmt::loads(double(line_.loads)));
    if (countMuted_ != !live) {
        TextStyle style = AppThemeContext::of(nullptr).text.cellFigure;  // as figure() styles it
        style.weight = 700;
        AppTheme::styleText(countText_, style, live ? plain(this) : muted(this));
        countMuted_ = !live;
    }
}

void LiveCell::showFace(bool contentMoved) {
    LogsheetController& c = *cell_.controller;
    const QString k = key();
    // The face follows from five facts: whether capture is allowed here, whether a break closes
    // the hour, whether that break was opened, whether the controller takes entries for the hour,
    // and whether it was opened for correction. They are read anew each time, so nothing has to be
    // kept in step.
    const bool breakCloses = c.breakClosesHour(hour_);
    const bool openToUser = c.canCaptureInto(hour_);
    const auto faceNow = card_rules::liveFace(mayCapture_, breakCloses, logsheet_widgets::openedForBreak()().contains(k),
                                              openToUser, logsheet_widgets::openedForCorrection()() == k);
    const int face = int(faceNow);
    if (face == shownFace_) {
        // A changed switch that leaves the face as it was needs no work, since the line is the
        // same.
        if (!contentMoved) return;
        // The controls are updated in place, so a button keeps its focus and pressed state while
        // loads are being counted.
        if (faceNow == card_rules::LiveFace::controls) {
            showCount();
            return;
        }
        // The break and refused faces are small: made again with the count.
    }
    // Keep the keyboard on the same control when the face comes back.
    QWidget* focused = QApplication::focusWidget();
    const QString focusedKey = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    clear();
    shownFace_ = face;
    const AppThemeData& t = AppThemeContext::of(this);
    const QString truckId = line_.truck.id;
    // The row height is used up to a cap of 56 when compact and 44 otherwise, and 44 stands in
    // when no height is given. A row of 50 gives 50 when compact and 44 when not; a row of 36
    // gives 36 in both.
    const int h = metrics_.rowHeight > 0 ? std::min(metrics_.compact ? 56 : 44, metrics_.rowHeight) : 44;
    // The cast holds because the constructor installs a QHBoxLayout and nothing here replaces it.
    auto* row = static_cast<QHBoxLayout*>(layout());

    if (faceNow == card_rules::LiveFace::controls) {
        // Zero in a metric means no width was given, and a default is used instead, as for the
        // plus and the count below.
        const int minusWidth = metrics_.minusWidth > 0 ? metrics_.minusWidth : 28;
        const int plusWidth = metrics_.plusWidth > 0 ? metrics_.plusWidth : 40;
        minus_ = new StepButton(QString(), QSize(minusWidth, h), "logsheetMinus", this);
        minus_->setObjectName(QStringLiteral("logsheet.undo.") + truckId);
        connect(minus_, &QPushButton::clicked, this, [this] { pressMinus(); });

        auto* count = new TapFace({}, this);
        count->setObjectName(QStringLiteral("logsheet.count.") + truckId);
        count->setToolTip(QStringLiteral("Double-click to correct"));
        count->setFixedSize(metrics_.countWidth > 0 ? metrics_.countWidth : 30, h);
        count->setOnTap([this] { askToCorrect(std::nullopt); });  // Enter: the double click's keyboard form
        // The filter sees the count's events before the count does, so it can stop a single click
        // or Space from becoming a tap. Return and Enter pass through to the tap set above.
        count->installEventFilter(this);
        countText_ = new QLabel;  // styled by showCount
        countText_->setTextFormat(Qt::PlainText);
        countText_->setAlignment(Qt::AlignCenter);
        // Mouse events must land on the count itself, since that is the object the filter watches,
        // and not on the label lying over it.
        countText_->setAttribute(Qt::WA_TransparentForMouseEvents);
        count->setLayout(Column{countText_}.build());
        count_ = count;
        // Forgetting both states makes showCount style the new label and draw the new icon,
        // whatever the last face showed.
        minusLive_ = countMuted_ = std::nullopt;
        showCount();

        plus_ = new StepButton(QStringLiteral("+1"), QSize(plusWidth, h), "logsheetPlus", this);
        plus_->setObjectName(QStringLiteral("logsheet.plus.") + truckId);
        connect(plus_, &QPushButton::clicked, this, [this] { pressPlus(); });
        row->addWidget(minus_);
        row->addWidget(count_);
        row->addWidget(plus_);
    } else if (faceNow == card_rules::LiveFace::breakFace) {
        auto* f = new TapFace([this] { tapBreak(); }, this);
        f->setObjectName(QStringLiteral("logsheet.fatigue.") + truckId);
        f->setToolTip(QStringLiteral("Fatigue break -- tap to enable editing"));
        QList<LayoutEntry> parts;
        auto* inner = new QHBoxLayout(f);
        inner->setContentsMargins(6, 0, 6, 0);
        inner->setSpacing(4);
        inner->addStretch(1);
        // Loads already booked in a break hour stay visible beside the icon; a zero is left out.
        if (line_.loads > 0) inner->addWidget(figure(Fmt::loads(double(line_.loads)), plain(this), true));
        inner->addWidget(new ConIcon(kFatigue, 18, t.colors.text));
        inner->addStretch(1);
        f->setMinimumHeight(h);
        face_ = f;
        row->addWidget(f, 1);
    } else {
        const std::optional<QString> reason = c.reasonFor(c.selectedHour());
        auto* f = new TapFace([this] { tapRefused(); }, this);
        f->setObjectName(QStringLiteral("logsheet.blocked.") + truckId);
        f->setToolTip(card_rules::refusedTooltip(openToUser, LogsheetController::hourHead(hour_), reason));
        auto* inner = new QHBoxLayout(f);
        inner->setContentsMargins(6, 0, 6, 0);
        inner->setSpacing(4);
        inner->addStretch(1);
        inner->addWidget(figure(Fmt::loads(double(line_.loads)), line_.loads == 0 ? muted(this) : plain(this)));
        // The mark is in full colour where a tap offers to open the hour for correction, and muted
        // where a tap only says why it is refused.
        inner->addWidget(new ConIcon(kBlock, 14, openToUser ? t.colors.text : muted(this)));
        inner->addStretch(1);
        f->setMinimumHeight(h);
        face_ = f;
        row->addWidget(f, 1);
    }
    if (!focusedKey.isEmpty()) {
        if (auto* again = findChild<QWidget*>(focusedKey)) again->setFocus(Qt::OtherFocusReason);
    }
}

bool LiveCell::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends an event here. A double click or F2 asks for a correction, and the
    // events of any other widget go to the base class.
    if (watched == count_) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            askToCorrect(std::nullopt);
            return true;
        }
        // Without this the count's own release handler would run its tap and open the correction
        // on a single click.
        if (event->type() == QEvent::MouseButtonRelease) return true;  // a single click does nothing
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
            askToCorrect(std::nullopt);
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            return true;  // Enter or F2 correct; Space is not a press here
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool LiveCell::stillTakes() {
    LogsheetController& c = *cell_.controller;
    // Asked at the moment of the press, because the hour may have closed since the face was drawn.
    // A refusal is explained to the user before false is returned.
    if (c.canCaptureInto(hour_)) return true;
    logsheet_widgets::sayWhy(card_rules::refusedTapText(c.reasonFor(hour_)));
    return false;
}

void LiveCell::pressPlus() {
    if (!stillTakes()) return;
    LogsheetController& c = *cell_.controller;
    // When a reason is required, the plus records nothing itself but opens the correction one
    // higher: with 7 loads it starts at 8.
    if (c.plusNeedsReason()) {
        askToCorrect(line_.loads + 1);
        return;
    }
    focusCard(cell_);
    logsheet_widgets::fire(&c, c.recordLoad(line_), QStringLiteral("logsheet.plus"));
}

void LiveCell::pressMinus() {
    // With no loads there is nothing to take off, and the press ends without a message.
    if (line_.loads <= 0 || !stillTakes()) return;
    LogsheetController& c = *cell_.controller;
    // In an elapsed hour the minus becomes a correction starting one lower, 6 when there are 7
    // loads. Otherwise the last load is undone directly.
    if (state_ == HourState::elapsed) {
        askToCorrect(line_.loads - 1);
        return;
    }
    focusCard(cell_);
    logsheet_widgets::fire(&c, c.undoLast(line_), QStringLiteral("logsheet.undo"));
}

void LiveCell::askToCorrect(std::optional<qint64> start) {
    if (!stillTakes()) return;
    LogsheetController* c = cell_.controller;
    // The continuation works on copies and the controller, not on this cell, which may be gone or
    // hold another count by the time the dialog is answered.
    const HourLine line = line_;
    const Instant hour = hour_;
    QFuture<std::optional<logsheet_widgets::Correction>> asked =
        logsheet_widgets::askCorrection(this, line.loads, line.truck.fleetNo, start);
    // The continuation runs in the controller's context and itself returns a future; unwrap joins
    // the two, so the future handed on also covers the correction being sent.
    logsheet_widgets::fire(c, asked.then(c, [c, line, hour](std::optional<logsheet_widgets::Correction> answer) {
        // A dialog closed without an answer ends here with a finished future, and nothing is sent.
        if (!answer) return readyFuture();
        // The hour may have closed while the dialog was open.
        if (!c->canCaptureInto(hour)) {
            logsheet_widgets::sayWhy(card_rules::refusedTapText(c->reasonFor(hour)));
            return readyFuture();
        }
        return c->correct(line, answer->change, answer->reason);
    }).unwrap(), QStringLiteral("logsheet.correct"));
}

void LiveCell::tapBreak() {
    LogsheetController* c = cell_.controller;
    // The key is taken before the dialog opens, so the answer applies to the shift and hour the
    // user was asked about.
    const QString k = key();
    const QString beyond = c->breakWindowsBeyond(hour_);
    QFuture<bool> asked = logsheet_widgets::confirmOpenFatigueBreak(
        this, LogsheetController::hourLabel(hour_), c->windowLabel(),
        beyond.isEmpty() ? std::nullopt : std::optional<QString>(beyond));
    logsheet_widgets::fire(c, asked.then(c, [k](bool open) {
        // This switch is a set, so several break hours can be open at once. The change reaches the
        // live cells through their watch, and they choose their faces again.
        if (open) logsheet_widgets::openedForBreak().mutate([&](QSet<QString>& s) { s.insert(k); });
    }), QStringLiteral("logsheet.break"));
}

void LiveCell::tapRefused() {
    LogsheetController* c = cell_.controller;
    // Where the controller does not take entries, no confirmation could help, so the tap only
    // gives the reason.
    if (!c->canCaptureInto(hour_)) {
        logsheet_widgets::sayWhy(card_rules::refusedTapText(c->reasonFor(c->selectedHour())));
        return;
    }
    const QString k = key();
    QFuture<bool> asked =
        logsheet_widgets::confirmOpenForCorrection(this, LogsheetController::hourLabel(hour_), c->windowLabel());
    logsheet_widgets::fire(c, asked.then(c, [k](bool open) {
        // This switch holds a single key, so opening one hour for correction closes the one opened
        // before.
        if (open) logsheet_widgets::openedForCorrection() = std::optional<QString>(k);
    }), QStringLiteral("logsheet.open"));
}

// ---- the other cells -----------------------------------------------------------------

QWidget* notOnHourCell(const CellContext& cell, const Machine& truck, const Instant& hour, bool selectedColumn,
                       int faceHeight) {
    auto* dash = figure(QStringLiteral("—"), QColor());
    AppTheme::styleText(dash, AppThemeContext::of(nullptr).text.cellFigure, muted(nullptr));
    // Outside the selected column the dash is display only, with no tap, focus or tooltip.
    if (!selectedColumn) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("logsheet.notonhour.") + cell.unitId + u'.' + truck.id + u'.' + hourOfDay(hour));
        box->setLayout(Column{dash}.build());
        return box;
    }
    LogsheetController* c = cell.controller;
    // This answer only sets the tooltip and the mark. The tap asks again, as the hour can close
    // while the cell is on screen.
    const bool takes = c->canCaptureInto(hour);
    const QString head = LogsheetController::hourHead(hour);
    auto* f = new TapFace({});
    // The handler needs the face it sits on, so it is set after the face exists. The guarded
    // pointer turns null if the face is deleted.
    QPointer<TapFace> self = f;
    f->setOnTap([cell, truck, hour, c, self] {
        if (!c->canCaptureInto(hour)) {
            logsheet_widgets::sayWhy(card_rules::notOnHourTapText(truck.fleetNo, c->reasonFor(hour)));
            return;
        }
        if (!cell.flows) return;
        logsheet_widgets::fireCall(c, [&] { return cell.flows->putOnHour(self, *c, cell.unitId, hour, truck); },
                                   QStringLiteral("logsheet.puton"));
    });
    // Tab reaches it in the row's order, as it would the row's controls;
    // Space or Enter is its tap and the face draws its focus ring.
    f->setObjectName(QStringLiteral("logsheet.notonhour.") + cell.unitId + u'.' + truck.id + u'.' + hourOfDay(hour));
    f->setToolTip(card_rules::notOnHourTooltip(truck.fleetNo, head, takes));
    auto* row = new QHBoxLayout(f);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);
    row->addStretch(1);
    row->addWidget(dash);
    if (!takes) row->addWidget(new ConIcon(kBlock, 14, muted(nullptr)));
    row->addStretch(1);
    if (faceHeight > 0) f->setMinimumHeight(faceHeight);
    return f;
}

QWidget* pastCell(qint64 loads, bool breakCloses) {
    // The break icon replaces only a zero. An hour with loads shows its figure even when a break
    // closes it.
    if (loads == 0 && breakCloses) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("logsheet.past.fatigue"));
        box->setLayout(Column{Aligned{new ConIcon(kFatigue, 16, muted(nullptr)), Qt::AlignCenter}}.build());
        return box;
    }
    return figure(Fmt::loads(double(loads)), loads == 0 ? muted(nullptr) : plain(nullptr));
}

QWidget* hourHead(const CellContext& cell, const Instant& hour, const QString& text, bool selected,
                  bool breakCloses) {
    auto* f = new TapFace([cell, hour] { openHour(cell, hour, true); });
    // Heads stay out of the Tab order, so the keyboard goes from control to control in the rows.
    f->setFocusPolicy(Qt::NoFocus);
    f->setObjectName(QStringLiteral("logsheet.hour.head.") + cell.unitId + u'.' + hourOfDay(hour));
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    TextStyle style = AppThemeContext::of(nullptr).text.sectionLabel;
    if (selected) style.weight = 700;
    AppTheme::styleText(label, style, selected ? plain(nullptr) : muted(nullptr));
    auto* row = new QHBoxLayout(f);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addStretch(1);
    row->addWidget(label);
    if (breakCloses) {
        auto* icon = new ConIcon(kFatigue, 12, muted(nullptr));
        icon->setToolTip(QStringLiteral("Fatigue break"));
        row->addWidget(icon);
    }
    row->addStretch(1);
    return f;
}

std::optional<HourAnswer> answeredBy(LogsheetController& c, const QString& unitId, const Instant& hour) {
    // A stop is looked for first, so an hour both down and on a break reads as down. A blank
    // description adds nothing after the category, and no value means that neither explains the
    // hour.
    if (const auto stop = c.stopCovering(unitId, hour)) {
        QString text = QStringLiteral("Down · ") + downtime_bits::categoryLabel(stop->category);
        const QString d = stop->description.trimmed();
        if (!d.isEmpty()) text += QStringLiteral(" · ") + d;
        return HourAnswer{false, text};
    }
    if (c.breakClosesHour(hour)) return HourAnswer{true, QStringLiteral("Fatigue break")};
    return std::nullopt;
}

namespace {

// A total cell keeps its look while its marks, standing and muted 0 stay.
QString totalShape(const TotalCellParams& p) {
    const PlanStanding standing = logsheet_rules::planStandingOf(p.bcm, p.target);
    // The counts themselves are left out, so going from 12 to 13 loads keeps the shape unless the
    // plan standing changes. An hour reached, with standing number 1, some loads, a tap and the
    // note "wet" gives "e1nt|nwet".
    QString shape = p.upcoming ? QStringLiteral("u") : QStringLiteral("e");
    shape += QString::number(int(standing)) + (p.loads == 0 ? u'0' : u'n') + (p.onTap ? u't' : u'-');
    if (p.note) shape += QStringLiteral("|n") + *p.note;
    if (p.answer) shape += (p.answer->isBreak ? QStringLiteral("|b") : QStringLiteral("|s")) + p.answer->text;
    return shape;
}

class TotalCell : public TapFace {
public:
    explicit TotalCell(const TotalCellParams& p) : TapFace(p.onTap), shape_(totalShape(p)) {}
    bool take(const TotalCellParams& p) {
        // On a different shape nothing is touched, so the old cell stays whole until the caller
        // replaces it.
        if (totalShape(p) != shape_) return false;
        // The callback is replaced even when the shape is the same, since the shape records only
        // whether there is one.
        setOnTap(p.onTap);
        // Both labels stay null in a cell built for an upcoming hour, which has no figures to set.
        if (loads_) loads_->setText(Fmt::loads(double(p.loads)));
        if (bcm_) bcm_->setText(Fmt::bcm(p.bcm));
        return true;
    }
    QLabel* loads_ = nullptr;
    QLabel* bcm_ = nullptr;

private:
    QString shape_;
};

}  // namespace

bool retakeTotalCell(QWidget* cell, const TotalCellParams& params) {
    // The cast gives null for a null pointer or another kind of widget, so such a cell is reported
    // as not retaken.
    auto* total = dynamic_cast<TotalCell*>(cell);
    return total && total->take(params);
}

QWidget* totalCell(TotalCellParams p) {
    auto* f = new TotalCell(p);
    f->setFocusPolicy(Qt::NoFocus);
    if (!p.onTap) f->setCursor(Qt::ArrowCursor);
    const AppThemeData& t = AppThemeContext::of(nullptr);
    const bool hasNote = p.note && !p.note->isEmpty();
    auto* column = new QVBoxLayout(f);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    // An hour not reached yet shows only its note, or a hint to add one where a tap is allowed. It
    // returns before the labels are made.
    if (p.upcoming) {
        if (hasNote) {
            auto* mark = new ConIcon(QStringLiteral("assets/icons/ui/comment_filled.svg"), 12, muted(nullptr));
            mark->setToolTip(*p.note);
            column->addWidget(mark, 0, Qt::AlignCenter);
        } else if (p.onTap) {
            f->setToolTip(QStringLiteral("Add a note for this hour"));
        }
        return f;
    }
    const PlanStanding standing = logsheet_rules::planStandingOf(p.bcm, p.target);
    auto* loads = figure(Fmt::loads(double(p.loads)), p.loads == 0 ? muted(nullptr) : plain(nullptr), true);
    loads->setObjectName(QStringLiteral("logsheet.hour_total.loads"));
    auto* bcm = new QLabel(Fmt::bcm(p.bcm));
    bcm->setObjectName(QStringLiteral("logsheet.hour_total.bcm"));
    f->loads_ = loads;
    f->bcm_ = bcm;
    bcm->setTextFormat(Qt::PlainText);
    TextStyle bcmStyle = t.text.caption;
    bcmStyle.weight = standing == PlanStanding::none ? 400 : 600;
    AppTheme::styleText(bcm, bcmStyle, standingLook(nullptr, standing).accent);
    auto* bcmRow = new QHBoxLayout;
    bcmRow->setSpacing(2);
    bcmRow->addStretch(1);
    bcmRow->addWidget(bcm);
    // The mark needs a tap and something to point to: a note, an hour behind plan, or a zero with
    // a known cause.
    const bool markShown = p.onTap && (hasNote || standing == PlanStanding::behind || (p.loads == 0 && p.answer));
    if (markShown) {
        ConIcon* mark = nullptr;
        // A note comes before the cause of a zero, and the cause before being behind. An hour of 0
        // loads during a stop shows the pause icon with the stop's text, but with a note it shows
        // the filled comment instead.
        if (!hasNote && p.loads == 0 && p.answer) {
            mark = new ConIcon(p.answer->isBreak ? kFatigue : QStringLiteral("assets/icons/ui/pause_circle.svg"), 12,
                               muted(nullptr));
            mark->setToolTip(p.answer->text);
        } else {
            mark = new ConIcon(hasNote ? QStringLiteral("assets/icons/ui/comment_filled.svg")
                                       : QStringLiteral("assets/icons/ui/comment.svg"),
                               12, standingLook(nullptr, standing).accent);
            if (hasNote) mark->setToolTip(*p.note);
        }
        mark->setObjectName(QStringLiteral("logsheet.hour_total.mark"));
        bcmRow->addWidget(mark);
    }
    bcmRow->addStretch(1);
    column->addWidget(loads);
    column->addLayout(bcmRow);
    return f;
}

// ---- the hour strip -------------------------------------------------------------------

namespace {

// Tells a tap from a long press with a single-shot timer of 500 ms started on the press. Letting
// go after 300 ms is a tap; a hold of 700 ms runs the long press when the timer fires, and the
// release then does nothing.
class StripCell : public QWidget {
public:
    StripCell(QString hh, QString loads, bool selected, bool noted, bool mutedLoads, std::function<void()> onTap,
              std::function<void()> onLongPress)
        : hh_(std::move(hh)), loads_(std::move(loads)), selected_(selected), noted_(noted), muted_(mutedLoads),
          onTap_(std::move(onTap)), onLongPress_(std::move(onLongPress)) {
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
        press_.setSingleShot(true);
        press_.setInterval(500);
        QObject::connect(&press_, &QTimer::timeout, this, [this] {
            longPressed_ = true;
            callBack("logsheet strip", onLongPress_);
        });
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Cleared on each press, or one long press would block the taps that follow.
        longPressed_ = false;
        if (e->button() == Qt::LeftButton) press_.start();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Stopping the timer first keeps a long press from firing after a short tap.
        press_.stop();
        if (!longPressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            callBack("logsheet strip", onTap_);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppThemeData& t = AppThemeContext::of(this);
        // At the fixed height of 44 the frame runs from 2 to 42. The hour is centred between 4 and
        // 24 and the loads between 22 and 40.
        const QRectF r = QRectF(rect()).adjusted(1, 2, -1, -2);
        if (selected_) {
            p.setPen(QPen(t.scheme.onSurface, 1.5));
            p.setBrush(t.selection);
            p.drawRoundedRect(r, 6, 6);
        }
        QFont hf = t.text.caption.font();
        // The underlined hour is the sign that there is a note.
        hf.setUnderline(noted_);
        p.setFont(hf);
        p.setPen(t.scheme.onSurfaceVariant);
        p.drawText(QRectF(r.left(), r.top() + 2, r.width(), r.height() / 2), Qt::AlignCenter, hh_);
        QFont lf = t.text.cellFigure.font();
        lf.setBold(selected_);
        p.setFont(lf);
        p.setPen(muted_ ? t.scheme.onSurfaceVariant : t.scheme.onSurface);
        p.drawText(QRectF(r.left(), r.center().y(), r.width(), r.height() / 2 - 2), Qt::AlignCenter, loads_);
    }

private:
    QString hh_, loads_;
    bool selected_, noted_, muted_;
    std::function<void()> onTap_, onLongPress_;
    QTimer press_;
    bool longPressed_ = false;
};

}  // namespace

QWidget* hourStrip(const CellContext& cell, const QList<Instant>& hours, const Instant& selected,
                   const std::function<qint64(const Instant&)>& loadsAt,
                   const std::function<std::optional<QString>(const Instant&)>& noteAt,
                   std::function<void(const Instant&)> onLongPress) {
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("logsheet.hour.strip.") + cell.unitId);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(0);
    LogsheetController* c = cell.controller;
    // Read once for the whole strip. Without this right, or without a handler, the cells get an
    // empty long press.
    const bool mayComment = c->mayComment();
    for (const Instant& h : hours) {
        const bool upcoming = c->stateOf(h) == HourState::upcoming;
        // Loads are not asked for an hour that has not been reached; the cell shows a dot in their
        // place.
        const qint64 n = upcoming ? 0 : loadsAt(h);
        const std::optional<QString> note = noteAt(h);
        const bool isSelected = LogsheetController::sameSlot(h, selected);
        const QString hh = h.toLocal().toQDateTime().toString(QStringLiteral("HH"));
        auto* sc = new StripCell(
            hh, upcoming ? QStringLiteral("·") : Fmt::loads(double(n)), isSelected, note.has_value(),
            upcoming || n == 0,
            [cell, h, isSelected] {
                // Tapping the selected hour does nothing. Another hour is opened without selecting
                // the unit.
                if (!isSelected) openHour(cell, h, false);
            },
            mayComment && onLongPress ? std::function<void()>([onLongPress, h] { onLongPress(h); })
                                      : std::function<void()>());
        sc->setObjectName(QStringLiteral("logsheet.hour.strip.") + cell.unitId + u'.' + hourOfDay(h));
        // The cell paints its own text, which assistive tools cannot read, so the name spells it
        // out, as in "06:00, 12 loads".
        sc->setAccessibleName(upcoming ? hh + QStringLiteral(":00, not reached")
                                       : hh + QStringLiteral(":00, ") + QString::number(n) + QStringLiteral(" loads"));
        if (note && !isSelected) sc->setToolTip(*note);
        // Equal stretch gives the hours equal widths across the strip.
        row->addWidget(sc, 1);
    }
    return strip;
}

}  // namespace qrd
