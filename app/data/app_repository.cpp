#include "app/data/app_repository.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include "app/core/state_error.h"
#include "brick/db/migration_runner.h"
#include "brick/db/migrations.h"

namespace qrd {

namespace {

std::unique_ptr<AppRepository>& slot() {
    static std::unique_ptr<AppRepository> repository;
    return repository;
}

QString stampOf(const EnvValues& env) { return env.appEnv + QLatin1Char(' ') + env.supabaseUrl; }

[[noreturn]] void refuseMirror(const StorePaths& paths, const EnvValues& env, const QString& oldServer) {
    throw StateError(QStringLiteral("This device holds a %1 mirror built against %2, and this build "
                                    "points at %3. Opening it would delete rows the new server does "
                                    "not have and send the rest to it. Move or remove %4 if the data "
                                    "is not wanted, or build against the server it came from.")
                         .arg(env.appEnv, oldServer, env.supabaseUrl, paths.mirror));
}

}  // namespace

void AppRepository::checkGuardStamp(const StorePaths& paths, const EnvValues& env) {
    const QString stamp = stampOf(env);
    QFile guard(paths.guard);
    if (guard.exists()) {
        if (!guard.open(QIODevice::ReadOnly)) {
            throw StateError(QStringLiteral("The guard file %1 could not be read: %2.")
                                 .arg(paths.guard, guard.errorString()));
        }
        const QString stored = QString::fromUtf8(guard.readAll()).trimmed();
        if (stored == stamp) return;
        const QStringList words = stored.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        refuseMirror(paths, env, words.size() >= 2 ? words[1] : QStringLiteral("another server"));
    }
    // Without a guard a store that already exists cannot say which server it
    // was built against; adopting it could send its rows to the wrong one.
    if (QFile::exists(paths.mirror) || QFile::exists(paths.queue)) {
        refuseMirror(paths, env, QStringLiteral("another server"));
    }
    QSaveFile out(paths.guard);
    if (!out.open(QIODevice::WriteOnly) || out.write(stamp.toUtf8() + '\n') < 0 || !out.commit()) {
        throw StateError(QStringLiteral("The guard file %1 could not be written: %2.")
                             .arg(paths.guard, out.errorString()));
    }
}

void AppRepository::configure(RepositorySetup setup) {
    if (slot()) return;
    auto factory = setup.factory ? setup.factory : platformDatabaseFactory();
    const QString directory =
        setup.supportDirectory.isEmpty() ? applicationSupportDirectory() : setup.supportDirectory;
    const EnvValues env = setup.env ? *setup.env : Env::current();
    const StorePaths paths = StorePaths::in(directory, env.appEnv);
    checkGuardStamp(paths, env);

    std::unique_ptr<AppRepository> repository(
        new AppRepository(std::move(setup), std::move(factory), paths, env));
    repository->openStores();
    slot() = std::move(repository);
    slot()->queue_->start();
}

AppRepository::AppRepository(RepositorySetup setup, std::shared_ptr<DatabaseFactory> factory,
                             StorePaths paths, EnvValues env)
    : factory_(std::move(factory)),
      paths_(std::move(paths)),
      env_(std::move(env)),
      preferences_(setup.preferences),
      makeQueue_(std::move(setup.makeQueue)),
      remote_(std::move(setup.remote)),
      migrations_(&migrations()) {}

AppRepository::~AppRepository() {
    if (queue_) queue_->stop();
}

void AppRepository::openStores() {
    if (makeQueue_) {
        queue_ = makeQueue_(*factory_, paths_.queue);
    } else {
        queue_ = std::make_unique<DormantRequestQueue>(*factory_, paths_.queue);
    }
    mirror_ = factory_->open(paths_.mirror);
    applyMigrations(mirror_, *migrations_);
    queue_->prepare();
}

bool AppRepository::isConfigured() { return slot() != nullptr; }

AppRepository& AppRepository::instance() {
    if (!slot()) {
        throw StateError(
            "AppRepository.configure() has not run, or this is a web build where the offline "
            "mirror is unavailable.");
    }
    return *slot();
}

void AppRepository::resetLocalCache() {
    if (!slot()) return;
    slot()->emptyMirror();
}

void AppRepository::emptyMirror() {
    mirror_.close();
    factory_->remove(paths_.mirror);
    mirror_ = factory_->open(paths_.mirror);
    clearCache();
    emit mirrorReset();
    applyMigrations(mirror_, *migrations_);
    queue_->prepare();
}

void AppRepository::clearCache() {}

void AppRepository::close() { slot().reset(); }

}  // namespace qrd
