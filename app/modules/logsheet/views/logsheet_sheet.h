#pragma once
// The started sheet: LogsheetDesktop (the scrolling sheet column beside the
// 352 px side panel) and LogsheetMobile (the same sheet in one column above
// the shift bar). Both read everything from the LogsheetController; the
// column is rebuilt as one unit at most once per turn of the event loop
// after anything it reads changed, and the cards come from the controller's
// card cache, so only cards whose cache key changed are touched: a card on
// screen takes its unit's change in place when its slot can (refreshCard),
// and is built again otherwise. The bands above and below the cards are made
// again only when what they are made from changed.
//
//   auto* sheet = new LogsheetDesktop(controller, SheetSlots::standIns(), parent);
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QWidget>
#include <memory>

#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/logsheet_slots.h"

class QVBoxLayout;

namespace qrd {

class AnimatedDiffView;

// The scrolling sheet column of either layout.
class SheetColumn : public QScrollArea, public SheetScroll {
public:
    // desktop: the desktop column (insets 20, gaps 12); otherwise the mobile one.
    SheetColumn(LogsheetController& controller, SheetSlots pieces, bool desktop, QWidget* parent = nullptr);
    ~SheetColumn() override;

    // Asks for a rebuild at the next turn of the event loop (once per turn).
    void refresh();
    void rebuildNow();
    int rebuilds() const { return rebuilds_; }
    // The card list now on screen and the key it was made for.
    AnimatedDiffView* cardList() const { return list_; }
    const QString& listKey() const { return listKey_; }
    // The cards the cache handed out in the last rebuild.
    const QList<QPointer<QWidget>>& cards() const { return cards_; }

    // "logsheet.cards|" + site code + "|" + the hour in UTC as ISO-8601.
    static QString listKeyOf(const QString& siteCode, const Instant& hour);

    void animateToEnd(std::chrono::milliseconds duration) override;

private:
    void rebuild();
    void buildTop(QVBoxLayout* v);
    void buildBottom(QVBoxLayout* v, const QList<ExcavatorGroup>& cards);
    void updateCards(const QList<ExcavatorGroup>& cards);
    QWidget* cardFor(const ExcavatorGroup& group);
    // What the bands above and below the cards are made from.
    QString topKey();
    struct BottomInputs;
    BottomInputs bottomInputs(const QList<ExcavatorGroup>& cards);

    LogsheetController& c_;
    SheetSlots slots_;
    bool desktop_;
    bool scheduled_ = false;
    int rebuilds_ = 0;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> top_;
    QPointer<QWidget> bottom_;
    AnimatedDiffView* list_ = nullptr;
    QString listKey_;
    // Cards out of the list wait here, hidden, until a rebuild no longer
    // hands them out.
    QWidget* store_ = nullptr;
    QList<QPointer<QWidget>> cards_;
    QHash<QString, QPointer<QWidget>> byUnit_;
    QSet<QWidget*> handed_;
    QString topKey_;
    std::shared_ptr<BottomInputs> bottomInputs_;
    qint64 bottomListChanges_ = 0;
    std::function<void()> stopWatching_;
};

class LogsheetDesktop : public QWidget {
public:
    static constexpr int kPanelWidth = 352;
    LogsheetDesktop(LogsheetController& controller, SheetSlots pieces, QWidget* parent = nullptr);
    SheetColumn* column() const { return column_; }
    QWidget* panel() const { return panel_; }

private:
    SheetColumn* column_;
    QWidget* panel_;
};

class LogsheetMobile : public QWidget {
public:
    LogsheetMobile(LogsheetController& controller, SheetSlots pieces, QWidget* parent = nullptr);
    SheetColumn* column() const { return column_; }
    QWidget* shiftBar() const { return bar_; }

private:
    SheetColumn* column_;
    QWidget* bar_;
};

}  // namespace qrd
