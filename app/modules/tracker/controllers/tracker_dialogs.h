#pragma once
// The questions the tracker's controller asks the user. The controller holds
// no widget: the page registers a port that shows them as dialogs, and tests
// answer them themselves.
#include <QFuture>
#include <QString>

namespace qrd {

// Whether to drop the unsaved changes (before another month or site is shown,
// or the program quits).
struct DiscardQuestion {
    static inline const QString kKey = QStringLiteral("tracker.discard_confirm");
    static inline const QString kDiscardKey = QStringLiteral("tracker.discard_confirm.yes");
    static inline const QString kBody = QStringLiteral("They have not been saved. The plan on file stays as it is.");
    static inline const QString kKeep = QStringLiteral("Keep editing");   // a text button: false
    static inline const QString kDiscard = QStringLiteral("Discard");     // a filled button: true

    int count = 0;  // the unsaved changes

    // "Discard 1 unsaved change?", "Discard 3 unsaved changes?".
    QString title() const;
};

class TrackerDialogs {
public:
    virtual ~TrackerDialogs() = default;
    // Shows the question as a modal alert keyed DiscardQuestion::kKey, with
    // "Keep editing" and then "Discard" (keyed kDiscardKey). True for
    // Discard; false for Keep editing, for a dialog dismissed without a
    // button, and when there is no window to show it in.
    virtual QFuture<bool> confirmDiscard(const DiscardQuestion& question) = 0;
};

}  // namespace qrd
