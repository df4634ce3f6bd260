/*
 * Shows the shift's totals and close-out state in one strip, and opens sheets for the whole shift,
 * a selected truck or a selected unit. build() makes the strip afresh from the controller's
 * current state, so nothing in it is updated in place. Selection changes in the controller arrive
 * at onTruck() and onUnit(), which share a single selection sheet guarded by sheetOpen_. The link
 * runs both ways: clearing the selection dismisses the sheet, and closing the sheet clears the
 * selection.
 */
#include "app/modules/logsheet/views/shift_bar.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/common/filled_face.h"
#include "app/components/common/modal_sheet.h"
#include "app/components/common/status_pill.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/breakpoints.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/views/close_out_dock.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/logsheet_panel_rules.h"
#include "app/modules/logsheet/views/shift_panel.h"
#include "app/modules/logsheet/views/truck_panel.h"
#include "app/modules/logsheet/views/unit_log_panel.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_chain::localOf;
using logsheet_views::plainLabel;
namespace lp = logsheet_panel;

namespace {

// The bar's button: while busy it keeps the primary colours although it is disabled.
class BarButton : public EnterButton {
public:
    BarButton(const QString& text, bool busy) : EnterButton(text), busy_(busy) {
        setMinimumHeight(AppMetrics::control(FormFactor::mobile));
        // Leaves 20 on each side of the text, so a text 90 wide gives a button at least 130 wide.
        setMinimumWidth(fontMetrics().horizontalAdvance(text) + 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The face is painted first and hands back the colour for the text drawn over it.
        const QColor ink = paintFilledFace(p, *this, isEnabled() || busy_);
        p.setPen(ink);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool busy_;
};

}  // namespace

ShiftBar::ShiftBar(LogsheetController& controller, PanelFlows flows, QWidget* parent)
    : PanelView(controller, parent), flows_(std::make_shared<PanelFlows>(std::move(flows))) {
    // The flows now sit in one shared object, which the panels, the dock and the close-out handler
    // hold along with the bar.
    setObjectName(QStringLiteral("logsheet.shift_bar"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    watchSheet();
    c_.selectedTruck.watch(this, [this](const std::optional<QString>& id) { onTruck(id); });
    c_.selectedUnit.watch(this, [this](const std::optional<QString>& id) { onUnit(id); });
    if (QInputMethod* im = QGuiApplication::inputMethod()) {
        QObject::connect(im, &QInputMethod::keyboardRectangleChanged, this, [this, im] {
            // A keyboard that is not visible counts as height 0, whatever rectangle is still
            // reported, so the strip comes back when it hides.
            setKeyboardInset(im->isVisible() ? int(im->keyboardRectangle().height()) : 0);
        });
    }
    // The first build is made here because a virtual call reaches ShiftBar::build() only once the
    // base constructor has finished.
    rebuildNow();
}

ShiftBar::~ShiftBar() {
    if (selection_) selection_->dismiss();
    if (shiftSheet_) shiftSheet_->dismiss();
}

// Both build() and paintEvent() read the inset, so a change needs a rebuild and not just a
// repaint.
void ShiftBar::setKeyboardInset(int inset) {
    keyboardInset_ = inset;
    rebuildNow();
}

QWidget* ShiftBar::build() {
    auto& c = c_;
    // While the keyboard is up the bar gives its room away: no minimum height, no content, and
    // paintEvent() draws nothing.
    if (keyboardInset_ > 0) {
        setMinimumHeight(0);
        return nullptr;
    }
    setMinimumHeight(56);
    const auto& t = AppThemeContext::of(this);
    auto* strip = new QWidget;
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(16, 8, 12, 8);
    h->setSpacing(10);
    const ShiftSummary summary = c.shiftSummary();
    auto* left = new QWidget;
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(2);
    // A copy of the theme's style, so the changed size stays local. Tabular digits have equal
    // widths, which keeps the figures from shifting as they change.
    TextStyle figures = t.textTheme.bodyLarge;
    figures.size = 15;
    figures.tabular = true;
    auto* sums = new ElidedLabel(Fmt::bcm(summary.bcm) + QStringLiteral(" BCM · ") + Fmt::loads(double(summary.loads)) +
                                 QStringLiteral(" loads"));
    sums->setTextFormat(Qt::PlainText);
    sums->setObjectName(QStringLiteral("logsheet.shift_bar.sums"));
    AppTheme::styleText(sums, figures, t.scheme.onSurface);
    lv->addWidget(sums);
    const bool approve = c.canApprove();
    const bool may = c.mayCloseOut();
    const CloseOutPhase phase = c.closeOutPhase();
    // barLine() decides both wording and tone from the close-out state; the code below only turns
    // the tone into colours. A tone that is neither owed nor good keeps the neutral outline
    // colour.
    const lp::BarLine line =
        lp::barLine(may, int(summary.owedHours.size()), approve, phase,
                    logsheet_rules::closeOutOpensAt(localOf(c.window().end)), int(c.machinesNeedingClosing().size()),
                    c.closeOutBlock());
    QColor dotColour = t.scheme.outline;
    QColor ink = t.scheme.onSurfaceVariant;
    if (line.tone == lp::BarTone::owed) {
        dotColour = t.colors.warn;
        ink = t.colors.onWarnContainer;
    } else if (line.tone == lp::BarTone::good) {
        dotColour = t.colors.good;
        ink = t.colors.onGoodContainer;
    }
    auto* status = new QWidget;
    auto* sh = new QHBoxLayout(status);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(6);
    auto* dot = new Dot(6, dotColour);
    dot->setObjectName(QStringLiteral("logsheet.shift_bar.dot"));
    sh->addWidget(dot, 0, Qt::AlignVCenter);
    auto* words = new ElidedLabel(line.text);
    words->setTextFormat(Qt::PlainText);
    words->setObjectName(QStringLiteral("logsheet.shift_bar.line"));
    words->setProperty("tone", lp::toString(line.tone));
    AppTheme::styleText(words, t.textTheme.bodySmall, ink);
    sh->addWidget(words, 1);
    lv->addWidget(status);
    h->addWidget(left, 1);
    if (c.readOnly()) {
        auto* ro = new TagChip(QStringLiteral("READ ONLY"));
        ro->setObjectName(QStringLiteral("logsheet.read_only"));
        h->addWidget(ro);
    }
    const bool busy = c.closeOutBusy();
    // The busy test keeps the button in place during a running close-out even if closeOutEnabled()
    // is false by then. Someone who may not close out gets the "Shift" hint and chevron instead,
    // busy or not.
    if (may && (c.closeOutEnabled() || busy)) {
        auto* button = new BarButton(lp::barButton(approve, busy), busy);
        button->setObjectName(approve ? QStringLiteral("logsheet.approve.bar") : QStringLiteral("logsheet.submit.bar"));
        // Disabled while busy, so a second click cannot start another close-out from here.
        button->setEnabled(!busy);
        QPointer<QWidget> self = this;
        // The handler holds its own share of the flows, and a guarded pointer to the bar, because
        // a rebuild can replace this button.
        const auto flows = flows_;
        QObject::connect(button, &QPushButton::clicked, button, [self, flows, &c] {
            if (!self) return;
            lp::fire(QStringLiteral("logsheet.shift_bar"),
                     [self, flows, &c] { return close_out_dock::runCloseOut(self, c, *flows); });
        });
        h->addWidget(button);
    } else {
        auto* more = new QWidget;
        auto* mh = new QHBoxLayout(more);
        mh->setContentsMargins(0, 0, 0, 0);
        mh->setSpacing(2);
        mh->addWidget(plainLabel(QStringLiteral("Shift"), t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, false));
        auto* chevron = new QLabel;
        chevron->setObjectName(QStringLiteral("logsheet.shift_bar.chevron"));
        chevron->setPixmap(shellIcon(QStringLiteral("expand_less"), 22, t.scheme.onSurfaceVariant).pixmap(22, 22));
        mh->addWidget(chevron);
        h->addWidget(more);
    }
    return strip;
}

void ShiftBar::paintEvent(QPaintEvent*) {
    if (keyboardInset_ > 0) return;
    QPainter p(this);
    const auto& s = AppThemeContext::scheme(this);
    p.fillRect(rect(), s.surfaceContainer);
    p.fillRect(QRect(0, 0, width(), 1), s.outlineVariant);
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 2));
        // The top is inset by 2 where the other sides have 1: the 2-wide pen centred there covers
        // rows 1 and 2 and leaves the divider on row 0 visible.
        p.drawRect(QRectF(rect()).adjusted(1, 2, -1, -1));
    }
}

void ShiftBar::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        // These keys do the same as a tap on the strip and end here; others go on to the base
        // class.
        openShiftPanel();
        return;
    }
    PanelView::keyPressEvent(e);
}

void ShiftBar::mouseReleaseEvent(QMouseEvent* e) {
    // A press that is dragged off the bar before release opens nothing. An enabled close-out
    // button accepts its own mouse events, so clicking it does not open the sheet too.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openShiftPanel();
    PanelView::mouseReleaseEvent(e);
}

void ShiftBar::openShiftPanel() {
    // Repeated taps or key presses must not stack a second shift sheet on the open one.
    if (shiftSheet_ && shiftSheet_->isOpen()) return;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("logsheet.shift_sheet"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* panel = new ShiftPanel(c_, flows_);
    panel->setObjectName(QStringLiteral("panel.shift"));
    panel->rebuildNow();
    // The panel takes the spare height and the dock keeps its own below it. Both work on the same
    // controller and flows as the bar.
    v->addWidget(panel, 1);
    v->addWidget(new CloseOutDock(c_, flows_));
    ModalSheet::Options o;
    o.heightFraction = kShiftSheet;
    auto* sheet = new ModalSheet(content, this, o);
    shiftSheet_ = sheet;
    sheet->open();
}

// The caller supplies the content and two callbacks: one tells whether the selection the sheet was
// opened for still stands, the other clears it.
void ShiftBar::openSelection(QWidget* content, std::function<bool()> stillSelected, std::function<void()> clear) {
    sheetOpen_ = true;
    ModalSheet::Options o;
    o.heightFraction = kSelectionSheet;
    auto* sheet = new ModalSheet(content, this, o);
    selection_ = sheet;
    QPointer<ShiftBar> self = this;
    QObject::connect(sheet, &ModalSurface::closed, this, [self, stillSelected, clear] {
        if (!self) return;
        // The flag has to drop before clear() runs: clearing leads back to onTruck() or onUnit()
        // without an id, which would otherwise dismiss the sheet that is just closing.
        self->sheetOpen_ = false;
        // If the sheet was opened for T1 and the selection has since moved to T2, closing it
        // leaves T2 selected.
        if (stillSelected()) clear();
    });
    sheet->open();
}

void ShiftBar::onTruck(const std::optional<QString>& truckId) {
    auto& c = c_;
    if (!truckId) {
        // The selection was cleared: close our own sheet, never whatever is on top.
        if (sheetOpen_ && selection_) selection_->dismiss();
        return;
    }
    // One selection sheet at a time, for trucks and units alike; a new id that arrives while one
    // is open does not open another.
    if (sheetOpen_) return;
    auto* panel = new TruckPanel(c, *truckId, flows_);
    panel->setObjectName(QStringLiteral("panel.truck.") + *truckId);
    panel->rebuildNow();
    // Copied because the callback runs when the sheet closes, after the reference passed in may
    // have ended.
    const QString id = *truckId;
    openSelection(
        panel, [&c, id] { return c.selectedTruck() && *c.selectedTruck() == id; },
        [&c] { c.selectTruck(std::nullopt); });
}

void ShiftBar::onUnit(const std::optional<QString>& unitId) {
    auto& c = c_;
    if (!unitId) {
        if (sheetOpen_ && selection_) selection_->dismiss();
        return;
    }
    if (sheetOpen_) return;
    auto* panel = new UnitLogPanel(c, flows_);
    panel->setObjectName(QStringLiteral("panel.unit"));
    panel->rebuildNow();
    // The panel is not given the id; it serves only to tell, on closing, whether the same unit is
    // still selected.
    const QString id = *unitId;
    openSelection(
        panel, [&c, id] { return c.selectedUnit() && *c.selectedUnit() == id; },
        [&c] { c.selectUnit(std::nullopt); });
}

}  // namespace qrd
