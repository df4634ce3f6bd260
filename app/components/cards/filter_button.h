#pragma once
// The card kit's filter button: an icon, a label and a count badge that
// shows while the count is above 0. Pressing it (mouse, Space or Enter)
// runs its action; the page decides what opens.
//
//   auto* b = new FilterButton({.icon = "tune", .label = "Whole fleet", .count = 0,
//                               .key = "downtime.filters", .onPressed = [&] { openPanel(); }});
#include <QLabel>
#include <QPushButton>
#include <functional>

namespace qrd {

struct FilterButtonOptions {
    QString icon{};  // a shell icon name ("tune")
    QString label{};
    int count = 0;
    QString key{};   // element key (object name)
    std::function<void()> onPressed{};
};

class FilterButton : public QPushButton {
    Q_OBJECT
public:
    using Options = FilterButtonOptions;
    explicit FilterButton(Options o, QWidget* parent = nullptr);

    QString label() const { return o_.label; }
    int count() const { return o_.count; }
    bool showsBadge() const { return o_.count > 0; }
    QSize sizeHint() const override;

private:
    Options o_;
    QLabel* text_;
    QLabel* badge_ = nullptr;
};

}  // namespace qrd
