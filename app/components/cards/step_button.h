#pragma once
// The round button that moves a period one step earlier or later: a circle
// of the secondary control size with the icon at 17 px, an outline border
// while it can be pressed and a lighter one (and a faint icon) while it
// cannot. A tooltip covers it in both states. Space and Enter press it.
//
//   new StepButton("chevron_left", "Previous month", [&] { step(-1); }, "tracker.month.prev");
#include <QAbstractButton>
#include <functional>

namespace qrd {

class StepButton : public QAbstractButton {
    Q_OBJECT
public:
    // icon: a ui icon name ("chevron_left"); no action: disabled.
    StepButton(const QString& icon, const QString& tooltip, std::function<void()> action, const QString& key,
               QWidget* parent = nullptr);

    // A new action (none disables the button).
    void setAction(std::function<void()> action);
    bool hasAction() const { return bool(action_); }
    QString icon() const { return icon_; }
    // The border and icon colours it paints in now.
    QColor borderColor() const;
    QColor iconColor() const;
    int diameter() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString icon_;
    std::function<void()> action_;
};

}  // namespace qrd
