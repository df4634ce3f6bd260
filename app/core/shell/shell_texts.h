#pragma once
// The short texts and choices of the shell's controls that need no window:
// the alerts badge and tooltip, the rail's tooltips, the initials of the
// avatar, a stable hash for its colour, and which destinations the mobile
// bottom bar shows.
#include <QList>
#include <QString>

#include "app/core/shell/nav.h"

namespace qrd::shelltext {

// "1" ... "99", then "99+".
QString alertsBadge(int unread);
// "Notifications" below 1, else "<n> notifications".
QString alertsTooltip(int unread);
// The label, then " - update ready" or " - unsaved changes".
QString railTooltip(const QString& label, bool updateReady, bool unsavedChanges);
// "?" for a blank text; one word: its first character; more: the first
// characters of the first and the last word; upper-cased, by grapheme.
QString initialsOf(const QString& text);
// A hash of the text that is the same on every run (FNV-1a over UTF-16).
quint32 stableHash(const QString& text);
// The bottom bar's entries: the first five capture destinations (or of all
// when none is a capture destination), with the current one always shown.
QList<NavDestination> bottomBarShown(const QList<NavDestination>& visible, int index);
// "Hours" for machine hours, else the destination's label.
QString bottomBarLabel(const NavDestination& d);

}  // namespace qrd::shelltext
