#pragma once
// The card of things a user still owes: one row per kind of outstanding work
// with its count in a chip coloured by how pressing it is, most pressing
// first; a positive line when nothing is owed; a placeholder card while the
// board loads. The board decides the items, their counts and actions.
//
//   new OwedList({.title = "Still owed", .items = {{.title = "Unsent on this device", .count = 2,
//                 .onTap = send, .severity = OwedSeverity::blocking, .detail = "send now"}},
//                 .emptyText = "Nothing owed", .key = "dash.clerk.owed"});
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/theme/app_tokens.h"

class QLabel;
class QVBoxLayout;

namespace qrd {

class DashCard;
class GridChip;

enum class OwedSeverity { blocking, warning, info };

struct OwedItem {
    QString title{};
    int count = 0;                    // 0 or less: not shown
    std::function<void()> onTap{};
    OwedSeverity severity = OwedSeverity::info;
    std::optional<QString> detail{};  // a second line
    bool detailPending = false;       // a placeholder in place of the second line
};

struct OwedListOptions {
    QString title{};
    QList<OwedItem> items{};
    QString emptyText{};
    std::optional<QString> subtitle{};
    QWidget* footer = nullptr;
    std::optional<int> skeletonRows{};  // given: a placeholder card of that many rows
    bool skeletonSubtitle = false;
    QString key{};
};

namespace owed_list {
// The chip's fill and text colours for a severity.
std::pair<QColor, QColor> chipColours(OwedSeverity severity, const ColorScheme& scheme, const AppColors& colours);
}  // namespace owed_list

// One owed row: the title and its detail, the count chip and a chevron;
// tappable (Tab, Space, Enter).
class OwedRow : public QWidget {
    Q_OBJECT
public:
    explicit OwedRow(const OwedItem& item, QWidget* parent = nullptr);
    // New figures for the same kind of work, in place.
    void take(const OwedItem& item);
    const OwedItem& item() const { return item_; }
    GridChip* chip() const { return chip_; }
    QString detailText() const;
    bool detailPending() const;

private:
    void placeDetail();
    OwedItem item_;
    QLabel* title_ = nullptr;
    QVBoxLayout* detailSlot_ = nullptr;
    QWidget* detail_ = nullptr;  // the detail label or its placeholder
    GridChip* chip_ = nullptr;
};

// The placeholder row: two placeholder lines, a placeholder chip, room for the chevron.
class OwedRowSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit OwedRowSkeleton(QWidget* parent = nullptr);
};

class OwedList : public QWidget {
    Q_OBJECT
public:
    using Options = OwedListOptions;
    explicit OwedList(Options o, QWidget* parent = nullptr);

    // The items shown, most severe first, the given order kept within a severity.
    static QList<OwedItem> visibleRows(const QList<OwedItem>& items);

    bool placeholder() const { return o_.skeletonRows.has_value(); }
    DashCard* card() const { return card_; }
    QList<OwedRow*> rows() const { return rows_; }
    // Whether the nothing-owed line shows.
    bool showsNothingOwed() const { return empty_ != nullptr; }
    // New items: rows of the same kinds in the same order are taken in place;
    // otherwise the rows are made anew.
    void setItems(const QList<OwedItem>& items);

private:
    void buildBody();
    Options o_;
    DashCard* card_ = nullptr;
    QVBoxLayout* bodySlot_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* empty_ = nullptr;
    QList<OwedRow*> rows_;
};

}  // namespace qrd
