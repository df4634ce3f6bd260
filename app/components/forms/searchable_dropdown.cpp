/*
 * Draws a closed dropdown and runs its menu, an overlay with an optional search line, a list and a
 * "No matches" line. An entry's place in entries_ is the common key: the model has one row per
 * entry in the same order, the filter hides rows by the query, and a list row is mapped back
 * before it is used. Typing sets the query and refilter then adjusts the menu. A pick closes the
 * menu and hands the entry's index to entryPicked; it does not change the selection itself.
 * Closing the menu resets the query and the pointers to its widgets.
 */
#include "app/components/forms/searchable_dropdown.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

#include "app/components/common/layout_builders.h"
#include "app/components/forms/form_row.h"
#include "app/components/icons/machine_glyph.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {
constexpr int kButtonHeight = 46;
constexpr int kPad = 12;
// How far the menu is moved up against the button; menuRect takes it as its lift.
constexpr int kLift = 4;

void paintGlyph(QPainter& p, MachineClass kind, const QRectF& box, const QColor& color, qreal dpr) {
    // The image is asked for at the box's width and the screen's pixel ratio, and a null result
    // simply leaves the place empty.
    const QImage image = renderTintedIcon(MachineGlyph::assetFor(kind), int(box.width()), color, dpr);
    if (!image.isNull()) p.drawImage(box.topLeft(), image);
}

QIcon searchIcon(const QColor& color) {
    QPixmap pm(18, 18);
    // A new pixmap starts with undefined content, so it is cleared before the icon is drawn on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintFieldIcon(p, FieldIcon::search, QRectF(0, 0, 18, 18), color);
    return QIcon(pm);
}
}  // namespace

// ---- The closed dropdown ---------------------------------------------------------

class DropdownBase::Button : public QWidget {
public:
    // The button keeps no state of the dropdown: look, activity and text are read from the owner
    // at each use, so the owner must ask for a repaint when one of them changes. Its own fields
    // just cache the shortened text.
    explicit Button(DropdownBase* owner) : owner_(owner) {
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {200, kButtonHeight}; }
    QSize minimumSizeHint() const override { return {80, kButtonHeight}; }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppThemeData& t = AppThemeContext::of(this);
        const bool active = owner_->isActive();
        // Inactive is tested first, so a disabled dropdown that still has focus is not framed as
        // focused.
        const Paint::InputState state = !active     ? Paint::InputState::disabled
                                        : hasFocus() ? Paint::InputState::focused
                                                     : Paint::InputState::enabled;
        // A new pick repaints the text alone: on the plain fill the frame is
        // that fill, laid down without tracing the outline.
        const QRect dirty = e->rect();
        if (Paint::onInputFill(QRectF(rect()), dirty, t, state))
            p.fillRect(dirty, t.scheme.surfaceContainerLowest);
        else
            Paint::cachedInputFrame(p, rect(), t, state);
        const double mid = height() / 2.0;
        const double left = textLeft();
        const QRectF mark(kPad, mid - 9.5, 19, 19);
        const Look& look = owner_->look_;
        // A glyph takes precedence over an icon. If the glyph lies outside the dirty area, the
        // icon branch fails on the same test, so the two are never mixed up in a partial repaint.
        if (look.glyph && dirty.intersects(mark.toAlignedRect())) {
            paintGlyph(p, *look.glyph, mark, t.scheme.onSurfaceVariant, devicePixelRatioF());
        } else if (look.icon && dirty.intersects(mark.toAlignedRect())) {
            paintFieldIcon(p, *look.icon, mark, t.scheme.onSurfaceVariant);
        }
        const QRectF arrowSlot = this->arrowSlot();
        if (dirty.intersects(arrowSlot.toAlignedRect()))
            paintFieldIcon(p, FieldIcon::expandMore, arrowSlot.adjusted(2, 2, -2, -2), t.scheme.onSurfaceVariant);
        const bool placeholder = owner_->showsPlaceholder();
        const TextStyle style = placeholder ? t.text.caption : t.textTheme.bodyLarge;
        // A choice that cannot be changed reads muted, as a disabled text field does.
        const QColor color = placeholder || !active ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
        // The text runs from the mark to 4 px before the arrow: at a width of 200 with a mark that
        // is 41 to 160, so 119 px.
        const QRectF textRect(left, mid - style.lineHeight / 2, arrowSlot.left() - 4 - left, style.lineHeight);
        Paint::text(p, textRect, shownText(style, textRect.width()), style, color);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The press is accepted even when the dropdown is inactive, so it does not fall through to
        // a widget behind.
        e->accept();
        if (!owner_->isActive()) return;
        // Focus has to come before the menu, because openMenu moves it on to the search line or
        // the list.
        setFocus(Qt::MouseFocusReason);
        owner_->openMenu();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // While the dropdown is inactive an opening key is passed on like any other key.
        if (isOpenKey(e) && owner_->isActive()) {
            e->accept();
            owner_->openMenu();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        // Focus changes the frame, so the whole button is repainted and not just the text.
        update();
        QWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        update();
        QWidget::focusOutEvent(e);
    }

public:
    // Marks the text for repainting: a new pick changes nothing else.
    void updateText() {
        const AppThemeData& t = AppThemeContext::of(this);
        // The placeholder and a chosen text use different styles, and a pick can switch between
        // them. The taller line is taken so that the area covers the old text as well as the new
        // one.
        const double line = std::max(t.text.caption.lineHeight, t.textTheme.bodyLarge.lineHeight);
        const double left = textLeft();
        // The area ends exactly at the arrow's left edge and starts 1 px before the text, so
        // neither the arrow nor the mark is redrawn.
        update(QRectF(left - 1, height() / 2.0 - line / 2 - 1, arrowSlot().left() - left + 1, line + 2)
                   .toAlignedRect());
    }

private:
    double textLeft() const {
        const Look& look = owner_->look_;
        // With a mark the text starts at 12 + 19 + 10 = 41 px, without one at 12.
        return look.glyph || look.icon ? kPad + 19 + 10 : kPad;
    }
    QRectF arrowSlot() const { return {width() - kPad - 24.0, height() / 2.0 - 12, 24, 24}; }
    // The shown text cut to the width, once for each text, font and width.
    const QString& shownText(const TextStyle& style, double width) {
        const QString text = owner_->shownText();
        const QFont font = style.font();
        // Eliding measures the text, so the result is kept until the text, the width or the font
        // differs. The returned reference points to the cached string and holds until the next
        // cut.
        if (text != cutFrom_ || width != cutWidth_ || font != cutFont_) {
            cutFrom_ = text;
            cutWidth_ = width;
            cutFont_ = font;
            cut_ = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
        }
        return cut_;
    }

    DropdownBase* owner_;
    QString cutFrom_;
    double cutWidth_ = -1;
    QFont cutFont_;
    QString cut_;
};

// ---- The search filter -------------------------------------------------------------

class DropdownBase::Filter : public QSortFilterProxyModel {
public:
    explicit Filter(const DropdownBase* owner) : owner_(owner) {}
    // The query is stored trimmed and lower-cased, the form that the haystacks are compared in;
    // the rows are then tested again.
    void setQuery(const QString& text) {
        query_ = forms::searchQuery(text);
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        const QList<Entry>& entries = owner_->entries_;
        // The row is used directly as an index into entries_. While the model is being refilled
        // the two can differ in length, so a row without an entry is hidden instead of read.
        if (row < 0 || row >= entries.size()) return false;
        if (query_.isEmpty()) return true;
        const Entry& e = entries[row];
        // Such an entry survives every query, whatever its own text says.
        if (e.alwaysMatch) return true;
        // An entry is judged by the haystack of the entry that matchAs names, which may be another
        // one: if entry 4 names 3, both come and go with entry 3's text. An index outside the list
        // hides the entry once there is a query.
        if (e.matchAs < 0 || e.matchAs >= entries.size()) return false;
        return forms::haystackMatches(entries[e.matchAs].haystack, query_);
    }

private:
    const DropdownBase* owner_;
    QString query_;
};

// ---- A menu entry ------------------------------------------------------------------

class DropdownBase::Delegate : public QStyledItemDelegate {
public:
    // The list is passed as parent, so the delegate is destroyed together with the menu's list.
    Delegate(const DropdownBase* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {0, forms::kMenuEntryHeight};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QWidget* view = option.widget;
        const AppThemeData& t = AppThemeContext::of(view);
        // The index counts the filtered rows. Mapped to the source it gives the place in entries_,
        // which markedIndex_ counts in too.
        const int entryIndex = owner_->filter()->mapToSource(index).row();
        if (entryIndex < 0 || entryIndex >= owner_->entries_.size()) return;
        const Entry& e = owner_->entries_[entryIndex];
        const bool marked = entryIndex == owner_->markedIndex_;
        const QRectF r(option.rect);
        // The view paints its rows with one painter, so changes made for this row are undone at
        // the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The marked fill goes down first and the focus or hover colour over it. The current row
        // wins over the mouse, so a row gets one of these two at most.
        if (marked) p->fillRect(r, t.scheme.surfaceContainerHighest);
        const auto* items = qobject_cast<const QAbstractItemView*>(view);
        if (items && items->currentIndex() == index)
            p->fillRect(r, t.focus);
        else if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, t.hover);
        // Both edges move inwards as parts are placed. A row 300 px wide starts with 12 and 288; a
        // glyph moves the left to 42, the check mark moves the right to 263, and 221 px remain for
        // the text.
        double left = r.left() + kPad;
        double right = r.right() - kPad;
        if (e.glyph) {
            paintGlyph(*p, *e.glyph, QRectF(left, r.center().y() - 10, 20, 20), t.scheme.onSurfaceVariant,
                       view ? view->devicePixelRatioF() : 1.0);
            left += 20 + 10;
        }
        if (marked) {
            paintFieldIcon(*p, FieldIcon::check, QRectF(right - 17, r.center().y() - 8.5, 17, 17), t.colors.ink);
            right -= 17 + 8;
        }
        TextStyle labelStyle = t.textTheme.bodyMedium;
        // The weight is set before the label is cut, so the cut is measured with the font that
        // draws it.
        if (marked) labelStyle.weight = 600;
        const TextStyle detailStyle = t.text.caption;
        // Label and detail are centred as one block; without a detail the label alone is centred.
        const double total = labelStyle.lineHeight + (e.detail ? detailStyle.lineHeight : 0);
        double top = r.center().y() - total / 2;
        const double w = right - left;
        Paint::text(*p, QRectF(left, top, w, labelStyle.lineHeight),
                    QFontMetricsF(labelStyle.font()).elidedText(e.label, Qt::ElideRight, w), labelStyle,
                    t.scheme.onSurface);
        if (e.detail) {
            top += labelStyle.lineHeight;
            Paint::text(*p, QRectF(left, top, w, detailStyle.lineHeight),
                        QFontMetricsF(detailStyle.font()).elidedText(*e.detail, Qt::ElideRight, w), detailStyle,
                        t.scheme.onSurfaceVariant);
        }
        p->restore();
    }

private:
    const DropdownBase* owner_;
};

// ---- DropdownBase ------------------------------------------------------------------

DropdownBase::DropdownBase(Look look, QWidget* parent)
    : QWidget(parent), look_(std::move(look)), button_(new Button(this)) {
    button_->setObjectName(QStringLiteral("dropdown.button"));
    if (look_.labelled) {
        row_ = new FormRow(look_.label, button_);
        setLayout(Column{row_}.build());
    } else {
        setLayout(Column{button_}.build());
    }
    // Focus given to the dropdown lands on the button, which handles the keys and draws the focus.
    setFocusProxy(button_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

DropdownBase::~DropdownBase() {
    if (layer_) {
        // The closed handler uses the filter and other members, so it is disconnected before the
        // dismissal can trigger it on an object that is being destroyed.
        layer_->disconnect(this);
        layer_->dismiss();
    }
    // Deleted here so that the filter goes before its source model, which model_ releases after
    // this body.
    delete filter_;
}

QString DropdownBase::searchHint() const {
    // A given hint wins, even an empty one; without it a label "Tyre" gives "Search tyre".
    return look_.searchHint.value_or(forms::defaultSearchHint(look_.label));
}

QString DropdownBase::shownText() const {
    // Covers no selection (-1) and also an index left behind by a longer list, since setEntries
    // does not touch selectedIndex_.
    if (selectedIndex_ < 0 || selectedIndex_ >= entries_.size())
        return forms::dropdownPlaceholder(int(entries_.size()), look_.hint);
    const Entry& e = entries_[selectedIndex_];
    return forms::selectedText(e.label, e.detail, look_.showDetail);
}

void DropdownBase::setEntries(QList<Entry> entries) {
    // The new entries must be in place before the model is filled: the filter looks into entries_
    // as rows arrive. A model not built yet is left alone, because filter() fills it on first use.
    entries_ = std::move(entries);
    if (model_) fillModel();
    refilter();
    button_->update();
}

void DropdownBase::setSelectedIndex(int index) {
    // The same index needs no repaint even after its text has changed, as setEntries has already
    // repainted the button.
    if (index == selectedIndex_) return;
    selectedIndex_ = index;
    button_->updateText();
}

void DropdownBase::setMarkedIndex(int index) {
    markedIndex_ = index;
    // The delegate reads the mark while painting, so repainting an open list is enough.
    if (list_) list_->viewport()->update();
}

void DropdownBase::setEnabled(bool enabled) {
    look_.enabled = enabled;
    button_->update();
    // A dropdown disabled while its menu is open closes it, so no further pick can come from that
    // menu.
    if (!enabled) closeMenu();
}

void DropdownBase::setGlyph(std::optional<MachineClass> glyph) {
    if (look_.glyph == glyph) return;
    look_.glyph = glyph;
    button_->update();
}

// Builds the model and the filter when first asked for, also from const methods. fillModel works
// on model_ alone; calling filter() there would recurse, since filter_ is still null at that
// point.
DropdownBase::Filter* DropdownBase::filter() const {
    if (!filter_) {
        model_ = std::make_unique<QStandardItemModel>();
        fillModel();
        filter_ = new Filter(this);
        filter_->setSourceModel(model_.get());
    }
    return filter_;
}

// Adds one row per entry in list order. This keeps row and entry index equal, which the filter,
// the delegate and pickRow depend on.
void DropdownBase::fillModel() const {
    model_->clear();
    for (const Entry& e : entries_) model_->appendRow(new QStandardItem(e.label));
}

QWidget* DropdownBase::button() const { return button_; }

QWidget* DropdownBase::menu() const { return isMenuOpen() ? layer_->content() : nullptr; }

// Reads through the filter, so an open menu gives the rows that match the search and a closed one
// gives the full list.
QStringList DropdownBase::shownEntries() const {
    QStringList out;
    for (int r = 0; r < filter()->rowCount(); ++r) out.append(filter()->index(r, 0).data().toString());
    return out;
}

// Visibility is asked relative to the window, so the answer holds even while the window itself is
// not on screen.
bool DropdownBase::showsNoMatches() const { return noMatches_ && noMatches_->isVisibleTo(noMatches_->window()); }

void DropdownBase::setSearchText(const QString& text) {
    // Setting the text fires textChanged and so takes the same path as typing; without a search
    // line nothing happens.
    if (search_) search_->setText(text);
}

void DropdownBase::openMenu() {
    // Prevents a second menu over the first one, which would replace the pointers to its widgets.
    if (!isActive() || isMenuOpen()) return;
    const AppThemeData& t = AppThemeContext::of(this);
    auto* card = new SurfaceCard(&ColorScheme::surfaceContainer, 12, true);
    card->setObjectName(QStringLiteral("dropdown.menu"));
    auto* column = Column{}.build();
    column->setContentsMargins(1, 1, 1, 1);
    filter()->setQuery(QString());
    if (searchable()) {
        auto* search = new QLineEdit;
        search->setObjectName(QStringLiteral("dropdown.search"));
        search->setPlaceholderText(searchHint());
        search->addAction(searchIcon(t.scheme.onSurfaceVariant), QLineEdit::LeadingPosition);
        search->setFont(t.textTheme.bodyMedium.font());
        AppTheme::setRole(search, "dropdownSearch");
        // The line is 40 px high; with the margins of 8 above and 4 below it fills the 52 px band.
        search->setFixedHeight(forms::kSearchBandHeight - 12);
        // Focus stays in the search line while the list is driven from it: eventFilter takes the
        // navigation keys, and typed text goes on to the line.
        search->installEventFilter(this);
        connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
            filter()->setQuery(text);
            refilter();
        });
        auto* band = Row{search}.margins(10, 8, 10, 4).build();
        column->addLayout(band);
        search_ = search;
    }
    auto* list = new QListView;
    list->setObjectName(QStringLiteral("dropdown.list"));
    list->setModel(filter());
    list->setItemDelegate(new Delegate(this, list));
    list->setFrameShape(QFrame::NoFrame);
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AppTheme::setRole(list, "clearList");
    list->installEventFilter(this);
    connect(list, &QListView::clicked, this, [this](const QModelIndex& i) { pickRow(i.row()); });
    column->addWidget(list, 1);
    list_ = list;
    auto* none = new QLabel(QStringLiteral("No matches"));
    none->setObjectName(QStringLiteral("dropdown.no_matches"));
    none->setAlignment(Qt::AlignCenter);
    AppTheme::styleText(none, t.text.caption, t.scheme.onSurfaceVariant);
    none->setContentsMargins(0, 18, 0, 18);
    // The label and the list share the column, and refilter shows one and hides the other.
    column->addWidget(none);
    noMatches_ = none;
    card->setLayout(column);

    // The placing function is kept by the layer and may run after the button has gone, so the
    // button is held weakly and an empty rectangle is returned then.
    QPointer<QWidget> anchor = button_;
    auto place = [this, anchor](const QSize& window) {
        if (!anchor) return QRect();
        const QRect at(anchor->mapTo(anchor->window(), QPoint(0, 0)), anchor->size());
        // The height follows the rows left by the filter, so the menu shrinks while the user
        // types. The 2 px added are the column's margins of 1 px above and below.
        return forms::menuRect(at, window, at.width(),
                               forms::menuHeight(filter()->rowCount(), searchable()) + 2, kLift);
    };
    layer_ = OverlayLayer::open(button_, card, place);
    connect(layer_, &OverlayLayer::closed, this, [this] {
        // Every opening starts with an empty search.
        filter()->setQuery(QString());
        search_.clear();
        list_.clear();
        noMatches_.clear();
    });
    // Must come after layer_ is set, because refilter returns at once while no menu is open.
    refilter();
    // The selected entry becomes the current row. With no selection, or an index that has no row,
    // the mapping yields nothing usable and the first row is taken.
    const int start = selectedIndex_ >= 0 ? filter()->mapFromSource(model_->index(selectedIndex_, 0)).row() : 0;
    list->setCurrentIndex(filter()->index(std::max(start, 0), 0));
    if (search_) {
        search_->setFocus(Qt::PopupFocusReason);
    } else {
        list->setFocus(Qt::PopupFocusReason);
    }
}

void DropdownBase::closeMenu() {
    if (layer_) layer_->dismiss();
}

void DropdownBase::refilter() {
    // While closed there is nothing to lay out, so setEntries can call this at any time.
    if (!isMenuOpen()) return;
    const bool none = filter()->rowCount() == 0;
    if (noMatches_) noMatches_->setVisible(none);
    if (list_) {
        list_->setVisible(!none);
        // If the search has removed the current row without a successor, the first match takes its
        // place, so that Enter has a row to pick.
        if (!list_->currentIndex().isValid() && !none) list_->setCurrentIndex(filter()->index(0, 0));
    }
    // The number of rows has changed the wanted height, so the layer is asked to place the menu
    // again.
    layer_->relayout();
}

void DropdownBase::moveCurrent(int step) {
    if (!list_ || filter()->rowCount() == 0) return;
    const int n = filter()->rowCount();
    // Without a current row the start lies just outside the list: a step of 1 from -1 gives row 0,
    // a step of -1 from n gives the last row.
    const int at = list_->currentIndex().isValid() ? list_->currentIndex().row() : (step > 0 ? -1 : n);
    // Movement stops at the ends and does not wrap: in ten rows, 6 down from row 7 gives 13, cut
    // to 9.
    const int next = std::clamp(at + step, 0, n - 1);
    list_->setCurrentIndex(filter()->index(next, 0));
}

void DropdownBase::pickRow(int row) {
    if (row < 0 || row >= filter()->rowCount()) return;
    // The row is mapped while the query still applies. Closing resets the query, after which row 0
    // could be a different entry.
    const int index = filter()->mapToSource(filter()->index(row, 0)).row();
    const QString searched = search_ ? search_->text() : QString();
    // The search text is read and reported before closing, which clears search_. It is empty when
    // there is no search line or nothing was typed.
    callBack("dropdown", look_.onSearchText, searched);
    // Handlers that run during closing could destroy the dropdown, so entryPicked is called only
    // if it still exists. By then the menu is closed.
    QPointer<DropdownBase> self = this;
    closeMenu();
    if (self) entryPicked(index);
}

bool DropdownBase::eventFilter(QObject* watched, QEvent* event) {
    // Handles key presses of the search line and the list alike, so navigation is the same
    // wherever the focus is. Returning true keeps the key from the widget; other keys, such as
    // letters, reach it unchanged.
    if (event->type() == QEvent::KeyPress && (watched == search_ || watched == list_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down: moveCurrent(1); return true;
        case Qt::Key_Up: moveCurrent(-1); return true;
        case Qt::Key_PageDown: moveCurrent(6); return true;
        case Qt::Key_PageUp: moveCurrent(-6); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With no matches there is no current row; Enter is then swallowed and the menu stays
            // open.
            if (list_ && list_->currentIndex().isValid()) pickRow(list_->currentIndex().row());
            return true;
        case Qt::Key_Escape: closeMenu(); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qrd
