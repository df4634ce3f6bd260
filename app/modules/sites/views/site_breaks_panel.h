#pragma once
// A pit's fatigue breaks in the site editor: a caption, one row per open
// break (its window over its length and days), and "Add a break" for whoever
// may change the list there (masterdata.manage or site.manage at the pit);
// the dialog that adds or edits a break, with its checks. The panel follows
// the controller's break list and changes only the rows whose break changed.
//
//   auto* breaks = new SiteBreaksPanel(sites, north, editor);
//   breaks->setOnParts([editor] { site_parts::orderTabs(editor); });   // rows made or dropped
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/forms/text_controller.h"
#include "app/modules/sites/views/site_view_parts.h"
#include "app/records/site.h"
#include "app/records/site_break.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qrd {

class AppTextField;
class SitesController;
template <class T>
class SearchableDropdown;

namespace site_breaks_panel {

// What the dialog answers: the break's start, length and weekdays.
struct _Draft {
    qint64 startMinute = 0;
    qint64 minutes = 0;
    qint64 days = 0;
    bool operator==(const _Draft&) const = default;
};

// One open break: its window over "<minutes> min · <days>", and for whoever
// may change the list the edit and remove buttons, which act on the break
// the row shows now.
class _BreakRow : public QWidget {
public:
    _BreakRow(const SiteBreak& fatigueBreak, bool mayManage, std::function<void(const SiteBreak&)> onEdit,
              std::function<void(const SiteBreak&)> onEnd, QWidget* parent = nullptr);
    // What the row shows; a break whose key changed is shown again.
    static QString keyOf(const SiteBreak& fatigueBreak, bool mayManage);
    QString key() const { return key_; }
    bool mayManage() const { return edit_ != nullptr; }
    const SiteBreak& fatigueBreak() const { return break_; }
    // The same break changed: its texts in place.
    void setBreak(const SiteBreak& fatigueBreak);
    // "11:30 - 12:30" over "60 min · Every day".
    QString windowText() const;
    QString lineText() const;
    QAbstractButton* editButton() const { return edit_; }
    QAbstractButton* endButton() const { return end_; }

private:
    SiteBreak break_;
    QString key_;
    site_parts::TwoLines* texts_;
    QAbstractButton* edit_ = nullptr;
    QAbstractButton* end_ = nullptr;
};

// The add or edit dialog's content: when the crews stop, for how long, on
// which days, and the first failing check.
class _BreakDialog : public QWidget {
public:
    explicit _BreakDialog(const std::optional<SiteBreak>& editing, QWidget* parent = nullptr);

    // The checks in order; the draft when all pass, else none with the
    // failure on the error line.
    std::optional<_Draft> submit();

    int hour() const { return hour_; }
    int minute() const { return minute_; }
    qint64 days() const { return days_; }
    TextController& minutesText() { return minutes_; }
    SearchableDropdown<int>* hourChoice() const { return hourChoice_; }
    SearchableDropdown<int>* minuteChoice() const { return minuteChoice_; }
    AppTextField* minutesField() const { return minutesField_; }
    QAbstractButton* dayChip(int bit) const { return chips_.value(bit); }
    QLabel* errorLine() const { return error_; }

    // "Add a break" or "Edit break" over the context's window; the draft
    // when saved, none when cancelled.
    static QFuture<std::optional<_Draft>> ask(QWidget* context, const std::optional<SiteBreak>& editing);

private:
    void setError(const std::optional<QString>& error);

    int hour_;
    int minute_;
    qint64 days_;
    TextController minutes_;
    SearchableDropdown<int>* hourChoice_;
    SearchableDropdown<int>* minuteChoice_;
    AppTextField* minutesField_;
    QList<QAbstractButton*> chips_;
    QLabel* error_;
};

// The dialog for the break (none: a new one), then the save of its answer.
QFuture<void> _edit(QWidget* context, SitesController& controller, const Site& site,
                    const std::optional<SiteBreak>& editing);

}  // namespace site_breaks_panel

class SiteBreaksPanel : public QWidget {
public:
    SiteBreaksPanel(SitesController& controller, const Site& site, QWidget* parent = nullptr);

    // Called after rows were made, dropped or moved (the page orders Tab again).
    void setOnParts(std::function<void()> onParts) { onParts_ = std::move(onParts); }
    void renderNow();

    const Site& site() const { return site_; }
    QLabel* caption() const { return caption_; }
    QPushButton* addButton() const { return add_; }
    QLabel* noPermission() const { return noPermission_; }
    // The rows in their order.
    QList<site_breaks_panel::_BreakRow*> rows() const;
    site_breaks_panel::_BreakRow* row(const QString& id) const { return rows_.value(id); }
    // The dialog flow started last (tests wait on it).
    QFuture<void> lastFlow() const { return lastFlow_; }

    static inline const QString kWithBreaks = QStringLiteral(
        "An hour one of these falls in is marked on the logsheet and is not chased for a missing capture. Loads "
        "captured in that hour still count \u2014 nothing is written and nothing is blocked. Separate from Fatigue "
        "management (h) in Rate and hours, which stays typed.");
    static inline const QString kNoBreaks = QStringLiteral(
        "None. An hour with a break in it is marked on the logsheet and is not chased for a missing capture \u2014 "
        "the approval gate treats it as answered. Loads captured in that hour still count; nothing is written and "
        "nothing is blocked. This is separate from Fatigue management (h) in Rate and hours, which stays typed.");

private:
    void scheduleRender();
    void render();
    void edit(const std::optional<SiteBreak>& fatigueBreak);

    SitesController& controller_;
    Site site_;
    bool pending_ = false;
    QLabel* caption_;
    QVBoxLayout* rowsHolder_;
    QHash<QString, site_breaks_panel::_BreakRow*> rows_;
    QStringList order_;
    QPushButton* add_;
    QLabel* noPermission_;
    std::function<void()> onParts_;
    QFuture<void> lastFlow_;
};

}  // namespace qrd
