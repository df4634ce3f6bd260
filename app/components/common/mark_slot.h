#pragma once
// The title bar's place for the mark. While the splash's mark flies in, the
// slot's own mark is hidden (keeping its size); the slot reports where it
// lies so the flight can land there.
#include <QPointer>
#include <QWidget>

namespace qrd {

class LaunchIntro;
class LogoMark;

class MarkSlot : public QWidget {
    Q_OBJECT
public:
    explicit MarkSlot(LogoMark* child = nullptr, QWidget* parent = nullptr);
    LogoMark* mark() const { return mark_; }
    bool markHidden() const;
    // Reports the slot's window rectangle when an intro awaits it.
    void report();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void follow();
    void sync();
    LogoMark* mark_;
    QPointer<LaunchIntro> intro_;
    bool reportedOnce_ = false;
};

}  // namespace qrd
