/*
 * Sizes and draws small board pieces to the room they get. The arithmetic sits in free functions,
 * and the widgets feed them measured widths and heights. A badge paints its hidden chip at the
 * scale its cell leaves. The row-limited card works as a loop: it has its builder make a card,
 * hears the laid-out height back through a wrapper, and on overflow queues a rebuild with one row
 * fewer until the card fits or one row is left.
 */
#include "app/modules/dashboard/views/boards/mine_manager_elements.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/views/board_frame.h"
#include "app/modules/dashboard/views/boards/board_kit.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace mine_manager_elements {

// A 200 px cell with a 90 px caption leaves 200 - 40 - 90 - 1 = 69 px. A caption wider than the
// cell gives 0, not a negative limit.
double badgeLimit(double cellWidth, double labelWidth) { return std::max(0.0, cellWidth - 40 - labelWidth - 1); }

// In 69 px, a chip 92 px wide is drawn at 69 / 92 = 0.75, while one 50 px wide stays at 1. A chip
// without width returns early, which avoids a division by zero.
double badgeScale(double limit, double chipWidth) {
    if (chipWidth <= 0) return 1;
    return std::clamp(limit / chipWidth, 0.0, 1.0);
}

QString lossText(double lossBcm) { return QStringLiteral("est. loss ") + Fmt::bcm(lossBcm) + QStringLiteral(" BCM"); }

// With a budget of 300, a card 300.4 high keeps its rows, and one 301 high goes from 3 rows to 2.
// While a step is pending the answer is none, so several layouts of the same card cannot queue
// several steps.
std::optional<int> fewerRows(std::optional<double> budget, double natural, int rows, bool pending) {
    if (!budget || pending || rows <= 1 || natural <= *budget + 0.5) return std::nullopt;
    return rows - 1;
}

}  // namespace mine_manager_elements

namespace mme = mine_manager_elements;

// ---- the tile badge ----

TileBadge::TileBadge(QString label, QWidget* chip, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), chip_(chip) {
    // The chip is drawn scaled, never shown on its own.
    chip_->setParent(nullptr);
    chip_->setAttribute(Qt::WA_DontShowOnScreen);
    // The chip is not shown, so its style is applied here; otherwise the size hint on the next
    // line could be measured with unstyled fonts and margins.
    chip_->ensurePolished();
    chip_->resize(chip_->sizeHint());
}

// The constructor took the chip's parent away, so Qt's deletion of children does not reach it; the
// badge owns it and deletes it here.
TileBadge::~TileBadge() { delete chip_; }

// The caption is measured in upper case and in the theme's caption font. A change to how the
// header writes its caption has to be matched here, or the badge gets the wrong room.
std::optional<double> TileBadge::limit() const {
    const std::optional<double> cell = BoardCellScope::widthOf(const_cast<TileBadge*>(this));
    if (!cell) return std::nullopt;
    QFont font = AppThemeContext::appText(this).caption.font();
    const QFontMetricsF fm(font);
    return mme::badgeLimit(*cell, fm.horizontalAdvance(label_.toUpper()));
}

double TileBadge::scale() const {
    const std::optional<double> room = limit();
    return room ? mme::badgeScale(*room, chip_->sizeHint().width()) : 1.0;
}

// Only the width shrinks. A chip of 92 by 20 at 0.75 asks for 69 by 20, so the header keeps its
// height whatever the scale, and paintEvent centres the lower drawing in it.
QSize TileBadge::sizeHint() const {
    const QSize chip = chip_->sizeHint();
    const double s = scale();
    return {int(std::ceil(chip.width() * s)), chip.height()};
}

bool TileBadge::event(QEvent* event) {
    // The size hint depends on the cell's width, which is not part of this widget's own geometry.
    // Without this the layout would keep the old hint and the chip its old scale.
    if (event->type() == BoardCellScope::widthEvent()) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

void TileBadge::paintEvent(QPaintEvent*) {
    const double s = scale();
    if (s <= 0) return;
    const QSize chip = chip_->sizeHint();
    chip_->resize(chip);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = chip.width() * s;
    const double h = chip.height() * s;
    // The offset is in the badge's own pixels, so it has to come before the scaling. In a badge of
    // 80 by 20, a chip drawn at 69 by 15 starts 11 px in and 2.5 px down.
    p.translate(width() - w, (height() - h) / 2);
    p.scale(s, s);
    // DrawChildren alone leaves out the window background, which the chip would otherwise paint as
    // a parentless widget.
    chip_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
}

// ---- the downtime pair ----

DowntimePair::DowntimePair(Params params, QWidget* parent) : QWidget(parent) {
    const auto& t = AppThemeContext::of(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    label_ = new QLabel(params.label.toUpper());
    label_->setObjectName(QStringLiteral("downtimePair.label"));
    label_->setTextFormat(Qt::PlainText);
    label_->setMinimumWidth(0);
    // The label's text does not count towards the pair's width, so a long category name is cut off
    // instead of widening its column.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    AppTheme::styleText(label_, t.text.overline, t.scheme.onSurfaceVariant);
    v->addWidget(label_);
    v->addSpacing(4);
    // The skeleton bar takes the figure's object name, so a lookup by figureKey finds a widget in
    // both states. The early return leaves figure_ and loss_ null.
    if (params.loading) {
        auto* bar = new SkeletonLine(t.text.kpiFigure, 0.55);
        bar->setObjectName(params.figureKey);
        v->addWidget(bar);
        v->addSpacing(2);
        v->addWidget(new SkeletonLine(t.text.caption, 0.8));
        return;
    }
    figure_ = new QLabel(downtime_bits::downForMinutes(params.minutes));
    figure_->setObjectName(params.figureKey);
    figure_->setTextFormat(Qt::PlainText);
    AppTheme::styleText(figure_, t.text.kpiFigure, t.scheme.onSurface);
    v->addWidget(figure_, 0, Qt::AlignLeft);
    v->addSpacing(2);
    loss_ = new QLabel(mme::lossText(params.lossBcm));
    loss_->setObjectName(QStringLiteral("downtimePair.loss"));
    loss_->setTextFormat(Qt::PlainText);
    loss_->setWordWrap(true);
    AppTheme::styleText(loss_, t.text.caption, t.scheme.onSurfaceVariant);
    v->addWidget(loss_);
}

// ---- the day confirmation ----

ConfirmDay::ConfirmDay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dash.confirmDay"));
    const auto& t = AppThemeContext::of(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* buttons = new QWidget;
    auto* wrap = new WrapLayout(8, buttons);
    auto* confirm = new QPushButton(QStringLiteral("Confirm day"));
    confirm->setObjectName(QStringLiteral("dash.confirmDay.confirm"));
    AppTheme::setRole(confirm, "filled");
    auto* back = new QPushButton(QStringLiteral("Return"));
    back->setObjectName(QStringLiteral("dash.confirmDay.return"));
    AppTheme::setRole(back, "outlined");
    for (QPushButton* b : {confirm, back}) {
        b->setEnabled(false);
        wrap->addWidget(b);
    }
    v->addWidget(buttons);
    v->addSpacing(6);
    auto* reason = new QLabel(mme::kConfirmReason);
    reason->setObjectName(QStringLiteral("dash.confirmDay.reason"));
    reason->setWordWrap(true);
    AppTheme::styleText(reason, t.text.caption, t.scheme.onSurfaceVariant);
    v->addWidget(reason);
}

// ---- rows that fit ----

namespace {

// The card at the height its width asks for: a card's least size is worked
// out at its narrowest (its wrapped texts at their tallest), which would
// count as its height here and shed rows that fit.
class CardHeight final : public QWidget {
public:
    explicit CardHeight(QWidget* card) : card_(card) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        card_->setParent(this);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return card_->hasHeightForWidth() ? card_->heightForWidth(width) : card_->sizeHint().height();
    }
    QSize sizeHint() const override { return card_->sizeHint(); }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override { card_->setGeometry(rect()); }
    bool event(QEvent* e) override {
        // The card asked for another size: so does this.
        if (e->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(e);
    }

private:
    QWidget* card_;
};

}  // namespace

RowsThatFit::RowsThatFit(std::optional<double> height, qint64 signature, Builder builder, QWidget* parent)
    : QWidget(parent), height_(height), signature_(signature), builder_(std::move(builder)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    build();
}

// The builder is replaced and run on every call, since it may carry new figures under the same
// signature. The row count survives when signature and budget are equal: a card already down to 2
// rows is rebuilt with 2 and does not start over at 3.
void RowsThatFit::setInputs(std::optional<double> height, qint64 signature, Builder builder) {
    builder_ = std::move(builder);
    const bool again = signature != signature_ || height != height_;
    signature_ = signature;
    height_ = height;
    if (again) {
        // A step queued for the old content or budget does not count for the new.
        rows_ = 3;
        ++generation_;
    }
    build();
}

void RowsThatFit::build() {
    // The card made anew takes the keyboard back where it was in the old one.
    QWidget* old = shown_;
    const QString had = old ? focusedNameIn(old) : QString();
    // Without a builder, or when it returns null, this stays null: nothing is shown, and the old
    // card is still deleted below.
    shown_ = nullptr;
    card_ = builder_ ? builder_(rows_) : nullptr;
    ++builds_;
    if (card_) {
        auto* measured = new CardHeight(card_);
        // Only the budgeted form reports its height to laidOut. Without a budget nothing sheds
        // rows and the card keeps the count it was built with.
        if (height_) {
            shown_ = new NaturalHeight(measured, height_, [this](double natural) { laidOut(natural); }, this);
        } else {
            measured->setParent(this);
            shown_ = measured;
        }
        // No layout manages this widget, so the geometry is set by hand. The explicit show is
        // needed because a child added to a visible parent stays hidden.
        shown_->setGeometry(rect());
        shown_->show();
        if (!had.isEmpty()) restoreFocusByName(shown_, had, old);
    }
    // The old card goes last, because the focus hand-over above still reads it.
    delete old;
    updateGeometry();
}

// The report arrives while the card is being laid out, and build() deletes that card, so the step
// waits for the event loop. With a budget of 300, a card 340 high at 3 rows and 310 at 2 takes two
// such steps and stays at 1, whatever its height then.
void RowsThatFit::laidOut(double natural) {
    if (!mme::fewerRows(height_, natural, rows_, pending_)) return;
    pending_ = true;
    // After the frame: one row fewer, if the card is still here.
    QTimer::singleShot(0, this, [this, generation = generation_] {
        // Cleared before the generation check: a step dropped as outdated would otherwise leave
        // the flag set, and no later overflow could shed a row.
        pending_ = false;
        if (generation != generation_) return;
        rows_ = std::max(1, rows_ - 1);
        build();
    });
}

int RowsThatFit::heightForWidth(int width) const { return board_frame::heightAt(shown_, width); }

QSize RowsThatFit::sizeHint() const {
    // A height needs some width to be worked out at; 300 stands in while the widget has none.
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

void RowsThatFit::resizeEvent(QResizeEvent*) {
    if (shown_) shown_->setGeometry(rect());
}

bool RowsThatFit::event(QEvent* e) {
    // The card asked for another size: the row lays this out again.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        if (shown_) shown_->setGeometry(rect());
    }
    return QWidget::event(e);
}

}  // namespace qrd
