// The profile controller over a mirror and a device list of the test's own
// and the real session service: the dirty rule, the save and what it sends,
// a failed save, the crew label, one device sign-out at a time, the load in
// its order with and without a mirror, and a new sign-in over the form.
#include "app/modules/profile/controllers/profile_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/core/reactive/registry.h"
#include "app/core/route_names.h"
#include "app/data/services/auth_service.h"
#include "fakes/fake_http_client.h"
#include "support/log_capture.h"
#include "tests/app/modules/profile/profile_fakes.h"

namespace qrd::test::profile_controller_test {
namespace {

using profile_rules::DetailTexts;

// Each case arranges the fakes and the user in auth_, lets make() build a controller over them and
// run its onInit(), then works the form or the device list and checks what came back. The fakes
// record what the controller asked for, and their hold flags keep a step unfinished until the case
// releases it. auth_->user is shared by both sides: the form is filled from it, a save writes its
// result into it, and stored() is the value it is compared with. Arrangements that the load has to
// see must therefore come before make().
const QString kMe = QStringLiteral("me");

// No employee number is set, so the cases also cover a detail that is absent and shown as an empty
// text. The remaining fields are filled because the save case compares whole records, and a field
// lost on the way would otherwise go unnoticed.
AppUser stored() {
    AppUser u;
    u.id = kMe;
    u.email = QStringLiteral("ann@kestrel.test");
    u.fullName = QStringLiteral("Ann Body");
    u.firstName = QStringLiteral("Ann");
    u.middleName = QStringLiteral("May");
    u.lastName = QStringLiteral("Body");
    u.dateOfBirth = Instant::utc(1990, 4, 2);
    u.phone = QStringLiteral("082 555 0101");
    u.orgId = QStringLiteral("org-1");
    u.defaultSiteId = QStringLiteral("site-n");
    u.status = UserStatus::active;
    u.mustChangePassword = true;
    u.lastSeenAt = Instant::utc(2026, 3, 5, 8, 0);
    u.updatedAt = Instant::utc(2026, 3, 1);
    return u;
}

// A crew of nullopt makes a posting that names a site but no crew, which the label has to treat
// differently from one with a crew.
UserSite posting(const QString& id, const QString& user, const QString& siteId, std::optional<CrewCode> crew,
                 bool primary) {
    UserSite p;
    p.id = id;
    p.userId = user;
    p.siteId = siteId;
    p.crew = crew;
    p.isPrimary = primary;
    return p;
}

// The order of the members matters: they are destroyed from the last to the first, so the
// controller goes before the fakes, the session service and the registry it points to, and the
// registry with its service goes before http_.
class ProfileControllerTest : public ::testing::Test {
protected:
    fakes::FakeHttpClient http_;
    Registry registry_;
    // The registry owns the service; this is only a way to reach it, good for as long as registry_
    // lives.
    AuthService* auth_ = nullptr;
    FakeProfileStore store_;
    FakeProfileDevices devices_;
    // Each entry is a route with its replacing flag, in the order the controller asked for them.
    QList<std::pair<QString, bool>> routes_;
    std::unique_ptr<ProfileController> c_;

    // The user is set straight on the service, so a case starts signed in without any sign-in
    // having run.
    void SetUp() override {
        AuthSetup setup;
        setup.auth = &http_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        auth_->user = std::optional<AppUser>(stored());
    }
    // Called again within a case, it builds the new controller before the old one is destroyed,
    // and onInit() runs only once the old one is gone. Store, devices and session carry over, so a
    // loop must reset whatever an earlier pass left in them.
    ProfileController& make(bool init = true) {
        c_ = std::make_unique<ProfileController>(ProfileSeams{
            .registry = &registry_,
            .store = &store_,
            .devices = &devices_,
            .navigate = [this](const QString& route, bool replacing) { routes_.append({route, replacing}); },
            .clock = {}});
        if (init) c_->onInit();
        return *c_;
    }
    void type(const DetailTexts& t) {
        c_->fullName.setText(t.fullName);
        c_->employeeNo.setText(t.employeeNo);
        c_->phone.setText(t.phone);
    }
    DetailTexts form() const { return {c_->fullName.text(), c_->employeeNo.text(), c_->phone.text()}; }
};

// An absent detail counts as an empty text. "Ann Body " has nine characters against the stored
// eight and is dirty, and a single blank in the employee number is dirty against nothing stored,
// although a save would trim both back to what is stored.
TEST_F(ProfileControllerTest, TheFormIsDirtyWhenAnyTextDiffersCharacterForCharacter) {
    struct Case {
        const char* what;
        bool signedIn;
        DetailTexts form;
        bool dirty;
    };
    const QList<Case> cases{
        {"as stored", true, {"Ann Body", "", "082 555 0101"}, false},
        {"a trailing blank", true, {"Ann Body ", "", "082 555 0101"}, true},
        {"a leading blank on the phone", true, {"Ann Body", "", " 082 555 0101"}, true},
        {"an absent number given", true, {"Ann Body", "E-7", "082 555 0101"}, true},
        {"only blanks where none is stored", true, {"Ann Body", " ", "082 555 0101"}, true},
        {"the phone cleared", true, {"Ann Body", "", ""}, true},
        {"another case", true, {"ann body", "", "082 555 0101"}, true},
        {"nobody, nothing typed", false, {"", "", ""}, false},
        {"nobody, a blank typed", false, {" ", "", ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The user must be in place before make(), which fills the form and supplies the values
        // the typed texts are compared with.
        auth_->user = c.signedIn ? std::optional<AppUser>(stored()) : std::nullopt;
        make();
        type(c.form);
        EXPECT_EQ(c_->dirty(), c.dirty);
    }
}

// Only the ends are trimmed: "  Ann  Body\t" becomes "Ann  Body" with both inner blanks kept. A
// text of blanks alone becomes an absent value and not an empty one, so the name "   " is saved as
// nullopt.
TEST_F(ProfileControllerTest, ASaveSendsTheTrimmedDetailsAndKeepsEveryOtherField) {
    struct Case {
        const char* what;
        DetailTexts typed;
        std::optional<QString> fullName, employeeNo, phone;
    };
    const QList<Case> cases{
        {"a blank after the name", {"Ann Body ", "", "082 555 0101"}, "Ann Body", std::nullopt, "082 555 0101"},
        {"blanks around each", {"  Ann  Body\t", " E-7 ", " 083 "}, "Ann  Body", "E-7", "083"},
        {"the phone cleared", {"Ann Body", "", ""}, "Ann Body", std::nullopt, std::nullopt},
        {"the name only blanks", {"   ", "E-7", "082 555 0101"}, std::nullopt, "E-7", "082 555 0101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pass before saved its own details into the user, so the record is put back before
        // the form is filled from it.
        auth_->user = std::optional<AppUser>(stored());
        store_.saved.clear();
        make();
        type(c.typed);
        // A clean form sends nothing, so without this guard a wrong case would only show up later
        // as a missing save. The first case passes it although its trimmed name equals the stored
        // one.
        ASSERT_TRUE(c_->dirty());
        QFuture<void> done = c_->saveProfile();
        // With holdSave unset the fake store answers at once, so the future is finished without a
        // turn of the event loop.
        ASSERT_TRUE(done.isFinished());
        ASSERT_EQ(store_.saved.size(), 1);
        AppUser want = stored();
        want.fullName = c.fullName;
        want.employeeNo = c.employeeNo;
        want.phone = c.phone;
        // The stored time of 1 March 2026 must not travel with the edited record; the save drops
        // it, and the user in the session has none afterwards either.
        want.updatedAt.reset();
        EXPECT_EQ(store_.saved.first(), want) << "every other field as the user record holds it";
        EXPECT_EQ(auth_->user(), std::optional<AppUser>(want));
        // The fields take the trimmed texts as well. Had they kept the typed blanks, the form
        // would still differ from the saved user and stay dirty.
        EXPECT_EQ(form(), (DetailTexts{c.fullName.value_or(""), c.employeeNo.value_or(""), c.phone.value_or("")}));
        EXPECT_FALSE(c_->dirty());
        EXPECT_FALSE(c_->saving());
        EXPECT_FALSE(c_->error().has_value());
    }
}

TEST_F(ProfileControllerTest, NoSaveWithoutAChangeAUserOrWhileOneRuns) {
    make();
    c_->saveProfile();
    EXPECT_TRUE(store_.saved.isEmpty()) << "not dirty";
    // Holding the save keeps it running, which is the only way to see saving() true and to try a
    // second one meanwhile.
    store_.holdSave = true;
    c_->fullName.setText("Ann B.");
    c_->saveProfile();
    EXPECT_TRUE(c_->saving());
    c_->saveProfile();
    EXPECT_EQ(store_.saved.size(), 1) << "a second save while one runs";
    store_.saves.front().release();
    // What follows the released save needs a turn of the event loop before its effects can be
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(c_->saving());
    EXPECT_EQ(auth_->user()->fullName, "Ann B.");
    auth_->user = std::nullopt;
    // Typed after the sign-out, because a change of user refills the form and would wipe the text.
    // The form is dirty here, so it is the missing user that stops the save.
    c_->fullName.setText("Someone");
    c_->saveProfile();
    EXPECT_EQ(store_.saved.size(), 1) << "nobody signed in";
}

// The message is a fixed sentence followed by the words of the exception. The code 42501 and the
// status 403 of the refusal do not appear in it.
TEST_F(ProfileControllerTest, AFailedSaveKeepsTheEditsAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString error;
    };
    const QList<Case> cases{
        {"refused by the server",
         [this] { store_.saveFails = std::make_exception_ptr(BackendError("42501", "permission denied for table users", 403)); },
         "Could not save your details. permission denied for table users"},
        {"no local mirror", [this] { store_.isConfigured = false; },
         "Could not save your details. AppRepository.configure() has not run, or this is a web build where the "
         "offline mirror is unavailable."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store clears the failure of the pass before; arrange() has to come after it, or
        // its setting would be lost.
        store_ = FakeProfileStore{};
        c.arrange();
        make();
        // The trailing blank and the emptied phone would both change if a failed save trimmed the
        // form or filled it again from the user.
        type({"Ann Body ", "E-7", ""});
        c_->saveProfile();
        EXPECT_EQ(c_->error(), std::optional<QString>(c.error));
        EXPECT_EQ(form(), (DetailTexts{"Ann Body ", "E-7", ""}));
        EXPECT_TRUE(c_->dirty());
        EXPECT_FALSE(c_->saving());
        EXPECT_EQ(auth_->user(), std::optional<AppUser>(stored()));
    }
}

// The primary posting wins, and without one a single posting is enough. With p1 on crew A and p2
// on crew B marked primary the label is "Crew B · SPIT"; with neither marked it is a dash.
// Postings of other users do not count, an unknown site leaves only the crew, and a missing crew
// gives the dash even on a primary posting.
TEST_F(ProfileControllerTest, TheCrewLabelTakesThePrimaryOrTheOnlyPosting) {
    struct Case {
        const char* what;
        bool signedIn;
        QList<UserSite> postings;
        QString label;
    };
    const QList<Case> cases{
        {"nobody signed in", false, {posting("p1", kMe, "site-n", CrewCode::A, true)}, "\u2014"},
        {"no posting", true, {posting("p9", "other", "site-n", CrewCode::A, true)}, "\u2014"},
        {"two, neither primary", true,
         {posting("p1", kMe, "site-n", CrewCode::A, false), posting("p2", kMe, "site-s", CrewCode::B, false)}, "\u2014"},
        {"two, the second primary", true,
         {posting("p1", kMe, "site-n", CrewCode::A, false), posting("p2", kMe, "site-s", CrewCode::B, true)},
         "Crew B \u00b7 SPIT"},
        {"one at a known site", true, {posting("p1", kMe, "site-n", CrewCode::C, false)}, "Crew C \u00b7 NPIT"},
        {"one at a site the mirror lacks", true, {posting("p1", kMe, "site-x", CrewCode::C, false)}, "Crew C"},
        {"one without a crew", true, {posting("p1", kMe, "site-n", std::nullopt, true)}, "\u2014"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auth_->user = c.signedIn ? std::optional<AppUser>(stored()) : std::nullopt;
        store_.mirror = {{siteRow("site-n", "NPIT"), siteRow("site-s", "SPIT")}, std::nullopt, c.postings};
        // The load goes on to a refresh, so both copies are made equal and the label does not
        // depend on which of them was read last.
        store_.afterRefresh = store_.mirror;
        make();
        EXPECT_EQ(c_->crewLabel(), c.label);
    }
}

// A finished sign-out is followed by one read of the server's list, while a failed one reads
// nothing and leaves the list alone.
TEST_F(ProfileControllerTest, OneDeviceIsSignedOutAtATimeAndTheListIsReadAgain) {
    devices_.local = {deviceRow("d1", "uuid-here", "Office"), deviceRow("d2", "uuid-2", "Laptop"),
                      deviceRow("d3", "uuid-3", "Tablet")};
    devices_.server = devices_.local;
    make();
    devices_.holdRevoke = true;
    // The server's list without d2, set after the load, so that only a new read can bring the page
    // from three devices to two.
    devices_.server = {devices_.local[0], devices_.local[2]};
    // The load has already read the lists; clearing its entries leaves only the reads that the
    // sign-out causes.
    devices_.reads.clear();
    c_->revoke(devices_.local[1]);
    EXPECT_EQ(c_->revoking(), std::optional<QString>("d2"));
    c_->revoke(devices_.local[2]);
    EXPECT_EQ(devices_.revoked, QStringList{"d2"}) << "the second waits for nothing: it is ignored";
    devices_.revokes.front().release();
    QCoreApplication::processEvents();
    EXPECT_EQ(devices_.reads, QList<bool>{true}) << "the server's list afterwards";
    EXPECT_EQ(c_->devices().size(), 2);
    EXPECT_FALSE(c_->revoking().has_value());
    EXPECT_FALSE(c_->error().has_value());

    LogCapture log;
    // No longer held, the failure arrives within the call and needs no turn of the event loop.
    devices_.holdRevoke = false;
    devices_.revokeFails = std::make_exception_ptr(std::runtime_error("Could not reach the server."));
    devices_.reads.clear();
    c_->revoke(devices_.local[2]);
    EXPECT_EQ(c_->error(), std::optional<QString>(ProfileController::kRevokeFailed));
    // The literal beside the constant pins the wording, which a comparison with the constant alone
    // would let change unseen.
    EXPECT_EQ(c_->error(), std::optional<QString>("Could not sign that device out. It may already be offline."));
    EXPECT_TRUE(log.contains("revoke: Could not reach the server.")) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(devices_.reads.isEmpty());
    EXPECT_EQ(c_->devices().size(), 2) << "the list as it was";
    EXPECT_FALSE(c_->revoking().has_value());
}

// In reads, false stands for the local list and true for the server's. Holding the refresh splits
// the load in two, so the first half can be checked with one site, the old organisation name and
// one device before the second half replaces them.
TEST_F(ProfileControllerTest, TheLoadReadsTheMirrorThenRefreshesThenReadsTheServersDevices) {
    store_.mirror = {{siteRow("site-n", "NPIT")}, Org{"org-1", "KES", "Kestrel Coal", std::nullopt}, {}};
    store_.afterRefresh = {{siteRow("site-n", "NPIT"), siteRow("site-s", "SPIT")},
                           Org{"org-1", "KES", "Kestrel Mining", std::nullopt},
                           {posting("p1", kMe, "site-s", CrewCode::B, true)}};
    // Set before make(), since the load starts there and runs on until it meets the held refresh.
    store_.holdRefresh = true;
    devices_.local = {deviceRow("d1", "uuid-here", "Office")};
    devices_.server = {deviceRow("d1", "uuid-here", "Office"), deviceRow("d2", "uuid-2", "Laptop")};
    make();
    EXPECT_FALSE(c_->busy()) << "the page shows the mirror while the refresh runs";
    EXPECT_EQ(c_->sites().size(), 1);
    EXPECT_EQ(c_->org()->name, "Kestrel Coal");
    EXPECT_EQ(c_->devices().size(), 1);
    EXPECT_EQ(devices_.reads, QList<bool>{false});
    store_.refreshes.front().release();
    QCoreApplication::processEvents();
    EXPECT_EQ(c_->sites().size(), 2);
    EXPECT_EQ(c_->org()->name, "Kestrel Mining");
    EXPECT_EQ(c_->postings().size(), 1);
    EXPECT_EQ(devices_.reads, (QList<bool>{false, true}));
    EXPECT_EQ(c_->devices().size(), 2);
    EXPECT_FALSE(c_->busy());
    EXPECT_FALSE(c_->error().has_value());
}

// The mirror is read first, then the local devices, then the refresh runs, and a failure ends the
// load where it happens. What was read before it stays on the page, under one general sentence,
// while the cause goes to the log.
TEST_F(ProfileControllerTest, TheLoadWithoutAMirrorAndItsFailures) {
    struct Case {
        const char* what;
        bool configured;
        bool refreshFails;
        bool readFails;
        int localReads;
        QList<bool> reads;
        std::optional<QString> log;  // the line's detail
    };
    const QList<Case> cases{
        {"no mirror: the devices only", false, false, false, 0, {false}, std::nullopt},
        {"the refresh fails", true, true, false, 1, {false}, "the server did not answer"},
        {"the devices cannot be read", true, false, true, 1, {false}, "devices unreadable"},
        {"no mirror and no devices", false, false, true, 0, {false}, "devices unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store_ = FakeProfileStore{};
        store_.isConfigured = c.configured;
        store_.refreshFails = c.refreshFails;
        store_.mirror = {{siteRow("site-n", "NPIT")}, std::nullopt, {}};
        devices_ = FakeProfileDevices{};
        devices_.readFails = c.readFails;
        // The capture must be there before make(), because the load writes its line during that
        // call.
        LogCapture log;
        make();
        EXPECT_EQ(store_.localReads, c.localReads);
        // A refresh needs a mirror and readable devices. When the refresh itself fails it has
        // still been counted, so the second case expects 1, while the third stops at the device
        // list and expects 0.
        EXPECT_EQ(store_.refreshCount, c.configured && !c.readFails ? 1 : 0);
        EXPECT_EQ(devices_.reads, c.reads);
        EXPECT_FALSE(c_->busy());
        if (c.log) {
            EXPECT_EQ(c_->error(), std::optional<QString>(ProfileController::kLoadFailed));
            EXPECT_EQ(*c_->error(), "Could not refresh from the server. Showing the last synced copy.");
            EXPECT_TRUE(log.contains("profile load: " + *c.log)) << log.lines().join('\n').toStdString();
        } else {
            EXPECT_FALSE(c_->error().has_value());
        }
        EXPECT_EQ(c_->sites().size(), c.configured ? 1 : 0) << "what was read stays";
    }
}

// Unlike a failed save, a change of user does not spare what was typed: the edits belong to the
// person who was signed in before.
TEST_F(ProfileControllerTest, ANewSignInOverTheFormDiscardsTheEdits) {
    make();
    type({"Ann Typing", "E-1", ""});
    ASSERT_TRUE(c_->dirty());
    AppUser other;
    other.id = QStringLiteral("you");
    other.email = QStringLiteral("bo@kestrel.test");
    other.fullName = QStringLiteral("Bo Other");
    other.employeeNo = QStringLiteral("E-42");
    // The form follows within the assignment itself, with no events processed in between. The new
    // user has no phone, so that field ends up empty.
    auth_->user = std::optional<AppUser>(other);
    EXPECT_EQ(form(), (DetailTexts{"Bo Other", "E-42", ""}));
    EXPECT_FALSE(c_->dirty());
    auth_->user = std::nullopt;  // signed out
    EXPECT_EQ(form(), (DetailTexts{"", "", ""}));
}

TEST_F(ProfileControllerTest, ThePasswordChangeOpensOverThePageAndSignOutReplacesTheHistory) {
    make();
    c_->changePassword();
    ASSERT_EQ(routes_.size(), 1);
    // False means the screen opens over the page and leads back to it; the sign-out below passes
    // true, so the page is replaced.
    EXPECT_EQ(routes_[0], (std::pair<QString, bool>{Routes::changePassword, false}));
    QFuture<void> out = c_->signOut();
    // Signing out may take several turns of the event loop. The limit of 20 lets a sign-out that
    // never finishes fail at the next check instead of hanging the run.
    for (int i = 0; i < 20 && !out.isFinished(); ++i) QCoreApplication::processEvents();
    ASSERT_EQ(routes_.size(), 2);
    EXPECT_EQ(routes_[1], (std::pair<QString, bool>{Routes::signIn, true}));
}

}  // namespace
}  // namespace qrd::test::profile_controller_test
