#pragma once
// The diesel report page, one page for both diesel reports: "Shift Diesel
// Issues" shows one tank's or bowser's sheet of one shift, "Diesel Summary"
// the site's diesel over today, yesterday or the last seven production days.
// The report shows as the message the group will read (the message face)
// and as its white paper sheet (the sheet face), side by side on a wide page
// or one at a time with a switch. The user picks the holder and the sheet or
// the period, switches the status markers, copies the message and exports
// the report as a picture, a PDF or a Word file.
//
//   new DieselReportView(DieselReportKind::summary, [this] { back(); }, this, {.registry = &registry});
//
// Every figure, text and document comes from the DieselReportController in
// the registry; the page keeps only what it shows: the face, the text last
// copied, and what an export lays out off screen between its steps.
#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/diesel_figures.h"
#include "app/core/reactive/workers.h"
#include "app/modules/reports/controllers/diesel_report_controller.h"
#include "app/modules/reports/export/report_document.h"
#include "app/modules/reports/export/report_sink.h"
#include "app/modules/reports/views/report_export_menu.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

namespace qrd {

class DieselMessageFace;
class DieselSheetFace;
class DieselSheetPickers;
class ElidedLabel;
class FilterMenuButton;
class Registry;
class ReportExportMenu;
template <class T>
class AppSegmentedRow;
template <class T>
class SearchableDropdown;

namespace diesel_report_view {

// The faces of a narrow page, in the switch's order.
enum class Face { message, sheet };
QString labelOf(Face face);

inline constexpr int kWideFrom = 1024;
inline constexpr int kMessageWidth = 420;
inline constexpr int kNarrowControlsBelow = 600;
inline constexpr int kDropdownWidth = 260;
inline constexpr int kPeriodWidth = 360;

// How the page lays out at a width: wide from 1024 px; the side margin 20 px
// from 600 px, else 12; the controls narrow below 600 px inside the margins;
// the copy bar at the foot when not wide and open to the user.
struct Layout {
    bool wide = false;
    int margin = 12;
    int inner = 0;
    bool narrowControls = true;
    bool copyBar = false;
    bool operator==(const Layout&) const = default;
};
Layout layoutFor(int width, bool allowed);

// The folded sheet pickers' height: one row per sheet (at least one) and per
// holder, 44 px each, with 112 px of headings and margins, kept within 160
// and 380 px.
int menuHeight(int sheets, int holders);

// What fills the page under the controls, in this order of tests.
enum class Body { refused, skeleton, noHolders, noSheet, emptySummary, faces };
Body bodyFor(DieselReportKind kind, bool allowed, bool busy, bool hasContent, bool hasHolder, bool hasSheet);

// "Shift Diesel Issues · NPIT", or the kind's label alone without a site code.
QString title(DieselReportKind kind, const QString& siteCode);
// "reading… · " and the provenance while busy, else the provenance.
QString provenanceLine(const QString& provenance, bool busy);
// "Copied" shows while the text shown is the one last copied.
bool copied(bool canCopy, const std::optional<QString>& text, const std::optional<QString>& lastCopied);

// The empty bodies' texts.
inline const QString kRefusedTitle = QStringLiteral("Not yours to open");
QString refusedText(DieselReportKind kind);
inline const QString kNoHoldersTitle = QStringLiteral("No tanks or bowsers at this pit yet");
inline const QString kNoHoldersText =
    QStringLiteral("A tank is added in Fleet, and a bowser is a machine of class diesel bowser or diesel truck.");
// "No diesel sheet for T1 yet", "No diesel sheet for this holder yet".
QString noSheetTitle(const std::optional<QString>& holderCode);
inline const QString kNoSheetText =
    QStringLiteral("A sheet is started on the Diesel page, the first time a fill is written for a shift.");
inline const QString kEmptySummaryTitle = QStringLiteral("No diesel captured in this period");
// "Nothing was issued, moved or delivered at NPIT yesterday."
QString emptySummaryText(const QString& siteCode, DieselPeriod period);

// A holder's option and menu row: "T1 · Main tank".
QString holderTitle(const DieselHolder& holder);
// The folded pickers' tags: the holder's code ("No holder" without one) and
// the sheet's label when there is a sheet.
QStringList filterTags(const std::optional<DieselHolder>& holder, const std::optional<QString>& sheetLabel);

// The sheet face's sheet: the width available less 32 px, never below the
// width the sheet is captured at (1008 px landscape, else 720).
int sheetFaceWidth(int available, bool landscape);

using report_export_menu::kCopiedText;
using report_export_menu::kCopyFailed;

}  // namespace diesel_report_view

// What the page is built with besides its kind and back action. Every part
// left empty takes the program's own.
struct DieselReportViewSeams {
    Registry* registry = nullptr;
    // Captures the boundary named by the key at the pixel ratio as PNG bytes.
    std::function<QFuture<std::optional<QByteArray>>(const QString& key, double pixelRatio)> capture{};
};

class DieselReportView final : public QWidget {
    Q_OBJECT
public:
    using Face = diesel_report_view::Face;
    using Body = diesel_report_view::Body;

    DieselReportView(DieselReportKind kind, std::function<void()> onBack, QWidget* parent = nullptr,
                     DieselReportViewSeams seams = {});
    ~DieselReportView() override;

    DieselReportKind kind() const { return kind_; }
    DieselReportController& controller() const { return *c_; }

    // ---- view state -----------------------------------------------------
    Face face() const { return face_; }
    void setFace(Face face);
    const std::optional<QString>& lastCopied() const { return lastCopied_; }
    const QString& sheetKey() const { return sheetKey_; }
    const QString& chartKey() const { return chartKey_; }
    const std::optional<ReportDocument>& exportDoc() const { return exportDoc_; }
    const std::optional<QList<BurnBar>>& chartBars() const { return chartBars_; }
    bool bottomBar() const { return bottomBar_; }
    const diesel_report_view::Layout& layout() const { return layout_; }
    Body body() const { return body_; }

    // ---- actions ----------------------------------------------------------
    void copy();
    void exportAs(ReportFormat format);
    void say(const QString& text);
    // Every message the page said through say, in order.
    const QStringList& said() const { return said_; }

    // ---- parts --------------------------------------------------------------
    QWidget* bar() const { return bar_; }
    QToolButton* backButton() const { return back_; }
    QString titleText() const;
    ReportExportMenu* exportMenu() const { return export_; }
    QPushButton* copyButton() const { return copy_; }
    QWidget* copyBar() const { return copyBar_; }
    QWidget* controls() const { return controls_; }
    AppSegmentedRow<DieselPeriod>* periodRow() const { return period_; }
    SearchableDropdown<QString>* holderDropdown() const { return holderPick_; }
    SearchableDropdown<QString>* sheetDropdown() const { return sheetPick_; }
    FilterMenuButton* filters() const { return filters_; }
    // The panel the folded filter button opens.
    QWidget* pickersPanel() const { return pickersPanel_; }
    QLabel* provenance() const { return provenance_; }
    QWidget* errorNotice() const { return error_; }
    AppSegmentedRow<Face>* faceSwitch() const { return faceSwitch_; }
    QWidget* bodyPart() const { return bodyWidget_; }
    DieselMessageFace* messageFace() const { return message_; }
    DieselSheetFace* sheetFace() const { return sheet_; }
    // The off-screen holders of an export; empty outside one.
    QWidget* holders() const { return holders_; }
    // How often the controls and the body were made since the page was.
    int controlBuilds() const { return controlBuilds_; }
    int bodyBuilds() const { return bodyBuilds_; }

    // Shows what the controller holds now (done once per turn of the event
    // loop after its changes, and on a resize).
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshSoon();
    void restyle();
    void buildControls();
    void fillControls();
    void fillPickers();
    void buildBody();
    void clearExport();
    QFuture<std::optional<QByteArray>> capture(const QString& key, double pixelRatio) const;

    DieselReportKind kind_;
    Registry& registry_;
    DieselReportViewSeams seams_;
    DieselReportController* c_ = nullptr;
    std::function<void()> onBack_;

    Face face_ = Face::message;
    std::optional<QString> lastCopied_;
    QString sheetKey_;
    QString chartKey_;
    std::optional<ReportDocument> exportDoc_;
    std::optional<QList<BurnBar>> chartBars_;
    bool bottomBar_ = false;
    diesel_report_view::Layout layout_;
    Body body_ = Body::skeleton;
    QStringList said_;

    // What the page shows, read from the controller on every refresh.
    struct Shown {
        bool allowed = false, busy = false, hasContent = false, canCopy = false;
        QList<DieselHolder> holders;
        std::optional<DieselHolder> holder;
        QList<DieselSheet> sheets;
        std::optional<DieselSheet> sheet;
        QStringList sheetLabels;  // of `sheets`, in order
        std::optional<QString> text;
        std::optional<ReportDocument> document;
    };
    Shown shown_;

    // What the controls and the body were made for.
    struct ControlsKey {
        bool allowed = false, narrow = false, wide = false;
        bool operator==(const ControlsKey&) const = default;
    };
    struct BodyKey {
        Body body{};
        bool wide = false;
        Face face{};
        QString title, text;
        bool operator==(const BodyKey&) const = default;
    };
    std::optional<ControlsKey> controlsKey_;
    std::optional<BodyKey> bodyKey_;
    std::optional<std::optional<QString>> errorKey_;
    std::optional<QStringList> holderOptionsKey_, sheetOptionsKey_, pickersKey_;

    QWidget* bar_ = nullptr;
    QToolButton* back_ = nullptr;
    ElidedLabel* title_ = nullptr;
    ReportExportMenu* export_ = nullptr;
    QPushButton* copy_ = nullptr;
    QVBoxLayout* box_ = nullptr;
    QWidget* controls_ = nullptr;
    QWidget* periodBox_ = nullptr;
    AppSegmentedRow<DieselPeriod>* period_ = nullptr;
    SearchableDropdown<QString>* holderPick_ = nullptr;
    SearchableDropdown<QString>* sheetPick_ = nullptr;
    FilterMenuButton* filters_ = nullptr;
    QPointer<QWidget> pickersPanel_;
    QPointer<DieselSheetPickers> pickers_;
    QLabel* provenance_ = nullptr;
    QWidget* errorSlot_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* faceSlot_ = nullptr;
    AppSegmentedRow<Face>* faceSwitch_ = nullptr;
    QWidget* bodyHolder_ = nullptr;
    QWidget* bodyWidget_ = nullptr;
    DieselMessageFace* message_ = nullptr;
    DieselSheetFace* sheet_ = nullptr;
    QWidget* copyBar_ = nullptr;
    QWidget* holders_ = nullptr;
    int controlBuilds_ = 0;
    int bodyBuilds_ = 0;
    bool refreshing_ = false;
    bool refreshPending_ = false;
    Workers workers_;
};

// The message face: the markers switch ("reports.diesel.markers") and the
// message as it will be pasted ("reports.diesel.body"), selectable, in a
// column that scrolls; the text is set again only when it changed.
class DieselMessageFace final : public QWidget {
public:
    DieselMessageFace(DieselReportController& controller, int side, QWidget* parent = nullptr);
    void present(const QString& text, bool markers);
    QWidget* markers() const;
    QTextEdit* body() const { return body_; }
    int bodySets() const { return bodySets_; }

private:
    QWidget* markers_ = nullptr;
    QTextEdit* body_ = nullptr;
    std::optional<QString> bodyKey_;
    int bodySets_ = 0;
};

// The sheet face ("reports.diesel.sheet_face"): the document as its paper
// sheet in a bordered box, at least as wide as it is captured and scrolling
// sideways when the face is narrower; made again only for a new document.
class DieselSheetFace final : public QWidget {
public:
    explicit DieselSheetFace(QWidget* parent = nullptr);
    void present(const ReportDocument& document);
    QWidget* sheet() const { return sheet_; }
    QScrollArea* sideways() const { return sideways_; }
    int sheetBuilds() const { return sheetBuilds_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QScrollArea* scroll_ = nullptr;
    QScrollArea* sideways_ = nullptr;
    QWidget* sheet_ = nullptr;
    std::optional<ReportDocument> document_;
    int sheetBuilds_ = 0;
};

// The folded pickers of the sheet kind: the holders, then the current
// holder's sheets, each a dense row with a check mark on the current one.
class DieselSheetPickers final : public QWidget {
public:
    DieselSheetPickers(const QList<DieselHolder>& holders, const std::optional<QString>& holderKey,
                       const QList<DieselSheet>& sheets, const QStringList& sheetLabels,
                       const std::optional<QString>& sheetId, std::function<void(const QString&)> onHolder,
                       std::function<void(const QString&)> onSheet, QWidget* parent = nullptr);
};

}  // namespace qrd
