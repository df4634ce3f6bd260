/*
 * Builds the page where a pit's planning figures are read and set month by month: choice of month,
 * source of the figures, rate history, day capacity, conversions, notes and saving. The
 * controller's chosen site and month drive it. The view queues one redraw per burst of changes and
 * hands the site, month and rights to the form, which reloads its fields only when the site or the
 * month differs from the one loaded, so typed text outlives other redraws. After that a refresh
 * pushes freshly computed values into each part; a part compares them with what it shows and
 * reports whether it made widgets again, which decides if the Tab order is walked anew. Choosing a
 * chip or saving goes back through the controller, whose signals bring the page round again.
 */
#include "app/modules/sites/views/site_factors_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/common/app_dialog.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/icons/app_icons.h"
#include "app/components/icons/machine_glyph.h"
#include "app/core/factors_lookup.h"
#include "app/core/reactive/futures.h"
#include "app/data/services/auth_service.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/views/site_view_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

using namespace site_factors_page;
using factors_rules::BadgeCase;
using factors_rules::CapacityState;
using factors_rules::ChipState;

namespace {

// The form and the strip compare months as dates, so a day is reduced to the first of its month
// beforehand: the 17th and the 30th both become the 1st and then match.
QDate firstOf(QDate d) { return QDate(d.year(), d.month(), 1); }

// Noon stands for the whole day in the lookups that take a moment: a timezone conversion of less
// than twelve hours either way still lands on the same date.
QDateTime middayOf(QDate day) { return QDateTime(day, QTime(12, 0)); }

// A state's icon, fill and ink.
struct Tint {
    // A resource path, drawn later in whatever ink the caller picks; a selected chip keeps the
    // asset but not the two colours.
    QString asset;
    QColor fill, ink;
};

// The state not set up leaves the switch and takes the final return, which is also what keeps the
// function returning a value for anything without a case of its own. The month key names the same
// three icons, so a change of asset here belongs there too.
Tint chipTint(const AppThemeData& t, ChipState state) {
    switch (state) {
        case ChipState::agreed:
            return {QStringLiteral("assets/icons/ui/check_circle.svg"), t.colors.goodContainer, t.colors.onGoodContainer};
        case ChipState::carried:
            return {QStringLiteral("assets/icons/ui/document.svg"), t.colors.warnContainer, t.colors.onWarnContainer};
        case ChipState::notSetUp: break;
    }
    return {QStringLiteral("assets/icons/ui/radio_off.svg"), t.scheme.surfaceContainerHigh, t.scheme.onSurfaceVariant};
}

QLabel* heading(QWidget* parent, const QString& text, const QString& key) {
    const AppThemeData& t = AppThemeContext::of(parent);
    return site_parts::label(parent, text, t.text.sectionLabel, t.scheme.onSurfaceVariant, key, false);
}

// An icon painted in a colour looked up at paint time.
class TintedIcon : public QWidget {
public:
    // The ink is a function, not a colour, so that a change of theme shows at the next paint
    // without the icon being made again. The widget is a fixed square of the given size.
    TintedIcon(QString asset, int size, std::function<QColor(const AppThemeData&)> ink, QWidget* parent = nullptr)
        : QWidget(parent), asset_(std::move(asset)), size_(size), ink_(std::move(ink)) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QImage image = renderTintedIcon(asset_, size_, ink_(AppThemeContext::of(this)), devicePixelRatioF());
        // An image that could not be rendered leaves the square empty; the space it takes in the
        // row stays the same.
        if (image.isNull()) return;
        QPainter p(this);
        p.drawImage(QRectF(0, 0, size_, size_), image);
    }

private:
    QString asset_;
    int size_;
    std::function<QColor(const AppThemeData&)> ink_;
};

}  // namespace

// ---- the month chips ----

_MonthChip::_MonthChip(QDate month, ChipState state, bool selected, bool current, QWidget* parent)
    : QAbstractButton(parent), month_(month), state_(state), selected_(selected), current_(current) {
    // The name comes from the month alone, not from its state, so a chip made again for the same
    // month can be found by the name of the one it replaces. The strip's focus handling and the
    // save button's both lean on that.
    setObjectName(factors_rules::chipKey(month));
    setText(factors_rules::monthText(month));
    setAccessibleName(text());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setCheckable(false);
    setFixedHeight(32);
}

// The width is 10 before the icon, 16 of icon, 6 of gap, the text, then 12 after it. Text 60 wide
// gives 104. The painter starts the text at 32, which is 10 + 16 + 6, so the two places have to
// change together.
QSize _MonthChip::sizeHint() const {
    const AppThemeData& t = AppThemeContext::of(this);
    TextStyle style = t.textTheme.labelLarge;
    // The current month is set bolder and therefore wider; the painter uses the same weights,
    // otherwise the text would be measured in one font and drawn in another.
    style.weight = current_ ? 700 : 500;
    return {10 + 16 + 6 + QFontMetrics(style.font()).horizontalAdvance(text()) + 12, 32};
}

void _MonthChip::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    const Tint tint = chipTint(t, state_);
    // The dark primary is the outline's own grey: there the selection takes the ink.
    const bool dark = t.scheme.brightness == Brightness::dark;
    // Selection replaces both colours of the state but not its icon, so a selected chip still
    // tells by its shape whether the month is agreed, carried or not set up.
    const QColor fill = !selected_ ? tint.fill : dark ? t.scheme.onSurface : t.scheme.primary;
    const QColor ink = !selected_ ? tint.ink : dark ? t.scheme.surface : t.scheme.onPrimary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The focus ring is a pen 2 wide centred on a rectangle drawn in by 1 on each side, so the
    // whole stroke falls within the widget and is not clipped.
    p.setPen(hasFocus() ? QPen(t.scheme.onSurface, 2) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    const QImage icon = renderTintedIcon(tint.asset, 16, ink, devicePixelRatioF());
    if (!icon.isNull()) p.drawImage(QRectF(10, (height() - 16) / 2.0, 16, 16), icon);
    TextStyle style = t.textTheme.labelLarge;
    style.weight = current_ ? 700 : 500;
    p.setFont(style.font());
    p.setPen(ink);
    // The text box runs from 32 to 8 short of the right edge. At the hinted width of 104 it is 64
    // wide for a text of 60, which leaves a little room before anything is cut.
    p.drawText(QRect(32, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// A plain button answers to Space but not to Enter, so Enter without modifiers is turned into a
// click here; other keys go to the base class.
void _MonthChip::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

_MonthStrip::_MonthStrip(SitesController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("factors.months"));
    wrap_ = new WrapLayout(8, this);
    wrap_->setContentsMargins(0, 0, 0, 0);
}

// Takes any day of the month wanted. The result is null when the strip does not show that month,
// and the pointer holds only until the next rebuild, which deletes the chips.
_MonthChip* _MonthStrip::chip(QDate month) const {
    for (_MonthChip* c : chips_)
        if (c->month() == firstOf(month)) return c;
    return nullptr;
}

// Makes the chips again only when something they show has changed, and returns true when it did,
// so that the caller can put the Tab order right. Widgets left alone keep their focus and their
// place in the chain.
bool _MonthStrip::update(const Site& site, QDate selected, QDate today) {
    const QList<QDate> months = factors_rules::stripMonths(today, controller_.monthsFor(site.id), selected);
    QList<ChipState> states;
    // The key spells out everything the chips depend on: site, selection, today, and each month
    // with its state. A value newly shown on a chip has to be added here too, or its changes would
    // not be drawn.
    QString key = site.id + QLatin1Char('|') + selected.toString(Qt::ISODate) + QLatin1Char('|') +
                  today.toString(Qt::ISODate);
    for (const QDate& m : months) {
        const ChipState state = factors_rules::chipStateOf(controller_.factorsAt(site.id, middayOf(m)));
        states.append(state);
        key += QLatin1Char('|') + m.toString(Qt::ISODate) + QLatin1Char(':') + QString::number(int(state));
    }
    if (key == key_) return false;
    key_ = key;
    // The focused chip has to be noted before the deletion below, because its widget is gone
    // afterwards and only its name can lead to the successor.
    const QString had = [this] {
        for (_MonthChip* c : chips_)
            if (c->hasFocus()) return c->objectName();
        return QString();
    }();
    // The chips are deleted at once, so this must not run inside a chip's own click. A click only
    // sets the controller's month, and the view answers that with a queued redraw, after the click
    // has returned.
    qDeleteAll(chips_);
    chips_.clear();
    const QDate current = firstOf(today);
    for (int i = 0; i < months.size(); ++i) {
        auto* chip = new _MonthChip(months[i], states[i], months[i] == firstOf(selected), months[i] == current, this);
        const QDate month = months[i];
        SitesController* c = &controller_;
        // The chip does not mark itself selected. It sets the month in the controller, and the
        // redraw that follows makes a strip with the new selection.
        connect(chip, &QAbstractButton::clicked, this, [c, month] { c->factorsMonth.set(month); });
        wrap_->addWidget(chip);
        // A child added to a parent that is already on screen starts out hidden, so each new chip
        // is shown explicitly.
        chip->show();
        chips_.append(chip);
    }
    // Focus goes back to the chip of the same month. If that month is no longer in the strip, no
    // chip takes it.
    if (!had.isEmpty())
        for (_MonthChip* c : chips_)
            if (c->objectName() == had) c->setFocus(Qt::OtherFocusReason);
    return true;
}

_MonthKey::_MonthKey(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("factors.month_key"));
    auto* wrap = new WrapLayout(14, this);
    wrap->setRowGap(4);
    wrap->setContentsMargins(0, 0, 0, 0);
    const AppThemeData& t = AppThemeContext::of(parent);
    struct Item {
        QString asset, word;
        std::function<QColor(const AppThemeData&)> ink;
    };
    // The icons match those of the chips, but the inks differ: here they sit directly on the page,
    // so they take the plain state colours instead of the ones meant for a filled container.
    const QList<Item> items{
        {QStringLiteral("assets/icons/ui/check_circle.svg"), QStringLiteral("agreed here"),
         [](const AppThemeData& th) { return th.colors.good; }},
        {QStringLiteral("assets/icons/ui/document.svg"), QStringLiteral("carried in"),
         [](const AppThemeData& th) { return th.colors.warn; }},
        {QStringLiteral("assets/icons/ui/radio_off.svg"), QStringLiteral("not set up"),
         [](const AppThemeData& th) { return th.scheme.onSurfaceVariant; }},
    };
    for (const Item& item : items) {
        auto* w = new QWidget(this);
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(new TintedIcon(item.asset, 14, item.ink, w));
        row->addWidget(site_parts::label(w, item.word, t.textTheme.bodySmall, t.scheme.onSurfaceVariant, {}, false));
        wrap->addWidget(w);
    }
}

// ---- the source badge ----

_SourceBadge::_SourceBadge(QWidget* parent) : QWidget(parent) {
    // The three labels start empty and the icon is not made yet; both arrive with the first
    // update, which therefore has to come before the badge is of use.
    setObjectName(QStringLiteral("factors.source"));
    const AppThemeData& t = AppThemeContext::of(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    iconHolder_ = new QVBoxLayout;
    iconHolder_->setContentsMargins(0, 2, 0, 0);
    row->addLayout(iconHolder_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    label_ = site_parts::label(this, QString(), t.text.sectionLabel, t.scheme.onSurface, QStringLiteral("factors.source.label"));
    sentence_ = site_parts::label(this, QString(), t.textTheme.bodySmall, t.scheme.onSurface,
                                  QStringLiteral("factors.source.sentence"));
    notes_ = site_parts::label(this, QString(), t.textTheme.bodySmall, t.scheme.onSurface, QStringLiteral("factors.source.notes"));
    texts->addWidget(label_);
    texts->addWidget(sentence_);
    texts->addWidget(notes_);
    row->addLayout(texts, 1);
}

// Returns true only when the icon was made again, because new words in the same labels do not
// disturb the focus chain. The first call always goes through, even if the badge equals the
// default one.
bool _SourceBadge::update(const factors_rules::Badge& badge) {
    if (made_ && badge.kind == badge_.kind && badge.label == badge_.label && badge.sentence == badge_.sentence &&
        badge.notes == badge_.notes)
        return false;
    const bool kindChanged = !made_ || badge.kind != badge_.kind;
    made_ = true;
    badge_ = badge;
    const AppThemeData& t = AppThemeContext::of(this);
    // The grey ink is the starting value and stays for the kinds none and borrowed. The painter
    // picks its fill by the same grouping, so a kind moved here has to move there as well.
    QColor ink = t.scheme.onSurfaceVariant;
    if (badge.kind == BadgeCase::custom) ink = t.colors.onGoodContainer;
    if (badge.kind == BadgeCase::fleet || badge.kind == BadgeCase::tracker) ink = t.colors.onWarnContainer;
    for (QLabel* l : {label_, sentence_, notes_}) AppTheme::setInk(l, ink);
    label_->setText(badge.label);
    sentence_->setText(badge.sentence);
    notes_->setText(badge.notes.value_or(QString()));
    // Notes that are absent hide their label and so give up its line; notes that are present but
    // empty would still leave it visible.
    notes_->setVisible(badge.notes.has_value());
    if (kindChanged) {
        delete icon_;
        switch (badge.kind) {
            case BadgeCase::fleet: icon_ = new MachineGlyph(MachineClass::excavator, 16, ink, this); break;
            case BadgeCase::custom:
                icon_ = new TintedIcon(QStringLiteral("assets/icons/ui/check_circle.svg"), 16,
                                       [](const AppThemeData& th) { return th.colors.onGoodContainer; }, this);
                break;
            case BadgeCase::tracker:
                icon_ = new TintedIcon(QStringLiteral("assets/icons/ui/document.svg"), 16,
                                       [](const AppThemeData& th) { return th.colors.onWarnContainer; }, this);
                break;
            case BadgeCase::none:
            case BadgeCase::borrowed:
                icon_ = new TintedIcon(QStringLiteral("assets/icons/ui/radio_off.svg"), 16,
                                       [](const AppThemeData& th) { return th.scheme.onSurfaceVariant; }, this);
                break;
        }
        iconHolder_->addWidget(icon_);
        iconHolder_->addStretch(1);
    }
    // The base class's update has to be named in full, since this class's own update hides it. It
    // asks for a repaint, as the fill depends on the kind just stored.
    QWidget::update();
    return kindChanged;
}

// Reads the stored badge instead of taking colours from the update, so the fill follows the theme
// in force at the moment of painting.
void _SourceBadge::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    QColor fill = t.scheme.surfaceContainerHigh;
    if (badge_.kind == BadgeCase::custom) fill = t.colors.goodContainer;
    if (badge_.kind == BadgeCase::fleet || badge_.kind == BadgeCase::tracker) fill = t.colors.warnContainer;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

// ---- the rate history ----

_RateHistory::_RateHistory(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("factors.history"));
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(heading(inner, QStringLiteral("RATE HISTORY"), QStringLiteral("factors.history.title")));
    rows_ = new QVBoxLayout;
    rows_->setSpacing(6);
    column->addLayout(rows_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PanelCardOptions card;
    card.inset = 14;
    outer->addWidget(new PanelCard(inner, card, this));
}

// Returns true when the rows were made again. The first call goes through even with no lines,
// because it is the one that hides the empty card.
bool _RateHistory::update(const QList<factors_rules::HistoryLine>& lines) {
    if (made_ && lines == lines_) return false;
    made_ = true;
    lines_ = lines;
    // With no lines the whole card goes, heading included, instead of standing there empty.
    setVisible(!lines.isEmpty());
    // Taking an item out of a layout passes its ownership to the caller, and deleting the item
    // does not delete the widget it holds, so both are deleted here.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The rows belong to the widget inside the card, which is the one carrying this layout, and
    // not to the history widget itself.
    QWidget* holder = rows_->parentWidget();
    const AppThemeData& t = AppThemeContext::of(this);
    for (const factors_rules::HistoryLine& line : lines) {
        auto* w = new QWidget(holder);
        w->setObjectName(QStringLiteral("factors.history.") + line.id);
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        TextStyle rateStyle = t.text.bodyFigure;
        rateStyle.weight = line.inForce ? 600 : 400;
        QLabel* rate = site_parts::label(w, line.rate, rateStyle, line.inForce ? t.scheme.onSurface : t.scheme.onSurfaceVariant,
                                         QStringLiteral("factors.history.rate"), false);
        // A fixed width for the rate makes the spans of all rows begin at the same place, since
        // each row is a separate layout and could not align them otherwise.
        rate->setFixedWidth(96);
        rate->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QLabel* span = site_parts::label(w, line.span, t.textTheme.bodySmall,
                                         line.inForce ? t.scheme.onSurface : t.scheme.onSurfaceVariant,
                                         QStringLiteral("factors.history.span"));
        row->addWidget(rate, 0, Qt::AlignTop);
        row->addWidget(span, 1);
        if (line.inForce) {
            TagChipOptions look;
            look.fill = t.scheme.surfaceContainerHighest;
            look.textColor = t.scheme.onSurface;
            look.upperCase = false;
            auto* pill = new TagChip(QStringLiteral("in force"), look, w);
            pill->setObjectName(QStringLiteral("factors.history.in_force"));
            row->addWidget(pill, 0, Qt::AlignTop);
        }
        rows_->addWidget(w);
    }
    return true;
}

// ---- the capacity ----

_Capacity::_Capacity(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("factors.capacity"));
    const AppThemeData& t = AppThemeContext::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    heading_ = site_parts::label(this, QStringLiteral("CAPACITY PER LOADING UNIT, PER DAY"), t.text.sectionLabel,
                                 t.scheme.onSurfaceVariant, QStringLiteral("factors.capacity.title"));
    hours_ = site_parts::label(this, QString(), t.text.bodyFigure, t.scheme.onSurface, QStringLiteral("factors.capacity.hours"));
    result_ = site_parts::label(this, QString(), t.textTheme.titleSmall, t.scheme.onSurface,
                                QStringLiteral("factors.capacity.result"));
    tail_ = site_parts::label(this, factors_rules::kCapacityTail, t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                              QStringLiteral("factors.capacity.tail"));
    for (QLabel* l : {heading_, hours_, result_, tail_}) column->addWidget(l);
}

// The texts are compared on each call, because they change with what is typed; the inks and the
// fill are touched only when the state changes. The first call sets them whatever the state.
void _Capacity::update(const factors_rules::Capacity& c) {
    if (hours_->text() != c.hoursLine) hours_->setText(c.hoursLine);
    if (result_->text() != c.resultLine) result_->setText(c.resultLine);
    const bool tail = c.state == CapacityState::complete;
    // Visibility is asked relative to this widget. Plain visibility would be false while the page
    // itself is hidden, and the comparison would then say nothing about the label's own setting.
    if (tail_->isVisibleTo(this) != tail) tail_->setVisible(tail);
    if (made_ && c.state == state_) return;
    made_ = true;
    state_ = c.state;
    const AppThemeData& t = AppThemeContext::of(this);
    switch (state_) {
        case CapacityState::complete:
            for (QLabel* l : {heading_, hours_, result_, tail_}) AppTheme::setInk(l, t.colors.onGoodContainer);
            break;
        // Without a rate there are hours but no result to show for them, so the hours keep the
        // good colour while the rest is muted.
        case CapacityState::noRate:
            for (QLabel* l : {heading_, result_, tail_}) AppTheme::setInk(l, t.scheme.onSurfaceVariant);
            AppTheme::setInk(hours_, t.colors.good);
            break;
        case CapacityState::over:
            AppTheme::setInk(heading_, t.scheme.onErrorContainer);
            AppTheme::setInk(tail_, t.scheme.onErrorContainer);
            AppTheme::setInk(hours_, t.scheme.error);
            AppTheme::setInk(result_, t.scheme.error);
            break;
    }
    // Repaints the background for the new state; the call is qualified because this class's own
    // update hides the base one.
    QWidget::update();
}

void _Capacity::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    // The state without a rate falls to the last branch and gets the neutral fill, so it does not
    // look like a complete capacity.
    const QColor fill = state_ == CapacityState::complete ? t.colors.goodContainer
                        : state_ == CapacityState::over   ? t.scheme.errorContainer
                                                          : t.scheme.surfaceContainerHigh;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

_FleetHint::_FleetHint(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("factors.fleet"));
    const AppThemeData& t = AppThemeContext::of(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new TintedIcon(QStringLiteral("assets/icons/ui/info.svg"), 16,
                                  [](const AppThemeData& th) { return th.scheme.onSurfaceVariant; }, this),
                   0, Qt::AlignTop);
    text_ = site_parts::label(this, QString(), t.textTheme.bodySmall, t.scheme.onSurfaceVariant, QStringLiteral("factors.fleet.text"));
    row->addWidget(text_, 1);
}

void _FleetHint::update(const QString& text) {
    if (text_->text() != text) text_->setText(text);
}

// ---- the form ----

_Body::_Body(SitesController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("factors.body"));
    build();
}

_Body::~_Body() = default;

namespace {

// The flag marks the fields whose text feeds the capacity; editing one of them works the capacity
// out again at each change.
struct FieldSpec {
    const char* key;
    const char* label;
    bool redraws;
};

}  // namespace

// Runs once, from the constructor, and makes every part before connecting to the controller,
// because a refresh reaches into all of them. No figures are filled in here: the fields stay empty
// until the first site is shown.
void _Body::build() {
    const AppThemeData& t = AppThemeContext::of(this);
    scroll_ = site_parts::pageScroll(this);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("factors.column"));
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(20, 20, 20, 24);
    column_->setSpacing(12);

    TextStyle titleStyle = t.textTheme.titleLarge;
    titleStyle.weight = 700;
    title_ = site_parts::label(page, QString(), titleStyle, t.scheme.onSurface, QStringLiteral("factors.title"));
    column_->addWidget(title_);
    column_->addWidget(site_parts::label(
        page,
        QStringLiteral("Figures start on a day you choose. A change ends the figures in force and starts new ones "
                       "from that day: the days before keep what they ran on."),
        t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, QStringLiteral("factors.caption")));

    column_->addSpacing(6);
    column_->addWidget(heading(page, QStringLiteral("MONTH"), QStringLiteral("factors.heading.month")));
    strip_ = new _MonthStrip(controller_, page);
    column_->addWidget(strip_);
    column_->addWidget(new _MonthKey(page));
    badge_ = new _SourceBadge(page);
    column_->addWidget(badge_);
    history_ = new _RateHistory(page);
    column_->addWidget(history_);

    // Each field writes straight into its text controller, which is what saving and the capacity
    // read. It is also listed under its key, for lookup and for being enabled or disabled with the
    // others.
    auto field = [this](const FieldSpec& spec, TextController* text, QWidget* parent) {
        AppTextField::Params p;
        p.label = QString::fromUtf8(spec.label);
        p.controller = text;
        p.keyboardType = KeyboardKind::decimal;
        if (spec.redraws) p.onChanged = [this](const QString&) { refreshCapacity(); };
        auto* f = new AppTextField(std::move(p), parent);
        f->setObjectName(QString::fromLatin1(spec.key));
        fields_.append(f);
        return f;
    };
    // Puts fields side by side and records the box, so that the arrangement can later swap its
    // layout between a row and a stack without making the fields again.
    auto group = [this](QWidget* parent, const QList<QWidget*>& members) {
        auto* g = new QWidget(parent);
        auto* box = new QHBoxLayout(g);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(12);
        for (QWidget* m : members) {
            m->setParent(g);
            box->addWidget(m, 1, Qt::AlignTop);
        }
        groups_.append(g);
        return g;
    };
    auto panel = [page](QWidget* inner) {
        PanelCardOptions card;
        card.inset = 16;
        return new PanelCard(inner, card, page);
    };
    auto inner = [] {
        auto* w = new QWidget;
        auto* c = new QVBoxLayout(w);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(12);
        return w;
    };
    // The cast rests on the child column having been made by the helper above, which gives it a
    // vertical layout; a widget with another layout must not be passed.
    auto add = [](QWidget* w, QWidget* child) { static_cast<QVBoxLayout*>(w->layout())->addWidget(child); };

    // The capacity.
    column_->addSpacing(6);
    column_->addWidget(heading(page, QStringLiteral("CAPACITY"), QStringLiteral("factors.heading.capacity")));
    QWidget* cap = inner();
    add(cap, heading(cap, QStringLiteral("THE RATE"), QStringLiteral("factors.label.rate")));
    add(cap, field({"factors.rate", "Rate (BCM per hour, per loading unit)", true}, &rate_, cap));
    // The chosen day is kept without its time. Loading a month sets the same member directly, and
    // saving turns it into midnight of that day.
    fromField_ = new AppDateField({.label = QStringLiteral("From"),
                                   .onChanged = [this](const QDateTime& day) { from_ = day.date(); }},
                                  cap);
    fromField_->setObjectName(QStringLiteral("factors.from"));
    add(cap, fromField_);
    fleet_ = new _FleetHint(cap);
    add(cap, fleet_);
    add(cap, heading(cap, QStringLiteral("THE DAY"), QStringLiteral("factors.label.day")));
    add(cap, group(cap, {field({"factors.scheduled", "Hours in a day", true}, &scheduled_, cap),
                         field({"factors.fatigue", "Fatigue management (h)", true}, &fatigue_, cap),
                         field({"factors.other_loss", "Other losses (h)", true}, &otherLoss_, cap)}));
    add(cap, site_parts::label(cap,
                               QStringLiteral("Fatigue management is mandated operator rest \u2014 a safety control, not "
                                              "slack. Other losses are shift change, blasting, refuelling and tramming. "
                                              "Two twelve-hour shifts run 24 hours on the clock and about 17.3 on the "
                                              "machines."),
                               t.textTheme.bodySmall, t.scheme.onSurfaceVariant, QStringLiteral("factors.day_caption")));
    capacity_ = new _Capacity(cap);
    add(cap, capacity_);
    column_->addWidget(panel(cap));

    // The conversions.
    column_->addSpacing(6);
    column_->addWidget(heading(page, QStringLiteral("CONVERSIONS AND DERIVED STREAMS"),
                               QStringLiteral("factors.heading.conversions")));
    QWidget* conv = inner();
    // None of these three enters the capacity, so typing in them redraws nothing.
    add(conv, group(conv, {field({"factors.density", "Coal density (tonnes per BCM)", false}, &density_, conv),
                           field({"factors.rehandle", "Rehandle (% of 2-Burden prime)", false}, &rehandle_, conv),
                           field({"factors.blast", "Blast gain (% of 2-Burden prime)", false}, &blast_, conv)}));
    add(conv, site_parts::label(conv, QStringLiteral("Percentages, not fractions: the sheet holds 0.06, this field takes 6."),
                                t.textTheme.bodySmall, t.scheme.onSurfaceVariant, QStringLiteral("factors.conversions_caption")));
    column_->addWidget(panel(conv));

    // The notes.
    column_->addSpacing(6);
    column_->addWidget(heading(page, QStringLiteral("NOTES"), QStringLiteral("factors.heading.notes")));
    QWidget* notes = inner();
    auto* notesField = new AppTextField({.label = QStringLiteral("Why these numbers"), .controller = &notes_, .maxLines = 3},
                                        notes);
    notesField->setObjectName(QStringLiteral("factors.notes"));
    // Listed with the others so that the notes too are locked when the user has no right to change
    // the figures.
    fields_.append(notesField);
    add(notes, notesField);
    column_->addWidget(panel(notes));

    // Stays empty until there is something to tell; a notice then appears just above the save
    // button.
    noticeHolder_ = new QVBoxLayout;
    column_->addLayout(noticeHolder_);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    save_ = new QPushButton(page);
    save_->setObjectName(QStringLiteral("factors.save"));
    save_->setAutoDefault(false);
    site_parts::pressOnEnter(save_);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    noRight_ = site_parts::label(page, factors_rules::kNoRight, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant,
                                 QStringLiteral("factors.no_right"));
    // The sentence and the button share one row, and the refresh shows exactly one of them,
    // depending on the right to change.
    actions->addWidget(noRight_);
    actions->addWidget(save_);
    column_->addLayout(actions);
    column_->addStretch(1);

    scroll_->setWidget(page);
    // Handing a widget to a scroll area switches its background filling on, so this has to come
    // after that call to have any effect.
    page->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);

    // These three can change what the page shows without a new site or month being chosen: figures
    // filed, the fleet altered, a save begun or ended. They refresh the parts but leave the typed
    // fields alone.
    for (const ObservableSignal* s : {controller_.factors.signal(), controller_.machines.signal(), controller_.saving.signal()})
        connect(s, &ObservableSignal::changed, this, [this] { refresh(); });
}

AppTextField* _Body::field(const QString& key) const {
    for (AppTextField* f : fields_)
        if (f->objectName() == key) return f;
    return nullptr;
}

// The values are given by position, so this order has to stay that of the members of the
// structure.
factors_rules::Fields _Body::fields() const {
    return {rate_.text(), scheduled_.text(), fatigue_.text(), otherLoss_.text(), density_.text(),
            rehandle_.text(), blast_.text(), notes_.text()};
}

// Site and month are stored before the load, which reads both, and the refresh comes last so that
// the capacity is worked out from the fields just filled.
void _Body::show(const Site& site, QDate month, bool mayChange) {
    site_ = site;
    month_ = firstOf(month);
    const bool rights = mayChange != mayChange_;
    mayChange_ = mayChange;
    // Only another site or another month refills the fields. If the same pit is merely renamed
    // while someone types, the title changes and the typed figures stay.
    if (loadedSite_ != site.id || loadedMonth_ != month_) _loadMonth();
    // Fields are enabled or disabled when the right changes and once before the first arrangement,
    // so that they start out matching the right whatever their initial state.
    if (rights || !arranged_) {
        for (AppTextField* f : fields_) f->setEnabled(mayChange_);
        fromField_->setEnabled(mayChange_);
    }
    refresh();
}

// Fills the form from the figures in force at noon on the first of the month. If there are none,
// it takes the controller's defaults as a proposal, which counts for nothing until it is saved.
void _Body::_loadMonth() {
    const QDateTime at = middayOf(month_);
    const std::optional<SiteFactors> own = controller_.factorsAt(site_.id, at);
    const std::optional<SiteFactors> prefill = own ? std::nullopt : controller_.defaultsFor(site_.id, at);
    const factors_rules::Fields f = factors_rules::fieldsFor(own, prefill);
    rate_.setText(f.rate);
    scheduled_.setText(f.scheduled);
    fatigue_.setText(f.fatigue);
    otherLoss_.setText(f.otherLoss);
    density_.setText(f.density);
    rehandle_.setText(f.rehandle);
    blast_.setText(f.blast);
    notes_.setText(f.notes);
    loadedSite_ = site_.id;
    loadedMonth_ = month_;
    // A notice speaks of the figures typed for the month being left, so it does not carry over.
    setNotice(std::nullopt);
    from_ = factors_rules::defaultFrom(month_, controller_.now().date());
    // The last day is found by going to the next month and one day back, so month lengths need no
    // table: from the 1st of February in a leap year that is the 1st of March, then the 29th.
    fromField_->setBounds(month_, month_.addMonths(1).addDays(-1));
    fromField_->setValue(QDateTime(from_, QTime(0, 0)));
}

// Brings everything but the typed fields up to date. It runs on each controller signal as well as
// after a site is shown, so it sets a value only where it differs from the one on display.
void _Body::refresh() {
    const QString title = site_.code + QStringLiteral(" \u00b7 ") + site_.name;
    if (title_->text() != title) title_->setText(title);
    const QDate today = controller_.now().date();
    // Parts made again (chips, the badge's icon, the history's lines) join
    // the focus chain at its end: Tab is walked through the page again.
    bool rebuilt = strip_->update(site_, month_, today);
    const QDateTime at = middayOf(month_);
    const std::optional<SiteFactors> own = controller_.factorsAt(site_.id, at);
    // The update stands to the left of the "or" on purpose: with the flag first, a rebuilt strip
    // would short-circuit the expression and the badge would not be updated at all.
    rebuilt = badge_->update(factors_rules::badgeOf(own, own ? std::nullopt : controller_.defaultsFor(site_.id, at))) ||
              rebuilt;
    const Instant now = Instant::fromQDateTime(controller_.now()).value_or(Instant{});
    // The line marked as in force is the one for the present day, whichever month is selected; the
    // badge, by contrast, speaks of the selected month.
    const auto inForce = SiteFactorsLookup(controller_.factors()).onDay(site_.id, now);
    // Here too the update comes before the flag, so that the history is brought up to date even
    // when an earlier part was already rebuilt.
    rebuilt = history_->update(factors_rules::historyOf(controller_.factorsHistory(site_.id),
                                                        inForce ? std::optional(inForce->id) : std::nullopt)) ||
              rebuilt;
    const auto [average, count] = controller_.excavatorFleet(site_.id);
    // The controller gives the average first and the count second, while the hint takes them the
    // other way round.
    fleet_->update(factors_rules::fleetHint(count, average));
    refreshCapacity();
    const QString label = own ? QStringLiteral("Save") : QStringLiteral("Set up this month");
    if (save_->text() != label) save_->setText(label);
    if (save_->isVisibleTo(this) != mayChange_) save_->setVisible(mayChange_);
    if (noRight_->isVisibleTo(this) == mayChange_) noRight_->setVisible(!mayChange_);
    const bool enabled = !controller_.saving();
    if (save_->isEnabled() != enabled) {
        // Disabled while it files, the button hands the keyboard on to the
        // next control; it takes it back afterwards unless the user moved on.
        const bool had = !enabled && save_->hasFocus();
        save_->setEnabled(enabled);
        if (had) {
            saveHadKeyboard_ = true;
            const QWidget* to = QApplication::focusWidget();
            // The name is kept instead of a pointer, because the control may be a chip that is
            // deleted and made again before the filing ends.
            keyboardMovedTo_ = to ? to->objectName() : QString();
        }
        if (enabled && saveHadKeyboard_) {
            // Where it went (the next control, or out to the shell past the
            // page's last), or a control of that name made again (a chip
            // whose state the filing changed).
            const QWidget* now = QApplication::focusWidget();
            // The strip was updated earlier in this same refresh and has already focused a
            // successor chip, so its name can match here. A user who has since gone to another
            // field has focus under a different name, and the button leaves it there.
            if (!now || (now->objectName() == keyboardMovedTo_ && now->window() == window()))
                save_->setFocus(Qt::OtherFocusReason);
            // Cleared whether or not the focus was taken back, so one filing gives at most one
            // return of the keyboard.
            saveHadKeyboard_ = false;
        }
    }
    if (!arranged_) arrange();
    if (rebuilt) site_parts::orderTabs(this);
}

// Works from the text as typed, not from the saved figures, so the result answers while a number
// is still being entered.
void _Body::refreshCapacity() {
    capacity_->update(factors_rules::capacityOf(rate_.text(), scheduled_.text(), fatigue_.text(), otherLoss_.text()));
}

void _Body::setNotice(const std::optional<QString>& notice) {
    // Nothing is done when the same sentence is already on display, or when there is none and none
    // is wanted. Otherwise the old box is removed before a new one is made, so there is never more
    // than one.
    if (notice == notice_ && (noticeBox_ || !notice)) return;
    notice_ = notice;
    delete noticeBox_;
    noticeBox_ = nullptr;
    if (!notice) return;
    noticeBox_ = new GridNotice(*notice, {}, this);
    noticeBox_->setObjectName(QStringLiteral("factors.notice"));
    noticeHolder_->addWidget(noticeBox_);
    if (arranged_) site_parts::orderTabs(this);
}

// Without the right to change, or while a filing is under way, the call does nothing, and the
// future of the last save stays the earlier one. The same holds when the check finds a problem:
// its sentence is shown and nothing is sent.
void _Body::save() {
    if (!mayChange_ || controller_.saving()) return;
    const factors_rules::Fields f = fields();
    if (auto problem = factors_rules::problemOf(f)) {
        setNotice(problem);
        return;
    }
    // A promise can be moved but not copied; holding it through a shared pointer lets the callback
    // own it and be copied all the same.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    lastSave_ = promise->future();
    // The page may be closed before the filing ends. The pointer then turns null and the notice is
    // skipped, but the promise is still finished for whoever waits on it.
    QPointer<_Body> self(this);
    whenFinished(
        this, controller_.saveFactors(site_, QDateTime(from_, QTime(0, 0)), factors_rules::figuresOf(f)),
        [self, promise](QFuture<bool> done) {
            // Asking a future without a result for its value is not allowed, so the count is
            // checked first; a filing that ended without one is treated as refused.
            const bool ok = done.isValid() && done.resultCount() > 0 && done.result();
            if (self) {
                if (ok) self->setNotice(std::nullopt);
                else self->setNotice(self->controller_.error());
            }
            promise->finish();
        },
        QStringLiteral("factors save"));
}

// Chooses between two shapes at a width of 900: at 900 the grouped fields stand in a row with side
// margins of 20, at 899 they are stacked with margins of 12. A width of 0, before any size is
// given, counts as wide.
void _Body::arrange() {
    const bool wide = width() >= 900 || width() == 0;
    if (arranged_ && wide == wide_) return;
    arranged_ = true;
    wide_ = wide;
    const int side = wide ? 20 : 12;
    column_->setContentsMargins(side, 20, side, 24);
    for (QWidget* g : groups_) {
        auto* old = g->layout();
        // The members are collected before the layout goes, because it is the only thing that
        // knows their order. Deleting a layout leaves its widgets alive under their parent, so
        // text and focus survive the change.
        QList<QWidget*> members;
        for (int i = 0; i < old->count(); ++i)
            if (QWidget* w = old->itemAt(i)->widget()) members.append(w);
        // A widget can carry only one layout, so the old one has to be gone before the new one is
        // made on the same box.
        delete old;
        QBoxLayout* box = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(g)) : new QVBoxLayout(g);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(12);
        // In a row the fields share the width equally; in a stack they get no stretch, so each
        // keeps its natural height.
        for (QWidget* m : members) box->addWidget(m, wide ? 1 : 0, Qt::AlignTop);
    }
}

void _Body::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= 900;
    // The layouts are made again only when the width crosses the limit, not at each step of a
    // drag.
    if (wide != wide_) {
        arranged_ = false;
        arrange();
    }
}

// ---- the page ----

SiteFactorsView::SiteFactorsView(SitesController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent), controller_(controller), workers_(Scheduler::system(), QStringLiteral("site factors")) {
    (void)auth;
    setObjectName(QStringLiteral("factors.page"));
    const AppThemeData& t = AppThemeContext::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The sentence and the form both fill the column; a render leaves just one of them visible.
    noSite_ = site_parts::label(this, QStringLiteral("No site chosen."), t.textTheme.bodyLarge, t.scheme.onSurfaceVariant,
                                QStringLiteral("factors.none"), false);
    noSite_->setAlignment(Qt::AlignCenter);
    body_ = new _Body(controller_, this);
    column->addWidget(noSite_, 1);
    column->addWidget(body_, 1);
    // Connected once both parts exist, since a render reaches into them. The first render is
    // called directly below, so the page has its content before any signal comes.
    workers_.everAll({controller_.factorsSite.signal(), controller_.factorsMonth.signal(), controller_.sites.signal()},
                     [this] { scheduleRender(); });
    render();
    site_parts::orderTabs(this);
}

SiteFactorsView::~SiteFactorsView() = default;

void SiteFactorsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Placed in the shell, the page's controls join the window's focus chain
    // wherever it put them: they are chained in their order again.
    site_parts::orderTabs(this);
}

// Several signals in one turn, such as a new site together with a new month, end in a single
// redraw once control is back in the event loop. The queued call is tied to the view and is
// dropped if the view is destroyed first.
void SiteFactorsView::scheduleRender() {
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

// Draws at once for a caller that cannot wait for the event loop, and clears the pending mark, so
// a redraw already queued finds nothing to do.
void SiteFactorsView::renderNow() { render(); }

// Without a site the form is only hidden and keeps what it had loaded; choosing the same site and
// month again finds the typed text still there.
void SiteFactorsView::render() {
    pending_ = false;
    const std::optional<Site> site = controller_.factorsSite();
    noSite_->setVisible(!site);
    body_->setVisible(site.has_value());
    if (!site) return;
    const QDate today = controller_.now().date();
    // When no month has been chosen the page opens on the current one, given as its first day.
    const QDate month = controller_.factorsMonth().value_or(QDate(today.year(), today.month(), 1));
    // The rights at the pit whose figures these are.
    body_->show(*site, month, controller_.canManageAt(site->id));
}

// The cast is needed because the helper takes a widget it could change, while this accessor is
// const.
QList<QWidget*> SiteFactorsView::tabWalk() const { return site_parts::tabWalk(const_cast<SiteFactorsView*>(this)); }

}  // namespace qrd
