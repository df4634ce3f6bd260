// One shift's production transactions read back from the mirror: 2,400 rows
// of the demo's shape (uuid ids, 8 loading units with 5 trucks each, 480
// lines, three materials, UTC stamps to the millisecond, a device and a
// creation stamp on each) among 10 shifts of the same size.
//
// BM_MirrorReadShiftTransactions: the repository's own read of the shift
// (getLocal by shift id, every row decoded into a record: read_ms), and in
// the same iterations the baseline: the same SELECT stepped with
// sqlite3_step and its columns taken with sqlite3_column_* into plain
// structs (the texts' bytes copied into one buffer, numbers as they stand,
// no stamp or enumeration read) on the same file (raw_ms); ratio = read_ms / raw_ms,
// and the repository's time per row (us_per_row).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <QUuid>
#include <string>
#include <vector>

#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/records/records.h"
#include "bench/north_pit.h"
#include "bench/wall_clock.h"
#include "brick/registry.h"

using namespace qrd;
using namespace qrd::bench::north_pit;
using qrd::bench::Clock;

namespace {

constexpr int kShifts = 10;
constexpr int kRowsPerShift = 2400;
constexpr int kLinesPerShift = 480;
constexpr int kUnits = 8;
constexpr int kTrucksPerUnit = 5;
constexpr int kReadShift = 3;

// A stable uuid for a name, as the demo's fixtures make theirs.
QString uuidOf(const QString& name) {
    static const QUuid ns = QUuid::fromString(QStringLiteral("{6ba7b811-9dad-11d1-80b4-00c04fd430c8}"));
    return QUuid::createUuidV5(ns, name).toString(QUuid::WithoutBraces);
}

QString shiftId(int k) { return uuidOf(QStringLiteral("shift|%1").arg(k)); }

struct TransactionMirror {
    QTemporaryDir dir;

    TransactionMirror() {
        openRepository(dir);
        RemoteAuthoritative mirror(AppRepository::instance());
        const QString materials[] = {uuidOf(QStringLiteral("coal")), uuidOf(QStringLiteral("overburden")),
                                     uuidOf(QStringLiteral("parting"))};
        const QString device = uuidOf(QStringLiteral("device"));
        const Instant first = Instant::utc(2026, 11, 1, 4);
        for (int k = 0; k < kShifts; ++k) {
            const Instant start = first.addSecs(qint64(k) * 12 * 3600);
            QList<ProductionTransaction> tx;
            tx.reserve(kRowsPerShift);
            for (int n = 0; n < kRowsPerShift; ++n) {
                const int line = n % kLinesPerShift;
                const int unit = line % kUnits;
                const int truck = kUnits + unit * kTrucksPerUnit + (line / kUnits) % kTrucksPerUnit;
                ProductionTransaction p;
                p.id = uuidOf(QStringLiteral("tx|%1|%2").arg(k).arg(n));
                p.orgId = kOrg;
                p.siteId = kSite;
                p.shiftId = shiftId(k);
                p.lineId = uuidOf(QStringLiteral("line|%1|%2").arg(k).arg(line));
                p.hourSlot = start.addSecs((line / 40) * 3600);
                p.excavatorId = uuidOf(QStringLiteral("machine|%1").arg(unit));
                p.truckId = uuidOf(QStringLiteral("machine|%1").arg(truck));
                p.materialId = materials[n < 2000 ? 0 : 1 + n % 2];
                p.kind = TransactionKind::load;
                p.loadNumber = n / kLinesPerShift + 1;
                p.loads = 1;
                p.factor = 14.5;
                p.capturedBy = kUser;
                p.capturedAt = p.hourSlot.addMSecs(60000 + qint64(n) * 1237 % 3000000);
                p.deviceId = device;
                p.createdAt = p.capturedAt.addMSecs(431);
                tx.append(p);
            }
            mirror.mirror(tx);
        }
    }
    ~TransactionMirror() { AppRepository::close(); }
};

TransactionMirror& transactionMirror() {
    static TransactionMirror* m = new TransactionMirror;  // kept: the repository outlives the runs
    return *m;
}

Query byShift() {
    Query q;
    q.eq(QStringLiteral("shiftId"), shiftId(kReadShift));
    return q;
}

// A transaction's columns as SQLite gives them: the numbers as they stand,
// each text as its place in one buffer of the read that holds a copy of
// its bytes.
struct RawTransaction {
    static constexpr int kMost = 32;
    std::int64_t localId = 0;
    std::int64_t integers[kMost] = {};
    double reals[kMost] = {};
    std::uint32_t textAt[kMost] = {}, textBytes[kMost] = {};
};

struct RawRows {
    std::vector<RawTransaction> rows;
    std::string texts;
};

// The same SELECT as the repository's, stepped by hand over the same file
// opened as the repository opens it (no mutex).
class RawRead {
public:
    RawRead() {
        const auto& a = brick::sqliteMappings().get<ProductionTransaction>();
        const QByteArray sql = QStringLiteral("SELECT %1 FROM `%2` WHERE `shift_id` = ?")
                                   .arg(a.mirrorSelectList(), a.mirrorTable())
                                   .toUtf8();
        for (const auto& c : a.mirrorColumns()) types_.push_back(c.type);
        sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db_,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st_, nullptr) != SQLITE_OK) st_ = nullptr;
        if (types_.size() > std::size_t(RawTransaction::kMost)) st_ = nullptr;
    }
    ~RawRead() {
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    bool ok() const { return st_ != nullptr; }

    RawRows read(const QByteArray& shift) {
        RawRows out;
        sqlite3_bind_text(st_, 1, shift.constData(), int(shift.size()), SQLITE_STATIC);
        const int n = std::min(sqlite3_column_count(st_), int(types_.size()));
        while (sqlite3_step(st_) == SQLITE_ROW) {
            RawTransaction& r = out.rows.emplace_back();
            r.localId = sqlite3_column_int64(st_, 0);
            for (int c = 1; c < n; ++c) {
                switch (types_[std::size_t(c)]) {
                    case brick::ColumnType::Integer:
                    case brick::ColumnType::Boolean: r.integers[c] = sqlite3_column_int64(st_, c); break;
                    case brick::ColumnType::Real: r.reals[c] = sqlite3_column_double(st_, c); break;
                    default: {
                        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
                        const auto bytes = std::size_t(sqlite3_column_bytes(st_, c));
                        r.textAt[c] = std::uint32_t(out.texts.size());
                        r.textBytes[c] = std::uint32_t(bytes);
                        if (text) out.texts.append(text, bytes);
                    }
                }
            }
        }
        sqlite3_reset(st_);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
    std::vector<brick::ColumnType> types_;
};

void BM_MirrorReadShiftTransactions(benchmark::State& state) {
    transactionMirror();
    auto& repo = AppRepository::instance();
    const Query q = byShift();
    RawRead raw;
    if (!raw.ok()) {
        state.SkipWithError("the raw select did not prepare");
        return;
    }
    const QByteArray shift = shiftId(kReadShift).toUtf8();
    double repoMs = 0, rawMs = 0;
    qsizetype rows = 0;
    std::size_t rawRows = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            const QList<ProductionTransaction> tx = repo.getLocal<ProductionTransaction>(q);
            rows = tx.size();
            benchmark::DoNotOptimize(tx.constData());
        }
        const auto t1 = Clock::now();
        {
            const RawRows tx = raw.read(shift);
            rawRows = tx.rows.size();
            benchmark::DoNotOptimize(tx.rows.data());
        }
        const auto t2 = Clock::now();
        repoMs += bench::ms(t1 - t0);
        rawMs += bench::ms(t2 - t1);
    }
    if (rows != kRowsPerShift || rawRows != std::size_t(kRowsPerShift))
        state.SkipWithError("the shift's rows were not all read");
    const double n = double(std::max<qint64>(state.iterations(), 1));
    state.counters["rows"] = double(rows);
    state.counters["read_ms"] = repoMs / n;
    state.counters["raw_ms"] = rawMs / n;
    state.counters["ratio"] = repoMs / std::max(rawMs, 1e-9);
    state.counters["us_per_row"] = 1000 * repoMs / n / double(std::max<qsizetype>(rows, 1));
}
BENCHMARK(BM_MirrorReadShiftTransactions)->Unit(benchmark::kMillisecond);

}  // namespace
