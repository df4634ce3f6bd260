#pragma once
// The "Export" control of a report page's header bar, and the sentences a
// report page ends an export with. The control hands the chosen format to
// its page, which exports and says how it went; where the page cannot save
// files at all it is a plain "Export" button whose press lets the page say
// why.
//
//   auto* menu = new ReportExportMenu(QStringLiteral("reports.shift"), hasReport && !busy,
//                                     [this](ReportFormat f) { exportAs(f); }, !c.canExport(),
//                                     [this] { say(report_export_menu::kCannotSave); }, bar);
//   say(report_export_menu::outcome(format, saved, {.report = QStringLiteral("report"), .copies = false}));
#include <QAbstractButton>
#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "app/modules/reports/export/report_sink.h"



namespace qrd {

namespace report_export_menu {

// What a page says when files cannot be saved where it runs.
inline const QString kCannotSave =
    QStringLiteral("A file can only be saved on the desktop app. Use Copy report and paste it into WhatsApp.");

// What a page with Copy report says after a copy that answered true, and
// after one that failed.
inline const QString kCopiedText = QStringLiteral("Report copied. Paste it into the group.");
inline const QString kCopyFailed =
    QStringLiteral("The report could not be copied. Select the text and copy it from there.");

// The key of the menu button, of one item, and of the plain button.
QString buttonKey(const QString& prefix);
QString itemKey(const QString& prefix, ReportFormat format);
QString unavailableKey(const QString& prefix);

// "Image (.png)", "PDF (.pdf)", "Word (.docx)".
QString itemText(ReportFormat format);
// The item's icon asset: a picture, a PDF document, a text document.
QString iconOf(ReportFormat format);

// How a page names what it exported: the word for its report, and whether
// the page copies its text (then a failure adds that Copy still works).
struct ExportWords {
    QString report = QStringLiteral("report");
    bool copies = true;
};

// The sentence an export ends with: "Saved to <folder>. It is open in your
// file browser." when saved and the folder was shown, "Saved to <folder>."
// when it could not be shown, else "The <label in lower case> could not be
// written. The <report> is still here[, and Copy still works]."
QString outcome(ReportFormat format, const std::optional<SavedReport>& saved, const ExportWords& words = {});

// Says a page's message: the bar shown goes and this one, keyed, takes its
// place at once, on the host of the page's window; lifted clear of a foot
// bar of the page when `lifted`. Without a host the text is logged.
void say(const QWidget* page, const QString& text, const QString& key, bool lifted = false,
         std::chrono::milliseconds duration = std::chrono::milliseconds(4000));

}  // namespace report_export_menu

// The control itself: one button whose object name is its key. Enter or
// Space opens the menu; in it the arrows move, Enter chooses and Escape
// closes it and does nothing more. It holds no state of the page's: the page
// sets what it shows in place with set().
class ReportExportMenu final : public QAbstractButton {
    Q_OBJECT
public:
    ReportExportMenu(QString keyPrefix, bool enabled, std::function<void(ReportFormat)> onSelected, bool unavailable,
                     std::function<void()> onUnavailable, QWidget* parent = nullptr);
    ~ReportExportMenu() override;

    // What the page's state says now; the keyboard stays where it is.
    void set(bool enabled, bool unavailable);

    bool menuEnabled() const { return enabled_; }
    bool unavailable() const { return unavailable_; }
    // The open menu; none while it is closed.
    QMenu* menu() const { return menu_; }
    // Opens the menu under the button, its first item active; nothing while
    // disabled or unavailable.
    void openMenu();
    // The colour its icon and label are drawn in now.
    QColor ink() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void pressed();
    void name();

    QString prefix_;
    bool enabled_;
    bool unavailable_;
    std::function<void(ReportFormat)> onSelected_;
    std::function<void()> onUnavailable_;
    QPointer<QMenu> menu_;
};

}  // namespace qrd
