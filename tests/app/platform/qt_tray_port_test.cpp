#include "app/platform/qt_tray_port.h"

#include <QIcon>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "app/platform/tray_service.h"
#include "fakes/fake_window.h"
#include "support/log_capture.h"

namespace qrd {
namespace {

TEST(QtTrayPort, TheIconAssetIsShipped) {
    QtTrayPort port;
    QIcon icon(QStringLiteral(":/") + TrayService::iconAsset);
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.availableSizes().isEmpty());
}

// No tray host runs here (offscreen): the program runs on without a tray,
// and the close button minimises.
TEST(QtTrayPort, WithoutATrayHostTheServiceRunsWithoutATray) {
    test::LogCapture log;
    test::FakeWindowPort window;
    QtTrayPort port;
    TrayService service(window, port, port);
    service.init();
    for (int i = 0; i < 50 && !log.contains(QStringLiteral("tray unavailable: no tray")); ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("tray unavailable: no tray")));
    EXPECT_EQ(service.closeAction(), CloseAction::minimize);
    EXPECT_NO_THROW(service.toast(QStringLiteral("t"), QStringLiteral("b")));
}

}  // namespace
}  // namespace qrd
