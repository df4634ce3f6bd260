/*
 * Loads the roles and sites of the invitation form, works out which roles the user may give, and
 * sends one invitation at a time. onInit starts load, which fills `roles` and then `sites`. send
 * runs validate and _refusal in that order, takes the body from _body and leaves the reply to
 * finishSend, which writes `issued` or `error`. The checks read the loaded roles together with the
 * auth service's grants, so while `roles` is empty nothing can be sent. Failures end as text in
 * `error`, and the futures handed out still finish normally.
 */
#include "app/modules/users/controllers/invite_controller.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>

#include "app/core/offline_writes.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/table_client.h"

namespace qrd {

namespace {

const QString kArea = QStringLiteral("invite");

// A site or crew left blank travels as null, not as an empty text.
QJsonValue textOrNull(const QString& text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); }

// A reply's value as text: a text as it is, a number or flag as written.
QString asText(const QJsonValue& v) {
    // Objects and arrays come back as compact JSON, so a message of an unexpected kind can still
    // be shown; null or a missing key gives an empty text.
    if (v.isString()) return v.toString();
    if (v.isDouble() || v.isBool()) return v.toVariant().toString();
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return {};
}

// A reply's body as an object: no body is an empty one; anything else
// but an object is none.
std::optional<QJsonObject> objectOf(const QByteArray& body) {
    // Parsing empty input would report an error, so a blank body is answered before the parser
    // sees it.
    if (body.trimmed().isEmpty()) return QJsonObject{};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

}  // namespace

// ---- rows -------------------------------------------------------------------------------

AssignableRole AssignableRole::fromRow(const QJsonObject& row) {
    auto text = [&row](const char* key) {
        const QJsonValue v = row.value(QLatin1String(key));
        // toString would quietly turn a missing key or a number into an empty text, so the kind is
        // tested first.
        if (!v.isString())
            throw RoleRowError(QStringLiteral("A role has no text under \"%1\".").arg(QLatin1String(key)).toStdString());
        return v.toString();
    };
    AssignableRole r;
    r.code = text("code");
    r.name = text("name");
    r.scope = text("scope");
    const QJsonValue rank = row.value(QLatin1String("rank"));
    if (!rank.isDouble())
        throw RoleRowError(QStringLiteral("The role %1 has no number under \"rank\".").arg(r.code).toStdString());
    // The cast drops any fraction: a rank of 20.5 is kept as 20.
    r.rank = qint64(rank.toDouble());
    const QJsonValue description = row.value(QLatin1String("description"));
    if (description.isString()) {
        r.description = description.toString();
    } else if (!description.isNull() && !description.isUndefined()) {
        throw RoleRowError(
            QStringLiteral("The role %1's \"description\" is neither a text nor null.").arg(r.code).toStdString());
    }
    return r;
}

// ---- the controller ---------------------------------------------------------------------

InviteController::InviteController(InviteSeams seams) : seams_(seams) {}

InviteController::~InviteController() = default;

// This lookup and the ones below prefer the seam; without one they ask for the program's instance
// on each call and keep no pointer to it.
Registry& InviteController::registry() const { return seams_.registry ? *seams_.registry : Registry::instance(); }

// Null when no auth service is registered; _myBestRank then stays at kStartRank and _refusal
// denies the right.
AuthService* InviteController::auth() const { return registry().tryFind<AuthService>(); }

TableClient& InviteController::tables() const {
    return seams_.tables ? *seams_.tables : AppRepository::instance().tables();
}

ServerFunctions& InviteController::functions() const {
    return seams_.functions ? *seams_.functions : AppRepository::instance().functions();
}

void InviteController::onInit() {
    if (initialised_) return;
    initialised_ = true;
    load();
}

// The future carries no exception: `fail` puts the reason in `error` and the log, then finishes
// it. The sites are asked for only once the roles were read, so a failure there leaves both lists
// as they were.
QFuture<void> InviteController::load() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    auto fail = [this, promise](const QString& detail) {
        error.set(kLoadFailed + detail);
        logLine(kArea, kLoadFailed + detail);
        promise->finish();
    };
    QFuture<QList<QJsonObject>> read;
    // select may throw before it returns a future; a failure carried by the future itself is
    // caught in the callback below.
    try {
        read = tables().select(QStringLiteral("roles"),
                               {QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("scope"),
                                QStringLiteral("rank"), QStringLiteral("description")},
                               {}, {TableOrder{QStringLiteral("rank"), true}});
    } catch (...) {
        fail(Guard::currentDetail());
        return out;
    }
    whenFinished(
        this, read,
        [this, promise, fail](QFuture<QList<QJsonObject>> answered) {
            try {
                // The rows are gathered aside and set in one go: if the third of five is
                // unreadable, fromRow throws and `roles` keeps its earlier value.
                QList<AssignableRole> read;
                for (const QJsonObject& row : resultOf(answered)) read.append(AssignableRole::fromRow(row));
                roles.set(std::move(read));
            } catch (...) {
                fail(Guard::currentDetail());
                return;
            }
            // Without a configured repository the roles alone complete the load; the promise must
            // still finish, or whoever waits on it would hang.
            if (!AppRepository::isConfigured()) {
                promise->finish();
                return;
            }
            QFuture<QList<Site>> refreshed;
            try {
                refreshed = RemoteAuthoritative().refresh<Site>([](const Site& s) { return s.id; });
            } catch (...) {
                fail(Guard::currentDetail());
                return;
            }
            whenFinished(
                this, refreshed,
                [this, promise, fail](QFuture<QList<Site>> got) {
                    try {
                        sites.set(resultOf(got));
                    } catch (...) {
                        fail(Guard::currentDetail());
                        return;
                    }
                    promise->finish();
                },
                kArea);
        },
        kArea);
    return out;
}

qint64 InviteController::_myBestRank() const {
    // A lower number is more senior, so the minimum wins: grants for roles ranked 200 and 600 give
    // 200. A role ranked 1200 leaves the start value of 1000, and a grant whose code is not in
    // `roles` counts for nothing.
    qint64 best = kStartRank;
    const AuthService* a = auth();
    if (!a) return best;
    for (const RoleGrant& g : a->grants())
        for (const AssignableRole& r : roles())
            if (r.code == g.code) best = std::min(best, r.rank);
    return best;
}

QList<AssignableRole> InviteController::assignableRoles() const {
    const qint64 mine = _myBestRank();
    QList<AssignableRole> out;
    // With a best rank of 400, roles ranked 400 and 700 are offered and one ranked 100 is not. The
    // order of `roles` is kept.
    for (const AssignableRole& r : roles())
        if (r.rank >= mine) out.append(r);
    return out;
}

// Searches every role and not just the offered ones, so that a role above the user's own rank
// passes validate and gets its own sentence from _refusal.
std::optional<AssignableRole> InviteController::selectedRole() const {
    if (roleCode().isEmpty()) return std::nullopt;
    for (const AssignableRole& r : roles())
        if (r.code == roleCode()) return r;
    return std::nullopt;
}

bool InviteController::needsSite() const {
    const std::optional<AssignableRole> r = selectedRole();
    return r && r->needsSite();
}

void InviteController::pickDateOfBirth(const QDate& date) { dateOfBirth.set(date); }

bool InviteController::isWorkEmail(const QString& text) {
    if (text.count(QLatin1Char('@')) != 1) return false;
    for (QChar c : text)
        if (c.isSpace()) return false;
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 1) return false;
    const QString domain = text.mid(at + 1);
    // The loop skips the domain's first and last characters, so the dot needs a neighbour on both
    // sides: "b.c" passes at index 1, while ".com" and "b." find none.
    for (qsizetype i = 1; i + 1 < domain.size(); ++i)
        if (domain[i] == QLatin1Char('.')) return true;
    return false;
}

// The checks follow a fixed order and the first problem wins. The site comes last because only the
// chosen role tells whether one is needed.
std::optional<QString> InviteController::validate() const {
    if (firstName.text().trimmed().isEmpty()) return kEnterFirstName;
    if (lastName.text().trimmed().isEmpty()) return kEnterLastName;
    const QString address = email.text().trimmed();
    if (address.isEmpty() || !isWorkEmail(address)) return kEnterEmail;
    const std::optional<AssignableRole> role = selectedRole();
    if (!role) return kChooseRole;
    if (role->needsSite() && siteId().isEmpty()) return role->name + kPickSite;
    return std::nullopt;
}

// Falls back to the id itself when the site is not among those loaded, so the refusal still names
// a place.
QString InviteController::siteCodeOf(const QString& id) const {
    for (const Site& s : sites())
        if (s.id == id) return s.code;
    return id;
}

std::optional<QString> InviteController::_refusal() const {
    const std::optional<AssignableRole> role = selectedRole();
    if (!role) return std::nullopt;  // validate's to say
    const AuthService* a = auth();
    // The right is asked for at the chosen site, or with no site for a role held across the
    // organisation; either of the two rights is enough.
    const std::optional<QString> where = role->needsSite() ? std::optional(siteId()) : std::nullopt;
    const bool right = a && (a->canAt(kInvite, where) || a->canAt(kManage, where));
    if (!right)
        return kNeedsRight + (role->needsSite() ? QStringLiteral("at ") + siteCodeOf(siteId()) + QLatin1Char('.')
                                                : QStringLiteral("across the organisation."));
    const QList<AssignableRole> offered = assignableRoles();
    // Holding the right is not enough: the role must also be among those assignableRoles offers,
    // compared by code.
    if (std::none_of(offered.begin(), offered.end(), [&](const AssignableRole& r) { return r.code == role->code; }))
        return kAboveOwnRank;
    return std::nullopt;
}

JsonFields InviteController::_body() const {
    const std::optional<AssignableRole> role = selectedRole();
    // A site or crew still held by the form is left out when the role needs none; both keys are
    // then sent as null.
    const bool atSite = role && role->needsSite();
    const std::optional<QDate> born = dateOfBirth();
    return {
        {QStringLiteral("email"), email.text().trimmed()},
        {QStringLiteral("role_code"), role ? role->code : QString()},
        {QStringLiteral("site_id"), atSite ? textOrNull(siteId().trimmed()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("crew"), atSite ? textOrNull(crew().trimmed()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("first_name"), firstName.text().trimmed()},
        {QStringLiteral("middle_name"), middleName.text().trimmed()},
        {QStringLiteral("last_name"), lastName.text().trimmed()},
        {QStringLiteral("date_of_birth"),
         born && born->isValid() ? QJsonValue(born->toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("employee_no"), employeeNo.text().trimmed()},
        {QStringLiteral("phone"), phone.text().trimmed()},
    };
}

QFuture<void> InviteController::send() {
    // Must come before the checks, so that a second call during a send leaves `error` alone.
    if (sending()) return readyFuture();
    if (const std::optional<QString> problem = validate()) {
        error.set(*problem);
        return readyFuture();
    }
    if (const std::optional<QString> refused = _refusal()) {
        error.set(*refused);
        return readyFuture();
    }
    sending.set(true);
    error.set({});
    // Taken now because the fields can be edited while the call is under way; the issued
    // invitation must show what was sent.
    const QString sentEmail = email.text().trimmed();
    const QString sentName = (firstName.text().trimmed() + QLatin1Char(' ') + lastName.text().trimmed()).trimmed();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    QFuture<FunctionReply> reply;
    try {
        reply = functions().invoke(kFunction, _body());
    } catch (...) {
        // A throw at the call itself becomes a failed future, so it takes the same way through
        // finishSend, which is what sets `sending` back.
        reply = failedFuture<FunctionReply>(std::current_exception());
    }
    whenFinished(
        this, reply,
        [this, sentEmail, sentName, promise](QFuture<FunctionReply> answered) {
            finishSend(sentEmail, sentName, answered, promise);
        },
        kArea);
    return out;
}

// resultOf throws what the call failed with, so the catches below handle a failed call as well as
// an unreadable answer. Each way through leads to the last two lines.
void InviteController::finishSend(const QString& sentEmail, const QString& sentName, QFuture<FunctionReply> answered,
                                  std::shared_ptr<QPromise<void>> done) {
    try {
        const FunctionReply reply = resultOf(answered);
        // Read before the success test because a refusing reply may carry a message too, and that
        // text is preferred over the general sentence.
        const std::optional<QJsonObject> body = objectOf(reply.body);
        if (!reply.succeeded()) {
            const QString message = body ? asText(body->value(QStringLiteral("message"))).trimmed() : QString();
            // Trimming removes the joining space when the reply gives no reason.
            error.set(!message.isEmpty() ? message : (kCouldNotSend + QLatin1Char(' ') + reply.reason).trimmed());
        } else if (!body) {
            // Caught further down in this method, which logs it and adds it to the sentence shown.
            throw std::runtime_error("The server's answer is not a JSON object.");
        } else {
            // A text "true" or the number 1 does not count as emailed.
            const QJsonValue emailed = body->value(QStringLiteral("emailed"));
            issued.set(IssuedInvite{sentEmail, sentName, emailed.isBool() && emailed.toBool(),
                                    asText(body->value(QStringLiteral("message")))});
        }
    } catch (const TransportError& e) {
        // The transport's own wording goes to the log only; the user sees the plain sentence.
        logLine(kArea, QString::fromUtf8(e.what()));
        error.set(kCouldNotSend);
    } catch (...) {
        const QString detail = Guard::currentDetail();
        logLine(kArea, detail);
        error.set(kCouldNotSend + QLatin1Char(' ') + detail);
    }
    // Released before the promise finishes, so that code waiting on the future may send again at
    // once.
    sending.set(false);
    done->finish();
}

void InviteController::reset() {
    // `sending` is not touched, since a call under way still ends in finishSend, which clears it.
    for (TextController* t : {&firstName, &middleName, &lastName, &email, &employeeNo, &phone}) t->clear();
    dateOfBirth.set(std::nullopt);
    roleCode.set({});
    siteId.set({});
    crew.set({});
    error.set({});
    issued.set(std::nullopt);
}

}  // namespace qrd
