#include <QAbstractButton>
#include <QImage>
#include <QPushButton>
#include <QTextDocument>

#include "app/components/cards/stat_strip.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/cards/step_button.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/searchable_dropdown.h"
#include "tests/app/modules/tracker/views/tracker_page_fixture.h"

namespace qrd::test {
namespace {

// ---- the plan section's frame ------------------------------------------------------------------

TEST_F(TrackerPage, ScreenshotsOfThePlanSection) {
    factorsOfMarch();
    fileMarch(kBaseStream, {{1, 1200}, {2, 1200}, {3, 1250}, {10, 900}});
    fileMarch(kCoalStream, {{1, 300}, {2, 310}});
    signMarch({1, 2});
    open();
    for (const auto b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? "light" : "dark";
        page(1440, 900, b);
        c_->setCell({5, kBaseStream}, "", 1100);
        shot("tracker_plan_1440_" + tone + ".png");
        page(1024, 768, b);
        shot("tracker_plan_1024_" + tone + ".png");
        page(420, 860, b);
        shot("tracker_plan_420_" + tone + ".png");
        c_->discard();
    }
}

}  // namespace
}  // namespace qrd::test
