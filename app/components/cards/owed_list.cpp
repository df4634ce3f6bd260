/*
 * Builds a dashboard card of outstanding work from a list of items and keeps it current as the
 * items change. The filtered, severity-sorted result of visibleRows is the common order: buildBody
 * makes the rows in it, and setItems compares old and new lists in it to choose between updating
 * rows by index and rebuilding the body. Each row holds its own copy of its item, and its
 * constructor and later updates both go through placeDetail for the second line. A card
 * constructed as a placeholder has no body slot and stays a placeholder for its whole life.
 */
#include "app/components/cards/owed_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/components/cards/card_tap.h"
#include "app/components/cards/card_text.h"
#include "app/components/cards/dash_card.h"
#include "app/components/common/ledger.h"
#include "app/components/common/skeleton.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/core/perf.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// Takes the style by value, so the theme's own text style is left as it was.
TextStyle weight500(TextStyle s) {
    s.weight = 500;
    return s;
}

QString chevronAsset() { return QStringLiteral("assets/icons/ui/chevron_right.svg"); }

}  // namespace

namespace owed_list {

// Fill and ink fall back separately when the scheme leaves a colour invalid, so a scheme with
// errorContainer but no onErrorContainer gives errorContainer with onError. Info leaves the switch
// for the neutral pair at the end.
std::pair<QColor, QColor> chipColours(OwedSeverity severity, const ColorScheme& s, const AppColors& c) {
    switch (severity) {
        case OwedSeverity::blocking:
            return {s.errorContainer.isValid() ? s.errorContainer : s.error,
                    s.onErrorContainer.isValid() ? s.onErrorContainer : s.onError};
        case OwedSeverity::warning: return {c.warnContainer, c.onWarnContainer};
        case OwedSeverity::info: break;
    }
    return {s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface,
            s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface};
}

}  // namespace owed_list

// ---- a row ----

OwedRow::OwedRow(const OwedItem& item, QWidget* parent) : QWidget(parent), item_(item) {
    setObjectName(QStringLiteral("owed.row"));
    const auto& t = AppThemeContext::of(this);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    title_ = cardText(item.title, weight500(t.textTheme.bodyMedium),
                      t.textTheme.bodyMedium.color.value_or(t.scheme.onSurface), true);
    title_->setObjectName(QStringLiteral("owed.title"));
    text->addWidget(title_);
    // The slot stays in the layout even when there is no detail, so placeDetail can add or drop
    // the second line later without disturbing the title. It must exist before placeDetail is
    // called below.
    detailSlot_ = new QVBoxLayout;
    detailSlot_->setContentsMargins(0, 0, 0, 0);
    text->addLayout(detailSlot_);
    row->addLayout(text, 1);
    row->addSpacing(12);
    const auto [fill, ink] = owed_list::chipColours(item.severity, t.scheme, t.colors);
    chip_ = new GridChip(Fmt::loads(item.count), fill, ink);
    chip_->setObjectName(QStringLiteral("owed.count"));
    // The fixed policy keeps the chip at its size hint; the text column, with stretch 1, takes the
    // remaining width.
    chip_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(chip_, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    auto* chevron = new ConIcon(chevronAsset(), 18, t.colors.faint);
    chevron->setObjectName(QStringLiteral("owed.chevron"));
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    placeDetail();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The handler is looked up in item_ at the moment of the tap, so a new onTap stored by take
    // works without any rewiring. An item without a handler makes the tap do nothing.
    auto* tap = new CardTap(content, {.onTap = [this] {
                                          if (item_.onTap) item_.onTap();
                                      },
                                      .radius = 8,
                                      .padding = QMargins(4, 12, 4, 12)});
    tap->setObjectName(QStringLiteral("owed.tap"));
    tap->setAccessibleName(item.title);
    outer->addWidget(tap);
}

// Brings the second line in step with item_. A pending item gets the placeholder even if it also
// carries a detail text. The existing widget is kept while its kind still fits.
void OwedRow::placeDetail() {
    const auto& t = AppThemeContext::of(this);
    const bool pending = item_.detailPending;
    const bool wanted = pending || item_.detail;
    // The cast yields null for a null detail_, so having no second line counts as not being a
    // placeholder.
    const bool isPlaceholder = qobject_cast<SkeletonLine*>(detail_) != nullptr;
    // Drop the widget when no second line is wanted or when its kind changes. Going from pending
    // to "send now" deletes the placeholder and makes a label below; going from "send now" to
    // another text skips this and only resets the label's text.
    if (detail_ && (!wanted || pending != isPlaceholder)) {
        delete detail_;
        detail_ = nullptr;
        // Without this the 2 pixel gap above the detail would remain under a title that stands
        // alone.
        detailSlot_->setContentsMargins(0, 0, 0, 0);
    }
    if (!wanted) return;
    if (!detail_) {
        if (pending) {
            detail_ = new SkeletonLine(t.textTheme.bodySmall, std::nullopt, 120);
        } else {
            detail_ = cardText(*item_.detail, t.textTheme.bodySmall,
                               t.textTheme.bodySmall.color.value_or(t.scheme.onSurfaceVariant), true);
        }
        detail_->setObjectName(QStringLiteral("owed.detail"));
        detailSlot_->setContentsMargins(0, 2, 0, 0);
        // A text takes the row's width, so that it wraps where the row
        // measured it; a placeholder keeps its own width.
        if (pending) detailSlot_->addWidget(detail_, 0, Qt::AlignLeft);
        else detailSlot_->addWidget(detail_);
    } else if (!pending) {
        // The cast holds because a surviving widget that is not a placeholder was made by
        // cardText, the only other source of detail_.
        static_cast<QLabel*>(detail_)->setText(*item_.detail);
    }
}

// item_ is replaced first because placeDetail reads it. The tap surface keeps the accessible name
// from construction, which still fits when setItems calls this, since it does so only for equal
// titles.
void OwedRow::take(const OwedItem& item) {
    item_ = item;
    title_->setText(item.title);
    chip_->setText(Fmt::loads(item.count));
    const auto& t = AppThemeContext::of(this);
    const auto [fill, ink] = owed_list::chipColours(item.severity, t.scheme, t.colors);
    chip_->setColours(fill, ink);
    placeDetail();
}

QString OwedRow::detailText() const {
    auto* label = qobject_cast<QLabel*>(detail_);
    return label ? label->text() : QString();
}

// Answers from the widget on display, not from the item's flag.
bool OwedRow::detailPending() const { return qobject_cast<SkeletonLine*>(detail_) != nullptr; }

// ---- the placeholder row ----

OwedRowSkeleton::OwedRowSkeleton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("owed.skeletonRow"));
    const auto& t = AppThemeContext::of(this);
    auto* row = new QHBoxLayout(this);
    // These margins, the gaps of 12 and 8 and the 18 pixel chevron room repeat the figures of
    // OwedRow; change them together, or the content shifts when loading ends.
    row->setContentsMargins(4, 12, 4, 12);
    row->setSpacing(0);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addWidget(new SkeletonLine(weight500(t.textTheme.bodyMedium), 0.55));
    text->addSpacing(2);
    text->addWidget(new SkeletonLine(t.textTheme.bodySmall, 0.35));
    row->addLayout(text, 1);
    row->addSpacing(12);
    // The height scales the style's line height to a size of 10 and adds 6: a size of 12 with a
    // line height of 18 would give 18 * 10 / 12 + 6 = 21.
    row->addWidget(new SkeletonChip(28, t.text.tinyFigure.lineHeight * 10 / t.text.tinyFigure.size + 6, 20), 0,
                   Qt::AlignVCenter);
    row->addSpacing(8);
    auto* chevronRoom = new QWidget;
    chevronRoom->setFixedSize(18, 18);
    row->addWidget(chevronRoom, 0, Qt::AlignVCenter);
}

// ---- the list ----

QList<OwedItem> OwedList::visibleRows(const QList<OwedItem>& items) {
    // One pass per severity keeps the given order within each group without a sort. Blocking 0,
    // info 3, blocking 2 comes out as blocking 2, info 3.
    QList<OwedItem> out;
    for (const OwedSeverity s : {OwedSeverity::blocking, OwedSeverity::warning, OwedSeverity::info}) {
        for (const OwedItem& i : items)
            if (i.severity == s && i.count > 0) out.append(i);
    }
    return out;
}

OwedList::OwedList(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    if (!o_.key.isEmpty()) setObjectName(o_.key);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto& t = AppThemeContext::of(this);
    // Any value in skeletonRows selects this branch, even 0, which gives a card without rows. It
    // returns before bodySlot_ is made.
    if (placeholder()) {
        QWidget* subtitleLine = o_.skeletonSubtitle ? new SkeletonLine(t.textTheme.bodySmall, 0.5) : nullptr;
        QList<QWidget*> rows;
        for (int i = 0; i < *o_.skeletonRows; ++i) rows.append(new OwedRowSkeleton);
        card_ = new DashCard({.title = o_.title, .subtitleLine = subtitleLine, .children = {new LedgerIndex(rows)}});
        outer->addWidget(new SkeletonCard(card_));
        return;
    }
    auto* holder = new QWidget;
    bodySlot_ = new QVBoxLayout(holder);
    bodySlot_->setContentsMargins(0, 0, 0, 0);
    card_ = new DashCard({.title = o_.title, .subtitle = o_.subtitle, .children = {holder}, .footer = o_.footer});
    outer->addWidget(card_);
    buildBody();
}

// Replaces the whole body. body_ is either the empty line or the ledger of rows, so empty_ and
// rows_ are reset along with it to leave no pointers to the old widgets; showsNothingOwed relies
// on empty_ being null while rows show.
void OwedList::buildBody() {
    Perf::note(QStringLiteral("build OwedList ") + o_.key);
    delete body_;
    body_ = nullptr;
    empty_ = nullptr;
    rows_.clear();
    const auto& t = AppThemeContext::of(this);
    const QList<OwedItem> visible = visibleRows(o_.items);
    if (visible.isEmpty()) {
        empty_ = new QWidget;
        empty_->setObjectName(QStringLiteral("owed.nothing"));
        auto* row = new QHBoxLayout(empty_);
        row->setContentsMargins(4, 6, 4, 6);
        row->setSpacing(0);
        row->addWidget(new ConIcon(QStringLiteral("assets/icons/ui/check_circle.svg"), 18, t.colors.good), 0,
                       Qt::AlignVCenter);
        row->addSpacing(10);
        auto* text = cardText(o_.emptyText, weight500(t.textTheme.bodyMedium), t.colors.good, true);
        text->setObjectName(QStringLiteral("owed.nothing.text"));
        row->addWidget(text, 1);
        body_ = empty_;
    } else {
        QList<QWidget*> rows;
        for (const OwedItem& i : visible) {
            auto* r = new OwedRow(i);
            // rows_ follows the order of visibleRows, which setItems depends on when it updates by
            // index.
            rows_.append(r);
            rows.append(r);
        }
        body_ = new LedgerIndex(rows);
    }
    bodySlot_->addWidget(body_);
}

void OwedList::setItems(const QList<OwedItem>& items) {
    // A placeholder has no bodySlot_, so going on to buildBody would dereference null. The new
    // items are not stored either.
    if (placeholder()) return;
    // Must be worked out before o_.items is overwritten, as it describes the rows now on display.
    const QList<OwedItem> before = visibleRows(o_.items);
    const QList<OwedItem> after = visibleRows(items);
    o_.items = items;
    // Only title and severity, position by position, decide whether rows can stay. A count going
    // from 2 to 5 is taken in place; a count falling to 0 shortens the visible list and forces a
    // rebuild, as does a change of severity.
    bool same = before.size() == after.size() && !after.isEmpty();
    for (int i = 0; same && i < after.size(); ++i)
        same = before[i].title == after[i].title && before[i].severity == after[i].severity;
    if (!same) {
        // When nothing was shown before and nothing is now, the empty line simply stays.
        if (!before.isEmpty() || !after.isEmpty()) buildBody();
        return;
    }
    for (int i = 0; i < after.size(); ++i) rows_[i]->take(after[i]);
}

}  // namespace qrd
