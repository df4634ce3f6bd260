#pragma once
// The Windows registry as the calculator reads it: one value through the
// system's reg.exe, run by its full path so that no program of that name in
// the working or program folder runs instead, without waiting on the UI
// thread and for a bounded time.
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "app/core/reactive/scheduler.h"

namespace qrd {

// What a query gave: its standard output, or the error that stopped it.
struct RegistryAnswer {
    std::optional<QString> output{};
    QString error{};

    bool operator==(const RegistryAnswer&) const = default;
};

class RegistryQuery {
public:
    virtual ~RegistryQuery() = default;
    // `reg query <key> /v <value>`; the future always finishes, with the
    // output or an error.
    virtual QFuture<RegistryAnswer> query(const QString& key, const QString& value) = 0;
};

// Runs %SystemRoot%\System32\reg.exe. A query that has not finished after
// `limit` is stopped and answers an error.
class SystemRegistryQuery final : public QObject, public RegistryQuery {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLimit{5000};

    explicit SystemRegistryQuery(Scheduler& scheduler = Scheduler::system(), std::chrono::milliseconds limit = kLimit,
                                 QObject* parent = nullptr);
    ~SystemRegistryQuery() override;

    QFuture<RegistryAnswer> query(const QString& key, const QString& value) override;

    // The program's full path from the SystemRoot variable; none when it is unset.
    static std::optional<QString> programPath();

private:
    Scheduler& scheduler_;
    std::chrono::milliseconds limit_;
};

// The user's decimal mark for the spreadsheet copy, read once: "." when the
// registry query fails, times out or has no sDecimal line. A failure writes
// one debug line "machine hours decimal mark: <error>".
class SpreadsheetDecimalMark {
public:
    explicit SpreadsheetDecimalMark(RegistryQuery& query) : query_(query), state_(std::make_shared<State>()) {}

    // Ready at once once read; queries running together share one query.
    QFuture<QString> get();
    const std::optional<QString>& cached() const { return state_->mark; }

private:
    using Waiting = QList<std::shared_ptr<QPromise<QString>>>;
    struct State {
        std::optional<QString> mark;
        std::shared_ptr<Waiting> waiting;  // callers while the query runs
    };
    RegistryQuery& query_;
    std::shared_ptr<State> state_;
};

}  // namespace qrd
