/*
 * Runs the mirror's migrations on throwaway SQLite files and checks what they leave behind: the
 * recorded versions, the schema and the rows. The first group keeps the folder of ready-made
 * copies switched off, so the statements really run, from an empty file as well as from each
 * earlier version. The MigrationOps tests look at the statements and their undo lists without a
 * database. The last group switches the folder on and checks that a file filled from a copy ends
 * in the same state as one migrated step by step. The folder is a setting shared by the whole
 * process, so both fixtures save it and put it back.
 */
#include "brick/db/migration_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "brick/db/migrations.h"
#include "support/sqlite_dump.h"
#include "tests/brick/db/expected_schema.h"

using namespace qrd;
using qrd::testing::column0;
using qrd::testing::count;
using qrd::testing::schemaOf;

namespace {

// Gives each test database files in a temporary folder of its own, with the kept copies switched
// off while it runs.
class MigrationRunnerTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // Numbers the files that are opened without a name.
    int files_ = 0;
    // The runner itself is under test: no list is taken from a kept copy.
    const QString copies_ = migratedCopyFolder();
    // copies_ has already been filled by now, because members are set up before SetUp runs.
    // Reading it any later would save the cleared setting.
    void SetUp() override { setMigratedCopyFolder({}); }
    void TearDown() override { setMigratedCopyFolder(copies_); }

    // Without a name a new file is made: m0.sqlite, m1.sqlite and so on. With a name that was used
    // before, the same file is opened again with what it holds.
    SqliteDb open(const QString& name = {}) {
        SqliteDb db(dir_.filePath(name.isEmpty() ? QStringLiteral("m%1.sqlite").arg(files_++) : name));
        // Speed only; the schema is the same.
        db.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        db.exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        return db;
    }

    // The first n migrations as a list of their own, standing for a mirror that stopped there. n
    // must not exceed the size of the full list.
    static std::vector<Migration> firstN(std::size_t n) {
        return {migrations().begin(), migrations().begin() + static_cast<std::ptrdiff_t>(n)};
    }

    static QStringList versions(SqliteDb& db) {
        return column0(db, QStringLiteral("SELECT version FROM MigrationVersions ORDER BY version"));
    }
};

TEST_F(MigrationRunnerTest, AnEmptyFileReceivesAllFortySevenInOrder) {
    auto db = open();
    // -1 means that no migration has been recorded.
    EXPECT_EQ(lastAppliedMigration(db), -1);
    // The result is the number of migrations applied by this call.
    EXPECT_EQ(applyMigrations(db, migrations()), 47);
    QStringList expected;
    for (const auto& m : migrations()) expected << QString::number(m.version());
    // Read back from the file, so this checks what a later start of the program would go by.
    EXPECT_EQ(versions(db), expected);
    EXPECT_EQ(versions(db).size(), 47);
    EXPECT_EQ(lastAppliedMigration(db), 20261217102000);
}

TEST_F(MigrationRunnerTest, AMirrorAtTheFortySecondReceivesOnlyTheLastFive) {
    auto db = open();
    applyMigrations(db, firstN(42));
    // Stops the test here if the first 42 do not end where the numbers below take them to.
    ASSERT_EQ(lastAppliedMigration(db), 20260923184109);
    // 42 are recorded already, and 47 less 42 leaves 5.
    EXPECT_EQ(applyMigrations(db, migrations()), 5);
    auto all = versions(db);
    EXPECT_EQ(all.size(), 47);
    // From index 42 on are the five that this call added.
    EXPECT_EQ(all.mid(42), (QStringList{"20260924010709", "20260929101019", "20261001201825",
                                        "20261005153853", "20261217102000"}));
    // A look at a real column as well, because a version could be recorded without its statements
    // having run.
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('Material') "
                                       "WHERE name = 'description'")),
              1);
}

TEST_F(MigrationRunnerTest, AMirrorAtTheLastVersionIsLeftUnchanged) {
    auto db = open();
    applyMigrations(db, migrations());
    const auto before = schemaOf(db);
    EXPECT_EQ(applyMigrations(db, migrations()), 0);
    // A result of 0 alone would not show that the tables were left as they were.
    EXPECT_EQ(schemaOf(db), before);
}

TEST_F(MigrationRunnerTest, AFailingMigrationKeepsEarlierVersionsAndSaysWhichFailed) {
    using schema_ops::createTable;
    std::vector<MigrationOp> ok1, ok2, bad, after;
    createTable(ok1, QStringLiteral("A"), {{QStringLiteral("id"), ColumnType::text, true}});
    createTable(ok2, QStringLiteral("B"), {{QStringLiteral("id"), ColumnType::text, true}});
    createTable(bad, QStringLiteral("C"), {{QStringLiteral("id"), ColumnType::text}});
    // Comes after the creation of table C on purpose: by the time it fails, C has been created,
    // and the whole migration has to be undone for C to be gone.
    bad.push_back(MigrationOp::insertColumn(QStringLiteral("Missing"), QStringLiteral("x"),
                                            ColumnType::integer));
    createTable(after, QStringLiteral("D"), {{QStringLiteral("id"), ColumnType::text}});
    // Two that work, one that fails halfway and one that must not be reached.
    std::vector<Migration> list{{101, ok1}, {102, ok2}, {103, bad}, {104, after}};

    auto db = open();
    try {
        applyMigrations(db, list);
        FAIL() << "the run should have failed";
    } catch (const MigrationError& e) {
        EXPECT_EQ(e.version(), 103);
        // The error carries the very statement that failed and, in its text, the reason that
        // SQLite gave.
        EXPECT_EQ(e.statement(), QStringLiteral("ALTER TABLE `Missing` ADD `x` INTEGER NULL"));
        EXPECT_NE(std::string(e.what()).find("Migration 103 failed"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
    }
    // Each migration is kept as soon as it is done, so a failure costs the failing one and not
    // those before it.
    EXPECT_EQ(versions(db), (QStringList{"101", "102"}));
    // The failing migration left nothing half done, so it can run again.
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'C'")), 0);
    // The run stops at the failure. Had 104 been applied without 103, later migrations could meet
    // a schema they do not expect.
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'D'")), 0);

    // Takes the failing step away and leaves the creation of C, which would not be possible to
    // judge had C survived the first run.
    bad.pop_back();
    list[2] = Migration(103, bad);
    // Only 103 and 104 are run; 101 and 102 are already recorded.
    EXPECT_EQ(applyMigrations(db, list), 2);
    EXPECT_EQ(versions(db), (QStringList{"101", "102", "103", "104"}));
}

TEST_F(MigrationRunnerTest, EveryStartingVersionEndsInTheSameSchemaAsAFreshFile) {
    auto fresh = open();
    applyMigrations(fresh, migrations());
    const auto expected = schemaOf(fresh);
    // Both ends are included: k = 0 starts with nothing applied and k = 47 has nothing left to
    // apply, which makes 48 starting points.
    for (std::size_t k = 0; k <= migrations().size(); ++k) {
        const QString name = QStringLiteral("step%1.sqlite").arg(k);
        {
            // The inner block closes this connection before the file is opened again.
            auto db = open(name);
            applyMigrations(db, firstN(k));
        }
        auto db = open(name);  // reopened: the recorded versions are all that carries over
        applyMigrations(db, migrations());
        EXPECT_EQ(schemaOf(db), expected) << "starting after " << k << " migrations";
    }
}

TEST_F(MigrationRunnerTest, TheFinalSchemaHasEveryColumnIndexAndUniqueMark) {
    auto db = open();
    applyMigrations(db, migrations());

    // Leaves out the runner's own table and sqlite_sequence, which SQLite makes by itself for
    // tables with AUTOINCREMENT.
    QStringList tables = column0(db, QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
        "('MigrationVersions', 'sqlite_sequence') ORDER BY name"));
    QStringList expectedTables;
    for (const auto& t : expectedMirrorSchema()) expectedTables << QString::fromLatin1(t.name);
    expectedTables.sort();
    EXPECT_EQ(tables, expectedTables);

    // Counts the expected indexes that were found, for the total below.
    int indexes = 0;
    for (const auto& t : expectedMirrorSchema()) {
        const QString table = QString::fromLatin1(t.name);
        SCOPED_TRACE(table.toStdString());
        // Each row of table_info is one column, in the order of the table: 1 is the name, 2 the
        // type, 3 whether null is forbidden, 4 the default and 5 the place in the primary key.
        auto info = db.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
        // The first row has to be the local key. The loop below then takes one row for each
        // expected column, so the order of the columns is checked as well.
        ASSERT_TRUE(info.step());
        EXPECT_EQ(info.columnText(1), QStringLiteral("_local_id"));
        EXPECT_EQ(info.columnText(2), QStringLiteral("INTEGER"));
        EXPECT_EQ(info.columnInt(5), 1);
        // Origin 'u' marks the indexes that SQLite makes for UNIQUE in a table's definition. Those
        // made by CREATE INDEX have origin 'c' and are checked further down.
        QStringList unique = column0(db, QStringLiteral(
            "SELECT ii.name FROM pragma_index_list('%1') il, pragma_index_info(il.name) ii "
            "WHERE il.origin = 'u'").arg(table));
        QStringList expectedUnique;
        for (const auto& c : t.columns) {
            ASSERT_TRUE(info.step()) << "missing column " << c.name;
            EXPECT_EQ(info.columnText(1), QString::fromLatin1(c.name));
            EXPECT_EQ(info.columnText(2), QString::fromLatin1(c.type)) << c.name;
            EXPECT_EQ(info.columnInt(3), 0) << c.name << " must be nullable";
            EXPECT_TRUE(info.columnIsNull(4)) << c.name << " has no default";
            if (c.unique) expectedUnique << QString::fromLatin1(c.name);
        }
        // One more step after the last expected column must find nothing.
        EXPECT_FALSE(info.step()) << "extra column " << info.columnText(1).toStdString();
        EXPECT_EQ(unique, expectedUnique);

        for (const auto& ix : t.indexes) {
            const QString name = indexName(table, QString::fromLatin1(ix.column));
            // Gives a row for each column an index covers, so one row followed by none means an
            // index on that single column.
            auto st = db.prepare(QStringLiteral(
                "SELECT il.\"unique\", ii.name FROM pragma_index_list('%1') il, "
                "pragma_index_info(il.name) ii WHERE il.name = ?").arg(table));
            st.bind(1, name);
            ASSERT_TRUE(st.step()) << "missing " << name.toStdString();
            EXPECT_EQ(st.columnInt(0) != 0, ix.unique) << name.toStdString();
            EXPECT_EQ(st.columnText(1), QString::fromLatin1(ix.column));
            EXPECT_FALSE(st.step()) << name.toStdString() << " covers one column";
            ++indexes;
        }
    }
    // Every expected index was found, 94 of them. The count below comes from the database itself,
    // so together they rule out an extra index.
    EXPECT_EQ(indexes, 94);
    // The indexes that SQLite makes by itself have no SQL text, and the condition leaves them out
    // of the count.
    EXPECT_EQ(count(db, QStringLiteral(
                  "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")),
              94);
}

TEST_F(MigrationRunnerTest, ADuplicateKeyIsRefusedEvenWhereAColumnWasDropped) {
    auto db = open();
    applyMigrations(db, migrations());
    // SQLite may need a whole table rebuilt to drop a column, and a rebuild that forgets the
    // UNIQUE on id would let the second insert through. Naming only the id is enough, since the
    // other columns may be null.
    for (const char* table : {"Device", "Site", "SiteFactors", "Machine"}) {
        db.exec(QStringLiteral("INSERT INTO `%1`(id) VALUES('k')").arg(QLatin1String(table)));
        EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO `%1`(id) VALUES('k')").arg(QLatin1String(table))),
                     SqliteError)
            << table;
    }
}

TEST_F(MigrationRunnerTest, ARebuildKeepsTheRowsAndTheLaterColumnsReplaceTheDroppedOnes) {
    auto db = open();
    // Stops early enough for Device to still have is_revoked, so that a row holding a value there
    // goes through the later removal.
    applyMigrations(db, firstN(1));
    db.exec(QStringLiteral(
        "INSERT INTO Device(id, user_id, is_revoked, updated_at) VALUES('d1', 'u1', 1, '2026-09-01T00:00:00.000Z')"));
    applyMigrations(db, firstN(13));
    // At the thirteenth migration SiteFactors still has excavator_count.
    db.exec(QStringLiteral("INSERT INTO SiteFactors(id, excavator_count) VALUES('f1', 3)"));
    applyMigrations(db, firstN(16));
    // At the sixteenth, source is still the old column and takes a number.
    db.exec(QStringLiteral("INSERT INTO SiteFactors(id, source) VALUES('f2', 2)"));
    applyMigrations(db, migrations());

    auto st = db.prepare(QStringLiteral("SELECT _local_id, id, user_id, updated_at FROM Device"));
    ASSERT_TRUE(st.step());
    // The local key has to come through a rebuild unchanged, or whatever refers to it would point
    // to another row.
    EXPECT_EQ(st.columnInt(0), 1);
    EXPECT_EQ(st.columnText(1), QStringLiteral("d1"));
    EXPECT_EQ(st.columnText(2), QStringLiteral("u1"));
    EXPECT_EQ(st.columnText(3), QStringLiteral("2026-09-01T00:00:00.000Z"));
    EXPECT_FALSE(st.step());

    EXPECT_EQ(column0(db, QStringLiteral("SELECT id FROM SiteFactors ORDER BY id")),
              (QStringList{"f1", "f2"}));
    // The 2 stored for f2 is gone as well: the old source was dropped and a new text column of the
    // same name was added, with no conversion between them.
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM SiteFactors WHERE source IS NULL")), 2);
    EXPECT_EQ(column0(db, QStringLiteral("SELECT type FROM pragma_table_info('SiteFactors') WHERE name = 'source'")),
              QStringList{"VARCHAR"});
    // The dropped columns must be gone from the schema and not merely empty.
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('SiteFactors') "
                                       "WHERE name IN ('excavator_count', 'daily_capacity_bcm')")),
              0);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('Device') WHERE name = 'is_revoked'")), 0);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('Site') "
                                       "WHERE name = 'allow_multi_crew_capture'")),
              0);
}

TEST(MigrationOps, StatementsUseBackticksForNamesOnly) {
    struct Case {
        MigrationOp op;
        const char* statement;
    };
    // Compared letter by letter, down to the small "on" before the table name. Tables and columns
    // stand in backticks while index names do not. Tables and indexes are made only if they are
    // not there yet, but SQLite has no such form for ADD, so adding a column twice is an error.
    const Case cases[] = {
        {MigrationOp::insertTable("Org"),
         "CREATE TABLE IF NOT EXISTS `Org` (`_local_id` INTEGER PRIMARY KEY AUTOINCREMENT)"},
        {MigrationOp::insertColumn("Org", "name", ColumnType::text), "ALTER TABLE `Org` ADD `name` VARCHAR NULL"},
        {MigrationOp::insertColumn("Machine", "active", ColumnType::boolean),
         "ALTER TABLE `Machine` ADD `active` BOOLEAN NULL"},
        {MigrationOp::insertColumn("Machine", "in_service_on", ColumnType::dateTime),
         "ALTER TABLE `Machine` ADD `in_service_on` DATETIME NULL"},
        {MigrationOp::insertColumn("Machine", "capacity_m3", ColumnType::real),
         "ALTER TABLE `Machine` ADD `capacity_m3` DOUBLE NULL"},
        {MigrationOp::createIndex("DieselMovement", "sheet_id", false),
         "CREATE INDEX IF NOT EXISTS index_DieselMovement_on_sheet_id on `DieselMovement`(`sheet_id`)"},
        {MigrationOp::createIndex("Org", "id", true),
         "CREATE UNIQUE INDEX IF NOT EXISTS index_Org_on_id on `Org`(`id`)"},
        {MigrationOp::dropTable("Org"), "DROP TABLE IF EXISTS `Org`"},
        {MigrationOp::dropIndex("index_Org_on_id"), "DROP INDEX IF EXISTS index_Org_on_id"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.op.statement(), QString::fromLatin1(c.statement));
}

TEST(MigrationOps, DownListsUndoTablesThenColumnsThenIndexes) {
    const auto& all = migrations();
    // Stops the test before the indexes below could reach past the end of the list.
    ASSERT_EQ(all.size(), 47u);
    // What a dropped column held cannot be brought back, so a migration that only drops has an
    // empty undo list.
    EXPECT_TRUE(all[1].down().empty());   // only drops a column
    EXPECT_TRUE(all[14].down().empty());

    QStringList shape;
    for (const auto& op : all[16].down()) shape << op.statement();
    // The seventeenth migration adds source, and undoing it takes that column away again.
    EXPECT_EQ(shape, QStringList{"ALTER TABLE `SiteFactors` DROP COLUMN `source`"});

    // The eighth migration makes four tables, with their columns and indexes, so its undo list has
    // all three kinds of step.
    const auto down8 = all[7].down();
    QStringList tables, firstColumns, indexes;
    for (const auto& op : down8) {
        if (op.kind == MigrationOp::Kind::dropTable) tables << op.table;
        if (op.kind == MigrationOp::Kind::dropIndex) indexes << op.indexName;
        // The first two are enough to show where the columns begin. LogsheetLine is among the
        // dropped tables too, so the list names columns of a table it has already dropped.
        if (op.kind == MigrationOp::Kind::dropColumn && firstColumns.size() < 2)
            firstColumns << op.table + "." + op.column;
    }
    EXPECT_EQ(tables, (QStringList{"LogsheetLine", "Material", "ProductionTransaction", "UserSite"}));
    EXPECT_EQ(firstColumns, (QStringList{"LogsheetLine.id", "LogsheetLine.org_id"}));
    EXPECT_EQ(indexes, (QStringList{"index_LogsheetLine_on_id", "index_Material_on_id",
                                    "index_ProductionTransaction_on_id", "index_UserSite_on_id"}));
    // With the last step checked below, this fixes the order: tables come first and indexes last.
    EXPECT_EQ(down8.front().kind, MigrationOp::Kind::dropTable);
    EXPECT_EQ(down8.back().kind, MigrationOp::Kind::dropIndex);
}

TEST(MigrationOps, VersionsIncreaseAndSpanTheWholeHistory) {
    const auto& all = migrations();
    EXPECT_EQ(all.front().version(), 20260901134856);
    EXPECT_EQ(all.back().version(), 20261217102000);
    // Strictly less, so a version used twice fails here too.
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].version(), all[i].version());
}


// Copies of a migrated list, kept in a folder between processes.
class MigratedCopies : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // Apart from dir_, so that a listing of this folder shows the copies and none of the mirrors.
    QTemporaryDir folder_;
    int files_ = 0;
    // Saved while the fixture is built, before SetUp points the setting at folder_.
    const QString before_ = migratedCopyFolder();
    void SetUp() override { setMigratedCopyFolder(folder_.path()); }
    void TearDown() override { setMigratedCopyFolder(before_); }

    // As the program opens its mirror: write-ahead logging on.
    SqliteDb open() {
        // Each call makes a new file; no test of this group opens one again.
        SqliteDb db(dir_.filePath(QStringLiteral("c%1.sqlite").arg(files_++)));
        db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        return db;
    }
    // Where the copy of a list is kept. The name depends on the list, so two lists do not share a
    // file.
    QString copyOf(const std::vector<Migration>& list) const {
        return QDir(folder_.path()).filePath(migratedCopyName(list));
    }
    static QStringList versions(SqliteDb& db) {
        return column0(db, QStringLiteral("SELECT version FROM MigrationVersions ORDER BY version"));
    }
    // The schema and versions, a line each, as a readable text.
    static std::string stateOf(SqliteDb& db) { return (schemaOf(db) + versions(db)).join(QLatin1Char(10)).toStdString(); }
    // The state a list gives an empty file when run for real.
    std::string ranFor(const std::vector<Migration>& list) {
        // Switches the copies off for this one run and on again afterwards, so the result cannot
        // come from a copy and does not leave one behind.
        setMigratedCopyFolder({});
        auto db = open();
        applyMigrations(db, list);
        setMigratedCopyFolder(folder_.path());
        return stateOf(db);
    }
};

TEST_F(MigratedCopies, AnEmptyFileTakesTheKeptCopyAndEndsAsTheListWouldLeaveIt) {
    // Worked out before a copy exists, as the measure for the files below.
    const std::string expected = ranFor(migrations());
    auto first = open();
    // Nothing is in the folder yet, so the migrations run and the copy is made along the way.
    EXPECT_EQ(applyMigrations(first, migrations()), 47);
    ASSERT_TRUE(QFile::exists(copyOf(migrations())));
    EXPECT_EQ(stateOf(first), expected);

    auto second = open();
    // Taking the copy reports 47 as well; a caller cannot tell from the count which way the file
    // was filled.
    EXPECT_EQ(applyMigrations(second, migrations()), 47);
    EXPECT_EQ(stateOf(second), expected);
    // Filling the file replaces its content, and the journal mode is recorded in the file itself,
    // so the mode chosen on opening could be lost. The foreign key setting belongs to the
    // connection and has to hold as well.
    EXPECT_EQ(column0(second, QStringLiteral("PRAGMA journal_mode")), QStringList{"wal"});
    EXPECT_EQ(column0(second, QStringLiteral("PRAGMA foreign_keys")), QStringList{"1"});
    // The copy is a file of its own: writes to the mirror stay in the mirror.
    second.exec(QStringLiteral("CREATE TABLE Own(x)"));
    auto third = open();
    applyMigrations(third, migrations());
    EXPECT_EQ(stateOf(third), expected);
    // The recorded versions came along with the copy, so a second run finds nothing to do.
    EXPECT_EQ(applyMigrations(third, migrations()), 0);
}

TEST_F(MigratedCopies, OnlyAnEmptyFileTakesACopyAndEachListHasItsOwn) {
    // Makes sure that a copy of the full list is there to be taken; otherwise the next file would
    // be migrated for real in any case.
    auto seed = open();
    applyMigrations(seed, migrations());
    // A file holding a table of its own is migrated for real and keeps it.
    auto own = open();
    own.exec(QStringLiteral("CREATE TABLE Own(x); INSERT INTO Own VALUES (7)"));
    EXPECT_EQ(applyMigrations(own, migrations()), 47);
    // Had the copy been taken, it would have replaced the whole file and the 7 with it.
    EXPECT_EQ(count(own, QStringLiteral("SELECT x FROM Own")), 7);
    // A shorter list is another list, with a name and a copy of its own.
    const std::vector<Migration> shorter(migrations().begin(), migrations().begin() + 42);
    // With one name for both, the shorter list would take the copy of the full one and end five
    // versions too far.
    EXPECT_NE(migratedCopyName(shorter), migratedCopyName(migrations()));
    auto part = open();
    EXPECT_EQ(applyMigrations(part, shorter), 42);
    EXPECT_EQ(versions(part).size(), 42);
    EXPECT_TRUE(QFile::exists(copyOf(shorter)));
    // Brought the rest of the way from there, it runs the last five alone.
    EXPECT_EQ(applyMigrations(part, migrations()), 5);
}

TEST_F(MigratedCopies, ABrokenCopyIsRunAnewAndReplaced) {
    const std::string expected = ranFor(migrations());
    // The second case is an empty file, which SQLite opens without complaint as a database with no
    // tables. Opening the copy successfully is therefore no proof that it is whole.
    for (const QByteArray& bytes : {QByteArray("not a database"), QByteArray()}) {
        QFile broken(copyOf(migrations()));
        // On the second pass this overwrites the good copy that the first pass left.
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(bytes);
        // Closed so that the bytes are in the file before the runner looks at it.
        broken.close();
        auto db = open();
        // A copy that cannot be used is not an error for the caller: the migrations are run as if
        // there were none.
        EXPECT_EQ(applyMigrations(db, migrations()), 47);
        EXPECT_EQ(stateOf(db), expected) << bytes.size();
        auto next = open();
        // A further empty file has to end in the right state too, whatever the broken copy did to
        // the one before.
        applyMigrations(next, migrations());
        EXPECT_EQ(stateOf(next), expected) << bytes.size();
    }
}

TEST_F(MigratedCopies, AFailingListLeavesNoCopy) {
    // Three real migrations come first, so there is something done that a copy could wrongly be
    // made from when the fourth fails.
    std::vector<Migration> failing(migrations().begin(), migrations().begin() + 3);
    failing.emplace_back(20991231000000, std::vector<MigrationOp>{MigrationOp::insertColumn(QStringLiteral("NoSuchTable"), QStringLiteral("x"), ColumnType::text)});
    auto db = open();
    EXPECT_THROW(applyMigrations(db, failing), MigrationError);
    EXPECT_FALSE(QFile::exists(copyOf(failing)));
    // No file of any name, so nothing half written stays in the folder either.
    EXPECT_TRUE(QDir(folder_.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
