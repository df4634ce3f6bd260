#pragma once
// The installation's sites as the shell offers them. Every site choice is a
// row of this list; site codes from records, notifications and intents are
// resolved against it. The first row is the site of a first run.
#include <QList>
#include <QString>
#include <optional>

#include "app/core/shift_pattern.h"

namespace qrd {

// Never empty.
const QList<MineSite>& fallbackSites();

// The first row whose code equals `code` exactly.
std::optional<MineSite> siteWithCode(const QString& code);
// The first row whose code equals `code` when ASCII letters are compared
// without case ("NORTH" finds "north"; other characters must match exactly).
std::optional<MineSite> siteWithCodeIgnoringCase(const QString& code);

// Equal ignoring the case of the ASCII letters only.
bool equalsIgnoringAsciiCase(QStringView a, QStringView b);

}  // namespace qrd
