// Random backend and mirror rows never crash an adapter: each is read or
// refused with a ConversionError.
#include <functional>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/records/records.h"
#include "brick/mirror_fixture.h"

namespace qrd {
namespace {

// Feeds randomly built rows to the record adapters and checks that a row is either read or refused
// with a ConversionError. RowFuzzer draws the values, mixing nulls, wrong types, odd text and
// well-formed samples, from one generator that a test seeds with a fixed number, so a failing row
// can be met again. Rows reach an adapter by column name, by position or straight from a SQLite
// statement, and two ways of reading one row must agree. UntypedTable supplies those statements
// from an in-memory database, and readOrRefusal turns either outcome into a value that can be
// compared.
class RowFuzzer {
public:
    explicit RowFuzzer(unsigned seed) : rng_(seed) {}

    // Gives 0 to n - 1, so n has to be at least 1. Draws advance the one generator, so adding or
    // moving a draw changes the rows that come after it.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    QJsonValue jsonValue(const brick::ColumnDef& c) {
        // Cases 0 to 9 take ten of the twelve numbers and the default takes 10 and 11, so one
        // value in six is a sample made for the column. Apart from case 8, the others pay no heed
        // to what the column holds.
        switch (pick(12)) {
        case 0: return QJsonValue(QJsonValue::Null);
        case 1: return pick(2) == 0;
        case 2: return std::uniform_real_distribution<double>(-1e12, 1e12)(rng_);
        case 3: return static_cast<qint64>(pick(100000)) - 50000;
        // Picks of 8, 5 and 7 give "2026-08-15T07:00:00Z", a real stamp. A pick of 0 for the month
        // gives month 00, and picks of 10 or 11 add a digit, as in day 110, so near misses come up
        // as well.
        case 4: return QStringLiteral("2026-0%1-1%2T0%3:00:00Z").arg(pick(12)).arg(pick(12)).arg(pick(12));
        case 5: return text();
        case 6: return QJsonArray{1, "a"};
        case 7: return QJsonObject{{"k", 1}};
        case 8:
            // A legal name for an enumeration column lets the row get past that column and reach
            // the ones after it.
            if (!c.enumValues.isEmpty()) return c.enumValues[pick(static_cast<int>(c.enumValues.size()))];
            return text();
        // A whole number far outside the range of a 64-bit integer, so an integer column has no
        // way to hold it.
        case 9: return 1e300;
        default: return valid(c);
        }
    }

    QVariant sqlValue(const brick::ColumnDef& c, int k) {
        // Numbers 5 to 7 fall to the default, so three values in eight are samples that fit the
        // column.
        switch (pick(8)) {
        case 0: return QVariant();
        // 0 to 4 covers the integers 0 and 1 as well as integers that are neither, which a boolean
        // column has to cope with.
        case 1: return qint64(pick(5));
        case 2: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
        case 3: return text();
        // The length is passed because the first byte is zero; measured as a C string the array
        // would be empty.
        case 4: return QByteArray("\x00\xff", 2);
        default: return test::sampleValue(c, k);
        }
    }

private:
    QString text() {
        // Characters that stamps and numbers are made of, quoting marks and the backslash, and two
        // letters outside ASCII: an accented e and the minus sign U+2212.
        static const QString alphabet = QStringLiteral("aZ09-:.T +\u00e9\u2212\"'`;\\");
        QString s;
        // The length is 0 to 23, so about one text in 24 is empty.
        for (int i = pick(24); i > 0; --i) s += alphabet[pick(static_cast<int>(alphabet.size()))];
        return s;
    }
    QJsonValue valid(const brick::ColumnDef& c) {
        const QVariant v = test::sampleValue(c, pick(50));
        // The sample is in the mirror's form, where true is the integer 1. Comparing with 1 puts a
        // JSON boolean in the row in place of a number.
        if (c.type == brick::ColumnType::Boolean) return v.toLongLong() == 1;
        return QJsonValue::fromVariant(v);
    }
    std::mt19937 rng_;
};

TEST(AdapterFuzz, RandomRowsAreReadOrRefusedNeverCrash) {
    RowFuzzer fuzz(20260901);
    int read = 0, refused = 0;
    for (const auto* a : brick::supabaseMappings().adapters()) {
        for (int round = 0; round < 150; ++round) {
            QJsonObject row;
            for (const auto& c : a->backendColumns()) {
                // About one column in ten is left out altogether, which is a different case from a
                // column that is there and null.
                if (fuzz.pick(10) != 0) row.insert(c.column, fuzz.jsonValue(c));
            }
            if (fuzz.pick(5) == 0) row.insert(QStringLiteral("extra_column"), 1);
            // Only a ConversionError counts as a refusal. An exception of another type leaves the
            // loop and fails the test.
            try {
                const QVariantMap mirrorRow = a->mirrorRowFromBackendRow(row);
                // One entry fewer than the mirror has columns: `_local_id` belongs to the mirror's
                // own table and a backend row does not supply it.
                EXPECT_EQ(mirrorRow.size(), a->mirrorColumns().size() - 1);
                ++read;
            } catch (const brick::ConversionError& e) {
                EXPECT_FALSE(e.message().isEmpty());
                EXPECT_EQ(e.record(), a->recordType());
                ++refused;
            }
        }
    }
    // Both outcomes occur, so the fuzzing reaches past the first column.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

// Reads random mirror rows of one record type by column name and adds the outcomes to the caller's
// counts. R needs an equality operator, since a record that was read is compared with itself after
// a round trip.
template <class R>
void fuzzMirror(RowFuzzer& fuzz, int& read, int& refused) {
    const auto& a = brick::sqliteMappings().get<R>();
    for (int round = 0; round < 150; ++round) {
        QVariantMap row;
        int k = 0;
        for (const auto& c : a.mirrorColumns()) {
            ++k;
            if (fuzz.pick(12) != 0) row.insert(c.column, fuzz.sqlValue(c, k));
        }
        try {
            const R r = a.fromSqlite(row);
            // What was read writes and reads back the same.
            QVariantMap again = a.toSqlite(r);
            // toSqlite leaves the local key out, so it is put back by hand; without it the second
            // record would lack the primaryKey of the first and compare unequal.
            if (r.primaryKey) again.insert(QStringLiteral("_local_id"), *r.primaryKey);
            EXPECT_EQ(a.fromSqlite(again), r);
            ++read;
        } catch (const brick::ConversionError&) {
            ++refused;
        }
    }
}

TEST(AdapterFuzz, RandomMirrorRowsAreReadOrRefused) {
    RowFuzzer fuzz(7);
    int read = 0, refused = 0;
    fuzzMirror<Machine>(fuzz, read, refused);
    fuzzMirror<MachineShiftHours>(fuzz, read, refused);
    fuzzMirror<UserSite>(fuzz, read, refused);
    fuzzMirror<Org>(fuzz, read, refused);
    fuzzMirror<SiteFactors>(fuzz, read, refused);
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

// A row read by column position (what the repository's mirror reads do)
// gives what the same row read by name gives: the same record, or a refusal
// naming the same column.
// The values of one mirror row in column order. Every other row is a
// well-formed one with at most one odd value, so rows that read are compared
// as well as rows that are refused.
QList<QVariant> fuzzedValues(RowFuzzer& fuzz, const brick::AdapterBase& a, int round) {
    // Rounds 0, 2, 4 and so on are the well-formed ones. In the others nearly every column is
    // drawn at random.
    const bool mostlyValid = round % 2 == 0;
    // Drawn in the random rounds too, where it goes unused.
    const int odd = fuzz.pick(int(a.mirrorColumns().size()));
    QList<QVariant> values;
    int k = 0;
    for (const auto& c : a.mirrorColumns()) {
        ++k;
        // In a well-formed round the chosen column gets a random value one time in three, and
        // three in eight of those are samples again, so roughly one such row in five carries an
        // odd value. In a random round one column in twelve is made null on top of the nulls that
        // sqlValue gives.
        if (mostlyValid)
            values.append(k - 1 == odd && fuzz.pick(3) == 0 ? fuzz.sqlValue(c, k) : test::sampleValue(c, round + k));
        else
            values.append(fuzz.pick(12) != 0 ? fuzz.sqlValue(c, k) : QVariant());
    }
    return values;
}

template <class R>
void fuzzMirrorByPosition(RowFuzzer& fuzz, int& read, int& refused) {
    const auto& a = brick::sqliteMappings().get<R>();
    for (int round = 0; round < 150; ++round) {
        const QList<QVariant> values = fuzzedValues(fuzz, a, round);
        QVariantMap row;
        // Both readings start from the same values. A null is inserted under its name too, so no
        // column is missing from the map.
        for (qsizetype i = 0; i < values.size(); ++i) row.insert(a.mirrorColumns()[i].column, values[i]);
        std::optional<R> byName, byPosition;
        QString nameRefusal, positionRefusal;
        try {
            byName = a.fromSqlite(row);
        } catch (const brick::ConversionError& e) {
            nameRefusal = e.message();
        }
        try {
            byPosition = a.fromSqliteValues(values);
        } catch (const brick::ConversionError& e) {
            positionRefusal = e.message();
        }
        // Checked first because the lines below take the two results to be of one kind. A failure
        // returns from this helper only, and the test goes on with its next record type.
        ASSERT_EQ(byName.has_value(), byPosition.has_value()) << nameRefusal.toStdString() << " | "
                                                              << positionRefusal.toStdString();
        if (byName) {
            EXPECT_EQ(*byPosition, *byName);
            ++read;
        } else {
            // A row can hold several bad values while a refusal names one column, so equal
            // messages show that both readers stop at the same one.
            EXPECT_EQ(positionRefusal, nameRefusal);
            ++refused;
        }
    }
}

TEST(AdapterFuzz, MirrorRowsReadByPositionAsTheyReadByName) {
    RowFuzzer fuzz(11);
    int read = 0, refused = 0;
    fuzzMirrorByPosition<Machine>(fuzz, read, refused);
    fuzzMirrorByPosition<MachineShiftHours>(fuzz, read, refused);
    fuzzMirrorByPosition<LogsheetLine>(fuzz, read, refused);
    fuzzMirrorByPosition<Downtime>(fuzz, read, refused);
    fuzzMirrorByPosition<SiteFactors>(fuzz, read, refused);
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

// The repository reads each row where the statement holds it. A row stored
// in a table without column types (SQLite keeps every value as bound) and
// read back through a select of mirrorSelectList() gives what the same
// row's values give: the same record, or the same refusal.
class UntypedTable {
public:
    // The columns get no type and no key, so `_local_id` is an ordinary column here and a value of
    // the wrong type can be stored in it.
    explicit UntypedTable(const brick::AdapterBase& a) : a_(a) {
        QStringList columns, marks;
        for (const auto& c : a.mirrorColumns()) {
            columns << QLatin1Char('`') + c.column + QLatin1Char('`');
            marks << QStringLiteral("?");
        }
        db_.exec(QStringLiteral("CREATE TABLE t (%1)").arg(columns.join(QStringLiteral(", "))));
        // Prepared after the table is made, since SQLite resolves the table name when it prepares
        // a statement.
        insert_ = db_.prepare(QStringLiteral("INSERT INTO t VALUES (%1)").arg(marks.join(QStringLiteral(", "))));
    }
    // Stores the rows in order and gives a select of them all, not stepped.
    SqliteStatement& rowsOf(const QList<QList<QVariant>>& rows) {
        db_.exec(QStringLiteral("DELETE FROM t"));
        for (const auto& values : rows) {
            // SQLite counts its marks from 1 while the list counts from 0. The list needs one
            // value for each mirror column.
            for (int i = 0; i < values.size(); ++i) insert_.bind(i + 1, values[i]);
            insert_.run();
            // A statement that has run has to be reset before SQLite lets new values be bound to
            // it.
            insert_.reset();
        }
        // The rowid grows with each insert, so ordering by it gives the rows back in the order of
        // the list. The reference returned is to the member, and the next call replaces what it
        // refers to.
        select_ = db_.prepare(QStringLiteral("SELECT %1 FROM t ORDER BY rowid").arg(a_.mirrorSelectList()));
        return select_;
    }
    // Stores the values as the only row and steps a select of it.
    SqliteStatement& rowOf(const QList<QVariant>& values) {
        db_.exec(QStringLiteral("DELETE FROM t"));
        for (int i = 0; i < values.size(); ++i) insert_.bind(i + 1, values[i]);
        insert_.run();
        insert_.reset();
        select_ = db_.prepare(QStringLiteral("SELECT %1 FROM t").arg(a_.mirrorSelectList()));
        // Columns can be read only while the statement stands on a row, so the step is taken here
        // for the caller.
        EXPECT_TRUE(select_.step());
        return select_;
    }

private:
    // Kept by reference and asked for the select list at each select, so the adapter has to
    // outlive the table.
    const brick::AdapterBase& a_;
    // Declared before the statements and therefore destroyed after them, as a connection should
    // outlast what was prepared on it.
    SqliteDb db_{QStringLiteral(":memory:")};
    SqliteStatement insert_, select_;
};

// Gives the record and an empty text, or no record and the refusal's message. Exceptions other
// than ConversionError pass through. Callers name R themselves because it cannot be deduced from a
// lambda.
template <class R>
std::pair<std::optional<R>, QString> readOrRefusal(const std::function<R()>& read) {
    try {
        return {read(), {}};
    } catch (const brick::ConversionError& e) {
        return {std::nullopt, e.message()};
    }
}

template <class R>
void fuzzStatementRows(RowFuzzer& fuzz, int& read, int& refused) {
    const auto& a = brick::sqliteMappings().get<R>();
    UntypedTable table(a);
    for (int round = 0; round < 150; ++round) {
        const SqliteStatement& st = table.rowOf(fuzzedValues(fuzz, a, round));
        QList<QVariant> stored;
        // The values are taken back from the statement, not from the list that was bound, so a
        // change of type made by binding is not mistaken for a difference between the two readers.
        for (int i = 0; i < st.columnCount(); ++i) stored.append(st.column(i));
        const auto byValues = readOrRefusal<R>([&] { return a.fromSqliteValues(stored); });
        const auto byRow = readOrRefusal<R>([&] { return a.fromSqliteRow(st); });
        ASSERT_EQ(byValues.first.has_value(), byRow.first.has_value())
            << byValues.second.toStdString() << " | " << byRow.second.toStdString();
        if (byValues.first) {
            EXPECT_EQ(*byRow.first, *byValues.first);
            ++read;
        } else {
            EXPECT_EQ(byRow.second, byValues.second);
            ++refused;
        }
    }
}

TEST(AdapterFuzz, StatementRowsReadAsTheirValuesRead) {
    RowFuzzer fuzz(13);
    int read = 0, refused = 0;
    fuzzStatementRows<Machine>(fuzz, read, refused);
    fuzzStatementRows<MachineShiftHours>(fuzz, read, refused);
    fuzzStatementRows<MachineMeterReading>(fuzz, read, refused);
    fuzzStatementRows<Downtime>(fuzz, read, refused);
    fuzzStatementRows<Shift>(fuzz, read, refused);
    fuzzStatementRows<UserSite>(fuzz, read, refused);
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

// Text that is not short ASCII takes the decoding path: names with accents,
// a stamp padded past the stack buffer, an unknown name with an accent.
TEST(AdapterFuzz, LongAndAccentedTextReadsFromAStatementAsFromItsValues) {
    const auto& a = brick::sqliteMappings().get<Downtime>();
    UntypedTable table(a);
    // Finds a column's position by name. An unknown name records a failure and gives 0, so the
    // test can carry on to its end.
    const auto columnOf = [&](const char* column) {
        for (int i = 0; i < a.mirrorColumns().size(); ++i) {
            if (a.mirrorColumns()[i].column == QLatin1String(column)) return i;
        }
        ADD_FAILURE() << column;
        return 0;
    };
    QList<QVariant> full;
    int k = 0;
    for (const auto& c : a.mirrorColumns()) full.append(test::sampleValue(c, ++k));
    // 70 spaces and a stamp of 24 characters make 94.
    const QString padded = QString(70, QLatin1Char(' ')) + QStringLiteral("2026-03-05T10:40:00.250Z");
    struct Case {
        const char* column;
        QVariant value;
        bool reads;
    };
    // Spaces around a stamp are accepted, but one inside it, before the Z, is not. The last three
    // rows show that a category has to match a known name exactly, whatever its length or letters.
    const Case cases[] = {
        {"description", QStringLiteral("Pompe à eau − Jürgen's “note”"), true},
        {"description", QString(200, QChar(0x00e9)), true},
        {"description", QStringLiteral(""), true},
        {"stopped_at", padded, true},
        {"stopped_at", QStringLiteral("2026-03-05T10:40:00 Z"), false},
        {"resumed_at", padded + QStringLiteral(" "), true},
        {"resumed_at", QStringLiteral("5 märz"), true},  // an optional stamp that does not parse is absent
        {"category", QStringLiteral("enginéering"), false},
        {"category", QString(80, QLatin1Char('x')), false},
        {"category", QStringLiteral("engineering"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        QList<QVariant> values = full;
        // One value of a good row is changed, so a refusal can only come from that column, which
        // the message has to name.
        values[columnOf(c.column)] = c.value;
        const SqliteStatement& st = table.rowOf(values);
        QList<QVariant> stored;
        for (int i = 0; i < st.columnCount(); ++i) stored.append(st.column(i));
        const auto byValues = readOrRefusal<Downtime>([&] { return a.fromSqliteValues(stored); });
        const auto byRow = readOrRefusal<Downtime>([&] { return a.fromSqliteRow(st); });
        // Both readers are held to the expected outcome. Comparing them with each other alone
        // would let a shared mistake pass.
        ASSERT_EQ(byRow.first.has_value(), c.reads) << byRow.second.toStdString();
        ASSERT_EQ(byValues.first.has_value(), c.reads);
        if (c.reads) {
            EXPECT_EQ(*byRow.first, *byValues.first);
        } else {
            EXPECT_EQ(byRow.second, byValues.second);
            EXPECT_TRUE(byRow.second.contains(QLatin1String(c.column))) << byRow.second.toStdString();
        }
    }
    const SqliteStatement& st = table.rowOf([&] {
        QList<QVariant> v = full;
        v[columnOf("description")] = QStringLiteral("Jürgen");
        v[columnOf("stopped_at")] = padded;
        return v;
    }());
    // The cases above show that two readers agree; here the text and the stamp are compared with
    // values written out by hand.
    const Downtime d = a.fromSqliteRow(st);
    EXPECT_EQ(d.description, QStringLiteral("Jürgen"));
    EXPECT_EQ(d.stoppedAt, Instant::utc(2026, 3, 5, 10, 40, 0, 250));
}

// One statement read row after row hands a column's string on while the
// text repeats; every row still reads exactly as its own values do. The
// texts are drawn from a small pool so that rows repeat, differ by a letter
// of the same length, fall back to empty or null, and spell in Latin-1 what
// another text's UTF-8 bytes are.
template <class R>
void readRowsOfOneStatement(RowFuzzer& fuzz, int& shared) {
    const auto& a = brick::sqliteMappings().get<R>();
    const QVariant pool[] = {
        QStringLiteral("machine-1-0"), QStringLiteral("machine-2-0"), QStringLiteral("machine-1-0"),
        QStringLiteral(""),            QVariant(),                    QStringLiteral("\u00c3\u00a9"),
        QStringLiteral("\u00e9"),      QStringLiteral("Pompe \u00e0 eau"), QStringLiteral("abc"),
        QStringLiteral("abd"),
    };
    QList<QList<QVariant>> rows;
    int k = 0;
    for (int n = 0; n < 200; ++n) {
        QList<QVariant> values{QVariant()};  // `_local_id`, left empty
        for (const auto& f : a.fields()) {
            // The place of the value about to be added. It matches the mirror columns because
            // `_local_id` comes first and the fields follow in order.
            const qsizetype i = values.size();
            // A column with a list of names is not free text: a string from the pool would be
            // refused, so it gets a sample.
            const bool text = f.type == brick::ColumnType::Text && f.enumValues.isEmpty();
            // Most rows keep the value before; the key column stays unique.
            if (!text) {
                values.append(test::sampleValue(a.mirrorColumns()[i], ++k));
            } else if (f.name == a.uniqueField()) {
                values.append(QStringLiteral("row-%1").arg(n));
            } else if (!rows.isEmpty() && fuzz.pick(3) > 0) {
                // Two rows in three repeat the text above them, which gives the reader something
                // to hand on.
                values.append(rows.last()[i]);
            } else {
                QVariant v = pool[fuzz.pick(int(std::size(pool)))];
                // A null would make a required column refuse the row, and these rows all have to
                // read. An empty text is kept, since it is a value.
                values.append(f.required && !v.isValid() ? QVariant(QStringLiteral("abc")) : v);
            }
        }
        rows.append(values);
    }
    UntypedTable table(a);
    SqliteStatement& st = table.rowsOf(rows);
    // Holding the last record keeps its strings alive, so the next row's string can be compared
    // with a buffer that still exists.
    std::optional<R> before;
    int read = 0;
    while (st.step()) {
        QList<QVariant> stored;
        for (int i = 0; i < st.columnCount(); ++i) stored.append(st.column(i));
        const auto byValues = readOrRefusal<R>([&] { return a.fromSqliteValues(stored); });
        const auto byRow = readOrRefusal<R>([&] { return a.fromSqliteRow(st); });
        ASSERT_TRUE(byValues.first.has_value()) << byValues.second.toStdString();
        ASSERT_TRUE(byRow.first.has_value()) << byRow.second.toStdString();
        EXPECT_EQ(*byRow.first, *byValues.first) << "row " << read;
        // Equal text is not enough; isSharedWith asks whether both strings use one buffer. Empty
        // texts are left out because they would prove nothing about a string being handed on.
        if (before && !before->orgId.isEmpty() && before->orgId == byRow.first->orgId &&
            before->orgId.isSharedWith(byRow.first->orgId)) {
            ++shared;
        }
        before = byRow.first;
        ++read;
    }
    // Guards against a loop that ends early, or never starts, and so compares too little.
    EXPECT_EQ(read, 200);
}

TEST(AdapterFuzz, RowsOfOneStatementReadAsTheirValuesWhileRepeatedTextIsShared) {
    RowFuzzer fuzz(29);
    int shared = 0;
    readRowsOfOneStatement<Downtime>(fuzz, shared);
    readRowsOfOneStatement<MachineMeterReading>(fuzz, shared);
    readRowsOfOneStatement<LogsheetLine>(fuzz, shared);
    // Three records of 200 rows give 597 neighbouring pairs, and about two in three repeat their
    // text, so 100 leaves wide room for chance.
    EXPECT_GT(shared, 100);
}

TEST(AdapterFuzz, AStatementOfTheWrongWidthIsRefusedAsAStateError) {
    const auto& a = brick::sqliteMappings().get<Machine>();
    SqliteDb db(QStringLiteral(":memory:"));
    // Two columns, far fewer than a Machine has. The statement is stepped first so that its width
    // is the only thing wrong with it.
    SqliteStatement st = db.prepare(QStringLiteral("SELECT 1, 'x'"));
    ASSERT_TRUE(st.step());
    EXPECT_THROW(a.fromSqliteRow(st), StateError);
}

TEST(AdapterFuzz, AMirrorRowOfTheWrongWidthIsRefusedAsAStateError) {
    const auto& a = brick::sqliteMappings().get<Machine>();
    // One value short, then after the resize one too many. The width is a mistake of the caller
    // and not of the data, hence a StateError and no ConversionError.
    QList<QVariant> values(a.mirrorColumns().size() - 1);
    EXPECT_THROW(a.fromSqliteValues(values), StateError);
    values.resize(a.mirrorColumns().size() + 1);
    EXPECT_THROW(a.fromSqliteValues(values), StateError);
}

}  // namespace
}  // namespace qrd
