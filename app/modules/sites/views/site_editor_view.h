#pragma once
// The site editor: a pit's code and name, its shift geometry with a preview
// of both shifts, its timezone and how its month is planned; for a pit that
// exists, its fatigue breaks and diesel tanks. It opens with the site the
// sites controller holds in `editing` (none: a new pit), taken once, and
// scrolls to the tanks when opened with the focus "tanks". Saving checks the
// code and the name, writes the whole site and leaves on success; a refusal
// shows the controller's sentence and keeps everything typed.
//
// Keyboard: Tab walks the page top to bottom, into each panel's rows; Enter
// in a field moves on, on a button presses it; Escape leaves without saving.
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/forms/text_controller.h"
#include "app/core/reactive/workers.h"
#include "app/modules/sites/site_shift_labels.h"
#include "app/records/enums.h"
#include "app/records/site.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qrd {

class AppTextField;
class AuthService;
class SiteBreaksPanel;
class SitesController;
class SiteTanksPanel;
template <class T>
class SearchableDropdown;

// How a pit's month is planned: the coal unit and what a stream's shortfall
// does, each a segmented choice over its values with every value's title and
// explanation. A setting without its handler is read-only.
class SitePlanningSection : public QWidget {
public:
    struct Params {
        PlanCoalUnit coalUnit = PlanCoalUnit::tonnes;
        PlanRecovery recovery = PlanRecovery::keep;
        std::optional<double> density;  // t per BCM in force this month
        std::function<void(PlanCoalUnit)> onCoalUnit;
        std::function<void(PlanRecovery)> onRecovery;
    };
    static inline const QString kReadOnly = QStringLiteral("Only a site manager can change these.");

    explicit SitePlanningSection(Params params, QWidget* parent = nullptr);
    // New values in place; a setting is made again only when it turns
    // editable or read-only.
    void setParams(Params params);

    // "1.5 t per BCM this month, set in Month factors", or "set in Month factors".
    static QString densityPart(const std::optional<double>& density);
    // The explanation of a coal unit.
    static QString coalText(PlanCoalUnit unit, const std::optional<double>& density);
    static QString recoveryText(PlanRecovery recovery);

    QLabel* readOnlyNote() const { return readOnly_; }
    // The setting keyed "site.plan_coal_unit" or "site.plan_recovery".
    QWidget* setting(const QString& key) const;
    bool coalEditable() const { return bool(params_.onCoalUnit); }

private:
    class _Setting;
    void place();

    Params params_;
    QLabel* readOnly_;
    QVBoxLayout* settings_;
    _Setting* coal_ = nullptr;
    _Setting* recovery_ = nullptr;
};

class SiteEditorView : public QWidget {
public:
    static constexpr int kMaxWidth = 620;
    static inline const QString kDefaultTimezone = QStringLiteral("Africa/Johannesburg");
    static inline const QString kCodeMissing = QStringLiteral("Enter a site code.");
    static inline const QString kNameMissing = QStringLiteral("Enter a site name.");
    static inline const QString kNoOrganisation =
        QStringLiteral("This account belongs to no organisation, so a new site cannot be added.");
    // The timezones offered, in their order.
    static const QStringList& timezones();

    SiteEditorView(SitesController& controller, AuthService* auth = nullptr, QWidget* parent = nullptr);
    ~SiteEditorView() override;

    // ---- the actions ----
    // Checks, writes the site and leaves on success.
    void save();
    void cancel();
    // The save flow started last (tests wait on it).
    QFuture<void> lastSave() const { return lastSave_; }

    // The first failing check's sentence, or none.
    std::optional<QString> _validate() const;
    // The two shifts of the start hour and shift length chosen now.
    SiteShifts _preview() const;
    // The site the page would save now.
    Site draftSite(const QString& freshId) const;

    const std::optional<Site>& existing() const { return existing_; }
    bool isNew() const { return !existing_.has_value(); }
    bool focusesTanks() const { return focusTanks_; }
    // The scroll to the tanks, once it has ended (tests wait on it).
    QFuture<void> scrolled() const { return scrolled_; }
    int startHour() const { return startHour_; }
    int shiftHours() const { return hours_; }
    const QString& timezone() const { return timezone_; }
    std::optional<PlanCoalUnit> coalUnit() const { return coalUnit_; }
    std::optional<PlanRecovery> recovery() const { return recovery_; }
    void renderNow();

    // ---- for tests ----
    QLabel* title() const { return title_; }
    AppTextField* codeField() const { return code_; }
    AppTextField* nameField() const { return name_; }
    TextController& codeText() { return codeText_; }
    TextController& nameText() { return nameText_; }
    SearchableDropdown<int>* dayStartChoice() const { return dayStart_; }
    SearchableDropdown<int>* shiftHoursChoice() const { return shiftHours_; }
    SearchableDropdown<QString>* timezoneChoice() const { return timezoneChoice_; }
    QLabel* preview() const { return preview_; }
    QLabel* derivation() const { return derivation_; }
    SitePlanningSection* planning() const { return planning_; }
    SiteBreaksPanel* breaksPanel() const { return breaks_; }
    SiteTanksPanel* tanksPanel() const { return tanks_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The page's blocks top to bottom.
    QList<QWidget*> blocks() const { return blocks_; }
    // The controls Tab walks, in its order.
    QList<QWidget*> tabWalk() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* block(const QString& key, QVBoxLayout* column, int spacing = 8);
    void scheduleRender();
    void render();
    void setError(const std::optional<QString>& error);
    bool mayChange() const;
    std::optional<double> density() const;
    void orderTabs();
    void scrollToTanks();

    SitesController& controller_;
    AuthService* auth_;
    Workers workers_;
    std::optional<Site> existing_;
    bool focusTanks_ = false;
    TextController codeText_;
    TextController nameText_;
    int startHour_ = 6;
    int hours_ = 12;
    QString timezone_ = kDefaultTimezone;
    std::optional<PlanCoalUnit> coalUnit_;
    std::optional<PlanRecovery> recovery_;
    bool pending_ = false;
    bool shown_ = false;
    QFuture<void> lastSave_;
    std::shared_ptr<QPromise<void>> scrolling_;  // from the page made to its scroll's end
    QFuture<void> scrolled_;

    QScrollArea* scroll_ = nullptr;
    QList<QWidget*> blocks_;
    QLabel* title_ = nullptr;
    AppTextField* code_ = nullptr;
    AppTextField* name_ = nullptr;
    SearchableDropdown<int>* dayStart_ = nullptr;
    SearchableDropdown<int>* shiftHours_ = nullptr;
    SearchableDropdown<QString>* timezoneChoice_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* derivation_ = nullptr;
    SitePlanningSection* planning_ = nullptr;
    SiteBreaksPanel* breaks_ = nullptr;
    SiteTanksPanel* tanks_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace qrd
