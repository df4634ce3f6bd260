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
#include <QSet>
#include <QTest>

#include "app/components/cards/hourly_pace_chart.h"
#include "app/modules/diesel/controllers/diesel_controller.h"
#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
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
    // The page of a destination on screen with its figures read.
    QWidget* open(NavId id) {
        auto* shell = Registry::instance().tryFind<ShellController>();
        if (!shell) return nullptr;
        shell->goTo(id);
        QWidget* p = nullptr;
        if (!waitFor([&] { return (p = page(id)) != nullptr; })) return nullptr;
        const bool read = waitFor([&] {
            auto& r = Registry::instance();
            switch (id) {
                case NavId::logsheet: {
                    auto* c = r.tryFind<LogsheetController>();
                    return c && !c->loading() && !c->tx().isEmpty();
                }
                case NavId::diesel: {
                    auto* c = r.tryFind<DieselController>();
                    return c && !c->loading();
                }
                case NavId::machineHours: {
                    auto* c = r.tryFind<MachineHoursController>();
                    return c && !c->loading();
                }
                case NavId::downtime: {
                    auto* c = r.tryFind<DowntimeController>();
                    return c && !c->loading() && !c->openStops().isEmpty();
                }
                default:
                    return true;
            }
        }, 60000);
        if (!read) ADD_FAILURE() << "the page's figures never came";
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
    static QList<std::pair<QPointer<QAbstractScrollArea>, int>> scrolled(QWidget* root) {
        QList<std::pair<QPointer<QAbstractScrollArea>, int>> at;
        for (auto* area : root->findChildren<QAbstractScrollArea*>()) {
            QScrollBar* bar = area->verticalScrollBar();
            if (!area->isVisible() || bar->maximum() <= 0) continue;
            bar->setValue(bar->maximum() / 2);
            at.append({area, bar->value()});
        }
        return at;
    }
    // The widgets of `before` that are gone and those of `after` that are
    // new, by class and name: what a page made anew.
    static std::string churn(const QList<QWidget*>& before, const QList<QWidget*>& after) {
        QStringList gone, made;
        const QSet<QWidget*> was(before.cbegin(), before.cend());
        const QSet<QWidget*> is(after.cbegin(), after.cend());
        for (QWidget* w : after)
            if (!was.contains(w)) made << QString::fromLatin1(w->metaObject()->className()) + u'/' + w->objectName();
        gone << QString::number(before.size() - (was & is).size()) + QStringLiteral(" gone");
        return (gone.join(u' ') + QStringLiteral("; made: ") + made.mid(0, 12).join(u' ')).toStdString();
    }

    // The widgets under root that a change of theme must leave standing: all
    // but the hourly chart's plot, which the chart still draws anew in the
    // other theme's colours (its series and axes keep colours of their own).
    static QList<QWidget*> standing(QWidget* root) {
        QList<QWidget*> out;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            bool inPlot = false;
            for (QWidget* up = w->parentWidget(); up && up != root; up = up->parentWidget())
                if (dynamic_cast<HourlyPaceChart*>(up)) inPlot = true;
            if (!inPlot) out << w;
        }
        return out;
    }

    // Switches the mode with `root` on screen and checks it followed in place.
    void switchAndCheck(const QString& name, QWidget* root, bool toDark, QWidget* focused = nullptr) {
        SCOPED_TRACE(name.toStdString());
        ThemeService& theme = Registry::instance().find<ThemeService>();
        const AppThemeData& from = AppTheme::shared(toDark ? Brightness::light : Brightness::dark);
        const AppThemeData& to = AppTheme::shared(toDark ? Brightness::dark : Brightness::light);
        EXPECT_EQ(inksOff(root, from).join(u' ').toStdString(), "");
        const auto at = scrolled(root);
        // The page at rest: nothing made anew for a while (data arriving
        // rebuilds parts of a page, which is not the theme's doing).
        QList<QWidget*> widgets = standing(root);
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(150);
            settle();
            const QList<QWidget*> now = standing(root);
            if (now == widgets) break;
            widgets = now;
        }
        const QRgb before = background(root->grab().toImage());
        // The tokens that give the background in the theme left: after the
        // change it is one of theirs in the new theme.
        QStringList tokens;
        QStringList expected;
        for (const auto& f : ColorScheme::fields()) {
            if ((from.scheme.*f.member).rgba() != before) continue;
            tokens << QString::fromLatin1(f.name);
            expected << (to.scheme.*f.member).name(QColor::HexArgb);
        }
        for (const auto& f : AppColors::fields()) {
            if ((from.colors.*f.member).rgba() != before) continue;
            tokens << QString::fromLatin1(f.name);
            expected << (to.colors.*f.member).name(QColor::HexArgb);
        }
        EXPECT_FALSE(tokens.isEmpty()) << "the background " << QColor::fromRgba(before).name().toStdString()
                                       << " is no colour of the theme";
        screenshot(QStringLiteral("theme_switch_%1_%2.png").arg(name, toDark ? QStringLiteral("light") : QStringLiteral("dark")));

        theme.set(toDark ? ThemeMode::dark : ThemeMode::light);
        settle();

        EXPECT_EQ(AppThemeContext::active().get(), to.brightness);
        const QList<QWidget*> left = standing(root);
        EXPECT_TRUE(left == widgets) << "the page was built again: " << churn(widgets, left);
        EXPECT_EQ(inksOff(root, to).join(u' ').toStdString(), "");
        const QRgb after = background(root->grab().toImage());
        EXPECT_TRUE(expected.contains(QColor::fromRgba(after).name(QColor::HexArgb)))
            << "background " << QColor::fromRgba(after).name().toStdString() << ", was " << tokens.join(u',').toStdString();
        EXPECT_NE(after, before);
        for (const auto& [area, value] : at) {
            EXPECT_TRUE(area) << "a scroll area was made anew";
            if (area) {
                EXPECT_EQ(area->verticalScrollBar()->value(), value) << "a scroll position moved";
            }
        }
        if (focused) {
            EXPECT_EQ(QApplication::focusWidget(), focused);
        }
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
    EXPECT_EQ(words->text().toStdString(), "Hydraulic hose burst");
    EXPECT_EQ(find<QWidget>(QStringLiteral("downtime.stop_dialog")), dialog);
    EXPECT_EQ(inksOff(downtime, AppTheme::shared(dark ? Brightness::dark : Brightness::light)).join(u' ').toStdString(), "");
}

}  // namespace
}  // namespace qrd::test
