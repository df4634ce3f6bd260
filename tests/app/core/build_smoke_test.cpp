#include <QCoreApplication>
#include <gtest/gtest.h>

// The test binaries run inside a Qt application on the offscreen platform.
TEST(BuildSmoke, RunsInsideAnApplication) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));
}
