// The diesel page's display pieces over the controller and fake seams: the
// fill row's texts, cells, bands, stripe and actions in both forms, the grid
// header, the received and voided rows, the requisition chip and the holder
// card's stock, percent, gauge, dip and checks lines.
#include "app/modules/diesel/views/diesel_rows.h"
#include "app/modules/diesel/diesel_page_support.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/icons/machine_glyph.h"
#include "app/data/services/sync_service.h"
#include "app/modules/diesel/diesel_fixture.h"
#include "app/modules/diesel/diesel_page_rules.h"
#include "app/components/cards/diesel_tank_gauge.h"
#include "app/theme/app_theme.h"

namespace qrd {
namespace {

using namespace diesel_test;

QString labelText(const QWidget* root, const QString& key) {
    auto* label = root->findChild<QLabel*>(key);
    return label ? label->text() : QStringLiteral("<none>");
}

QString cellText(const QWidget* row, int column) {
    auto* cell = row->findChild<QWidget*>(row->objectName() + QStringLiteral(".cell.") + QString::number(column));
    return cell ? cell->property("text").toString() : QStringLiteral("<none>");
}

bool hasGlyph(const QWidget* root) { return firstOf<MachineGlyph>(root) != nullptr; }

class DieselRowsTest : public DieselFixture {
protected:
    DieselSheet sheet_ = sheetOf(QStringLiteral("shift-now"), QStringLiteral("tank-1"));

    void SetUp() override {
        DieselFixture::SetUp();
        reader_->rows.sheets = {sheet_};
        reader_->rows.machines[1].contractor = QStringLiteral("Kestrel Plant");
        reader_->rows.machines[1].registrationNo = QStringLiteral("KP 123 GP");
    }

    DieselFillRow* rowOf(const DieselMovement& m, bool wide, bool actions = true) {
        DieselFillRow::Params p;
        p.movement = m;
        p.wide = wide;
        if (wide) p.widths = dieselColWidths(kDieselGridMin);
        if (actions) {
            p.onVoid = [this] { ++voids_; };
            p.onRefile = [this] { ++refiles_; };
        }
        rows_.push_back(std::make_unique<DieselFillRow>(*c_, p));
        return static_cast<DieselFillRow*>(rows_.back().get());
    }

    int voids_ = 0, refiles_ = 0;
    std::vector<std::unique_ptr<QWidget>> rows_;
};

// ---- fill row -------------------------------------------------------------------------------

struct MeterCase {
    const char* name;
    std::optional<double> before, after;
    QString detail;  // the card's first detail line
};

class DieselFillRowMeters : public DieselRowsTest, public ::testing::WithParamInterface<MeterCase> {};

TEST_P(DieselFillRowMeters, TheCardJoinsMetersDriverAndWork) {
    const MeterCase& k = GetParam();
    make();
    DieselMovement m = fillOf(QStringLiteral("f1"), sheet_, QStringLiteral("ex1"), k.before, k.after, 100, at(5, 9, 15));
    m.workType = QStringLiteral("Operation");
    QWidget* row = rowOf(m, false);
    EXPECT_EQ(labelText(row, QStringLiteral("diesel.fill.f1.detail")), k.detail + QStringLiteral("Operation"));
    EXPECT_EQ(labelText(row, QStringLiteral("diesel.fill.f1.target")), QStringLiteral("EX01"));
    EXPECT_EQ(labelText(row, QStringLiteral("diesel.fill.f1.more")), QStringLiteral("Excavator · Kestrel Plant · KP 123 GP"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DieselFillRowMeters,
                         ::testing::Values(MeterCase{"both", 1000, 1100, QStringLiteral("1,000 → 1,100 · ")},
                                           MeterCase{"after_only", std::nullopt, 1100, QStringLiteral("-- → 1,100 · ")},
                                           MeterCase{"neither", std::nullopt, std::nullopt, QString()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DieselRowsTest, GridCellsFollowTheColumnsAndShowDashesForWhatATransferLacks) {
    make();
    DieselMovement issue = fillOf(QStringLiteral("f1"), sheet_, QStringLiteral("ex1"), 1000, 1100, 100, at(5, 9, 15));
    issue.machineReading = 4512.5;
    issue.driverName = QStringLiteral("J. Dlamini");
    issue.driverCoyNo = QStringLiteral("K-204");
    QWidget* row = rowOf(issue, true);
    const QStringList expected{QStringLiteral("09:15"), QStringLiteral("EX01"),  QStringLiteral("Excavator"),
                               QStringLiteral("Kestrel Plant"), QStringLiteral("4,512.5"), QStringLiteral("--"),
                               QStringLiteral("1,000"), QStringLiteral("1,100"), QStringLiteral("100"),
                               QStringLiteral("J. Dlamini")};
    for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(cellText(row, i), expected[i]) << "column " << i;
    const QList<double> widths = dieselColWidths(kDieselGridMin);
    for (int i = 0; i < widths.size(); ++i) {
        auto* cell = row->findChild<QWidget*>(QStringLiteral("diesel.fill.f1.cell.") + QString::number(i));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->minimumWidth(), int(std::round(widths[i])));
    }
    EXPECT_TRUE(hasGlyph(row->findChild<QWidget*>(QStringLiteral("diesel.fill.f1.cell.1"))));

    DieselMovement transfer = issue;
    transfer.id = QStringLiteral("f2");
    transfer.kind = DieselMoveKind::transfer;
    transfer.toMachineId = QStringLiteral("db1");
    QWidget* moved = rowOf(transfer, true);
    EXPECT_EQ(cellText(moved, 1), QStringLiteral("→ DB01"));
    EXPECT_EQ(cellText(moved, 2), QStringLiteral("--"));
    EXPECT_EQ(cellText(moved, 3), QStringLiteral("--"));
    EXPECT_FALSE(hasGlyph(moved)) << "only an issue shows its machine";
}

TEST_F(DieselRowsTest, ChecksAndARefusalGetBandsAndChecksTheStripe) {
    DieselAnchors::clear();
    make();
    auto& sync = registry_.put<SyncService>(makeSync());
    ASSERT_TRUE(run(c_->saveFill(issue(QStringLiteral("ex1"), 1000, 1100, 100, L(5, 8)))));
    ASSERT_TRUE(run(c_->saveFill(issue(QStringLiteral("ex2"), 1150, 1250, 100, L(5, 9)))));
    const DieselMovement first = c_->liveFills()[0], second = c_->liveFills()[1];
    ASSERT_EQ(c_->flagsFor(second.id).size(), 1) << "the chain breaks at the second fill";
    sync.noteRejected(QStringLiteral("POST"), QStringLiteral("/rest/v1/diesel_movements"), second.id, 403,
                      QStringLiteral("diesel_movements"));
    ASSERT_TRUE(c_->isRefused(second.id));

    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "grid" : "card");
        auto* clean = rowOf(first, wide);
        EXPECT_TRUE(clean->bandTexts().isEmpty());
        EXPECT_FALSE(clean->flagged());
        auto* flagged = rowOf(second, wide);
        ASSERT_EQ(flagged->bandTexts().size(), 2);
        EXPECT_EQ(flagged->bandTexts()[0], c_->flagsFor(second.id)[0].text);
        EXPECT_EQ(flagged->bandTexts()[1], QStringLiteral("Not accepted by the server. Void it and file it again."));
        EXPECT_TRUE(flagged->flagged());
        EXPECT_TRUE(flagged->findChild<QWidget*>(QStringLiteral("diesel.fill.") + second.id + QStringLiteral(".refused")));
        auto* readOnly = rowOf(second, wide, false);
        EXPECT_EQ(readOnly->bandTexts()[1], QStringLiteral("Not accepted by the server. Someone with capture rights on "
                                                           "the current shift can void it and file it again."));
    }
}

TEST_F(DieselRowsTest, ActionsShowOnlyWhenTheyAreGivenAndRunWhatThePageHandedIn) {
    make();
    const DieselMovement m = fillOf(QStringLiteral("f1"), sheet_, QStringLiteral("ex1"), 1000, 1100, 100, at(5, 9));
    auto* card = rowOf(m, false);
    auto* menuButton = card->findChild<QToolButton*>(QStringLiteral("diesel.fill.f1.menu"));
    ASSERT_TRUE(menuButton);
    EXPECT_EQ(menuButton->toolTip(), QStringLiteral("More"));
    const QList<QAction*> items = menuButton->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Void and file again"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Void this fill"));
    items[0]->trigger();
    items[1]->trigger();
    EXPECT_EQ(refiles_, 1);
    EXPECT_EQ(voids_, 1);

    auto* grid = rowOf(m, true);
    auto* voidIt = grid->findChild<QToolButton*>(QStringLiteral("diesel.fill.f1.void"));
    ASSERT_TRUE(voidIt);
    voidIt->click();
    EXPECT_EQ(voids_, 2);
    ASSERT_TRUE(grid->findChild<QToolButton*>(QStringLiteral("diesel.fill.f1.refile")));

    EXPECT_FALSE(rowOf(m, false, false)->findChild<QToolButton*>(QStringLiteral("diesel.fill.f1.menu")));
    auto* bare = rowOf(m, true, false);
    EXPECT_FALSE(bare->findChild<GridRowActions*>()) << "an empty action cell";
    EXPECT_TRUE(bare->findChild<QWidget*>(QStringLiteral("diesel.fill.f1.cell.10")));
}

TEST_F(DieselRowsTest, AQueuedFillCarriesItsMarkAndTheShownCheckItsHighlight) {
    reader_->queuedMovements = {QStringLiteral("f1")};
    make();
    DieselMovement m = fillOf(QStringLiteral("f1"), sheet_, QStringLiteral("ex1"), 1000, 1100, 100, at(5, 9));
    auto* grid = rowOf(m, true);
    EXPECT_TRUE(grid->queued());
    auto* time = grid->findChild<QWidget*>(QStringLiteral("diesel.fill.f1.cell.0"));
    EXPECT_EQ(time->findChildren<QWidget*>().first()->toolTip(),
              QStringLiteral("Filed by clerk@kestrel.test · On this device, waiting to go up"));
    EXPECT_FALSE(grid->highlighted());
    c_->shownCheck = QStringLiteral("f1");
    auto* shown = rowOf(m, false);
    EXPECT_TRUE(shown->highlighted());
    EXPECT_EQ(shown->background(), AppThemeContext::appColors(shown).infoContainer);
}

TEST_F(DieselRowsTest, TheGridHeaderLabelsTheColumnsInTheirWidths) {
    const QList<double> widths = dieselColWidths(924);
    DieselGridHeader header(widths);
    const auto labels = header.findChildren<GridHeader*>();
    ASSERT_EQ(labels.size(), 11);
    QStringList texts;
    for (auto* l : labels) texts << l->text();
    EXPECT_EQ(texts, (QStringList{"TIME", "FLEET / REG", "TYPE", "COMPANY", "HR/ODO", "WORK", "BEFORE", "AFTER", "LITRES",
                                  "DRIVER", ""}));
    EXPECT_EQ(labels[1]->minimumWidth(), 104);
    EXPECT_TRUE(labels[4]->alignment() & Qt::AlignRight);
    EXPECT_TRUE(labels[5]->alignment() & Qt::AlignLeft);
}

// ---- received, voided, requisition ------------------------------------------------------------

TEST_F(DieselRowsTest, ReceivedAndVoidedRowsSayWhatHappened) {
    DieselMovement m = fillOf(QStringLiteral("f1"), sheet_, QStringLiteral("ex1"), std::nullopt, std::nullopt, 1250,
                              at(5, 9, 5));
    EXPECT_EQ(DieselReceivedRow(m, QStringLiteral("T1")).text(), QStringLiteral("Received 1,250 L from T1 · 09:05"));

    m.endDate = at(5, 10, 30);
    DieselVoidedRow noReason(m, QStringLiteral("EX01"), QStringLiteral("filed by Clerk One"));
    EXPECT_EQ(noReason.line(), QStringLiteral("EX01 · 1,250 L · 09:05"));
    EXPECT_EQ(noReason.detail(), QStringLiteral("Voided · filed by Clerk One · 5 Mar 10:30"));
    m.endReason = QStringLiteral("Wrong machine");
    EXPECT_EQ(DieselVoidedRow(m, QStringLiteral("EX01"), {}).detail(), QStringLiteral("Voided · Wrong machine · 5 Mar 10:30"));
}

TEST_F(DieselRowsTest, TheRequisitionChipWaitsForTheServersNumber) {
    DieselSheet numbered = sheet_;
    numbered.requisitionNo = 10452;
    struct Case {
        std::optional<DieselSheet> sheet;
        bool inCard;
        QString text, key;
    };
    for (const Case& k : {Case{std::nullopt, false, "No sheet yet", "diesel.req"}, Case{std::nullopt, true, "No sheet yet", ""},
                          Case{sheet_, false, "REQ PENDING", "diesel.req.pending"}, Case{sheet_, true, "REQ PENDING", ""},
                          Case{numbered, false, "REQ 10452", "diesel.req"}}) {
        DieselReqChip chip(k.sheet, k.inCard);
        EXPECT_EQ(chip.text(), k.text);
        EXPECT_EQ(chip.objectName(), k.key) << k.text.toStdString();
        if (k.text == QStringLiteral("REQ PENDING")) {
            EXPECT_EQ(chip.toolTip(), QStringLiteral("Numbered when this sheet reaches the server."));
        }
    }
}

// ---- holder card ----------------------------------------------------------------------------

struct StockCase {
    const char* name;
    std::optional<double> capacity;
    std::optional<double> book;
    QString unit;       // "<none>" when there is no stock line
    QString pct;        // "<none>" when there is no percent
    bool warns;
    bool gauge;
    bool danger;
};

class DieselHolderStock : public ::testing::TestWithParam<StockCase> {};

TEST_P(DieselHolderStock, TheStockLineFollowsTheBookAndTheCapacity) {
    const StockCase& k = GetParam();
    DieselHolderCard::Params p;
    p.holder.tank = tankOf(QStringLiteral("tank-1"), QStringLiteral("T1"));
    p.holder.tank->capacityL = k.capacity;
    p.stock.bookL = k.book;
    DieselHolderCard card(p);
    const QString key = QStringLiteral("diesel.holder.tank:tank-1");
    EXPECT_EQ(labelText(&card, key + QStringLiteral(".unit")), k.unit);
    EXPECT_EQ(labelText(&card, key + QStringLiteral(".pct")), k.pct);
    if (auto* pct = card.findChild<QLabel*>(key + QStringLiteral(".pct"))) {
        EXPECT_EQ(pct->property("warns").toBool(), k.warns);
    }
    EXPECT_EQ(firstOf<DieselTankGauge>(&card) != nullptr, k.gauge);
    EXPECT_EQ(card.findChild<QWidget*>(key + QStringLiteral(".noDip")) != nullptr, !k.book);
    if (auto* stock = card.findChild<QLabel*>(key + QStringLiteral(".stock"))) {
        EXPECT_EQ(stock->property("danger").toBool(), k.danger);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DieselHolderStock,
    ::testing::Values(StockCase{"never_dipped", 20000, std::nullopt, "<none>", "<none>", false, false, false},
                      StockCase{"negative", 20000, -12, "/ 20,000 L", "0% full", true, true, true},
                      StockCase{"no_capacity", std::nullopt, 500, "L", "<none>", false, false, false},
                      StockCase{"capacity_zero", 0, 500, "/ 0 L", "<none>", false, false, false},
                      StockCase{"quarter_less", 1000, 240, "/ 1,000 L", "24% full", true, true, false},
                      StockCase{"quarter", 1000, 250, "/ 1,000 L", "25% full", false, true, false},
                      StockCase{"full", 1000, 1000, "/ 1,000 L", "100% full", false, true, false},
                      StockCase{"over", 1000, 1040, "/ 1,000 L", "104% full", true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DieselRowsTest, TheHolderCardShowsTheDipTheVarianceTheChipAndTheChecks) {
    DieselHolderCard::Params p;
    p.holder.tank = tankOf(QStringLiteral("tank-1"), QStringLiteral("T1"));
    p.stock.bookL = 12000;
    p.stock.dipL = 11500;
    p.stock.dipAt = at(5, 7, 10);
    p.stock.varianceL = -40;
    p.stock.inL = 2000;
    p.stock.outL = 1500;
    p.shiftStart = L(5, 6);
    p.checks = 1;
    p.sheet = sheet_;
    p.selected = true;
    DieselHolderCard inShift(p);
    const QString key = QStringLiteral("diesel.holder.tank:tank-1");
    auto* dip = inShift.findChild<QLabel*>(key + QStringLiteral(".dip"));
    ASSERT_TRUE(dip);
    EXPECT_EQ(dip->property("plain").toString(), QStringLiteral("Dip 11,500 · 07:10 · +2,000 in · \u22121,500 out"));
    EXPECT_FALSE(dip->property("stale").toBool());
    EXPECT_EQ(firstOf<VarianceCell>(&inShift)->text(), QStringLiteral("\u221240.0"));
    EXPECT_EQ(labelText(&inShift, key + QStringLiteral(".checks")), QStringLiteral("1 check"));
    EXPECT_EQ(firstOf<DieselReqChip>(&inShift)->text(), QStringLiteral("REQ PENDING"));
    EXPECT_TRUE(inShift.findChild<QWidget*>(key + QStringLiteral(".tick")));
    EXPECT_EQ(inShift.accessibleName(), QStringLiteral("T1 Main tank T1"));
    auto* gauge = firstOf<DieselTankGauge>(&inShift);
    ASSERT_TRUE(gauge);
    EXPECT_DOUBLE_EQ(*gauge->params().dipFraction, 11500.0 / 20000);

    p.stock.dipAt = at(4, 17, 50);
    p.checks = 2;
    p.selected = false;
    int taps = 0;
    p.onTap = [&taps] { ++taps; };
    DieselHolderCard stale(p);
    dip = stale.findChild<QLabel*>(key + QStringLiteral(".dip"));
    EXPECT_EQ(dip->property("plain").toString(), QStringLiteral("Dip 11,500 · 4 Mar 17:50 · +2,000 in · \u22121,500 out"));
    EXPECT_TRUE(dip->property("stale").toBool());
    EXPECT_EQ(labelText(&stale, key + QStringLiteral(".checks")), QStringLiteral("2 checks"));
    EXPECT_FALSE(stale.findChild<QWidget*>(key + QStringLiteral(".tick")));
    QTest::mouseClick(&stale, Qt::LeftButton);
    QTest::keyClick(&stale, Qt::Key_Space);
    EXPECT_EQ(taps, 2);

    p.checks = 0;
    DieselHolderCard clean(p);
    EXPECT_EQ(labelText(&clean, key + QStringLiteral(".checks")), QStringLiteral("<none>"));
}

}  // namespace
}  // namespace qrd
