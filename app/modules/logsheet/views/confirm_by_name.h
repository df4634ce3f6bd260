#pragma once
// The confirmation that asks for a machine's fleet number before a removal:
// the body, a "Fleet number" field and "Cancel" / "Remove". Remove (and
// Enter in the field) works only while the typed text is the name, blanks
// around it and capitals aside. True only when confirmed.
//
//   logsheet_widgets::confirmByName(this, body + " Type its fleet number to confirm.",
//                                   QStringLiteral("NPIT-EX01"), QStringLiteral("Remove NPIT-EX01 from this hour?"));
#include <QFuture>
#include <QString>

class QWidget;

namespace qrd::logsheet_widgets {

// The typed text names the machine: both trimmed and lower-cased are equal.
bool nameMatches(const QString& typed, const QString& name);

QFuture<bool> confirmByName(QWidget* context, const QString& body, const QString& name, const QString& title);

}  // namespace qrd::logsheet_widgets
