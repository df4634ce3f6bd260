#pragma once
// What every logsheet view shares: the one-line refusal snackbar, the runner
// of commands started from buttons, the two switches that open an hour for
// editing, and the correction and hour-opening dialogs.
//
//   logsheet_widgets::fire(this, controller.recordLoad(line));
//   logsheet_widgets::sayWhy(*controller.reasonFor(hour));
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>
#include <stdexcept>

#include "app/core/instant.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/observable.h"

class QWidget;

class QAbstractButton;

namespace qrd::logsheet_widgets {

// The title of a failure the user is told of.
inline const QString kFailureTitle = QStringLiteral("That did not go through");

// A failure that has already been told to the user (the controller's own
// report): fire logs it and tells nobody again.
class ReportedFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One sentence in the snackbar, without a title.
void sayWhy(const QString& text);

// What fire does with a failure: a debug line always, and the snackbar
// titled "That did not go through" unless it was told already.
void tellFailure(const QString& area, std::exception_ptr failure);

// Runs a command without waiting for it. Its failure is logged and told to
// the user once (see tellFailure); the view that started it never sees it.
// The answer finishes when the command has.
template <class T>
QFuture<void> fire(QObject* context, QFuture<T> command, QString area = QStringLiteral("logsheet")) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    whenFinished(
        context, command,
        [done, area](QFuture<T> f) {
            try {
                f.waitForFinished();
            } catch (...) {
                tellFailure(area, std::current_exception());
            }
            done->finish();
        },
        area);
    return answer;
}

// The same for a flow that may throw before its future exists.
template <class F>
QFuture<void> fireCall(QObject* context, F&& start, QString area = QStringLiteral("logsheet")) {
    try {
        return fire(context, std::forward<F>(start)(), std::move(area));
    } catch (...) {
        tellFailure(area, std::current_exception());
        return readyFuture();
    }
}

// Hours of fatigue breaks opened for capture, for the whole run (keys of
// card_rules::correctionKey).
Observable<QSet<QString>>& openedForBreak();
// The one hour of a sent-up shift opened for correction.
Observable<std::optional<QString>>& openedForCorrection();

// A correction's answer: the signed change of loads and the trimmed reason.
struct Correction {
    qint64 change = 0;
    QString reason;
    bool operator==(const Correction&) const = default;
};
// "Correct <fleet>": the count on record, a value to set and a reason;
// nothing when cancelled.
QFuture<std::optional<Correction>> askCorrection(QWidget* context, qint64 onRecord, const QString& fleetNo,
                                                 std::optional<qint64> start = std::nullopt);

// "Capture in the fatigue break?" and "Open this hour for correction?":
// true when the user opens the hour, false otherwise.
QFuture<bool> confirmOpenFatigueBreak(QWidget* context, const QString& hourLabel, const QString& windowLabel,
                                      const std::optional<QString>& breakWindows);
QFuture<bool> confirmOpenForCorrection(QWidget* context, const QString& hourLabel, const QString& windowLabel);

// Gives a button a shell icon in the colour of its words, drawn again
// whenever its palette or style changes (a change of theme or of the rule
// that colours it), so the icon and the label always match.
void labelIcon(QAbstractButton* button, const QString& name, int size);

}  // namespace qrd::logsheet_widgets
