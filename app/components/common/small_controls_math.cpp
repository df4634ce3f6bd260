/*
 * Works out the dialog width and the key difference without any widgets; a window of 400 gives
 * 320, one of 1000 gives 480.
 */
#include "app/components/common/small_controls_math.h"

#include <QSet>
#include <algorithm>

namespace qrd {

int dialogBodyWidth(int windowWidth) { return std::clamp(windowWidth - 80, 280, 480); }

ListDiff diffByKey(const QStringList& oldKeys, const QStringList& newKeys) {
    ListDiff diff;
    const QSet<QString> fresh(newKeys.begin(), newKeys.end());
    QStringList shown = oldKeys;
    // Runs backwards so recorded indices still fit the old list. From [a, b, c] to [b, d, c],
    // removals are [0] and insertions [1].
    for (qsizetype i = shown.size() - 1; i >= 0; --i) {
        if (!fresh.contains(shown[i])) {
            diff.removals << int(i);
            shown.removeAt(i);
        }
    }
    for (qsizetype i = 0; i < newKeys.size(); ++i) {
        if (!shown.contains(newKeys[i])) {
            diff.insertions << int(i);
            shown.insert(std::min(i, shown.size()), newKeys[i]);
        }
    }
    return diff;
}

QString legalSentence(const QString& lead) {
    return lead + QStringLiteral(" Terms of Service and Privacy Policy.");
}

}  // namespace qrd
