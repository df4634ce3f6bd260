#pragma once
// Release versions as the update feed names them ("1.4.1", "1.4.1-beta.2"):
// their order and the versions a feed's release index offers.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qrd::release_version {

// Orders two versions, oldest first: negative when a is older, positive
// when it is newer, 0 when equal. The first three numbers of the text before
// the first "-" decide (a piece that is no number counts 0, missing pieces
// count 0); at equal numbers a release is newer than its pre-release, and
// otherwise the whole texts compare character by character.
int compare(const QString& a, const QString& b);

// Every version that a package name of the release index carries, in the
// order they stand: "-<version>-full" and "-<version>-delta".
QStringList indexVersions(const QString& index);

// The highest version the release index offers; none when it names none.
std::optional<QString> highestOffered(const QString& index);

// The running version as a package version gives it: the text up to the
// first "+" (build metadata is not part of the version).
QString installedOf(const QString& packageVersion);

}  // namespace qrd::release_version
