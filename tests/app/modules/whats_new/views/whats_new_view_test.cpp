/*
 * Builds the what's-new page over a real controller and update service, with fakes beneath them,
 * and checks the cards it shows. Data runs from the fake source through load() into the
 * controller's list, and from there into the view's cards, which the tests find by object name.
 * The first test follows an install from the click through a failure, the second goes through the
 * empty, failed and loading states, and the last one compares pixels of a rendered card with the
 * theme's colours.
 */
#include "app/modules/whats_new/views/whats_new_view.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/common/release_note_body.h"
#include "app/components/common/status_pill.h"
#include "app/data/services/update_service.h"
#include "app/modules/whats_new/controllers/whats_new_controller.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_release_note_source.h"
#include "fakes/fake_updater_runtime.h"
#include "support/artefacts.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

ReleaseNote note(const QString& version, const QString& title, const QString& body,
                 std::optional<Instant> published) {
    ReleaseNote n;
    n.id = QStringLiteral("rn-") + version;
    n.version = version;
    n.title = title;
    n.bodyMd = body;
    n.publishedAt = published;
    return n;
}

// A missing label gives an empty string, so a renamed or absent child shows up as a failed
// comparison and not as a crash.
QString textOf(QWidget* card, const char* name) {
    auto* l = card->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QString();
}

// The shared tag chip, whose label shows in capitals.
QString tagOf(QWidget* card) {
    // No chip and a chip without text both read as empty, which is what a card without a tag is
    // expected to give.
    auto* chip = card->findChild<TagChip*>(QStringLiteral("whats_new.tag"));
    return chip ? chip->text() : QString();
}

// The order of the members matters: the service is given a pointer to the runtime, and the
// controller pointers to the source and the service. Destruction runs in reverse, so the
// controller goes first and the fakes last. The constructor does not load; each test calls load()
// itself once its state is set up.
struct Page {
    test::FakeUpdaterRuntime runtime;
    test::FakeReleaseNoteSource source;
    std::unique_ptr<UpdateService> updates;
    std::unique_ptr<WhatsNewController> controller;
    Page() {
        UpdateService::Setup setup;
        setup.feedUrl = QStringLiteral("http://127.0.0.1:1/feed");
        setup.packageVersion = QStringLiteral("1.4.0+12");
        setup.runtime = &runtime;
        updates = std::make_unique<UpdateService>(std::move(setup));
        // Listed oldest first, the reverse of the order the page must show, so the order of the
        // cards has to come from sorting.
        source.local = {
            note(QStringLiteral("1.4.0"), QStringLiteral("Steadier sync"),
                 QStringLiteral("- Writes wait in the queue across a restart\n- **Fewer** duplicate loads"),
                 Instant::utc(2026, 9, 12, 8, 0)),
            note(QStringLiteral("1.4.1"), QStringLiteral("Faster capture"),
                 QStringLiteral("## Logsheet\n\n- **Loads** save at once, even offline\n"
                                "* Truck picker remembers the last class\n"
                                "Plain words about the **diesel** sheet.\n#x stays a paragraph"),
                 Instant::utc(2026, 10, 3, 6, 0)),
            note(QStringLiteral("1.5.0-beta.1"), QStringLiteral("Plan tracker preview"),
                 QStringLiteral("### Tracker\nMonth view in preview."), std::nullopt),
        };
        controller = std::make_unique<WhatsNewController>(&source, updates.get());
    }
};

TEST(WhatsNewView, ListsTheNotesWithTheirTagsUnderTheWaitingUpdate) {
    Page page;
    // Both values are needed for the update card: a version on offer that is not ready yet does
    // not count as waiting.
    page.updates->ready = true;
    page.updates->offered = std::optional<QString>(QStringLiteral("1.4.1"));
    ASSERT_TRUE(test::waitFor(page.controller->load()));
    AppTheme::applyToApplication(Brightness::light);  // as the program does before its first page
    WhatsNewView view(*page.controller);
    AppTheme::applyTo(&view, Brightness::light);
    view.resize(720, 1100);
    view.show();
    QCoreApplication::processEvents();

    const QList<QWidget*> cards = view.cards();
    // One update card and three notes. 1.5.0-beta.1 comes first among the notes since it precedes
    // 1.5.0 but still follows 1.4.1; then come 1.4.1, tagged as the waiting version, and 1.4.0,
    // tagged as the installed one.
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0]->objectName(), QStringLiteral("whats_new.update"));
    EXPECT_EQ(textOf(cards[0], "panelHeader.title"), QStringLiteral("QRD 1.4.1 is ready to install"));
    EXPECT_EQ(textOf(cards[0], "panelHeader.subtitle"), WhatsNewView::kRestartNote);
    EXPECT_EQ(textOf(cards[1], "panelHeader.title"), QStringLiteral("Plan tracker preview"));
    EXPECT_EQ(textOf(cards[1], "panelHeader.subtitle"), QStringLiteral("Version 1.5.0-beta.1 - draft"));
    EXPECT_EQ(tagOf(cards[1]), QString());
    EXPECT_EQ(textOf(cards[2], "panelHeader.subtitle"), QStringLiteral("Version 1.4.1 - 03 Oct 2026"));
    EXPECT_EQ(tagOf(cards[2]), QStringLiteral("READY"));
    EXPECT_EQ(tagOf(cards[3]), QStringLiteral("INSTALLED"));

    // The body is looked up as a plain QWidget by name and then cast. Casting a null pointer
    // leaves it null, so the check below still catches a missing body.
    auto* body = static_cast<ReleaseNoteBody*>(cards[2]->findChild<QWidget*>(QStringLiteral("release_note.body")));
    ASSERT_NE(body, nullptr);
    // The blank line counts as a line: heading, blank, two bullets and two paragraphs make 6.
    // Index 5 is the last one, where a # without a space after it does not make a heading.
    ASSERT_EQ(body->lines().size(), 6);
    EXPECT_EQ(body->lines()[5].kind, release_note_markup::LineKind::paragraph);
    EXPECT_EQ(body->lines()[5].plainText(), QStringLiteral("#x stays a paragraph"));

    view.widget()->grab().save(test::artefactPath(QStringLiteral("whats_new_light.png")));

    auto* install = cards[0]->findChild<QPushButton*>(QStringLiteral("whats_new.install"));
    ASSERT_NE(install, nullptr);
    QTest::mouseClick(install, Qt::LeftButton);
    EXPECT_EQ(page.runtime.installFeeds.size(), 1);
    QCoreApplication::processEvents();
    // Asked for again after the events have run, because the list taken earlier dates from before
    // the install began.
    QWidget* card = view.cards()[0];
    EXPECT_EQ(textOf(card, "panelHeader.subtitle"), WhatsNewView::kDownloading);
    // While the download runs the button is disabled, so a second click cannot start another
    // install.
    EXPECT_FALSE(card->findChild<QPushButton*>(QStringLiteral("whats_new.install"))->isEnabled());

    page.runtime.failInstall(QStringLiteral("connection reset"));
    // The service has to leave its applying state first; the events after that let the page catch
    // up. The button must then be enabled again so that the install can be retried.
    ASSERT_TRUE(test::waitFor([&] { return !page.updates->applying(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.cards()[0]->findChild<QPushButton*>(QStringLiteral("whats_new.install"))->isEnabled());
}

TEST(WhatsNewView, SaysWhyNothingIsListed) {
    Page page;
    // With an empty mirror and an empty answer from the remote, the load succeeds with nothing to
    // list, which must read differently from a failed load.
    page.source.local.clear();
    ASSERT_TRUE(test::waitFor(page.controller->load()));
    WhatsNewView view(*page.controller);
    ASSERT_EQ(view.cards().size(), 1);
    EXPECT_EQ(textOf(view.cards()[0], "panelHeader.title"), QStringLiteral("Nothing published yet"));

    page.source.remoteFailure = QStringLiteral("The backend could not be reached.");
    page.source.local.clear();
    page.source.remote.clear();
    ASSERT_TRUE(test::waitFor(page.controller->load()));
    ASSERT_EQ(view.cards().size(), 1);
    EXPECT_EQ(textOf(view.cards()[0], "panelHeader.title"), QStringLiteral("Release notes are not available"));
    // The message is searched for among the labels of the card, so the check does not depend on
    // which one carries it.
    QStringList texts;
    for (QLabel* l : view.cards()[0]->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("The backend could not be reached.")));

    page.source.holdRemote = true;
    page.source.remoteFailure.reset();
    // The returned future is not waited for: the cards must be gone as soon as load() returns.
    // That also means the error card from the load before does not linger while a new attempt
    // runs.
    page.controller->load();
    EXPECT_TRUE(view.cards().isEmpty()) << "nothing is shown while the first notes load";
    // Lets the held read finish before the page is torn down.
    page.source.releaseRemote();
}

// The card's 1 px border lies on its outermost pixels: the edge column is
// the border's colour and the next one the fill, not a blend of both.
TEST(WhatsNewView, TheCardBorderLiesOnTheOuterPixels) {
    Page page;
    ASSERT_TRUE(test::waitFor(page.controller->load()));
    WhatsNewView view(*page.controller);
    AppTheme::applyTo(&view, Brightness::light);
    view.resize(720, 900);
    view.show();
    QCoreApplication::processEvents();
    QWidget* card = view.cards().at(0);
    const QImage shot = card->grab().toImage();
    const ColorScheme& scheme = AppThemeContext::scheme(card);
    // Half way down, the row is clear of the corners and of the top and bottom borders, so it
    // crosses just the left and right ones.
    const int y = shot.height() / 2;
    // Allows a difference of up to 8 in each of red, green and blue, so slight rounding in the
    // rendering passes: 200 against 208 is near, 200 against 209 is not. Alpha is not compared.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
               std::abs(a.blue() - b.blue()) <= 8;
    };
    for (int x : {0, shot.width() - 1}) {
        EXPECT_TRUE(near(shot.pixelColor(x, y), scheme.outlineVariant))
            << x << ": " << shot.pixelColor(x, y).name().toStdString() << " vs "
            << scheme.outlineVariant.name().toStdString();
    }
    // One pixel in from either side. In a shot 700 pixels wide the border is looked for in columns
    // 0 and 699 and the fill in columns 1 and 698.
    for (int x : {1, shot.width() - 2}) {
        EXPECT_TRUE(near(shot.pixelColor(x, y), scheme.surfaceContainer))
            << x << ": " << shot.pixelColor(x, y).name().toStdString() << " vs "
            << scheme.surfaceContainer.name().toStdString();
    }
}

}  // namespace
}  // namespace qrd
