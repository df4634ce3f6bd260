#pragma once
// The frame of every sign-in screen: the caption strip with the window
// buttons, the brand panel beside the form from 860 px on (5 : 4), else
// 280 px high above it, and the form column (at most 400 px wide) with an
// optional Back link, the heading, the subtitle, the notice area and the
// screen's own controls. An 8 px strip closes the frame while the window is
// maximised.
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QLabel;
class QStackedLayout;

namespace qrd {

class WindowPort;
class AuthLink;

namespace auth_shell {
inline constexpr int wideFrom = 860;
inline constexpr int brandHeight = 280;
inline constexpr int formMaxWidth = 400;
inline constexpr int brandShares = 5;
inline constexpr int formShares = 4;
constexpr bool sideBySide(int width) { return width >= wideFrom; }
// The dot grid's centres in a panel of this size: every 26 px from 13.
QList<QPointF> dotGrid(const QSizeF& panel);
}  // namespace auth_shell

// The brand panel: primary fill, the dot grid and the brand block, scaled
// down (never up) to fit.
class AuthBrandPanel : public QWidget {
    Q_OBJECT
public:
    explicit AuthBrandPanel(QWidget* parent = nullptr);
    // The brand block's scale at the current size (1 when it fits).
    double blockScale() const;

protected:
    void paintEvent(QPaintEvent*) override;
};

struct AuthShellOptions {
    QString title{};
    QString subtitle{};
    QList<QWidget*> children{};
    std::function<void()> onBack{};  // a Back link above the heading when set
    QWidget* notice = nullptr;
    WindowPort* window = nullptr;  // the caption strip and the maximised state; none: no caption
};

class AuthShell : public QWidget {
    Q_OBJECT
public:
    explicit AuthShell(AuthShellOptions options, QWidget* parent = nullptr);

    bool sideBySide() const { return wide_; }
    bool maximised() const { return maximised_; }
    AuthBrandPanel* brandPanel() const { return brand_; }
    QWidget* form() const { return form_; }
    AuthLink* backLink() const { return back_; }
    QLabel* titleLabel() const { return title_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void applyWidth(int width);
    void setMaximised(bool maximised);

    AuthBrandPanel* brand_;
    QWidget* form_;
    QWidget* formHolder_;
    AuthLink* back_ = nullptr;
    QLabel* title_;
    QStackedLayout* bodyStack_;
    QBoxLayout* wideRow_;
    QWidget* wideForm_;
    QBoxLayout* narrowColumn_;
    QWidget* bottomStrip_;
    bool wide_ = true;
    bool placed_ = false;
    bool maximised_ = false;
};

}  // namespace qrd
