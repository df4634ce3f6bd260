// The audit controller over a scripted source: overlapping loads and their
// failures, the window and its steps, the lists, notes, shared previews and
// restores with the rights as they are when restoring. The pits' clock
// reads 10:40 on Thursday 5 March 2026 (UTC+2) unless a test moves it.
#include "app/modules/audit/controllers/audit_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QPromise>
#include <deque>

#include "app/core/reactive/guard.h"
#include "app/core/state_error.h"
#include "app/data/services/auth_service.h"
#include "app/modules/audit/bindings/audit_binding.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/core/perf.h"
#include "app/data/app_repository.h"
#include "fakes/fake_http_client.h"
#include "support/log_capture.h"
#include "support/test_repository.h"
#include <QTemporaryDir>
#include "support/fixed_tz.h"

namespace qrd {
namespace {

// The two sites differ in rights: signIn() grants the restore permission at kN alone unless a test
// passes another set, so kS is where a signed-in user is turned away. Both are active in make().
const QString kN = QStringLiteral("site-north");
const QString kS = QStringLiteral("site-south");

// Every call is held until the test answers it.
class HeldAuditSource final : public AuditSource {
public:
    // One call waiting for its answer. The promise sits behind a shared_ptr because QPromise can
    // be moved but not copied, while QList copies its elements when it detaches.
    template <class T>
    struct Held {
        // The call's arguments as text, so a test compares them with a plain string list.
        QStringList args;
        std::shared_ptr<QPromise<T>> promise;
    };
    // Entries stay in call order and are not removed once answered, so reads[1] remains the second
    // read for the whole test. The indexes used below rest on that.
    QList<Held<QList<AuditFinding>>> reads;
    QList<Held<void>> notes;
    QList<Held<QList<AuditRefusedRow>>> previews;
    QList<Held<AuditRestore>> restores;

    // Records the call and returns a future that stays unfinished. start() comes before the future
    // is handed out, so the caller sees a running computation, and nothing is delivered until
    // answer() or fail() finishes the promise.
    template <class T>
    static QFuture<T> hold(QList<Held<T>>& into, QStringList args) {
        auto p = std::make_shared<QPromise<T>>();
        p->start();
        into.append({std::move(args), p});
        return p->future();
    }
    QFuture<QList<AuditFinding>> findings(const Instant& from, const Instant& to) override {
        // Only the local calendar day of each bound is recorded. The tests compare windows by day
        // and do not notice a change in the time of day of a bound.
        return hold(reads, {from.toLocal().date().toString(Qt::ISODate), to.toLocal().date().toString(Qt::ISODate)});
    }
    QFuture<void> explain(const QString& key, const QString& note, const QString& orgId,
                          const QString& siteId) override {
        // The order of these four matters to the tests: args[2] is read as the organisation id.
        return hold(notes, {key, note, orgId, siteId});
    }
    QFuture<QList<AuditRefusedRow>> preview(const QStringList& ids) override { return hold(previews, ids); }
    QFuture<AuditRestore> restore(const QStringList& ids) override { return hold(restores, ids); }

    // Each answer is heard at once: the continuations on the UI thread run.
    static void settle() {
        // Several passes, so that a continuation which queues another one while it runs has that
        // one delivered too before the test goes on to its expectations.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    template <class T, class V>
    static void answer(Held<T>& h, V value) {
        // The result has to be added before finish(), because a finished promise takes no more
        // results.
        h.promise->addResult(std::move(value));
        h.promise->finish();
        settle();
    }
    // QPromise<void> has no result to add, so notes need this overload; finishing is the whole
    // answer.
    static void answer(Held<void>& h) {
        h.promise->finish();
        settle();
    }
    template <class T>
    static void fail(Held<T>& h, const QString& why = QStringLiteral("Connection refused")) {
        // The exception travels inside the future and is thrown again by waitForFinished() or
        // result(), which is how the tests below see a TransportError come out of a call that
        // itself returned normally.
        h.promise->setException(std::make_exception_ptr(TransportError(TransportError::Kind::socket, why)));
        h.promise->finish();
        settle();
    }
};

// A finding that is open, because no note is set, and dated 4 March, the day before the fixture's
// clock. The defaults give a minor one on the figures tab, so a test names just what it depends
// on.
AuditFinding finding(const QString& key, const QString& site, AuditTab tab = AuditTab::figures,
                     const QString& code = QStringLiteral("loads_without_hours"), bool serious = false) {
    AuditFinding f;
    f.key = key;
    f.siteId = site;
    f.tab = tab;
    f.code = code;
    f.severity = serious ? AuditSeverity::serious : AuditSeverity::minor;
    f.day = Instant::local(2026, 3, 4);
    f.at = Instant::local(2026, 3, 4, 9);
    return f;
}

// A finding of the one check that canRestore() accepts in these tests. Leaving out allIds means
// the data has no all_ids key at all, which differs from an empty array: preview() falls back to
// ids when the key is missing.
AuditFinding refused(const QString& key, const QString& site, QJsonArray ids,
                     QJsonValue allIds = QJsonValue(QJsonValue::Undefined)) {
    AuditFinding f = finding(key, site, AuditTab::process, QStringLiteral("refused_capture"), true);
    f.data.insert(QStringLiteral("ids"), ids);
    if (!allIds.isUndefined()) f.data.insert(QStringLiteral("all_ids"), allIds);
    return f;
}

// The default organisation differs from the "org-user" that tests sign in with, so an expectation
// on a filed note shows whether the site or the user supplied it.
Site siteRecord(const QString& id, const QString& code, bool active = true, const QString& org = "org-site") {
    Site s;
    s.id = id;
    s.code = code;
    s.name = code + QStringLiteral(" pit");
    s.isActive = active;
    s.orgId = org;
    return s;
}

// Supplies a controller whose source, clock, registry and session are all in the test's hands. The
// usual path is signIn() if rights matter, then loadedWith(), which uses up reads[0]; a later load
// in the test is therefore reads[1]. Member order counts: members are built from the top down and
// destroyed from the bottom up.
class AuditControllerTest : public ::testing::Test {
protected:
    // First, so the zone is set before clock_ is built as a local time and stays set until the
    // other members are gone.
    test::FixedTz tz_{"Africa/Johannesburg"};
    fakes::FakeHttpClient http_;  // before the registry, whose session service sends through it
    Registry registry_;
    // Both clock lambdas read this member when called, so assigning it moves the time for a
    // controller that already exists.
    QDateTime clock_ = QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime);
    std::shared_ptr<HeldAuditSource> source_ = std::make_shared<HeldAuditSource>();
    // Owned by registry_; null until the first signIn(), which is how a test gets a run without a
    // session service.
    AuthService* auth_ = nullptr;

    void SetUp() override {
        ShellPorts ports;
        ports.tickClock = false;
        ports.clock = [this] { return clock_; };
        registry_.put<ShellController>(std::make_unique<ShellController>(ports));
    }
    // The service is registered once, and later calls overwrite the user and the rights in place.
    // A test can therefore call it again to change rights under a living controller.
    void signIn(std::optional<QString> org, QSet<QString> approveAt = {kN}) {
        if (!auth_) {
            AuthSetup setup;
            setup.auth = &http_;
            auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        }
        AppUser u;
        u.id = "user-1";
        u.email = "manager@kestrel.test";
        u.fullName = "Mia Manager";
        u.orgId = org;
        auth_->user = u;
        SitePermissions bySite;
        // The organisation-wide entry is present but empty, so a restore right can come only from
        // the entries for single sites added below.
        bySite.insert(kOrgWide, {});
        for (const auto& s : approveAt) bySite.insert(s, {AuditController::kRestorePermission});
        auth_->permissionsBySite = bySite;
    }
    // Builds a controller without loading it. The three sites are set by hand, and they stay
    // because load() leaves them alone when no repository is configured. The closed one is there
    // to show that the summary passes it over.
    std::unique_ptr<AuditController> make() {
        AuditSeams s;
        s.source = source_;
        s.registry = &registry_;
        s.clock = [this] { return clock_; };
        auto c = std::make_unique<AuditController>(s);
        c->sites = QList<Site>{siteRecord(kN, "NPIT"), siteRecord("site-closed", "CPIT", false), siteRecord(kS, "SPIT")};
        return c;
    }
    // A controller that has read `rows` once.
    std::unique_ptr<AuditController> loadedWith(QList<AuditFinding> rows) {
        auto c = make();
        c->load();
        // last() is the read that load() has just started; answering it also runs the
        // continuations, so the controller is settled when it is returned.
        HeldAuditSource::answer(source_->reads.last(), std::move(rows));
        return c;
    }
};

// ---- load ---------------------------------------------------------------------------

TEST_F(AuditControllerTest, TheFirstOfTwoQuickReadsIsDroppedEvenWhenItAnswersLast) {
    auto c = make();
    c->load();
    c->setPeriod(PerfPeriod::month);
    ASSERT_EQ(source_->reads.size(), 2);
    // 5 March 2026 is a Thursday, so its week starts on Monday the 2nd, while the month starts on
    // the 1st. The differing first days tell the two reads apart.
    EXPECT_EQ(source_->reads[0].args, (QStringList{"2026-03-02", "2026-03-05"}));
    EXPECT_EQ(source_->reads[1].args, (QStringList{"2026-03-01", "2026-03-05"}));
    // Answered in reverse order: the newer read ends the loading, and the older answer that
    // follows must not replace its findings.
    HeldAuditSource::answer(source_->reads[1], QList<AuditFinding>{finding("month", kN)});
    EXPECT_FALSE(c->loading());
    HeldAuditSource::answer(source_->reads[0], QList<AuditFinding>{finding("week", kN)});
    ASSERT_EQ(c->findings().size(), 1);
    EXPECT_EQ(c->findings()[0].key, "month");

    // Overtaken while the newer one runs: loading stays until the newer ends.
    c->setPeriod(PerfPeriod::week);
    c->setPeriod(PerfPeriod::year);
    HeldAuditSource::answer(source_->reads[2], QList<AuditFinding>{finding("week", kN)});
    EXPECT_TRUE(c->loading());
    EXPECT_EQ(c->findings()[0].key, "month");
    // The newest read ends loading even by failing. The findings of the overtaken week read were
    // dropped, so "month" is still what the list holds.
    HeldAuditSource::fail(source_->reads[3]);
    EXPECT_FALSE(c->loading());
    // The counter goes up once for each read started: the first load, then month, week and year.
    // An answer is matched against it to tell whether it was overtaken.
    EXPECT_EQ(c->_generation(), 4);
}

// The sentence depends on whether anything was read before. A failure with nothing loaded asks for
// a connection; a failure after a good read says that the last one is shown. A good read in
// between clears the error.
TEST_F(AuditControllerTest, AFailingReadSaysWhichSentenceAndKeepsTheOldFindings) {
    auto c = make();
    c->load();
    HeldAuditSource::fail(source_->reads[0]);
    EXPECT_EQ(c->error(), AuditController::kNeedsConnection);
    EXPECT_FALSE(c->loaded());
    c->load();
    HeldAuditSource::answer(source_->reads[1], QList<AuditFinding>{finding("a", kN)});
    EXPECT_EQ(c->error(), std::nullopt);
    EXPECT_TRUE(c->loaded());
    // The read time comes from the controller's clock, which is why it can be compared exactly.
    EXPECT_EQ(c->readAt(), Instant::local(2026, 3, 5, 10, 40));
    c->load();
    HeldAuditSource::fail(source_->reads[2]);
    EXPECT_EQ(c->error(), AuditController::kShowingLastRefresh);
    ASSERT_EQ(c->findings().size(), 1) << "the last good read stays";
    // A failed read that was overtaken changes nothing.
    c->load();
    c->load();
    HeldAuditSource::answer(source_->reads[4], QList<AuditFinding>{finding("b", kN)});
    // The older read fails after the newer one has succeeded. Were it not dropped, the page would
    // show an error beside findings that are up to date.
    HeldAuditSource::fail(source_->reads[3]);
    EXPECT_EQ(c->error(), std::nullopt);
    EXPECT_EQ(c->findings()[0].key, "b");
}

// Neither read is answered here, so the expectations also show that the sites are taken when
// load() starts, not when the findings arrive. With a repository the mirror replaces the whole
// list: three sites set by hand become the one that was written.
TEST_F(AuditControllerTest, SitesComeFromTheMirrorAndStayAsTheyAreWithoutARepository) {
    auto c = make();
    c->load();
    EXPECT_EQ(c->sites().size(), 3) << "no repository: left alone";
    QTemporaryDir dir;
    AppRepository::configure(testing::testRepositorySetup(dir.path()));
    // The write is waited for, since the load right after it has to find the row.
    AppRepository::instance().write(siteRecord("site-mirror", "MPIT")).waitForFinished();
    c->load();
    // Closed before the ASSERT below, which returns from the test on failure and would otherwise
    // leave the shared instance configured for the tests that follow.
    AppRepository::close();
    ASSERT_EQ(c->sites().size(), 1);
    EXPECT_EQ(c->sites()[0].code, "MPIT");
}

TEST_F(AuditControllerTest, TheTimingLineIsWrittenOnlyWhileTimingIsOn) {
    // The capture has to exist before the load, because the line is written while the read
    // completes.
    test::LogCapture log;
    auto c = loadedWith({finding("a", kN), finding("b", kS)});
    bool written = false;
    for (const auto& line : log.lines()) written = written || line.contains("audit week findings=2");
    // Compared with the switch itself, not with a fixed value, so the test holds whichever way
    // timing is set.
    EXPECT_EQ(written, Perf::enabled);
}

// A failed preview stays stored like a good one. Asking again returns the stored failure without a
// new call, and only a good read of the findings clears the way for a second attempt.
TEST_F(AuditControllerTest, PreviewsAreEmptiedOnlyByAGoodRead) {
    auto c = loadedWith({refused("r", kN, {"a"})});
    auto first = c->preview(c->findings()[0]);
    HeldAuditSource::fail(source_->previews[0]);
    EXPECT_TRUE(c->hasPreview("r"));
    c->load();
    HeldAuditSource::fail(source_->reads[1]);
    EXPECT_TRUE(c->hasPreview("r")) << "a failed read keeps the failed preview";
    auto again = c->preview(c->findings()[0]);
    EXPECT_EQ(source_->previews.size(), 1);
    EXPECT_THROW(again.waitForFinished(), TransportError);
    c->load();
    // The same finding comes back under the same key, so it is the read itself that empties the
    // store, not the finding's disappearance.
    HeldAuditSource::answer(source_->reads[2], QList<AuditFinding>{refused("r", kN, {"a"})});
    EXPECT_FALSE(c->hasPreview("r"));
    c->preview(c->findings()[0]);
    EXPECT_EQ(source_->previews.size(), 2);
}

// ---- window and steps -------------------------------------------------------------

TEST_F(AuditControllerTest, TodayTurnsAtTheDayStartHour) {
    auto c = make();
    struct Case {
        QTime time;
        QDate today;
    };
    // Half past five still belongs to 4 March, six o'clock sharp is already the 5th, and the
    // evening stays on the 5th. The middle case pins the boundary as inclusive.
    const Case cases[] = {{QTime(5, 30), QDate(2026, 3, 4)}, {QTime(6, 0), QDate(2026, 3, 5)},
                          {QTime(23, 59), QDate(2026, 3, 5)}};
    for (const auto& k : cases) {
        clock_ = QDateTime(QDate(2026, 3, 5), k.time, Qt::LocalTime);
        EXPECT_EQ(c->today(), Instant::localMidnight(k.today)) << k.time.toString().toStdString();
    }
}

// An empty anchor means the window follows today. From the week of 2 March, one step back reads
// Monday 23 February to Sunday 1 March, and one step forward returns to a window that is cut off
// at today, the 5th, instead of running to the end of the week.
TEST_F(AuditControllerTest, StepsGoBackAndForthButNeverPastToday) {
    auto c = make();
    EXPECT_FALSE(c->canStepForward());
    c->step(1);
    EXPECT_TRUE(source_->reads.isEmpty()) << "a window ending today cannot step forward";
    EXPECT_FALSE(c->anchor().has_value());
    const PerfWindow now = c->window();
    c->step(-1);
    EXPECT_EQ(source_->reads.last().args, (QStringList{"2026-02-23", "2026-03-01"}));
    EXPECT_TRUE(c->canStepForward());
    c->step(1);
    EXPECT_EQ(c->window().start(), now.start());
    EXPECT_EQ(source_->reads.last().args, (QStringList{"2026-03-02", "2026-03-05"}));
    c->step(-2);
    c->goToNow();
    // goToNow() drops the anchor instead of setting it to today, and reads again.
    EXPECT_FALSE(c->anchor().has_value());
    EXPECT_EQ(source_->reads.last().args, (QStringList{"2026-03-02", "2026-03-05"}));
    const auto reads = source_->reads.size();
    c->setPeriod(PerfPeriod::week);
    EXPECT_EQ(source_->reads.size(), reads) << "the same period reads nothing";
}

// ---- lists -----------------------------------------------------------------------

TEST_F(AuditControllerTest, TheListsFilterWhatWasReadByTheChosenSitesAndTheTab) {
    // With no site chosen the lists cover all four findings. Toggling kS narrows them to s1 and
    // s2, which leaves one open finding on figures, one on process and none on books, where n2
    // belongs to kN.
    AuditFinding noted = finding("n2", kN, AuditTab::books, "diesel_gap");
    noted.note = "checked";
    auto c = loadedWith({finding("n1", kN), finding("s1", kS, AuditTab::process, "late_capture", true), noted,
                         finding("s2", kS)});
    EXPECT_EQ(c->atSites().size(), 4);
    c->toggleSite(kS);
    QStringList keys;
    for (const auto& f : c->atSites()) keys << f.key;
    EXPECT_EQ(keys, (QStringList{"s1", "s2"}));
    EXPECT_EQ(c->openOn(AuditTab::figures), 1);
    EXPECT_EQ(c->openOn(AuditTab::process), 1);
    EXPECT_EQ(c->openOn(AuditTab::books), 0);
    ASSERT_EQ(c->summary().sites.size(), 1);
    EXPECT_EQ(c->summary().sites[0].siteId, kS);
    c->allSites();
    EXPECT_EQ(c->openOn(AuditTab::books), 0) << "a noted finding is not open";
    QList<QString> summarySites;
    for (const auto& s : c->summary().sites) summarySites << s.siteId;
    // Compared as sets, so the order of the sites in the summary is left open. site-closed has no
    // place in either.
    EXPECT_EQ(QSet<QString>(summarySites.begin(), summarySites.end()), (QSet<QString>{kN, kS}))
        << "the active sites only";

    c->openCheck("late_capture");
    EXPECT_EQ(c->openCode(), "late_capture");
    EXPECT_EQ(c->tab(), audit_figures::auditCheck("late_capture").tab);
    // A code that is not known opens the figures tab instead of failing.
    c->openCheck("no_such_check");
    EXPECT_EQ(c->tab(), AuditTab::figures);
    // The tab is figures already, yet setting it again still closes the open check. An early
    // return for an unchanged tab would break this.
    c->setTab(AuditTab::figures);
    EXPECT_EQ(c->openCode(), std::nullopt);
    keys.clear();
    for (const auto& f : c->listed()) keys << f.key;
    // These are n1 and s2, the two findings on the figures tab.
    EXPECT_EQ(keys.size(), 2);
    EXPECT_EQ(c->siteCode(kS), "SPIT");
    EXPECT_EQ(c->siteCode("gone"), "—");
}

// ---- explain ---------------------------------------------------------------------

TEST_F(AuditControllerTest, ANoteIsFiledUnderTheSignedInOrganisationElseTheSitesElseNowhere) {
    auto c = loadedWith({finding("a", kN), finding("b", "site-unknown")});
    // Nobody signed in: the site's organisation.
    c->explain(c->findings()[0], "  checked on site ");
    ASSERT_EQ(source_->notes.size(), 1);
    // The text reaches the source with its blanks intact; explain() does not trim it.
    EXPECT_EQ(source_->notes[0].args, (QStringList{"a", "  checked on site ", "org-site", kN}));
    // A site the mirror does not know and no sign-in: nothing is sent.
    auto none = c->explain(c->findings()[1], "x");
    // The refusal is there at once, without settle(), as a finished future that carries a
    // StateError. The caller handles it the same way as a failure from the server.
    ASSERT_TRUE(none.isFinished());
    try {
        none.waitForFinished();
        FAIL() << "filed without an organisation";
    } catch (const StateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), AuditController::kNoOrganisation);
    }
    EXPECT_EQ(source_->notes.size(), 1);
    // Signed in: the user's organisation comes first.
    signIn("org-user");
    auto filed = c->explain(c->findings()[0], "checked");
    // The first note was never answered, so finding "a" is still open at this point and the next
    // expectation is about this second call alone.
    EXPECT_EQ(source_->notes[1].args[2], "org-user");
    EXPECT_TRUE(c->findings()[0].open()) << "nothing changes before the server took it";
    HeldAuditSource::answer(source_->notes[1]);
    filed.waitForFinished();
    EXPECT_EQ(c->findings()[0].note, "checked");
    EXPECT_EQ(c->findings()[0].notedBy, "Mia Manager");
    EXPECT_EQ(c->findings()[0].notedAt, Instant::local(2026, 3, 5, 10, 40));
}

// Between filing and answer the list may be replaced. Here "b" moves from index 1 to index 0, so
// an update by remembered position would put the note on "c".
TEST_F(AuditControllerTest, ARefusedNoteChangesNothingAndALateAnswerFindsTheFindingByKey) {
    signIn("org-user");
    auto c = loadedWith({finding("a", kN), finding("b", kN)});
    auto refusedNote = c->explain(c->findings()[0], "x");
    HeldAuditSource::fail(source_->notes[0]);
    EXPECT_THROW(refusedNote.waitForFinished(), TransportError);
    EXPECT_TRUE(c->findings()[0].open());
    // A reload between filing and answer: the new list is updated by key.
    auto late = c->explain(c->findings()[1], "later");
    c->load();
    HeldAuditSource::answer(source_->reads.last(), QList<AuditFinding>{finding("b", kN), finding("c", kS)});
    HeldAuditSource::answer(source_->notes[1]);
    late.waitForFinished();
    EXPECT_EQ(c->findings()[0].key, "b");
    EXPECT_EQ(c->findings()[0].note, "later");
    // Gone from the list: nothing more happens.
    auto gone = c->explain(finding("z", kN), "n");
    HeldAuditSource::answer(source_->notes[2]);
    // The future finishes without an error although no finding has the key "z": the note was
    // taken, there is just nothing on the page to update.
    gone.waitForFinished();
    EXPECT_EQ(c->findings().size(), 2);
}

// ---- preview and restore -----------------------------------------------------------

TEST_F(AuditControllerTest, APreviewReadsAllIdsBeforeIdsAndIsSharedByItsCallers) {
    // r1 has both arrays and sends a and b from all_ids; r2 has none, so its ids are sent, the
    // number 1 turned into the text "1".
    auto c = loadedWith({refused("r1", kN, {"a"}, QJsonArray{"a", "b"}), refused("r2", kN, {1, "c"})});
    auto one = c->preview(c->findings()[0]);
    auto two = c->preview(c->findings()[0]);
    c->preview(c->findings()[1]);
    ASSERT_EQ(source_->previews.size(), 2) << "one read per finding";
    EXPECT_EQ(source_->previews[0].args, (QStringList{"a", "b"}));
    EXPECT_EQ(source_->previews[1].args, (QStringList{"1", "c"}));
    HeldAuditSource::answer(source_->previews[0], QList<AuditRefusedRow>{QJsonObject{{"id", "a"}}});
    // One answer serves both callers, since the second call was given the read already under way.
    EXPECT_EQ(one.result().size(), 1);
    EXPECT_EQ(two.result().size(), 1);
}

// Unlike preview(), this looks at ids alone: an empty ids array rules the restore out even when
// all_ids names a capture. The finding passed in is judged as it is, so the controller needs no
// load.
TEST_F(AuditControllerTest, RestoreIsOfferedOnlyForIdsAtASiteWhereTheUserMayApprove) {
    auto c = make();
    struct Case {
        const char* name;
        AuditFinding f;
        bool signedIn;
        bool can;
    };
    // The case without a session service has to stay first. signIn() registers the service for the
    // rest of the test and nothing takes it out again.
    const Case cases[] = {
        {"no session service", refused("r", kN, {"a"}), false, false},
        {"refused capture at an approving site", refused("r", kN, {"a"}), true, true},
        {"a site without the right", refused("r", kS, {"a"}), true, false},
        {"empty ids, though all_ids holds some", refused("r", kN, {}, QJsonArray{"a"}), true, false},
        {"another check", finding("r", kN), true, false},
    };
    for (const auto& k : cases) {
        if (k.signedIn) signIn("org-user");
        EXPECT_EQ(c->canRestore(k.f), k.can) << k.name;
    }
}

// restore() looks the finding up again by key and sends its ids: a and b, neither "old" from the
// stale copy nor "z" from all_ids. The key stays in restoring() until the source answers, which is
// what turns a second call away.
TEST_F(AuditControllerTest, ARestoreSendsTheListedIdsThenReloadsAndAFailedOneDoesNot) {
    signIn("org-user");
    auto c = loadedWith({refused("r", kN, {"a", "b"}, QJsonArray{"a", "b", "z"})});
    // The copy handed in is stale; the listed one decides.
    AuditFinding stale = refused("r", kN, {"old"});
    auto done = c->restore(stale);
    ASSERT_EQ(source_->restores.size(), 1);
    EXPECT_EQ(source_->restores[0].args, (QStringList{"a", "b"}));
    EXPECT_TRUE(c->restoring().contains("r"));
    // A second restore meanwhile is refused without a call.
    auto twice = c->restore(stale);
    EXPECT_THROW(twice.waitForFinished(), UserFacingError);
    EXPECT_EQ(source_->restores.size(), 1);
    HeldAuditSource::answer(source_->restores[0], AuditRestore{2, 0, {}});
    EXPECT_FALSE(c->restoring().contains("r"));
    ASSERT_EQ(source_->reads.size(), 2) << "reloaded after the restore";
    // reads[0] was used by loadedWith(), so reads[1] is the reload. The caller's future ends only
    // after it, in success or failure.
    EXPECT_FALSE(done.isFinished()) << "waits for the reload";
    HeldAuditSource::fail(source_->reads[1]);
    ASSERT_TRUE(done.isFinished());
    EXPECT_EQ(done.result(), (AuditRestore{2, 0, {}})) << "a failing reload leaves the answer alone";

    // Possible again because the key has left restoring(), and because the failed reload kept the
    // old list, in which "r" is still found.
    auto failed = c->restore(stale);
    HeldAuditSource::fail(source_->restores[1]);
    EXPECT_THROW(failed.waitForFinished(), TransportError);
    EXPECT_EQ(source_->reads.size(), 2) << "no reload after a failed restore";
    EXPECT_TRUE(c->restoring().isEmpty());
}

// Offering the button and carrying out the restore are checked separately. restore() tests for
// itself that the finding is still listed and that the right still exists, and reports each
// refusal as a sentence for the user, before anything is sent.
TEST_F(AuditControllerTest, ARestoreChecksTheFindingAndTheRightsAsTheyAreNow) {
    signIn("org-user");
    auto c = loadedWith({refused("r", kS, {"a"}), refused("n", kN, {"b"})});
    struct Case {
        const char* name;
        AuditFinding f;
        QString sentence;
    };
    const Case cases[] = {
        {"no right at the site", refused("r", kS, {"a"}),
         "Restoring these captures needs logsheet.approve at SPIT."},
        {"gone since the last read", refused("gone", kN, {"a"}), AuditController::kFindingChanged},
    };
    for (const auto& k : cases) {
        auto f = c->restore(k.f);
        try {
            f.waitForFinished();
            ADD_FAILURE() << k.name;
        } catch (const UserFacingError& e) {
            EXPECT_EQ(e.sentence(), k.sentence) << k.name;
        }
    }
    // The right withdrawn after the page offered the restore.
    signIn("org-user", {});
    // Finding "n" is at kN, where the user could approve when the list was read. The rights are
    // looked up at the time of the call, so the withdrawal takes effect without a reload.
    EXPECT_THROW(c->restore(c->findings()[1]).waitForFinished(), UserFacingError);
    EXPECT_TRUE(source_->restores.isEmpty());
}

// ---- binding ---------------------------------------------------------------------

TEST_F(AuditControllerTest, TheBindingRegistersOneControllerForTheRun) {
    AuditSeams seams;
    seams.source = source_;
    seams.clock = [this] { return clock_; };
    auto binding = std::make_shared<AuditBinding>(seams);
    {
        BindingScope scope(registry_);
        binding->dependencies(scope);
    }
    AuditController& first = registry_.find<AuditController>();
    EXPECT_EQ(source_->reads.size(), 1) << "loads once when registered";
    {
        BindingScope scope(registry_);
        binding->dependencies(scope);
    }
    EXPECT_EQ(&registry_.find<AuditController>(), &first);
    EXPECT_EQ(source_->reads.size(), 1);
}

}  // namespace
}  // namespace qrd
