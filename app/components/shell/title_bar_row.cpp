// The title bar's rows; the caption strip lives in app_title_bar.cpp.
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/components/common/logo_mark.h"
#include "app/components/common/mark_slot.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/components/shell/app_title_bar.h"
#include "app/components/shell/shell_icons.h"
#include "app/components/shell/title_bar_controls.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// sizeHint() and paintEvent() both take their font from here, so the width asked for is measured
// with the same size, weight and letter spacing that is painted.
QFont wordmarkFont() {
    QFont f(kInterFamily);
    f.setPixelSize(13);  // 12.5 px drawn at the nearest whole pixel size
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return f;
}

// "QRD": ellipsis in the wide row; in the compact row hidden under 48 px
// and faded at its end when cut.
class Wordmark : public QWidget {
public:
    Wordmark(QString text, bool compact, QWidget* parent) : QWidget(parent), text_(std::move(text)), compact_(compact) {
        setObjectName(QStringLiteral("titlebar.wordmark"));
        // With no minimum and an expanding policy the layout may squeeze the wordmark below its
        // text width; paintEvent() then elides, fades or hides it.
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // Depends on the current width, so a compact wordmark can come and go as the row is resized,
    // while the wide one is always painted.
    bool shown() const { return !compact_ || AppTitleBar::wordmarkFits(width()); }
    QSize sizeHint() const override {
        // int() drops the fraction of the advance and the 2 px make up for it: 40.7 becomes 42, so
        // text at its hinted width is not cut.
        return {int(QFontMetricsF(wordmarkFont()).horizontalAdvance(text_)) + 2, 20};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!shown()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont f = wordmarkFont();
        QFontMetricsF fm(f);
        p.setFont(f);
        const QColor c = AppThemeContext::scheme(this).onSurface;
        // drawText() with a point takes the baseline, not the top. With a height of 20, a font
        // height of 16 and an ascent of 12 it lands at 2 + 12 = 14.
        const double y = (height() - fm.height()) / 2 + fm.ascent();
        if (!compact_) {
            p.setPen(c);
            p.drawText(QPointF(0, y), fm.elidedText(text_, Qt::ElideRight, width()));
            return;
        }
        const double w = fm.horizontalAdvance(text_);
        if (w <= width()) {
            p.setPen(c);
        } else {
            // The fade covers the last 16 px: at a width of 60 it runs from 44 to 60, and text
            // left of 44 keeps the solid colour. The end stop has the same red, green and blue
            // with alpha 0.
            QLinearGradient g(width() - 16, 0, width(), 0);
            g.setColorAt(0, c);
            g.setColorAt(1, QColor(c.red(), c.green(), c.blue(), 0));
            p.setPen(QPen(QBrush(g), 1));
        }
        p.drawText(QPointF(0, y), text_);
    }

private:
    QString text_;
    bool compact_;
};

}  // namespace

AppTitleBar::AppTitleBar(Params params, QWidget* parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("titlebar"));
    const bool dark = AppThemeContext::scheme(parent ? parent : this).brightness == Brightness::dark;
    if (p_.window) {
        auto* strip = new WindowCaptionStrip(p_.title, *p_.window);
        strip->setColours(dark ? CaptionColours::dark() : CaptionColours::light());
        caption_ = strip;
    } else {
        // Without a window an empty widget of the strip's height stands in, so the row below keeps
        // its offset.
        caption_ = new QWidget;
        caption_->setFixedHeight(WindowCaptionStrip::stripHeight);
    }
    inner_ = new QWidget;
    auto* innerBox = new QVBoxLayout(inner_);
    innerBox->setContentsMargins(0, 0, 0, 0);
    innerBox->setSpacing(0);
    rowHost_ = new QWidget;
    rowHost_->setFixedHeight(rowHeight);
    auto* rowBox = new QVBoxLayout(rowHost_);
    rowBox->setContentsMargins(0, 0, 0, 0);
    bottomHost_ = new QWidget;
    auto* bottomBox = new QVBoxLayout(bottomHost_);
    bottomBox->setContentsMargins(12, 0, 12, 6);
    bottomHost_->hide();
    innerBox->addWidget(rowHost_);
    innerBox->addWidget(bottomHost_);
    auto* bar = new FloatingBar(inner_, QMargins(12, 0, 12, 0), !p_.compact);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(caption_);
    column->addWidget(bar);
    // Needs rowHost_ and its layout, which buildRow() adds the new row to.
    buildRow();
    setFixedHeight(preferredHeight());
}

// The bottom part counts only while a bottom widget is set, and setBottom() gives bottomHost_ the
// same p_.bottomHeight. Changing one without the other would cut the bottom widget or leave a gap.
int AppTitleBar::preferredHeight() const { return kHeight + (bottom_ ? p_.bottomHeight : 0); }

void AppTitleBar::setParams(Params params) {
    // The row's widgets take their values at construction, so new params reach them by building
    // the row again.
    p_ = std::move(params);
    buildRow();
}

void AppTitleBar::setBottom(QWidget* bottom) {
    // The same widget again is a no-op, but null always goes on, so that bottomHost_ gets hidden.
    if (bottom_ == bottom && bottom) return;
    // The old widget is let go only if it still sits in bottomHost_; one that has moved to another
    // parent is left alone. Once detached it has no parent and is not deleted here, so its owner
    // must see to that.
    if (bottom_ && bottom_->parentWidget() == bottomHost_) {
        bottom_->hide();
        bottom_->setParent(nullptr);
    }
    bottom_ = bottom;
    if (bottom_) {
        bottomHost_->layout()->addWidget(bottom_);
        bottom_->show();
        bottomHost_->setFixedHeight(p_.bottomHeight);
        bottomHost_->show();
    } else {
        bottomHost_->hide();
    }
    setFixedHeight(preferredHeight());
}

void AppTitleBar::buildRow() {
    // deleteLater() rather than delete, because a callback from a button in the old row may be
    // what led here, and that button must outlive its own click.
    if (row_) row_->deleteLater();
    row_ = new QWidget;
    row_->setObjectName(p_.compact ? QStringLiteral("titlebar.row.compact") : QStringLiteral("titlebar.row"));
    const auto& s = AppThemeContext::scheme(this);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    if (p_.onMenu) {
        // The button keeps its own copy of the callback, so it does not depend on p_, which
        // setParams() replaces.
        auto fn = p_.onMenu;
        row->addWidget(new RoundIconButton(shellIcon(QStringLiteral("menu"), 17, s.onSurfaceVariant),
                                           [fn] { fn(); }, QStringLiteral("Menu")));
    }
    row->addWidget(new MarkSlot(new LogoMark(32)));
    // The one item with a stretch factor: it takes the spare width and pushes what follows to the
    // right end.
    row->addWidget(new Wordmark(p_.title, p_.compact, row_), 1);
    if (!p_.compact) {
        row->addWidget(new SyncPill(p_.syncState, p_.pending));
        if (p_.site) row->addWidget(new SiteSwitcher(p_.sites, *p_.site, p_.onSite));
        row->addWidget(new AlertsButton(p_.unread, p_.onAlerts));
        auto* search = new RoundIconButton(shellIcon(QStringLiteral("search"), 17, s.onSurfaceVariant), [] {},
                                           QStringLiteral("Search"));
        search->setObjectName(QStringLiteral("titlebar.search"));
        row->addWidget(search);
    } else {
        row->addWidget(new AlertsButton(p_.unread, p_.onAlerts));
        auto* more = new MoreMenu([] {}, p_.sites, p_.site, p_.onSite);
        more->setQuitOffer(p_.quit);
        row->addWidget(more);
    }
    auto* avatar = new AvatarMenu(p_.onProfile, p_.onSettings, p_.onSignOut, p_.account);
    avatar->setQuitOffer(p_.quit);
    row->addWidget(avatar);
    // Gives the row its parent. The controls made without one already belong to row_ through its
    // layout, so deleting row_ deletes them too.
    rowHost_->layout()->addWidget(row_);
}

}  // namespace qrd
