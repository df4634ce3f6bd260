// The design specimen's route before anyone signs in: the program started
// afresh opens "/specimen" over the sign-in screen, with its sample hour,
// and three presses of "+1 LOAD" count three.
#include <QPushButton>
#include <QTest>

#include "app/data/services/auth_service.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/modules/home/views/home_view.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

class SpecimenFlow : public PinnedProgramBed {};

TEST_F(SpecimenFlow, TheRouteOpensBeforeSignIn) {
    start();
    program_->window().resize(1024, 768);
    ASSERT_TRUE(reach(Routes::signIn));
    program_->router().toNamed(Routes::specimen);
    ASSERT_TRUE(reach(Routes::specimen));
    HomeView* page = nullptr;
    ASSERT_TRUE(waitFor([&] {
        page = dynamic_cast<HomeView*>(program_->window().findChild<QWidget*>(QStringLiteral("specimen")));
        return page && page->isVisible();
    }));
    EXPECT_FALSE(Registry::instance().find<AuthService>().signedIn());
    for (int i = 0; i < 3; ++i) QTest::keyClick(page->addLoad(), Qt::Key_Return);
    EXPECT_EQ(Registry::instance().find<HomeController>().counter(), 3);
    screenshot(QStringLiteral("specimen_e2e_light.png"));
}

}  // namespace
}  // namespace qrd::test
