// The migrations and the adapters describe the same mirror: every table has
// exactly its adapter's columns, with the declared type of each field.
#include <gtest/gtest.h>

#include "brick/db/migration_runner.h"
#include "brick/db/migrations.h"
#include "brick/registry.h"

using namespace qrd;

TEST(MirrorSchema, EveryTableHasExactlyItsAdaptersColumns) {
    SqliteDb db(QStringLiteral(":memory:"));
    applyMigrations(db, migrations());
    ASSERT_EQ(brick::sqliteMappings().size(), 33);
    for (const auto* adapter : brick::sqliteMappings().adapters()) {
        SCOPED_TRACE(adapter->mirrorTable().toStdString());
        QMap<QString, QString> actual;
        auto st = db.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(adapter->mirrorTable()));
        while (st.step()) actual.insert(st.columnText(1), st.columnText(2));
        QMap<QString, QString> expected;
        for (const auto& c : adapter->mirrorColumns()) {
            expected.insert(c.column, c.column == QLatin1String("_local_id")
                                          ? QStringLiteral("INTEGER")
                                          : brick::sqlTypeName(c.type));
        }
        EXPECT_EQ(actual, expected);
    }
}
