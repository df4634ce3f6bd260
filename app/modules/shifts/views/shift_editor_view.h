#pragma once
// The shift editor: a new shift opened at a pit, or an existing one looked
// at and changed: its site, production date, day or night (fixed once the
// shift exists), its crew, the tally clerk and the supervisor accountable
// for it, weather, notes, and its roster, the people who worked it. It
// writes nothing itself: Save hands the shift with the roster's changes to
// ShiftsController.save, and a refused save keeps every value on the form.
//
// The form is filled once, from the controller's `editing` when the page is
// made; the pickers' options and the window line follow the controller's
// lists. Someone who may not change the shift (the right is asked at its
// pit) sees it read-only with Back and a notice saying why.
//
// Keyboard: Tab walks the fields, the roster's rows and pickers, then
// Cancel and Save; Enter on a button presses it; Escape leaves without
// saving.
#include <QDate>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/components/forms/searchable_dropdown.h"
#include "app/components/forms/text_controller.h"
#include "app/core/reactive/workers.h"
#include "app/modules/shifts/shift_texts.h"
#include "app/records/app_user.h"
#include "app/records/shift.h"
#include "app/records/shift_assignment.h"
#include "app/records/site.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace qrd {

class AppDateField;
class AppTextField;
class AuthService;
class ShiftsController;
class TagChip;

// The form of the editor and its rules, free of widgets: filled once from
// the controller's `editing` (none: a new shift).
class _ShiftEditorState {
public:
    explicit _ShiftEditorState(ShiftsController& controller, AuthService* auth = nullptr);

    ShiftsController& controller() const { return controller_; }

    // ---- the form ----
    std::optional<Shift> _existing;
    QString _id;
    std::optional<QString> _siteId;
    QDate _date;
    ShiftKind _kind = ShiftKind::day;
    std::optional<CrewCode> _crew;
    std::optional<QString> _clerkId;
    std::optional<QString> _supervisorId;
    TextController _weather;
    TextController _notes;
    QList<ShiftAssignment> _roster;
    QList<ShiftAssignment> _removed;  // stored entries taken off, deleted on save
    std::optional<QString> _error;

    // ---- the rules ----
    bool _isNew() const { return !_existing.has_value(); }
    // Whether the signed-in user may change the shift: asked at the stored
    // shift's own pit by its status (shift.open while open or in progress,
    // logsheet.approve once sent up); a new shift needs shift.open at a pit.
    bool _editable() const;
    // Why the form is read-only; none while it is editable.
    std::optional<QString> readOnlyReason() const;
    // The chosen site as the controller holds it.
    std::optional<Site> _site() const;
    // The computer's calendar date now, by the controller's clock.
    QDate _today() const;
    // An existing shift keeps the hours it was stored with; a new one takes
    // the chosen site's day start and shift length (6 and 12 without one).
    shifts::ShiftHours _window() const;
    static QString _hhmm(const Instant& at) { return shifts::hhmm(at); }
    std::optional<QString> _validate() const;
    // The shift as Save writes it, in the organisation `orgId`.
    Shift shiftToSave(const QString& orgId) const;
    // Checks the form and hands the shift with the roster's changes to the
    // controller; none (the reason in _error) when it did not get that far.
    std::optional<QFuture<bool>> _save();

    // Adds the person with the crew picked, else the shift's; a stored entry
    // of theirs taken off since is taken back. False (with the reason in
    // _error) when they are on the roster already.
    bool _addToRoster(const QString& userId, std::optional<CrewCode> crew);
    void _removeFromRoster(const ShiftAssignment& entry);
    // One option a person: the name, the employee number below it, found by
    // name, e-mail or number.
    QList<DropdownOption<QString>> _peopleOptions(const QList<AppUser>& users) const;

    // The sites the site picker offers: the active ones (where the user may
    // open a shift, for a new one), and an existing shift's own.
    QList<Site> siteChoices() const;
    // The people the two accountable pickers offer, with the one chosen kept.
    QList<AppUser> clerkChoices() const;
    QList<AppUser> supervisorChoices() const;
    // Active people not on the roster.
    QList<AppUser> rosterChoices() const;

private:
    QList<AppUser> keeping(QList<AppUser> offered, const std::optional<QString>& chosen) const;
    ShiftsController& controller_;
    AuthService* auth_;
};

namespace shift_editor_page {

// One roster entry: the person's name, a "CREW A" chip when it has a crew,
// and "Remove from shift".
class _RosterRow : public QWidget {
public:
    _RosterRow(const ShiftAssignment& entry, const QString& name, bool editable, std::function<void()> remove,
               QWidget* parent = nullptr);
    const ShiftAssignment& entry() const { return entry_; }
    QLabel* name() const { return name_; }
    TagChip* crew() const { return crew_; }
    QPushButton* remove() const { return remove_; }

private:
    ShiftAssignment entry_;
    QLabel* name_;
    TagChip* crew_ = nullptr;
    QPushButton* remove_;
};

// "Crew on this shift" with its count and line, the rows in roster order
// (or "Nobody rostered yet."), and while editable the person and crew
// pickers with Add.
class _RosterSection : public QWidget {
public:
    using Add = std::function<void(const QString& userId, std::optional<CrewCode> crew)>;
    using Remove = std::function<void(const ShiftAssignment& entry)>;
    _RosterSection(ShiftsController& controller, bool editable, bool narrow, Add add, Remove remove,
                   QWidget* parent = nullptr);

    // The rows for the roster and the person picker's options; rows made
    // again only when the roster changed.
    void show(const QList<ShiftAssignment>& roster, QList<DropdownOption<QString>> people);
    void setNarrow(bool narrow);
    bool narrow() const { return narrow_; }

    QLabel* title() const { return title_; }
    QList<_RosterRow*> rows() const { return rows_; }
    QLabel* nobody() const { return nobody_; }
    SearchableDropdown<QString>* person() const { return person_; }
    SearchableDropdown<CrewCode>* crew() const { return crew_; }
    QPushButton* add() const { return add_; }
    QWidget* pickers() const { return pickers_; }
    const std::optional<QString>& pickedPerson() const { return pickedPerson_; }
    const std::optional<CrewCode>& pickedCrew() const { return pickedCrew_; }
    // Add as its button does it: the picked person with the picked crew,
    // then both pickers cleared.
    void addPicked();

private:
    void arrange();
    ShiftsController& controller_;
    bool editable_;
    bool narrow_;
    Add onAdd_;
    Remove onRemove_;
    QLabel* title_;
    QWidget* list_;
    QList<_RosterRow*> rows_;
    QLabel* nobody_;
    QWidget* pickers_ = nullptr;
    SearchableDropdown<QString>* person_ = nullptr;
    SearchableDropdown<CrewCode>* crew_ = nullptr;
    QPushButton* add_ = nullptr;
    std::optional<QString> pickedPerson_;
    std::optional<CrewCode> pickedCrew_;
    QStringList shownKey_;
    bool arranged_ = false;
};

}  // namespace shift_editor_page

class ShiftEditorView : public QWidget {
public:
    ShiftEditorView(ShiftsController& controller, AuthService* auth = nullptr, QWidget* parent = nullptr);
    ~ShiftEditorView() override;

    // ---- the actions ----
    void save();
    void cancel();
    // The save started last (tests wait on it); finished at once when none ran.
    QFuture<bool> lastSave() const { return lastSave_; }

    void renderNow();
    _ShiftEditorState& state() const { return *state_; }
    bool narrow() const { return narrow_; }

    // ---- for tests ----
    QLabel* heading() const { return heading_; }
    TagChip* statusChip() const { return status_; }
    QWidget* notice() const { return notice_; }
    SearchableDropdown<QString>* siteChoice() const { return site_; }
    AppDateField* dateField() const { return date_; }
    SearchableDropdown<ShiftKind>* typeChoice() const { return type_; }
    SearchableDropdown<QString>* crewChoice() const { return crew_; }
    QLabel* windowLine() const { return window_; }
    SearchableDropdown<QString>* clerkChoice() const { return clerk_; }
    SearchableDropdown<QString>* supervisorChoice() const { return supervisor_; }
    shift_editor_page::_RosterSection* roster() const { return roster_; }
    AppTextField* weather() const { return weather_; }
    AppTextField* notes() const { return notes_; }
    QLabel* error() const { return error_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }
    QScrollArea* body() const { return scroll_; }
    // The controls the Tab key walks, in its order.
    QList<QWidget*> tabWalk() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void scheduleRender();
    void render();
    void arrange();
    void focusFirst();

    ShiftsController& controller_;
    std::unique_ptr<_ShiftEditorState> state_;
    Workers workers_;
    bool editable_ = false;
    bool narrow_ = false;
    bool arranged_ = false;
    bool pending_ = false;
    bool focused_ = false;
    QFuture<bool> lastSave_;

    QLabel* heading_ = nullptr;
    TagChip* status_ = nullptr;
    QWidget* notice_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    SearchableDropdown<QString>* site_ = nullptr;
    AppDateField* date_ = nullptr;
    SearchableDropdown<ShiftKind>* type_ = nullptr;
    SearchableDropdown<QString>* crew_ = nullptr;
    QWidget* whenRow_ = nullptr;
    QLabel* window_ = nullptr;
    QWidget* peopleRow_ = nullptr;
    SearchableDropdown<QString>* clerk_ = nullptr;
    SearchableDropdown<QString>* supervisor_ = nullptr;
    shift_editor_page::_RosterSection* roster_ = nullptr;
    AppTextField* weather_ = nullptr;
    AppTextField* notes_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* actions_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QStringList sitesKey_, clerksKey_, supervisorsKey_;
};

}  // namespace qrd
