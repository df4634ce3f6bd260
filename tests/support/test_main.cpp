// The one main of every test binary: a QApplication on the offscreen
// platform, so model, controller and view tests share an event loop.
#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include "support/test_paths.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QDir().mkpath(qrd::test::builtArtefactDirectory());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
