#pragma once
// The logsheet page. It holds no state of its own: each time something it
// reads of the LogsheetController changes it picks one of six faces, in this
// order: the skeleton while the sheet has nothing to show, "no site" when
// the shell's site is not among the user's, "unclosed" while an earlier shift
// of the site is still open, "not started" until the focused shift has its
// row, then the desktop sheet or (600 to 1024 px and below) the mobile one.
// The form factor is the page's own width, not the window's.
//
//   auto* page = new LogsheetView(registry.find<LogsheetController>(), SheetSlots::standIns(), parent);
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/core/breakpoints.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/logsheet_slots.h"

class QVBoxLayout;

namespace qrd {

class ShellController;

enum class LogsheetFace { skeleton, noSite, unclosed, notStarted, desktop, mobile };
QString toString(LogsheetFace face);

namespace logsheet_view {
// The first face that applies.
LogsheetFace faceFor(bool unread, bool hasSite, bool unclosedBefore, bool started, FormFactor pageForm);
}  // namespace logsheet_view

// The placeholder of the sheet: KPI row, band and two cards beside the side
// panel on the desktop; the compact column above a shift-bar placeholder
// elsewhere.
class LogsheetSkeleton : public QWidget {
public:
    LogsheetSkeleton(FormFactor pageForm, int pageWidth, QWidget* parent = nullptr);
    // The hour columns of each card placeholder.
    int hourColumns() const { return hourColumns_; }

private:
    int hourColumns_ = 1;
};

class LogsheetView : public QWidget {
public:
    explicit LogsheetView(LogsheetController& controller, SheetSlots pieces = SheetSlots::standIns(),
                          QWidget* parent = nullptr, ShellController* shell = nullptr);

    LogsheetFace face() const { return face_; }
    FormFactor pageForm() const { return Breakpoints::of(double(width())); }
    QWidget* faceWidget() const { return faceWidget_; }
    // Picks and builds the face now instead of at the next turn of the loop.
    void rebuildNow();
    int faceBuilds() const { return faceBuilds_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void schedule();
    void rebuild();
    QString signatureOf(LogsheetFace face);
    QWidget* build(LogsheetFace face);
    QWidget* notStarted();
    QWidget* unclosed(const Shift& shift);
    QWidget* noSite(const QString& code);
    QFuture<void> start(bool carry);

    // The site code the shell asks for, loaded or not.
    QString askedSiteCode() const;

    LogsheetController& c_;
    ShellController* shell_ = nullptr;
    SheetSlots slots_;
    LogsheetFace face_ = LogsheetFace::skeleton;
    QString signature_;
    bool built_ = false;
    bool scheduled_ = false;
    int faceBuilds_ = 0;
    QVBoxLayout* root_;
    QPointer<QWidget> faceWidget_;
    // The start that runs, shared by every copy of the start buttons.
    std::optional<QFuture<void>> starting_;
};

}  // namespace qrd
