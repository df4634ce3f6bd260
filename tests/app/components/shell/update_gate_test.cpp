/*
 * Runs the update gate and the update strip against an update service whose state is written by
 * hand. Both widgets watch the service through its port, so a test sets the ready and required
 * values and then reads what the widgets show. The gate needs both values before it covers the
 * shell, while the strip needs just the ready one. A click on an install button travels through
 * the service to a fake runtime, which records it and can report a failure back. Without a port
 * neither widget shows anything of its own.
 */
#include "app/components/shell/update_gate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/shell/update_strip.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/update_service.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_updater_runtime.h"
#include "support/artefacts.h"

namespace qrd {
namespace {

// An update service in a registry of the test's own, its state set by hand.
struct Services {
    // The service keeps a pointer to this runtime, and members are destroyed in reverse order.
    // Declared before the registry, the runtime outlives the service that the registry owns.
    test::FakeUpdaterRuntime runtime;
    Registry registry;
    // A borrowed pointer; the registry owns the service.
    UpdateService* service;
    Services() {
        UpdateService::Setup setup;
        setup.feedUrl = QStringLiteral("http://127.0.0.1:1/feed");
        setup.packageVersion = QStringLiteral("1.2.0");
        setup.runtime = &runtime;
        service = &registry.put(std::make_unique<UpdateService>(std::move(setup)));
        service->installed = std::optional<QString>(QStringLiteral("1.2.0"));
    }
    // A gate already watching rises at the second write, since it needs both values.
    void mustUpdateTo(const QString& version) {
        service->ready = true;
        service->required = std::optional<QString>(version);
    }
};

// Returns a widget without a parent, and no test deletes it: the gate takes it into its own widget
// tree, where the field can be found by its object name.
QWidget* shellStandIn() {
    auto* shell = new QWidget;
    auto* field = new QLineEdit(shell);
    field->setObjectName(QStringLiteral("shell.field"));
    field->setGeometry(20, 20, 300, 36);
    auto* label = new QLabel(QStringLiteral("Logsheet · Pit 3 · Day shift"), shell);
    label->setGeometry(20, 70, 400, 30);
    return shell;
}

TEST(UpdateGate, WithoutAnUpdateServiceItIsJustTheShell) {
    UpdateGate gate(shellStandIn(), std::nullopt);
    EXPECT_EQ(gate.blocker(), nullptr);
    EXPECT_FALSE(gate.refusesBack());
}

TEST(UpdateGate, BlocksTheShellWhileAMandatoryVersionIsMissing) {
    Services s;
    UpdateGate gate(shellStandIn(), s.service->port());
    AppTheme::applyTo(&gate, Brightness::light);
    gate.resize(900, 560);
    EXPECT_EQ(gate.blocker(), nullptr);

    s.service->required = std::optional<QString>(QStringLiteral("1.3.0"));
    EXPECT_EQ(gate.blocker(), nullptr) << "no gate without a ready update";
    // The blocker is expected as soon as the value is written, with no pass of the event loop in
    // between.
    s.service->ready = true;
    ASSERT_NE(gate.blocker(), nullptr);
    EXPECT_TRUE(gate.refusesBack());
    // The blocker has to span the whole gate, or part of the shell would stay within reach of the
    // mouse.
    EXPECT_EQ(gate.blocker()->geometry(), gate.rect());

    QFrame* dialog = gate.findChild<QFrame*>(QStringLiteral("update.gate"));
    ASSERT_NE(dialog, nullptr);
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>()) {
        // The gate has not been shown yet, so isVisible() would be false for every label.
        // isHidden() tells apart those that were hidden on purpose.
        if (!l->isHidden()) texts << l->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Update required")));
    EXPECT_TRUE(texts.contains(QStringLiteral("QRD 1.3.0 is required from now on, and this copy is 1.2.0. "
                                              "Your unsent work is kept on this device across the restart.")));
    auto* install = dialog->findChild<QPushButton*>(QStringLiteral("update.gate.install"));
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->text(), QStringLiteral("Update and restart"));
    // The notice is a QLabel, which derives from QFrame, so this lookup by the base type finds it.
    EXPECT_TRUE(dialog->findChild<QFrame*>(QStringLiteral("update.gate.notice"))->isHidden());

    gate.show();
    const QImage image = gate.grab().toImage();
    image.save(test::artefactPath(QStringLiteral("update_gate_light.png")));
    // The barrier dims the shell in the scrim at 0.55.
    const QColor corner = image.pixelColor(4, image.height() - 4);
    EXPECT_LT(corner.lightness(), 140);

    // The required version is still set here; losing the ready update is enough to lift the gate.
    s.service->ready = false;
    EXPECT_EQ(gate.blocker(), nullptr);
}

TEST(UpdateGate, KeysMeantForTheShellGoNowhereWhileItBlocks) {
    Services s;
    UpdateGate gate(shellStandIn(), s.service->port());
    gate.resize(800, 500);
    gate.show();
    auto* field = gate.findChild<QLineEdit*>(QStringLiteral("shell.field"));
    // Proves first that the field does take keys, so that the unchanged text further down means
    // something.
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    s.mustUpdateTo(QStringLiteral("1.3.0"));
    // These keys are sent straight to the field, whatever has the focus. Moving the focus to the
    // dialog would not stop them; the gate has to intercept the events.
    QTest::keyClicks(field, QStringLiteral("cd"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    QTest::mouseClick(gate.blocker(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_NE(gate.blocker(), nullptr) << "the barrier cannot be dismissed";
}

TEST(UpdateGate, InstallsFromItsButtonAndShowsProgressThenTheDownloadNotice) {
    Services s;
    // The state is set before the gate exists, so the gate must read it when built and not just
    // react to later changes.
    s.mustUpdateTo(QStringLiteral("1.3.0"));
    UpdateGate gate(shellStandIn(), s.service->port());
    AppTheme::applyTo(&gate, Brightness::dark);
    gate.resize(900, 560);
    gate.show();
    QFrame* dialog = gate.findChild<QFrame*>(QStringLiteral("update.gate"));
    auto* install = dialog->findChild<QPushButton*>(QStringLiteral("update.gate.install"));
    QWidget* progress = dialog->findChild<QWidget*>(QStringLiteral("update.gate.progress"));
    EXPECT_TRUE(progress->isHidden());

    QTest::mouseClick(install, Qt::LeftButton);
    // The click asks for exactly one install. The runtime is a fake, so the progress state holds
    // until the test ends it.
    EXPECT_EQ(s.runtime.installFeeds.size(), 1);
    EXPECT_TRUE(install->isHidden());
    EXPECT_FALSE(progress->isHidden());
    EXPECT_EQ(progress->findChild<QLabel*>()->text(),
              QStringLiteral("Downloading the update. QRD will restart when it is done."));
    gate.grab().save(test::artefactPath(QStringLiteral("update_gate_applying_dark.png")));

    // The events are processed afterwards so that a result delivered through the event loop has
    // arrived before the checks.
    s.runtime.failInstall(QStringLiteral("connection reset"));
    QCoreApplication::processEvents();
    // The button comes back together with the notice, so the user can try again.
    EXPECT_FALSE(install->isHidden());
    auto* notice = dialog->findChild<QLabel*>(QStringLiteral("update.gate.notice"));
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->text(),
              QStringLiteral("The download did not finish. Check the connection and try again."));
    gate.grab().save(test::artefactPath(QStringLiteral("update_gate_failed_dark.png")));
}

TEST(UpdateGate, ACopyOfUnknownVersionIsCalledOlder) {
    // With no installed version known, the sentence says "older" where the number would stand.
    EXPECT_EQ(UpdateBlocker::sentenceOf(QStringLiteral("1.3.0"), std::nullopt),
              QStringLiteral("QRD 1.3.0 is required from now on, and this copy is older. "
                             "Your unsent work is kept on this device across the restart."));
}

TEST(UpdateStrip, ShowsWhileAnUpdateIsReadyWithTheTextOfItsFrame) {
    AppTheme::applyToApplication(Brightness::light);
    Services s;
    // Two strips share one service, so a click on one has to show in the other.
    UpdateStrip wide(false, s.service->port());
    UpdateStrip compact(true, s.service->port());
    EXPECT_TRUE(wide.isHidden());
    s.service->ready = true;
    EXPECT_FALSE(wide.isHidden());
    EXPECT_EQ(wide.height(), 30);
    EXPECT_EQ(wide.text(), QStringLiteral(
        "A new version of QRD is ready. Your unsent work is kept on this device across the restart."));
    EXPECT_EQ(compact.text(), QStringLiteral("A new version of QRD is ready."));
    AppTheme::applyTo(&wide, Brightness::light);
    wide.resize(900, 30);
    // The restyle and the elided text settle before the picture is taken.
    QCoreApplication::processEvents();
    wide.grab().save(test::artefactPath(QStringLiteral("update_strip_light.png")));

    // The click lands on the wide strip, yet the new text is read from the compact one: progress
    // comes from the service, not from the strip that was clicked.
    QTest::mouseClick(wide.installButton(), Qt::LeftButton);
    EXPECT_TRUE(s.service->applying());
    EXPECT_EQ(compact.text(), QStringLiteral("Downloading the update. QRD will restart when it is done."));
    EXPECT_TRUE(compact.installButton()->isHidden());
    // The strip goes away with the ready update, even after an install was started.
    s.service->ready = false;
    EXPECT_TRUE(compact.isHidden());
}

TEST(UpdateStrip, WithoutAnUpdateServiceItNeverShows) {
    UpdateStrip strip(false, std::nullopt);
    EXPECT_TRUE(strip.isHidden());
}

}  // namespace
}  // namespace qrd
