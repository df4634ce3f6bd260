// The diesel check rows: the first three checks with their tags, the
// more-line beyond three, the count line by severity, and pictures.
#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "app/components/cards/diesel_check_rows.h"
#include "app/components/common/status_pill.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Feeds hand-made diesel insights to the count-line function and to the row widget. The helper
// fills in just a severity and a text, which is all these tests set. The first test compares
// finished strings; the second builds the widget in both brightnesses and finds its parts by
// object names made from the key prefix.
DieselInsight insight(InsightSeverity s, const char* text) {
    DieselInsight i;
    i.severity = s;
    i.text = QString::fromLatin1(text);
    return i;
}

// The counts run check, watch, note, whatever the input order, and a severity with no entries is
// left out. One info and two checks give "2 CHECK · 1 NOTE"; an empty list gives an empty line.
TEST(DieselCheckRowsTest, CountLinesBySeverity) {
    using S = InsightSeverity;
    struct Case {
        QList<DieselInsight> insights;
        QString line;
    };
    for (const Case& c : {Case{{}, QString()},
                          Case{{insight(S::info, "a"), insight(S::check, "b"), insight(S::check, "c")},
                               QStringLiteral("2 CHECK · 1 NOTE")},
                          Case{{insight(S::watch, "a")}, QStringLiteral("1 WATCH")},
                          Case{{insight(S::info, "a"), insight(S::watch, "b"), insight(S::check, "c")},
                               QStringLiteral("1 CHECK · 1 WATCH · 1 NOTE")}}) {
        EXPECT_EQ(diesel_holder_rows::dieselCheckCounts(c.insights), c.line);
    }
}

TEST(DieselCheckRowsTest, ThreeChecksThenTheMoreLine) {
    using S = InsightSeverity;
    const QList<DieselInsight> five{insight(S::check, "Tank T1 dipped 150 L short"),
                                    insight(S::watch, "EX01 burns 40% above its class"),
                                    insight(S::info, "Bowser B2 over its tank"), insight(S::info, "four"),
                                    insight(S::info, "five")};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ThemedWindow page({420, 200}, b);
        auto* v = new QVBoxLayout(&page.window);
        auto* rows = new DieselCheckRows({.insights = five, .keyPrefix = QStringLiteral("dash.diesel")}, &page.window);
        v->addWidget(rows);
        v->addStretch(1);
        // Row names count from 0, so three rows end at check.2 and check.3 must not exist.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NE(rows->findChild<QWidget*>(QStringLiteral("dash.diesel.check.%1").arg(i)), nullptr) << i;
        }
        EXPECT_EQ(rows->findChild<QWidget*>(QStringLiteral("dash.diesel.check.3")), nullptr);
        auto* more = rows->findChild<QLabel*>(QStringLiteral("dash.diesel.more"));
        ASSERT_NE(more, nullptr);
        // Five insights less the three shown leaves 2.
        EXPECT_EQ(more->text(), QStringLiteral("+ 2 more"));
        const auto tags = rows->findChildren<TagChip*>();
        // One tag for each shown row: the two insights behind the more-line make none.
        ASSERT_EQ(tags.size(), 3);
        const auto& t = AppThemeContext::of(rows);
        EXPECT_EQ(tags[0]->text(), QStringLiteral("CHECK"));
        // Fills are read from the theme of the rows themselves, so the same checks hold in light
        // and dark.
        EXPECT_EQ(tags[0]->fill(), t.scheme.errorContainer);
        EXPECT_EQ(tags[1]->text(), QStringLiteral("WATCH"));
        EXPECT_EQ(tags[1]->fill(), t.colors.warnContainer);
        EXPECT_EQ(tags[2]->text(), QStringLiteral("NOTE"));
        page.grab(QStringLiteral("diesel_check_rows_%1.png").arg(b == Brightness::dark ? "dark" : "light"));
    }
    ThemedWindow page({420, 200});
    // Exactly three is the edge: all fit, so no "+ 0 more" may appear. The other prefix also
    // changes the name that is looked up.
    DieselCheckRows three({.insights = five.mid(0, 3), .keyPrefix = QStringLiteral("dash.sup.diesel")}, &page.window);
    EXPECT_EQ(three.findChild<QLabel*>(QStringLiteral("dash.sup.diesel.more")), nullptr);
}

}  // namespace
