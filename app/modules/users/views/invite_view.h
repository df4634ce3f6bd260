#pragma once
// The invite page: a form for one new person (the person card, the access
// card with its role, site and crew pickers, and the actions) under the
// controller's error, and, once the invitation is created, a panel that says
// what happened. Every value and action is InviteController's; the page
// holds no state of its own.
//
// The form is built once and follows the controller in place: its text
// fields edit the controller's text inputs, and a change redraws only the
// part whose inputs changed. The issued panel replaces the form while the
// controller holds an issued invitation.
//
// Keyboard: Tab walks the names, the date of birth, the e-mail, employee
// number and phone, the role, site and crew pickers, then Clear and Send;
// Enter in a text field moves on, in the phone field and on Send it sends.
// The issued panel takes the keyboard on "Copy address" when it replaces a
// form that held it, and the form takes it back on its first field.
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/forms/month_calendar.h"
#include "app/core/reactive/workers.h"
#include "app/modules/users/controllers/invite_controller.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qrd {

class AppTextField;
class PickerBox;
template <class T>
class SearchableDropdown;

// The page's parts, kept apart from the other pages' parts.
namespace invite_page {

inline const QString kPersonTitle = QStringLiteral("Person");
inline const QString kPersonLine = QStringLiteral(
    "Their name is recorded against every shift they capture, so it is captured here rather than left for them to "
    "fill in.");
inline const QString kAccessTitle = QStringLiteral("Access");
inline const QString kAccessLine = QStringLiteral("You can only grant a role at or below your own.");
inline const QString kDateHint = QStringLiteral("Date of birth");
inline const QString kNoDate = QStringLiteral("Date of birth (optional)");
inline const QString kClear = QStringLiteral("Clear");
inline const QString kSend = QStringLiteral("Send invitation");
inline const QString kSending = QStringLiteral("Sending...");
inline const QString kIssuedTitle = QStringLiteral("Invitation created");
inline const QString kCopy = QStringLiteral("Copy address");
inline const QString kAgain = QStringLiteral("Invite someone else");
inline const QString kSiteSearch = QStringLiteral("Search by code or name");

// The picked date as the box shows it: the year (not padded), "-", the
// two-digit month, "-", the two-digit day; the muted hint without one.
QString dateText(const std::optional<QDate>& date);

// Where the date picker opens and what it offers, from today's date.
struct DateBounds {
    QDate initial;   // the picked date, else 1 January thirty years back
    QDate earliest;  // 1 January 130 years back
    QDate latest;    // today's month and day, fifteen years back
    bool operator==(const DateBounds&) const = default;
};
DateBounds dateBounds(const std::optional<QDate>& picked, const QDate& today);

// "Crew A" for "A".
QString crewLabel(const QString& crew);
// "<name> will get an email at <e-mail>."
QString issuedLine(const IssuedInvite& invite);
// The outcome box's words for either outcome.
QString outcomeText(const IssuedInvite& invite);

// The controller's error after an error icon, on the error container.
class _ErrorBanner : public QWidget {
public:
    explicit _ErrorBanner(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QLabel* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    QLabel* text_;
};

// The date of birth: a tappable box that opens the date picker.
class _DateOfBirthField : public QWidget {
public:
    _DateOfBirthField(InviteController& controller, std::function<QDate()> today, QWidget* parent = nullptr);
    // Shows the controller's date.
    void refresh();
    // Opens the picker (a click, Space or Enter on the box does this).
    void open();
    PickerBox* box() const { return box_; }
    DatePickerDialog* picker() const { return picker_; }

private:
    InviteController& controller_;
    std::function<QDate()> today_;
    PickerBox* box_;
    QPointer<DatePickerDialog> picker_;
};

// The person card: the six text fields and the date of birth.
class _PersonCard : public QWidget {
public:
    _PersonCard(InviteController& controller, std::function<QDate()> today, QWidget* parent = nullptr);
    AppTextField* field(const QString& key) const;
    _DateOfBirthField* dateOfBirth() const { return dob_; }

private:
    QList<AppTextField*> fields_;
    _DateOfBirthField* dob_;
};

// The access card: the role, with its description, and while the role
// works at a site the site and crew pickers.
class _AccessCard : public QWidget {
public:
    explicit _AccessCard(InviteController& controller, QWidget* parent = nullptr);
    // Follows the controller: new options only when the roles or sites
    // changed, the picks and the pickers' being shown always.
    void refresh();
    void pickRole(const QString& code);
    SearchableDropdown<QString>* role() const { return role_; }
    SearchableDropdown<QString>* site() const { return site_; }
    SearchableDropdown<QString>* crew() const { return crew_; }
    QLabel* description() const { return description_; }
    QWidget* sitePickers() const { return siteBox_; }

private:
    InviteController& controller_;
    SearchableDropdown<QString>* role_;
    QLabel* description_;
    QWidget* siteBox_;
    SearchableDropdown<QString>* site_;
    SearchableDropdown<QString>* crew_;
    QString rolesKey_;
    QString sitesKey_;
};

// "Clear" and the send button, right-aligned.
class _Actions : public QWidget {
public:
    explicit _Actions(InviteController& controller, QWidget* parent = nullptr);
    void refresh();
    QPushButton* clear() const { return clear_; }
    QPushButton* send() const { return send_; }

private:
    InviteController& controller_;
    QPushButton* clear_;
    QPushButton* send_;
};

// The issued invitation: who gets the mail, the outcome, and the buttons
// to copy the address and to invite someone else.
class _IssuedPanel : public QWidget {
public:
    _IssuedPanel(InviteController& controller, const IssuedInvite& invite, QWidget* parent = nullptr);
    const IssuedInvite& invite() const { return invite_; }
    QWidget* outcome() const { return outcome_; }
    QLabel* outcomeText() const { return outcomeText_; }
    QPushButton* copy() const { return copy_; }
    QPushButton* again() const { return again_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    IssuedInvite invite_;
    QWidget* outcome_;
    QLabel* outcomeText_;
    QPushButton* copy_;
    QPushButton* again_;
};

}  // namespace invite_page

class InviteView : public QWidget {
public:
    static constexpr int kMaxWidth = 720;

    // today gives the current date for the date picker's bounds (none: the
    // computer's).
    explicit InviteView(InviteController& controller, std::function<QDate()> today = {}, QWidget* parent = nullptr);

    void renderNow();
    bool showsIssued() const;

    // ---- for tests ----
    QScrollArea* body() const { return scroll_; }
    invite_page::_ErrorBanner* banner() const { return banner_; }
    invite_page::_PersonCard* person() const { return person_; }
    invite_page::_AccessCard* access() const { return access_; }
    invite_page::_Actions* actions() const { return actions_; }
    invite_page::_IssuedPanel* issued() const { return panel_; }
    // The controls the Tab key walks on the form, in its order.
    QList<QWidget*> tabWalk() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRender();
    void render();

    InviteController& controller_;
    std::function<QDate()> today_;
    Workers workers_;
    bool pending_ = false;
    QStackedLayout* pages_;
    QScrollArea* scroll_;
    QWidget* form_;
    invite_page::_ErrorBanner* banner_;
    invite_page::_PersonCard* person_;
    invite_page::_AccessCard* access_;
    invite_page::_Actions* actions_;
    QScrollArea* issuedScroll_;
    QWidget* issuedSlot_;
    QVBoxLayout* issuedColumn_;
    QPointer<invite_page::_IssuedPanel> panel_;
};

}  // namespace qrd
