#include "devserver/functions_api.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

#include "devserver/auth_api.h"
#include "devserver/rest_api.h"

namespace qrd::devserver {

HttpReply FunctionRefusal::reply() const { return HttpReply::json(status, QJsonObject{{"message", message}}); }

namespace {

[[noreturn]] void refuse(int status, const QString& message) { throw FunctionRefusal{status, message}; }

// A text the invitation must hold, trimmed; `empty` is the sentence for one
// that holds only blanks.
QString required(const QJsonObject& body, const char* key, const char* empty) {
    const QJsonValue v = body.value(QLatin1String(key));
    if (!v.isString()) refuse(400, QStringLiteral("The invitation needs %1 as text.").arg(QLatin1String(key)));
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) refuse(400, QString::fromUtf8(empty));
    return text;
}

// A text the invitation may hold (text, null or left out), trimmed; none
// when it is empty.
std::optional<QString> optionalText(const QJsonObject& body, const char* key) {
    const QJsonValue v = body.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) refuse(400, QStringLiteral("The invitation's %1 must be text or null.").arg(QLatin1String(key)));
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

PgValue valueOf(const std::optional<QString>& text) { return text ? PgValue(text->toUtf8()) : PgValue(); }

QString daysOf(int seconds) {
    const int days = seconds / 86400;
    if (days >= 1) return days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
    const int hours = std::max(1, seconds / 3600);
    return hours == 1 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(hours);
}

}  // namespace

bool isWorkEmail(const QString& email) {
    if (email.count(QLatin1Char('@')) != 1) return false;
    for (QChar c : email)
        if (c.isSpace()) return false;
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at < 1) return false;
    const QString domain = email.mid(at + 1);
    for (qsizetype i = 1; i + 1 < domain.size(); ++i)
        if (domain[i] == QLatin1Char('.')) return true;
    return false;
}

Invitation parseInvitation(const QByteArray& raw) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        refuse(400, QStringLiteral("The invitation must be a JSON object."));
    const QJsonObject body = doc.object();
    if (holdsNul(body))
        refuse(400, QStringLiteral("The invitation holds a NUL character, which no name or address may contain."));
    Invitation inv;
    inv.email = required(body, "email", "The invitation needs a work email.");
    if (!isWorkEmail(inv.email))
        refuse(400, QStringLiteral("\"%1\" is not a valid work email.").arg(inv.email));
    inv.roleCode = required(body, "role_code", "The invitation needs a role.");
    inv.siteId = optionalText(body, "site_id");
    if (inv.siteId && QUuid::fromString(*inv.siteId).isNull())
        refuse(400, QStringLiteral("The invitation's site_id must be a site's id."));
    inv.crew = optionalText(body, "crew");
    if (inv.crew && *inv.crew != QLatin1String("A") && *inv.crew != QLatin1String("B") &&
        *inv.crew != QLatin1String("C"))
        refuse(400, QStringLiteral("The crew must be A, B or C."));
    inv.firstName = required(body, "first_name", "The invitation needs a first name.");
    inv.middleName = optionalText(body, "middle_name");
    inv.lastName = required(body, "last_name", "The invitation needs a last name.");
    inv.dateOfBirth = optionalText(body, "date_of_birth");
    if (inv.dateOfBirth) {
        const QDate d = QDate::fromString(*inv.dateOfBirth, Qt::ISODate);
        if (!d.isValid() || inv.dateOfBirth->size() != 10)
            refuse(400, QStringLiteral("The date of birth must be a date such as 1990-04-21, or null."));
    }
    inv.employeeNo = optionalText(body, "employee_no");
    inv.phone = optionalText(body, "phone");
    return inv;
}

HttpReply FunctionsApi::serve(const QString& name, const HttpRequest& req, const Caller& caller) {
    if (name == QLatin1String("api/v1/invites")) return invite(req, caller);
    return FunctionRefusal{404, QStringLiteral("There is no server function %1.").arg(name)}.reply();
}

HttpReply FunctionsApi::invite(const HttpRequest& req, const Caller& caller) {
    try {
        if (req.method != "POST") refuse(405, QStringLiteral("Invitations are sent with POST."));
        if (!caller.signedIn()) refuse(401, QStringLiteral("Sign in to invite someone."));
        const Invitation invitation = parseInvitation(req.body);
        // Made here and bound as a parameter: no statement text, and so no
        // log line of the database, ever holds it.
        const QByteArray code = newCode(settings_.recoveryCodeLength);
        HttpReply reply;
        runAs(db_, caller, [&] { reply = record(invitation, code); });
        return reply;
    } catch (const FunctionRefusal& r) {
        return r.reply();
    } catch (const PgError& e) {
        // Two invitations of one address that raced: the second finds the
        // account the first made.
        if (e.code == "23505")
            return FunctionRefusal{409, QStringLiteral("That address already has an account, so no invitation was "
                                                       "sent.")}
                .reply();
        // The message alone: a failing row's details could hold the code.
        return FunctionRefusal{500, QStringLiteral("The invitation could not be recorded: ") + e.message}.reply();
    }
}

HttpReply FunctionsApi::record(const Invitation& inv, const QByteArray& code) {
    // As the caller: the role, the site within their organisation, the right
    // there and the rank.
    PgResult role = db_.exec("select name, scope from roles where code = $1", {inv.roleCode.toUtf8()});
    if (role.rows.empty()) refuse(400, QStringLiteral("There is no role \"%1\".").arg(inv.roleCode));
    const QString roleName = QString::fromUtf8(*role.rows[0][0]);
    const bool atSite = *role.rows[0][1] == "site";
    QString siteCode;
    if (atSite) {
        if (!inv.siteId)
            refuse(400, QStringLiteral("%1 works at a site, so the invitation needs site_id.").arg(roleName));
        const PgValue site = db_.exec("select code from sites where id = $1::uuid", {inv.siteId->toUtf8()}).scalar();
        if (!site) refuse(400, QStringLiteral("That site is not one of your organisation's."));
        siteCode = QString::fromUtf8(*site);
    } else if (inv.siteId || inv.crew) {
        refuse(400, QStringLiteral("%1 holds across the organisation, so the invitation takes no site_id or crew.")
                        .arg(roleName));
    }
    const PgValue siteParam = atSite ? PgValue(inv.siteId->toUtf8()) : PgValue();
    try {
        db_.exec("select qrd.must('{user.invite,user.manage}', $1::uuid)", {siteParam});
    } catch (const PgError& e) {
        if (e.code == "42501") refuse(403, e.message);
        throw;
    }
    if (db_.exec("select qrd.role_rank($1) < qrd.best_rank(auth.uid())", {inv.roleCode.toUtf8()}).scalar() == "t")
        refuse(403, QStringLiteral("Not allowed: you can only invite someone to a role at or below your own."));

    // As the server: the account, with a password nobody knows (it never
    // leaves the database), and the person's row, invited.
    db_.exec("set local role none");
    if (!db_.exec("select 1 from auth.users where lower(email) = lower($1)", {inv.email.toUtf8()}).rows.empty())
        refuse(409, QStringLiteral("That address already has an account, so no invitation was sent."));
    const QByteArray userId =
        *db_.exec("select auth.create_account(gen_random_uuid(), $1, encode(gen_random_bytes(32), 'hex'))::text",
                  {inv.email.toUtf8()})
             .scalar();
    QStringList names{inv.firstName};
    if (inv.middleName) names << *inv.middleName;
    names << inv.lastName;
    db_.exec("insert into users (id, email, full_name, first_name, middle_name, last_name, date_of_birth, employee_no, "
             "phone, org_id, default_site_id, status) "
             "values ($1::uuid, $2, $3, $4, $5, $6, $7::date, $8, $9, qrd.org_id(), $10::uuid, 'invited')",
             {userId, inv.email.toUtf8(), names.join(QLatin1Char(' ')).toUtf8(), inv.firstName.toUtf8(),
              valueOf(inv.middleName), inv.lastName.toUtf8(), valueOf(inv.dateOfBirth), valueOf(inv.employeeNo),
              valueOf(inv.phone), siteParam});
    if (atSite)
        db_.exec("insert into user_sites (user_id, site_id, crew, is_primary) values ($1::uuid, $2::uuid, $3, true)",
                 {userId, siteParam, valueOf(inv.crew)});

    // As the caller again: the invitation row meets the policy and the
    // trigger a request's does, which stamp the caller as its inviter.
    db_.exec("set local role authenticated");
    db_.exec("insert into invites (org_id, email, role_code, site_id) values (qrd.org_id(), $1, $2, $3::uuid)",
             {inv.email.toUtf8(), inv.roleCode.toUtf8(), siteParam});

    // As the server: the code and the mail that carries it.
    db_.exec("set local role none");
    PgResult who = db_.exec("select coalesce(nullif(btrim(u.full_name), ''), u.email), coalesce(o.name, '') "
                            "from users u left join orgs o on o.id = u.org_id where u.id = auth.uid()");
    const QString inviter = who.rows.empty() ? QStringLiteral("Someone") : QString::fromUtf8(who.rows[0][0].value_or(""));
    const QString org = who.rows.empty() ? QString() : QString::fromUtf8(who.rows[0][1].value_or(""));
    try {
        // Only a hash of the code is kept, as of a password: the code
        // signs its holder in, and the mail is the one place it stands.
        db_.exec("insert into auth.one_time_codes (user_id, email, kind, code, expires_at) "
                 "values ($1::uuid, $2, 'invite', crypt($3, gen_salt('bf', 6)), "
                 "now() + make_interval(secs => $4::int))",
                 {userId, inv.email.toUtf8(), code, QByteArray::number(settings_.inviteCodeTtl)});
        QString where = roleName;
        if (atSite) where += QStringLiteral(" at ") + siteCode;
        if (atSite && inv.crew) where += QStringLiteral(", crew ") + *inv.crew;
        const QString subject = QStringLiteral("You are invited to QRD") +
                                (org.isEmpty() ? QString() : QStringLiteral(" at ") + org);
        const QString text =
            QStringLiteral("Hello %1,\n\n%2 has invited you to QRD%3 as %4.\n\nYour one-time code is %5. Use it with "
                           "this address, %6, to set your own password. It works once, within %7. Your role and "
                           "site are waiting for you when you first sign in.\n")
                .arg(inv.firstName, inviter, org.isEmpty() ? QString() : QStringLiteral(" at ") + org, where,
                     QString::fromLatin1(code), inv.email, daysOf(settings_.inviteCodeTtl));
        db_.exec("insert into auth.outbox (to_email, subject, body) values ($1, $2, $3)",
                 {inv.email.toUtf8(), subject.toUtf8(), text.toUtf8()});
    } catch (const PgError& e) {
        throw PgError(e.code, QStringLiteral("the invitation's mail could not be kept (%1).").arg(QString::fromLatin1(e.code)));
    }
    return HttpReply::json(201, QJsonObject{{"emailed", true},
                                            {"message", QStringLiteral("An invitation is on its way to %1.").arg(inv.email)},
                                            {"user_id", QString::fromLatin1(userId)}});
}

}  // namespace qrd::devserver
