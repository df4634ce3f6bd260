// The SQLite layer: rows as maps, errors that name their statement,
// transactions by behaviour, savepoints that undo only their own part, and
// cached statements that rewind themselves.
#include "brick/db/sqlite.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

// These tests drive the SQLite wrapper through a small table t in an in-memory database. Each test
// makes its own Db, whose constructor creates the table, so no rows carry over from one test to
// the next. Rows go in through exec or a bound statement and come back through step and the column
// readers. Scope matters throughout: the inner blocks end the life of a transaction, savepoint or
// lease, and the checks after them look at what its destructor left behind.
struct Db {
    SqliteDb db{QStringLiteral(":memory:")};
    Db() { db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, weight REAL, raw BLOB)"); }
    // An aggregate without GROUP BY yields exactly one row even for an empty table, so the result
    // of step() needs no check before column 0 is read.
    qint64 count() {
        SqliteStatement st = db.prepare("SELECT count(*) FROM t");
        st.step();
        return st.columnInt(0);
    }
};

TEST(Sqlite, ARowReadsAsAMapOfItsColumns) {
    Db d;
    d.db.exec("INSERT INTO t (id, name, weight, raw) VALUES (7, 'pit', 7.5, x'0102')");
    // Leaves name, weight and raw NULL, which the second row's check relies on.
    d.db.exec("INSERT INTO t (id) VALUES (8)");
    SqliteStatement st = d.db.prepare("SELECT * FROM t ORDER BY id");
    ASSERT_TRUE(st.step());
    const QVariantMap row = st.row();
    EXPECT_EQ(row.value("id").toLongLong(), 7);
    EXPECT_EQ(row.value("name").toString(), "pit");
    EXPECT_DOUBLE_EQ(row.value("weight").toDouble(), 7.5);
    EXPECT_EQ(row.value("raw").toByteArray(), QByteArray("\x01\x02", 2));
    ASSERT_TRUE(st.step());
    EXPECT_FALSE(st.row().value("name").isValid()) << "NULL reads as an invalid value";
    EXPECT_FALSE(st.step());
}

TEST(Sqlite, AFailingStatementIsNamedInItsError) {
    Db d;
    try {
        d.db.prepare("SELECT nope FROM t");
        FAIL() << "a bad statement was prepared";
    } catch (const SqliteError& e) {
        EXPECT_NE(std::string(e.what()).find("SELECT nope FROM t"), std::string::npos) << e.what();
    }
    // With this index the second 'a' breaks a constraint, so the statement prepares and binds
    // normally and fails in run(). The expected message holds the SQL with its ? placeholder.
    d.db.exec("CREATE UNIQUE INDEX t_name ON t (name)");
    d.db.exec("INSERT INTO t (name) VALUES ('a')");
    SqliteStatement st = d.db.prepare("INSERT INTO t (name) VALUES (?)");
    st.bind(1, QStringLiteral("a"));
    try {
        st.run();
        FAIL() << "a duplicate was inserted";
    } catch (const SqliteError& e) {
        EXPECT_NE(std::string(e.what()).find("INSERT INTO t (name) VALUES (?)"), std::string::npos) << e.what();
    }
    try {
        d.db.exec("DELETE FROM nowhere");
        FAIL();
    } catch (const SqliteError& e) {
        EXPECT_NE(std::string(e.what()).find("DELETE FROM nowhere"), std::string::npos) << e.what();
    }
}

TEST(Sqlite, TransactionsRollBackUnlessCommittedWhateverTheirBehaviour) {
    for (auto behavior : {TransactionBehavior::deferred, TransactionBehavior::immediate, TransactionBehavior::exclusive}) {
        Db d;
        {
            // No commit() follows in this block, so the destructor rolls the insert back and the
            // count stays 0.
            SqliteTransaction tx(d.db, behavior);
            EXPECT_TRUE(d.db.inTransaction());
            d.db.exec("INSERT INTO t (name) VALUES ('gone')");
        }
        EXPECT_FALSE(d.db.inTransaction());
        EXPECT_EQ(d.count(), 0);
        {
            SqliteTransaction tx(d.db, behavior);
            d.db.exec("INSERT INTO t (name) VALUES ('kept')");
            tx.commit();
        }
        EXPECT_EQ(d.count(), 1);
    }
}

TEST(Sqlite, ASavepointUndoesOnlyItsOwnPart) {
    Db d;
    SqliteTransaction tx(d.db);
    d.db.exec("INSERT INTO t (name) VALUES ('outer')");
    {
        // Ends without release(), so 'inner' is undone while 'outer' remains: the count is 1, read
        // inside the still open transaction.
        SqliteSavepoint sp(d.db);
        d.db.exec("INSERT INTO t (name) VALUES ('inner')");
    }
    EXPECT_EQ(d.count(), 1);
    {
        SqliteSavepoint sp(d.db, QStringLiteral("second"));
        d.db.exec("INSERT INTO t (name) VALUES ('inner kept')");
        sp.release();
    }
    EXPECT_TRUE(d.db.inTransaction()) << "the savepoints left the transaction open";
    tx.commit();
    EXPECT_EQ(d.count(), 2);
    // The constructor must throw on this name; the count of 2 afterwards shows that t and its rows
    // survived.
    EXPECT_THROW(SqliteSavepoint(d.db, QStringLiteral("x; DROP TABLE t")), SqliteError);
    EXPECT_EQ(d.count(), 2);
}

TEST(Sqlite, ACachedStatementRewindsWhenItsLeaseEnds) {
    Db d;
    d.db.exec("INSERT INTO t (name) VALUES ('a'), ('b')");
    {
        auto lease = d.db.cached("SELECT name FROM t ORDER BY id");
        ASSERT_TRUE(lease->step());
        EXPECT_EQ(lease->columnText(0), "a");
        // Left mid-read: the lease rewinds it, so it holds no read open.
    }
    {
        // The same SQL text as the first lease, which stopped after one of two rows; without the
        // rewind this step would give 'b'.
        auto lease = d.db.cached("SELECT name FROM t ORDER BY id");
        ASSERT_TRUE(lease->step());
        EXPECT_EQ(lease->columnText(0), "a") << "the next use starts from the top";
    }
    // A write after the abandoned read is not blocked by it.
    SqliteTransaction tx(d.db, TransactionBehavior::immediate);
    d.db.exec("DELETE FROM t");
    tx.commit();
    EXPECT_EQ(d.count(), 0);
}

}  // namespace
}  // namespace qrd
