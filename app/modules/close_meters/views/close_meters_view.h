#pragma once
// The end-of-shift meter round: the machines that worked a shift and those
// also on site, each with its opening and closing readings, hours and any
// warning; closings captured or recaptured through the meter pad, idle
// machines marked, dozer pushes ended. The page draws everything from its
// CloseMetersController and closes with true only when nothing is owed.
//
//   new CloseMetersView(controller, {.onClose = [](bool done) { ... }});
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/common/form_dialog.h"
#include "app/modules/close_meters/controllers/close_meters_controller.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qrd {

class AppTitleBar;
class ShellController;
class ThinBar;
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
    // Brings the body up to the controller now (it otherwise follows the
    // controller after the current event). While the round keeps its frame
    // (the same machines in the same groups, the same width class, error,
    // rights and connection) each row, the progress, the pushes and the foot
    // take their new figures in place and a row whose figures stayed is not
    // touched; otherwise the whole body is made again.
    void rebuildNow();
    // How the last rebuildNow went: in place or whole, and how many rows
    // took new figures.
    bool lastInPlace() const { return lastInPlace_; }
    int rowsRefreshed() const { return rowsRefreshed_; }
    // The end-of-push dialog open over the page, if any.
    FormDialog* pushDialog() const { return pushDialog_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What decides the body's frame: a change of it builds the body whole.
    struct RoundShape {
        bool compact = false;
        std::optional<QString> error;
        QStringList worked;  // id, fleet number and class of each machine, in order
        QStringList also;
        bool pushes = false;
        bool online = true;
        bool canCapture = false;
        QString shiftLine;
        bool operator==(const RoundShape&) const = default;
    };
    // Everything a row shows and does, from its line and the round's rights.
    struct RowLook {
        QString open;
        QString close;
        QColor closeInk;
        bool check = false;
        QString hours;
        QColor hoursInk;
        std::optional<QString> verdict;
        bool recapture = false;
        bool mayAct = false;
        QString tooltip;
        bool idle = false;
        bool idleEnabled = false;
        bool operator==(const RowLook&) const = default;
    };
    // A row's controls that change with its figures.
    struct RowParts {
        MeterLine line;
        std::optional<RowLook> look;
        QWidget* row = nullptr;
        QLabel* open = nullptr;
        QLabel* close = nullptr;
        QBoxLayout* readings = nullptr;
        QPointer<QWidget> check;
        QLabel* hours = nullptr;
        QBoxLayout* hoursColumn = nullptr;
        QPointer<QWidget> verdict;
        QPushButton* button = nullptr;
        QBoxLayout* idleRow = nullptr;  // where "Didn't run" goes
        QPointer<QPushButton> idle;
    };
    // What the pushes section is made from.
    struct PushesKey {
        QList<Rollover> pushes;
        std::optional<double> volume;
        bool mayAct = false;
        bool operator==(const PushesKey&) const = default;
    };

    std::optional<RoundShape> shapeNow(const QList<MeterLine>& worked, const QList<MeterLine>& also) const;
    RowLook lookOf(const MeterLine& line) const;
    void applyLook(RowParts& parts, const RowLook& look);
    PushesKey pushesKeyNow() const;
    // The rows, progress, pushes and foot brought up to the controller in their places.
    void refresh(const QList<MeterLine>& worked, const QList<MeterLine>& also);
    QWidget* buildBody(const QList<MeterLine>& worked, const QList<MeterLine>& also);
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
    std::optional<RoundShape> shape_;  // the frame of body_ when it shows a round
    QHash<QString, RowParts> rows_;    // by machine id
    QPointer<QLabel> progressLine_;
    bool progressDone_ = false;  // the progress line shows "All read" in the good colour
    QPointer<ThinBar> progressBar_;
    QPointer<QPushButton> next_;
    QPointer<QWidget> pushes_;
    QVBoxLayout* column_ = nullptr;  // the list's column
    PushesKey pushesKey_;
    bool lastInPlace_ = false;
    int rowsRefreshed_ = 0;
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
