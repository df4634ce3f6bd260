#pragma once
// The card kit's filter button, the face of a filter drop-down: an icon at
// 16, the label (unless it is hidden), a badge with the count of active
// narrowings while it is above 0, and a down arrow, in a box of the control
// height. Beside the label the fixed parts take 74 px, the badge 20 beside
// its digits; without label and badge the button is 66 wide. A hidden label
// is still its accessible name and shows as its tooltip. Pressing it (mouse,
// Space or Enter) runs its action; the page decides what opens.
//
//   auto* b = new FilterButton({.icon = "tune", .label = "Whole fleet", .count = 0,
//                               .key = "downtime.filters", .onPressed = [&] { openPanel(); }});
#include <QLabel>
#include <QSpacerItem>
#include <QPushButton>
#include <functional>

namespace qrd {

struct FilterButtonOptions {
    QString icon{};  // a shell icon name ("tune")
    QString label{};
    int count = 0;
    QString key{};   // element key (object name)
    std::function<void()> onPressed{};
    bool showLabel = true;
};

class FilterButton : public QPushButton {
    Q_OBJECT
public:
    using Options = FilterButtonOptions;
    // Beside the label: margins, icon, gaps, arrow and border.
    static constexpr int kFixedWidth = 74;
    // Without label and badge.
    static constexpr int kBareWidth = 66;
    // The badge beside its digits: its gap and side margins.
    static constexpr int kBadgeExtra = 20;
    explicit FilterButton(Options o, QWidget* parent = nullptr);

    QString label() const { return o_.label; }
    int count() const { return o_.count; }
    bool showsBadge() const { return o_.count > 0; }
    bool showsLabel() const { return o_.showLabel; }
    QLabel* badge() const { return badge_; }
    // New words or count in place; the badge comes and goes with the count.
    void setLabel(const QString& label);
    void setCount(int count);
    // Shows or hides the label in place (hidden, it is the tooltip).
    void setShowLabel(bool show);
    // The label's own widget: cut with an ellipsis when the button is narrower
    // than its natural width.
    QLabel* labelView() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool event(QEvent* event) override;

private:
    void placeBadge();
    Options o_;
    QLabel* text_ = nullptr;
    QLabel* badge_ = nullptr;
    QSpacerItem* labelGap_ = nullptr;
};

}  // namespace qrd
