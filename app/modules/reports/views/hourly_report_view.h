#pragma once
// The hourly report page of the reports destination: the header bar in the
// shell's title bar (back, title, export and, on a wide page, copy), the
// header block (the window controls or the filter button, the digger chips,
// where the figures come from, the controller's error, the face switch),
// and the report's two faces side by side on a wide page or one at a time
// on a narrow one, with the copy bar at its foot. While the first read runs
// it shows a skeleton; a window without a shift record and a user who may
// not open the page get a message of their own.
//
//   auto* page = new HourlyReportView([this] { back(); }, this, &registry);
//
// Every figure comes from the HourlyReportController in the registry; the
// page keeps its own view state only: the face shown, the text last copied,
// and the document of a PNG export while its sheet is laid out off screen.
#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/reactive/workers.h"
#include "app/core/shift_window.h"
#include "app/modules/reports/export/report_document.h"
#include "app/modules/reports/export/report_sink.h"
#include "app/modules/reports/views/report_export_menu.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qrd {

class ElidedLabel;
class HourlyDiggerChips;
class HourlyFilterButton;
class HourlyReportController;
class HourlyReportShown;
class HourlyWindowControls;
class Registry;
class ReportExportMenu;
template <class T>
class AppSegmentedRow;

namespace hourly_report_view {

// The faces of a narrow page, in the switch's order.
enum class Face { message, figures };
QString labelOf(Face face);

inline constexpr int kWideFrom = 900;
inline constexpr int kWideMarginFrom = 600;
inline constexpr int kMessageWidth = 420;

// How the page lays out at a width: wide from 900 px, the side margin 20 px
// from 600 px (else 12), and the copy bar at its foot when narrow and open
// to the user.
struct Layout {
    bool wide = false;
    int margin = 12;
    bool copyBar = false;
    bool operator==(const Layout&) const = default;
};
Layout layoutFor(int width, bool allowed);

// What fills the page under the header block, in this order of tests.
enum class Content { refused, faces, reading, noShift };
Content contentFor(bool allowed, bool hasReport, bool loading);

// The whole page scrolls as one on a narrow page with a report.
bool scrollsAsOne(const Layout& layout, bool allowed, bool hasReport);

// "Hourly Report · NPIT", or "Hourly Report" without a site code.
QString title(const QString& siteCode);

// "reading… · " while loading, the controller's provenance, and
// " · produced HH:mm" of the report's clock when there is a report.
QString provenanceLine(bool loading, const QString& provenance, const std::optional<QDateTime>& produced);

// Whether the copy button reads "Copied": a copy exists and the message
// text is still the one last copied.
bool copied(bool allowed, const std::optional<QString>& body, const std::optional<QString>& lastCopied);

// The no-shift message's text for the site and the window.
QString noShiftText(const QString& siteCode, const ShiftWindow& window);

using report_export_menu::kCopiedText;
using report_export_menu::kCopyFailed;
inline const QString kNoShiftTitle = QStringLiteral("No shift here yet");
inline const QString kRefusedTitle = QStringLiteral("Not yours to open");
inline const QString kRefusedText =
    QStringLiteral("The Hourly Report needs either capture rights on the sheet or permission to read reports.");

// The sentence an export of the page ends with.
QString exportOutcome(ReportFormat format, const std::optional<SavedReport>& saved);

}  // namespace hourly_report_view

class HourlyReportView : public QWidget {
    Q_OBJECT
public:
    // Captures the boundary named by the key as PNG bytes at the pixel ratio.
    using SheetCapture = std::function<QFuture<std::optional<QByteArray>>(const QString& key, double pixelRatio)>;

    // registry: where the controller and the session are found (none: the
    // program's).
    explicit HourlyReportView(std::function<void()> onBack, QWidget* parent = nullptr, Registry* registry = nullptr);
    ~HourlyReportView() override;

    HourlyReportController& controller() const { return c_; }

    // ---- view state -----------------------------------------------------
    hourly_report_view::Face face() const { return face_; }
    void setFace(hourly_report_view::Face face);
    const std::optional<QString>& lastCopied() const { return lastCopied_; }
    const QString& sheetKey() const { return sheetKey_; }
    const std::optional<ReportDocument>& exportDoc() const { return exportDoc_; }
    bool bottomBar() const { return bottomBar_; }
    const hourly_report_view::Layout& layout() const { return layout_; }
    hourly_report_view::Content content() const { return content_; }

    // ---- actions ----------------------------------------------------------
    void copy();
    void exportAs(ReportFormat format);
    // What a PNG export captures the sheet with (the program's unless set).
    void setCapture(SheetCapture capture);

    // ---- parts --------------------------------------------------------------
    QWidget* bar() const { return bar_; }
    ReportExportMenu* exportMenu() const { return export_; }
    QPushButton* copyButton() const { return copy_; }
    QWidget* copyBar() const { return copyBar_; }
    QScrollArea* pageScroll() const { return pageScroll_; }
    QWidget* headerBlock() const { return header_; }
    QWidget* contentPart() const { return contentWidget_; }
    // How often the header block and the content were made since the page was.
    int frameBuilds() const { return frameBuilds_; }
    int contentBuilds() const { return contentBuilds_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void buildFrame();
    void placeFrame(bool asOne);
    void buildContent();
    void fillHeaderBlock();
    void restyle();
    void say(const QString& text);
    void dropSheet();

    Registry& registry_;
    HourlyReportController& c_;
    HourlyReportShown* shown_ = nullptr;
    std::function<void()> onBack_;
    SheetCapture capture_;

    hourly_report_view::Face face_ = hourly_report_view::Face::message;
    std::optional<QString> lastCopied_;
    QString sheetKey_;
    std::optional<ReportDocument> exportDoc_;
    bool bottomBar_ = false;
    hourly_report_view::Layout layout_;
    hourly_report_view::Content content_ = hourly_report_view::Content::reading;

    // What the frame and the content were made for.
    struct FrameKey {
        bool allowed = false, wide = false;
        bool operator==(const FrameKey&) const = default;
    };
    struct ContentKey {
        hourly_report_view::Content content{};
        bool wide = false;
        hourly_report_view::Face face{};
        int margin = 0;
        bool operator==(const ContentKey&) const = default;
    };
    std::optional<FrameKey> frameKey_;
    std::optional<ContentKey> contentKey_;
    std::optional<std::optional<QString>> errorKey_;

    QWidget* bar_ = nullptr;
    QToolButton* back_ = nullptr;
    ElidedLabel* title_ = nullptr;
    ReportExportMenu* export_ = nullptr;
    QPushButton* copy_ = nullptr;
    QVBoxLayout* box_ = nullptr;    // the page's column
    QWidget* column_ = nullptr;  // the header block over the content
    QScrollArea* pageScroll_ = nullptr;  // while the whole page scrolls: it holds the column
    bool asOne_ = false;
    QWidget* header_ = nullptr;
    QVBoxLayout* headerBox_ = nullptr;
    HourlyWindowControls* controls_ = nullptr;
    HourlyFilterButton* filter_ = nullptr;
    QWidget* chipsRow_ = nullptr;
    HourlyDiggerChips* chips_ = nullptr;
    QLabel* provenance_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* faceSlot_ = nullptr;
    AppSegmentedRow<hourly_report_view::Face>* faceSwitch_ = nullptr;
    QWidget* contentWidget_ = nullptr;
    QLabel* noShiftText_ = nullptr;  // the no-shift message's text while it shows
    QVBoxLayout* contentBox_ = nullptr;  // where the content goes in the frame
    QWidget* copyBar_ = nullptr;
    QPointer<QWidget> sheet_;
    int frameBuilds_ = 0;
    int contentBuilds_ = 0;
    bool refreshing_ = false;
    Workers workers_;
};

}  // namespace qrd
