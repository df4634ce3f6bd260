/*
 * Takes a real update service through checking, downloading and installing, and looks at what the
 * shell view shows for it: a gate that blocks the frame, a strip under the title bar and a badge
 * in the rail. The tests set the fake runtime and notes first, then call checkNow, which waits for
 * the check and lets the view catch up. Widgets are looked up again after each change, since a new
 * width can bring a new frame. The last test needs no view and checks the options alone.
 */
#include "app/modules/shell/views/shell_update_slots.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/components/shell/app_sidebar.h"
#include "app/components/shell/update_gate.h"
#include "app/components/shell/update_strip.h"
#include "app/data/services/update_service.h"
#include "fakes/fake_release_note_source.h"
#include "fakes/fake_updater_runtime.h"
#include "shell_view_fixture.h"
#include "support/release_index_server.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

ReleaseNote mandatoryNote(const QString& version) {
    ReleaseNote n;
    n.id = QStringLiteral("rn-") + version;
    n.version = version;
    n.title = QStringLiteral("QRD ") + version;
    n.mandatory = true;
    // Four days before the fixture's stopped clock of 5 March 2026, so the note is already
    // published when the service reads it.
    n.publishedAt = Instant::utc(2026, 3, 1, 8, 0);
    return n;
}

// The shell with an update service on a test feed, installed 1.2.0.
struct ShellUpdateSlots : test::ShellViewFixture {
    test::ReleaseIndexServer feed;
    test::FakeUpdaterRuntime runtime;
    test::FakeReleaseNoteSource notes;
    // Declared last and so destroyed first: the service holds pointers to the runtime and the
    // notes, which must outlive it.
    std::unique_ptr<UpdateService> updates;

    void SetUp() override {
        ShellViewFixture::SetUp();
        // The feed lists 1.4.0 from the start; a test decides through runtime.available whether a
        // check finds it.
        feed.body = "3B7A9F1C0D2E4F6A8B1C3D5E7F9A0B2C4D6E8F10 QRD-1.4.0-full.nupkg 81234567\r\n";
        UpdateService::Setup setup;
        setup.feedUrl = feed.feedUrl();
        // The build suffix "+7" is not part of the version shown to people: the gate's sentence is
        // expected to say 1.2.0.
        setup.packageVersion = QStringLiteral("1.2.0+7");
        setup.runtime = &runtime;
        setup.notes = &notes;
        setup.scheduler = &sched;
        // Reads the fixture's field at each call, so the service and the shell share one stopped
        // clock.
        setup.now = [this] { return now; };
        updates = std::make_unique<UpdateService>(std::move(setup));
        updates->init();  // its first check finds nothing yet
        // Waits until the first check has ended, so that it cannot run into the check a test
        // starts itself.
        ASSERT_TRUE(test::waitFor([&] { return updates->lastOutcome().has_value(); }));
    }
    // Runs one check to its end, then lets the view handle what came of it. A failed wait leaves
    // this helper but not the calling test, which goes on to its own expectations.
    void checkNow() {
        QFuture<UpdateCheckOutcome> f = updates->check();
        ASSERT_TRUE(test::waitFor(f));
        settle();
    }
    // The gate and the strip carry no meta-object of their own, so they are
    // told apart from other widgets by their C++ type.
    template <class W>
    static QList<W*> all(QWidget* in) {
        QList<W*> out;
        for (auto* w : in->findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<W*>(w)) out.append(found);
        }
        return out;
    }
    // The gate around the current frame (one left behind by a change of
    // width may still wait for its deletion).
    static UpdateGate* gateOf(ShellView& view) {
        for (auto* g : all<UpdateGate>(&view)) {
            // A gate left from an earlier frame has another child or none, so comparing with the
            // current frame picks the right one.
            if (g->child() == view.frame()) return g;
        }
        return nullptr;
    }
    // Null for no strip and also for more than one, so a strip made twice fails the tests'
    // ASSERT_TRUE.
    static UpdateStrip* stripOf(ShellView& view) {
        const auto strips = all<UpdateStrip>(view.frame());
        return strips.size() == 1 ? strips.first() : nullptr;
    }
    // Null when the frame has no rail, as well as when the rail lacks the button.
    static RailButton* whatsNewOf(ShellView& view) {
        return view.frame()->rail() ? view.frame()->rail()->findChild<RailButton*>(QStringLiteral("nav.whats_new"))
                                    : nullptr;
    }
};

TEST_F(ShellUpdateSlots, AMandatoryUpdateBlocksTheFrame) {
    ShellView view(*shell, withUpdates(options(), *updates));
    view.resize(1440, 900);
    view.show();
    settle();
    ASSERT_TRUE(gateOf(view));
    EXPECT_EQ(gateOf(view)->child(), view.frame());
    EXPECT_EQ(gateOf(view)->blocker(), nullptr);

    runtime.available = true;
    // The mandatory 1.3.0 lies between the installed 1.2.0 and the feed's 1.4.0: being below a
    // mandatory version is what blocks, even though a newer one is on offer.
    notes.remote = {mandatoryNote(QStringLiteral("1.3.0"))};
    checkNow();
    EXPECT_TRUE(updates->mustUpdate());
    UpdateBlocker* blocker = gateOf(view)->blocker();
    ASSERT_TRUE(blocker);
    // The blocker's place is mapped into the view's coordinates, so at this size it has to be
    // exactly 0, 0, 1440 x 900.
    EXPECT_EQ(QRect(blocker->mapTo(&view, QPoint(0, 0)), blocker->size()), view.rect()) << "the gate covers the frame";
    QStringList texts;
    for (auto* l : blocker->dialog()->findChildren<QLabel*>()) {
        if (!l->isHidden()) texts << l->text();
    }
    // The sentence names the mandatory version, 1.3.0, and not the 1.4.0 that the feed offers.
    EXPECT_TRUE(texts.contains(UpdateBlocker::sentenceOf(QStringLiteral("1.3.0"), QStringLiteral("1.2.0"))))
        << texts.join(" | ").toStdString();
    shoot(view, QStringLiteral("shell_update_gate_1440x900.png"));

    // The frame built again for a phone width is blocked as well.
    view.resize(420, 860);
    settle();
    ASSERT_TRUE(view.mobile());
    ASSERT_TRUE(gateOf(view));
    EXPECT_EQ(gateOf(view)->child(), view.frame());
    EXPECT_TRUE(gateOf(view)->blocker());
}

TEST_F(ShellUpdateSlots, ADownloadedUpdateShowsTheStripAndTheRailsBadge) {
    shell->goTo(NavId::logsheet);
    ShellView view(*shell, withUpdates(options(), *updates));
    view.resize(1440, 900);
    view.show();
    settle();
    // The strip is there from the start and merely hidden, so its absence would be a failure even
    // before an update is found.
    ASSERT_TRUE(stripOf(view));
    EXPECT_FALSE(stripOf(view)->isVisible());
    ASSERT_TRUE(whatsNewOf(view));
    EXPECT_FALSE(whatsNewOf(view)->badged());
    EXPECT_FALSE(view.updateWaiting());

    runtime.available = true;  // no mandatory version: no gate
    checkNow();
    EXPECT_TRUE(view.updateWaiting());
    EXPECT_EQ(gateOf(view)->blocker(), nullptr);
    UpdateStrip* strip = stripOf(view);
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->text(), UpdateStrip::kReadyWide);
    // The strip hangs under the title bar, across the frame.
    const QRect bar(view.frame()->titleBar()->mapTo(&view, QPoint(0, 0)), view.frame()->titleBar()->size());
    // QRect::bottom() is the last row inside the bar, one less than top plus height: a bar of 48
    // rows at 0 has its bottom at 47, and the strip begins at 48.
    EXPECT_EQ(strip->mapTo(&view, QPoint(0, 0)).y(), bar.bottom() + 1);
    EXPECT_EQ(strip->width(), view.width());
    ASSERT_TRUE(whatsNewOf(view)) << "the rail follows the update";
    EXPECT_TRUE(whatsNewOf(view)->badged());
    EXPECT_EQ(whatsNewOf(view)->tooltipText(), QStringLiteral("What's new - update ready"));
    shoot(view, QStringLiteral("shell_update_strip_1440x900.png"));

    view.resize(420, 860);
    settle();
    ASSERT_TRUE(stripOf(view));
    EXPECT_TRUE(stripOf(view)->isVisible());
    // The phone frame uses a different wording from the wide frame's kReadyWide.
    EXPECT_EQ(stripOf(view)->text(), UpdateStrip::kReady);
    shoot(view, QStringLiteral("shell_update_strip_420x860.png"));

    // Installing: the strip's button starts one update.
    view.resize(1440, 900);
    settle();
    stripOf(view)->installButton()->click();
    settle();
    EXPECT_TRUE(updates->applying());
    EXPECT_EQ(stripOf(view)->text(), update_texts::downloading);
    // Ends the install that the click began, so it is not left running when the view and the
    // service go.
    runtime.failInstall(QStringLiteral("network gone"));
}

TEST_F(ShellUpdateSlots, TheRegistryFormFillsTheSlotsOnlyWithARegisteredService) {
    // The fixture's registry holds the shell controller but no update service; the service made in
    // SetUp belongs to the fixture alone.
    const ShellViewOptions none = withUpdates(options(), registry);
    EXPECT_FALSE(none.gate);
    EXPECT_FALSE(none.updateStrip);
    EXPECT_FALSE(none.updateWaiting);
    EXPECT_EQ(none.updateWaitingChanged, nullptr);
    EXPECT_EQ(none.window, &window) << "the rest of the options stays";

    Registry own;
    // The registry takes the service over and leaves updates null, so the test goes on with the
    // reference. The registry is local and ends before the fixture's runtime and notes, which the
    // service still points to.
    UpdateService& registered = own.put(std::move(updates));
    const ShellViewOptions some = withUpdates(options(), own);
    ASSERT_TRUE(some.gate && some.updateStrip && some.updateWaiting);
    EXPECT_EQ(some.updateWaitingChanged, registered.ready.signal());
    EXPECT_EQ(some.window, &window);
    EXPECT_FALSE(some.updateWaiting());
    // Set by hand, without a check. The same options answer false before and true after, so
    // updateWaiting asks the service at each call and does not keep the value from when the
    // options were made.
    registered.ready = true;
    EXPECT_TRUE(some.updateWaiting());
}

}  // namespace
}  // namespace qrd
