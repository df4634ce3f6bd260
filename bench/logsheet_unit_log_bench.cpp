// The unit log of a day shift with 8 loading units, 40 trucks, 2,000 loads
// and 200 loads moved between materials (each move a pair of re-booking
// corrections, some moved on again), as the side panel builds it on every
// change of the sheet; beside it one plain pass over the same rows (their
// net loads per unit), the floor any log must stand on. Goal: the log
// under 30 ms.
#include <benchmark/benchmark.h>

#include <random>

#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/logsheet/views/logsheet_panel_rules.h"

using namespace qrd;

namespace {

// The one data set both benchmarks read. Every row in tx carries the id of an entry in lines, so a
// lookup by lineId finds its line; fleet maps a unit's id to its display number, such as ex-3 to
// EX03.
struct ShiftRows {
    QList<LogsheetLine> lines;
    QList<ProductionTransaction> tx;
    QHash<QString, QString> fleet;
};

// Built on the first call and kept for the process. Both benchmarks call it ahead of their timed
// loops, so the building is not part of the measured time.
const ShiftRows& shiftRows() {
    static const ShiftRows rows = [] {
        ShiftRows r;
        // The fixed seed, with a plain remainder in place of a library distribution, gives the
        // same trucks in every run, so timings compare like with like.
        std::mt19937 rng(11);
        const Instant start = Instant::utc(2026, 3, 5, 4);
        const QStringList materials{"coal", "waste", "rehandle"};
        // A line per unit, truck, hour and material.
        QHash<QString, QString> lineOf;  // "unit|truck|hour|material" -> line id
        // Finds the line for a key or appends a new one, so a combination never gets two lines.
        // The id comes from the list size before the append, which makes the first one line-0.
        const auto lineFor = [&](int unit, int truck, int hour, const QString& material) {
            const QString key = QStringLiteral("%1|%2|%3|%4").arg(unit).arg(truck).arg(hour).arg(material);
            auto it = lineOf.constFind(key);
            if (it != lineOf.constEnd()) return *it;
            LogsheetLine l;
            l.id = QStringLiteral("line-%1").arg(r.lines.size());
            l.excavatorId = QStringLiteral("ex-%1").arg(unit);
            l.truckId = QStringLiteral("dt-%1").arg(truck);
            l.materialId = material;
            l.hourSlot = start.addSecs(3600LL * hour);
            l.block = QStringLiteral("B%1").arg(unit);
            r.lines << l;
            lineOf.insert(key, l.id);
            return l.id;
        };
        for (int u = 0; u < 8; ++u) r.fleet.insert(QStringLiteral("ex-%1").arg(u), QStringLiteral("EX%1").arg(u, 2, 10, QLatin1Char('0')));
        struct Load {
            int unit, truck, hour;
            qint64 number;
            QString line;
            Instant at;
        };
        // Kept apart from the rows so that the moves and undos below can start from a load's own
        // line, number and time.
        QList<Load> loads;
        QHash<QString, qint64> numbers;  // truck|hour -> last number
        for (int i = 0; i < 2000; ++i) {
            const int unit = i % 8;
            // Each unit draws from its own five trucks: unit 3 gets 15 to 19, so no truck is
            // shared between units.
            const int truck = unit * 5 + int(rng() % 5);
            // Spreads the loads evenly over 12 hours: i = 166 gives 1992 / 2000 = 0 and i = 167
            // gives 2004 / 2000 = 1.
            const int hour = (i * 12) / 2000;
            const QString key = QStringLiteral("%1|%2").arg(truck).arg(hour);
            const qint64 number = ++numbers[key];
            const QString line = lineFor(unit, truck, hour, QStringLiteral("coal"));
            // The offset peaks at 159 * 20 = 3180 seconds, so a load stays inside its hour. It
            // restarts every 160 loads, so the rows are not in strict time order: load 160 is
            // captured before load 159.
            const Instant at = start.addSecs(3600LL * hour + (i % 160) * 20);
            ProductionTransaction t;
            t.id = QStringLiteral("tx-%1").arg(r.tx.size());
            t.lineId = line;
            t.excavatorId = QStringLiteral("ex-%1").arg(unit);
            t.truckId = QStringLiteral("dt-%1").arg(truck);
            t.materialId = QStringLiteral("coal");
            t.hourSlot = start.addSecs(3600LL * hour);
            t.kind = TransactionKind::load;
            t.loads = 1;
            t.loadNumber = number;
            t.capturedAt = at;
            r.tx << t;
            loads << Load{unit, truck, hour, number, line, at};
        }
        // 200 moves: 150 loads moved once, 25 moved twice.
        const auto rebook = [&](const Load& l, const QString& from, const QString& to, int step) {
            const QString reason = QStringLiteral("Load %1 was moved from %2 to %3").arg(l.number).arg(from, to);
            for (int sign : {-1, 1}) {
                ProductionTransaction t;
                t.id = QStringLiteral("tx-%1").arg(r.tx.size());
                t.lineId = lineFor(l.unit, l.truck, l.hour, sign < 0 ? from : to);
                t.excavatorId = QStringLiteral("ex-%1").arg(l.unit);
                t.truckId = QStringLiteral("dt-%1").arg(l.truck);
                t.materialId = sign < 0 ? from : to;
                t.hourSlot = start.addSecs(3600LL * l.hour);
                t.kind = TransactionKind::correction;
                t.loads = sign;
                t.reason = reason;
                // Step 0 lands 600 and 601 seconds after the load and step 1 at 660 and 661, so a
                // second move follows the whole of the first.
                t.capturedAt = l.at.addSecs(600 + step * 60 + (sign > 0 ? 1 : 0));
                r.tx << t;
            }
        };
        for (int m = 0; m < 175; ++m) {
            // The largest index is 174 * 11 = 1914, below 2,000, so the picks never wrap and no
            // load is chosen twice.
            const Load& l = loads[(m * 11) % loads.size()];
            // An even m goes from coal to waste and, if moved again, on to rehandle; an odd m goes
            // to rehandle first and then to waste. The second move must start from the material
            // the first one ended on.
            rebook(l, QStringLiteral("coal"), materials[1 + m % 2], 0);
            if (m < 25) rebook(l, materials[1 + m % 2], materials[2 - m % 2], 1);
        }
        // A few undos and taken-off corrections.
        for (int k = 0; k < 40; ++k) {
            const Load& l = loads[(k * 37 + 5) % loads.size()];
            ProductionTransaction t;
            t.id = QStringLiteral("tx-%1").arg(r.tx.size());
            t.lineId = l.line;
            t.excavatorId = QStringLiteral("ex-%1").arg(l.unit);
            t.truckId = QStringLiteral("dt-%1").arg(l.truck);
            t.hourSlot = start.addSecs(3600LL * l.hour);
            // Odd k gives a reversal without a reason, even k a correction with one: 20 of each.
            // They come 900 seconds after the load, later than any move of it.
            t.kind = k % 2 ? TransactionKind::reversal : TransactionKind::correction;
            t.loads = -1;
            if (!(k % 2)) t.reason = QStringLiteral("counted twice");
            t.capturedAt = l.at.addSecs(900);
            r.tx << t;
        }
        return r;
    }();
    return rows;
}

void BM_UnitLogOfAShift(benchmark::State& state) {
    const ShiftRows& r = shiftRows();
    const std::optional<QString> selected = QStringLiteral("ex-3");
    for (auto _ : state) {
        QList<logsheet_panel::UnitLog> log = logsheet_panel::unitLog(r.lines, r.tx, selected, r.fleet);
        benchmark::DoNotOptimize(log);
    }
    // 2,000 loads, 400 move rows and 40 undo rows make 2,440.
    state.counters["rows"] = double(r.tx.size());
}
BENCHMARK(BM_UnitLogOfAShift)->Unit(benchmark::kMillisecond);

// One pass: the rows' net loads per unit, through the lines by id.
void BM_OnePassOverTheRows(benchmark::State& state) {
    const ShiftRows& r = shiftRows();
    for (auto _ : state) {
        // The index is rebuilt in each pass, so its cost counts towards the floor. Its pointers
        // stay valid because the shared rows are const and never change.
        QHash<QString, const LogsheetLine*> byId;
        for (const LogsheetLine& l : r.lines) byId.insert(l.id, &l);
        QHash<QString, qint64> net;
        for (const ProductionTransaction& t : r.tx) {
            if (const LogsheetLine* l = byId.value(t.lineId)) net[l->excavatorId] += t.loads;
        }
        benchmark::DoNotOptimize(net);
    }
}
BENCHMARK(BM_OnePassOverTheRows)->Unit(benchmark::kMillisecond);

}  // namespace
