/*
 * Builds the diesel page from the controller's state and builds it anew whenever that state
 * changes. Watched values, a resize into another layout class and the toggle of the withdrawn list
 * go through schedule(), which folds a burst of changes into one rebuild() on a later turn of the
 * event loop. rebuild() settles the layout flags first, because the build methods read them, then
 * replaces the scrolled body, the side column and the pinned bar. The paper reference field is the
 * one widget carried from build to build, so it must be lifted out before the old body is deleted.
 * Filing, voiding and editing tanks are handed to forms, dialogs and the controller, and their
 * effects come back through the watches.
 */
#include "app/modules/diesel/views/diesel_view.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/cards/stat_tile.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/registry.h"
#include "app/modules/diesel/controllers/diesel_controller.h"
#include "app/modules/diesel/diesel_anchors.h"
#include "app/modules/diesel/diesel_entry_rules.h"
#include "app/modules/diesel/diesel_page_rules.h"
#include "app/modules/diesel/views/diesel_fill_form.h"
#include "app/modules/diesel/views/diesel_rows.h"
#include "app/modules/diesel/views/diesel_widgets.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_colours.h"

namespace qrd {

namespace {

using diesel_entry_rules::dieselNumber;

// A missing count and a count of 0 both leave the chip out, so an empty list shows its bare title.
// The object names derive from the title: "CHECKS" with 2 gives "diesel.caption.CHECKS" and a chip
// named "diesel.caption.CHECKS.count", so changing a title also changes what the widgets are found
// by.
QWidget* caption(const QString& title, std::optional<qsizetype> count = std::nullopt) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("diesel.caption.") + title);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(dieselText(title, AppThemeContext::appText(row).sectionLabel, AppThemeContext::scheme(row).onSurfaceVariant, row));
    if (count && *count > 0) {
        auto* chip = new TagChip(QString::number(*count), {}, row);
        chip->setObjectName(row->objectName() + QStringLiteral(".count"));
        h->addWidget(chip);
    }
    h->addStretch(1);
    return row;
}

// The icon's colour is looked up through the parent, since the button does not exist yet when its
// icon is made. An outlined button must carry the same variant in its property as was used for the
// icon, or the text and icon colours part ways; a filled one leaves the property unset.
QPushButton* pageButton(const QString& key, const QString& label, const QString& icon, bool filled, QWidget* parent) {
    const QString variant = filled ? QString() : QStringLiteral("outlined");
    auto* b = new QPushButton(shellIcon(icon, 18, AppTheme::buttonContent(AppThemeContext::of(parent), variant)), label,
                              parent);
    b->setObjectName(key);
    if (!filled) b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A figure tile with its badge at the top right.
QWidget* figure(const QString& key, const QString& label, const QString& value, const QString& unit, const QString& sub,
                std::optional<std::pair<QString, bool>> badge = std::nullopt) {
    StatTileOptions o;
    o.key = key;
    o.label = label;
    o.value = value;
    // An empty unit leaves the option unset, so callers pass {} for a plain count and an empty
    // string while a figure has no value.
    if (!unit.isEmpty()) o.unit = unit;
    o.sub = sub;
    o.framed = true;
    auto* tile = new StatTile(o);
    // Without a badge the bare tile is returned, so the caller must not count on a wrapping box
    // around it.
    if (!badge) return tile;
    auto* box = new QWidget;
    auto* g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(tile, 0, 0);
    const auto& colors = AppThemeContext::appColors(box);
    const bool positive = badge->second;
    auto* chip = new TagChip(badge->first, {positive ? colors.goodContainer : colors.warnContainer,
                                            positive ? colors.onGoodContainer : colors.onWarnContainer, {}, false});
    chip->setObjectName(key + QStringLiteral(".badge"));
    // Tile and chip share cell 0,0 of the grid. The chip is added second and so lies over the
    // tile's corner without taking any width from it.
    g->addWidget(chip, 0, 0, Qt::AlignTop | Qt::AlignRight);
    chip->setContentsMargins(0, 12, 12, 0);
    return box;
}

// Each widget gets stretch 1, so the row shares its width evenly as long as the widgets' own
// minimum widths allow it.
QWidget* rowOf(const QList<QWidget*>& widgets, int spacing) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    for (QWidget* w : widgets) h->addWidget(w, 1);
    return row;
}

// The widget inside the named scroll anchor (the anchor keys its own box).
QWidget* anchored(const QString& name, QWidget* content) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(content);
    DieselAnchors::attach(name, box);
    return box;
}

// A row of widgets that wraps onto more lines when the width runs out.
class WrapRow : public QWidget {
public:
    // The row becomes the parent of its items and thus deletes them. No layout holds them; their
    // geometry is set by place() alone.
    WrapRow(QList<QWidget*> items, int gap) : items_(std::move(items)), gap_(gap) {
        for (QWidget* w : items_) w->setParent(this);
    }
    bool hasHeightForWidth() const override { return true; }
    // The same pass as the real placing, run without moving anything, so the height promised to
    // the layout and the height used cannot differ for one width.
    int heightForWidth(int width) const override { return place(width, false); }
    // The height depends on the width the row has now. Before the first resize that may be 0, so
    // at least 1 is passed on, which puts each item of ordinary width on a line of its own.
    QSize sizeHint() const override { return {width(), place(std::max(width(), 1), false)}; }
    // A minimum width of 0 lets the surrounding layout make the row narrower than its items side
    // by side, which is what makes them wrap.
    QSize minimumSizeHint() const override { return {0, place(std::max(width(), 1), false)}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        place(width(), true);
        // Both size hints are worked out from the current width, so after a resize the parent
        // layout has to ask for them again or it would keep the height of the old wrapping.
        updateGeometry();
    }

private:
    // Fills lines from left to right and returns the total height, moving the items only when
    // asked. Three items of 240 by 188 with a gap of 12 in a width of 500: the first sits at x 0,
    // the second at 252 and ends at 492, the third would start at 504 and end at 744, so it wraps
    // to x 0, y 200. The result is 200 + 188 = 388; an empty row gives 0.
    int place(int width, bool move) const {
        int x = 0, y = 0, line = 0;
        for (QWidget* w : items_) {
            const QSize size = w->sizeHint().expandedTo(w->minimumSize());
            // A set minimum width, as a fixed width also sets, wins over the size hint, so cards
            // keep the width they were given.
            const int wWidth = w->minimumWidth() > 0 ? w->minimumWidth() : size.width();
            // The x > 0 test keeps an item wider than the whole row on the line it starts, where
            // wrapping it would only leave an empty line above.
            if (x > 0 && x + wWidth > width) {
                x = 0;
                y += line + gap_;
                line = 0;
            }
            // The height is asked for at the width really used, since wrapped text grows taller as
            // it gets narrower.
            const int h = w->hasHeightForWidth() ? w->heightForWidth(wWidth) : size.height();
            if (move) w->setGeometry(x, y, wWidth, h);
            x += wWidth + gap_;
            line = std::max(line, h);
        }
        // The last line's height is added without a gap, as gaps are only put in when a line is
        // broken.
        return y + line;
    }
    QList<QWidget*> items_;
    int gap_;
};

}  // namespace

// ---- paper reference ----------------------------------------------------------------------

DieselRefField::DieselRefField(const QString& key, const QString& reference, bool writable, bool locked, Save save,
                               QWidget* parent)
    : QWidget(parent), key_(key), reference_(reference), writable_(writable), locked_(locked), save_(std::move(save)),
      text_(reference) {
    // The key doubles as the object name and tells which sheet or holder the field belongs to.
    // sheetBar() compares it to decide whether this field can stay or has to be replaced.
    setObjectName(key);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    AppTextField::Params p;
    p.label = QStringLiteral("Paper ref");
    p.labelHint = QStringLiteral("optional");
    // The text lives in this object and the editor works on it through the pointer, so pending(),
    // save() and leave() can read it without going through the editor.
    p.controller = &text_;
    p.maxLength = kMaxLength;
    p.enabled = writable;
    p.textInputAction = InputAction::done;
    // Enter takes the same path as losing the focus. The focus-out that follows finds nothing
    // pending once the save has succeeded.
    p.onSubmitted = [this](const QString&) { this->save(); };
    if (locked) p.supporting = QStringLiteral("Locked by the signature");
    field_ = new AppTextField(p, this);
    field_->setObjectName(QStringLiteral("diesel.ref"));
    h->addWidget(field_, 1);
    mark_ = new QLabel(this);
    mark_->setObjectName(QStringLiteral("diesel.ref.saved"));
    mark_->setPixmap(shellIcon(QStringLiteral("check"), 18, AppThemeContext::appColors(this).positive).pixmap(18, 18));
    mark_->setVisible(false);
    h->addWidget(mark_, 0, Qt::AlignBottom);
    timer_ = new QTimer(this);
    // Single shot: the tick stays for kSavedMarkMs after a save and then goes. A further save
    // within that time starts the wait over.
    timer_->setSingleShot(true);
    timer_->setInterval(kSavedMarkMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        saved_ = false;
        mark_->setVisible(false);
    });
    // The focus leaving the field saves it (the line edit's own signal fires
    // only once per change, and a rebuild's move may have taken it).
    field_->editor()->installEventFilter(this);
}

// Focus lost while moving_ is set, or after leave(), starts no save: the first is not the user
// leaving the field, and the second has been dealt with already. The event is passed on in every
// case, so the editor still handles its own focus change.
bool DieselRefField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && watched == field_->editor() && !moving_ && !left_) save();
    return QWidget::eventFilter(watched, event);
}

// Tells whether the field holds something not yet stored. Blanks at the ends do not count: " A12 "
// against a reference of "A12" is not pending. After "A13" has been saved, lastSaved_ keeps it
// from being sent again while reference_ is still "A12" and the changed sheet has not come back.
// Clearing a filled reference does count as a change.
bool DieselRefField::pending() const {
    const QString typed = text_.text().trimmed();
    if (typed == reference_.trimmed()) return false;
    return !lastSaved_ || *lastSaved_ != typed;
}

// Does nothing for a field that is read-only, has been left or has no change, so callers may call
// it on each focus-out or Enter without checking first.
void DieselRefField::save() {
    if (!writable_ || left_ || !pending()) return;
    const QString typed = text_.text();
    // The save finishes later, when a rebuild may have replaced this field, so the callback checks
    // the pointer before it touches a member.
    QPointer<DieselRefField> self = this;
    whenFinished(this, save_(typed), [self, typed](QFuture<bool> f) {
        // A failed save leaves lastSaved_ as it was. The text then stays pending, and the next
        // focus-out or Enter sends it again.
        if (!self || !f.isValid() || !f.result()) return;
        // Records the text as it was sent and not as it stands now, so anything typed while the
        // save was running still counts as pending.
        self->lastSaved_ = typed.trimmed();
        self->saved_ = true;
        self->mark_->setVisible(true);
        self->timer_->start();
    });
}

// Brings a kept field up to date with its sheet in place, so that a rebuild does not cost the user
// the focus or the text being typed.
void DieselRefField::update(const QString& reference, bool writable, bool locked) {
    reference_ = reference;
    writable_ = writable;
    if (locked != locked_) {
        locked_ = locked;
        field_->setSupporting(locked ? std::optional(QStringLiteral("Locked by the signature")) : std::nullopt);
    }
    field_->setEnabled(writable);
    // Typing is never overwritten.
    QWidget* focus = QApplication::focusWidget();
    // The focus may sit on the editor or on another widget inside the field; either counts as
    // typing, as does typing_.
    const bool typing = typing_ || (focus && (focus == field_->editor() || field_->isAncestorOf(focus)));
    // Without typing in progress the given reference replaces the text shown. An equal text is not
    // set again, which spares the editor a needless change.
    if (!typing && reference != text_.text()) text_.setText(reference);
}

// The last call in a field's life, made before it is deleted. It sends a pending text off once
// more and closes the field for good; a second call does nothing, so the rebuild and the page's
// destructor can both use it.
void DieselRefField::leave() {
    if (left_) return;
    if (writable_ && pending()) {
        // After the removal, still to the sheet it was typed for.
        QTimer::singleShot(0, QCoreApplication::instance(), [save = save_, typed = text_.text()] { save(typed); });
    }
    // Set whether or not there was something to save. Hiding or deleting the field afterwards can
    // take its focus away, and without this flag that focus-out would save the same text a second
    // time.
    left_ = true;
    timer_->stop();
}

// ---- the page -----------------------------------------------------------------------------

DieselView::DieselView(DieselController& controller, Registry* registry, QWidget* parent)
    : QWidget(parent), controller_(controller), registry_(registry) {
    // The page has three fixed holders that outlive each rebuild: the scroll area for the body,
    // the side column next to it and the pinned bar below both. The pinned bar stands outside the
    // scroll area, so it stays in view while the body scrolls.
    setObjectName(QStringLiteral("diesel.page"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("diesel.scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The body is always fitted to the viewport's width. Content that may be wider, the fill grid
    // and the strip of holder cards, brings a sideways scroll area of its own.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    top->addWidget(scroll_, 1);
    side_ = new QWidget(this);
    side_->setObjectName(QStringLiteral("diesel.side"));
    auto* sideLayout = new QVBoxLayout(side_);
    sideLayout->setContentsMargins(0, 16, 20, 16);
    top->addWidget(side_);
    root->addLayout(top, 1);
    pinned_ = new QWidget(this);
    pinned_->setObjectName(QStringLiteral("diesel.pinned"));
    auto* pinnedLayout = new QVBoxLayout(pinned_);
    pinnedLayout->setContentsMargins(12, 10, 12, 10);
    root->addWidget(pinned_);

    auto& c = controller_;
    // One handler serves all the watches. It ignores the new value, because rebuild() reads
    // everything afresh from the controller.
    const auto again = [this](const auto&) { schedule(); };
    c.sites.watch(this, again);
    c.tanks.watch(this, again);
    c.machines.watch(this, again);
    c.sheets.watch(this, again);
    c.movements.watch(this, again);
    c.shifts.watch(this, again);
    c.users.watch(this, again);
    c.userSites.watch(this, again);
    c.queuedIds.watch(this, again);
    c.chosenHolderKey.watch(this, again);
    c.loading.watch(this, again);
    c.refreshing.watch(this, again);
    c.error.watch(this, again);
    c.shownCheck.watch(this, again);
    c.revision.watch(this, again);
    Registry& reg = registry_ ? *registry_ : Registry::instance();
    // The shell may not be registered, in which case the page works without following its filter.
    if (auto* shell = reg.tryFind<ShellController>()) shell->filter.watch(this, again);
    // The first build runs at once, so the page has content before the event loop turns. It is
    // made for whatever width the widget has now; the resize that follows rebuilds it if the
    // layout key differs.
    rebuild();
}

DieselView::~DieselView() {
    // Child widgets are deleted after this body has run, so the field is still whole here and
    // leave() can read its text and queue the last save.
    if (ref_) ref_->leave();
}

// Puts the rebuild off to the event loop. Changes arriving together cost one rebuild, and a click
// handler of a button or card on the page can finish before the rebuild deletes the widget it was
// called from.
void DieselView::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild in the meantime has cleared the flag, and this timer then has nothing
        // left to do.
        if (scheduled_) rebuild();
    });
}

// Skips the queue and deletes the current widgets before it returns, so it must not be called from
// a signal of a widget that sits on the page.
void DieselView::rebuildNow() { rebuild(); }

// Sums up what the layout depends on, so that a resize rebuilds only when the result would differ.
// "1001:1006" reads as wide, not narrow, not compact, with the grid, at 1006 px. The sums repeat
// those at the top of rebuild() and have to change together with them, or a resize would leave a
// layout that does not fit.
QString DieselView::layoutKey(int width) const {
    const bool wide = width >= kWideFrom;
    const bool narrow = width < kNarrowBelow;
    const int inset = narrow ? 12 : 20;
    // Takes off both insets, the side column of a wide page and the scroll bar. If 1400 px counts
    // as wide and the bar takes 14, the content gets 1400 - 40 - 340 - 14 = 1006.
    const double c = width - 2.0 * inset - (wide ? 340 : 0) - scrollBarRoom();
    // The extra 5 is what fills() takes off again before it asks for the column widths, so the
    // columns are never laid out for less than kDieselGridMin.
    const bool grid = c >= kDieselGridMin + 5;
    // A grid follows every width above its minimum; the rest only its class.
    return QStringLiteral("%1%2%3%4:%5")
        .arg(wide)
        .arg(narrow)
        .arg(c < kCompactBelow)
        .arg(grid)
        .arg(grid ? int(c) : 0);
}

// The bar's size hint is used whether or not the bar is showing. The content width thus does not
// hang on the content's height, and a bar that comes or goes cannot switch the layout back and
// forth.
int DieselView::scrollBarRoom() const { return scroll_->verticalScrollBar()->sizeHint().width(); }

void DieselView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Many resize events arrive while a window edge is dragged; those that leave the key alone are
    // handled by the layouts without a rebuild.
    if (layoutKey(event->size().width()) != builtFor_) schedule();
}

// Replaces the page's content in a strict order: layout flags, rescue of the reference field,
// deletion of the old widgets, the new build, then the field's focus. The build methods return
// widgets without a parent, which the scroll area takes over.
void DieselView::rebuild() {
    // Cleared before anything is built, so that a change arriving during the build can queue
    // another one.
    scheduled_ = false;
    const int width = this->width();
    builtFor_ = layoutKey(width);
    wide_ = width >= kWideFrom;
    narrow_ = width < kNarrowBelow;
    const int inset = narrow_ ? 12 : 20;
    // The page's own scroll bar takes its width from the body.
    contentWidth_ = width - 2.0 * inset - (wide_ ? 340 : 0) - scrollBarRoom();
    compact_ = contentWidth_ < kCompactBelow;
    grid_ = contentWidth_ >= kDieselGridMin + 5;

    // The reference field moves into the new content; it keeps what is typed and its focus.
    QWidget* focus = QApplication::focusWidget();
    // Has to be read before the field is moved, since giving a widget a new parent hides it and
    // takes its focus away.
    const bool refFocused = ref_ && focus && ref_->isAncestorOf(focus);
    const int cursor = refFocused && ref_->field()->lineEdit() ? ref_->field()->lineEdit()->cursorPosition() : 0;
    if (ref_) {
        ref_->setMoving(true, refFocused);
        // Hanging the field on the page takes it out of the old body, which is deleted just below
        // together with all its children. The same parent later serves as the mark of a field that
        // was not placed again.
        ref_->setParent(this);
        ref_->hide();
    }
    const int scrollAt = scroll_->verticalScrollBar()->value();
    delete content_.data();
    // Only the contents go; the side column, the pinned bar and their layouts stay and are filled
    // anew.
    for (QWidget* old : side_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete old;
    for (QWidget* old : pinned_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete old;

    // The skeleton needs an empty list of holders and a load under way: a refresh, or a loading
    // state with no sheets yet. A site without holders and with nothing loading gets the empty
    // card of buildBody() instead.
    const bool skeleton = controller_.holders().isEmpty() &&
                          (controller_.refreshing() || (controller_.loading() && controller_.sheets().isEmpty()));
    content_ = skeleton ? buildSkeleton() : buildBody();
    scroll_->setWidget(content_);
    scroll_->verticalScrollBar()->setValue(scrollAt);

    // sheetBar() gives a field it keeps a new parent, so one still hanging on the page was left
    // out of this build, for instance because the skeleton is showing. leave() queues its unsaved
    // text before it goes.
    if (ref_ && ref_->parent() == this) {
        // Not placed again: another holder or sheet took its place.
        ref_->leave();
        ref_->deleteLater();
        ref_ = nullptr;
    }
    if (ref_) {
        ref_->show();
        ref_->setMoving(false);
        // Focus comes back only if the field had it before the move, and the cursor returns to its
        // old place, so typing goes on as if nothing had been rebuilt.
        if (refFocused) {
            ref_->field()->editor()->setFocus();
            if (ref_->field()->lineEdit()) ref_->field()->lineEdit()->setCursorPosition(cursor);
        }
    }
}

QWidget* DieselView::head() {
    auto& c = controller_;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("diesel.head"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* v = new QVBoxLayout;
    v->setSpacing(4);
    const auto& s = AppThemeContext::scheme(row);
    const auto& tt = AppThemeContext::of(row).textTheme;
    auto* title = dieselText(QStringLiteral("DIESEL · ") + c.siteCode(), tt.headlineSmall, s.onSurface, row);
    title->setObjectName(QStringLiteral("diesel.title"));
    v->addWidget(title);
    // The shift window is read once, so the shift's name and the times in the line belong to the
    // same shift.
    const ShiftWindow w = c.window();
    auto* period = dieselText(diesel_page::periodLine(c.shiftName(w), w.start, w.end), tt.bodyMedium, s.onSurfaceVariant, row);
    period->setObjectName(QStringLiteral("diesel.period"));
    v->addWidget(period);
    h->addLayout(v, 1);
    auto* pill = new SyncPill(c.syncState(), c.pendingCount(), row);
    pill->setObjectName(QStringLiteral("diesel.sync"));
    h->addWidget(pill, 0, Qt::AlignTop);
    return anchored(QStringLiteral("top"), row);
}

// Follows the order of buildBody() and uses the same layout flags, so the blocks stand roughly
// where the real ones will appear. It never places the reference field, which rebuild() then lets
// go.
QWidget* DieselView::buildSkeleton() {
    auto& c = controller_;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("diesel.skeleton"));
    auto* v = new QVBoxLayout(body);
    const int inset = narrow_ ? 12 : 20;
    v->setContentsMargins(inset, 16, inset, 40);
    v->setSpacing(12);
    v->addWidget(head());
    v->addWidget(caption(QStringLiteral("STOCK NOW")));
    QList<QWidget*> cards;
    for (int i = 0; i < 3; ++i) {
        auto* inner = new QWidget;
        auto* iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        iv->setSpacing(8);
        iv->addWidget(new SkeletonBox({0.6 * (wide_ ? 240 : 220), std::nullopt, 14, 6, false}));
        iv->addWidget(new SkeletonBox({std::nullopt, 0.8, 24, 6, false}));
        iv->addWidget(new SkeletonBox({std::nullopt, 0.5, 12, 6, false}));
        iv->addWidget(new SkeletonBox({std::nullopt, 1.0, 10, 5, false}));
        iv->addWidget(new SkeletonChip(72, 22));
        auto* card = new SkeletonCard(inner);
        card->setFixedWidth(wide_ ? 240 : 220);
        card->setFixedHeight(188);
        cards << card;
    }
    auto* strip = new QWidget;
    auto* sh = new QHBoxLayout(strip);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(wide_ ? 12 : 10);
    for (QWidget* card : cards) sh->addWidget(card);
    sh->addStretch(1);
    v->addWidget(strip);
    {
        auto* inner = new QWidget;
        auto* iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        iv->addWidget(new SkeletonBox({std::nullopt, 0.4, 16, 6, false}));
        iv->addWidget(new SkeletonBox({std::nullopt, 0.6, 12, 6, false}));
        if (!narrow_) {
            auto* more = new QHBoxLayout;
            more->addWidget(new SkeletonChip(72, 22));
            more->addStretch(1);
            more->addWidget(new SkeletonBox({200.0, std::nullopt, 44, 10, false}));
            iv->addLayout(more);
        }
        v->addWidget(new SkeletonCard(inner));
    }
    QList<QWidget*> tiles;
    // The four tiles use the stat tile's own loading state. The compact layout below pairs them by
    // index, so the list must keep four entries.
    for (const QString& label : {QStringLiteral("Issued"), QStringLiteral("Fills"), QStringLiteral("Pump moved"),
                                 QStringLiteral("Gap")}) {
        StatTileOptions o;
        o.label = label;
        o.loading = true;
        o.framed = true;
        tiles << new StatTile(o);
    }
    if (compact_) {
        v->addWidget(rowOf({tiles[0], tiles[1]}, 12));
        v->addWidget(rowOf({tiles[2], tiles[3]}, 12));
    } else {
        v->addWidget(rowOf(tiles, 12));
    }
    if (c.canCapture()) {
        auto* actions = new QHBoxLayout;
        if (narrow_) actions->addWidget(new SkeletonBox({std::nullopt, 1.0, 44, 10, true}));
        else {
            for (qreal w : {170.0, 120.0, 130.0}) actions->addWidget(new SkeletonBox({w, std::nullopt, 44, 10, true}));
            actions->addStretch(1);
        }
        v->addLayout(actions);
    }
    v->addWidget(caption(QStringLiteral("FILLS THIS SHIFT")));
    {
        auto* inner = new QWidget;
        auto* iv = new QVBoxLayout(inner);
        iv->setSpacing(10);
        for (int i = 0; i < 6; ++i) {
            iv->addWidget(new SkeletonBox({std::nullopt, 0.7, 12, 6, false}));
            iv->addWidget(new SkeletonBox({std::nullopt, 0.4, 10, 5, false}));
        }
        v->addWidget(new SkeletonCard(inner));
    }
    const auto panelSkeleton = [] {
        auto* inner = new QWidget;
        auto* iv = new QVBoxLayout(inner);
        iv->setSpacing(10);
        iv->addWidget(new SkeletonBox({std::nullopt, 0.5, 12, 6, false}));
        iv->addWidget(new SkeletonBox({std::nullopt, 0.8, 16, 6, false}));
        for (int i = 0; i < 5; ++i) {
            auto* line = new QHBoxLayout;
            line->addWidget(new SkeletonBox({24.0, std::nullopt, 24, 12, false}));
            line->addWidget(new SkeletonBox({std::nullopt, 0.7, 12, 6, false}), 1);
            iv->addLayout(line);
        }
        return new SkeletonCard(inner);
    };
    if (wide_) {
        // On a wide page the panel's placeholder goes into the side column, otherwise under the
        // fills, the same split that buildBody() makes for the real panel.
        auto* panel = panelSkeleton();
        panel->setFixedWidth(DieselPanel::kSideWidth);
        side_->layout()->addWidget(panel);
        static_cast<QVBoxLayout*>(side_->layout())->addStretch(1);
    } else {
        v->addWidget(panelSkeleton());
    }
    side_->setVisible(wide_);
    // Nothing can be filed from the skeleton, so the pinned button stays away until buildBody()
    // decides on it.
    pinned_->setVisible(false);
    v->addStretch(1);
    return new ShimmerScope(body);
}

// Shows the chosen holder's sheet, or what will open one, and settles the fate of the reference
// field: it stays if it belongs to the same sheet, otherwise it is replaced. Holder and sheet may
// each be missing.
QWidget* DieselView::sheetBar() {
    auto& c = controller_;
    const auto holder = c.holder();
    const auto sheet = c.sheet();
    auto* card = new QWidget;
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    const auto& s = AppThemeContext::scheme(card);
    const auto& tt = AppThemeContext::of(card).textTheme;
    const auto& styles = AppThemeContext::appText(card);
    const auto& colors = AppThemeContext::appColors(card);

    auto* titleBlock = new QWidget;
    auto* tv = new QVBoxLayout(titleBlock);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(2);
    auto* title = new ElidedLabel(holder ? holder->code() + QStringLiteral(" · ") + holder->name() : QStringLiteral("Sheet"));
    AppTheme::styleText(title, tt.titleMedium, s.onSurface);
    title->setObjectName(QStringLiteral("diesel.sheet.title"));
    tv->addWidget(title);
    auto* opened = new ElidedLabel(sheet ? QStringLiteral("Opened by ") + c.personName(sheet->capturedBy)
                                         : QStringLiteral("Opened by the first fill or reading."));
    AppTheme::styleText(opened, tt.bodySmall, s.onSurfaceVariant);
    opened->setObjectName(QStringLiteral("diesel.sheet.opened"));
    tv->addWidget(opened);

    auto* req = new QWidget;
    auto* rv = new QVBoxLayout(req);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(4);
    rv->addWidget(dieselText(QStringLiteral("REQUISITION"), styles.sectionLabel, s.onSurfaceVariant));
    rv->addWidget(new DieselReqChip(sheet, false));

    QWidget* chip = nullptr;
    // The chip appears once the sheet is signed. Fills filed after the signature go into
    // signedChip(), which decides on the text and on whether it warns.
    if (sheet && sheet->signedAt) {
        const auto signedText = diesel_page::signedChip(c.fillsSinceSigned(), c.personName(sheet->signedBy),
                                                        sheet->signedAt->toLocal().toQDateTime());
        auto* tag = new TagChip(signedText.text.toUpper(),
                                {signedText.warns ? colors.warnContainer : colors.goodContainer,
                                 signedText.warns ? colors.onWarnContainer : colors.onGoodContainer, {}, true});
        tag->setObjectName(QStringLiteral("diesel.signedChip"));
        tag->setProperty("warns", signedText.warns);
        chip = tag;
    }

    // The sheet's id comes first, then the holder's key while there is no sheet. A sheet with the
    // id s1 gives "diesel.refField.s1". When the first fill opens a sheet the key changes, the old
    // field is left, and a pending text goes out through the holder and shift that field was made
    // with.
    const QString key = QStringLiteral("diesel.refField.") + (sheet ? sheet->id : holder ? holder->key() : QString());
    const QString reference = sheet ? sheet->refNo.value_or(QString()) : QString();
    if (holder) {
        if (ref_ && ref_->key() == key) {
            ref_->update(reference, c.headerWritable(), c.headerLocked());
        } else {
            if (ref_) {
                // leave() comes before the pointer is overwritten below, as this is the last
                // chance to send what was typed for the former sheet.
                ref_->leave();
                ref_->deleteLater();
            }
            // The holder and shift it was made for: a save after a ruler move
            // or another holder's choice still reaches this sheet. The
            // controller may be gone by the time a pending save runs.
            QPointer<DieselController> ctl = &c;
            const QString holderKey = holder->key();
            const ShiftWindow window = c.window();
            ref_ = new DieselRefField(key, reference, c.headerWritable(), c.headerLocked(),
                                      [ctl, holderKey, window](const QString& typed) {
                                          // With the controller gone the save reports false, which
                                          // the field treats like any other failed save.
                                          return ctl ? ctl->setRefNo(typed, holderKey, window) : readyFuture(false);
                                      });
        }
    }

    if (narrow_) {
        v->addWidget(titleBlock);
        QList<QWidget*> items{req};
        if (chip) items << chip;
        v->addWidget(new WrapRow(items, 16));
        if (holder) {
            // The field may come from a wider layout that fixed it at 200 px, and that limit
            // travels with it. It is lifted here so the field can fill the whole row.
            ref_->setMinimumWidth(0);
            ref_->setMaximumWidth(QWIDGETSIZE_MAX);
            v->addWidget(ref_);
        }
    } else {
        auto* h = new QHBoxLayout;
        h->setSpacing(16);
        h->addWidget(titleBlock, 1);
        if (chip) h->addWidget(chip, 0, Qt::AlignVCenter);
        h->addWidget(req, 0, Qt::AlignVCenter);
        if (holder) {
            ref_->setFixedWidth(200);
            h->addWidget(ref_, 0, Qt::AlignVCenter);
        }
        v->addLayout(h);
    }
    auto* panel = new PanelCard(card);
    panel->setObjectName(QStringLiteral("diesel.sheetBar"));
    return panel;
}

// One fill as a grid row or as a card. Both callbacks stay empty while filing is closed, so the
// row is given no action to start.
QWidget* DieselView::row(const DieselMovement& fill, bool wide, const QList<double>& widths, bool filingOpen) {
    DieselFillRow::Params p;
    p.movement = fill;
    p.wide = wide;
    if (wide) p.widths = widths;
    if (filingOpen) {
        // The callbacks take a copy of the fill, because the list it comes from is gone once
        // fills() returns, and a guarded pointer to the page, which may be closed before they run.
        QPointer<DieselView> self = this;
        p.onVoid = [self, fill] {
            if (self) self->voidFill(fill);
        };
        p.onRefile = [self, fill] {
            if (self) self->refile(fill);
        };
    }
    // The fill's id names the anchor, the same id under which a check's "Show the fill" button
    // asks for the row.
    return anchored(fill.id, new DieselFillRow(controller_, p));
}

// Picks one of three forms for the live fills: a card with an explanation when there are none, the
// grid when the content is wide enough, and a stack of cards otherwise.
QWidget* DieselView::fills(bool filingOpen) {
    auto& c = controller_;
    const auto live = c.liveFills();
    const auto& s = AppThemeContext::scheme(this);
    if (live.isEmpty()) {
        auto* inner = new QWidget;
        auto* h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto* icon = new QLabel(inner);
        icon->setPixmap(dieselIcon(QStringLiteral("fuel"), 20, s.onSurfaceVariant).pixmap(20, 20));
        h->addWidget(icon);
        // The order matters: an existing sheet is simply empty, whereas without one the text
        // depends on whether a first fill may still open it.
        const QString why = c.sheet()  ? QStringLiteral("Nothing filed on this sheet yet.")
                            : filingOpen ? QStringLiteral("No sheet yet. The first fill opens it.")
                                         : QStringLiteral("No sheet was filed for this holder on this shift.");
        auto* label = dieselText(why, AppThemeContext::of(inner).textTheme.bodyMedium, s.onSurfaceVariant, inner, true);
        label->setObjectName(QStringLiteral("diesel.nothing.text"));
        h->addWidget(label, 1);
        auto* card = new PanelCard(inner);
        card->setObjectName(QStringLiteral("diesel.nothing"));
        return card;
    }
    if (grid_) {
        const QList<double> widths = dieselColWidths(contentWidth_ - 5);
        double total = 0;
        for (double w : widths) total += w;
        auto* frame = new QWidget;
        frame->setObjectName(QStringLiteral("diesel.grid"));
        auto* fv = new QVBoxLayout(frame);
        fv->setContentsMargins(0, 0, 0, 0);
        fv->setSpacing(0);
        fv->addWidget(new DieselGridHeader(widths));
        for (const DieselMovement& fill : live) fv->addWidget(row(fill, true, widths, filingOpen));
        // The summed widths may be fractional, so they are rounded up before the 3 is added.
        // Columns adding up to 900.4 give a frame of 904.
        const int framed = int(std::ceil(total)) + 3;
        frame->setFixedWidth(framed);
        PanelCardOptions o;
        o.inset = 0;
        auto* card = new PanelCard(frame, o);
        card->setObjectName(QStringLiteral("diesel.grid.card"));
        card->setFixedWidth(framed);
        // A frame that fits is returned as it is, a wider one gets its own sideways scroll area.
        // At a content width of 1006 the limit is 1004.5: columns of 1001 make a frame of 1004 and
        // fit, columns of 1002 make 1005 and scroll.
        if (framed > contentWidth_ - 1.5) {
            auto* sideways = new QScrollArea;
            sideways->setObjectName(QStringLiteral("diesel.grid.scroll"));
            sideways->setFrameShape(QFrame::NoFrame);
            sideways->setWidget(card);
            // The scroll area does not resize its widget, so the card has to be brought to its
            // full size by hand.
            card->adjustSize();
            sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            sideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // Tall enough for the whole card and the bar beneath it. The vertical bar is off, so a
            // smaller height would cut off the last rows; up and down scrolling is left to the
            // page.
            sideways->setFixedHeight(card->sizeHint().height() + sideways->horizontalScrollBar()->sizeHint().height() + 2);
            return sideways;
        }
        return card;
    }
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("diesel.cards"));
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    for (const DieselMovement& fill : live) lv->addWidget(row(fill, false, {}, filingOpen));
    return list;
}

// Builds the page from top to bottom for the flags rebuild() has set. It also fills or hides the
// side column and the pinned bar, so each way out of this method has to settle both of them.
QWidget* DieselView::buildBody() {
    auto& c = controller_;
    const auto& s = AppThemeContext::scheme(this);
    const auto& tt = AppThemeContext::of(this).textTheme;
    const bool readOnly = !c.canCapture();
    // Signing without capture rights is a case of its own: such a user gets the sign-off text,
    // other users without capture rights the read-only one.
    const bool signOff = readOnly && c.canSign();
    const auto refusal = c.periodRefusal();
    // Filing needs both the right to capture and a period that does not refuse it. The fill
    // button, the pinned bar and the void actions of the rows all hang on this one flag.
    const bool filingOpen = c.canCapture() && !refusal;
    const QList<DieselHolder> holders = c.holders();
    const int inset = narrow_ ? 12 : 20;

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("diesel.body"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(inset, 16, inset, 40);
    v->setSpacing(0);
    const auto gap = [v](int px) { v->addSpacing(px); };

    v->addWidget(head());
    gap(14);
    if (readOnly) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto* chip = new TagChip(signOff ? QStringLiteral("SIGN-OFF") : QStringLiteral("READ ONLY"), {}, row);
        chip->setObjectName(signOff ? QStringLiteral("diesel.signOff") : QStringLiteral("diesel.readOnly"));
        h->addWidget(chip, 0, Qt::AlignTop);
        auto* why = dieselText(signOff ? QStringLiteral("You can check the sheet, enter pump and dip readings, and sign it. "
                                                  "Filing fills needs capture rights.")
                                 : QStringLiteral("You can read this site's diesel sheets here; filing a fill needs "
                                                  "capture rights."),
                         tt.bodySmall, s.onSurfaceVariant, row, true);
        // Caps the wrapped explanation at two text lines plus 2 px, so a narrow page does not give
        // it more height.
        why->setMaximumHeight(why->fontMetrics().lineSpacing() * 2 + 2);
        h->addWidget(why, 1);
        v->addWidget(row);
        gap(12);
    }
    if (refusal) {
        auto* notice = new GridNotice(*refusal);
        notice->setObjectName(QStringLiteral("diesel.periodRefusal"));
        v->addWidget(notice);
        gap(12);
    }
    if (const auto error = c.error()) {
        DieselController* ctl = &c;
        // Dismissing the notice clears the controller's error. The watch on it then rebuilds the
        // page without the notice.
        auto* notice = new GridNotice(*error, [ctl] { ctl->error = std::nullopt; });
        notice->setObjectName(QStringLiteral("diesel.error"));
        v->addWidget(notice);
        gap(12);
    }
    if (holders.isEmpty()) {
        auto* inner = new QWidget;
        auto* iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        iv->setSpacing(6);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(10);
        auto* icon = new QLabel(inner);
        icon->setPixmap(dieselIcon(QStringLiteral("fuel"), 22, s.onSurfaceVariant).pixmap(22, 22));
        titleRow->addWidget(icon);
        auto* title = dieselText(QStringLiteral("No diesel tank or bowser at %1.").arg(c.siteCode()), tt.titleMedium,
                           s.onSurface, inner, true);
        title->setObjectName(QStringLiteral("diesel.empty.title"));
        titleRow->addWidget(title, 1);
        iv->addLayout(titleRow);
        iv->addWidget(dieselText(QStringLiteral("Tanks are added in Sites. Bowsers are fleet machines of class Diesel bowser "
                                          "or Diesel truck."),
                           tt.bodyMedium, s.onSurfaceVariant, inner, true));
        if (c.canManageTanks()) {
            auto* add = new QPushButton(
                shellIcon(QStringLiteral("add"), 18, AppTheme::buttonContent(AppThemeContext::of(inner), QStringLiteral("text"))),
                QStringLiteral("Add a tank in Sites"), inner);
            add->setObjectName(QStringLiteral("diesel.empty.addTank"));
            add->setProperty("variant", QStringLiteral("text"));
            add->setCursor(Qt::PointingHandCursor);
            connect(add, &QPushButton::clicked, this, [this] { openSites(); });
            iv->addWidget(add, 0, Qt::AlignLeft);
        }
        auto* card = new PanelCard(inner);
        card->setObjectName(QStringLiteral("diesel.empty"));
        v->addWidget(card);
        v->addStretch(1);
        // This branch returns early, so it has to do what the end of the method does otherwise:
        // hide the side column and the bar, which may still be showing from the build before.
        side_->setVisible(false);
        pinned_->setVisible(false);
        if (ref_) {
            // With no holder left there is no sheet bar to keep the field. The pointer is cleared
            // here, so rebuild() finds nothing to put back.
            ref_->leave();
            ref_->deleteLater();
            ref_ = nullptr;
        }
        return body;
    }

    // STOCK NOW
    v->addWidget(caption(QStringLiteral("STOCK NOW")));
    gap(8);
    {
        const auto chosen = c.holderKey();
        const QDateTime shiftStart = c.window().start;
        QList<QWidget*> cards;
        for (const DieselHolder& holder : holders) {
            DieselHolderCard::Params p;
            p.holder = holder;
            const QString key = holder.key();
            p.stock = c.stockOf(key);
            p.checks = c.flagCountOf(key);
            p.sheet = c.sheetOf(key);
            p.selected = chosen == key;
            p.shiftStart = shiftStart;
            p.width = wide_ ? 240 : 220;
            DieselController* ctl = &c;
            // The tap carries the holder's key by value, since the list of holders is local to
            // this build.
            p.onTap = [ctl, key] { ctl->selectHolder(key); };
            cards << new DieselHolderCard(p);
        }
        if (c.canManageTanks()) {
            auto* inner = new QWidget;
            auto* av = new QVBoxLayout(inner);
            av->setContentsMargins(0, 0, 0, 0);
            av->setSpacing(4);
            av->addStretch(1);
            auto* plus = new QLabel(inner);
            plus->setPixmap(shellIcon(QStringLiteral("add"), 22, s.primary).pixmap(22, 22));
            av->addWidget(plus);
            av->addWidget(dieselText(QStringLiteral("Add a tank"), tt.titleSmall, s.onSurface, inner));
            av->addWidget(dieselText(QStringLiteral("Diesel bay or filling station, in Sites"), tt.bodySmall, s.onSurfaceVariant,
                               inner, true));
            av->addStretch(1);
            PanelCardOptions o;
            o.inset = 14;
            o.fill = QColor(Qt::transparent);
            o.onTap = [this] { openSites(); };
            auto* add = new PanelCard(inner, o);
            add->setObjectName(QStringLiteral("diesel.strip.addTank"));
            add->setAccessibleName(QStringLiteral("Add a tank at ") + c.siteCode());
            add->setCursor(Qt::PointingHandCursor);
            add->setFixedWidth(wide_ ? 180 : 160);
            cards << add;
        }
        // One height for the whole strip.
        int tallest = 0;
        // Takes the tallest hint as the minimum for each card: hints of 188 and 170 make both at
        // least 188. This has to run before the strip is built, because the scrolling form derives
        // its own height from the cards.
        for (QWidget* card : cards) tallest = std::max(tallest, card->sizeHint().height());
        for (QWidget* card : cards) card->setMinimumHeight(tallest);
        // A wide page wraps the cards onto more lines, a smaller one keeps them in one line that
        // scrolls sideways.
        if (wide_) {
            auto* strip = new WrapRow(cards, 12);
            strip->setObjectName(QStringLiteral("diesel.strip"));
            v->addWidget(strip);
        } else {
            auto* strip = new QWidget;
            strip->setObjectName(QStringLiteral("diesel.strip"));
            auto* h = new QHBoxLayout(strip);
            h->setContentsMargins(0, 0, 0, 6);
            h->setSpacing(10);
            for (QWidget* card : cards) h->addWidget(card, 0, Qt::AlignTop);
            h->addStretch(1);
            auto* sideways = new QScrollArea;
            sideways->setObjectName(QStringLiteral("diesel.strip.scroll"));
            sideways->setFrameShape(QFrame::NoFrame);
            sideways->setWidget(strip);
            sideways->setWidgetResizable(false);
            sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The scroll area leaves the strip's size alone, so the strip takes its full size
            // here; the fixed height that follows leaves room for the bar under the cards.
            strip->adjustSize();
            sideways->setFixedHeight(strip->sizeHint().height() + sideways->horizontalScrollBar()->sizeHint().height());
            v->addWidget(sideways);
        }
    }
    gap(16);
    v->addWidget(sheetBar());
    gap(16);

    // The four figures.
    {
        const auto live = c.liveFills();
        const double delivered = c.deliveredL();
        const auto moved = c.pumpMovedL();
        const auto gapFigure = diesel_page::gapFigure(c.gapL());
        // Kept in the order issued, fills, moved, gap, because the compact layout pairs them by
        // index into two rows of two.
        QList<QWidget*> tiles;
        tiles << figure(QStringLiteral("diesel.stat.issued"), QStringLiteral("Issued"), dieselNumber(c.issuedL()),
                        QStringLiteral("L"), QStringLiteral("issues and transfers out"));
        tiles << figure(QStringLiteral("diesel.stat.fills"), QStringLiteral("Fills"), QString::number(live.size()), {},
                        delivered > 0 ? dieselNumber(delivered) + QStringLiteral(" L delivered in")
                                      : QStringLiteral("this shift"));
        // The pump's movement has no value without both meter readings. A dash then stands in its
        // place and the unit is dropped, so it cannot be read as 0 litres.
        tiles << figure(QStringLiteral("diesel.stat.moved"), QStringLiteral("Pump moved"),
                        moved ? dieselNumber(*moved) : QStringLiteral("—"), moved ? QStringLiteral("L") : QString(),
                        moved ? QStringLiteral("close less open") : QStringLiteral("needs the open and the close"));
        // The bool picks the colours in figure(), true for good and false for warning. A gap that
        // neither ties nor needs a check keeps the badge empty and gets a plain tile.
        std::optional<std::pair<QString, bool>> badge;
        if (gapFigure.badge == diesel_page::Badge::ties) badge = std::pair{QStringLiteral("Ties"), true};
        if (gapFigure.badge == diesel_page::Badge::check) badge = std::pair{QStringLiteral("Check"), false};
        tiles << figure(QStringLiteral("diesel.stat.gap"), QStringLiteral("Gap"), gapFigure.value,
                        c.gapL() ? QStringLiteral("L") : QString(), gapFigure.line, badge);
        auto* strip = new QWidget;
        strip->setObjectName(QStringLiteral("diesel.stats"));
        strip->setProperty("compact", compact_);
        auto* sv = new QVBoxLayout(strip);
        sv->setContentsMargins(0, 0, 0, 0);
        sv->setSpacing(12);
        if (compact_) {
            sv->addWidget(rowOf({tiles[0], tiles[1]}, 12));
            sv->addWidget(rowOf({tiles[2], tiles[3]}, 12));
        } else {
            sv->addWidget(rowOf(tiles, 12));
        }
        v->addWidget(strip);
    }
    gap(16);

    // Actions.
    if (c.canCapture()) {
        // On a narrow page with filing open the pinned bar carries this button, so it is left out
        // here. With filing closed the bar is hidden, and the button shows up here disabled, with
        // the refusal as its tooltip.
        const bool showFill = !(narrow_ && filingOpen);
        // A transfer also needs somewhere to go, so it stays disabled when the controller names no
        // target, even while fills can be filed.
        const bool transferOk = filingOpen && !c.transferTargets().isEmpty();
        auto* actions = new QWidget;
        actions->setObjectName(QStringLiteral("diesel.actions"));
        QPushButton* fill = nullptr;
        if (showFill) {
            fill = pageButton(QStringLiteral("diesel.addFill"), QStringLiteral("Fill a machine"), QStringLiteral("add"), true,
                              actions);
            fill->setEnabled(filingOpen);
            fill->setToolTip(refusal.value_or(QStringLiteral("Issue diesel into a machine")));
            fill->setFixedHeight(narrow_ ? 56 : 44);
            connect(fill, &QPushButton::clicked, this, [this] { fillForm(DieselMoveKind::issue); });
        }
        auto* transfer = pageButton(QStringLiteral("diesel.addTransfer"), QStringLiteral("Transfer"), QStringLiteral("swap"),
                                    false, actions);
        transfer->setEnabled(transferOk);
        transfer->setFixedHeight(44);
        connect(transfer, &QPushButton::clicked, this, [this] { fillForm(DieselMoveKind::transfer); });
        auto* delivery = pageButton(QStringLiteral("diesel.addDelivery"), QStringLiteral("Delivery in"),
                                    QStringLiteral("arrow_down_left"), false, actions);
        delivery->setEnabled(filingOpen);
        delivery->setFixedHeight(44);
        connect(delivery, &QPushButton::clicked, this, [this] { fillForm(DieselMoveKind::delivery); });
        if (narrow_) {
            auto* av = new QVBoxLayout(actions);
            av->setContentsMargins(0, 0, 0, 0);
            av->setSpacing(10);
            if (fill) av->addWidget(fill);
            auto* pair = new QHBoxLayout;
            pair->setSpacing(10);
            pair->addWidget(transfer, 1);
            pair->addWidget(delivery, 1);
            av->addLayout(pair);
        } else {
            auto* ah = new QHBoxLayout(actions);
            ah->setContentsMargins(0, 0, 0, 0);
            ah->setSpacing(10);
            // fill is set on this path: it is left out only on a narrow page, which takes the
            // other branch.
            ah->addWidget(fill);
            ah->addWidget(transfer);
            ah->addWidget(delivery);
            ah->addStretch(1);
        }
        v->addWidget(actions);
        gap(20);
    }

    // Checks.
    if (const auto flags = c.flags(); !flags.isEmpty()) {
        auto* checks = new QWidget;
        checks->setObjectName(QStringLiteral("diesel.checks"));
        auto* cv = new QVBoxLayout(checks);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->setSpacing(8);
        cv->addWidget(caption(QStringLiteral("CHECKS"), flags.size()));
        const auto& colors = AppThemeContext::appColors(checks);
        for (int i = 0; i < flags.size(); ++i) {
            const DieselFlag flag = flags[i];
            // Negative stock and over-capacity get the danger ink and icon; other kinds keep the
            // warning colours. The band behind the text is the same for both.
            const bool danger = flag.kind == DieselFlagKind::negativeStock || flag.kind == DieselFlagKind::overCapacity;
            const QColor ink = danger ? colors.danger : colors.onWarnContainer;
            auto* box = new QWidget(checks);
            box->setObjectName(QStringLiteral("diesel.check.") + QString::number(i));
            AppTheme::setSurface(box, {.fill = colors.warnContainer, .border = {}, .radius = 10});
            auto* h = new QHBoxLayout(box);
            h->setContentsMargins(12, 8, 8, 8);
            h->setSpacing(10);
            auto* icon = new QLabel(box);
            icon->setPixmap(shellIcon(QStringLiteral("warning"), 18, danger ? colors.danger : colors.warn).pixmap(18, 18));
            h->addWidget(icon, 0, Qt::AlignTop);
            auto* label = dieselText(flag.text, tt.bodyMedium, ink, box, true);
            label->setObjectName(box->objectName() + QStringLiteral(".text"));
            h->addWidget(label, 1);
            // A check that is not tied to one fill has no row to show and gets no button. The
            // click handler relies on this when it reads the id without testing it.
            if (flag.movementId) {
                auto* show = new QPushButton(QStringLiteral("Show the fill"), box);
                show->setObjectName(box->objectName() + QStringLiteral(".show"));
                show->setProperty("variant", QStringLiteral("text"));
                show->setCursor(Qt::PointingHandCursor);
                DieselController* ctl = &c;
                connect(show, &QPushButton::clicked, this, [ctl, flag] {
                    ctl->showCheck(flag);
                    const QString id = *flag.movementId;
                    // A rebuild queued by showCheck() runs with no delay, so after 16 ms the row
                    // looked up is the new one and not one about to be deleted. The timer hangs on
                    // the controller, as the button itself may be gone by then.
                    QTimer::singleShot(16, ctl, [id] { DieselAnchors::reveal(id); });
                });
                h->addWidget(show, 0, Qt::AlignVCenter);
            }
            cv->addWidget(box);
        }
        v->addWidget(anchored(QStringLiteral("checks"), checks));
        gap(20);
    }

    // FILLS THIS SHIFT
    const auto live = c.liveFills();
    v->addWidget(caption(QStringLiteral("FILLS THIS SHIFT"), live.size()));
    gap(8);
    v->addWidget(fills(filingOpen));
    // Collected from the same live fills whose rows were just given anchors, and handed over after
    // fills() has attached them.
    QSet<QString> ids;
    for (const DieselMovement& fill : live) ids.insert(fill.id);
    DieselAnchors::retain(ids);

    if (const auto received = c.received(); !received.isEmpty()) {
        gap(20);
        v->addWidget(caption(QStringLiteral("RECEIVED"), received.size()));
        gap(8);
        for (const DieselMovement& m : received) {
            // The sending movement may not be found; the row is then still shown, with whatever
            // code the controller gives for no holder.
            const auto sender = c.senderOf(m);
            v->addWidget(new DieselReceivedRow(m, c.holderCode(sender ? std::optional(sender->holderKey()) : std::nullopt)));
        }
    }

    const auto voided = c.voidedFills();
    // Once the last withdrawn fill is gone the section is closed, so that it starts folded if
    // another one turns up later.
    if (voided.isEmpty()) withdrawnOpen_ = false;
    else {
        gap(16);
        auto* section = new QWidget;
        section->setObjectName(QStringLiteral("diesel.withdrawn"));
        auto* wv = new QVBoxLayout(section);
        wv->setContentsMargins(0, 0, 0, 0);
        wv->setSpacing(8);
        auto* toggle = new QPushButton(section);
        toggle->setObjectName(QStringLiteral("diesel.withdrawn.toggle"));
        toggle->setProperty("variant", QStringLiteral("text"));
        toggle->setMinimumHeight(48);
        toggle->setCursor(Qt::PointingHandCursor);
        // The caption and the chevron are child widgets and the button has no text of its own, so
        // a screen reader needs the name spelled out here.
        toggle->setAccessibleName(QStringLiteral("WITHDRAWN ") + QString::number(voided.size()));
        auto* th = new QHBoxLayout(toggle);
        th->setContentsMargins(0, 0, 8, 0);
        th->addWidget(caption(QStringLiteral("WITHDRAWN"), voided.size()), 1);
        auto* chevron = new QLabel(toggle);
        QPixmap down = shellIcon(QStringLiteral("arrow_down"), 18, s.onSurfaceVariant).pixmap(18, 18);
        // The one arrow icon serves both states, turned by 180 degrees while the list is open.
        if (withdrawnOpen_) down = down.transformed(QTransform().rotate(180));
        chevron->setPixmap(down);
        th->addWidget(chevron);
        connect(toggle, &QPushButton::clicked, this, [this] { toggleWithdrawn(); });
        wv->addWidget(toggle);
        if (withdrawnOpen_) {
            for (const DieselMovement& m : voided) {
                const QString name = c.personName(m.capturedBy);
                wv->addWidget(new DieselVoidedRow(m, c.targetLabel(m), name.isEmpty() ? QString() : QStringLiteral("filed by ") + name));
            }
        }
        v->addWidget(section);
    }

    if (wide_) {
        // A fresh panel for each build; rebuild() has already deleted the former one from the side
        // column.
        side_->layout()->addWidget(new DieselPanel(c, true));
        side_->setVisible(true);
    } else {
        side_->setVisible(false);
        gap(20);
        v->addWidget(new DieselPanel(c, false));
    }
    v->addStretch(1);

    // The exact opposite of showFill above, so a user who may capture always has one "Fill a
    // machine" button on the page and never two. The two conditions have to change together.
    const bool pinned = narrow_ && filingOpen;
    pinned_->setVisible(pinned);
    if (pinned) {
        // The button sits in a bar that is a direct child of pinned_, which is how rebuild() finds
        // it and clears it away.
        auto* bar = new QWidget(pinned_);
        auto* bh = new QVBoxLayout(bar);
        bh->setContentsMargins(0, 0, 0, 0);
        auto* fill = pageButton(QStringLiteral("diesel.addFill.pinned"), QStringLiteral("Fill a machine"),
                                QStringLiteral("add"), true, bar);
        fill->setFixedHeight(52);
        connect(fill, &QPushButton::clicked, this, [this] { fillForm(DieselMoveKind::issue); });
        bh->addWidget(fill);
        pinned_->layout()->addWidget(bar);
        AppTheme::setSurface(pinned_, {.fill = s.surface, .border = s.outlineVariant, .edges = Qt::TopEdge});
    }
    return body;
}

// ---- actions ------------------------------------------------------------------------------

void DieselView::fillForm(DieselMoveKind kind) {
    // The three buttons differ only in the kind they pass. The draft handed back is not used here;
    // a new movement reaches the page through the controller's watches.
    DieselFillFormArgs args;
    args.kind = kind;
    showDieselFillForm(this, controller_, [](std::optional<DieselFillDraft>) {}, args);
}

// Names a fill in the void dialog by its target's label, its litres and its local time, parted by
// dots, so the user can see which one is about to go.
QString DieselView::what(const DieselController& controller, const DieselMovement& fill) {
    return controller.targetLabel(fill) + QStringLiteral(" · ") + dieselNumber(fill.litres) + QStringLiteral(" L · ") +
           dieselClock(fill.issuedAt);
}

void DieselView::voidFill(const DieselMovement& fill) {
    DieselController* c = &controller_;
    askDieselVoidReason(this, what(controller_, fill), [c, fill](std::optional<QString> reason) {
        // A dialog closed without a reason hands back nothing, and the fill then stays as it is.
        if (reason) c->voidFill(fill, *reason);
    });
}

// Works in two steps: the void reason is asked for first, then the form opens with the same kind
// of movement. Nothing is voided here; the old fill and the reason travel to the form in its
// arguments, and giving no reason ends it before the form appears.
void DieselView::refile(const DieselMovement& fill) {
    QPointer<DieselView> self = this;
    askDieselVoidReason(
        this, what(controller_, fill),
        [self, fill](std::optional<QString> reason) {
            // The page may have been closed while the dialog was open, and the form needs it as a
            // parent and for its controller.
            if (!reason || !self) return;
            DieselFillFormArgs args;
            args.kind = fill.kind;
            args.replaces = fill;
            args.replaceReason = *reason;
            showDieselFillForm(self, self->controller_, [](std::optional<DieselFillDraft>) {}, args);
        },
        true);
}

void DieselView::openSites() {
    const auto site = controller_.site();
    // The editor needs a site to open, so without a current one the click does nothing.
    if (!site) return;
    Registry& reg = registry_ ? *registry_ : Registry::instance();
    SitesController::ensure(reg).openEditor(*site, NavId::diesel, QStringLiteral("tanks"));
}

void DieselView::toggleWithdrawn() {
    withdrawnOpen_ = !withdrawnOpen_;
    // Scheduled and not run at once, because this is called from the click of the toggle button,
    // which the rebuild deletes.
    schedule();
}

}  // namespace qrd
