/*
 * Builds the board card, its header and its one-line empty state out of widgets the caller hands
 * over. A card stacks header, subtitle, content and footer in one body column and puts that body
 * into a plain panel or, given an action, into a tappable surface. The header has no layout: it
 * positions title and trailing element itself, and its measuring and placing share the same
 * helpers so that they agree. Later changes go through the setters, which reuse the existing title
 * and subtitle labels where they can.
 */
#include "app/components/cards/dash_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/cards/card_tap.h"
#include "app/components/cards/card_text.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/common/section_card.h"
#include "app/components/icons/app_icons.h"
#include "app/core/perf.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {
constexpr int kBarGap = 10;   // title and trailing on one line
constexpr int kLineGap = 8;   // trailing under the title
}  // namespace

// ---- header ----

CardHeader::CardHeader(Options o, QWidget* parent) : QWidget(parent), o_(o) {
    setObjectName(QStringLiteral("card.header"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Either a title line is given or titleText_ is made, so titleWidget() has something to
    // return, and a null titleText_ tells the other methods that a foreign widget stands there.
    if (o_.titleLine) {
        o_.titleLine->setParent(this);
    } else {
        titleText_ = new LineLimitedText(o_.title, 2, this);
        titleText_->setObjectName(QStringLiteral("card.title"));
        const auto& t = AppThemeContext::of(this);
        AppTheme::styleText(titleText_, t.textTheme.titleMedium,
                            t.textTheme.titleMedium.color.value_or(t.scheme.onSurface));
    }
    if (o_.trailing) o_.trailing->setParent(this);
    place();
}

QWidget* CardHeader::titleWidget() const {
    return o_.titleLine ? o_.titleLine : static_cast<QWidget*>(titleText_);
}

void CardHeader::setTitle(const QString& title) {
    // Stored even when a title line is shown, so title() reports the new text although nothing on
    // screen changes.
    o_.title = title;
    if (!titleText_ || titleText_->text() == title) return;
    titleText_->setText(title);
    updateGeometry();
    // A new title may leave the header's size as it was, and then no resize event comes to move
    // the parts.
    place();
}

void CardHeader::setTrailing(QWidget* trailing) {
    // Without this check, passing the current element again would delete the very widget being
    // set.
    if (trailing == o_.trailing) return;
    // The old element goes at once, so this must not be called from one of that element's own
    // event handlers.
    delete o_.trailing;
    o_.trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        // A child given to a parent that is already visible stays hidden until it is shown, and
        // there is no layout here to do it.
        trailing->show();
    }
    updateGeometry();
    place();
}

bool CardHeader::trailingBelow(int width) const {
    if (!o_.trailing) return false;
    const int title = titleText_ ? titleText_->naturalWidth() : titleWidget()->sizeHint().width();
    // A title of 200 and a trailing element of 80 need 200 + 10 + 80 = 290: at 290 they share a
    // line, at 289 the element moves below.
    return title + kBarGap + o_.trailing->sizeHint().width() > width;
}

int CardHeader::titleHeight(int width) const {
    QWidget* t = titleWidget();
    // A width of 0, as in a header squeezed to nothing, is asked as 1.
    if (t->hasHeightForWidth()) return t->heightForWidth(std::max(1, width));
    return t->sizeHint().height();
}

// Follows the same cases as place(); change the two together. A title 24 high and a trailing
// element 30 high need 24 + 8 + 30 = 62 when stacked, and the minimum of 38 when side by side.
int CardHeader::heightForWidth(int width) const {
    if (!o_.trailing) return std::max(kMinHeight, titleHeight(width));
    const int trailingH = o_.trailing->sizeHint().height();
    if (trailingBelow(width)) return std::max(kMinHeight, titleHeight(width) + kLineGap + trailingH);
    const int titleW = width - kBarGap - o_.trailing->sizeHint().width();
    return std::max({kMinHeight, titleHeight(titleW), trailingH});
}

QSize CardHeader::sizeHint() const {
    // The cap keeps a long title from asking for its whole length. A natural width of 500 with a
    // trailing element of 80 gives 360 + 10 + 80 = 450, where the two do not fit side by side, so
    // the height is that of the stacked form.
    int w = titleText_ ? std::min(titleText_->naturalWidth(), 360) : titleWidget()->sizeHint().width();
    if (o_.trailing) w += kBarGap + o_.trailing->sizeHint().width();
    return {w, heightForWidth(w)};
}

QSize CardHeader::minimumSizeHint() const {
    // The title counts for nothing here since it can wrap and be cut, while the trailing element
    // keeps its width.
    const int w = o_.trailing ? o_.trailing->sizeHint().width() : 0;
    return {w, kMinHeight};
}

void CardHeader::resizeEvent(QResizeEvent*) { place(); }

bool CardHeader::event(QEvent* event) {
    // Qt posts this request when a visible child's size hint changes; with no layout to answer it,
    // the header places its parts again itself.
    if (event->type() == QEvent::LayoutRequest) place();
    return QWidget::event(event);
}

// In 300 by 38, a title 200 by 24 and a trailing element 80 by 30 give the title a width of 300 -
// 10 - 80 = 210 at y 7, and put the element at x 220, y 4. The lower bound of 0 on the tops means
// that a header too short for its parts loses their bottom, not their top.
void CardHeader::place() {
    const int w = width();
    const int h = height();
    QWidget* title = titleWidget();
    if (!o_.trailing) {
        const int th = titleHeight(w);
        title->setGeometry(0, std::max(0, (h - th) / 2), w, th);
        return;
    }
    const QSize ts = o_.trailing->sizeHint();
    if (trailingBelow(w)) {
        const int th = titleHeight(w);
        const int total = th + kLineGap + ts.height();
        const int top = std::max(0, (h - total) / 2);
        title->setGeometry(0, top, w, th);
        o_.trailing->setGeometry(0, top + th + kLineGap, std::min(w, ts.width()), ts.height());
        return;
    }
    const int titleW = std::max(0, w - kBarGap - ts.width());
    const int th = titleHeight(titleW);
    title->setGeometry(0, std::max(0, (h - th) / 2), titleW, th);
    o_.trailing->setGeometry(w - ts.width(), std::max(0, (h - ts.height()) / 2), ts.width(), ts.height());
}

// ---- card ----

DashCard::DashCard(Options o, QWidget* parent) : QWidget(parent), onTap_(std::move(o.onTap)) {
    Perf::note(QStringLiteral("build DashCard ") + o.key);
    if (!o.key.isEmpty()) setObjectName(o.key);
    // The frame first, then the parts inside it: a part placed into a card
    // that already stands in its frame takes its style once, where built the
    // other way round every part would take it again with each box around it.
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The action was moved out of `o` in the initialiser, so the code below has to test onTap_,
    // not o.onTap.
    if (!onTap_) {
        PanelCardOptions frame;
        // Pairs with the padding of 16 given to the tappable surface at the end; keep the two
        // equal.
        frame.inset = 16;
        outer->addWidget(new PanelCard(body, frame));
    }
    header_ = new CardHeader({.title = o.title, .titleLine = o.titleLine, .trailing = o.trailing}, body);
    v->addWidget(header_);
    // A box of its own holds the subtitle's place between header and content, so setSubtitle can
    // add or drop the label later without counting positions in the column.
    subtitleBox_ = new QVBoxLayout;
    subtitleBox_->setContentsMargins(0, 0, 0, 0);
    subtitleBox_->setSpacing(0);
    v->addLayout(subtitleBox_);
    if (o.subtitleLine) {
        subtitleLine_ = o.subtitleLine;
        subtitleBox_->setContentsMargins(0, 2, 0, 0);
        subtitleBox_->addWidget(subtitleLine_);
    } else {
        setSubtitle(o.subtitle);
    }
    children_ = o.children;
    // Null entries are dropped first, so a list of nothing but nulls adds no spacing, and
    // children() returns the cleaned list.
    children_.removeAll(nullptr);
    if (!children_.isEmpty()) {
        v->addSpacing(12);
        for (QWidget* c : children_) v->addWidget(c);
    }
    // Takes up spare height when the card is taller than its parts, which pushes the footer to the
    // bottom edge.
    v->addStretch(1);
    if (o.footer) {
        footer_ = o.footer;
        v->addSpacing(10);
        const auto& t = AppThemeContext::of(this);
        const QColor muted = t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
        // The footer's own text takes the caption style unless it chose one.
        if (footer_->property("qrdInk").isNull()) AppTheme::styleText(footer_, t.text.caption, muted);
        v->addWidget(footer_);
    }
    // A tappable card's surface comes last, as the keyboard's order has it:
    // the surface, then what it holds.
    if (onTap_) {
        outer->addWidget(new CardTap(body, {.onTap = onTap_, .radius = 16, .framed = true,
                                            .padding = QMargins(16, 16, 16, 16)}));
    }
}

std::optional<QString> DashCard::subtitleText() const {
    if (!subtitle_) return std::nullopt;
    return subtitle_->text();
}

void DashCard::setSubtitle(const std::optional<QString>& subtitle) {
    if (subtitleLine_) return;  // a subtitle line stands in its place
    // No value removes the label, and the margin of 2 goes with it so that the box takes no
    // height. An empty string is still a value and keeps or makes a label.
    if (!subtitle) {
        if (subtitle_) {
            delete subtitle_;
            subtitle_ = nullptr;
            subtitleBox_->setContentsMargins(0, 0, 0, 0);
        }
        return;
    }
    if (subtitle_) {
        if (subtitle_->text() != *subtitle) subtitle_->setText(*subtitle);
        return;
    }
    const auto& t = AppThemeContext::of(this);
    subtitle_ = cardText(*subtitle, t.textTheme.bodySmall, t.textTheme.bodySmall.color.value_or(t.scheme.onSurfaceVariant),
                         true);
    subtitle_->setObjectName(QStringLiteral("card.subtitle"));
    subtitleBox_->setContentsMargins(0, 2, 0, 0);
    // The layout gives the label its parent and shows it if the card is already visible, so no
    // show() is needed as in CardHeader::setTrailing.
    subtitleBox_->addWidget(subtitle_);
}

// ---- empty line ----

CardEmptyLine::CardEmptyLine(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(o_.key.isEmpty() ? QStringLiteral("card.empty") : o_.key);
    // Needs o_ to be set already, since colour() reads the tone from it; icon and text share the
    // result.
    const QColor c = colour();
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    if (o_.icon) {
        // The name is put into the path: "check_circle" becomes assets/icons/ui/check_circle.svg.
        auto* icon = new ConIcon(QStringLiteral("assets/icons/ui/%1.svg").arg(*o_.icon), 20, c, line);
        icon->setObjectName(QStringLiteral("card.empty.icon"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addSpacing(8);
    }
    label_ = cardText(o_.text, AppThemeContext::of(this).textTheme.bodyMedium, c, true);
    label_->setObjectName(QStringLiteral("card.empty.text"));
    // Lets a click on the text fall through to what lies beneath, so the tappable surface gets it.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label_, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Without an action the bare line is added, which leaves no stop for Tab. o_ keeps its own
    // copy of the action because tappable() reads it.
    if (o_.onTap) outer->addWidget(new CardTap(line, {.onTap = o_.onTap, .radius = 12}));
    else outer->addWidget(line);
}

QString CardEmptyLine::text() const { return label_->text(); }

void CardEmptyLine::setText(const QString& text) {
    o_.text = text;
    if (label_->text() != text) label_->setText(text);
}

QColor CardEmptyLine::colour() const {
    return o_.tone == CardEmptyTone::positive ? AppThemeContext::appColors(this).good
                                              : AppThemeContext::scheme(this).onSurfaceVariant;
}

}  // namespace qrd
