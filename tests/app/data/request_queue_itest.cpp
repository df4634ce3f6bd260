// The request queue against the local backend: a thousand captures written
// while the server flaps, the writing process killed at random points and
// started again; afterwards the server holds every acknowledged capture once,
// in the order they were written.
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>

#include "devserver/backend_client.h"
#include "support/kill_outright.h"

namespace qrd::test {
namespace {

// Narrows a fault to table and procedure requests that carry this run's tag in a header. The reads
// this test makes through its own client do not set it, so they are not disturbed.
QJsonObject tagged(const QString& tag, QJsonObject rule) {
    rule["match"] = QJsonObject{{"path", "/rest/v1/*"},
                                {"header", QJsonObject{{"name", "x-qrd-test"}, {"value", tag}}}};
    return rule;
}

TEST(RequestQueueCrash, EveryAcknowledgedCaptureArrivesOnceAndInOrder) {
    Backend be;
    const QJsonObject clerk = be.info().account("tally_clerk", "KESTREL", "NPIT");  // captures at North Pit
    const QByteArray token = be.token(clerk["email"].toString());
    const QString user = clerk["id"].toString();
    const QJsonArray shifts =
        be.get("/rest/v1/shifts?select=id,org_id,site_id&status=eq.in_progress&site_id=eq." + kNorthPit, token)
            .rows();
    ASSERT_EQ(shifts.size(), 1);
    const QJsonObject shift = shifts[0].toObject();
    const QJsonArray machines = be.get("/rest/v1/machines?select=id&site_id=eq." + kNorthPit + "&limit=1", token).rows();
    ASSERT_EQ(machines.size(), 1);

    // The range starts at 0x10000, so the tag has five hex digits without padding, for example
    // 65536 becomes 10000.
    const QString tag = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(0x10000, 0xfffff), 5, 16);
    QTemporaryDir folder;
    constexpr int kCaptures = 1000;
    auto* rng = QRandomGenerator::global();
    // next is the first capture not yet acknowledged, and it carries over from one run to the
    // following one.
    int next = 0, kills = 0, faults = 0;
    QElapsedTimer clock;
    clock.start();
    QList<int> ruleIds;

    // Starts a writer at capture next, follows its output until it ends, is killed or takes too
    // long, and moves next past the acknowledged captures. Each run gets the same folder, so a
    // writer starts with what a killed one left there. Returns whether the writer reported its
    // queue drained.
    auto run = [&](bool kill) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QStringLiteral(QRD_QUEUE_WRITER),
                     {folder.path(), be.info().url, be.info().publicKey, user, QString::fromUtf8(token),
                      shift["org_id"].toString(), shift["site_id"].toString(), shift["id"].toString(),
                      machines[0].toObject()["id"].toString(), tag, QString::number(next), QString::number(kCaptures)});
        EXPECT_TRUE(writer.waitForStarted(5000));
        // Gives 150 to 1049 ms, so kills fall at different stages of the writer's work.
        const int killAfter = 150 + int(rng->bounded(900));
        QElapsedTimer alive;
        alive.start();
        QByteArray out;
        bool drained = false;
        while (writer.state() == QProcess::Running) {
            // The short wait lets the kill time be checked even while the writer prints nothing.
            writer.waitForReadyRead(20);
            out += writer.readAllStandardOutput();
            // Searches all output so far, because the word may be split between two reads.
            if (out.contains("drained")) drained = true;
            if (kill && alive.elapsed() > killAfter) {
                if (killOutright(writer)) ++kills;  // it may have ended on its own just now
                break;
            }
            if (alive.elapsed() > 40000) break;
        }
        writer.waitForFinished(5000);
        // Acknowledgements still in the pipe when the writer died count too, so they are read
        // before next is worked out.
        out += writer.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            // "ack 41" makes next 42. The maximum keeps next from going back when a kill cuts a
            // line short, as 412 to 41.
            if (line.startsWith("ack ")) next = std::max(next, line.mid(4).toInt() + 1);
        }
        return drained || out.contains("drained");
    };

    // Runs that die at a random moment while the server flaps under them.
    for (int round = 0; round < 6; ++round) {
        // Built anew each round so the repeat counts are drawn again. The draw below uses 5, which
        // must match the number of entries.
        const QJsonObject choices[] = {
            {{"status", 503}, {"times", 1 + int(rng->bounded(4))}},
            {{"status", 500}, {"times", 1 + int(rng->bounded(3))}},
            {{"status", 429}, {"times", 1 + int(rng->bounded(3))}},
            {{"drop", true}, {"times", 1 + int(rng->bounded(3))}},
            {{"lose_answer", true}, {"times", 1 + int(rng->bounded(3))}},
        };
        for (int i = 0; i < 2; ++i) {
            const Answer added = be.admin("POST", "/faults", tagged(tag, choices[rng->bounded(5)]));
            ASSERT_EQ(added.status, 201) << added.body.constData();
            ruleIds << added.json().toObject()["id"].toInt();
            ++faults;
        }
        run(true);
    }
    // Rules not yet used up would otherwise strike the last run as well.
    for (int id : ruleIds) be.admin("DELETE", "/faults/" + QString::number(id));
    // The last run writes what is left and drains the queue.
    bool drained = false;
    while (!drained && clock.elapsed() < 55000) drained = run(false);
    EXPECT_TRUE(drained);
    ASSERT_EQ(next, kCaptures) << "writes acknowledged";

    const QString prefix = QStringLiteral("e2e%1-").arg(tag);
    QJsonArray rows;
    // A page under 1000 rows ends the loop. With exactly 1000 captures the second page, at offset
    // 1000, comes back empty. Ordering by id after the time keeps rows with equal times from
    // moving between pages.
    for (int offset = 0;; offset += 1000) {
        const QJsonArray page =
            be.get(QStringLiteral("/rest/v1/hour_comments?select=id,comment,created_at&id=like.%1*"
                                  "&order=created_at.asc,id.asc&limit=1000&offset=%2").arg(prefix).arg(offset),
                   token).rows();
        for (const auto& r : page) rows.append(r);
        if (page.size() < 1000) break;
    }
    QSet<QString> ids;
    int inOrder = 0, last = -1;
    for (const auto& v : rows) {
        const QJsonObject r = v.toObject();
        ids.insert(r["id"].toString());
        const int n = r["comment"].toString().mid(2).toInt();
        // Counts rows numbered higher than the row before them: 0, 1, 3, 2, 4 gives 4, one short
        // of the row count. Starting from -1 lets capture 0 count.
        if (n > last) ++inOrder;
        last = n;
    }
    std::printf("[ figures ] %d captures, %d kills, %d fault rules, %lld ms; server holds %lld rows, %lld distinct, "
                "%d in order\n",
                kCaptures, kills, faults, static_cast<long long>(clock.elapsed()), static_cast<long long>(rows.size()),
                static_cast<long long>(ids.size()), inOrder);
    EXPECT_EQ(rows.size(), kCaptures);
    // The row count alone could hide one lost capture behind one stored twice; the distinct ids
    // rule that out.
    EXPECT_EQ(ids.size(), kCaptures);
    EXPECT_EQ(inOrder, kCaptures) << "captures arrived out of the order they were written";
    // Without a single kill the run would say nothing about crashes.
    EXPECT_GE(kills, 1);
}

}  // namespace
}  // namespace qrd::test
