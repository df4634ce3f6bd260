// The test main watches every widget a test shows: one holding a style sheet
// of its own, or shown while the application holds one, fails the test that
// showed it. Every page's view test and the shared components' tests lean on
// this watch, so it is checked here on each kind of widget that may break it.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>

#include "app/theme/app_theme.h"

namespace qrd {
namespace {

// A window with a label and a button inside, made ready by `prepare` and
// then shown.
void showPrepared(const std::function<void(QWidget& window, QLabel& label, QPushButton& button)>& prepare) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Loads"), &window);
    auto* button = new QPushButton(QStringLiteral("Add loading unit"), &window);
    layout->addWidget(label);
    layout->addWidget(button);
    prepare(window, *label, *button);
    window.show();
    QCoreApplication::processEvents();
    window.hide();
}

TEST(OwnSheetWatch, FailsTheTestThatShowsAWidgetHoldingASheet) {
    struct Case {
        const char* name;
        std::function<void(QWidget&, QLabel&, QPushButton&)> prepare;
        const char* failure;  // nullptr: the test passes
    };
    const Case cases[] = {
        {"styled by the theme alone",
         [](QWidget& window, QLabel& label, QPushButton& button) {
             AppTheme::applyTo(&window, Brightness::dark);
             const auto& t = AppTheme::shared(Brightness::dark);
             AppTheme::styleText(&label, t.text.caption, t.scheme.onSurfaceVariant);
             button.setProperty("variant", QStringLiteral("outlined"));
         },
         nullptr},
        {"a label with a sheet of its own",
         [](QWidget&, QLabel& label, QPushButton&) { label.setStyleSheet(QStringLiteral("color: red;")); },
         "shows with a style sheet of its own: color: red;"},
        {"a window with a sheet of its own",
         [](QWidget& window, QLabel&, QPushButton&) {
             window.setStyleSheet(QStringLiteral("QPushButton { padding: 4px; }"));
         },
         "shows with a style sheet of its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failure)
            EXPECT_NONFATAL_FAILURE(showPrepared(c.prepare), c.failure);
        else
            showPrepared(c.prepare);
    }
}

TEST(OwnSheetWatch, FailsTheTestThatShowsAWidgetWhileTheApplicationHoldsASheet) {
    struct Restore {
        ~Restore() { qApp->setStyleSheet(QString()); }
    } restore;
    EXPECT_NONFATAL_FAILURE(
        {
            qApp->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
            QLabel alone(QStringLiteral("Loads"));
            alone.show();
            QCoreApplication::processEvents();
            alone.hide();
            qApp->setStyleSheet(QString());
        },
        "while the application holds a style sheet");
}

}  // namespace
}  // namespace qrd
