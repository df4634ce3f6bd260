/*
 * Turns the user, postings, grants, sites and devices into the texts of the profile page, and the
 * form's texts back into a user record. textsOf() and withDetails() are the two directions: an
 * absent detail becomes an empty text, and a blank text becomes an absent detail. Nothing here
 * keeps state, and the current time comes in as an argument, so results depend on the arguments
 * alone.
 */
#include "app/modules/profile/profile_rules.h"

#include "app/core/shell/shell_texts.h"

#include <algorithm>

namespace qrd::profile_rules {

namespace {

QString orEmpty(const std::optional<QString>& v) { return v.value_or(QString()); }

// Typed " 12 " gives "12", while "   " gives no value, so a cleared field is stored as absent and
// not as an empty text.
std::optional<QString> presentTrimmed(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Absent and blank both come out empty, so callers need only one isEmpty() test.
QString present(const std::optional<QString>& v) {
    return v && !v->trimmed().isEmpty() ? v->trimmed() : QString();
}

const QString kDot = QStringLiteral("  \u00b7  ");

}  // namespace

DetailTexts textsOf(const std::optional<AppUser>& user) {
    if (!user) return {};
    return {orEmpty(user->fullName), orEmpty(user->employeeNo), orEmpty(user->phone)};
}

// The form is compared untrimmed, so one added space already counts as a change. Without a user,
// an empty form is unchanged.
bool isDirty(const std::optional<AppUser>& user, const DetailTexts& form) {
    return form != textsOf(user);
}

AppUser withDetails(AppUser user, const DetailTexts& form) {
    user.fullName = presentTrimmed(form.fullName);
    user.employeeNo = presentTrimmed(form.employeeNo);
    user.phone = presentTrimmed(form.phone);
    user.updatedAt.reset();
    return user;
}

// The first primary posting wins; failing that, a sole posting is used. Two postings with neither
// primary give kNone, as nothing decides between them. If the chosen site isn't in the list, the
// label is the crew alone.
QString crewLabel(const std::optional<AppUser>& user, const QList<UserSite>& postings, const QList<Site>& sites) {
    if (!user) return kNone;
    QList<UserSite> mine;
    for (const UserSite& p : postings)
        if (p.userId == user->id) mine.append(p);
    if (mine.isEmpty()) return kNone;
    std::optional<UserSite> chosen;
    for (const UserSite& p : mine) {
        if (p.isPrimary) {
            chosen = p;
            break;
        }
    }
    if (!chosen && mine.size() == 1) chosen = mine.first();
    if (!chosen || !chosen->crew) return kNone;
    QString label = QStringLiteral("Crew ") + enumName(*chosen->crew);
    for (const Site& s : sites) {
        if (s.id == chosen->siteId) {
            label += QStringLiteral(" \u00b7 ") + s.code;
            break;
        }
    }
    return label;
}

bool orgWide(const QList<RoleGrant>& grants) {
    return std::any_of(grants.begin(), grants.end(), [](const RoleGrant& g) { return g.isOrgWide(); });
}

QString sitesText(const QList<RoleGrant>& grants, const QList<Site>& sites) {
    QStringList codes;
    // One organisation-wide grant is enough to list each known site, whatever the other grants
    // say.
    if (orgWide(grants)) {
        for (const Site& s : sites) codes << s.code;
    } else {
        for (const RoleGrant& g : grants) {
            if (!g.siteId) continue;
            for (const Site& s : sites) {
                if (s.id == *g.siteId) {
                    codes << s.code;
                    break;
                }
            }
        }
    }
    // Codes sort as text, so "S10" comes before "S2".
    std::sort(codes.begin(), codes.end());
    return codes.isEmpty() ? kMissing : codes.join(QStringLiteral(", "));
}

QString rolesText(const QList<RoleGrant>& grants) {
    QStringList names;
    for (const RoleGrant& g : grants) names << g.name;
    return names.isEmpty() ? QStringLiteral("No role assigned") : names.join(QStringLiteral(", "));
}

QString statusText(const std::optional<AppUser>& user) {
    if (!user) return kMissing;
    switch (user->status) {
        case UserStatus::active: return QStringLiteral("Active");
        case UserStatus::invited: return QStringLiteral("Invited");
        case UserStatus::suspended: return QStringLiteral("Suspended");
        case UserStatus::disabled: return QStringLiteral("Deactivated");
    }
    // Reached only by a status value outside the four cases.
    return kMissing;
}

QString displayName(const std::optional<AppUser>& user) {
    if (!user) return {};
    const QString name = present(user->fullName);
    // A name of only spaces counts as none, so the email stands in.
    return name.isEmpty() ? user->email : name;
}

QString initials(const QString& name) { return shelltext::initialsOf(name); }

// Each division drops the remainder: 119 seconds are 1 minute and read "Now", 120 seconds read "2
// minutes ago", 90 minutes "1 hour ago" and 47 hours "1 day ago". The text needs no singular
// minute, since 1 is still "Now". A time ahead of now gives a negative or zero count and also
// reads "Now".
QString seen(const std::optional<Instant>& lastSeenAt, const QDateTime& now) {
    if (!lastSeenAt) return kMissing;
    const qint64 minutes = (now.toMSecsSinceEpoch() - lastSeenAt->msecsSinceEpoch()) / 60000;
    if (minutes < 2) return QStringLiteral("Now");
    if (minutes < 60) return QStringLiteral("%1 minutes ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24) return hours == 1 ? QStringLiteral("1 hour ago") : QStringLiteral("%1 hours ago").arg(hours);
    const qint64 days = hours / 24;
    return days == 1 ? QStringLiteral("1 day ago") : QStringLiteral("%1 days ago").arg(days);
}

QString deviceTitle(const Device& device) {
    if (!present(device.name).isEmpty()) return present(device.name);
    if (!present(device.model).isEmpty()) return present(device.model);
    return QStringLiteral("Unknown device");
}

// Empty versions are left out, but another device always gets a model item, kMissing if it has
// none. For this device the model is omitted. The last-seen text is always there, so the result
// has at least that item.
QString deviceDetail(const Device& device, bool thisDevice, const QDateTime& now) {
    QStringList versions;
    for (const auto& v : {device.osVersion, device.appVersion})
        if (!present(v).isEmpty()) versions << present(v);
    QStringList items;
    if (!versions.isEmpty()) items << versions.join(kDot);
    if (!thisDevice) items << (present(device.model).isEmpty() ? kMissing : present(device.model));
    items << seen(device.lastSeenAt, now);
    return items.join(kDot);
}

}  // namespace qrd::profile_rules
