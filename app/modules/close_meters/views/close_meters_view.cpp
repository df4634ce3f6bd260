/*
 * Draws the closing round as a scrolling page of machine rows and dozer pushes, and sends what the
 * user enters back to the controller. Changes of the followed controller state lead to one queued
 * rebuild. When the page's frame (RoundShape) is the same as before, refresh() updates the
 * standing rows in place; otherwise buildBody() makes a new body and the old one goes. buildRow()
 * files a row's widgets in rows_ under the machine id, lookOf() works out what a line shows and
 * applyLook() brings the widgets to it. Entries reach the page again only through the controller's
 * observables, so no handler here redraws by itself.
 */
#include "app/modules/close_meters/views/close_meters_view.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/common/form_dialog.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/small_controls_math.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/thin_bar.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/icons/machine_glyph.h"
#include "app/components/shell/app_title_bar.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/breakpoints.h"
#include "app/core/fmt.h"
#include "app/core/reactive/futures.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace close_meters_view {

// The share of the round that is done, from 0 to 1: 3 read and 1 owed give 0.75. A round with no
// machines gives 0 instead of dividing zero by zero.
double progress(int read, int owed) { return read + owed == 0 ? 0.0 : double(read) / double(read + owed); }

// Day and month are padded to two digits with zeros, the year is written as it is: 5 March 2024
// becomes 05/03/2024.
QString dateText(const QDate& date) {
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

// The date is the local day on which the shift starts, so a night shift that runs past midnight
// keeps the date of its evening. Any kind other than night reads as Day. The text is also part of
// RoundShape, so a change of site code or start day rebuilds the page.
QString shiftLine(const std::optional<Site>& site, const Shift& shift) {
    return (site ? site->code : QString()) + QStringLiteral(" · ") +
           dateText(shift.startsAt.toLocal().toQDateTime().date()) + QStringLiteral(" · ") +
           (shift.shiftType == ShiftKind::night ? QStringLiteral("Night") : QStringLiteral("Day"));
}

// Only the owed count picks the wording: 3 and 2 give "3 read · 2 still to read", 5 and 0 give
// "All 5 read".
QString progressText(int read, int owed) {
    if (owed == 0) return QStringLiteral("All %1 read").arg(read);
    return QStringLiteral("%1 read · %2 still to read").arg(read).arg(owed);
}

QString pushLine(const Rollover& push) {
    QString line = QStringLiteral("push ") + Fmt::hourMeter(push.openingHours) + QStringLiteral(" -> ");
    // With an end reading the line adds the hours pushed, closing less opening: 100.0 to 104.5 is
    // 4.5 hours. Without one there is nothing to subtract from, and the line says that the end is
    // owed.
    if (push.closingHours) {
        line += Fmt::hourMeter(*push.closingHours) + QStringLiteral(" · ") +
                Fmt::planHours(*push.closingHours - push.openingHours) + QStringLiteral(" h");
    } else {
        line += QStringLiteral("end owed");
    }
    line += QStringLiteral(" x ") + Fmt::bcm(push.bcmFactor);
    if (push.block && !push.block->isEmpty()) line += QStringLiteral(" · ") + *push.block;
    return line;
}

// Reads a typed figure, or gives none when the text is not one plain decimal number. "4512,5"
// becomes 4512.5, while "1,234.5" turns into "1.234.5", has two points and is refused. A sign is
// accepted and the size is not judged here; the caller gets whatever number was typed.
std::optional<double> parsePushEnd(const QString& text) {
    const QString t = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A string of digits can pass the pattern and still be too large for a double, so the result
    // is checked as well.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace close_meters_view

namespace {

using namespace close_meters_view;

QLabel* text(const QString& s, const TextStyle& style, const QColor& color, bool wrap = false) {
    auto* label = new QLabel(s);
    // Plain text keeps Qt from guessing at rich text: a name, a block or an error that contains
    // angle brackets is shown as it was typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    AppTheme::styleText(label, style, color);
    return label;
}

SkeletonBox* skeletonBox(qreal width, qreal height) {
    SkeletonBox::Options o;
    o.width = width;
    o.height = height;
    return new SkeletonBox(o);
}

SkeletonBox* skeletonFill(qreal height, qreal radius) {
    SkeletonBox::Options o;
    o.widthFactor = 1.0;
    o.height = height;
    o.radius = radius;
    return new SkeletonBox(o);
}

TagChipOptions plainTag(const AppThemeData& t) {
    TagChipOptions o;
    o.fill = t.scheme.surfaceContainerHigh;
    o.textColor = t.scheme.onSurfaceVariant;
    return o;
}

TagChipOptions warnTag(const AppThemeData& t) {
    TagChipOptions o;
    o.fill = t.colors.warnContainer;
    o.textColor = t.colors.onWarnContainer;
    o.upperCase = false;
    return o;
}

// Rows that carry their own margins ask for inset(0), so that the hairlines between them run to
// the card's edges.
PanelCardOptions inset(int px) {
    PanelCardOptions o;
    o.inset = px;
    return o;
}

QFrame* hairline() {
    auto* line = new QFrame;
    line->setProperty("divider", true);
    return line;
}

// A row of a card with the hairline below it.
QWidget* underlined(QWidget* row) {
    auto* framed = new QWidget;
    framed->setLayout(Column{row, hairline()}.build());
    return framed;
}

// A band in a colour of the theme (the head and the foot), made inside the
// page so that its colour is known by the page's theme.
QWidget* band(QWidget* child, const QColor& fill, const QString& key, QWidget* page) {
    auto* w = new QFrame(page);
    w->setObjectName(key);
    AppTheme::setSurface(w, {.fill = fill, .border = {}});
    w->setLayout(Column{child}.build());
    return w;
}

// The round's progress: 6 px, rounded ends, the accent over the hairline colour.
ThinBar* progressBar(double fraction, QColor fill, QColor track) {
    auto* bar = new ThinBar({.value = fraction, .fill = fill, .track = track, .height = 6, .radius = 3, .minFill = 6});
    bar->setObjectName(QStringLiteral("close_meters.progress_bar"));
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return bar;
}

// A row that does what its button does when tapped anywhere, while active.
class TapRow final : public QFrame {
public:
    explicit TapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {}
    void setActive(bool active) {
        // Callers may repeat the same state; the cursor is touched only on a real change.
        if (active == active_) return;
        active_ = active;
        if (active) setCursor(Qt::PointingHandCursor);
        else unsetCursor();
    }

protected:
    // The tap counts on release and only inside the row, so sliding off before letting go cancels
    // it. A click on the row's own button is accepted by that button and does not arrive here,
    // which keeps one tap from acting twice. The base call comes after onTap_, so the callback
    // must not delete the row.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (active_ && onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
        QFrame::mouseReleaseEvent(e);
    }

private:
    std::function<void()> onTap_;
    bool active_ = false;
};

// The quiet face of an action already done (Recapture, Re-read), or the
// plain one: a variant of the theme's button rules.
void setQuiet(QPushButton* b, bool quiet) {
    // An invalid QVariant removes the dynamic property, which is how the plain face comes back. A
    // button without the property compares equal to it and returns early. After a change the
    // button has to be repolished, because Qt does not match property selectors again by itself.
    const QVariant want = quiet ? QVariant(QStringLiteral("quiet")) : QVariant();
    if (b->property("variant") == want) return;
    b->setProperty("variant", want);
    AppTheme::repolish(b);
}

QPushButton* actionButton(const QString& label, const QString& key, bool quiet) {
    auto* b = new QPushButton(label);
    b->setObjectName(key);
    b->setMinimumSize(104, 56);
    if (quiet) setQuiet(b, true);
    return b;
}

// Shows a widget just put into a shown layout now rather than on the next turn.
void showIn(QWidget* w) {
    // The guard matters in two cases: a widget without a parent would open as a window of its own,
    // and one under a hidden parent comes up together with that parent.
    if (w->parentWidget() && w->parentWidget()->isVisible()) w->show();
}

void setTextIfNew(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

// A key holds the parts of a machine that buildRow() draws once and applyLook() does not touch:
// id, fleet number and class. The lists are compared in order, so a machine added, removed, moved
// or renumbered forces a full rebuild. A further machine field drawn only in buildRow() has to be
// added here, or the row would go on showing the old value.
QStringList frameKeys(const QList<MeterLine>& lines) {
    QStringList keys;
    keys.reserve(lines.size());
    for (const MeterLine& l : lines) {
        keys << l.machine.id + QLatin1Char('|') + l.machine.fleetNo + QLatin1Char('|') +
                    QString::number(int(l.machine.machineClass));
    }
    return keys;
}

// The end-of-push dialog: the meter at the end, a comma read as the point.
class PushEndDialog final : public FormDialog {
public:
    using Done = std::function<void(std::optional<double>)>;
    PushEndDialog(const QString& fleet, const Rollover& push, Done done, QWidget* parent)
        : FormDialog(QStringLiteral("End of push · ") + fleet, QStringLiteral("Save"), parent), done_(std::move(done)) {
        setObjectName(QStringLiteral("close_meters.push.dialog"));
        cancelButton()->setObjectName(QStringLiteral("close_meters.push.cancel"));
        confirmButton()->setObjectName(QStringLiteral("close_meters.push.save"));
        // A push that already has its end opens with that figure, so a second reading starts as an
        // edit of the first.
        if (push.closingHours) value_.setText(Fmt::hourMeter(*push.closingHours));
        field_ = new AppTextField({.label = QStringLiteral("Meter at the end"),
                                   .controller = &value_,
                                   .hint = QStringLiteral("Hours"),
                                   .keyboardType = KeyboardKind::decimal,
                                   .autofocus = true,
                                   .onChanged = [this](const QString&) {
                                       // The first edit after a refusal takes the error away. The
                                       // error line changes the height of the body, so the dialog
                                       // is fitted again both when it appears and when it goes.
                                       if (field_->error()) {
                                           field_->setError(std::nullopt);
                                           refitDialog(this);
                                       }
                                   },
                                   .onSubmitted = [this](const QString&) { submit(); }});
        field_->setObjectName(QStringLiteral("close_meters.push.field"));
        const AppThemeData& t = AppThemeContext::of(parent);
        auto* note = text(QStringLiteral("It started on ") + Fmt::hourMeter(push.openingHours) +
                              QStringLiteral(" and is credited at ") + Fmt::bcm(push.bcmFactor) +
                              QStringLiteral(" BCM an hour."),
                          t.text.detail, t.scheme.onSurfaceVariant, true);
        auto* body = new QWidget;
        body->setLayout(Column{field_, Spacing{8}, note}.build());
        // The layer keeps 24 px of the window free on each side and the card
        // has 24 px margins: the body stays within what is left.
        const int window = parent ? parent->window()->width() : 560;
        // The 96 px are twice 24 for the layer and twice 24 for the card: a 400 px window leaves
        // the body at most 304 px, even if dialogBodyWidth() would give more. Without a parent the
        // window counts as 560 px.
        setBody(body, std::min(dialogBodyWidth(window), window - 96));
    }
    AppTextField* field() const { return field_; }
    // Return in the field ends here. Only readability is checked; whether the figure suits the
    // push is left to the controller's endPush().
    void submit() override {
        const auto v = parsePushEnd(value_.text());
        if (!v) {
            // The dialog and the text stay; the field says what it takes.
            field_->setError(kUnreadableEnd);
            refitDialog(this);
            return;
        }
        // The value is stored before finishWith(), because answer() takes it from value_result_
        // and not from the text.
        value_result_ = v;
        finishWith(true);
    }

protected:
    // Hands the outcome to the callback at most once: done_ is moved out and cleared first, so a
    // second answer finds nothing to call. The local copy also outlives the dialog if the callback
    // brings it down. An answer other than Save passes on no value, which endPush() below treats
    // as nothing to store.
    void answer(bool answered) override {
        Done done = std::move(done_);
        done_ = nullptr;
        if (done) callBack("end of push", done, answered ? value_result_ : std::nullopt);
    }

private:
    TextController value_;
    AppTextField* field_ = nullptr;
    std::optional<double> value_result_;
    Done done_;
};

}  // namespace

// ---- the page -------------------------------------------------------------------------

CloseMetersView::CloseMetersView(CloseMetersController& controller, Params params, QWidget* parent)
    : QWidget(parent), c_(controller), params_(std::move(params)) {
    setObjectName(QStringLiteral("close_meters.page"));
    const AppThemeData& t = AppThemeContext::of(this);
    titleBar_ = new AppTitleBar({.compact = !isDesktop(Breakpoints::of(this)), .window = params_.window});
    titleBar_->setObjectName(QStringLiteral("close_meters.title_bar"));
    auto* host = new QWidget;
    // bodyHost_ is the one place where the body is exchanged. The title bar and the ShimmerScope
    // around the host stay for the life of the page.
    bodyHost_ = new QVBoxLayout(host);
    bodyHost_->setContentsMargins(0, 0, 0, 0);
    auto* shimmer = new ShimmerScope(host);
    setLayout(Column{titleBar_, Flex{shimmer, 1}}.build());
    AppTheme::setSurface(this, {.fill = t.scheme.surface, .border = {}});

    compact_ = isCompact(width());
    // With the page as context object the connections end when it is destroyed. The slot only
    // queues a rebuild, so a signal sent in the middle of a controller command does not change
    // widgets while that command is still running.
    auto follow = [this](const auto& observable) {
        QObject::connect(observable.signal(), &ObservableSignal::changed, this, [this] { scheduleRebuild(); });
    };
    follow(c_.loading);
    follow(c_.machines);
    follow(c_.shifts);
    follow(c_.sites);
    follow(c_.lines);
    follow(c_.readings);
    follow(c_.operators);
    follow(c_.rollovers);
    follow(c_.notRun);
    follow(c_.error);
    if (params_.shell) {
        QObject::connect(params_.shell->syncState.signal(), &ObservableSignal::changed, this, [this] {
            syncTitleBar();
            scheduleRebuild();  // the offline tag follows the sync state
        });
        QObject::connect(params_.shell->pendingWrites.signal(), &ObservableSignal::changed, this,
                         [this] { syncTitleBar(); });
    }
    syncTitleBar();
    // The first body is built at once and not queued, so the page has content before it is first
    // shown: the skeleton while loading has brought no machines yet, otherwise whatever the
    // controller already holds.
    rebuildNow();
}

CloseMetersView::~CloseMetersView() = default;

// Starts from the bar's present parameters and replaces three of them, which keeps the window and
// the rest as they were set. Without a shell the bar shows a synced state with nothing pending.
void CloseMetersView::syncTitleBar() {
    AppTitleBar::Params p = titleBar_->params();
    p.syncState = params_.shell ? params_.shell->syncState.get() : shell::SyncState::synced;
    p.pending = params_.shell ? params_.shell->pendingWrites.get() : 0;
    p.compact = !isDesktop(Breakpoints::of(this));
    titleBar_->setParams(p);
}

// Two widths are watched apart: the page's own for the row layout, and the breakpoint for the
// title bar. Work is done only when one of them crosses its limit, so dragging a window edge does
// not rebuild the page at each step. The crossing changes RoundShape::compact and with it forces a
// new body, since the two layouts nest the widgets differently.
void CloseMetersView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool compact = isCompact(width());
    const bool titleCompact = !isDesktop(Breakpoints::of(this));
    if (titleCompact != titleBar_->params().compact) syncTitleBar();
    if (compact != compact_) {
        compact_ = compact;
        scheduleRebuild();
    }
}

// Joins the changes of one turn into one rebuild. A load that sets lines, readings and rollovers
// one after another sends three signals; the first starts the timer and the other two return here.
void CloseMetersView::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // rebuildNow() clears the flag, so if it has run in the meantime this timer has nothing
        // left to do. With the page as its context the timer does not fire after the page is gone.
        if (rebuildQueued_) rebuildNow();
    });
}

// Describes the parts of the body that refresh() cannot change in place; equal shapes mean that
// the standing widgets can be kept. Whatever buildBody() and its helpers draw once and refresh()
// leaves alone belongs in here, otherwise a change of it would not show. The skeleton and the
// missing-shift page have no shape.
std::optional<CloseMetersView::RoundShape> CloseMetersView::shapeNow(const QList<MeterLine>& worked,
                                                                    const QList<MeterLine>& also) const {
    // The same test decides `round` in rebuildNow() and the first two returns of buildBody(). The
    // three must agree, or a skeleton could be taken for a round with rows to refresh. The return
    // on a missing shift also guards the dereference in shiftLine below.
    if ((c_.loading.get() && c_.machines->isEmpty()) || !c_.shift()) return std::nullopt;
    return RoundShape{.compact = compact_,
                      .error = c_.error.get(),
                      .worked = frameKeys(worked),
                      .also = frameKeys(also),
                      .pushes = !c_.pushes().isEmpty(),
                      .online = c_.isOnline(),
                      .canCapture = c_.canCapture(),
                      .shiftLine = shiftLine(c_.site(), *c_.shift())};
}

// Chooses between refreshing in place and building anew. The lists are read once and passed down,
// so the shape, the rows and the counts in refresh() come from the same reading of the round.
void CloseMetersView::rebuildNow() {
    rebuildQueued_ = false;
    compact_ = isCompact(width());
    QList<MeterLine> worked, also;
    const bool round = !(c_.loading.get() && c_.machines->isEmpty()) && c_.shift().has_value();
    if (round) {
        worked = c_.worked();
        also = c_.alsoOnSite();
    }
    const auto shape = shapeNow(worked, also);
    // All three conditions are needed: there is a body, the present state is a round, and that
    // round has the frame that was last built. The skeleton and the missing-shift page fail on the
    // second and are built again on each pass.
    if (body_ && shape && shape_ == shape) {
        refresh(worked, also);
        return;
    }
    lastInPlace_ = false;
    rowsRefreshed_ = 0;
    // What points into the old body is dropped before the new one is built, because buildRow() and
    // the other builders fill these fields again. Left in place, rows of machines no longer listed
    // would linger in rows_, and pushes_ would still name the old section when the new body has
    // none.
    rows_.clear();
    progressLine_.clear();
    progressBar_.clear();
    next_.clear();
    pushes_.clear();
    column_ = nullptr;
    // Has to be read before buildBody(), which clears scroll_. Coming from a skeleton there is no
    // scroll area, and the list starts at the top.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    // Hiding takes the old body out of the layout's reckoning at once, so the two are not seen
    // together. The deletion waits for the event loop, so a handler of a widget inside it can
    // still return.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = buildBody(worked, also);
    shape_ = body_ ? shape : std::nullopt;
    bodyHost_->addWidget(body_);
    if (scroll_) {
        // The scroll bar has no range until the new list is laid out, and setValue() would cut the
        // position down to that range. Waiting one turn lets the layout come first; if another
        // rebuild has removed the area by then, nothing happens.
        QTimer::singleShot(0, scroll_, [s = scroll_, scrolled] {
            if (s) s->verticalScrollBar()->setValue(scrolled);
        });
    }
}

// `done` tells the opener whether the round was finished: the footer passes true, the back button
// true only when nothing is owed, the missing-shift page false.
void CloseMetersView::close(bool done) {
    if (params_.onClose) callBack("close meters", params_.onClose, done);
}

// Updates a standing body to the given lines. It relies on rebuildNow() having found the shapes
// equal, so the machines and their order are those the rows were built from; here only values can
// differ. It leaves the scroll position alone and keeps the row widgets.
void CloseMetersView::refresh(const QList<MeterLine>& worked, const QList<MeterLine>& also) {
    lastInPlace_ = true;
    rowsRefreshed_ = 0;
    for (const QList<MeterLine>* group : {&worked, &also}) {
        for (const MeterLine& line : *group) {
            auto it = rows_.find(line.machine.id);
            if (it == rows_.end()) continue;
            // The line is stored even when the look stays the same. The handlers take their
            // machine and readings from here, and some of it, such as lastReading, goes to the
            // meter pad without being part of the look.
            it->line = line;
            const RowLook look = lookOf(line);
            if (it->look && *it->look == look) continue;
            applyLook(*it, look);
            ++rowsRefreshed_;
        }
    }
    const AppThemeData& t = AppThemeContext::of(this);
    // The counts of the round just read, not the controller's own reading of it again.
    int read = 0;
    for (const QList<MeterLine>* group : {&worked, &also}) {
        // A closing counts as soon as it exists, also one without a figure ("not read"). With 5
        // worked and 2 other machines and 4 closings, 4 are read, 3 are owed and the bar stands at
        // 4/7.
        for (const MeterLine& line : *group) read += line.closing ? 1 : 0;
    }
    const int owed = int(worked.size() + also.size()) - read;
    if (progressLine_) {
        setTextIfNew(progressLine_, progressText(read, owed));
        // The colour depends only on whether something is still owed, so going from 3 to 2 owed
        // changes the text and spares the restyling.
        if ((owed == 0) != progressDone_)
            AppTheme::styleText(progressLine_, t.text.detail, owed == 0 ? t.colors.good : t.scheme.onSurfaceVariant);
    }
    progressDone_ = owed == 0;
    if (progressBar_) progressBar_->setValue(progress(read, owed));
    if (next_) {
        // Label and enabled state follow the rule of buildFooter(): the button leaves the page
        // only once nothing is owed. A change to one wording has to be made in both places.
        const bool anyOwed = owed > 0;
        const QString label = anyOwed ? QStringLiteral("%1 still to read").arg(owed)
                                      : QStringLiteral("Done — back to the shift");
        if (next_->text() != label) next_->setText(label);
        next_->setEnabled(!anyOwed);
    }
    if (pushes_ && column_) {
        // The pushes are not updated one by one: if anything in the key differs, the section is
        // built anew and put in the old one's place. Whether there is a section at all is settled
        // by RoundShape::pushes.
        PushesKey key = pushesKeyNow();
        if (!(key == pushesKey_)) {
            QWidget* old = pushes_;
            // The name has to be taken while the old section still holds the focus. Once that
            // section is deleted there is nothing left to ask.
            const QString had = focusedNameIn(old);
            QWidget* fresh = buildPushes();
            // The new section goes in at the old one's index and pushes it one place down, so the
            // order in the column is kept when the old one is deleted.
            column_->insertWidget(column_->indexOf(old), fresh);
            showIn(fresh);
            pushes_ = fresh;
            pushesKey_ = std::move(key);
            // The keyboard Qt pushes on when the old section goes comes back
            // to the control of the same name.
            const QString name = had;
            delete old;
            restoreFocusByName(fresh, name, this);
        }
    }
}

// Holds what the section is redrawn for: the pushes themselves, their total volume and whether the
// buttons may be used. Signing off a shift changes only the last, and that alone is enough to
// replace the section with one whose buttons are disabled.
CloseMetersView::PushesKey CloseMetersView::pushesKeyNow() const {
    return PushesKey{.pushes = c_.pushes(), .volume = c_.dozerVolume(), .mayAct = c_.canCapture() && !c_.isSettled()};
}

QWidget* CloseMetersView::buildBody(const QList<MeterLine>& worked, const QList<MeterLine>& also) {
    // The pages without a list leave scroll_ empty, which tells rebuildNow() that there is no
    // position to restore.
    scroll_.clear();
    if (c_.loading.get() && c_.machines->isEmpty()) return buildSkeleton();
    // While loading, an absent shift may still arrive, so the skeleton stays. Only after loading
    // ends is the shift reported as missing.
    if (!c_.shift()) return c_.loading.get() ? buildSkeleton() : buildMissing();
    const int side = sideMargin(compact_);

    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(side, 4, side, 24);
    column->setSpacing(16);
    if (const auto& e = c_.error.get()) {
        auto* notice = new GridNotice(*e);
        notice->setObjectName(QStringLiteral("close_meters.error"));
        column->addWidget(notice);
    }
    // This group is shown even when empty and then says "Nothing here."; the one below is left out
    // when it has no machines.
    column->addWidget(buildGroup(QStringLiteral("WORKED THIS SHIFT"), worked, std::nullopt));
    if (!also.isEmpty()) {
        column->addWidget(buildGroup(
            QStringLiteral("ALSO ON SITE"), also,
            QStringLiteral("These closed last shift and have nothing on this one. Read the ones that ran; mark the rest.")));
    }
    if (!c_.pushes().isEmpty()) {
        pushes_ = buildPushes();
        pushesKey_ = pushesKeyNow();
        column->addWidget(pushes_);
    }
    column->addStretch(1);
    // Kept so that refresh() can exchange the pushes section inside this layout.
    column_ = column;

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("close_meters.list"));
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's own surface shows through the list.
    AppTheme::setRole(scroll, "clear");
    scroll_ = scroll;
    auto* body = new QWidget;
    // Header and footer stand outside the scroll area, so the progress and the closing button stay
    // in view on a long list.
    body->setLayout(Column{buildHeader(false), Flex{scroll, 1}, buildFooter()}.build());
    return body;
}

// Builds the head for both states. With `skeleton` true it must not touch the shift, which may not
// exist yet, and draws placeholder bars instead; otherwise a shift has to be present, as
// buildBody() has checked.
QWidget* CloseMetersView::buildHeader(bool skeleton) {
    const AppThemeData& t = AppThemeContext::of(this);
    // The owed count is asked for at the moment of the click, not when the button is made, because
    // refresh() keeps this header while readings come in.
    auto* back = new RoundIconButton(shellIcon(QStringLiteral("back"), 17, t.scheme.onSurfaceVariant),
                                     [this, skeleton] { close(!skeleton && c_.owedCount() == 0); },
                                     QStringLiteral("Back to the logsheet"));
    back->setObjectName(QStringLiteral("close_meters.back"));
    auto* title = text(QStringLiteral("Closing hours"), t.textTheme.titleLarge, t.scheme.onSurface);
    title->setObjectName(QStringLiteral("close_meters.title"));

    QWidget* content = nullptr;
    if (skeleton) {
        content = new QWidget;
        content->setLayout(Column{Row{back, title, Stretch{}}.spacing(8), Spacing{8},
                                  skeletonBox(180, 12), Spacing{10},
                                  skeletonBox(120, 12), Spacing{8},
                                  skeletonFill(6, 3)}
                               .build());
    } else {
        const Shift shift = *c_.shift();
        auto* line = text(shiftLine(c_.site(), shift), t.text.detail, t.scheme.onSurfaceVariant);
        line->setObjectName(QStringLiteral("close_meters.shift_line"));
        QWidget* readOnly = nullptr;
        if (!c_.canCapture()) {
            readOnly = new TagChip(QStringLiteral("READ ONLY"), plainTag(t));
            readOnly->setObjectName(QStringLiteral("close_meters.read_only"));
            readOnly->setToolTip(QStringLiteral("You can read the round; putting a reading in needs capture rights."));
        }
        QWidget* offline = nullptr;
        if (!c_.isOnline()) {
            offline = new TagChip(QStringLiteral("Offline · held on this phone"),
                                  warnTag(t));
            offline->setObjectName(QStringLiteral("close_meters.offline"));
        }
        const int read = c_.readCount();
        const int owed = c_.owedCount();
        auto* progressLine = text(progressText(read, owed), t.text.detail,
                                  owed == 0 ? t.colors.good : t.scheme.onSurfaceVariant);
        progressLine->setObjectName(QStringLiteral("close_meters.progress"));
        progressLine_ = progressLine;
        // Must match the colour just given to the line. refresh() restyles it only when this flag
        // changes, so a wrong start value would leave the wrong colour standing.
        progressDone_ = owed == 0;
        ThinBar* bar = progressBar(progress(read, owed), t.scheme.primary, t.colors.hairline);
        progressBar_ = bar;
        content = new QWidget;
        content->setLayout(
            Column{Row{back,
                       Flex{Column{Row{title, If(readOnly != nullptr, [&] { return readOnly; }), Stretch{}}.spacing(8),
                                   line}
                                .spacing(2),
                            1},
                       If(offline != nullptr, [&] { return offline; })}
                       .spacing(8),
                   Spacing{10}, progressLine, Spacing{6}, bar}
                .build());
    }
    auto* head = new QWidget;
    head->setLayout(Column{content}.margins(compact_ ? 12 : 20, 10, compact_ ? 8 : 12, 12).build());
    auto* framed = new QWidget;
    framed->setLayout(Column{band(head, t.scheme.surfaceContainer, QStringLiteral("close_meters.header"), this), hairline()}.build());
    return framed;
}

QWidget* CloseMetersView::buildGroup(const QString& title, const QList<MeterLine>& lines,
                                     const std::optional<QString>& note) {
    const AppThemeData& t = AppThemeContext::of(this);
    auto* heading = text(title, t.text.sectionLabel, t.scheme.onSurfaceVariant);
    auto* count = new TagChip(QString::number(lines.size()), plainTag(t));
    // The object names are derived from the heading text. Rewording "ALSO ON SITE" in buildBody()
    // without changing it here would give both groups the names of the worked group.
    const QString key = title == QStringLiteral("ALSO ON SITE") ? QStringLiteral("close_meters.also")
                                                                 : QStringLiteral("close_meters.worked");
    count->setObjectName(key + QStringLiteral(".count"));
    QWidget* card = nullptr;
    if (lines.isEmpty()) {
        card = new PanelCard(text(QStringLiteral("Nothing here."), t.textTheme.bodyMedium, t.scheme.onSurfaceVariant));
        card->setObjectName(key + QStringLiteral(".empty"));
    } else {
        auto* rows = new QWidget;
        auto* box = new QVBoxLayout(rows);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        // The last row gets no hairline, since the card's own edge follows it.
        for (int i = 0; i < lines.size(); ++i) box->addWidget(buildRow(lines[i], i == lines.size() - 1));
        card = new PanelCard(rows, inset(0));
    }
    auto* group = new QWidget;
    group->setObjectName(key);
    group->setLayout(Column{Row{heading, count, Stretch{}}.spacing(8),
                            If(note.has_value(),
                               [&] {
                                   auto* n = text(*note, t.text.detail, t.scheme.onSurfaceVariant, true);
                                   n->setObjectName(key + QStringLiteral(".note"));
                                   return n;
                               }),
                            card}
                         .spacing(8)
                         .build());
    return group;
}

// Works out what a row shows as plain values, without touching a widget. This is what lets
// refresh() compare the old and the new look and skip rows that have not changed.
CloseMetersView::RowLook CloseMetersView::lookOf(const MeterLine& line) const {
    const AppThemeData& t = AppThemeContext::of(this);
    const bool hasClosing = line.closing.has_value();
    const auto verdict = c_.verdictFor(line);
    RowLook look;
    look.open = line.opening && line.opening->reading ? Fmt::hourMeter(*line.opening->reading) : QStringLiteral("—");
    // A closing has three states: none yet gives a faint dash, one recorded without a figure gives
    // "not read", and one with a figure gives the figure. The last two both count as closed, so
    // both offer Recapture.
    if (!hasClosing) {
        look.close = QStringLiteral("—");
        look.closeInk = t.colors.faint;
    } else if (!line.closing->reading) {
        look.close = QStringLiteral("not read");
        look.closeInk = t.scheme.onSurfaceVariant;
    } else {
        look.close = Fmt::hourMeter(*line.closing->reading);
        look.closeInk = t.scheme.onSurface;
    }
    // The check mark means a closing on which the controller has no warning or refusal; a line
    // with a verdict shows the verdict's words instead.
    look.check = hasClosing && !verdict;
    const auto hours = line.hours();
    look.hours = hours ? Fmt::hours(*hours) + QStringLiteral(" h") : QStringLiteral("—");
    look.hoursInk = !hours ? t.colors.faint : verdict ? t.colors.onWarnContainer : t.scheme.onSurface;
    if (verdict) look.verdict = verdict->text;
    look.recapture = hasClosing;
    // A first closing needs capture rights and an unsettled shift. Replacing one also needs the
    // right to recapture. So a user who may capture but not recapture can use the row until its
    // closing is in, and then it locks.
    look.mayAct = c_.canCapture() && !c_.isSettled() && (!hasClosing || c_.mayRecapture());
    // Capture rights on an unsettled shift leave only one reason for the lock, a closing this user
    // may not replace, so this text is the right one. In the other cases the row stays without a
    // tooltip.
    if (!look.mayAct && c_.canCapture() && !c_.isSettled()) look.tooltip = CloseMetersController::kRecaptureRefusal;
    // "Didn't run" is offered only for a machine that is merely on site and has no closing. One
    // that worked the shift has to be read.
    look.idle = !line.onSheet && !hasClosing;
    look.idleEnabled = c_.canCapture() && !c_.isSettled();
    return look;
}

// Brings a row's controls to `look`, touching only what differs from the
// look it shows; a row just made shows none yet.
void CloseMetersView::applyLook(RowParts& parts, const RowLook& look) {
    // The parts a row may lack (check mark, verdict, idle button) are made and deleted here, while
    // the rest is only set. buildRow() must have filled in the layouts, the button and the row
    // before the first call.
    const AppThemeData& t = AppThemeContext::of(this);
    const std::optional<RowLook> was = parts.look;
    const QString id = parts.line.machine.id;
    // Compares one field of the old and the new look through a pointer to member. With no old look
    // everything counts as changed, which is how a new row gets its texts, names and colours.
    const auto changed = [&](auto member) { return !was || (*was).*member != look.*member; };

    if (changed(&RowLook::open)) parts.open->setText(look.open);
    if (changed(&RowLook::close)) parts.close->setText(look.close);
    if (changed(&RowLook::closeInk)) AppTheme::styleText(parts.close, t.text.reading, look.closeInk);
    if (look.check && !parts.check) {
        auto* check = new ConIcon(QStringLiteral("assets/icons/ui/check.svg"), 16, t.colors.good);
        check->setObjectName(QStringLiteral("close_meters.check.") + id);
        // Placed right after the closing figure by asking for its index, because the row ends in a
        // stretch and appending would put the mark at the far side.
        parts.readings->insertWidget(parts.readings->indexOf(parts.close) + 1, check);
        showIn(check);
        parts.check = check;
    } else if (!look.check && parts.check) {
        delete parts.check.data();
    }

    if (changed(&RowLook::hours)) parts.hours->setText(look.hours);
    if (changed(&RowLook::hoursInk)) AppTheme::styleText(parts.hours, t.text.reading, look.hoursInk);
    if (changed(&RowLook::verdict)) {
        // The old words go first, whether or not new ones follow; on a row without a verdict this
        // deletes a null pointer, which does nothing.
        delete parts.verdict.data();
        if (look.verdict) {
            auto* words = text(*look.verdict, t.text.detail, t.colors.onWarnContainer, true);
            words->setAlignment(Qt::AlignRight);
            // Room for two lines of text and 2 px more: at a line spacing of 16 px that is 34 px.
            // Longer words are cut off so that a row does not grow without limit.
            words->setMaximumHeight(words->fontMetrics().lineSpacing() * 2 + 2);
            words->setObjectName(QStringLiteral("close_meters.verdict.") + id);
            auto* line = new QWidget;
            line->setLayout(Row{Stretch{}, Aligned{new Dot(6, t.colors.warn), Qt::AlignTop}, words}.spacing(4).build());
            parts.hoursColumn->addWidget(line);
            showIn(line);
            parts.verdict = line;
        }
    }

    QPushButton* b = parts.button;
    if (changed(&RowLook::recapture)) {
        b->setText(look.recapture ? QStringLiteral("Recapture") : QStringLiteral("Capture"));
        // The object name follows the state, "read" before a closing and "reread" after it. Code
        // that looks the button up by name has to use the one that fits the row's present state.
        b->setObjectName((look.recapture ? QStringLiteral("close_meters.reread.") : QStringLiteral("close_meters.read.")) +
                         id);
        if (was || look.recapture) setQuiet(b, look.recapture);
    }
    if (changed(&RowLook::mayAct)) {
        b->setEnabled(look.mayAct);
        // The cast relies on buildRow() putting a TapRow here. Row and button get the same state,
        // so tapping beside the button does no more than the button would.
        static_cast<TapRow*>(parts.row)->setActive(look.mayAct);
    }
    if (changed(&RowLook::tooltip)) b->setToolTip(look.tooltip);

    if (look.idle && !parts.idle) {
        auto* idle = new QPushButton(QStringLiteral("Didn't run"));
        idle->setObjectName(QStringLiteral("close_meters.idle.") + id);
        idle->setProperty("variant", QStringLiteral("text"));
        connect(idle, &QPushButton::clicked, this, [this, id] {
            if (const auto it = rows_.constFind(id); it != rows_.constEnd()) c_.didNotRun(it->line.machine);
        });
        // In the wide layout the capture button is in this row and the idle button goes before it.
        // In the compact layout it sits in the row above, indexOf() gives -1 and the idle button
        // is appended.
        const int at = parts.idleRow->indexOf(b);
        parts.idleRow->insertWidget(at < 0 ? parts.idleRow->count() : at, idle);
        showIn(idle);
        parts.idle = idle;
    } else if (!look.idle && parts.idle) {
        // The button is deleted at once, so applyLook() must not run inside its click. It does
        // not: didNotRun() reaches the page through the observables, and those only queue a
        // rebuild.
        delete parts.idle.data();
    }
    if (parts.idle) parts.idle->setEnabled(look.idleEnabled);
    // Stored last, since the comparisons above need the look that was on screen until now.
    parts.look = look;
}

// Makes the fixed frame of one row and leaves texts, colours and states to applyLook(), so a new
// row and a refreshed one are filled by the same code. The handlers capture only the machine id
// and fetch the line from rows_ on each click, which gives them the readings of the latest refresh
// and not those the row was built with.
QWidget* CloseMetersView::buildRow(const MeterLine& line, bool last) {
    const AppThemeData& t = AppThemeContext::of(this);
    const QString id = line.machine.id;
    RowParts parts;
    parts.line = line;

    auto* glyph = new MachineGlyph(line.machine.machineClass, 20);
    auto* fleet = new ElidedLabel(line.machine.fleetNo);
    AppTheme::styleText(fleet, t.textTheme.titleSmall, t.scheme.onSurface);
    auto* machine = new QWidget;
    machine->setLayout(Row{glyph, Flex{fleet, 1}}.spacing(8).build());

    parts.open = text(QString(), t.text.reading, t.scheme.onSurface);
    auto* arrow = text(QStringLiteral("→"), t.text.reading, t.scheme.onSurfaceVariant);
    parts.close = new QLabel;
    parts.close->setTextFormat(Qt::PlainText);
    parts.close->setObjectName(QStringLiteral("close_meters.closing.") + id);
    auto* readings = new QWidget;
    auto* readingsRow = Row{parts.open, arrow, parts.close, Stretch{}}.spacing(6).build();
    readings->setLayout(readingsRow);
    parts.readings = readingsRow;

    parts.hours = new QLabel;
    parts.hours->setTextFormat(Qt::PlainText);
    parts.hours->setObjectName(QStringLiteral("close_meters.hours.") + id);
    parts.hours->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* hoursColumn = new QWidget;
    auto* hoursBox = Column{parts.hours}.spacing(2).build();
    hoursColumn->setLayout(hoursBox);
    parts.hoursColumn = hoursBox;
    // A fixed width lines the hours up from row to row; the 220 px for the machine below do the
    // same for the readings. The compact layout has no room for this and lets the widths follow
    // the content.
    if (!compact_) hoursColumn->setFixedWidth(150);

    parts.button = actionButton(QString(), QString(), false);
    connect(parts.button, &QPushButton::clicked, this, [this, id] {
        // mayAct is tested again here and not left to the button's enabled state alone; the row's
        // tap handler below goes by the same test.
        if (const auto it = rows_.constFind(id); it != rows_.constEnd() && it->look && it->look->mayAct) read(it->line);
    });

    auto* row = new TapRow([this, id] {
        if (const auto it = rows_.constFind(id); it != rows_.constEnd() && it->look && it->look->mayAct) read(it->line);
    });
    row->setObjectName(QStringLiteral("close_meters.row.") + id);
    parts.row = row;
    if (compact_) {
        auto* second = Row{readings, Stretch{}, hoursColumn}.spacing(8).build();
        // Names the row that takes the "Didn't run" button: the second line here, the only line in
        // the wide layout.
        parts.idleRow = second;
        auto* rows = Column{Row{Flex{machine, 1}, parts.button}.spacing(8)}.spacing(6).margins(14, 10, 14, 10).build();
        rows->addLayout(second);
        row->setLayout(rows);
    } else {
        machine->setFixedWidth(220);
        auto* one = Row{machine, Flex{readings, 1}, hoursColumn, parts.button}.spacing(12).margins(14, 10, 14, 10).build();
        parts.idleRow = one;
        row->setLayout(one);
    }
    applyLook(parts, lookOf(line));
    // Filed only after applyLook() has stored the look, because the handlers do nothing for a row
    // without one. `parts` is moved from and must not be used after this.
    rows_.insert(id, std::move(parts));
    return last ? row : underlined(row);
}

QWidget* CloseMetersView::buildPushes() {
    const AppThemeData& t = AppThemeContext::of(this);
    const QList<Rollover> pushes = c_.pushes();
    const int owed = int(c_.pushesOwed().size());
    auto* heading = text(QStringLiteral("ROLLOVER"), t.text.sectionLabel, t.scheme.onSurfaceVariant);
    auto* count = new TagChip(QString::number(pushes.size()), plainTag(t));
    count->setObjectName(QStringLiteral("close_meters.pushes.count"));
    QLabel* volume = nullptr;
    // The total is left out when the controller has none to give, rather than shown as zero.
    if (const auto dv = c_.dozerVolume()) {
        volume = text(QStringLiteral("DV ") + Fmt::bcm(*dv), t.text.detail, t.scheme.onSurface);
        volume->setObjectName(QStringLiteral("close_meters.pushes.volume"));
    }
    QWidget* owedTag = nullptr;
    if (owed > 0) {
        owedTag = new TagChip(owed == 1 ? QStringLiteral("1 end owed") : QStringLiteral("%1 ends owed").arg(owed),
                              warnTag(t));
        owedTag->setObjectName(QStringLiteral("close_meters.pushes.owed"));
    }
    auto* note = text(QStringLiteral("Hours pushed x BCM per hour. Volume no truck carried, so nothing else on this "
                                     "sheet counts it."),
                      t.text.detail, t.scheme.onSurfaceVariant, true);
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("close_meters.pushes"));
    auto* box = new QVBoxLayout(section);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    auto* head = new QWidget;
    head->setLayout(Row{heading, count, If(volume != nullptr, [&] { return volume; }),
                        If(owedTag != nullptr, [&] { return owedTag; }), Stretch{}}
                        .spacing(8)
                        .build());
    box->addWidget(head);
    box->addWidget(note);
    for (const Rollover& p : pushes) box->addWidget(buildPushRow(p));
    return section;
}

QWidget* CloseMetersView::buildPushRow(const Rollover& push) {
    const AppThemeData& t = AppThemeContext::of(this);
    const auto machine = c_.machineOf(push.machineId);
    // A push whose machine is not known on this device still gets a row, drawn with the dozer's
    // glyph.
    auto* glyph = new MachineGlyph(machine ? machine->machineClass : MachineClass::dozer, 18);
    glyph->setObjectName(QStringLiteral("close_meters.push.glyph.") + push.id);
    auto* fleet = text(c_.fleetNo(push.machineId), t.textTheme.titleSmall, t.scheme.onSurface);
    fleet->setObjectName(QStringLiteral("close_meters.push.fleet.") + push.id);
    auto* line = new ElidedLabel(pushLine(push));
    line->setObjectName(QStringLiteral("close_meters.push.line.") + push.id);
    AppTheme::styleText(line, t.text.detail, t.scheme.onSurfaceVariant);
    QLabel* gain = nullptr;
    if (const auto g = push.gain()) gain = text(QStringLiteral("DV ") + Fmt::bcm(*g), t.text.reading, t.scheme.onSurface);
    auto* button = actionButton(push.closingHours ? QStringLiteral("Re-read") : QStringLiteral("End reading"),
                                QStringLiteral("close_meters.push.") + push.id, push.closingHours.has_value());
    button->setEnabled(c_.canCapture() && !c_.isSettled());
    // The push is captured by value. It does not go stale, because a change in the pushes replaces
    // the whole section and with it this button.
    connect(button, &QPushButton::clicked, this, [this, push] { endPush(push); });
    auto* inner = new QWidget;
    inner->setLayout(Row{Aligned{glyph, Qt::AlignTop}, Flex{Column{fleet, line}.spacing(2), 1},
                         If(gain != nullptr, [&] { return gain; }), button}
                         .spacing(12)
                         .build());
    auto* card = new PanelCard(inner, inset(14));
    card->setObjectName(QStringLiteral("close_meters.push.row.") + push.id);
    return card;
}

QWidget* CloseMetersView::buildFooter() {
    const AppThemeData& t = AppThemeContext::of(this);
    const auto next = c_.nextOwed();
    auto* button = new QPushButton(next ? QStringLiteral("%1 still to read").arg(c_.owedCount())
                                        : QStringLiteral("Done — back to the shift"));
    button->setObjectName(QStringLiteral("close_meters.next"));
    button->setMinimumHeight(56);
    // The button stays disabled while a machine is owed. It shows the count until then and becomes
    // the way out, with close(true), once the round is complete.
    button->setEnabled(!next);
    next_ = button;
    connect(button, &QPushButton::clicked, this, [this] { close(true); });
    auto* note = text(QStringLiteral("The next shift reads its own openings at the machine."), t.text.detail,
                      t.scheme.onSurfaceVariant);
    note->setAlignment(Qt::AlignCenter);
    const int side = sideMargin(compact_);
    auto* foot = new QWidget;
    foot->setLayout(Column{button, note}.spacing(8).margins(side, 12, side, 12).build());
    auto* framed = new QWidget;
    framed->setLayout(Column{hairline(), band(foot, t.scheme.surfaceContainer, QStringLiteral("close_meters.footer"), this)}.build());
    return framed;
}

QWidget* CloseMetersView::buildMissing() {
    const AppThemeData& t = AppThemeContext::of(this);
    auto* mark = text(QStringLiteral("?"), t.textTheme.displaySmall, t.scheme.onSurfaceVariant);
    mark->setAlignment(Qt::AlignCenter);
    mark->setFixedHeight(40);
    auto* title = text(QStringLiteral("That shift is not on this device"), t.textTheme.titleMedium, t.scheme.onSurface);
    title->setAlignment(Qt::AlignCenter);
    // An empty id means the page was opened without a shift; otherwise the id is shown, so that
    // the user can tell which shift is absent.
    const QString detailText = c_.shiftId().isEmpty()
                                   ? QStringLiteral("No shift was named.")
                                   : QStringLiteral("It may not have synced yet. ") + c_.shiftId();
    auto* detail = text(detailText, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, true);
    detail->setAlignment(Qt::AlignCenter);
    detail->setObjectName(QStringLiteral("close_meters.missing.detail"));
    auto* back = new QPushButton(QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("close_meters.missing.back"));
    back->setProperty("variant", QStringLiteral("outlined"));
    connect(back, &QPushButton::clicked, this, [this] { close(false); });
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("close_meters.missing"));
    box->setMaximumWidth(380);
    box->setLayout(Column{mark, title, detail, Spacing{8}, Aligned{back, Qt::AlignHCenter}}.spacing(8).build());
    auto* page = new QWidget;
    page->setLayout(Column{Stretch{}, Row{Stretch{}, box, Stretch{}}, Stretch{}}.margins(24).build());
    return page;
}

// Follows the two layouts of buildRow() with the same margins, and its button placeholder has the
// real button's least width of 104 px, so little moves when the rows arrive.
QWidget* CloseMetersView::skeletonRow(bool last) {
    auto* row = new QWidget;
    auto box = [](qreal w, qreal h) { return skeletonBox(w, h); };
    if (compact_) {
        row->setLayout(Column{Row{box(20, 20), box(72, 14), Stretch{}, box(104, 40)}.spacing(8),
                              Row{box(140, 14), Stretch{}, box(56, 14)}}
                           .spacing(8)
                           .margins(14, 10, 14, 10)
                           .build());
    } else {
        row->setLayout(Row{box(20, 20), box(72, 14), Spacing{128}, box(160, 14), Stretch{}, box(56, 14), box(104, 40)}
                           .spacing(12)
                           .margins(14, 10, 14, 10)
                           .build());
    }
    return last ? row : underlined(row);
}

QWidget* CloseMetersView::buildSkeleton() {
    const AppThemeData& t = AppThemeContext::of(this);
    const int side = sideMargin(compact_);
    auto* rows = new QWidget;
    auto* box = new QVBoxLayout(rows);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    for (int i = 0; i < 5; ++i) box->addWidget(skeletonRow(i == 4));
    auto* list = new QWidget;
    list->setLayout(Column{Row{text(QStringLiteral("WORKED THIS SHIFT"), t.text.sectionLabel, t.scheme.onSurfaceVariant),
                               new SkeletonChip(24, 18), Stretch{}}
                               .spacing(8),
                           new SkeletonCard(rows), Stretch{}}
                        .spacing(8)
                        .margins(side, 4, side, 24)
                        .build());
    auto* foot = new QWidget;
    // As high as the real footer button's minimum of 56 px, which keeps the foot in place when the
    // round replaces the skeleton.
    foot->setLayout(Column{skeletonFill(56, 12),
                           Aligned{skeletonBox(260, 12), Qt::AlignHCenter}}
                        .spacing(8)
                        .margins(side, 12, side, 12)
                        .build());
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("close_meters.skeleton"));
    page->setLayout(Column{buildHeader(true), Flex{list, 1}, hairline(),
                           band(foot, t.scheme.surfaceContainer, QStringLiteral("close_meters.skeleton.footer"), this)}
                        .build());
    return page;
}

// ---- flows ------------------------------------------------------------------------------

void CloseMetersView::read(const MeterLine& line) {
    // Opens the meter pad for one line and files its result. The pad answers later, when the page
    // may have been rebuilt or closed, so the callback uses copies and a guarded pointer. `line`
    // refers into rows_, which a rebuild clears, and must not be captured by reference.
    MeterPadArgs a;
    a.face = MeterFace::closing;
    a.fleetNo = line.machine.fleetNo;
    a.operatorName = c_.operatorFor(line);
    a.last = line.lastReading;
    a.machineClass = line.machine.machineClass;
    a.operatorNames = c_.operatorNames();
    if (line.opening) {
        a.opening = line.opening->reading;
        a.openingSource = line.opening->source;
    }
    a.canCorrectOpening = c_.mayRecapture();
    // Replacing a closing needs a reason, and the pad then starts with the usual one filled in. A
    // first closing asks for none.
    a.requireReason = line.closing.has_value();
    a.initialReason = line.closing ? CloseMetersController::kRecaptured : QString();
    a.initialService = line.closing ? line.closing->service : std::nullopt;
    QPointer<CloseMetersView> self(this);
    const Machine machine = line.machine;
    const std::optional<QString> openingOperator =
        line.opening ? c_.operatorNameOf(line.opening->operatorId) : std::optional<QString>();
    const bool hadOpening = line.opening.has_value();
    meter_pad::showMeterPad(this, a, [self, machine, openingOperator, hadOpening](std::optional<MeterReadingResult> r) {
        if (!self || !r) return;
        CloseMetersController& c = self->c_;
        QPointer<CloseMetersView> alive = self;
        // The opening first; the closing is recorded whatever became of it.
        QFuture<void> first = readyFuture();
        // The pad hands back an opening only in some cases; without one `first` is already
        // finished and the closing follows directly. Correcting an existing opening keeps the
        // operator it was filed under, while a new opening takes the operator entered on the pad.
        if (const auto& o = r->opening) {
            first = c.record(machine, hadOpening ? openingOperator : r->operatorName, o->value, o->reason,
                             o->notRead ? MeterSource::not_read : MeterSource::typed, {.kind = MeterKind::opening});
        }
        const MeterReadingResult result = *r;
        // Waiting for the opening keeps the two writes in order. The continuation hangs on the
        // controller and not on the page, so a closing already entered is still recorded if the
        // page goes away in between. It counts on record() finishing without an exception even
        // when the opening is refused.
        first.then(&c, [&c, machine, result] {
            c.record(machine, result.operatorName, result.value, result.reason, result.source(),
                     {.kind = MeterKind::closing,
                      .meterBreak = result.meterBreak,
                      .priorMeterHours = result.priorMeterHours,
                      .service = result.service});
        });
    });
}

void CloseMetersView::endPush(const Rollover& push) {
    QPointer<CloseMetersView> self(this);
    auto* dialog = new PushEndDialog(c_.fleetNo(push.machineId), push,
                                     [self, push](std::optional<double> end) {
                                         // No value means that the dialog was not saved, and
                                         // nothing is stored. What comes of a saved value shows
                                         // through the controller's rollovers and error, which the
                                         // page follows; the returned future is not needed.
                                         if (self && end) self->c_.endPush(push, *end);
                                     },
                                     window());
    pushDialog_ = dialog;
    // The field's inner editor is passed along so that typing can start at once.
    presentDialog(this, dialog, dialog->field()->editor());
}

}  // namespace qrd
