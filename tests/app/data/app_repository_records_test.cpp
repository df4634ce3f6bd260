/*
 * Exercises AppRepository's typed record calls (upsert, remove, getLocal, get, call) against a
 * SQLite mirror in a temporary directory and a fake remote that records what it is sent and fails
 * on demand. The repository is one static instance, so the fixture configures it before each test
 * and closes it after. Writes are checked in the record handed back, in the mirror's table and in
 * the fake's lists. Reads are checked against fixed lists and against a small in-memory evaluator
 * fed the same Query objects. The last test reopens the repository over the same directory to see
 * what opening does with waiting requests.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/records/device.h"
#include "app/records/site.h"
#include "brick/registry.h"
#include "fakes/fake_remote_provider.h"
#include "support/await_future.h"
#include "support/sqlite_dump.h"
#include "support/test_repository.h"

using namespace qrd;
using qrd::testing::awaitResult;
using qrd::testing::awaited;
using qrd::testing::count;

namespace {

// Leaves primaryKey and timezone unset: upsert then has to find the row by id, and the null tests
// need sites without a time zone. The code is the id in capitals, so "b" is found by code "B".
Site site(const QString& id, const QString& name, qint64 dayStart = 6) {
    Site s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.code = id.toUpper();
    s.name = name;
    s.dayStartHour = dayStart;
    s.shiftHours = 12;
    s.isActive = true;
    s.planCoalUnit = PlanCoalUnit::tonnes;
    // A fixed instant, so that a stored record can be compared exactly after its round trip
    // through the mirror.
    s.updatedAt = Instant::utc(2026, 9, 1, 6, 30);
    return s;
}

// Holds the directory and the fake remote for one test. TearDown closes the repository before the
// members are destroyed, so the store files are closed before their directory goes. The fake is
// shared with the repository, so a flag set on remote_ in the middle of a test takes effect on the
// next call.
class RepositoryRecords : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();

    // Without a remote the provider is null but the directory stays the same, so close() followed
    // by configure(false) opens the same files again. The close() must come first, since configure
    // leaves an open instance as it is.
    void configure(bool withRemote = true) {
        AppRepository::configure(qrd::testing::testRepositorySetup(dir_.path(), withRemote ? remote_ : nullptr));
    }
    void SetUp() override { configure(); }
    void TearDown() override { AppRepository::close(); }

    AppRepository& repo() { return AppRepository::instance(); }
    // Counts by plain SQL on the mirror's connection, past getLocal and its cache, so it shows
    // what the table really holds. The table name is pasted into the text, as SQL cannot bind an
    // identifier; pass fixed names only.
    qint64 rows(const char* table) {
        return count(repo().mirrorDb(), QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(QLatin1String(table)));
    }
};

TEST_F(RepositoryRecords, AnUpsertLandsOnTheRowOfItsKey) {
    const Site first = awaitResult(repo().upsert(site("s1", "North pit")));
    ASSERT_TRUE(first.primaryKey.has_value());
    Site copy = site("s1", "North pit, renamed", 7);  // a copy: same id, no mirror key
    const Site second = awaitResult(repo().upsert(copy));
    // An equal mirror key and a row count of one together show that the second write updated the
    // first row and added none.
    EXPECT_EQ(second.primaryKey, first.primaryKey);
    EXPECT_EQ(rows("Site"), 1);

    const auto all = repo().getLocal<Site>();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].name, QStringLiteral("North pit, renamed"));
    EXPECT_EQ(all[0].dayStartHour, 7);
    EXPECT_EQ(all[0].planCoalUnit, PlanCoalUnit::tonnes);
    EXPECT_EQ(all[0].updatedAt, Instant::utc(2026, 9, 1, 6, 30));
    EXPECT_EQ(all[0].primaryKey, first.primaryKey);
}

TEST_F(RepositoryRecords, AnUpsertIsSentAfterTheMirrorTookIt) {
    awaitResult(repo().upsert(site("s1", "North pit")));
    ASSERT_EQ(remote_->upserts.size(), 1);
    // The backend's table name is "sites" while the mirror's is "Site"; isActive likewise travels
    // as "active".
    EXPECT_EQ(remote_->upserts[0].first, QStringLiteral("sites"));
    const QJsonObject sent = remote_->upserts[0].second;
    EXPECT_EQ(sent.value("id").toString(), QStringLiteral("s1"));
    EXPECT_TRUE(sent.value("active").toBool());
    EXPECT_FALSE(sent.contains("updated_at"));  // the backend's own column
}

TEST_F(RepositoryRecords, AFailedSendStillCountsAsStored) {
    remote_->failSends = true;
    const Site stored = awaitResult(repo().upsert(site("s1", "North pit")));
    // A result with a mirror key means that the mirror took the row. It says nothing about the
    // backend, which failed here.
    EXPECT_TRUE(stored.primaryKey.has_value());
    EXPECT_EQ(rows("Site"), 1);
}

TEST_F(RepositoryRecords, RecordsTheBackendAloneChangesAreRefused) {
    Device d;
    d.id = QStringLiteral("d1");
    // The refusal comes out of the call itself, not out of a future, so nothing is awaited. The
    // two checks below show that neither the mirror nor the remote was touched.
    EXPECT_THROW(repo().upsert(d), StateError);
    EXPECT_THROW(repo().remove(d), StateError);
    EXPECT_EQ(rows("Device"), 0);
    EXPECT_TRUE(remote_->upserts.isEmpty());
}

TEST_F(RepositoryRecords, LocalReadsSelectOrderAndLimit) {
    for (auto [id, name, start] : {std::tuple{"a", "Alpha", 6}, {"b", "Bravo", 7}, {"c", "Charlie", 8}}) {
        awaitResult(repo().upsert(site(id, name, start)));
    }
    auto names = [](const QList<Site>& list) {
        QStringList out;
        for (const auto& s : list) out << s.name;
        return out;
    };
    EXPECT_EQ(names(repo().getLocal<Site>(Query().eq("dayStartHour", 7))), QStringList{"Bravo"});
    // The false asks for descending order, so Charlie comes before Alpha whatever the order of the
    // listed ids.
    EXPECT_EQ(names(repo().getLocal<Site>(Query().in("id", {"a", "c"}).order("name", false))),
              (QStringList{"Charlie", "Alpha"}));
    // The filter keeps Bravo (7) and Charlie (8), the order puts Bravo first, and only then does
    // the limit cut to one row.
    EXPECT_EQ(names(repo().getLocal<Site>(
                  Query().where_("dayStartHour", Condition::Op::greaterOrEqual, 7).order("id").limitTo(1))),
              QStringList{"Bravo"});
    // The value is compared as text and no site has that name. Were it pasted into the SQL, the OR
    // would select all three.
    EXPECT_EQ(names(repo().getLocal<Site>(Query().eq("name", "x' OR 1=1 --"))), QStringList{});
    EXPECT_EQ(names(awaitResult(repo().get<Site>(ReadPolicy::localOnly))), (QStringList{"Alpha", "Bravo", "Charlie"}));
    // A field name cannot be a bound value, so a text that is no field of the record raises
    // StateError.
    EXPECT_THROW(repo().getLocal<Site>(Query().eq("name; DROP TABLE Site", 1)), StateError);
    EXPECT_EQ(remote_->fetches, 0);
}

// A shape is what decides the SQL text: the fields, operators, ordering and number of marks, but
// not the values. Two reads of one shape share a prepared select, so the danger is a second read
// answering with the first one's values. The cases therefore check the rows as well as the count
// of selects.
TEST_F(RepositoryRecords, AReadOfAShapeMetBeforeBuildsNoSelectAndBindsItsOwnValues) {
    for (auto [id, name] : {std::pair{"a", "Alpha"}, {"b", "Bravo"}, {"c", "Charlie"}, {"d", "Delta"}, {"e", "Echo"}})
        awaitResult(repo().upsert(site(id, name)));
    auto names = [](const QList<Site>& list) {
        QStringList out;
        for (const auto& s : list) out << s.name;
        return out;
    };
    // Each row: a read, what it gives, and whether its shape is new.
    struct Case {
        Query query;
        QStringList names;
        bool built;
    };
    // The order of the cases matters: one marked false relies on an earlier one having prepared
    // its shape. Code "D" reuses the select made for "B", while adding an order by name needs a
    // new one. A list of one value and an empty list each have a shape of their own.
    const Case cases[] = {
        {Query(), {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}, true},
        {Query(), {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}, false},
        {Query().eq("code", "B"), {"Bravo"}, true},
        {Query().eq("code", "D"), {"Delta"}, false},
        {Query().eq("code", "D").order("name"), {"Delta"}, true},
        // Three and four values share the four marks of one statement.
        {Query().in("code", {"A", "C", "E"}), {"Alpha", "Charlie", "Echo"}, true},
        {Query().in("code", {"B", "C", "D", "E"}), {"Bravo", "Charlie", "Delta", "Echo"}, false},
        {Query().in("code", {"E"}), {"Echo"}, true},
        {Query().in("code", {"A"}), {"Alpha"}, false},
        {Query().in("code", {}), {}, true},
        {Query().where_("code", Condition::Op::isNull), {}, true},
        {Query().order("name", false).limitTo(2), {"Echo", "Delta"}, true},
        {Query().order("name", false).limitTo(2), {"Echo", "Delta"}, false},
    };
    for (const Case& c : cases) {
        // Both counters run on from read to read, so each case compares the difference and not the
        // total.
        const std::size_t before = repo().selectsPrepared();
        const qint64 read = repo().rowsRead();
        EXPECT_EQ(names(repo().getLocal<Site>(c.query)), c.names) << c.names.join(",").toStdString();
        EXPECT_EQ(repo().selectsPrepared() - before, c.built ? 1u : 0u) << c.names.join(",").toStdString();
        // The rows read must equal the rows returned, which shows that filters and limits work
        // inside SQL. With a limit of 2 over five sites, two rows are read, not five.
        EXPECT_EQ(repo().rowsRead() - read, c.names.size());
    }
    // A reset mirror prepares its selects again, on the new connection.
    AppRepository::resetLocalCache();
    // The first case already prepared this plain select, so without the reset the difference below
    // would be 0 instead of 1.
    const std::size_t before = repo().selectsPrepared();
    EXPECT_TRUE(repo().getLocal<Site>().isEmpty());
    EXPECT_EQ(repo().selectsPrepared() - before, 1u);
}

// A plain reading of a query over records in memory, to hold the mirror's
// answers against: SQL's rules for absent values (no test but the null
// checks and `IS NOT` holds on them; they sort first), rows in the order
// they were stored unless ordered.
QVariant fieldOf(const Site& s, const QString& field) {
    if (field == u"id") return s.id;
    if (field == u"code") return s.code;
    if (field == u"name") return s.name;
    // An absent time zone becomes an invalid QVariant, whose isNull() is true; holds and plainRead
    // recognise absence by that.
    if (field == u"timezone") return s.timezone ? QVariant(*s.timezone) : QVariant();
    if (field == u"dayStartHour") return s.dayStartHour;
    if (field == u"shiftHours") return s.shiftHours;
    // A field missing from this list fails the test but still returns a null value, so the
    // evaluator carries on. A query on a new field needs a line here first.
    ADD_FAILURE() << "no field " << field.toStdString();
    return {};
}

// Tells whether one record meets one condition, in two stages. The first switch settles the
// operators that have an answer for an absent value; after it an absent value fails everything
// else, and the second switch compares real values. With no time zone, notEquals "UTC" holds but
// equals "UTC" does not.
bool holds(const Site& s, const Condition& c) {
    using Op = Condition::Op;
    const QVariant v = fieldOf(s, c.field);
    auto same = [&](const QVariant& x) { return QVariant::compare(v, x) == QPartialOrdering::Equivalent; };
    switch (c.op) {
        case Op::isNull: return v.isNull();
        case Op::notNull: return !v.isNull();
        case Op::notEquals: return v.isNull() || !same(c.value);
        default: break;
    }
    // Must stay below the first switch: placed above it, isNull could never hold, and notEquals
    // would lose the records without a value.
    if (v.isNull()) return false;
    // For Op::in the condition's value is a list, so this result goes unused and each member is
    // compared through same instead.
    const QPartialOrdering o = QVariant::compare(v, c.value);
    switch (c.op) {
        case Op::in: {
            const QVariantList list = c.value.toList();
            // Over an empty list any_of is false, so an empty list selects no record.
            return std::any_of(list.begin(), list.end(), same);
        }
        case Op::equals: return o == QPartialOrdering::Equivalent;
        // QVariant::compare may also answer Unordered, which meets none of these tests and so
        // leaves the record out.
        case Op::less: return o == QPartialOrdering::Less;
        case Op::lessOrEqual: return o == QPartialOrdering::Less || o == QPartialOrdering::Equivalent;
        case Op::greater: return o == QPartialOrdering::Greater;
        case Op::greaterOrEqual: return o == QPartialOrdering::Greater || o == QPartialOrdering::Equivalent;
        default: return false;
    }
}

// Works out the expected ids in SQL's order: filter, sort, then limit. The list is taken by value
// because it is cut and sorted here. Conditions are joined by AND, and a query without any keeps
// every record, since all_of over nothing is true.
QStringList plainRead(QList<Site> sites, const Query& query) {
    sites.removeIf([&](const Site& s) {
        return !std::all_of(query.where.begin(), query.where.end(), [&](const Condition& c) { return holds(s, c); });
    });
    // The sort has to be stable: records that tie on every ordering, or a query with no ordering,
    // must keep the order in which they were stored.
    std::stable_sort(sites.begin(), sites.end(), [&](const Site& a, const Site& b) {
        for (const OrderBy& o : query.orderBy) {
            const QVariant x = fieldOf(a, o.field), y = fieldOf(b, o.field);
            // When just one side is absent, it goes first in ascending order and last in
            // descending order.
            if (x.isNull() != y.isNull()) return x.isNull() == o.ascending;
            // Here both sides are absent, which is a tie, so the next ordering decides.
            if (x.isNull()) continue;
            const QPartialOrdering c = QVariant::compare(x, y);
            if (c == QPartialOrdering::Equivalent) continue;
            // Descending by name, "Pit D" against "Pit A" compares as Greater; false == false
            // gives true, and D goes first.
            return (c == QPartialOrdering::Less) == o.ascending;
        }
        return false;
    });
    QStringList ids;
    for (const Site& s : sites) ids << s.id;
    // Tests whether a limit was set, not its size, so a limit of 0 gives an empty list instead of
    // all the ids.
    if (query.limit) ids = ids.mid(0, *query.limit);
    return ids;
}

// Runs each query through the mirror and through plainRead and expects the same ids in the same
// order. The seven sites share hours and time zones on purpose, so that orderings meet ties and
// absent values.
TEST_F(RepositoryRecords, EveryShapeOfReadGivesTheRowsAPlainReadingOfItsQueryGives) {
    using Op = Condition::Op;
    QList<Site> sites;
    for (auto [id, tz, start, hours] : {std::tuple{"a", "Africa/Johannesburg", 6, 12}, {"b", "", 7, 8},
                                        {"c", "UTC", 8, 12}, {"d", "", 6, 8}, {"e", "UTC", 9, 12},
                                        {"f", "Africa/Johannesburg", 7, 12}, {"g", "", 5, 8}}) {
        Site s = site(id, QStringLiteral("Pit ") + QString::fromLatin1(id).toUpper());
        // *tz is the first character of the text, so the field is set only where there is text and
        // otherwise stays absent.
        if (*tz) s.timezone = QString::fromLatin1(tz);
        s.dayStartHour = start;
        s.shiftHours = hours;
        sites << s;
    }
    // Stored out of order of their names, so that the mirror's own order shows.
    for (int i : {3, 0, 6, 2, 5, 1, 4}) awaitResult(repo().upsert(sites[i]));
    // Must list the sites in the same order as the loop above stores them, here d, a, g, c, f, b,
    // e, because plainRead settles ties by it.
    const QList<Site> stored{sites[3], sites[0], sites[6], sites[2], sites[5], sites[1], sites[4]};

    const Query queries[] = {
        Query(),
        Query().eq("code", "C"),
        Query().eq("timezone", "UTC"),
        Query().where_("timezone", Op::notEquals, "UTC"),
        Query().where_("dayStartHour", Op::notEquals, 7),
        Query().in("code", {"B"}),
        Query().in("code", {"B", "F"}),
        Query().in("code", {"A", "C", "G"}),
        Query().in("code", {"B", "D", "F", "G"}),
        Query().in("code", {"A", "C", "E", "F", "G"}),
        Query().in("code", {"Z"}),
        Query().in("code", {}),
        Query().where_("timezone", Op::isNull),
        Query().where_("timezone", Op::notNull),
        Query().where_("dayStartHour", Op::less, 7),
        Query().where_("dayStartHour", Op::lessOrEqual, 7),
        Query().where_("dayStartHour", Op::greater, 7),
        Query().where_("dayStartHour", Op::greaterOrEqual, 7),
        Query().where_("dayStartHour", Op::greaterOrEqual, 6).where_("dayStartHour", Op::less, 9),
        // Values after a padded list must land on their own marks.
        Query().in("code", {"A", "B", "C"}).eq("shiftHours", 12),
        Query().in("code", {"A", "C", "E", "F", "G"}).where_("dayStartHour", Op::greater, 6).order("name", false),
        Query().in("dayStartHour", {6, 7, 5}).in("code", {"A", "B", "D", "F", "G"}).eq("shiftHours", 8),
        Query().where_("timezone", Op::isNull).in("code", {"B", "D", "G", "A", "C"}).where_("dayStartHour",
                                                                                            Op::lessOrEqual, 6),
        Query().in("code", {}).eq("shiftHours", 12),
        Query().order("dayStartHour").order("name", false),
        Query().order("timezone").order("id"),
        Query().order("shiftHours", false).order("id").limitTo(3),
        Query().in("code", {"A", "C", "D"}).order("id", false).limitTo(2),
        Query().where_("timezone", Op::notNull).limitTo(2),
        Query().limitTo(0),
    };
    for (const Query& q : queries) {
        // For example, ordering by dayStartHour and then by name descending gives g (5), d and a
        // (6), f and b (7), c (8), e (9). The query with two lists and shiftHours 8 gives d, g, b,
        // which is the stored order.
        const QStringList plain = plainRead(stored, q);
        for (int pass = 0; pass < 2; ++pass) {  // the second on the statement kept for the shape
            QStringList read;
            for (const Site& s : repo().getLocal<Site>(q)) read << s.id;
            // The pointer difference is the query's index in the array, which names the failing
            // one.
            EXPECT_EQ(read, plain) << "query " << (&q - queries) << ", pass " << pass;
        }
    }
}

TEST_F(RepositoryRecords, AReadByKeyIsAnsweredByTheCacheUntilTheMirrorIsReset) {
    awaitResult(repo().upsert(site("s1", "North pit")));
    // Behind the repository's back: only the cache still knows the row.
    repo().mirrorDb().exec(QStringLiteral("DELETE FROM Site"));
    // A condition on the id is answered from the cache although the table is empty; the read below
    // has no key and so goes to the table.
    EXPECT_EQ(repo().getLocal<Site>(Query().eq("id", "s1")).size(), 1);
    EXPECT_EQ(repo().getLocal<Site>().size(), 0);
    // The reset has to drop the cache along with the mirror, or the read by id would still find
    // the deleted row.
    AppRepository::resetLocalCache();
    EXPECT_EQ(repo().getLocal<Site>(Query().eq("id", "s1")).size(), 0);
}

TEST_F(RepositoryRecords, AwaitRemoteStoresTheServersRowsAndPassesOnItsFailure) {
    // The fake's rows are kept under the backend's table name and use its column names. This one
    // has neither a time zone nor updated_at, and still has to read as a Site.
    remote_->rows["sites"] = {QJsonObject{{"id", "s9"}, {"org_id", "o"}, {"code", "S9"}, {"name", "South"},
                                          {"day_start_hour", 6}, {"shift_hours", 12}, {"active", true}}};
    const auto got = awaitResult(repo().get<Site>(ReadPolicy::awaitRemote));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].name, QStringLiteral("South"));
    // A mirror key on the result shows that the row was stored before it was handed back.
    EXPECT_TRUE(got[0].primaryKey.has_value());
    EXPECT_EQ(repo().getLocal<Site>().size(), 1);

    remote_->failReads = true;
    // Awaits the future itself and not its result, so that the exception is raised by
    // waitForFinished inside EXPECT_THROW. The isFinished check comes first, as waiting on an
    // unfinished future could block the test.
    auto f = awaited(repo().get<Site>(ReadPolicy::awaitRemote));
    ASSERT_TRUE(f.isFinished());
    EXPECT_THROW(f.waitForFinished(), std::runtime_error);
}

// get without a policy fetches only while the mirror has no rows. The failed first fetch stores
// nothing, so the second read asks again; the third finds the stored row and the count stays at 2.
TEST_F(RepositoryRecords, AwaitRemoteWhenNoneExistAsksOnlyWhenTheMirrorHasNone) {
    remote_->failReads = true;
    EXPECT_TRUE(awaitResult(repo().get<Site>()).isEmpty());  // a failure gives an empty list
    EXPECT_EQ(remote_->fetches, 1);

    remote_->failReads = false;
    remote_->rows["sites"] = {QJsonObject{{"id", "s9"}, {"org_id", "o"}, {"code", "S9"}, {"name", "South"},
                                          {"day_start_hour", 6}, {"shift_hours", 12}, {"active", true}}};
    EXPECT_EQ(awaitResult(repo().get<Site>()).size(), 1);
    EXPECT_EQ(remote_->fetches, 2);
    EXPECT_EQ(awaitResult(repo().get<Site>()).size(), 1);  // now the mirror answers
    EXPECT_EQ(remote_->fetches, 2);
}

TEST_F(RepositoryRecords, ADeleteRemovesTheRowAndTellsTheBackend) {
    const Site s = awaitResult(repo().upsert(site("s1", "North pit")));
    EXPECT_TRUE(awaitResult(repo().remove(s)));
    EXPECT_EQ(rows("Site"), 0);
    // A read by id can be answered from the cache, so this shows that remove cleared the row there
    // as well as in the table.
    EXPECT_TRUE(repo().getLocal<Site>(Query().eq("id", "s1")).isEmpty());
    ASSERT_EQ(remote_->removes.size(), 1);
    EXPECT_EQ(remote_->removes[0].second.toString(), QStringLiteral("s1"));

    EXPECT_FALSE(awaitResult(repo().remove(s)));  // the mirror no longer held it
    // The record still carries the mirror key of the deleted row.
    awaitResult(repo().upsert(s));
    remote_->refuseRemoves = true;
    // False has a second meaning here: the backend refused. The row has left the mirror all the
    // same, so a caller cannot take false to mean that it is still there.
    EXPECT_FALSE(awaitResult(repo().remove(s)));
    EXPECT_EQ(rows("Site"), 0);
}

TEST_F(RepositoryRecords, WatchersHearEveryWrite) {
    // The spy has to exist before the first write to catch its signal. Two writes give two
    // signals, each carrying the mirror's table name.
    QSignalSpy changed(&repo().events(), &MirrorEvents::tableChanged);
    const Site s = awaitResult(repo().upsert(site("s1", "North pit")));
    awaitResult(repo().remove(s));
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toString(), QStringLiteral("Site"));
}

TEST_F(RepositoryRecords, ProcedureCallsReachTheBackendAndFailWithoutOne) {
    remote_->callAnswer = QJsonValue(42);
    EXPECT_EQ(awaitResult(repo().call(QStringLiteral("preview"), {{"p", 1}})), QJsonValue(42));
    EXPECT_TRUE(awaitResult(repo().callQueued(QStringLiteral("close"), {{"p", 2}})).wasTaken());
    ASSERT_EQ(remote_->calls.size(), 2);
    // The fake lists calls in the order they came; its queued flag tells callQueued from call.
    EXPECT_EQ(remote_->calls[0].procedure, QStringLiteral("preview"));
    EXPECT_FALSE(remote_->calls[0].queued);
    EXPECT_EQ(remote_->calls[1].params.value("p").toInt(), 2);
    EXPECT_TRUE(remote_->calls[1].queued);

    // Needed because configure does nothing while an instance is open, and the fake remote would
    // stay in use.
    AppRepository::close();
    configure(false);
    EXPECT_THROW(awaited(repo().call(QStringLiteral("preview"), {})).waitForFinished(), StateError);
    EXPECT_THROW(awaited(repo().callQueued(QStringLiteral("close"), {})).waitForFinished(), StateError);
}

TEST_F(RepositoryRecords, WithoutABackendWritesStayLocal) {
    AppRepository::close();
    configure(false);
    const Site s = awaitResult(repo().upsert(site("s1", "North pit")));
    EXPECT_TRUE(s.primaryKey.has_value());
    EXPECT_TRUE(awaitResult(repo().get<Site>()).size() == 1);
    EXPECT_TRUE(awaitResult(repo().remove(s)));
    // With no remote and an empty mirror, the default policy gives an empty list; only
    // awaitRemote, which has to have the backend, raises StateError.
    EXPECT_TRUE(awaitResult(repo().get<Site>()).isEmpty());
    EXPECT_THROW(awaited(repo().get<Site>(ReadPolicy::awaitRemote)).waitForFinished(), StateError);
}

}  // namespace

// The program can end after a write's queue row reached the disk and before
// its mirror row did; the next start puts the row back into the mirror, so
// the capture shows again (and counts, as a load number does) while its
// write still waits.
TEST_F(RepositoryRecords, AtOpenTheMirrorTakesBackRowsOnlyTheQueueHolds) {
    const Site kept = awaitResult(repo().upsert(site("s-kept", "North pit")));
    ASSERT_TRUE(kept.primaryKey.has_value());
    // Closing makes the configure below open the stores again, and it is at opening that waiting
    // rows are taken back.
    AppRepository::close();

    // The bodies are built with the registered mapping for Site, so they have the form of real
    // writes and can be read back as rows.
    const auto& adapter = brick::supabaseMappings().get<Site>();
    // One record is written as a bare object and several as an array, so both forms of body are
    // met.
    auto bodyOf = [&adapter](const QList<Site>& rows) {
        QJsonArray out;
        for (const Site& s : rows) out.append(adapter.toSupabase(s));
        const QJsonDocument doc = rows.size() == 1 ? QJsonDocument(out[0].toObject()) : QJsonDocument(out);
        return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    };
    auto request = [](const QString& method, const QString& table, const QVariant& body) {
        return QVariantMap{{QStringLiteral("method"), method},
                           {QStringLiteral("url"), qrd::testing::kTestBackendUrl + "/rest/v1/" + table},
                           {QStringLiteral("target"), table},
                           {QStringLiteral("body"), body}};
    };
    // Of these requests only the first two put rows back: s-lost from the first, s-two and s-three
    // from the second.
    QList<QVariantMap> waiting{
        request("POST", "sites", bodyOf({site("s-lost", "South pit")})),
        request("POST", "sites", bodyOf({site("s-two", "East pit"), site("s-three", "West pit")})),
        // A newer copy of a row the mirror holds: the mirror's stays.
        request("POST", "sites", bodyOf({site("s-kept", "North pit, renamed")})),
        // Neither an update by filter, a delete, a call nor a body that
        // does not read as a row puts anything back.
        request("PATCH", "sites", bodyOf({site("s-patched", "Patched pit")})),
        request("DELETE", "sites", QVariant()),
        request("POST", "rpc:end_machine_hour", QStringLiteral("{\"p_shift_id\":\"x\"}")),
        request("POST", "sites", QStringLiteral("{\"id\":\"s-bare\"}")),
        request("POST", "sites", QStringLiteral("not json")),
    };
    fakes::FakeOfflineQueue* queue = nullptr;
    RepositorySetup s = qrd::testing::testRepositorySetup(dir_.path(), remote_);
    // Called while configure runs. The waiting requests are filled in before the queue is
    // returned, so the repository finds them as it opens. The lambda holds references to queue and
    // waiting, which must outlive that call.
    s.makeQueue = [&](DatabaseFactory& f, const QString& path) {
        auto made = qrd::testing::fakeQueueInto(queue)(f, path);
        queue->waiting = waiting;
        return made;
    };
    AppRepository::configure(s);

    QStringList names;
    for (const Site& row : repo().getLocal<Site>(Query().order(QStringLiteral("id"), true))) names << row.id + ':' + row.name;
    // s-kept has its old name, so the mirror's copy won over the queued one. By id, "s-three"
    // sorts before "s-two".
    EXPECT_EQ(names, (QStringList{"s-kept:North pit", "s-lost:South pit", "s-three:West pit", "s-two:East pit"}));
}
