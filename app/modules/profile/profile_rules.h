#pragma once
// The profile page's rules over plain values: when the form differs from the
// stored user, the user the save sends, the crew and sites lines, the
// initials of a name, how long ago a device was seen, and a device row's
// title and detail line.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "app/core/access_grants.h"
#include "app/records/app_user.h"
#include "app/records/device.h"
#include "app/records/site.h"
#include "app/records/user_site.h"

namespace qrd::profile_rules {

inline const QString kNone = QStringLiteral("\u2014");   // the crew label with no crew
inline const QString kMissing = QStringLiteral("--");    // a fact that is not there

struct DetailTexts {
    QString fullName;
    QString employeeNo;
    QString phone;
    bool operator==(const DetailTexts&) const = default;
};

// The editors' texts for the user: empty for an absent value or no user.
DetailTexts textsOf(const std::optional<AppUser>& user);
// Any editor differing, character for character, from the stored value
// (absent as empty, blanks kept); with nobody signed in, any text at all.
bool isDirty(const std::optional<AppUser>& user, const DetailTexts& form);
// The user with the three details trimmed, an empty one absent.
AppUser withDetails(AppUser user, const DetailTexts& form);

// "Crew B · NPIT": the primary posting of the user, else their only one;
// "—" without one or without a crew.
QString crewLabel(const std::optional<AppUser>& user, const QList<UserSite>& postings, const QList<Site>& sites);
// Every site's code for an organisation-wide user, else the code of each
// granted site the mirror holds (a site granted twice is listed twice);
// sorted and joined by ", ", "--" when none.
QString sitesText(const QList<RoleGrant>& grants, const QList<Site>& sites);
// The grants' names joined by ", ", "No role assigned" without any.
QString rolesText(const QList<RoleGrant>& grants);
bool orgWide(const QList<RoleGrant>& grants);
QString statusText(const std::optional<AppUser>& user);
// The full name trimmed, else the e-mail, else empty.
QString displayName(const std::optional<AppUser>& user);

// "?" for no word, the first character (a whole grapheme cluster) of one
// word, else those of the first and the last word; upper-cased.
QString initials(const QString& name);
// "Now", "5 minutes ago", "1 hour ago", "3 days ago"; "--" when never seen.
QString seen(const std::optional<Instant>& lastSeenAt, const QDateTime& now);

QString deviceTitle(const Device& device);
// The versions, the model (of another device only; "--" without one) and
// the last-seen text, each one present, joined by "  ·  ".
QString deviceDetail(const Device& device, bool thisDevice, const QDateTime& now);

}  // namespace qrd::profile_rules
