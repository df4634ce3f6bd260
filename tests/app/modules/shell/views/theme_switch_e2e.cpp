// A change of the theme's mode while the program runs: the North Pit clerk
// on the logsheet, diesel, machine-hours and downtime pages in turn, the
// downtime page with the stop dialog up and words typed into it. Each page
// takes the other theme in place: the same widgets, every kept colour and
// the page's and dialog's backgrounds in the new theme's tokens, the typed
// text, the scroll position and the keyboard where they were.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/modules/shell/shell_pages.h"
#include "app/platform/theme_service.h"
#include "app/theme/app_theme.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

class ThemeSwitchFlow : public PinnedProgramBed {
protected:
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }
    QWidget* page(NavId id) {
        QWidget* p = find<QWidget>(destinationKey(id));
        return p && p->isVisible() ? p : nullptr;
    }
    QWidget* open(NavId id) {
        auto* shell = Registry::instance().tryFind<ShellController>();
        if (!shell) return nullptr;
        shell->goTo(id);
        QWidget* p = nullptr;
        if (!waitFor([&] { return (p = page(id)) != nullptr; })) return nullptr;
        settle();
        return p;
    }
    // The colour most of a picture is: a page's or a dialog's background.
    static QRgb background(const QImage& image) {
        QHash<QRgb, int> count;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) ++count[image.pixel(x, y)];
        QRgb best = 0;
        int most = -1;
        for (auto it = count.cbegin(); it != count.cend(); ++it)
            if (it.value() > most) most = it.value(), best = it.key();
        return best;
    }
    // Every visible widget under root whose text colour the theme keeps
    // shows it in the theme in effect.
    static QStringList inksOff(QWidget* root, const AppThemeData& t) {
        QStringList off;
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        for (QWidget* w : all) {
            const QVariant ref = w->property("qrdInk");
            if (!ref.isValid() || !w->isVisible()) continue;
            const QColor want = AppTheme::resolveRef(ref.toString(), t);
            if (want.isValid() && w->palette().color(QPalette::WindowText).rgba() != want.rgba())
                off << w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className());
        }
        return off;
    }
    // The vertical scroll positions of the page's scroll areas, by area.
    static QHash<QAbstractScrollArea*, int> scrolled(QWidget* root) {
        QHash<QAbstractScrollArea*, int> at;
        for (auto* area : root->findChildren<QAbstractScrollArea*>()) {
            QScrollBar* bar = area->verticalScrollBar();
            if (!area->isVisible() || bar->maximum() <= 0) continue;
            bar->setValue(bar->maximum() / 2);
            at.insert(area, bar->value());
        }
        return at;
    }

    // Switches the mode with `root` on screen and checks it followed in place.
    void switchAndCheck(const QString& name, QWidget* root, bool toDark, QWidget* focused = nullptr) {
        SCOPED_TRACE(name.toStdString());
        ThemeService& theme = Registry::instance().find<ThemeService>();
        const AppThemeData& from = AppTheme::shared(toDark ? Brightness::light : Brightness::dark);
        const AppThemeData& to = AppTheme::shared(toDark ? Brightness::dark : Brightness::light);
        EXPECT_EQ(inksOff(root, from), QStringList());
        const QList<QWidget*> widgets = root->findChildren<QWidget*>();
        const QHash<QAbstractScrollArea*, int> at = scrolled(root);
        settle();
        const QRgb before = background(root->grab().toImage());
        const QString ref = AppTheme::colorRef(QColor::fromRgba(before), root);
        screenshot(QStringLiteral("theme_switch_%1_%2.png").arg(name, toDark ? QStringLiteral("light") : QStringLiteral("dark")));

        theme.set(toDark ? ThemeMode::dark : ThemeMode::light);
        settle();

        EXPECT_EQ(AppThemeContext::active().get(), to.brightness);
        EXPECT_EQ(root->findChildren<QWidget*>(), widgets) << "the page was built again";
        EXPECT_EQ(inksOff(root, to), QStringList());
        const QRgb after = background(root->grab().toImage());
        EXPECT_EQ(QColor::fromRgba(after).name(QColor::HexArgb), AppTheme::resolveRef(ref, to).name(QColor::HexArgb))
            << "background " << ref.toStdString();
        EXPECT_NE(after, before);
        for (auto it = at.cbegin(); it != at.cend(); ++it)
            EXPECT_EQ(it.key()->verticalScrollBar()->value(), it.value()) << "a scroll position moved";
        if (focused) EXPECT_EQ(QApplication::focusWidget(), focused);
        screenshot(QStringLiteral("theme_switch_%1_%2.png").arg(name, toDark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
};

TEST_F(ThemeSwitchFlow, TheFourPagesAndAnOpenDialogFollowTheModeWithoutBeingMadeAgain) {
    startSignedIn(QStringLiteral("clerk@kestrel.test"), NavId::logsheet, false, 1440);
    struct Step {
        NavId id;
        const char* name;
    };
    const Step steps[] = {{NavId::logsheet, "logsheet"}, {NavId::diesel, "diesel"}, {NavId::machineHours, "machine_hours"}};
    bool dark = false;
    for (const Step& s : steps) {
        QWidget* p = open(s.id);
        ASSERT_TRUE(p) << s.name << " never showed";
        QPointer<QWidget> kept(p);
        dark = !dark;
        switchAndCheck(QString::fromLatin1(s.name), p, dark);
        EXPECT_EQ(page(s.id), kept.data());
    }

    // The downtime page with the stop dialog up and a description typed.
    QWidget* downtime = open(NavId::downtime);
    ASSERT_TRUE(downtime);
    auto* log = find<QPushButton>(QStringLiteral("downtime.log"));
    ASSERT_TRUE(log && log->isEnabled());
    log->setFocus(Qt::TabFocusReason);
    QTest::keyClick(log, Qt::Key_Space);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = find<QWidget>(QStringLiteral("downtime.stop_dialog"))) != nullptr; }));
    settle();
    QLineEdit* words = nullptr;
    for (auto* edit : find<QWidget>(QStringLiteral("downtime.description"))->findChildren<QLineEdit*>())
        if (edit->isVisible()) words = edit;
    ASSERT_TRUE(words);
    words->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(words, QStringLiteral("Hydraulic hose burst"));
    dark = !dark;
    switchAndCheck(QStringLiteral("stop_dialog"), dialog, dark, words);
    EXPECT_EQ(words->text(), QStringLiteral("Hydraulic hose burst"));
    EXPECT_EQ(find<QWidget>(QStringLiteral("downtime.stop_dialog")), dialog);
    EXPECT_EQ(inksOff(downtime, AppTheme::shared(dark ? Brightness::dark : Brightness::light)), QStringList());
}

}  // namespace
}  // namespace qrd::test
