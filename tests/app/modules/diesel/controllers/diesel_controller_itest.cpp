// The diesel controller over the real repository and request queue against a
// private local backend whose clock is pinned: a bowser's sheet made by the
// first fill, three fills, a void, the pump close, a dip and the sign-off,
// as the server then holds them; and the demo's tank sheet found under the
// id every device computes.
#include "app/modules/diesel/diesel_online.h"

namespace qrd::test {
namespace {

// Sends the controller's commands to a running server and reads the stored rows back over REST, so
// the copy on the device and the server's tables are both checked. Fills are drafted by issueTo
// and awaited one at a time with run(), because each one continues the meter of the one before.
// The second test builds one sheet step by step: the sign-off comes last, and the final load()
// fetches what only the server can add.
class DieselOnline : public DieselOnlineFixture {
protected:
    // The after-meter is derived from the before-meter and the litres, so the two cannot disagree:
    // 5000 and 100 give 5100, the before-meter of the next fill. issuedAt counts back from now_,
    // so a larger minutesAgo is an earlier fill.
    DieselFillDraft issueTo(const Machine& m, double before, double litres, int minutesAgo) {
        DieselFillDraft d;
        d.kind = DieselMoveKind::issue;
        d.machineId = m.id;
        d.meterBefore = before;
        d.meterAfter = before + litres;
        d.litres = litres;
        d.driverName = QStringLiteral("Thabo");
        d.issuedAt = now_.addSecs(-60 * minutesAgo);
        return d;
    }
};

TEST_F(DieselOnline, TheDemoTankSheetIsFoundUnderTheIdEveryDeviceComputes) {
    ASSERT_FALSE(c_->error()) << c_->error()->toStdString();
    ASSERT_TRUE(c_->holderKey());
    ASSERT_TRUE(c_->holderKey()->startsWith(QLatin1String("tank:")));
    ASSERT_TRUE(c_->shiftRow()) << "the running shift is in the mirror";
    ASSERT_TRUE(c_->sheet()) << "the demo keeps a sheet of T1 for the running shift";
    EXPECT_EQ(c_->sheet()->id, DieselSheet::idFor(c_->shiftRow()->id, *c_->holderKey()));
    const int before = int(c_->sheets->size());
    const auto expected = c_->expectedBefore();
    ASSERT_TRUE(expected);
    ASSERT_FALSE(c_->fillTargets().isEmpty());
    // Starting at the expected before-meter lets the fill continue the meter already on the demo's
    // sheet.
    ASSERT_TRUE(run(c_->saveFill(issueTo(c_->fillTargets().first(), *expected, 120, 5))));
    EXPECT_EQ(c_->sheets->size(), before) << "no second sheet is made";
    // The query goes by shift and tank, not by sheet id, so a second sheet made under another id
    // would be counted too.
    EXPECT_EQ(rows("/rest/v1/diesel_sheets?select=id&shift_id=eq." + c_->shiftRow()->id + "&tank_id=eq." +
                   c_->sheet()->tankId.value_or(QString()))
                  .size(),
              1);
}

TEST_F(DieselOnline, ABowsersShiftSheetIsFiledVoidedClosedDippedAndSigned) {
    QString bowser;
    for (const auto& h : c_->holders()) {
        if (h.machine) bowser = h.key();
    }
    ASSERT_FALSE(bowser.isEmpty()) << "the demo has a bowser";
    c_->selectHolder(bowser);
    ASSERT_FALSE(c_->sheet());
    ASSERT_TRUE(c_->shiftRow());
    const QString shiftId = c_->shiftRow()->id;
    const QList<Machine> targets = c_->fillTargets();
    ASSERT_GE(targets.size(), 3);

    // The three fills chain without a gap: 5000 + 100 = 5100, 5100 + 80 = 5180, 5180 + 60 = 5240.
    // The pump close entered below is that last value.
    ASSERT_TRUE(run(c_->saveFill(issueTo(targets[0], 5000, 100, 30)))) << c_->error().value_or(QString()).toStdString();
    ASSERT_TRUE(run(c_->saveFill(issueTo(targets[1], 5100, 80, 20))));
    ASSERT_TRUE(run(c_->saveFill(issueTo(targets[2], 5180, 60, 10))));
    ASSERT_EQ(c_->liveFills().size(), 3);
    const DieselMovement voided = c_->liveFills().at(1);
    // With the middle fill voided, 160 L still count while the pump moved 240 L. The note given to
    // sign() accounts for the difference.
    ASSERT_TRUE(run(c_->voidFill(voided, QStringLiteral("Filed twice"))));
    ASSERT_TRUE(run(c_->setPumpClose(5240)));
    ASSERT_TRUE(run(c_->setDip(now_.addSecs(-120), 4100)));
    ASSERT_TRUE(run(c_->sign(QStringLiteral("Second fill was filed twice"))))
        << c_->error().value_or(QString()).toStdString();

    const QString sheetId = DieselSheet::idFor(shiftId, bowser);
    EXPECT_EQ(c_->sheet()->id, sheetId);
    const QJsonArray sheets =
        rows("/rest/v1/diesel_sheets?select=id,pump_open,pump_close,dip_l,signed_by,signed_at,requisition_no,notes&id=eq." +
             sheetId);
    ASSERT_EQ(sheets.size(), 1) << "the sheet arrives under its name-based id";
    const QJsonObject s = sheets[0].toObject();
    EXPECT_EQ(s["pump_open"].toDouble(), 5000);
    EXPECT_EQ(s["pump_close"].toDouble(), 5240);
    EXPECT_EQ(s["dip_l"].toDouble(), 4100);
    EXPECT_EQ(s["signed_by"].toString(), user_);
    EXPECT_FALSE(s["signed_at"].isNull());
    EXPECT_EQ(s["notes"].toString(), QStringLiteral("Second fill was filed twice"));

    const QJsonArray moves =
        rows("/rest/v1/diesel_movements?select=id,end_date,end_reason,litres&order=litres.desc&sheet_id=eq." + sheetId);
    // A void ends the row and keeps it, so the server still holds three movements.
    ASSERT_EQ(moves.size(), 3);
    for (const auto& v : moves) {
        const QJsonObject m = v.toObject();
        if (m["id"].toString() == voided.id) {
            EXPECT_EQ(m["end_reason"].toString(), QStringLiteral("Filed twice"));
            EXPECT_FALSE(m["end_date"].isNull());
        } else {
            EXPECT_TRUE(m["end_date"].isNull());
        }
    }

    // The server numbers the sheet; the next read brings the number here.
    ASSERT_FALSE(c_->sheet()->requisitionNo);
    load();
    ASSERT_TRUE(c_->sheet());
    ASSERT_TRUE(c_->sheet()->requisitionNo);
    // s was read before load(), so the number the device now has is the one the server had already
    // given.
    EXPECT_EQ(double(*c_->sheet()->requisitionNo), s["requisition_no"].toDouble());
    EXPECT_EQ(c_->liveFills().size(), 2);
    EXPECT_EQ(c_->voidedFills().size(), 1);
}

}  // namespace
}  // namespace qrd::test
