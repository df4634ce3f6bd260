// The two restatement procedures on a backend of the suite's own, pinned at
// the demo's instant (10:40 on Thursday 5 March 2026, North Pit's day shift
// running, its night shift sent up for approval), reset before each test.
// What a restatement changes is read from a dump of every table before and
// after.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QMap>
#include <QSet>

#include "backend_client.h"
#include "support/private_devserver.h"

namespace qrd::test {
namespace {

// A name-based UUID hashes the namespace's 16 bytes followed by the name, so a test can work out a
// demo row's id without asking the backend. The name part here is "demo|" plus the argument, for
// instance "demo|machine|NPIT-AD01"; one changed character gives an unrelated id.
QString demoId(const QString& name) {
    // The demo's ids are name-based in the program's namespace (qrd.uuid_v5).
    const QByteArray ns = QByteArray::fromHex("31adaebb0f3a4a0aa4529bc88327bab1");
    // SHA-1 gives 20 bytes and a UUID holds 16, so the last four are dropped.
    QByteArray h = QCryptographicHash::hash(ns + ("demo|" + name).toUtf8(), QCryptographicHash::Sha1).left(16);
    // The high half of byte 6 holds the UUID's version, here 5, and the low half stays as hashed:
    // 0xa7 becomes 0x07 | 0x50 = 0x57.
    h[6] = char((h[6] & 0x0f) | 0x50);
    // The top two bits of byte 8 hold the variant and must read 10: 0xff becomes 0x3f | 0x80 =
    // 0xbf.
    h[8] = char((h[8] & 0x3f) | 0x80);
    const QString hex = QString::fromLatin1(h.toHex());
    return hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20);
}

// Every table's rows as the dump gives them, one JSON text a row.
using Dump = QMap<QString, QSet<QString>>;

// The backend is started once for the suite, and SetUp resets its rows for each test. heldOn18
// works out from plain table reads what a restatement ought to touch, while dump and changed show
// what it did touch, so the procedures are not judged by their own totals alone.
class Restatement : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    std::unique_ptr<Backend> be_;
    QByteArray admin_;
    const QString coal_ = demoId("machine factor|NPIT-AD01|coal");
    const QString truck_ = demoId("machine|NPIT-AD01");
    // Looked up by status after each reset, unlike the two ids above, which follow from their
    // names.
    QString running_, sentUp_;

    // The reset comes first, so that the shifts found below are those of the fresh demo. A fatal
    // failure here keeps the test body from running with empty ids.
    void SetUp() override {
        be_ = std::make_unique<Backend>(own_->info);
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
        admin_ = be_->token("orgadmin@kestrel.test");
        running_ = shiftOf("in_progress");
        sentUp_ = shiftOf("pending_approval");
        ASSERT_FALSE(running_.isEmpty());
        ASSERT_FALSE(sentUp_.isEmpty());
    }

    // Returns an empty string when no shift has the status. Fatal assertions need a void function,
    // so this one only records a bad answer and leaves it to SetUp to stop on the empty id.
    QString shiftOf(const QString& status) {
        const Answer a = be_->get(QStringLiteral("/rest/v1/shifts?select=id&site_id=eq.%1&status=eq.%2")
                                      .arg(kNorthPit, status),
                                  admin_);
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows().isEmpty() ? QString() : a.rows().first().toObject()["id"].toString();
    }
    Answer rpc(const QString& name, const QJsonObject& params, const QByteArray& token) {
        return be_->json("POST", "/rest/v1/rpc/" + name, params, token);
    }
    Answer preview(const QString& figure, const QByteArray& token) {
        return rpc("machine_factor_restate_preview", {{"p_machine_factor_id", figure}}, token);
    }
    Answer restate(const QString& figure, const QString& reason, const QString& shift,
                   const QString& at = QStringLiteral("2026-03-05T08:41:00.000Z")) {
        return rpc("restate_machine_factor",
                   {{"p_machine_factor_id", figure}, {"p_reason", reason}, {"p_shift_id", shift}, {"p_at", at}},
                   admin_);
    }
    // Changes only the figure, not what was captured on it; that gap is what the procedures then
    // work on. Both success statuses count, since PostgREST answers 204 when no representation is
    // asked for. A failed assertion leaves this helper, not the test that called it.
    void raiseCoalTo(double factor) {
        const Answer a = be_->json("PATCH", "/rest/v1/machine_factors?id=eq." + coal_,
                                   QJsonObject{{"factor", factor}}, admin_);
        ASSERT_TRUE(a.status == 200 || a.status == 204) << a.body.constData();
    }
    Dump dump() {
        const Answer a = be_->admin("GET", "/dump", {}, 60000);
        EXPECT_EQ(a.status, 200);
        Dump out;
        QString table;
        for (const QByteArray& line : a.body.split('\n')) {
            if (line.startsWith("-- ")) {
                table = QString::fromUtf8(line.mid(3));
                // Naming the table here enters it even when no row follows. An emptied table thus
                // still shows up in the later dump, where changed() looks for the tables to
                // compare.
                out[table];
            } else if (!line.isEmpty()) {
                out[table].insert(QString::fromUtf8(line));
            }
        }
        return out;
    }
    // The rows of each table that differ: id -> the row after (or before,
    // for a row gone).
    static QMap<QString, QMap<QString, QJsonObject>> changed(const Dump& before, const Dump& after) {
        // Rows are compared as whole texts, so an edited row is missing from the other side in
        // both directions: its new text turns up in the first loop below, its old text in the
        // second.
        QMap<QString, QMap<QString, QJsonObject>> out;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const QSet<QString> was = before.value(it.key());
            for (const QString& row : it.value() - was) {
                const QJsonObject o = QJsonDocument::fromJson(row.toUtf8()).object();
                out[it.key()][o["id"].toString()] = o;
            }
            for (const QString& row : was - it.value()) {
                const QJsonObject o = QJsonDocument::fromJson(row.toUtf8()).object();
                // The row after wins. For a line taken from 18 to 20 the first loop has stored the
                // text with 20, so the text with 18 is passed over; only a deleted row enters with
                // its old content.
                if (!out[it.key()].contains(o["id"].toString())) out[it.key()][o["id"].toString()] = o;
            }
        }
        // The tests read the keys as the list of tables touched, so a table without a differing
        // row must not be among them.
        for (auto it = out.begin(); it != out.end();) it = it.value().isEmpty() ? out.erase(it) : std::next(it);
        return out;
    }
    // The running shift's live lines of the truck still on 18, and their live
    // transactions, as the server holds them.
    struct Held {
        QSet<QString> lines;
        QSet<QString> transactions;
        // A sum of the rows' loads and not a count of rows, since one transaction can carry
        // several loads.
        qint64 loads = 0;
        double bcm = 0;
    };
    // Lines are read first because a transaction is picked by the line it hangs on. The shift and
    // truck are filtered by the server, the factor here.
    Held heldOn18(const QString& shift) {
        Held h;
        const Answer lines = be_->get(
            QStringLiteral("/rest/v1/logsheet_lines?select=id,factor&shift_id=eq.%1&truck_id=eq.%2&end_date=is.null")
                .arg(shift, truck_),
            admin_);
        EXPECT_EQ(lines.status, 200) << lines.body.constData();
        for (const auto& v : lines.rows()) {
            const QJsonObject r = v.toObject();
            if (r["factor"].toDouble() == 18) h.lines.insert(r["id"].toString());
        }
        const Answer txs = be_->get(
            QStringLiteral("/rest/v1/production_transactions?select=id,line_id,loads,bcm&shift_id=eq.%1&truck_id=eq.%2"
                           "&end_date=is.null")
                .arg(shift, truck_),
            admin_);
        EXPECT_EQ(txs.status, 200) << txs.body.constData();
        for (const auto& v : txs.rows()) {
            const QJsonObject r = v.toObject();
            // The truck may have lines at another factor in the same shift; their transactions are
            // not part of what is restated.
            if (!h.lines.contains(r["line_id"].toString())) continue;
            h.transactions.insert(r["id"].toString());
            h.loads += r["loads"].toInteger();
            h.bcm += r["bcm"].toDouble();
        }
        return h;
    }
};

TEST_F(Restatement, ARaisedFigurePreviewsExactlyTheRunningShiftsLinesOfThatTruck) {
    const Held held = heldOn18(running_);
    ASSERT_FALSE(held.lines.isEmpty()) << "the demo's running shift has captured on the old figure";
    // Without such lines in the other shift, a preview that forgot to keep to the running shift
    // would go unnoticed.
    ASSERT_FALSE(heldOn18(sentUp_).lines.isEmpty()) << "and so has the shift sent up";
    raiseCoalTo(20);
    const Answer a = preview(coal_, admin_);
    ASSERT_EQ(a.status, 200) << a.body.constData();
    const QJsonArray rows = a.rows();
    ASSERT_FALSE(rows.isEmpty());
    qint64 lines = 0, loads = 0;
    double before = 0, after = 0;
    for (const auto& v : rows) {
        const QJsonObject r = v.toObject();
        const QStringList keys = r.keys();
        // Compared as whole sets, so an added column fails the test just as a lost one does.
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
                  (QSet<QString>{"shift_id", "truck_id", "material_id", "lines", "loads", "factor_from", "factor_to",
                                 "bcm_before", "bcm_after"}));
        EXPECT_EQ(r["shift_id"].toString(), running_);
        EXPECT_EQ(r["truck_id"].toString(), truck_);
        EXPECT_EQ(r["factor_from"].toDouble(), 18);
        EXPECT_EQ(r["factor_to"].toDouble(), 20);
        // The preview may split its answer over several rows, so only the totals are held against
        // the lines counted beforehand.
        lines += r["lines"].toInteger();
        loads += r["loads"].toInteger();
        before += r["bcm_before"].toDouble();
        after += r["bcm_after"].toDouble();
    }
    EXPECT_EQ(lines, held.lines.size());
    EXPECT_EQ(loads, held.loads);
    EXPECT_DOUBLE_EQ(before, held.bcm);
    // Every load is priced at the new factor: 12 loads captured at 18 make 216 before and 240
    // after.
    EXPECT_DOUBLE_EQ(after, held.loads * 20.0);

    // The figure as it stands prices nothing anew.
    raiseCoalTo(18);
    const Answer same = preview(coal_, admin_);
    ASSERT_EQ(same.status, 200) << same.body.constData();
    EXPECT_TRUE(same.rows().isEmpty());
}

TEST_F(Restatement, ItChangesExactlyThoseRowsLeavesTheShiftSentUpAndRecordsItsReason) {
    raiseCoalTo(20);
    const Held held = heldOn18(running_);
    const Held sentUp = heldOn18(sentUp_);
    // Taken after the figure was raised, so the change to machine_factors itself stays out of the
    // comparison below.
    const Dump before = dump();

    // The shift sent up for approval is not the running one: nothing moves.
    const Answer refusedShift = restate(coal_, "Agreed at the morning meeting", sentUp_);
    // A shift that is not running is answered with 200 and zero counts, not with an error.
    ASSERT_EQ(refusedShift.status, 200) << refusedShift.body.constData();
    EXPECT_EQ(refusedShift.json()["lines_restated"].toInt(), 0);
    EXPECT_EQ(refusedShift.json()["transactions_restated"].toInt(), 0);

    // The blanks around the reason are deliberate input: the record further down must hold it
    // trimmed.
    const Answer a = restate(coal_, "  Agreed at the morning meeting ", running_);
    ASSERT_EQ(a.status, 200) << a.body.constData();
    const QJsonObject done = a.json().toObject();
    EXPECT_EQ(done["lines_restated"].toInt(), held.lines.size());
    EXPECT_EQ(done["transactions_restated"].toInt(), held.transactions.size());
    EXPECT_EQ(done["loads_restated"].toInteger(), held.loads);
    EXPECT_DOUBLE_EQ(done["bcm_before"].toDouble(), held.bcm);
    EXPECT_DOUBLE_EQ(done["bcm_after"].toDouble(), held.loads * 20.0);

    // The comparison spans both calls, so it also proves that the first one, on the shift sent up,
    // left nothing behind.
    const auto diff = changed(before, dump());
    EXPECT_EQ(QSet<QString>(diff.keyBegin(), diff.keyEnd()),
              (QSet<QString>{"logsheet_lines", "production_transactions", "factor_restatements"}));
    const QList<QString> lineIds = diff.value("logsheet_lines").keys();
    EXPECT_EQ(QSet<QString>(lineIds.begin(), lineIds.end()), held.lines);
    for (const QJsonObject& l : diff.value("logsheet_lines")) EXPECT_EQ(l["factor"].toDouble(), 20);
    const QList<QString> txIds = diff.value("production_transactions").keys();
    EXPECT_EQ(QSet<QString>(txIds.begin(), txIds.end()), held.transactions);
    for (const QJsonObject& t : diff.value("production_transactions")) {
        EXPECT_EQ(t["factor"].toDouble(), 20);
        EXPECT_DOUBLE_EQ(t["bcm"].toDouble(), t["loads"].toDouble() * 20);
    }
    // One record for two calls: a restatement that found nothing to change writes none.
    ASSERT_EQ(diff.value("factor_restatements").size(), 1);
    const QJsonObject record = diff.value("factor_restatements").first();
    EXPECT_EQ(record["reason"].toString(), "Agreed at the morning meeting");
    EXPECT_EQ(record["shift_id"].toString(), running_);
    EXPECT_EQ(record["machine_factor_id"].toString(), coal_);
    EXPECT_EQ(record["lines_restated"].toInt(), held.lines.size());
    EXPECT_FALSE(record["restated_by"].isNull());
    EXPECT_EQ(heldOn18(sentUp_).lines, sentUp.lines) << "the shift sent up is as it was";
    const Answer readBack = be_->get("/rest/v1/factor_restatements?select=reason", admin_);
    ASSERT_EQ(readBack.status, 200) << readBack.body.constData();
    EXPECT_EQ(readBack.rows().size(), 1);

    // Nothing is left on the old figure.
    const Dump settled = dump();
    // The lines now stand at 20, equal to the figure, so a repeat finds nothing and must not add a
    // second record either.
    const Answer again = restate(coal_, "Once more", running_);
    ASSERT_EQ(again.status, 200) << again.body.constData();
    EXPECT_EQ(again.json()["lines_restated"].toInt(), 0);
    EXPECT_EQ(again.json()["transactions_restated"].toInt(), 0);
    EXPECT_TRUE(changed(settled, dump()).isEmpty());
    EXPECT_TRUE(preview(coal_, admin_).rows().isEmpty());
}

// The figure is raised first so that there is something to restate; otherwise unchanged tables
// would prove nothing about the refusals.
TEST_F(Restatement, BadInputAndOtherPeoplesFiguresChangeNothing) {
    raiseCoalTo(20);
    const Dump before = dump();
    struct Case {
        const char* name;
        QString figure;
        QString reason;
        QString at;
        int status;
        QString sentence;
    };
    const QString basalt = demoId("machine factor|BPIT-AD01|coal");
    const Case cases[] = {
        {"a blank reason", coal_, "   ", "2026-03-05T08:41:00.000Z", 400,
         "A restatement needs a reason, so nothing was restated."},
        {"an unreadable moment", coal_, "Agreed", "this morning", 400,
         "The moment of the restatement could not be read, so nothing was restated."},
        {"another organisation's figure", basalt, "Agreed", "2026-03-05T08:41:00.000Z", 400,
         "No machine figure of your organisation has that id, so nothing was restated."},
        {"no figure at all", "not-an-id", "Agreed", "2026-03-05T08:41:00.000Z", 400,
         "No machine figure of your organisation has that id, so nothing was restated."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Answer a = restate(k.figure, k.reason, running_, k.at);
        EXPECT_EQ(a.status, k.status) << a.body.constData();
        EXPECT_EQ(a.json()["message"].toString(), k.sentence);
    }
    // The preview answers a foreign figure with an empty list, where the restatement refuses it
    // with a sentence.
    const Answer other = preview(basalt, admin_);
    ASSERT_EQ(other.status, 200) << other.body.constData();
    EXPECT_TRUE(other.rows().isEmpty()) << "another organisation's figure is unknown";

    // A clerk holds no masterdata.manage at North Pit.
    for (const Answer& a : {preview(coal_, be_->token("clerk@kestrel.test")),
                            rpc("restate_machine_factor",
                                {{"p_machine_factor_id", coal_}, {"p_reason", "Agreed"}, {"p_shift_id", running_},
                                 {"p_at", "2026-03-05T08:41:00.000Z"}},
                                be_->token("clerk@kestrel.test"))}) {
        EXPECT_EQ(a.code(), "42501") << a.body.constData();
        EXPECT_EQ(a.json()["message"].toString(), "Not allowed: this needs masterdata.manage at NPIT.");
    }
    // One comparison at the end covers all the refused calls above, the clerk's included.
    EXPECT_TRUE(changed(before, dump()).isEmpty());
}

}  // namespace
}  // namespace qrd::test
