#pragma once
// The one place where an exception from an event handler, a slot, a worker or
// a timer stops. It is logged as one debug line, "area: detail"; a failure the
// user must hear of is also handed to the reporter (the snackbar host) as a
// title and a whole sentence.
#include <QString>
#include <functional>
#include <stdexcept>
#include <utility>

namespace qrd {

// A failure whose sentence is meant for the user ("Recording a load needs
// logsheet.capture at this site.").
class UserFacingError : public std::runtime_error {
public:
    UserFacingError(QString title, QString sentence)
        : std::runtime_error(sentence.toStdString()), title_(std::move(title)), sentence_(std::move(sentence)) {}
    const QString& title() const { return title_; }
    const QString& sentence() const { return sentence_; }

private:
    QString title_;
    QString sentence_;
};

// Writes one debug line: the area, a colon and a blank, and the detail.
void logLine(const QString& area, const QString& detail);

namespace Guard {

using Reporter = std::function<void(const QString& title, const QString& sentence)>;

// Installs the reporter that tells the user (the snackbar host does this);
// returns the one it replaces. Without a reporter a report is only logged.
Reporter setReporter(Reporter reporter);
// Tells the user through the reporter.
void report(const QString& title, const QString& sentence);

// The text of the exception in flight; call only inside a catch block.
QString currentDetail();

}  // namespace Guard

// Runs fn and returns true, or catches whatever it throws, logs it under area
// and returns false. A UserFacingError is reported to the user as well.
template <class F>
bool guard(const QString& area, F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
        return true;
    } catch (const UserFacingError& e) {
        logLine(area, e.sentence());
        try { Guard::report(e.title(), e.sentence()); } catch (...) {}
    } catch (...) {
        try { logLine(area, Guard::currentDetail()); } catch (...) {}
    }
    return false;
}

// Like guard, and any failure at all is reported to the user with the given
// title and sentence (the technical detail goes only to the log).
template <class F>
bool guardReporting(const QString& area, const QString& title, const QString& sentence, F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
        return true;
    } catch (...) {
        try {
            logLine(area, Guard::currentDetail());
            Guard::report(title, sentence);
        } catch (...) {}
    }
    return false;
}

// Wraps a callable for connect(): the slot never lets an exception out.
template <class F>
auto guarded(QString area, F fn) {
    return [area = std::move(area), fn = std::move(fn)](auto&&... args) mutable {
        guard(area, [&] { fn(std::forward<decltype(args)>(args)...); });
    };
}

}  // namespace qrd
