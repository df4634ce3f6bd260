#pragma once
// The program's one frameless window. The system title bar is hidden and the
// program draws its own caption; moves and resizes go back to the window
// system through QWindow::startSystemMove / startSystemResize, so they feel
// native (snapping, multi-monitor moves). The window is reached by the
// services only through its WindowPort.
#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/desktop/window_port.h"

namespace qrd {

// A transparent handle that starts a system resize on the given edges.
class ResizeGrip : public QWidget {
    Q_OBJECT
public:
    ResizeGrip(Qt::Edges edges, QWidget* parent);
    Qt::Edges edges() const { return edges_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    Qt::Edges edges_;
};

// A frame whose child's top edge resizes the window (8 px deep), except for
// the strip of `rightInset` at the top right where the window buttons sit.
class DragToResizeShim : public QWidget {
    Q_OBJECT
public:
    static constexpr int depth = 8;
    DragToResizeShim(QWidget* child, int rightInset, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int rightInset_;
    QList<ResizeGrip*> grips_;
};

// A press-and-drag anywhere in it moves the window.
class DragToMoveArea : public QWidget {
    Q_OBJECT
public:
    explicit DragToMoveArea(QWidget* child, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class DesktopWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 360;
    static constexpr int minimumHeight = 640;
    static constexpr int gripDepth = 6;

    explicit DesktopWindow(QWidget* parent = nullptr);
    ~DesktopWindow() override;

    WindowPort& port();
    // The widget that fills the window (the caption and the page below it).
    void setContent(QWidget* content);
    // What shows where the content draws nothing.
    void setBackground(const QColor& colour);

    // Gives the window its options, places it with `restore` (in practice
    // WindowBoundsService::restore; a failure is logged "window placement: "
    // and the window takes 1440 x 900 centred on the display under the
    // cursor) and shows and focuses it unless it starts hidden
    // (nullopt reads QRD_START_HIDDEN).
    void ensureInitialized(const std::function<void()>& restore, std::optional<bool> startHidden = std::nullopt);

    // Starts a system move of the window that holds `widget`.
    static void startMove(QWidget* widget);

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    class Port;
    void layoutGrips();
    void placeByDefault();

    std::unique_ptr<Port> port_;
    QWidget* content_ = nullptr;
    QList<ResizeGrip*> grips_;
    QColor background_{0xEF, 0xEE, 0xEA};
    bool preventClose_ = false;
    bool destroying_ = false;
    bool wasMaximised_ = false;
    bool screenHooked_ = false;
};

}  // namespace qrd
