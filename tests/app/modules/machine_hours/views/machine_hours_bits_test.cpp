/*
 * Tests the small widgets shared by the machine hours views: percent tiles, the wrapping tile row,
 * the dash for a blank value, the machine name and the label with a short form. What a percent
 * tile says is checked first as plain data, then on a real tile. The size-dependent widgets are
 * shown and resized, since their state follows from the width they get.
 */
#include "app/modules/machine_hours/views/machine_hours_bits.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <gtest/gtest.h>

#include "app/components/cards/stat_tile.h"

namespace qrd {
namespace {

TEST(MhPercentTile, ValueReasonAndCaption) {
    // The value is in tenths of a percent, so 843 reads 84.3%. Without a value the tile shows a
    // dash, and a reason, if there is one, takes the place of the caption.
    EXPECT_EQ(mhPercentTileFace(std::nullopt, "Utilisation", "meter for 2 of 5", 843),
              (MhTileFace{"Utilisation", "84.3%", "meter for 2 of 5"}));
    EXPECT_EQ(mhPercentTileFace(BlankReason::noMeterReading, "Utilisation", "meter for 0 of 5", std::nullopt),
              (MhTileFace{"Utilisation", QString(QChar(0x2014)), "no meter reading in period"}));
    EXPECT_EQ(mhPercentTileFace(std::nullopt, "Utilisation", "meter for 0 of 5", std::nullopt),
              (MhTileFace{"Utilisation", QString(QChar(0x2014)), "meter for 0 of 5"}));
    // A reason does not replace the caption of a tile that has a value.
    EXPECT_EQ(mhPercentTileFace(BlankReason::noMeterReading, "Eng", "cap", -5).value, QString(QChar(0x2212)) + "0.5%");
    EXPECT_EQ(mhPercentTileFace(BlankReason::noMeterReading, "Eng", "cap", -5).footer, "cap");

    // The tile is created without a parent, so the test owns it and deletes it through the
    // pointer.
    std::unique_ptr<StatTile> tile(mhPercentTile(std::nullopt, "Engineering availability", "Machines · 1 machine",
                                                 "mh.summary.tile.eng", 1000));
    EXPECT_EQ(tile->objectName(), "mh.summary.tile.eng");
    EXPECT_EQ(tile->valueText(), "100.0%");
    EXPECT_TRUE(tile->options().framed);
    EXPECT_EQ(tile->options().labelLines, 2);
    EXPECT_EQ(tile->options().subLines, 3);
}

TEST(MhTiles, ThreeTilesOnANarrowAreaMakeTwoRows) {
    QList<QWidget*> tiles{new QLabel("a"), new QLabel("b"), new QLabel("c")};
    MhTiles row(tiles);
    row.resize(500, 200);
    row.show();
    EXPECT_EQ(row.rows(), 2);
    row.resize(1000, 200);
    // Runs the layout at once instead of waiting for an event, so the positions compared below
    // belong to the new width.
    row.layout()->activate();
    EXPECT_EQ(row.rows(), 1);
    EXPECT_EQ(tiles[0]->y(), tiles[2]->y());
}

TEST(MhDash, TooltipIsTheReasonElseTheText) {
    std::unique_ptr<QWidget> withReason(mhDash(BlankReason::noMeterReading, "ignored"));
    EXPECT_EQ(withReason->toolTip(), "no meter reading in period");
    EXPECT_EQ(static_cast<QLabel*>(withReason.get())->text(), QString(QChar(0x2014)));
    std::unique_ptr<QWidget> withText(mhDash(std::nullopt, "A reading is one machine's: open the class calculator"));
    EXPECT_EQ(withText->toolTip(), "A reading is one machine's: open the class calculator");
    // With neither reason nor text there is nothing to explain, so the tooltip stays empty.
    std::unique_ptr<QWidget> bare(mhDash(std::nullopt));
    EXPECT_TRUE(bare->toolTip().isEmpty());
}

TEST(MhMachineName, RecordTextsStayPlain) {
    // QLabel guesses the format by default and would draw this name in bold. Names come from
    // records, so their tags must appear as typed.
    MhMachineName name("<b>EX01</b>", MachineClass::excavator);
    auto* label = name.findChild<QLabel*>("mh.name");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(name.name(), "<b>EX01</b>");
    MhFitLabel fit("<i>Excavators</i>", "Ex");
    EXPECT_EQ(fit.textFormat(), Qt::PlainText);
}

TEST(MhFitLabel, TheShortLabelWhenTheFullOneDoesNotFit) {
    MhFitLabel label("Excavators (with FEL) and their friends", "Excavators");
    label.resize(100, 40);
    label.show();
    EXPECT_TRUE(label.showsShort());
    // The tooltip carries the full text while the short one is shown, and is cleared once the full
    // text fits.
    EXPECT_EQ(label.toolTip(), "Excavators (with FEL) and their friends");
    label.resize(800, 40);
    EXPECT_FALSE(label.showsShort());
    EXPECT_TRUE(label.toolTip().isEmpty());
}

}  // namespace
}  // namespace qrd
