/*
 * Shows the pits as a searchable grid of cards under a toolbar, with a skeleton while loading and
 * a line when there is nothing to list. Signals from the controller lead to one queued render,
 * which works out each visible pit's figures, keeps the card whose figures and rights are
 * unchanged and makes the others again. SitesView holds the cards by pit id, including those a
 * search hides, while the grid places the ones it is handed. A card measures and paints from the
 * same metrics, so its height and its drawing have to change together. Clicks and keys go back to
 * the controller, whose signals bring the next render.
 */
#include "app/modules/sites/views/sites_view.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/components/common/app_dialog.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/ledger.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/icons/app_icons.h"
#include "app/data/services/auth_service.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/views/site_view_parts.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_colours.h"

namespace qrd {

using namespace sites_view;

namespace {

constexpr int kGap = 12;
constexpr int kMargin = 20;


}  // namespace

// ---- the toolbar ----

_Toolbar::_Toolbar(SitesController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("sites.toolbar"));
    const AppThemeData& t = AppThemeContext::of(parent);
    search_ = new AppTextField({.label = QStringLiteral("Search"),
                                .icon = FieldIcon::search,
                                .hint = QStringLiteral("Site code or name"),
                                .onChanged = [this](const QString& text) { controller_.search.set(text); }},
                               this);
    search_->setObjectName(QStringLiteral("sites.search"));
    // The field shows the search the controller keeps, so the list and the field agree.
    search_->lineEdit()->setText(controller_.search());
    // The count and its skeleton share one box, so arrange moves a single widget whichever of the
    // two is showing.
    countBox_ = new QWidget(this);
    auto* countRow = new QHBoxLayout(countBox_);
    countRow->setContentsMargins(0, 0, 0, 0);
    count_ = site_parts::label(countBox_, QString(), t.textTheme.titleSmall, t.scheme.onSurface,
                               QStringLiteral("sites.count"), false);
    countSkeleton_ = new SkeletonBox({68, std::nullopt, 10, 4, false}, countBox_);
    countSkeleton_->setObjectName(QStringLiteral("sites.count.skeleton"));
    countRow->addWidget(count_);
    countRow->addWidget(countSkeleton_, 0, Qt::AlignVCenter);
    countRow->addStretch(1);
    add_ = site_parts::addButton(this, QStringLiteral("Add site"), QStringLiteral("sites.add"), true);
    connect(add_, &QPushButton::clicked, this, [this] { controller_.openEditor(std::nullopt); });
    // The width is not settled yet, so the toolbar starts stacked and resizeEvent switches it when
    // there is room.
    arrange(false);
}

void _Toolbar::arrange(bool oneRow) {
    // The layout is rebuilt just when the form changes; arranged_ lets the first call through,
    // when there is no earlier form to compare with.
    if (arranged_ && oneRow == oneRow_) return;
    arranged_ = true;
    oneRow_ = oneRow;
    // A widget takes no second layout while it has one, so the old one goes first. Deleting a
    // layout leaves its widgets alive, as they belong to the toolbar.
    delete layout();
    if (oneRow) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        search_->setFixedWidth(300);
        row->addWidget(search_, 0, Qt::AlignBottom);
        row->addSpacing(14);
        // The count and the button stand level with the search box, under its label.
        countBox_->setFixedHeight(search_->box()->sizeHint().height());
        row->addWidget(countBox_, 1, Qt::AlignBottom);
        row->addWidget(add_, 0, Qt::AlignBottom);
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        // Lifts the fixed width of 300 set by the one-row form, which pins both minimum and
        // maximum. The height of countBox_ is freed below in the same way.
        search_->setMinimumWidth(0);
        search_->setMaximumWidth(QWIDGETSIZE_MAX);
        column->addWidget(search_);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        countBox_->setMinimumHeight(0);
        countBox_->setMaximumHeight(QWIDGETSIZE_MAX);
        row->addWidget(countBox_, 1, Qt::AlignVCenter);
        row->addWidget(add_, 0, Qt::AlignVCenter);
        column->addLayout(row);
    }
}

void _Toolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At 599 px the toolbar is stacked, at 600 px it is one row.
    arrange(width() >= 600);
}

void _Toolbar::update(int visible, bool loading, bool canAdd) {
    const QString text = site_list::countText(visible);
    // Setters run on a difference alone, so a render that changes nothing here costs no layout.
    // Visibility is asked relative to the toolbar, which gives the right answer while the page
    // itself is hidden.
    if (count_->text() != text) count_->setText(text);
    if (count_->isVisibleTo(this) == loading) count_->setVisible(!loading);
    if (countSkeleton_->isVisibleTo(this) != loading) countSkeleton_->setVisible(loading);
    if (add_->isVisibleTo(this) != canAdd) add_->setVisible(canAdd);
}

// ---- a card's lines ----

namespace {

constexpr int kInset = 16;
constexpr int kFootHeight = 32;

QFont fontOf(const TextStyle& style) { return style.font(); }

TextStyle figuresStyle(const AppThemeData& t) {
    TextStyle figures = site_parts::inkless(t.text.bodyFigure);
    // Smaller than the role's own size, while _ShiftLine::height still takes the role's line
    // height, so the rows keep their spacing.
    figures.size = 12.5;
    return figures;
}

TextStyle factStyle(const AppThemeData& t) {
    TextStyle strong = site_parts::inkless(t.textTheme.bodySmall);
    strong.weight = 600;
    return strong;
}

// Up to two lines of the text at the width, the second cut with an ellipsis.
QStringList twoLines(const QFontMetrics& fm, const QString& text, int width) {
    if (fm.horizontalAdvance(text) <= width) return {text};
    const QStringList words = text.split(QLatin1Char(' '));
    QString first;
    int i = 0;
    for (; i < words.size(); ++i) {
        const QString next = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
        // The first word is taken even when it is too wide, so a line is never left empty and the
        // word is cut with an ellipsis instead. If "North Pit" fits and "North Pit Main" does not,
        // the lines are "North Pit" and "Main".
        if (fm.horizontalAdvance(next) > width && !first.isEmpty()) break;
        first = next;
    }
    if (i >= words.size()) return {fm.elidedText(first, Qt::ElideRight, width)};
    return {fm.elidedText(first, Qt::ElideRight, width),
            fm.elidedText(QStringList(words.mid(i)).join(QLatin1Char(' ')), Qt::ElideRight, width)};
}

// A tag's pill: its text in capitals, an optional dot before it.
struct Tag {
    QString text;
    QColor fill, ink;
    std::optional<QColor> dot;
};

QSize tagSize(const AppThemeData& t, const Tag& tag) {
    const QFontMetrics fm(fontOf(t.text.tag));
    // 8 px on either side of the text, and 11 for a dot: 6 px across and 5 after it. Text 40 px
    // wide makes a pill of 56, or 67 with a dot.
    return {8 + (tag.dot ? 11 : 0) + fm.horizontalAdvance(tag.text) + 8, int(std::ceil(t.text.tag.lineHeight)) + 8};
}

void paintTag(QPainter& p, const AppThemeData& t, const QPoint& at, const Tag& tag) {
    const QSize size = tagSize(t, tag);
    const QRect box(at, size);
    p.setPen(Qt::NoPen);
    p.setBrush(tag.fill);
    p.drawRoundedRect(QRectF(box), 6, 6);
    int x = box.left() + 8;
    if (tag.dot) {
        p.setBrush(*tag.dot);
        p.drawEllipse(QPointF(x + 3, box.center().y() + 0.5), 3, 3);
        x += 11;
    }
    p.setFont(fontOf(t.text.tag));
    p.setPen(tag.ink);
    p.drawText(QRect(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, tag.text);
}

Tag stateTag(const AppThemeData& t, bool active) {
    if (active) return {QStringLiteral("ACTIVE"), t.colors.goodContainer, t.colors.onGoodContainer, std::nullopt};
    return {QStringLiteral("RETIRED"), t.scheme.surfaceContainerHighest, t.scheme.onSurfaceVariant, std::nullopt};
}

Tag setUpTag(const AppThemeData& t) {
    return {QStringLiteral("NEEDS SETTING UP"), t.colors.warnContainer, t.colors.onWarnContainer, t.colors.warn};
}

}  // namespace

// Used by metrics to reserve the rows and by paintFace to step through them, so both agree on a
// row's height.
int _ShiftLine::height(const AppThemeData& t) { return int(std::ceil(t.text.bodyFigure.lineHeight)); }

void _ShiftLine::paint(QPainter& p, const AppThemeData& t, const QRect& row, const QString& label,
                       const QString& value, const QColor& ink) {
    p.setFont(fontOf(t.text.caption));
    p.setPen(t.scheme.onSurfaceVariant);
    p.drawText(QRect(row.left(), row.top(), kLabelColumn, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
               label.toUpper());
    const QFont figures = fontOf(figuresStyle(t));
    p.setFont(figures);
    p.setPen(ink);
    const QRect valueBox(row.left() + kLabelColumn, row.top(), row.width() - kLabelColumn, row.height());
    p.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(figures).elidedText(value, Qt::ElideRight, valueBox.width()));
}

int _Facts::height(const AppThemeData& t) {
    const int line = int(std::ceil(t.textTheme.bodySmall.lineHeight));
    // Three lines with two gaps of 4, whatever the list holds: a line of 16 gives 56. If factsOf
    // comes to give another number of facts, this has to follow, because the card reserves its
    // room from here.
    return 3 * line + 2 * 4;
}

QColor _Facts::inkOf(const AppThemeData& t, site_list::Tone tone, const QColor& ink) {
    switch (tone) {
        case site_list::Tone::danger: return t.colors.danger;
        case site_list::Tone::warn: return t.colors.onWarnContainer;
        // A plain tone takes the ink passed in, which is how a retired pit's facts come out muted.
        case site_list::Tone::ink: break;
    }
    return ink;
}

void _Facts::paint(QPainter& p, const AppThemeData& t, const QRect& box, const QList<site_list::Fact>& facts,
                   const QColor& ink) {
    const int line = int(std::ceil(t.textTheme.bodySmall.lineHeight));
    const QFont strong = fontOf(factStyle(t));
    int y = box.top();
    for (const site_list::Fact& f : facts) {
        p.setFont(fontOf(t.text.caption));
        p.setPen(t.scheme.onSurfaceVariant);
        p.drawText(QRect(box.left(), y, kLabelColumn, line), Qt::AlignLeft | Qt::AlignVCenter, f.label.toUpper());
        p.setFont(strong);
        p.setPen(inkOf(t, f.tone, ink));
        const QRect valueBox(box.left() + kLabelColumn, y, box.width() - kLabelColumn, line);
        p.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(strong).elidedText(f.value, Qt::ElideRight, valueBox.width()));
        y += line + 4;
    }
}

// ---- a card ----

namespace {

PanelCardOptions cardLook(std::function<void()> onTap) {
    PanelCardOptions o;
    o.inset = kInset;
    o.onTap = std::move(onTap);
    return o;
}

}  // namespace

// Where a card's parts stand at a width.
struct _SiteCard::Metrics {
    int textWidth = 0;  // beside the state tag
    int codeHeight = 0, nameHeight = 0;
    // Already split to fit textWidth, so the height counted and the lines painted come from the
    // same split.
    QStringList name;
    int coverageHeight = 0;
    int natural = 0;    // the whole card, nothing stretched
};

_SiteCard::_SiteCard(const SiteCard& card, bool manage, Actions actions, QWidget* parent)
    : PanelCard(nullptr, cardLook(actions.open), parent), card_(card), manage_(manage), actions_(std::move(actions)) {
    // By now the actions parameter has been moved into actions_, after the base class took its
    // copy of open; the code below therefore reads actions_.
    const Site& site = card.site;
    setObjectName(QStringLiteral("sites.card.") + site.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(site.code + QStringLiteral(" \u00b7 ") + site.name);
    setToolTip((site.code + QStringLiteral(" \u00b7 ") + site.name).toHtmlEscaped());
    // A retired pit gets no set-up tag, even when its figures say something is lacking.
    setUp_ = site.isActive && card.needsSetUp();
    // The texts are worked out once here. SitesView replaces the card when its figures change, so
    // they need no refresh.
    lines_ = site_list::shiftLines(card) + site_list::fatigueLines(card);
    coverage_ = site_list::coverageText(card);
    facts_ = site_list::factsOf(card);
    if (manage) {
        // Captures by reference, which holds because it is called within this constructor alone;
        // the click handler outlives it and so keeps its own copy of run.
        auto add = [&](const QString& asset, const QString& tip, const QString& key, std::function<void()> run) {
            auto* b = new site_parts::IconButton(asset, tip, QStringLiteral("sites.card.") + site.id + key, this);
            connect(b, &QAbstractButton::clicked, this, [run] {
                if (run) run();
            });
            buttons_.append(b);
        };
        add(QStringLiteral("assets/icons/ui/edit.svg"), QStringLiteral("Edit"), QStringLiteral(".edit"), actions_.edit);
        add(QStringLiteral("assets/icons/ui/calculator.svg"), QStringLiteral("Rate and workable hours, from a day"),
            QStringLiteral(".factors"), actions_.factors);
        // Both forms run toggleActive, but their keys differ. The page relies on these two endings
        // to give the keyboard back after a pit is retired or reinstated.
        if (site.isActive)
            add(QStringLiteral("assets/icons/ui/pause_circle.svg"), QStringLiteral("Retire"), QStringLiteral(".retire"),
                actions_.toggleActive);
        else
            add(QStringLiteral("assets/icons/ui/play_circle.svg"), QStringLiteral("Reinstate"),
                QStringLiteral(".reinstate"), actions_.toggleActive);
    }
}

QColor _SiteCard::ink() const {
    const AppThemeData& t = AppThemeContext::of(this);
    return card_.site.isActive ? t.scheme.onSurface : t.scheme.onSurfaceVariant;
}

QString _SiteCard::stateText() const { return card_.site.isActive ? QStringLiteral("ACTIVE") : QStringLiteral("RETIRED"); }

QColor _SiteCard::lineInk(int index) const {
    // An index outside the lines gives an invalid colour, not an error; factInk does the same for
    // a label it does not find.
    if (index < 0 || index >= lines_.size()) return {};
    return lines_[index].muted ? AppThemeContext::of(this).scheme.onSurfaceVariant : ink();
}

QColor _SiteCard::factInk(const QString& label) const {
    for (const site_list::Fact& f : facts_)
        if (f.label == label) return _Facts::inkOf(AppThemeContext::of(this), f.tone, ink());
    return {};
}

_SiteCard::Metrics _SiteCard::metrics(int width) const {
    const AppThemeData& t = AppThemeContext::of(this);
    Metrics m;
    // Both widths stop at zero, so a card narrower than its insets or its tag does not measure
    // text at a negative width. A 320 px card has 288 inside; with a tag of 56 and the gap of 8,
    // the text gets 224.
    const int inner = std::max(0, width - 2 * kInset);
    m.textWidth = std::max(0, inner - tagSize(t, stateTag(t, card_.site.isActive)).width() - 8);
    m.codeHeight = int(std::ceil(t.textTheme.titleMedium.lineHeight));
    const QFontMetrics nameFm(fontOf(t.textTheme.bodyMedium));
    m.name = twoLines(nameFm, card_.site.name, m.textWidth);
    m.nameHeight = int(m.name.size() * std::ceil(t.textTheme.bodyMedium.lineHeight));
    if (coverage_) {
        const QFontMetrics fm(fontOf(t.textTheme.bodySmall));
        // The height of 10000 is simply room enough for the text to wrap in; the height it really
        // takes is read from the result.
        m.coverageHeight = fm.boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, *coverage_).height();
    }
    // The sum follows paintFace from top to bottom, so a gap changed in one has to change in the
    // other or the parts overlap.
    int h = kInset + m.codeHeight + 2 + m.nameHeight + 10;
    // One gap fewer than there are lines: three lines of 20 make 60 + 12 = 72. paintFace gets the
    // same by adding 6 after each line and taking the last 6 back.
    h += int(lines_.size()) * _ShiftLine::height(t) + int(lines_.size() - 1) * 6;
    if (coverage_) h += 6 + m.coverageHeight;
    h += 10 + 1 + 10 + _Facts::height(t);
    // The foot is reserved for the buttons as well as for the tag, so a manager's card has it even
    // when the pit is set up.
    if (setUp_ || manage_) h += 10 + kFootHeight;
    m.natural = h + kInset;
    return m;
}

int _SiteCard::heightFor(int width) const {
    // Keeps the answer for the last width asked, since the grid asks again at each placing and
    // measuring the texts is the costly part.
    if (!natural_ || natural_->first != width) natural_ = std::make_pair(width, metrics(width).natural);
    return natural_->second;
}

void _SiteCard::resizeEvent(QResizeEvent* event) {
    PanelCard::resizeEvent(event);
    // The actions stand at the foot on the right.
    int x = width() - kInset + 4;
    // Measured from the real bottom, so a card stretched to its row's height keeps its buttons at
    // the foot.
    const int y = height() - kInset - kFootHeight;
    // Goes from the last button leftwards, which leaves them in the order they were added. On a
    // 320 px card x starts at 308, so the last button stands at 276 and the one before at 244.
    for (qsizetype i = buttons_.size() - 1; i >= 0; --i) {
        x -= 32;
        buttons_[i]->setGeometry(x, y, 32, 32);
    }
}

void _SiteCard::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    const qreal dpr = devicePixelRatioF();
    // A search shows and hides cards and moves them between rows of other
    // heights: a card paints from its face, drawn once for each of its last
    // few sizes in the theme of the moment, with the page behind its corners.
    const QColor behind = window()->palette().color(QPalette::Window);
    // What changes the look of the face and can differ between paints of one card belongs in this
    // key; without it an old picture would be shown. The texts are left out because they do not
    // change during a card's life.
    const QString key = QStringLiteral("%1x%2@%3|%4|%5")
                            .arg(width())
                            .arg(height())
                            .arg(dpr)
                            .arg(int(t.brightness))
                            .arg(behind.rgba());
    auto it = faces_.constFind(key);
    if (it == faces_.constEnd()) {
        // The pixmap is sized in device pixels, 640 by 420 for a card of 320 by 210 at ratio 2.
        // With the ratio set on it, paintFace can go on using the card's own coordinates.
        QPixmap face(size() * dpr);
        face.setDevicePixelRatio(dpr);
        face.fill(behind);
        QPainter fp(&face);
        paintFace(fp);
        // The painter has to let go of the pixmap before the cache takes a copy of it.
        fp.end();
        // At most three faces are kept, and the one made first goes first, even if it was used
        // since. The iterator is taken anew from insert below, as the changes to the hash leave
        // the old one invalid.
        if (faceKeys_.size() >= 3) faces_.remove(faceKeys_.takeFirst());
        faceKeys_.append(key);
        it = faces_.insert(key, face);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, *it);
    // Press and focus are painted over the cached face, so they do not cause the texts to be drawn
    // again.
    if (down_ || hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (down_) {
            QColor tint = t.scheme.onSurface;
            tint.setAlphaF(0.08);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(r, 16, 16);
        }
        if (hasFocus()) {
            p.setPen(QPen(t.scheme.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 16, 16);
        }
    }
}

void _SiteCard::mousePressEvent(QMouseEvent* event) {
    // Only the left button gives the pressed tint; the event still goes to the base class
    // whichever button it was.
    down_ = event->button() == Qt::LeftButton;
    PanelCard::mousePressEvent(event);
}

void _SiteCard::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared for whichever button is let go, and before the base class handles the release, so a
    // paint from then on shows no tint.
    down_ = false;
    PanelCard::mouseReleaseEvent(event);
}

void _SiteCard::paintFace(QPainter& p) const {
    const AppThemeData& t = AppThemeContext::of(this);
    // Measured again here because heightFor keeps just the total height, not the parts.
    const Metrics m = metrics(width());
    const QColor cardInk = ink();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The surface, as a panel card draws it.
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    p.setBrush(t.scheme.surfaceContainer);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const int left = kInset;
    const int inner = width() - 2 * kInset;
    int y = kInset;

    // The code and the name, and the state tag.
    const QFont codeFont = fontOf(t.textTheme.titleMedium);
    p.setFont(codeFont);
    p.setPen(cardInk);
    p.drawText(QRect(left, y, m.textWidth, m.codeHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(codeFont).elidedText(card_.site.code, Qt::ElideRight, m.textWidth));
    const Tag state = stateTag(t, card_.site.isActive);
    // The tag ends at the right inset, and textWidth has already left its width and 8 px free
    // beside the code and name.
    paintTag(p, t, QPoint(left + inner - tagSize(t, state).width(), y), state);
    y += m.codeHeight + 2;
    p.setFont(fontOf(t.textTheme.bodyMedium));
    p.setPen(t.scheme.onSurfaceVariant);
    const int nameLine = int(std::ceil(t.textTheme.bodyMedium.lineHeight));
    for (const QString& line : m.name) {
        p.drawText(QRect(left, y, m.textWidth, nameLine), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameLine;
    }
    y += 10;

    // The shifts and the breaks.
    const int lineHeight = _ShiftLine::height(t);
    for (int i = 0; i < lines_.size(); ++i) {
        _ShiftLine::paint(p, t, QRect(left, y, inner, lineHeight), lines_[i].label, lines_[i].value, lineInk(i));
        y += lineHeight + 6;
    }
    // Takes back the gap added after the last line, as metrics counts none there.
    y -= 6;
    if (coverage_) {
        y += 6;
        p.setFont(fontOf(t.textTheme.bodySmall));
        p.setPen(t.scheme.onSurfaceVariant);
        p.drawText(QRect(left, y, inner, m.coverageHeight), Qt::TextWordWrap, *coverage_);
        y += m.coverageHeight;
    }
    y += 10;
    p.fillRect(QRect(left, y, inner, 1), t.scheme.outlineVariant);
    // The divider's own pixel and the 10 below it.
    y += 11;
    _Facts::paint(p, t, QRect(left, y, inner, _Facts::height(t)), facts_, cardInk);

    // The set-up tag at the foot.
    if (setUp_) {
        const Tag tag = setUpTag(t);
        const QSize size = tagSize(t, tag);
        // Centred in the foot: a tag 24 high starts 4 px below the foot's top. It hangs from the
        // card's bottom like the buttons, and not from y, so that it stays level with them when
        // the card is stretched.
        paintTag(p, t, QPoint(left, height() - kInset - kFootHeight + (kFootHeight - size.height()) / 2), tag);
    }
}

void _SiteCard::keyPressEvent(QKeyEvent* event) {
    const int k = event->key();
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // The same function the base class was given for a tap, so keyboard and mouse open the pit
        // alike.
        if (actions_.open) actions_.open();
        return;
    }
    PanelCard::keyPressEvent(event);
}

void _SiteCard::focusInEvent(QFocusEvent* event) {
    PanelCard::focusInEvent(event);
    // The focus ring is drawn in paintEvent, so gaining or losing focus needs a repaint; the
    // cached face is used again.
    update();
}

void _SiteCard::focusOutEvent(QFocusEvent* event) {
    PanelCard::focusOutEvent(event);
    update();
}

// ---- the grid ----

_CardGrid::_CardGrid(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("sites.cards"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The scroll area is no Tab stop of its own, so Tab goes straight to the cards.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppTheme::setRole(this, "clear");
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("sites.cards.body"));
    setWidget(body_);
    // Has to come after setWidget, which turns the body's background fill on; set earlier, it
    // would be undone and the page would not show through.
    body_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void _CardGrid::show(const QList<_SiteCard*>& cards) {
    // Held as QPointer because the page may have deleted cards since the last call. Such an entry
    // reads null, so the lists differ and the hiding loop below skips it.
    QList<QPointer<_SiteCard>> next;
    for (_SiteCard* c : cards) next.append(c);
    // The same cards in the same order need placing just when the width has changed, which
    // place(false) finds out.
    if (next == shown_) {
        place(false);
        return;
    }
    QSet<const _SiteCard*> staying;
    for (_SiteCard* c : cards) staying.insert(c);
    for (const QPointer<_SiteCard>& c : std::as_const(shown_))
        if (c && !staying.contains(c.data())) c->hide();
    // Set before place, which reads the cards from here.
    shown_ = next;
    place(true);
}

void _CardGrid::place(bool force) {
    // The viewport's width is used, not the grid's, so a vertical scroll bar is already taken off.
    const auto [columns, width] = _grid(viewport()->width());
    if (!force && columns == columns_ && width == cardWidth_) return;
    columns_ = columns;
    cardWidth_ = width;
    int y = 0;
    for (int row = 0; row * columns < shown_.size(); ++row) {
        // A row's cards share the tallest one's height. Natural heights of 200, 230 and 210 all
        // become 230, and the next row starts 242 lower.
        int tallest = 0;
        for (int col = 0; col < columns && row * columns + col < shown_.size(); ++col)
            if (_SiteCard* c = shown_[row * columns + col]) tallest = std::max(tallest, c->heightFor(width));
        for (int col = 0; col < columns && row * columns + col < shown_.size(); ++col) {
            _SiteCard* c = shown_[row * columns + col];
            if (!c) continue;
            // Reparenting hides a widget, so this has to come before the show below.
            if (c->parentWidget() != body_) c->setParent(body_);
            const QRect at(kMargin + col * (width + kGap), y, width, tallest);
            if (c->geometry() != at) c->setGeometry(at);
            // isHidden tells whether the card itself was hidden; isVisible would also be false
            // while the page is not on screen.
            if (c->isHidden()) c->show();
        }
        y += tallest + kGap;
    }
    // The gap after the last row is taken back and the bottom margin added: two rows of 230 give
    // 484 - 12 + 20 = 492. Without cards the body is just the margin, 20.
    const int height = std::max(0, y - (shown_.isEmpty() ? 0 : kGap)) + kMargin;
    if (body_->minimumHeight() != height) body_->setMinimumHeight(height);
}

void _CardGrid::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Also reached when a scroll bar comes or goes, since that changes the viewport's width.
    place(false);
}

// ---- the skeleton ----

namespace {

QWidget* placeholderCard(QWidget* parent) {
    const AppThemeData& t = AppThemeContext::of(parent);
    // Follows the real card's build: code with tag, name, two shift lines, divider, three facts
    // and three buttons, so the page shifts little when the cards come in.
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(new SkeletonLine(t.textTheme.titleMedium, 0.4), 1);
    head->addWidget(new SkeletonChip(52, 20));
    column->addLayout(head);
    column->addWidget(new SkeletonLine(t.textTheme.bodyMedium, 0.7));
    column->addWidget(new SkeletonLine(t.text.bodyFigure, 0.55));
    column->addWidget(new SkeletonLine(t.text.bodyFigure, 0.55));
    column->addWidget(makeDivider());
    for (qreal w : {0.8, 0.68, 0.56}) column->addWidget(new SkeletonLine(t.textTheme.bodySmall, w));
    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    for (int i = 0; i < 3; ++i) foot->addWidget(new SkeletonBox({22, std::nullopt, 22, 6, false}));
    column->addLayout(foot);
    return new PanelCard(inner, PanelCardOptions{}, parent);
}

}  // namespace

_CardsSkeleton::_CardsSkeleton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sites.skeleton"));
    auto* holder = new QWidget;
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(kMargin, 0, kMargin, kMargin);
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(kGap);
    grid_->setVerticalSpacing(kGap);
    grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    outer->addLayout(grid_);
    outer->addStretch(1);
    for (int i = 0; i < 6; ++i) cards_.append(placeholderCard(holder));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SkeletonCard(holder));
    // The widget has no settled width yet, so this first placing is put right by resizeEvent.
    place();
}

void _CardsSkeleton::place() {
    const auto [columns, width] = _grid(this->width());
    if (columns == columns_ && width == cardWidth_) return;
    columns_ = columns;
    cardWidth_ = width;
    // A new column count changes the cells, so the cards are taken out before they are added
    // again. The first time there is nothing to take out.
    for (QWidget* c : cards_) grid_->removeWidget(c);
    for (int i = 0; i < cards_.size(); ++i) {
        cards_[i]->setFixedWidth(width);
        // Fills row by row: with three columns the fifth card, index 4, goes to row 1, column 1.
        grid_->addWidget(cards_[i], i / columns, i % columns);
    }
}

void _CardsSkeleton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// ---- the page ----

SitesView::SitesView(SitesController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent), controller_(controller), auth_(auth), workers_(Scheduler::system(), QStringLiteral("site list")) {
    setObjectName(QStringLiteral("sites.page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(12);
    toolbar_ = new _Toolbar(controller_, this);
    auto* toolbarRow = new QHBoxLayout;
    toolbarRow->setContentsMargins(kMargin, 0, kMargin, 0);
    toolbarRow->addWidget(toolbar_);
    column->addLayout(toolbarRow);
    noticeHolder_ = new QVBoxLayout;
    noticeHolder_->setContentsMargins(kMargin, 0, kMargin, 0);
    column->addLayout(noticeHolder_);
    bodyHolder_ = new QVBoxLayout;
    bodyHolder_->setContentsMargins(0, 0, 0, 0);
    skeleton_ = new _CardsSkeleton(this);
    grid_ = new _CardGrid(this);
    // Skeleton, grid and the empty line share this holder, and render decides which of them shows.
    bodyHolder_->addWidget(skeleton_);
    bodyHolder_->addWidget(grid_, 1);
    column->addLayout(bodyHolder_, 1);
    // These are the values render reads; one added to render without being listed here would leave
    // the page showing old figures until something else changes.
    workers_.everAll({controller_.sites.signal(), controller_.search.signal(), controller_.factors.signal(),
                      controller_.machines.signal(), controller_.breaks.signal(), controller_.busy.signal(),
                      controller_.error.signal()},
                     [this] { scheduleRender(); });
    // The first render runs at once, so the page shows the controller's present state without
    // waiting for a signal.
    render();
}

SitesView::~SitesView() = default;

void SitesView::scheduleRender() {
    // Several signals in one go end in a single render: if sites, factors and machines change
    // together, the second and third find pending_ set and return.
    if (pending_) return;
    pending_ = true;
    // A redraw asked for meanwhile (renderNow) leaves nothing for this one.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (pending_) render();
        },
        Qt::QueuedConnection);
}

// Draws at once, for a caller that needs the page up to date on return. render clears pending_, so
// a call already queued then does nothing.
void SitesView::renderNow() { render(); }

QList<_SiteCard*> SitesView::cards() const {
    QList<_SiteCard*> out;
    // cards_ also holds the cards a search hides, so the shown ids decide both which cards are
    // listed and their order.
    for (const QString& id : shownIds_) out.append(cards_.value(id));
    return out;
}

_SiteCard* SitesView::card(const QString& siteId) const {
    // A card hidden by the search gives null, although it still exists.
    return shownIds_.contains(siteId) ? cards_.value(siteId) : nullptr;
}

void SitesView::renderNotice() {
    // No error and an empty one count as the same, and both take the notice away.
    const QString text = controller_.error().value_or(QString());
    if (text == noticeText_) return;
    noticeText_ = text;
    delete notice_;
    // Cleared straight after the delete, because the return below would otherwise leave a dangling
    // pointer for the next change of text.
    notice_ = nullptr;
    if (text.isEmpty()) return;
    notice_ = new GridNotice(text, {}, this);
    notice_->setObjectName(QStringLiteral("sites.notice"));
    noticeHolder_->addWidget(notice_);
}

void SitesView::renderEmpty(const QString& text) {
    if (text.isEmpty()) {
        if (empty_) empty_->hide();
        return;
    }
    // Built again just for another text; hidden and shown again with the same text, the widget is
    // reused.
    if (!empty_ || !emptyText_ || emptyText_->text() != text) {
        delete empty_;
        auto* glyph = new ConIcon(QStringLiteral("assets/icons/ui/place.svg"), 38);
        AppTheme::setInk(glyph, AppThemeContext::scheme(this).onSurfaceVariant);
        empty_ = new GridEmpty(text, glyph, this);
        empty_->setObjectName(QStringLiteral("sites.empty"));
        emptyText_ = nullptr;
        // GridEmpty makes its own label, so it is found by its text and kept for the comparison
        // above.
        for (QLabel* l : empty_->findChildren<QLabel*>())
            if (l->text() == text) emptyText_ = l;
        bodyHolder_->addWidget(empty_, 1);
    }
    empty_->show();
}

void SitesView::render() {
    // Cleared first, so a change signalled while this runs queues another render and is not lost.
    pending_ = false;
    const QList<Site> visible = controller_.visible();
    // The skeleton is for a page with nothing to show. A reload while cards are up leaves them
    // standing.
    const bool loading = controller_.busy() && visible.isEmpty();
    toolbar_->update(int(visible.size()), loading, controller_.canManage());
    renderNotice();

    if (skeleton_->isVisibleTo(this) != loading) skeleton_->setVisible(loading);
    const bool cardsShown = !visible.isEmpty();
    if (grid_->isVisibleTo(this) != cardsShown) grid_->setVisible(cardsShown);
    // While loading or with cards shown the text is empty, which hides the line. Otherwise the
    // full list tells an empty system from a search without a match.
    renderEmpty(loading || cardsShown ? QString()
                : controller_.sites().isEmpty() ? QStringLiteral("No sites yet")
                                                : QStringLiteral("Nothing matches that search"));

    // Each pit's rows once, so a card's figures read only its own.
    QHash<QString, QList<SiteFactors>> factorsBySite;
    for (const SiteFactors& f : controller_.factors()) factorsBySite[f.siteId].append(f);
    QHash<QString, QList<SiteBreak>> breaksBySite;
    for (const SiteBreak& b : controller_.breaks()) breaksBySite[b.siteId].append(b);
    QHash<QString, QList<Machine>> machinesBySite;
    for (const Machine& m : controller_.machines()) machinesBySite[m.siteId].append(m);
    // Read once, so the cards of one render are worked out for the same moment.
    const Instant now = Instant::fromQDateTime(controller_.now()).value_or(Instant{});

    QList<_SiteCard*> shown;
    QStringList ids;
    bool made = false;
    QList<std::pair<_SiteCard*, QString>> refocus;
    for (const Site& site : visible) {
        const QList<SiteFactors> factors = factorsBySite.value(site.id);
        const QList<SiteBreak> breaks = breaksBySite.value(site.id);
        const QList<Machine> machines = machinesBySite.value(site.id);
        const SiteCard figures = site_overview::siteCard(
            {.breaks = breaks, .factors = factors, .machines = machines, .now = now, .site = site});
        const bool manage = controller_.canManageAt(site.id);
        _SiteCard* card = cards_.value(site.id);
        QString had;  // the control of a card made again that held the keyboard
        // A card is kept when its figures and the right to manage are both unchanged; otherwise it
        // is replaced, as it has no way to take new figures.
        if (card && (!(card->card() == figures) || card->manage() != manage)) {
            // Has to be read before the delete, which takes the focus away with the card.
            had = focusedNameIn(card);
            delete card;
            card = nullptr;
        }
        if (!card) {
            made = true;
            // The actions hold the controller weakly and do nothing once it is gone. The site is
            // held as a copy, which stays current because a changed site makes a new card;
            // toggleActive relies on that when it negates isActive.
            QPointer<SitesController> c(&controller_);
            _SiteCard::Actions actions;
            actions.open = [c, site] {
                if (c) c->openDetail(site);
            };
            actions.edit = [c, site] {
                if (c) c->openEditor(site);
            };
            actions.factors = [c, site] {
                if (c) c->openFactors(site);
            };
            actions.toggleActive = [c, site] {
                if (c) c->setActive(site, !site.isActive);
            };
            card = new _SiteCard(figures, manage, std::move(actions), grid_->body());
            // Overwrites the entry that still points at the deleted card, so nothing between that
            // delete and this line may read it from cards_.
            cards_.insert(site.id, card);
            // The focus is given back after the loop, as the new card is neither placed nor shown
            // yet.
            if (!had.isEmpty()) refocus.append({card, had});
        }
        shown.append(card);
        ids.append(site.id);
    }
    // Cards of pits that are gone go too.
    QSet<QString> known;
    // Taken from the full list, not the visible one, so a search hides cards without deleting
    // them.
    for (const Site& s : controller_.sites()) known.insert(s.id);
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (!known.contains(it.key())) {
            delete it.value();
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    shownIds_ = ids;
    // Comes after the deletions, so the grid finds null in place of a card that is gone, and
    // before the focus is given back, which needs the cards shown.
    grid_->show(shown);
    // The cards stand in code order whatever the search, and a hidden card
    // takes no Tab: the chain needs walking again only for cards made.
    if (made) chainTabs();
    // A card made again (its pit retired from its own action, say) takes the
    // keyboard back: its control of that name, the other of retire and
    // reinstate, else the card itself.
    for (const auto& [card, name] : refocus) {
        QString other = name;
        // Swaps the ending for its counterpart; 7 and 10 are the lengths of the two endings.
        // "sites.card.p1.retire" becomes "sites.card.p1.reinstate".
        if (name.endsWith(QStringLiteral(".retire"))) other.replace(name.size() - 7, 7, QStringLiteral(".reinstate"));
        else if (name.endsWith(QStringLiteral(".reinstate"))) other.replace(name.size() - 10, 10, QStringLiteral(".retire"));
        // The old name is tried first, then the swapped one, and the card itself when neither took
        // the focus, so the keyboard does not fall out of the grid if the right to manage was
        // lost.
        if (!restoreFocusByName(card, name, grid_->body()) && !restoreFocusByName(card, other, grid_->body()))
            restoreFocusByName(card, card->objectName(), grid_->body());
    }
}

void SitesView::chainTabs() {
    QList<QWidget*> chain = site_parts::layoutOrder(toolbar_);
    QList<Site> all = controller_.sites();
    // Compares by character value, so "B1" comes before "a1"; pits with equal codes keep the
    // controller's order.
    std::stable_sort(all.begin(), all.end(), [](const Site& a, const Site& b) {
        return QString::compare(a.code, b.code, Qt::CaseSensitive) < 0;
    });
    for (const Site& s : all) {
        _SiteCard* card = cards_.value(s.id);
        // A pit that no search has let through yet has no card; it joins the chain when render
        // makes one.
        if (!card) continue;
        chain.append(card);
        // A card is followed by its own buttons, in the order they were added.
        for (QAbstractButton* b : card->actions()) chain.append(b);
    }
    // With the page as root, the chain is joined behind the control that stands before the page in
    // the window.
    site_parts::chainTabs(chain, this);
}

void SitesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Placed in the shell, the page's controls join the window's focus chain
    // wherever it put them: they are chained in their order again.
    chainTabs();
}

// The const_cast is needed because the shared function takes a plain pointer; it reads the focus
// chain and changes nothing.
QList<QWidget*> SitesView::tabWalk() const { return site_parts::tabWalk(const_cast<SitesView*>(this)); }

}  // namespace qrd
