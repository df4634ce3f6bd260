// Random backend and mirror rows never crash an adapter: each is read or
// refused with a ConversionError.
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/records/records.h"
#include "brick/mirror_fixture.h"

namespace qrd {
namespace {

class RowFuzzer {
public:
    explicit RowFuzzer(unsigned seed) : rng_(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    QJsonValue jsonValue(const brick::ColumnDef& c) {
        switch (pick(12)) {
        case 0: return QJsonValue(QJsonValue::Null);
        case 1: return pick(2) == 0;
        case 2: return std::uniform_real_distribution<double>(-1e12, 1e12)(rng_);
        case 3: return static_cast<qint64>(pick(100000)) - 50000;
        case 4: return QStringLiteral("2026-0%1-1%2T0%3:00:00Z").arg(pick(12)).arg(pick(12)).arg(pick(12));
        case 5: return text();
        case 6: return QJsonArray{1, "a"};
        case 7: return QJsonObject{{"k", 1}};
        case 8:
            if (!c.enumValues.isEmpty()) return c.enumValues[pick(static_cast<int>(c.enumValues.size()))];
            return text();
        case 9: return 1e300;
        default: return valid(c);
        }
    }

    QVariant sqlValue(const brick::ColumnDef& c, int k) {
        switch (pick(8)) {
        case 0: return QVariant();
        case 1: return qint64(pick(5));
        case 2: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
        case 3: return text();
        case 4: return QByteArray("\x00\xff", 2);
        default: return test::sampleValue(c, k);
        }
    }

private:
    QString text() {
        static const QString alphabet = QStringLiteral("aZ09-:.T +\u00e9\u2212\"'`;\\");
        QString s;
        for (int i = pick(24); i > 0; --i) s += alphabet[pick(static_cast<int>(alphabet.size()))];
        return s;
    }
    QJsonValue valid(const brick::ColumnDef& c) {
        const QVariant v = test::sampleValue(c, pick(50));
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
                if (fuzz.pick(10) != 0) row.insert(c.column, fuzz.jsonValue(c));
            }
            if (fuzz.pick(5) == 0) row.insert(QStringLiteral("extra_column"), 1);
            try {
                const QVariantMap mirrorRow = a->mirrorRowFromBackendRow(row);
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
template <class R>
void fuzzMirrorByPosition(RowFuzzer& fuzz, int& read, int& refused) {
    const auto& a = brick::sqliteMappings().get<R>();
    const int width = int(a.mirrorColumns().size());
    for (int round = 0; round < 150; ++round) {
        // Every other row is a well-formed one with at most one odd value, so
        // rows that read are compared as well as rows that are refused.
        const bool mostlyValid = round % 2 == 0;
        const int odd = fuzz.pick(width);
        QVariantMap row;
        QList<QVariant> values;
        int k = 0;
        for (const auto& c : a.mirrorColumns()) {
            ++k;
            if (mostlyValid)
                values.append(k - 1 == odd && fuzz.pick(3) == 0 ? fuzz.sqlValue(c, k) : test::sampleValue(c, round + k));
            else
                values.append(fuzz.pick(12) != 0 ? fuzz.sqlValue(c, k) : QVariant());
            row.insert(c.column, values.last());
        }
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
        ASSERT_EQ(byName.has_value(), byPosition.has_value()) << nameRefusal.toStdString() << " | "
                                                              << positionRefusal.toStdString();
        if (byName) {
            EXPECT_EQ(*byPosition, *byName);
            ++read;
        } else {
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

TEST(AdapterFuzz, AMirrorRowOfTheWrongWidthIsRefusedAsAStateError) {
    const auto& a = brick::sqliteMappings().get<Machine>();
    QList<QVariant> values(a.mirrorColumns().size() - 1);
    EXPECT_THROW(a.fromSqliteValues(values), StateError);
    values.resize(a.mirrorColumns().size() + 1);
    EXPECT_THROW(a.fromSqliteValues(values), StateError);
}

}  // namespace
}  // namespace qrd
