// Loads captured through the logsheet controller while the server is cut
// off, by a program killed at random points and started again over the same
// folder, against a local backend of the test's own, as the demo tally clerk
// of North Pit. Once the server is back every load shown is there exactly
// once, behind its line, numbered in capture order per truck, and a fresh
// controller over the folder shows the server's counts.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include "devserver/backend_client.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/kill_outright.h"

namespace qrd::test {
namespace {

struct Shown {
    QString id, truck, line;
    qint64 number = 0;
};

class LogsheetCaptureOffline : public ::testing::Test {
protected:
    // The computer keeps the pit's time, as at the mine: the sheet's shift
    // windows are local time and must meet the demo's running shift. The
    // probes inherit the zone.
    FixedTz tz_{"Africa/Johannesburg"};
    PrivateDevserver server_;
    std::unique_ptr<Backend> be_;
    QTemporaryDir folder_;
    QByteArray token_;
    QString user_;
    QString tag_ = QUuid::createUuid().toString(QUuid::WithoutBraces);

    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.process.readAll().constData();
        be_ = std::make_unique<Backend>(server_.info);
        const QJsonObject clerk = server_.info.account("tally_clerk", "KESTREL", "NPIT");
        token_ = be_->token(clerk["email"].toString());
        user_ = clerk["id"].toString();
        ASSERT_FALSE(token_.isEmpty());
    }

    // One run of the probe; with killAfterMs, killed that long after it has
    // loaded the sheet. Its output lines.
    QList<QByteArray> run(int count, bool drain, std::optional<int> killAfterMs, bool dump = false,
                          const QString& dumpHour = {}) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{folder_.path(), server_.info.url, server_.info.publicKey, user_, QString::fromUtf8(token_),
                         kNorthPit,      tag_,            QString::number(count), drain ? "drain" : "keep"};
        if (dump) args << QStringLiteral("dump");
        if (dump && !dumpHour.isEmpty()) args << dumpHour;
        probe.start(QStringLiteral(QRD_LOGSHEET_LOADS), args);
        EXPECT_TRUE(probe.waitForStarted(10000));
        QByteArray out;
        QElapsedTimer sinceLoaded, alive;
        alive.start();
        while (probe.state() == QProcess::Running && alive.elapsed() < 120000) {
            probe.waitForReadyRead(10);
            out += probe.readAllStandardOutput();
            if (!sinceLoaded.isValid() && out.contains("loaded\n")) sinceLoaded.start();
            if (killAfterMs && sinceLoaded.isValid() && sinceLoaded.elapsed() >= *killAfterMs) {
                if (killOutright(probe)) ++kills_;  // it may have ended on its own just now
                break;
            }
        }
        if (probe.state() == QProcess::Running) probe.kill();
        probe.waitForFinished(10000);
        out += probe.readAllStandardOutput();
        const QByteArray err = probe.readAllStandardError();
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() != 0)
            ADD_FAILURE() << "the probe failed: " << err.right(2000).constData();
        QList<QByteArray> lines = out.split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }
    void note(const QList<QByteArray>& lines) {
        for (const QByteArray& l : lines) {
            if (!l.startsWith("shown ")) continue;
            const QList<QByteArray> f = l.split(' ');
            ASSERT_EQ(f.size(), 5) << l.constData();
            shown_.append({QString::fromUtf8(f[1]), QString::fromUtf8(f[2]), QString::fromUtf8(f[4]), f[3].toLongLong()});
        }
    }
    int dropRequests() {
        const QJsonObject rule{
            {"match", QJsonObject{{"header", QJsonObject{{"name", "x-test-scope"}, {"value", tag_}}}}}, {"drop", true}};
        return be_->admin("POST", "/faults", rule).json().toObject()["id"].toInt();
    }
    QJsonArray rowsWithIds(const QString& table, const QString& columns, const QStringList& ids) {
        QJsonArray out;
        for (qsizetype i = 0; i < ids.size(); i += 40) {
            const QJsonArray page =
                be_->get("/rest/v1/" + table + "?select=" + columns + "&id=in.(" + ids.mid(i, 40).join(',') + ")", token_)
                    .rows();
            for (const auto& r : page) out.append(r);
        }
        return out;
    }

    QList<Shown> shown_;
    int kills_ = 0;
    QDateTime began_ = QDateTime::currentDateTimeUtc().addSecs(-1);
};

TEST_F(LogsheetCaptureOffline, EveryLoadShownReachesTheServerOnceInOrderAfterKillsAndRestarts) {
    QElapsedTimer clock;
    clock.start();
    // The sheet loaded with the server up: the mirror holds the shift.
    ASSERT_TRUE(run(0, false, std::nullopt).contains("loaded"));

    const int fault = dropRequests();
    ASSERT_GT(fault, 0);
    auto* rng = QRandomGenerator::global();
    for (int round = 0; round < 5; ++round) note(run(40, false, 100 + int(rng->bounded(1500))));
    note(run(6, false, std::nullopt));  // one run that ends on its own, still cut off
    ASSERT_EQ(be_->admin("DELETE", "/faults/" + QString::number(fault)).status, 204);
    const auto last = run(0, true, std::nullopt);
    EXPECT_TRUE(last.contains("drained")) << "the queue was sent once the server was back";
    ASSERT_FALSE(shown_.isEmpty());

    QStringList ids, lineIds;
    for (const Shown& s : shown_) {
        ids << s.id;
        if (!lineIds.contains(s.line)) lineIds << s.line;
    }
    const QJsonArray rows =
        rowsWithIds("production_transactions", "id,line_id,truck_id,load_number,kind,end_date,hour_slot", ids);
    QHash<QString, int> onServer;
    for (const auto& v : rows) onServer[v.toObject()["id"].toString()] += 1;
    int missing = 0, twice = 0;
    for (const QString& id : ids) {
        if (!onServer.contains(id)) ++missing;
        if (onServer.value(id) > 1) ++twice;
    }
    const QJsonArray lines = rowsWithIds("logsheet_lines", "id", lineIds);
    // Per truck, the numbers in the order the loads were shown.
    QHash<QString, qint64> lastNumber;
    int backwards = 0;
    for (const Shown& s : shown_) {
        if (lastNumber.contains(s.truck) && s.number <= lastNumber[s.truck]) ++backwards;
        lastNumber[s.truck] = s.number;
    }
    // Every load of this clerk on those lines since the test began, printed
    // or not (a kill can fall between storing a load and printing it); the
    // demo's own loads of the hour came before.
    const QJsonArray all =
        be_->get("/rest/v1/production_transactions?select=id,truck_id,load_number&line_id=in.(" + lineIds.join(',') +
                     ")&captured_by=eq." + user_ + "&captured_at=gte." +
                     QUrl::toPercentEncoding(began_.toString(Qt::ISODateWithMs)),
                 token_)
            .rows();
    QSet<QString> numbered;
    int repeatedNumbers = 0;
    for (const auto& v : all) {
        const QJsonObject r = v.toObject();
        const QString key = r["truck_id"].toString() + '#' + QString::number(r["load_number"].toInteger());
        if (numbered.contains(key)) ++repeatedNumbers;
        numbered.insert(key);
    }
    std::printf("[ figures ] %lld loads shown over %d kills and restarts, %lld on the server (%lld on the lines in all), "
                "%d missing, %d twice, %lld lines of %lld found, %d numbers going back, %d numbers repeated, %lld ms\n",
                static_cast<long long>(shown_.size()), kills_, static_cast<long long>(rows.size()),
                static_cast<long long>(all.size()), missing, twice, static_cast<long long>(lines.size()),
                static_cast<long long>(lineIds.size()), backwards, repeatedNumbers,
                static_cast<long long>(clock.elapsed()));
    EXPECT_GE(kills_, 1);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(lines.size(), lineIds.size()) << "every load's line is on the server";
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(repeatedNumbers, 0);
    EXPECT_LE(all.size() - rows.size(), kills_) << "at most one stored but unprinted load per kill";

    // A fresh controller over the same folder shows what the server holds,
    // at the hour of the last load shown: the clock's hour may have turned
    // since.
    QString lastHour;
    for (const auto& v : rows)
        if (v.toObject()["id"].toString() == shown_.last().id) lastHour = v.toObject()["hour_slot"].toString();
    ASSERT_FALSE(lastHour.isEmpty()) << "the last load shown is on the server";
    const auto dump = run(0, false, std::nullopt, true, lastHour);
    QHash<QString, qint64> cells;
    QString hour;
    qint64 grouped = 0;
    for (const QByteArray& l : dump) {
        const QList<QByteArray> f = l.split(' ');
        if (f[0] == "hour") hour = QString::fromUtf8(f[1]);
        if (f[0] == "cell") cells[QString::fromUtf8(f[1])] = f[2].toLongLong();
        if (f[0] == "group") grouped += f[3].toLongLong();
    }
    ASSERT_FALSE(hour.isEmpty());
    const QJsonArray atHour =
        be_->get("/rest/v1/production_transactions?select=truck_id,loads&end_date=is.null&site_id=eq." + kNorthPit +
                     "&hour_slot=eq." + QUrl::toPercentEncoding(hour),
                 token_)
            .rows();
    QHash<QString, qint64> served;
    for (const auto& v : atHour) served[v.toObject()["truck_id"].toString()] += v.toObject()["loads"].toInteger();
    int compared = 0;
    for (const Shown& s : shown_) {
        if (!served.contains(s.truck) || compared > 10) continue;
        EXPECT_EQ(cells.value(s.truck), served.value(s.truck)) << "the truck's cell shows the server's net loads";
        ++compared;
    }
    qint64 servedAll = 0;
    for (auto it = served.constBegin(); it != served.constEnd(); ++it) servedAll += it.value();
    EXPECT_GT(compared, 0) << "the loads were of the hour the dump shows";
    EXPECT_GT(grouped, 0);
    EXPECT_LE(grouped, servedAll) << "the hour's groups count no load the server lacks";
}

}  // namespace
}  // namespace qrd::test
