/*
 * Lays out a sign-in screen from a brand panel and a form column, side by side when wide and
 * stacked when narrow. The constructor builds both arrangements as pages of one stack, but there
 * is a single brand panel and a single form, and applyWidth() moves them into the page that fits.
 * Each resize goes through applyWidth(), which does work only when the arrangement changes. With a
 * window given, the shell also adds a caption strip and a resize shim, and follows the window's
 * maximised state.
 */
#include "app/components/auth/auth_shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/components/auth/auth_fields.h"
#include "app/components/common/logo_mark.h"
#include "app/components/common/motion_x.h"
#include "app/components/shell/app_title_bar.h"
#include "app/platform/desktop/desktop_window.h"
#include "app/platform/desktop/window_port.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace auth_shell {

// Dot centres start half a step in and repeat every 26: a panel of 52 x 30 gets (13, 13) and (39,
// 13). A side of 13 or less gives an empty list.
QList<QPointF> dotGrid(const QSizeF& panel) {
    QList<QPointF> dots;
    for (double y = 13; y < panel.height(); y += 26) {
        for (double x = 13; x < panel.width(); x += 26) dots << QPointF(x, y);
    }
    return dots;
}

}  // namespace auth_shell

namespace {

const QString kName1 = QStringLiteral("Quarry Run");
const QString kName2 = QStringLiteral("Daybook");
const QString kTag1 = QStringLiteral("Hourly production capture \u00b7 shift close-out \u00b7");
const QString kTag2 = QStringLiteral("plan versus actual \u00b7 works offline, syncs when it can");

QFont interFont(double px, int weight, double spacing = 0) {
    return TextStyle{weight, px, px, spacing, false, {}}.font();
}

// The fonts and unscaled measure of the brand text. size() adds up the same tile, gaps and lines
// that AuthBrandPanel::paintEvent() steps through, so a change to one must be made in the other or
// the block will sit off centre or overflow.
struct BrandBlock {
    QFont code = interFont(15, 700, 2.0);
    QFont name = interFont(28, 600, -0.5);
    QFont tag = interFont(12.5, 400);
    double nameLine = 28 * 1.2;
    double tagLine = 12.5 * 1.6;

    QSizeF size() const {
        QFontMetricsF n(name), t(tag), c(code);
        const double width = std::max({52.0, c.horizontalAdvance(QStringLiteral("QRD")), n.horizontalAdvance(kName1),
                                       n.horizontalAdvance(kName2), t.horizontalAdvance(kTag1),
                                       t.horizontalAdvance(kTag2)});
        // Tile 52, gap 22, code line, gap 8, two name lines of 33.6, gap 14 and two tag lines of
        // 20: 203.2 plus the height of the code font.
        const double height = 52 + 22 + c.height() + 8 + 2 * nameLine + 14 + 2 * tagLine;
        return {width, height};
    }
};

constexpr int kInset = 36;

// The child outweighs the side stretches 100 to 1, so it takes nearly all the width until it
// reaches its maximum; the stretches then share the rest and keep it in the middle.
QWidget* centred(QWidget* child) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(child, 100);
    row->addStretch(1);
    return holder;
}

}  // namespace

// ---- AuthBrandPanel

AuthBrandPanel::AuthBrandPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("auth.brand"));
    // Promises Qt that paintEvent() covers every pixel, which the full fill there does; without
    // that fill old content would show.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Shrinks the block to fit inside the insets but does not enlarge it. A block 300 wide in a panel
// 222 wide has 222 - 72 = 150 to use, so the scale is at most 0.5. Zero means there is no room at
// all.
double AuthBrandPanel::blockScale() const {
    const QSizeF natural = BrandBlock{}.size();
    const QSizeF room(width() - 2 * kInset, height() - 2 * kInset);
    if (room.width() <= 0 || room.height() <= 0) return 0;
    return std::min({1.0, room.width() / natural.width(), room.height() / natural.height()});
}

void AuthBrandPanel::paintEvent(QPaintEvent*) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    const AppColors& c = AppThemeContext::appColors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), s.primary);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, int(255 * 0.05)));
    for (const QPointF& dot : auth_shell::dotGrid(size())) p.drawEllipse(dot, 1.2, 1.2);

    const BrandBlock block;
    const QSizeF natural = block.size();
    const double scale = blockScale();
    // A panel with no room still gets its fill and dots, as those are painted before this point.
    if (scale <= 0) return;
    // Translate before scaling, so the inset stays 36 real pixels; from here on coordinates are in
    // the unscaled units of BrandBlock.
    p.translate(kInset, height() / 2.0 - natural.height() * scale / 2);
    p.scale(scale, scale);
    // The mark tile.
    p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.15)), 1));
    p.setBrush(QColor(255, 255, 255, int(255 * 0.08)));
    p.drawRoundedRect(QRectF(0.5, 0.5, 51, 51), 14, 14);
    MarkPainter mark = LogoMark::atRest(this);
    // The tile has just been painted above, so the mark must not cover it with its own.
    mark.tileColor = Qt::transparent;
    p.save();
    mark.paint(p, 52);
    p.restore();
    double y = 52 + 22;
    QFontMetricsF cm(block.code);
    p.setFont(block.code);
    p.setPen(c.brand);
    // drawText takes the baseline, so the ascent is added to the top of the line.
    p.drawText(QPointF(0, y + cm.ascent()), QStringLiteral("QRD"));
    y += cm.height() + 8;
    p.setFont(block.name);
    p.setPen(Qt::white);
    QFontMetricsF nm(block.name);
    // Half the difference between line and font height, to centre the text in its line: a font 30
    // high in 33.6 gives 1.8.
    const double nameLead = (block.nameLine - nm.height()) / 2;
    p.drawText(QPointF(0, y + nameLead + nm.ascent()), kName1);
    p.drawText(QPointF(0, y + block.nameLine + nameLead + nm.ascent()), kName2);
    y += 2 * block.nameLine + 14;
    p.setFont(block.tag);
    p.setPen(QColor(255, 255, 255, int(255 * 0.55)));
    QFontMetricsF tm(block.tag);
    const double tagLead = (block.tagLine - tm.height()) / 2;
    p.drawText(QPointF(0, y + tagLead + tm.ascent()), kTag1);
    p.drawText(QPointF(0, y + block.tagLine + tagLead + tm.ascent()), kTag2);
}

// ---- AuthShell

AuthShell::AuthShell(AuthShellOptions o, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("auth.shell"));
    const AppThemeData& theme = AppThemeContext::of(this);
    const QColor muted = theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;

    // The form column.
    form_ = new QWidget;
    form_->setObjectName(QStringLiteral("auth.form"));
    form_->setMaximumWidth(auth_shell::formMaxWidth);
    // Maximum in height stops the form from stretching, so spare room goes to the stretches around
    // it.
    form_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(0);
    if (o.onBack) {
        back_ = new AuthLink(QStringLiteral("Back"), o.onBack, true);
        back_->setObjectName(QStringLiteral("auth.back"));
        column->addWidget(back_, 0, Qt::AlignLeft);
        column->addSpacing(10);
    }
    title_ = new QLabel(o.title);
    title_->setObjectName(QStringLiteral("auth.title"));
    title_->setWordWrap(true);
    AppTheme::styleText(title_, theme.textTheme.headlineMedium, theme.scheme.onSurface);
    column->addWidget(title_);
    column->addSpacing(6);
    auto* subtitle = new QLabel(o.subtitle);
    subtitle->setObjectName(QStringLiteral("auth.subtitle"));
    subtitle->setWordWrap(true);
    AppTheme::styleText(subtitle, theme.textTheme.bodySmall, muted);
    column->addWidget(subtitle);
    column->addSpacing(22);
    // The notice and the children become children of form_ through its layout and are deleted with
    // it.
    if (o.notice) column->addWidget(o.notice);
    column->addSpacing(12);
    for (QWidget* child : o.children) column->addWidget(child);
    // The holder is what applyWidth() moves, so fields keep their text and state when the
    // arrangement changes.
    formHolder_ = centred(MotionX::enter(form_, 0));

    // It has no parent until applyWidth() at the end of the constructor puts it into a layout.
    brand_ = new AuthBrandPanel;

    // Wide: the brand panel beside a scrolling form area.
    auto* wide = new QWidget;
    wideRow_ = new QHBoxLayout(wide);
    wideRow_->setContentsMargins(0, 0, 0, 0);
    wideRow_->setSpacing(0);
    auto* wideScroll = new QScrollArea;
    wideScroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so text wraps and no sideways scrolling is
    // needed.
    wideScroll->setWidgetResizable(true);
    wideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wideForm_ = new QWidget;
    auto* wideColumn = new QVBoxLayout(wideForm_);
    wideColumn->setContentsMargins(0, 0, 0, 0);
    // The content's layout has to be in place before setWidget().
    wideScroll->setWidget(wideForm_);
    wideRow_->addWidget(wideScroll, auth_shell::formShares);

    // Narrow: one scrolling column, the brand panel on top.
    auto* narrowScroll = new QScrollArea;
    narrowScroll->setFrameShape(QFrame::NoFrame);
    narrowScroll->setWidgetResizable(true);
    narrowScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* narrow = new QWidget;
    narrowColumn_ = new QVBoxLayout(narrow);
    narrowColumn_->setContentsMargins(0, 0, 0, 0);
    narrowColumn_->setSpacing(0);
    narrowScroll->setWidget(narrow);
    // The scroll areas let the frame's surface show through (the rule reaches
    // the area and its content, not the fields inside).
    int n = 0;
    for (QWidget* w : QList<QWidget*>{wideScroll, narrowScroll, wideForm_, narrow}) {
        w->setObjectName(QStringLiteral("authScroll%1").arg(n++));
        // setWidget() turns this fill on for the content widget, so the loop has to run after both
        // calls.
        w->setAutoFillBackground(false);
    }
    AppTheme::setRole(wideScroll, "clear");
    AppTheme::setRole(narrowScroll, "clear");
    wideScroll->viewport()->setAutoFillBackground(false);
    narrowScroll->viewport()->setAutoFillBackground(false);

    auto* body = new QWidget;
    bodyStack_ = new QStackedLayout(body);
    // The order matters: applyWidth() selects page 0 for wide and page 1 for narrow.
    bodyStack_->addWidget(wide);
    bodyStack_->addWidget(narrowScroll);

    auto* frame = new QWidget;
    auto* frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(0, 0, 0, 0);
    frameColumn->setSpacing(0);
    if (o.window) {
        auto* caption = new WindowCaptionStrip(QStringLiteral("QRD"), *o.window);
        // Chosen once from the brightness at construction.
        caption->setColours(theme.brightness == Brightness::dark ? CaptionColours::dark() : CaptionColours::light());
        frameColumn->addWidget(caption);
    }
    frameColumn->addWidget(body, 1);
    bottomStrip_ = new QWidget;
    bottomStrip_->setFixedHeight(8);
    bottomStrip_->hide();
    frameColumn->addWidget(bottomStrip_);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(o.window ? new DragToResizeShim(frame, AppTitleBar::windowButtonsWidth) : frame);

    if (o.window) {
        WindowPort* window = o.window;
        // Connected before the state is read below, so later changes arrive as signals on top of
        // that first value.
        connect(window, &WindowPort::maximised, this, [this] { setMaximised(true); });
        connect(window, &WindowPort::unmaximised, this, [this] { setMaximised(false); });
        // Some windows cannot tell whether they are maximised; the bottom strip then stays hidden
        // until a signal comes.
        try {
            setMaximised(window->isMaximised());
        } catch (const WindowFeatureMissing&) {
        }
    }
    // Gives the brand panel and form their first place without waiting for a resize event.
    applyWidth(width());
}

void AuthShell::setMaximised(bool maximised) {
    maximised_ = maximised;
    bottomStrip_->setVisible(maximised);
}

void AuthShell::applyWidth(int width) {
    const bool wide = auth_shell::sideBySide(width);
    // placed_ lets the first call through even if wide_ already holds the right value; after that,
    // resizing within one arrangement costs nothing.
    if (placed_ && wide == wide_) return;
    placed_ = true;
    wide_ = wide;
    // The cast relies on the constructor having given wideForm_ a QVBoxLayout. takeAt() hands over
    // the layout item, and deleting that leaves the widget alive, so the form survives while old
    // stretches go.
    auto* wideColumn = static_cast<QVBoxLayout*>(wideForm_->layout());
    while (wideColumn->count()) delete wideColumn->takeAt(0);
    while (narrowColumn_->count()) delete narrowColumn_->takeAt(0);
    wideRow_->removeWidget(brand_);
    // Lifts the fixed height that the narrow arrangement sets, or the panel would not fill the
    // height when wide.
    brand_->setMinimumHeight(0);
    brand_->setMaximumHeight(QWIDGETSIZE_MAX);
    formHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    if (wide) {
        // Index 0 puts the panel to the left of the scroll area.
        wideRow_->insertWidget(0, brand_, auth_shell::brandShares);
        // Equal stretches above and below centre the form vertically.
        wideColumn->addStretch(1);
        wideColumn->addWidget(formHolder_);
        wideColumn->addStretch(1);
        bodyStack_->setCurrentIndex(0);
    } else {
        brand_->setFixedHeight(auth_shell::brandHeight);
        narrowColumn_->addWidget(brand_);
        formHolder_->layout()->setContentsMargins(20, 20, 20, 20);
        narrowColumn_->addWidget(formHolder_);
        // Takes up the spare height, so panel and form stay at the top.
        narrowColumn_->addStretch(1);
        bodyStack_->setCurrentIndex(1);
    }
}

void AuthShell::resizeEvent(QResizeEvent* e) {
    // Takes the width from the event and settles the arrangement before the base class handles the
    // resize.
    applyWidth(e->size().width());
    QWidget::resizeEvent(e);
}

void AuthShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // This is the surface that shows through the unfilled scroll areas.
    p.fillRect(rect(), AppThemeContext::scheme(this).surface);
}

}  // namespace qrd
