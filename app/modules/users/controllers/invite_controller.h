#pragma once
// The invite page's controller: the form for one new person (names, date of
// birth, work e-mail, employee number, phone, role, site and crew), the
// roles the signed-in user may give, the form's checks, and the live call to
// the backend's invitation function, whose answer it keeps as the issued
// invitation until the form is cleared.
//
// Nothing the form holds is stored on the device and the invitation is never
// queued: the roles are read from the backend directly, the sites through a
// refresh of the repository, and the invitation goes straight out (offline
// it fails at once and the form keeps what was typed). Before sending it
// checks that the user may give the role where it is given; the backend
// decides again.
//
//   auto& invite = registry.find<InviteController>();
//   invite.firstName.setText("Thandi");
//   invite.roleCode = QStringLiteral("tally_clerk");
//   invite.send();  // outcome in invite.issued or invite.error
#include <QDate>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/components/forms/text_controller.h"
#include "app/core/reactive/observable.h"
#include "app/data/server_functions.h"
#include "app/records/site.h"

namespace qrd {

class AuthService;
class Registry;
class TableClient;

// A row of "roles" that cannot be read (a key missing or of the wrong kind).
class RoleRowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A role as the invitation form reads it.
struct AssignableRole {
    QString code;   // sent as role_code
    QString name;
    QString scope;  // "site" for a role held at one site; anything else holds across the organisation
    qint64 rank = 0;  // lower is more senior
    std::optional<QString> description;

    bool needsSite() const { return scope == QLatin1String("site"); }
    // From a row with "code", "name", "scope" (texts), "rank" (a number) and
    // "description" (a text, null or left out); throws RoleRowError.
    static AssignableRole fromRow(const QJsonObject& row);
    bool operator==(const AssignableRole&) const = default;
};

// The answer to a successful send.
struct IssuedInvite {
    QString email;    // as sent, trimmed
    QString name;     // first and last name, trimmed
    bool emailed = false;  // true only when the reply's "emailed" is the value true
    QString message;  // the reply's "message"; empty without one
    bool operator==(const IssuedInvite&) const = default;
};

// What the controller is built over.
struct InviteSeams {
    Registry* registry = nullptr;          // the auth service; none: the program's
    TableClient* tables = nullptr;         // the backend's table calls; none: the repository's
    ServerFunctions* functions = nullptr;  // the server functions; none: the repository's
};

class InviteController : public QObject {
public:
    static inline const QString kFunction = QStringLiteral("api/v1/invites");
    static inline const QString kEnterFirstName = QStringLiteral("Enter a first name.");
    static inline const QString kEnterLastName = QStringLiteral("Enter a last name.");
    static inline const QString kEnterEmail = QStringLiteral("Enter a valid work email.");
    static inline const QString kChooseRole = QStringLiteral("Choose a role.");
    static inline const QString kPickSite = QStringLiteral(" works at a site, so pick one.");
    static inline const QString kLoadFailed = QStringLiteral("Could not load roles and sites. ");
    static inline const QString kCouldNotSend = QStringLiteral("Could not send the invitation.");
    static inline const QString kNeedsRight = QStringLiteral("Not allowed: this needs user.invite or user.manage ");
    static inline const QString kAboveOwnRank =
        QStringLiteral("Not allowed: you can only invite someone to a role at or below your own.");
    static inline const QString kInvite = QStringLiteral("user.invite");
    static inline const QString kManage = QStringLiteral("user.manage");
    // The rank a user holding no known role has; roles ranked at it or
    // below may be given by anyone.
    static constexpr qint64 kStartRank = 1000;

    explicit InviteController(InviteSeams seams = {});
    ~InviteController() override;

    // ---- the form -------------------------------------------------------------------
    TextController firstName;
    TextController middleName;
    TextController lastName;
    TextController email;
    TextController employeeNo;
    TextController phone;
    Observable<std::optional<QDate>> dateOfBirth;
    // The page writes these as the user picks; a role that needs no site
    // clears siteId and crew.
    Observable<QString> roleCode;
    Observable<QString> siteId;
    Observable<QString> crew;  // "A", "B", "C" or empty

    // ---- what was read and what happened ---------------------------------------------
    Observable<QList<AssignableRole>> roles;  // every role, by rank
    Observable<QList<Site>> sites;
    Observable<bool> sending{false};
    Observable<QString> error;  // empty: nothing to say
    Observable<std::optional<IssuedInvite>> issued;

    // Starts the load (once).
    void onInit();
    // The roles from the backend (by rank), then, when the repository is
    // configured, the sites refreshed from it. A failure is the page's
    // sentence; what was read before it stays.
    QFuture<void> load();

    // The most senior rank among the roles of the user's grants, from 1000.
    qint64 _myBestRank() const;
    // The roles of at least that rank, by rank.
    QList<AssignableRole> assignableRoles() const;
    // The role of roleCode among every role read; none when it is not there.
    std::optional<AssignableRole> selectedRole() const;
    bool needsSite() const;
    void pickDateOfBirth(const QDate& date);
    // The form's first problem as a sentence; none when it may be sent.
    std::optional<QString> validate() const;
    // Checks the form and the user's right, then sends; finishes when the
    // attempt is over, its outcome in `issued` or `error`. A send while one
    // is under way does nothing.
    QFuture<void> send();
    // Empties the form and the outcome; the roles, the sites and `sending` stay.
    void reset();

    // Whether the trimmed text is a work e-mail the form takes: exactly one
    // "@", no white space, something before the "@", and after it a "."
    // with something on each side.
    static bool isWorkEmail(const QString& email);
    // The body send() posts for the form as it stands, its keys in order.
    JsonFields _body() const;
    // Why the signed-in user may not send the form's invitation; none when
    // they may.
    std::optional<QString> _refusal() const;

private:
    AuthService* auth() const;
    Registry& registry() const;
    TableClient& tables() const;
    ServerFunctions& functions() const;
    QString siteCodeOf(const QString& id) const;
    void finishSend(const QString& sentEmail, const QString& sentName, QFuture<FunctionReply> reply,
                    std::shared_ptr<QPromise<void>> done);

    InviteSeams seams_;
    bool initialised_ = false;
};

}  // namespace qrd
