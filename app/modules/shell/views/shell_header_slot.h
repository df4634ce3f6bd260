#pragma once
// How a destination page hands its header row to the title bar. The
// content region puts a ShellHeaderHost above every page; a page places a
// ShellHeaderSlot where its header row would go. Inside the shell the slot
// shows nothing and publishes the row (after the current frame); outside the
// shell it shows the row in place.
#include <QPointer>
#include <QWidget>

#include "app/core/reactive/registry.h"

namespace qrd {

class ShellController;

class ShellHeaderHost : public QWidget {
    Q_OBJECT
public:
    explicit ShellHeaderHost(QWidget* parent = nullptr);
    void setChild(QWidget* child);
    static ShellHeaderHost* enclosing(const QWidget* w);
};

class ShellHeaderSlot : public QWidget {
    Q_OBJECT
public:
    explicit ShellHeaderSlot(QWidget* row, QWidget* parent = nullptr, Registry& registry = Registry::instance());
    ~ShellHeaderSlot() override;
    QWidget* row() const { return row_; }
    bool publishes() const { return !shell_.isNull(); }

protected:
    void showEvent(QShowEvent*) override;

private:
    void attach();
    QPointer<QWidget> row_;
    QPointer<ShellController> shell_;
    Registry& registry_;
    bool attached_ = false;
};

}  // namespace qrd
