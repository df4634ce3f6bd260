// Every control of the title row shows whole: inside the bar, apart from
// its neighbours, and a round button's face drawn to both its edges.
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/common/small_controls.h"
#include "app/components/shell/account_source.h"
#include "app/components/shell/app_title_bar.h"
#include "app/components/shell/shell_menu.h"
#include "app/components/shell/title_bar_controls.h"
#include "app/core/shell/mine_sites.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_window.h"
#include "support/artefacts.h"

namespace qrd {
namespace {

// An account source whose user is fixed at construction. It hands out a reference to its own
// member, so it must outlive whatever was given its address.
class OneAccount : public AccountSource {
public:
    Observable<std::optional<AccountUser>> who{
        AccountUser{.email = QStringLiteral("clerk@kestrel.test"),
                    .fullName = QStringLiteral("Thandi Mokoena"),
                    .primaryRoleName = QStringLiteral("Tally clerk")}};
    const Observable<std::optional<AccountUser>>& user() const override { return who; }
};

// One width of the bar with the state that goes with it. The compact flag also decides whether the
// bar gets a menu callback at all: wide cases pass an empty function.
struct Case {
    const char* name;
    int width;
    bool compact;
    bool withAccount;
    int unread;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Builds both the test's name suffix and the name of its picture, such as "wide1440_light".
// GoogleTest accepts just letters, digits and underscores here, and the names must differ from
// each other.
std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, Brightness>>& info) {
    const auto& [c, b] = info.param;
    return std::string(c.name) + (b == Brightness::light ? "_light" : "_dark");
}

class TitleRowLayout : public ::testing::TestWithParam<std::tuple<Case, Brightness>> {
protected:
    // The theme belongs to the application and outlasts the test, so a dark case would otherwise
    // leave later tests dark.
    void TearDown() override { AppTheme::applyToApplication(Brightness::light); }
    // The bar keeps pointers to these two. As fixture members they outlive it, since the bar is a
    // local of the test body.
    test::FakeWindowPort window;
    OneAccount account;
};

// The widgets the row lays out, left to right.
QList<QWidget*> rowControls(QWidget* row) {
    QList<QWidget*> out;
    for (int i = 0; i < row->layout()->count(); ++i) {
        // Spacers and nested layouts give a null widget here and are passed over. Visibility
        // counts too, so the list is empty until the bar has been shown.
        QWidget* w = row->layout()->itemAt(i)->widget();
        if (w && w->isVisible()) out.append(w);
    }
    return out;
}

// The rectangle of a widget in an ancestor's coordinates, which lets widgets with different
// parents be compared. mapTo requires that the second argument really is an ancestor.
QRect in(QWidget* w, QWidget* ancestor) { return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size()); }

// How far apart two colours are, channel by channel.
int distance(QColor a, QColor b) {
    // The sum runs from 0 to 765 and ignores alpha. For example (10, 20, 30) against (20, 20, 45)
    // gives 10 + 0 + 15 = 25, just past the threshold of 20 used below.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST_P(TitleRowLayout, EveryControlShowsWhole) {
    const auto& [c, brightness] = GetParam();
    AppTheme::applyToApplication(brightness);
    const QList<MineSite> sites = fallbackSites();
    AppTitleBar bar({.sites = sites,
                     .site = sites.first(),
                     .onMenu = c.compact ? std::function<void()>([] {}) : std::function<void()>(),
                     .unread = c.unread,
                     .compact = c.compact,
                     .window = &window,
                     .account = c.withAccount ? &account : nullptr});
    bar.resize(c.width, AppTitleBar::kHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Handling one event can post another, such as a layout request, so several passes run before
    // geometry is read.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    // A minimum size or the window system could have changed the width, and the case would then
    // measure a different layout from the one it names.
    ASSERT_EQ(bar.width(), c.width);

    QWidget* row = bar.titleRow();
    ASSERT_TRUE(row);
    // The layout's margins are taken off, so a control that spills into them fails even though it
    // is still inside the row.
    const QRect rowRect = in(row, &bar).marginsRemoved(row->layout()->contentsMargins());
    EXPECT_TRUE(bar.rect().contains(in(row, &bar))) << "the row runs past the bar";
    const QList<QWidget*> controls = rowControls(row);
    // Stops the test here if the row is nearly empty, which also keeps the call to last() below
    // valid.
    ASSERT_GE(controls.size(), 5);
    // The row ends with the account menu.
    EXPECT_EQ(controls.last()->objectName(), QStringLiteral("titlebar.avatar"));
    for (int i = 0; i < controls.size(); ++i) {
        QWidget* w = controls[i];
        const QRect r = in(w, &bar);
        EXPECT_TRUE(rowRect.contains(r)) << w->objectName().toStdString() << " lies outside the title row";
        // The floor is the smaller of the two minimums: with a hint of 80 and a set minimum of 34,
        // a width of 34 passes.
        EXPECT_GE(w->width(), std::min(w->minimumSizeHint().width(), w->minimumWidth()))
            << w->objectName().toStdString() << " is squeezed";
        if (i > 0) {
            // Rectangles that merely touch share no pixel and do not intersect, so controls may
            // stand edge to edge.
            EXPECT_FALSE(in(controls[i - 1], &bar).intersects(r))
                << controls[i - 1]->objectName().toStdString() << " overlaps " << w->objectName().toStdString();
        }
    }

    // Round buttons keep their 34 px face and sit wholly inside whatever
    // holds them (the alerts button, the More and account menus).
    const QImage shot = bar.grab().toImage();
    // The parameter info is rebuilt just to reuse caseName, which ignores the index, so 0 will do.
    // A dark run at 420 saves title_row_mobile420_dark.png.
    shot.save(test::artefactPath(QStringLiteral("title_row_%1.png").arg(QString::fromStdString(caseName(
        ::testing::TestParamInfo<std::tuple<Case, Brightness>>(GetParam(), 0))))));
    // findChildren searches at every depth, so buttons inside the menus' own widgets are found
    // too, unlike in rowControls.
    const QList<RoundIconButton*> rounds = row->findChildren<RoundIconButton*>();
    ASSERT_GE(rounds.size(), c.withAccount ? 2 : 3);
    for (RoundIconButton* b : rounds) {
        // A button without a tooltip is named in failures by the object name of its parent.
        const std::string what = (b->toolTip().isEmpty() ? b->parentWidget()->objectName() : b->toolTip()).toStdString();
        EXPECT_EQ(b->size(), QSize(34, 34)) << what;
        // geometry() is in the parent's coordinates, so the parent's rectangle is taken from the
        // origin rather than from its own position.
        EXPECT_TRUE(QRect(QPoint(0, 0), b->parentWidget()->size()).contains(b->geometry())) << what << " is cut by its holder";
        const QRect r = in(b, &bar);
        EXPECT_TRUE(rowRect.contains(r)) << what;
        // In the picture the ring reaches both sides: its outermost pixels
        // differ from the bar 3 px beside them.
        const int y = r.center().y();
        // A circle touches its sides at its middle row, so that row is sampled. QRect::right() is
        // the last pixel inside: a 34 px button at x = 100 ends at 133, and the bar is read at 97
        // and 136.
        const QColor barLeft = shot.pixelColor(r.left() - 3, y), barRight = shot.pixelColor(r.right() + 3, y);
        EXPECT_GT(distance(shot.pixelColor(r.left(), y), barLeft), 20) << what << ": no ring at the left";
        EXPECT_GT(distance(shot.pixelColor(r.right(), y), barRight), 20) << what << ": no ring at the right";
        const int x = r.center().x();
        EXPECT_GT(distance(shot.pixelColor(x, r.bottom()), shot.pixelColor(x, r.bottom() + 3)), 20)
            << what << ": no ring at the bottom";
    }
}

// Five cases times two brightnesses make ten tests.
INSTANTIATE_TEST_SUITE_P(
    Widths, TitleRowLayout,
    ::testing::Combine(::testing::Values(Case{"wide1440", 1440, false, false, 7},
                                         Case{"wide1440_account", 1440, false, true, 0},
                                         Case{"tablet600", 600, false, false, 100},
                                         Case{"mobile420", 420, true, false, 100},
                                         Case{"mobile360_account", 360, true, true, 3}),
                       ::testing::Values(Brightness::light, Brightness::dark)),
    caseName);

}  // namespace
}  // namespace qrd

namespace qrd {
namespace {

// Joins value and label into one string, so a single lookup checks both. Entries that are not
// items are left out.
QStringList itemValues(const ShellMenu* menu) {
    QStringList out;
    for (const auto& e : menu->entries())
        if (e.kind == ShellMenuEntry::Kind::item) out << e.value + "=" + e.text;
    return out;
}

// "Quit QRD" shows in both menus exactly while the offer says so (no tray
// icon), asked afresh at each opening, and picking it runs the quit.
TEST(TitleBarQuit, BothMenusOfferQuitWhileNoTrayIsUp) {
    OneAccount account;
    bool offered = true;
    int quits = 0;
    // Both lambdas capture by reference, so flipping the flag changes the answer without setting a
    // new offer.
    QuitOffer offer{[&] { return offered; }, [&] { ++quits; }};
    QWidget window;
    window.resize(420, 300);
    auto* avatar = new AvatarMenu({}, {}, {}, &account, &window);
    auto* more = new MoreMenu({}, fallbackSites(), fallbackSites().first(), {}, &window);
    avatar->setQuitOffer(offer);
    more->setQuitOffer(offer);
    window.show();
    // The same two menu objects serve both rounds, so an answer remembered from the first round
    // would fail the second.
    for (bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "a tray is up" : "no tray");
        offered = !tray;
        const QList<std::pair<std::function<ShellMenu*()>, QString>> menus{
            {[&] { return avatar->openMenu(); }, QStringLiteral("profile")},
            {[&] { return more->openMenu(); }, QStringLiteral("search")}};
        for (const auto& [open, harmless] : menus) {
            ShellMenu* menu = open();
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(itemValues(menu).contains("quit=Quit QRD"), !tray) << itemValues(menu).join(", ").toStdString();
            // The count is read afresh for each menu because it accumulates: it goes 0, 1, 2
            // without a tray and stays at 2 with one.
            const int before = quits;
            menu->pick(QStringLiteral("quit"));
            QApplication::processEvents();
            EXPECT_EQ(quits, before + (tray ? 0 : 1));
            if (tray) menu->pick(harmless);  // closes it
            QApplication::processEvents();
            // The menu must be gone before the next one opens in the same window.
            EXPECT_EQ(ShellMenu::openIn(&window), nullptr);
        }
    }
    // A menu without an offer never shows the row.
    AvatarMenu plain({}, {}, {}, &account, &window);
    ShellMenu* menu = plain.openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(itemValues(menu).contains("quit=Quit QRD"));
}

}  // namespace
}  // namespace qrd
