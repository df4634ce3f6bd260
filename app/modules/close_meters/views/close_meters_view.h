#pragma once
// The end-of-shift meter round: the machines that worked a shift and those
// also on site, each with its opening and closing readings, hours and any
// warning; closings captured or recaptured through the meter pad, idle
// machines marked, dozer pushes ended. The page draws everything from its
// CloseMetersController and closes with true only when nothing is owed.
//
//   new CloseMetersView(controller, {.onClose = [](bool done) { ... }});
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/common/form_dialog.h"
#include "app/modules/close_meters/controllers/close_meters_controller.h"

class QScrollArea;
class QVBoxLayout;

namespace qrd {

class AppTitleBar;
class ShellController;
class WindowPort;

namespace close_meters_view {

// Rows go on two lines, and margins narrow, below this width.
inline constexpr int kCompactBelow = 720;
constexpr bool isCompact(int width) { return width < kCompactBelow; }
constexpr int sideMargin(bool compact) { return compact ? 12 : 20; }
// read / (read + owed); 0 for an empty round.
double progress(int read, int owed);
// dd/mm/yyyy.
QString dateText(const QDate& date);
// The head's line under the title: site code, start date and kind.
QString shiftLine(const std::optional<Site>& site, const Shift& shift);
// "<n> read · <m> still to read", or "All <n> read".
QString progressText(int read, int owed);
// The push line under a dozer's fleet number.
QString pushLine(const Rollover& push);
// An end-of-push figure: trimmed, commas taken as points, a finite decimal.
std::optional<double> parsePushEnd(const QString& text);
// Shown under the end-of-push field when the text is not a figure.
inline const QString kUnreadableEnd = QStringLiteral("Type the meter hours, like 4512.5.");

}  // namespace close_meters_view

class CloseMetersView : public QWidget {
public:
    struct Params {
        std::function<void(bool done)> onClose{};  // the page closes with this flag
        ShellController* shell = nullptr;          // its sync values, when the shell is open
        WindowPort* window = nullptr;              // the title bar's window buttons
    };
    CloseMetersView(CloseMetersController& controller, Params params, QWidget* parent = nullptr);
    ~CloseMetersView() override;

    CloseMetersController& controller() const { return c_; }
    bool compact() const { return compact_; }
    AppTitleBar* titleBar() const { return titleBar_; }
    // Builds the body afresh now (it otherwise follows the controller after
    // the current event).
    void rebuildNow();
    // The end-of-push dialog open over the page, if any.
    FormDialog* pushDialog() const { return pushDialog_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildBody();
    QWidget* buildHeader(bool skeleton);
    QWidget* buildGroup(const QString& title, const QList<MeterLine>& lines, const std::optional<QString>& note);
    QWidget* buildRow(const MeterLine& line, bool last);
    QWidget* buildPushes();
    QWidget* buildPushRow(const Rollover& push);
    QWidget* buildFooter();
    QWidget* buildMissing();
    QWidget* buildSkeleton();
    QWidget* skeletonRow(bool last);
    void scheduleRebuild();
    void close(bool done);
    void read(const MeterLine& line);
    void endPush(const Rollover& push);
    void syncTitleBar();

    CloseMetersController& c_;
    Params params_;
    bool compact_ = false;
    bool rebuildQueued_ = false;
    AppTitleBar* titleBar_ = nullptr;
    QVBoxLayout* bodyHost_ = nullptr;
    QPointer<QWidget> body_;
    QPointer<QScrollArea> scroll_;
    QPointer<FormDialog> pushDialog_;
};

}  // namespace qrd
