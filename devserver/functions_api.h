#pragma once
// The server functions (/functions/v1/<name>), as the hosted service runs
// them beside the database: the invitation function "api/v1/invites".
//
// A function runs as its caller, signed in, on a pooled connection, in one
// transaction: what the caller may do is decided by the database's own rules
// asked as the caller (qrd.must, the ranks, the policies and triggers of the
// rows a request could write). What no request role may write (an account,
// a profile row, a one-time code and its mail) the function writes as the
// server within the same transaction, so either all of it lands or none.
//
// A refusal is a JSON object whose "message" is a whole sentence: 400 for a
// body that cannot be an invitation, 401 signed out, 403 for rights, 409 for
// an address that already has an account.
#include <QJsonObject>
#include <optional>

#include "devserver/http_types.h"
#include "devserver/pg.h"
#include "devserver/rest_sql.h"
#include "devserver/settings.h"

namespace qrd::devserver {

// One invitation as the function takes it: every text trimmed, empty
// optional texts as none.
struct Invitation {
    QString email;
    QString roleCode;
    std::optional<QString> siteId;
    std::optional<QString> crew;
    QString firstName;
    std::optional<QString> middleName;
    QString lastName;
    std::optional<QString> dateOfBirth;  // YYYY-MM-DD
    std::optional<QString> employeeNo;
    std::optional<QString> phone;
};

// A function's refusal: its status and its sentence.
struct FunctionRefusal {
    int status;
    QString message;
    HttpReply reply() const;
};

// The invitation in a request body; throws FunctionRefusal 400 naming what
// is wrong. The site and crew are only read here; whether the role takes
// them is the role's to say.
Invitation parseInvitation(const QByteArray& body);

// Whether a trimmed text is an e-mail address of the form the program asks
// for: one "@", no white space, something before the "@", and after it a "."
// with something on each side.
bool isWorkEmail(const QString& email);

class FunctionsApi {
public:
    FunctionsApi(PgConn& db, const Settings& settings) : db_(db), settings_(settings) {}

    // A request to /functions/v1/<name>.
    HttpReply serve(const QString& name, const HttpRequest& req, const Caller& caller);

private:
    HttpReply invite(const HttpRequest& req, const Caller& caller);
    // Records the invitation (in the caller's transaction) and mails its
    // code; answers the reply of a success, throws FunctionRefusal.
    HttpReply record(const Invitation& invitation, const QByteArray& code);

    PgConn& db_;
    const Settings& settings_;
};

}  // namespace qrd::devserver
