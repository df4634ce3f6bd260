/*
 * Reads one registry value by running reg.exe in the background, and derives the decimal mark from
 * such a read. A query's promise, process and timer sit in one shared record that the signal
 * handlers and the timer hold; whichever fires first settles it through finish. The decimal mark
 * is kept after the first answer, and callers that come while the query runs join its waiting
 * list.
 */
#include "app/modules/machine_hours/registry_query.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <memory>
#include <utility>

#include "app/core/reactive/guard.h"
#include "app/modules/machine_hours/machine_hours_figures.h"

namespace qrd {

namespace {

QFuture<RegistryAnswer> answered(RegistryAnswer answer) {
    QPromise<RegistryAnswer> promise;
    promise.start();
    promise.addResult(std::move(answer));
    promise.finish();
    return promise.future();
}

// One query in flight: finishes its promise once, whichever of the process's
// end, its failure or the time limit comes first.
struct RunningQuery {
    QPromise<RegistryAnswer> promise;
    QPointer<QProcess> process;
    Scheduler* scheduler = nullptr;
    Scheduler::TimerId timer = 0;
    bool done = false;

    // The flag is set before anything else, so a later or nested call changes nothing. The
    // process's handlers are cut off before it is killed, and the object is deleted once it no
    // longer runs.
    void finish(RegistryAnswer answer) {
        if (done) return;
        done = true;
        if (scheduler && timer) scheduler->cancel(timer);
        promise.addResult(std::move(answer));
        promise.finish();
        if (process) {
            process->disconnect();
            if (process->state() == QProcess::NotRunning) {
                process->deleteLater();
            } else {
                // Gone once the system has reaped it.
                QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
                process->kill();
            }
        }
    }
};

}  // namespace

SystemRegistryQuery::SystemRegistryQuery(Scheduler& scheduler, std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent), scheduler_(scheduler), limit_(limit) {}

// A process still running is killed with its owner, and its query answers
// an error rather than never.
SystemRegistryQuery::~SystemRegistryQuery() = default;

std::optional<QString> SystemRegistryQuery::programPath() {
    const QString root = qEnvironmentVariable("SystemRoot");
    if (root.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(root)).filePath("System32/reg.exe"));
}

QFuture<RegistryAnswer> SystemRegistryQuery::query(const QString& key, const QString& value) {
    const auto program = programPath();
    if (!program) return answered({.error = QStringLiteral("SystemRoot is not set, so reg.exe cannot be found.")});

    auto running = std::make_shared<RunningQuery>();
    running->promise.start();
    auto future = running->promise.future();
    auto* process = new QProcess(this);
    running->process = process;
    running->scheduler = &scheduler_;

    // The exit code is not looked at: a query for a value that does not exist can still answer
    // with output, so the reader must cope with text that has no value line.
    connect(process, &QProcess::finished, process, [running] {
        const QString out = QString::fromLocal8Bit(running->process->readAllStandardOutput());
        running->finish({.output = out});
    });
    // A process that fails to start emits no finished signal, so this handler is what answers
    // then.
    connect(process, &QProcess::errorOccurred, process, [running](QProcess::ProcessError) {
        running->finish({.error = running->process->errorString()});
    });
    connect(process, &QObject::destroyed, [running] {
        // The process is already being destroyed here, so finish must find no pointer to it.
        running->process = nullptr;
        running->finish({.error = QStringLiteral("The registry query was stopped before it answered.")});
    });
    const auto seconds = double(limit_.count()) / 1000.0;
    running->timer = scheduler_.singleShot(limit_, [running, seconds] {
        // The timer has fired, so finish has none left to cancel.
        running->timer = 0;
        running->finish({.error = QStringLiteral("reg.exe did not answer within %1 s.").arg(seconds)});
    });

    process->setProgram(*program);
    process->setArguments({QStringLiteral("query"), key, QStringLiteral("/v"), value});
    process->setStandardInputFile(QProcess::nullDevice());
    // Started last, since a failure may be reported from within start and needs the handlers and
    // the timer in place.
    process->start(QIODevice::ReadOnly);
    return future;
}

QFuture<QString> SpreadsheetDecimalMark::get() {
    if (state_->mark) return QtFuture::makeReadyFuture(*state_->mark);
    // Each caller gets a future of its own: a future takes one continuation,
    // so one shared future would answer only the last caller that chained on.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    if (state_->waiting) {
        state_->waiting->append(promise);
        return promise->future();
    }
    auto waiting = std::make_shared<Waiting>(Waiting{promise});
    // Set before the query is made: a query that is answered at once runs the continuation right
    // here, and that clears the list again.
    state_->waiting = waiting;
    const std::weak_ptr<State> weak = state_;
    query_.query(QStringLiteral("HKCU\\Control Panel\\International"), QStringLiteral("sDecimal"))
        .then([weak, waiting](const RegistryAnswer& answer) {
            QString mark = QStringLiteral(".");
            if (answer.output) {
                mark = decimalMarkFromRegQuery(*answer.output).value_or(mark);
            } else {
                logLine(QStringLiteral("machine hours decimal mark"), answer.error);
            }
            // The mark is stored before the callers are told, so one that asks again from its
            // continuation gets it at once. If the owner is gone, the callers are still answered
            // through the list held here.
            if (const auto state = weak.lock()) {
                state->mark = mark;
                state->waiting.reset();
            }
            for (const auto& caller : std::exchange(*waiting, {})) {
                caller->addResult(mark);
                caller->finish();
            }
        });
    return promise->future();
}

}  // namespace qrd
