// The one main of every test binary: a QApplication on the offscreen
// platform, so model, controller and view tests share an event loop.
//
// Every widget a test shows is styled by the theme alone: one that shows
// holding a style sheet of its own (a theme root of AppTheme::applyTo
// aside) fails the test that showed it.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace {

class OwnSheetWatch final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w->styleSheet().isEmpty() || w->property("qrdBrightness").isValid()) return false;
        ADD_FAILURE() << "a " << w->metaObject()->className() << " named \"" << w->objectName().toStdString()
                      << "\" shows with a style sheet of its own: " << w->styleSheet().left(160).toStdString();
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    OwnSheetWatch watch;
    app.installEventFilter(&watch);
    QDir().mkpath(qrd::test::builtArtefactDirectory());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
