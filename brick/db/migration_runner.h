#pragma once
// Applies pending migrations to a mirror file. Versions already recorded in
// MigrationVersions are skipped; the others run in version order, each as
// one transaction, and their version is recorded when they complete. A
// failure stops the run: the versions recorded before it stay, the failing
// one is not recorded and is pending again next time.
#include <cstdint>
#include <QString>
#include <stdexcept>
#include <vector>

#include "brick/db/migration.h"
#include "brick/db/sqlite.h"

namespace qrd {

class MigrationError : public std::runtime_error {
public:
    MigrationError(std::int64_t version, const QString& statement, const std::string& cause);
    std::int64_t version() const { return version_; }
    const QString& statement() const { return statement_; }

private:
    std::int64_t version_;
    QString statement_;
};

// The highest recorded version, or -1 when none is recorded (the table is
// created when missing).
std::int64_t lastAppliedMigration(SqliteDb& db);

// Runs every migration above the last applied one; returns how many ran.
int applyMigrations(SqliteDb& db, const std::vector<Migration>& migrations);

// A folder of databases already brought up to a list of migrations, one file
// per list, named by a hash of the list's every operation. While a folder is
// set, an empty database takes a copy of its list's file in place of running
// the list again, and a list run on an empty database leaves its file there
// for the next. Processes share the folder: a file is written under a name of
// its own and moved into place whole. None is set unless a caller sets one
// (the test runs do, where thousands of processes each start from an empty
// mirror); an empty folder switches it off.
void setMigratedCopyFolder(const QString& folder);
QString migratedCopyFolder();
// The name of the list's file in the folder.
QString migratedCopyName(const std::vector<Migration>& migrations);

// Rebuilds a table from its column list, leaving out `dropColumn` (when given)
// and marking `uniqueColumn` (when given) UNIQUE. The columns that were unique
// stay unique and the table's own indexes are created again, so a rebuild
// loses neither. Runs inside the caller's transaction when there is one.
void rebuildTable(SqliteDb& db, const QString& table, const QString& dropColumn,
                  const QString& uniqueColumn);

}  // namespace qrd
