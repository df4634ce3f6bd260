#pragma once
// Pure rules of the small controls: the width of dialog contents and the
// difference between two keyed lists that the animated list plays.
#include <QList>
#include <QString>
#include <QStringList>

namespace qrd {

// The window width minus 80, held between 280 and 480.
int dialogBodyWidth(int windowWidth);

struct ListDiff {
    QList<int> removals;    // indices into the old list, last first
    QList<int> insertions;  // indices into the new list, first first
};
// Keys must be unique within each list. Reorders and content changes of kept
// keys are not part of the difference.
ListDiff diffByKey(const QStringList& oldKeys, const QStringList& newKeys);

// The legal sentence as plain text: lead, "Terms of Service", " and ", "Privacy Policy", ".".
QString legalSentence(const QString& lead);

}  // namespace qrd
