#pragma once
// The window manager and the screen information as the desktop services see
// them. One real implementation each (DesktopWindow's port, QtScreenPort);
// tests use fakes.
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <stdexcept>

#include "app/core/window_placement.h"

namespace qrd {

// Thrown by a port when this platform has no such window-manager function;
// callers treat it as "nothing to do", not as a failure.
class WindowFeatureMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WindowPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Geometry in logical pixels.
    virtual QRectF bounds() const = 0;
    virtual void setBounds(const QRectF& bounds) = 0;
    virtual void setPosition(const QPointF& topLeft) = 0;
    virtual void centre() = 0;
    virtual double devicePixelRatio() const = 0;

    virtual void maximise() = 0;
    virtual void restore() = 0;  // leaves the maximised state
    virtual void minimise() = 0;
    virtual bool isMaximised() const = 0;
    virtual bool isMinimised() const = 0;
    virtual bool isFullScreen() const = 0;
    // Fills the whole screen, or (off) gives the window back the state it had
    // before. Throws when the window cannot go full screen.
    virtual void setFullScreen(bool on) = 0;
    virtual bool isVisible() const = 0;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    // Asks the window to close; with prevent-close set this only raises
    // closeRequested.
    virtual void requestClose() = 0;
    virtual void setPreventClose(bool prevent) = 0;
    // Closes the window for good, whatever prevent-close says.
    virtual void destroy() = 0;

signals:
    void metricsChanged();  // size or scale
    void maximised();
    void unmaximised();
    void shown();
    void hidden();
    void closeRequested();
};

class ScreenPort {
public:
    virtual ~ScreenPort() = default;
    // The attached displays, the primary first. Throws when the screen
    // information is unavailable.
    virtual QList<DisplayArea> displays() const = 0;
    // The cursor in logical desktop coordinates. Throws when unavailable.
    virtual QPointF cursor() const = 0;
};

}  // namespace qrd
