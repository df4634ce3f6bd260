#pragma once
// The shift report page: one shift of the shell's site, what it moved
// against its plan, what stopped it and what it hands over. The user steps
// from shift to shift or picks a production day and Day or Night, and
// exports the report as a picture, a PDF or a Word file. Every figure comes
// from the shift report controller, found in the registry; the page keeps
// only what an export in progress needs: the document or the plots laid out
// off screen between the export's steps.
//
//   new ShiftReportView([this] { back(); }, this, {.registry = &registry});
#include <QByteArray>
#include <QDate>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/forms/filter_controls.h"
#include "app/core/reactive/workers.h"
#include "app/core/shift_window.h"
#include "app/modules/reports/export/report_document.h"
#include "app/modules/reports/export/report_sink.h"
#include "app/modules/reports/views/shift_report_sections.h"

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qrd {

class AppDateField;
template <class T>
class AppSegmentedRow;
class ElidedLabel;
class FilterMenuButton;
class Registry;
class ReportExportMenu;
class ShiftReportContent;
class ShiftReportController;
class StepButton;

namespace shift_report_view {

// The sentence of a page whose sink cannot save files.
inline const QString kCannotSave = QStringLiteral("A file can only be saved on the desktop app.");

// "Shift Report · NPIT", or "Shift Report" without a site code.
QString title(const QString& siteCode);
// "reading… · " and the provenance while the loading flag is set.
QString provenanceLine(const QString& provenance, bool loading);
// "No logsheet was started at NPIT for the night shift of 04/03/2026. Step back a shift, or pick another day."
QString nothingCaptured(const QString& siteCode, const ShiftWindow& window);
// The folded controls' tags: "3 Feb" and "Day" or "Night".
QStringList filterTags(const ShiftWindow& window);
// How an export ended: "Saved to Downloads. It is open in your file
// browser." (the second sentence only when the folder was shown), else "The
// pdf could not be written. The report is still here." (this page copies no
// text, so nothing is said of Copy).
QString outcome(ReportFormat format, const std::optional<SavedReport>& saved);

// 20 px from a page 600 px wide on, else 12 px.
int sideMargin(int pageWidth);
// The controls are shown in full from 600 px inside the margins on.
inline constexpr int kFullControlsFrom = 600;
// The folded controls' drop-down.
inline constexpr int kMenuHeight = 240;

}  // namespace shift_report_view

// The production day, the shift and the steps to the shift before and
// after ("reports.shift.date", ".kind", ".prev", ".next"). It holds
// nothing: every choice goes to the controller, and every change of the
// controller's window or clock shows again, a refused choice included.
class ShiftWindowControls final : public QWidget {
    Q_OBJECT
public:
    // compact: the three groups stacked, for the filter menu.
    ShiftWindowControls(ShiftReportController& controller, bool compact, QWidget* parent = nullptr);
    void refresh();

    AppDateField* date() const { return date_; }
    AppSegmentedRow<ShiftKind>* kind() const { return kind_; }
    StepButton* prev() const { return prev_; }
    StepButton* next() const { return next_; }

private:
    ShiftReportController& c_;
    AppDateField* date_ = nullptr;
    AppSegmentedRow<ShiftKind>* kind_ = nullptr;
    StepButton* prev_ = nullptr;
    StepButton* next_ = nullptr;
    Workers workers_;
};

// What the page is built with besides its back action. Every part left
// empty takes the program's own.
struct ShiftReportViewSeams {
    Registry* registry = nullptr;
    // Captures the boundary named by the key at the pixel ratio as PNG bytes.
    std::function<QFuture<std::optional<QByteArray>>(const QString& key, double pixelRatio)> capture{};
};

class ShiftReportView final : public QWidget {
    Q_OBJECT
public:
    // What the body shows under the controls.
    enum class Body { locked, content, reading, nothing };

    ShiftReportView(std::function<void()> onBack, QWidget* parent = nullptr, ShiftReportViewSeams seams = {});
    ~ShiftReportView() override;

    ShiftReportController& controller() const;

    // Exports in a format, as the export menu does.
    void exportAs(ReportFormat format);
    // Shows an export message in the message bar ("reports.shift.exported").
    void say(const QString& text);

    // ---- what is shown, for tests ----
    Body body() const { return body_; }
    QWidget* header() const { return header_; }
    QToolButton* backButton() const { return back_; }
    QString titleText() const;
    QScrollArea* scroll() const { return scroll_; }
    QLabel* provenance() const { return provenance_; }
    QWidget* notice() const { return notice_; }
    ShiftReportContent* content() const { return content_; }
    QWidget* message() const { return message_; }
    // The full controls, or none while folded; the folded filter button, or none.
    ShiftWindowControls* controls() const { return controls_; }
    FilterMenuButton* filters() const { return filters_; }
    ReportExportMenu* exportMenu() const { return exportMenu_; }
    // The off-screen holders and what they lay out; empty outside an export.
    QWidget* holders() const { return holders_; }
    const std::optional<ReportDocument>& exportDoc() const { return exportDoc_; }
    const std::optional<QList<DocPlot>>& exportPlots() const { return exportPlots_; }
    const QStringList& plotKeys() const { return plotKeys_; }
    const QString& sheetKey() const { return sheetKey_; }
    // Every message said, in order.
    const QStringList& said() const { return said_; }

    // Draws what the controller holds again (done after every change of it,
    // once the event loop turns).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshSoon();
    void fit(int pageWidth);
    void showControls(bool full);
    void showBody(Body body);
    void clearExport();
    QFuture<std::optional<QByteArray>> capture(const QString& key, double pixelRatio) const;

    Registry& registry_;
    ShiftReportViewSeams seams_;
    QString sheetKey_;
    std::optional<ReportDocument> exportDoc_;
    std::optional<QList<DocPlot>> exportPlots_;
    QStringList plotKeys_;
    QStringList said_;

    QWidget* header_ = nullptr;
    QToolButton* back_ = nullptr;
    ElidedLabel* title_ = nullptr;
    ReportExportMenu* exportMenu_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* bodyBox_ = nullptr;
    QVBoxLayout* controlsBox_ = nullptr;
    QLabel* provenance_ = nullptr;
    QVBoxLayout* noticeBox_ = nullptr;
    QVBoxLayout* mainBox_ = nullptr;
    QPointer<QWidget> notice_;
    QString noticeText_;
    QPointer<ShiftWindowControls> controls_;
    QPointer<FilterMenuButton> filters_;
    QPointer<ShiftWindowControls> filterPanel_;
    QPointer<ShiftReportContent> content_;
    QPointer<QWidget> message_;
    QPointer<QWidget> reading_;
    QString messageKey_;
    QWidget* holders_ = nullptr;
    Body body_ = Body::reading;
    int pageWidth_ = -1;
    bool refreshPending_ = false;
    // A shift was shown: read its neighbours ahead once it is painted.
    bool aheadWanted_ = false;
    std::optional<bool> full_;
    Workers workers_;
};

}  // namespace qrd
