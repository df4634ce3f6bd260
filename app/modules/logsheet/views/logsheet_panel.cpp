/*
 * Shows the logsheet's side panel, swapping its body when the selection changes and rebuilding
 * that body when the sheet's data changes. Controller changes reach a view through its watches,
 * which schedule a rebuild on the event loop; a selection change goes to choose(), which makes the
 * new body, fills it at once and puts it above the lasting dock. The dock and the bodies share one
 * set of flow callbacks, and the round and confirmation flows turn a routed page or a dialog into
 * a future. Replaced content is retired, not deleted on the spot, since the click that caused the
 * change may still be running inside it.
 */
#include "app/modules/logsheet/views/logsheet_panel.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPromise>
#include <QPropertyAnimation>
#include <QTimer>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/common/app_dialog.h"
#include "app/components/common/retire_later.h"
#include "app/components/forms/field_parts.h"
#include "app/components/common/page_router.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/common/status_pill.h"
#include "app/components/shell/shell_icons.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/core/breakpoints.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/core/route_names.h"
#include "app/modules/logsheet/views/capture_flows.h"
#include "app/modules/logsheet/views/close_out_dock.h"
#include "app/modules/logsheet/views/logsheet_slots.h"
#include "app/modules/logsheet/views/logsheet_widgets.h"
#include "app/modules/logsheet/views/settle_hours.h"
#include "app/modules/logsheet/views/shift_bar.h"
#include "app/modules/logsheet/views/shift_panel.h"
#include "app/modules/logsheet/views/truck_panel.h"
#include "app/modules/logsheet/views/unit_log_panel.h"
#include "app/theme/app_theme.h"

namespace qrd {

// ---- the program's flows ----

namespace {

// The meter round on the router: its result, or an empty value when the
// page was left by back() or the router went first.
QFuture<QVariant> openRoundOnRouter(const QString& shiftId) {
    auto* router = Registry::instance().tryFind<PageRouter>();
    // With no router registered the caller still gets a finished future, so it need not treat that
    // case apart from a round that was left.
    if (!router) return readyFuture(QVariant());
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> answer = promise->future();
    // Both the router's destruction and the page's result end here, and the first to arrive wins.
    // The check is needed because a router that is destroyed after the round was answered calls
    // this again. The shared promise lives on in the copies of this lambda after the function
    // returns.
    auto finish = [promise](const QVariant& v) {
        if (promise->future().isFinished()) return;
        promise->addResult(v);
        promise->finish();
    };
    QObject::connect(router, &QObject::destroyed, [finish] { finish(QVariant()); });
    router->toNamed(Routes::closeMeters, shiftId, [finish](const QVariant& result) { finish(result); });
    return answer;
}

// A box in the warning surface colour with its text in the warning ink.
class WarningBox : public QLabel {
public:
    explicit WarningBox(const QString& text) {
        // Set before the text, so that the label never tries to detect markup in it.
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setContentsMargins(12, 10, 12, 10);
        AppTheme::styleText(this, AppThemeContext::of(this).textTheme.bodySmall,
                            AppThemeContext::appColors(this).onWarnContainer);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppThemeContext::appColors(this).warnContainer);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // The box goes under the text. This painter has to end first, because the base class opens
        // its own on the same widget.
        p.end();
        QLabel::paintEvent(e);
    }
};

// The confirmation of a close-out: the body, the warning boxes, "Cancel"
// and the filled action; true only when the action was pressed.
QFuture<bool> confirmInDialog(QWidget* context, const CloseOutConfirm& words) {
    // No widget to open over counts as a refusal, so a close-out cannot go ahead unconfirmed.
    if (!context) return readyFuture(false);
    auto* dialog = new AppDialog(words.title, context);
    dialog->setObjectName(QStringLiteral("logsheet.close_out.confirm"));
    ModalAnswer<bool> answer(dialog);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    const AppThemeData& t = AppThemeContext::of(context);
    auto* text = logsheet_views::plainLabel(words.body, t.textTheme.bodyMedium, t.scheme.onSurface);
    text->setObjectName(QStringLiteral("logsheet.close_out.confirm.body"));
    v->addWidget(text);
    if (words.early) {
        auto* box = new WarningBox(*words.early);
        box->setObjectName(QStringLiteral("logsheet.close_out.early"));
        v->addWidget(box);
    }
    if (words.crew) {
        auto* box = new WarningBox(*words.crew);
        box->setObjectName(QStringLiteral("logsheet.close_out.crew"));
        v->addWidget(box);
    }
    dialog->setContent(body);
    dialog->addAction(QStringLiteral("Cancel"), [answer] { answer.give(false); }, DialogActionStyle::text,
                      QStringLiteral("logsheet.close_out.cancel"));
    QPushButton* go = dialog->addAction(words.action, [answer] { answer.give(true); }, DialogActionStyle::filled,
                                        QStringLiteral("logsheet.close_out.go"));
    dialog->setDefaultAction(go);
    dialog->open(go);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> out = promise->future();
    // Folds the dialog's optional answer into a plain bool: a true gives true, while a false, an
    // empty optional or a future without a result gives false. The count is tested first because
    // result() needs a result to read. The application is the context here, so the answer does not
    // hang on the widget that asked.
    whenFinished(QCoreApplication::instance(), answer.future(), [promise](QFuture<std::optional<bool>> f) {
        promise->addResult(f.resultCount() > 0 && f.result().value_or(false));
        promise->finish();
    });
    return out;
}

}  // namespace

PanelFlows PanelFlows::program() {
    PanelFlows f;
    f.openCloseMeters = [](QWidget*, const QString& shiftId) { return openRoundOnRouter(shiftId); };
    f.confirm = [](QWidget* context, const CloseOutConfirm& words) { return confirmInDialog(context, words); };
    f.sayWhy = [](QWidget*, const QString& text) { Snackbar::show(QString(), text); };
    fillCaptureFlows(f);
    // Assigned after fillCaptureFlows(), so this is the version that stands whatever that call put
    // in the same slot.
    f.settleMissingHours = [](QWidget* context, LogsheetController& c) {
        logsheet_widgets::fireCall(context, [&] { return logsheet_widgets::settleMissingHours(context, c); });
    };
    return f;
}

// ---- small pieces ----

namespace logsheet_panel {

QPushButton* stepButton(const QString& key, const QString& label, QWidget* context) {
    auto* b = new EnterButton(label);
    b->setObjectName(key);
    b->setProperty("variant", QStringLiteral("text"));
    b->setMinimumHeight(AppMetrics::secondary(FormFactor::desktop));
    // Maximum makes the size hint the upper limit, so the button stays as wide as its label
    // instead of stretching with the row.
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    (void)context;
    return b;
}

void fire(const QString& area, const std::function<QFuture<void>()>& action) {
    QFuture<void> f;
    // Two guards are needed: this one covers an action that throws before it hands back a future,
    // the one below covers a future that ends in an error. When the start itself fails there is
    // nothing to wait for.
    const bool started = guard(area, [&] { f = action(); });
    if (!started) return;
    whenFinished(QCoreApplication::instance(), f, [area](QFuture<void> done) {
        guard(area, [&] { finishOf(done); });
    }, area);
}

QWidget* bodyHeader(const QString& title, const QString& titleKey, bool readOnly, const QString& closeKey,
                    std::function<void()> onClose) {
    auto* header = new QWidget;
    const auto& t = AppThemeContext::of(header);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->setSpacing(8);
    auto* name = logsheet_views::plainLabel(title, t.textTheme.titleMedium, t.scheme.onSurface, false);
    name->setObjectName(titleKey);
    hh->addWidget(name);
    if (readOnly) {
        auto* ro = new TagChip(QStringLiteral("READ ONLY"));
        ro->setObjectName(QStringLiteral("logsheet.read_only"));
        hh->addWidget(ro);
    }
    // Takes up the spare width, which keeps the close button at the right edge with or without the
    // chip.
    hh->addStretch(1);
    auto* close = new QToolButton;
    close->setObjectName(closeKey);
    close->setIcon(shellIcon(QStringLiteral("close"), 18, t.scheme.onSurfaceVariant));
    close->setToolTip(QStringLiteral("Back to the shift"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::StrongFocus);
    // onClose must hold a function, as calling an empty std::function throws. With the button as
    // context the connection ends when the button goes.
    QObject::connect(close, &QToolButton::clicked, close, std::move(onClose));
    hh->addWidget(close);
    return header;
}

}  // namespace logsheet_panel

// ---- EnterButton ----

EnterButton::EnterButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Inside a dialog a push button is auto-default and could take Enter meant for another one;
    // here Enter counts only while this button has the focus.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

void EnterButton::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // click() does nothing on a disabled button. The key is not passed on, so it cannot also
        // set off a dialog's default button.
        click();
        return;
    }
    QPushButton::keyPressEvent(e);
}

// ---- PanelScroll ----

PanelScroll::PanelScroll(const QString& key, QWidget* parent) : QScrollArea(parent) {
    setObjectName(key);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

void PanelScroll::setBody(QWidget* body) {
    // Order matters: setWidget() turns the body's background fill on, so it can only be cleared
    // afterwards. The scroll area also takes ownership and deletes the body it held before.
    setWidget(body);
    body->setAutoFillBackground(false);
}

void PanelScroll::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    // A resizable scroll area still respects its content's minimum width, so one long word could
    // push it past the viewport, with no horizontal bar to reach the rest. The fixed width
    // overrules that minimum.
    if (QWidget* w = widget()) w->setFixedWidth(viewport()->width());
}

// ---- TapRow ----

TapRow::TapRow(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void TapRow::tap() {
    if (onTap_) onTap_();
}

void TapRow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QFrame::keyPressEvent(e);
}

void TapRow::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing outside the row drops the tap, so a press can be taken back by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
    QFrame::mouseReleaseEvent(e);
}

void TapRow::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppThemeContext::scheme(this).primary, 1.5));
    p.setBrush(Qt::NoBrush);
    // The outline is 1 px in and the pen 1.5 px wide, so it reaches 0.75 px outwards and stays
    // 0.25 px inside the row, uncut.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

// ---- PanelView ----

PanelView::PanelView(LogsheetController& controller, QWidget* parent) : QWidget(parent), c_(controller) {
    // The content is not built here, because build() is pure virtual and the subclass does not
    // exist yet. Whoever creates a view calls rebuildNow() or refresh() afterwards, as
    // LogsheetPanel::choose() does.
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
}

void PanelView::watchSheet() {
    auto& c = c_;
    // Takes any value type and ignores the value: a change only asks for a rebuild.
    const auto again = [this](const auto&) { refresh(); };
    c.revision.watch(this, again);
    c.now.watch(this, again);
    c.hourNow.watch(this, again);
    c.shifts.watch(this, again);
    c.lines.watch(this, again);
    c.tx.watch(this, again);
    c.readings.watch(this, again);
    c.machines.watch(this, again);
    c.materials.watch(this, again);
    c.downtime.watch(this, again);
    c.plan.watch(this, again);
    c.hourComments.watch(this, again);
    c.stepsOpen.watch(this, again);
    c.closingShiftId.watch(this, again);
    c.selectedUnit.watch(this, again);
    c.selectedTruck.watch(this, again);
}

void PanelView::refresh() {
    // Joins a burst of changes into one rebuild: if lines, tx and revision change in the same
    // handler, the first call starts the timer and the other two return here. The view is the
    // timer's context, so nothing runs once it is destroyed.
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        rebuildNow();
    });
}

void PanelView::rebuildNow() {
    // Cleared before build(), so a change reported during the build schedules another rebuild
    // instead of being lost.
    scheduled_ = false;
    QString focused;
    // Read before the old content leaves the tree, and only if the focus is inside this view, so a
    // rebuild never pulls it from elsewhere. A focused widget without an object name cannot be
    // found again and loses it.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) focused = f->objectName();
    QWidget* next = build();
    if (content_) {
        // Out of the tree at once (lookups by name find the new one), gone
        // once the event that may have come from it is over.
        retireLater(content_, this);
    }
    content_ = next;
    if (next) box_->addWidget(next);
    ++rebuilds_;
    if (!focused.isEmpty() && next) {
        if (auto* again = next->findChild<QWidget*>(focused)) {
            if (again->focusPolicy() != Qt::NoFocus) again->setFocus(Qt::OtherFocusReason);
        }
    }
}

// ---- LogsheetPanel ----

LogsheetPanel::LogsheetPanel(LogsheetController& controller, PanelFlows flows, QWidget* parent)
    : QFrame(parent), c_(controller), flows_(std::make_shared<PanelFlows>(std::move(flows))) {
    setObjectName(QStringLiteral("logsheet.panel"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(1, 1, 1, 1);
    column_->setSpacing(0);
    dock_ = new CloseOutDock(controller, flows_);
    column_->addWidget(dock_);
    // The dock is already in the column, so the body can go in at index 0, above it. This first
    // body appears without animation.
    choose();
    const auto again = [this](const auto&) { choose(); };
    c_.selectedTruck.watch(this, again);
    c_.selectedUnit.watch(this, again);
}

void LogsheetPanel::choose() {
    QString key = QStringLiteral("panel.shift");
    // A truck outranks a unit. Its id is part of the key, so going from one truck to another makes
    // a new body, while all units share "panel.unit": going from unit to unit keeps the body,
    // which must follow selectedUnit itself.
    if (const auto truck = c_.selectedTruck()) key = QStringLiteral("panel.truck.") + *truck;
    else if (c_.selectedUnit()) key = QStringLiteral("panel.unit");
    // Both selections are watched, so this can run more than once for one change; an unchanged key
    // keeps the body and its state.
    if (body_ && key == bodyKey_) return;
    const bool first = !body_;
    retireLater(body_, this);
    PanelView* next = nullptr;
    if (const auto truck = c_.selectedTruck()) next = new TruckPanel(c_, *truck, flows_);
    else if (c_.selectedUnit()) next = new UnitLogPanel(c_, flows_);
    else next = new ShiftPanel(c_, flows_);
    next->setObjectName(key);
    // Filled before it enters the column, so the body is never laid out empty.
    next->rebuildNow();
    body_ = next;
    bodyKey_ = key;
    column_->insertWidget(0, next, 1);
    if (first) return;
    // The new body fades in, sliding from 8 % of its width to the right.
    auto* fade = new QGraphicsOpacityEffect(next);
    // Invisible from the start, so the body does not flash at full strength before the first
    // animation step.
    fade->setOpacity(0);
    next->setGraphicsEffect(fade);
    auto* opacity = new QPropertyAnimation(fade, "opacity", next);
    opacity->setDuration(kFadeMs);
    opacity->setStartValue(0.0);
    opacity->setEndValue(1.0);
    opacity->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> guardNext = next;
    QObject::connect(opacity, &QPropertyAnimation::finished, next, [guardNext] {
        // Dropping the effect deletes it and lets the body paint directly again, without the
        // detour through an offscreen image.
        if (guardNext) guardNext->setGraphicsEffect(nullptr);
    });
    // A panel 400 px wide starts the slide at 32 px; below 13 px the product rounds down to 0 and
    // 1 is used.
    const int shift = std::max(1, int(width() * 0.08));
    auto* slide = new QVariantAnimation(next);
    slide->setDuration(kFadeMs);
    slide->setStartValue(shift);
    slide->setEndValue(0);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(slide, &QVariantAnimation::valueChanged, next, [guardNext](const QVariant& v) {
        // Moves the left margin rather than the widget, because the column's layout owns the
        // body's position and would set it back.
        if (guardNext) guardNext->setContentsMargins(v.toInt(), 0, 0, 0);
    });
    opacity->start(QAbstractAnimation::DeleteWhenStopped);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void LogsheetPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = AppThemeContext::scheme(this);
    QPainterPath path;
    // Half a pixel in, the 1 px pen covers exactly the outermost pixel row, which the column's 1
    // px margins keep free of the body and dock.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, s.surfaceContainer);
    p.setPen(QPen(s.outlineVariant, 1));
    p.drawPath(path);
}

// ---- slots ----

void fillPanelSlots(SheetSlots& pieces) {
    // Both slots return a widget without a parent, for the caller to place, and each gets its own
    // set of flows.
    pieces.panel = [](LogsheetController& c) -> QWidget* { return new LogsheetPanel(c, PanelFlows::program()); };
    pieces.shiftBar = [](LogsheetController& c) -> QWidget* { return new ShiftBar(c, PanelFlows::program()); };
}

}  // namespace qrd
