// The end-of-shift meter round end to end: the program in this process
// against a local backend pinned at the demo mine's instant, signed in as
// the North Pit clerk, the round of the running shift opened from the shell.
// Every owed closing is captured through the meter pad (two while the server
// cannot be reached), one is recaptured with a reason, GR01 is marked as not
// having run and DZ01's push ended with a comma; "Done" closes the page with
// true, and the server holds each reading once and the push's end.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/components/forms/app_text_field.h"
#include "app/data/app_repository.h"
#include "app/modules/close_meters/controllers/close_meters_controller.h"
#include "app/modules/close_meters/views/close_meters_view.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/routes/app_routes.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

class CloseMetersFlow : public PinnedProgramBed {
protected:
    CloseMetersController& round() { return Registry::instance().find<CloseMetersController>(); }
    CloseMetersView* page() {
        return dynamic_cast<CloseMetersView*>(program_->window().findChild<QWidget*>(QStringLiteral("close_meters.page")));
    }
    QJsonArray server(const QString& query) {
        const Answer a = backend().get("/rest/v1/" + query, backend().token("clerk@kestrel.test"));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    // The page's own rebuilds run; `rebuild` forces one more on top (the
    // round's loop leaves that to the page, which rebuilds on each change).
    void settle(bool rebuild = true) {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
        if (rebuild && page()) page()->rebuildNow();
        QApplication::processEvents();
    }
    QPushButton* button(const QString& key) { return find<QPushButton>(key); }
    MeterPad* pad() { return find<MeterPad>(QStringLiteral("meter.pad")); }
    // Opens the pad from a row's button and saves `figure` (with the reason
    // when given) by keyboard.
    void readThroughThePad(const QString& key, const QString& figure, const std::optional<QString>& reason = {}) {
        auto* b = button(key);
        ASSERT_TRUE(b && b->isEnabled()) << key.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return pad() != nullptr; })) << key.toStdString();
        MeterPad* p = pad();
        QLineEdit* reading = p->readout()->lineEdit();
        ASSERT_EQ(QApplication::focusWidget(), reading) << key.toStdString();
        if (reason) {
            QLineEdit* why = p->findChild<AppTextField*>(QStringLiteral("meter.reason"))->lineEdit();
            why->selectAll();
            QTest::keyClicks(why, *reason);
            reading->setFocus();
        }
        QTest::keyClicks(reading, figure);
        ASSERT_TRUE(p->model().canSave()) << p->saveText().toStdString();
        QTest::keyClick(reading, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return pad() == nullptr; }));
    }
};

TEST_F(CloseMetersFlow, TheClerkTakesTheWholeRoundAndTheServerHoldsEachReadingOnce) {
    // The downtime page reads the site's shifts into the mirror, as the pages
    // that open the round have done by then.
    startSignedIn(QStringLiteral("clerk@kestrel.test"), NavId::downtime);
    const QJsonArray running = server(QStringLiteral("shifts?select=id&status=eq.in_progress&site_id=eq.") +
                                      QStringLiteral("c0000000-0000-4000-8000-000000000001"));
    ASSERT_EQ(running.size(), 1);
    const QString shiftId = running[0].toObject()["id"].toString();
    ASSERT_TRUE(waitFor(
        [&] {
            for (const Shift& s : AppRepository::instance().getLocal<Shift>())
                if (s.id == shiftId) return true;
            return false;
        },
        60000))
        << "the running shift never reached the mirror";
    std::optional<QVariant> closedWith;
    pushTo(program_->router(), Routes::closeMetersOf(shiftId), {}, [&](const QVariant& r) { closedWith = r; });
    ASSERT_TRUE(reach(Routes::closeMeters));
    ASSERT_TRUE(waitFor([&] { return page() && !round().loading() && round().shift(); }, 60000))
        << "loading " << round().loading() << ", shift " << round().shift().has_value() << ", error "
        << round().error().value_or(QString()).toStdString();
    // The server's copy has landed: the round lists the running shift's
    // fleet and GR01, which only the server's readings of the shift before
    // bring. (The fleet alone says nothing: pages opened earlier may have
    // mirrored the shift's lines, and the shift before without its readings,
    // so the round's first, mirror-only, look lists the fleet at once.)
    // The demo mine: GR01 has nothing on this shift but closed the last day
    // shift, WT01 is closed already, DZ01 still pushes.
    auto listedId = [&](const QList<MeterLine>& lines, const char* fleetNo) {
        for (const MeterLine& l : lines)
            if (l.machine.fleetNo == QLatin1String(fleetNo)) return l.machine.id;
        return QString();
    };
    const bool landed = waitFor(
        [&] {
            return round().worked().size() > 40 && !listedId(round().alsoOnSite(), "NPIT-GR01").isEmpty();
        },
        60000);
    if (!landed) {
        QStringList listed;
        for (const MeterLine& l : round().all()) listed << l.machine.fleetNo;
        const auto previous = round().previousSameType();
        int closings = 0;
        for (const MachineMeterReading& r : round().readings.get())
            if (previous && r.shiftId == previous->id && r.kind == MeterKind::closing) ++closings;
        FAIL() << "the round lists " << listed.join(", ").toStdString() << "; the shift before it "
               << (previous ? previous->id.toStdString() : "none") << " with " << closings
               << " closing readings; error " << round().error().value_or(QString()).toStdString();
    }
    settle();
    const QString gr01 = listedId(round().alsoOnSite(), "NPIT-GR01");
    const QString wt01 = listedId(round().all(), "NPIT-WT01");
    ASSERT_FALSE(wt01.isEmpty());
    ASSERT_EQ(round().pushesOwed().size(), 1);
    const Rollover push = round().pushesOwed().first();
    const int closedBefore = round().readCount();
    EXPECT_GE(closedBefore, 1);

    // Every owed closing but GR01's through the pad, the first two cut off.
    QStringList captured;
    QHash<QString, double> figures;
    int n = 0;
    for (;;) {
        std::optional<MeterLine> next;
        for (const MeterLine& l : round().all()) {
            if (!l.closing && l.machine.id != gr01) {
                next = l;
                break;
            }
        }
        if (!next) break;
        if (n == 0) cutOff();
        const double base = next->opening && next->opening->reading ? *next->opening->reading
                                                                     : next->lastReading.value_or(1000.0);
        const double figure = base + 9.5;
        readThroughThePad(QStringLiteral("close_meters.read.") + next->machine.id, QString::number(figure, 'f', 1));
        ASSERT_TRUE(waitFor([&] { return round().live(next->machine.id, MeterKind::closing).has_value(); }))
            << next->machine.fleetNo.toStdString();
        captured << next->machine.id;
        figures[next->machine.id] = figure;
        if (++n == 2) restore();
        settle(false);
        ASSERT_LT(n, 80) << "the round never ran out of owed closings";
    }
    EXPECT_FALSE(round().error().has_value()) << round().error()->toStdString();
    ASSERT_GE(captured.size(), 3);

    // A recapture of the first, with a reason of its own.
    const QString again = captured.first();
    const QString firstId = round().live(again, MeterKind::closing)->id;
    readThroughThePad(QStringLiteral("close_meters.reread.") + again, QString::number(figures[again] + 0.5, 'f', 1),
                      QStringLiteral("Misread the dial"));
    ASSERT_TRUE(waitFor([&] { return round().live(again, MeterKind::closing)->id != firstId; }));
    EXPECT_EQ(round().live(again, MeterKind::closing)->supersedes, firstId);

    // GR01 did not run.
    settle();
    QTest::mouseClick(button(QStringLiteral("close_meters.idle.") + gr01), Qt::LeftButton);
    settle();
    EXPECT_EQ(round().owedCount(), 0);

    // DZ01's push ends with a comma for the point.
    QTest::mouseClick(button(QStringLiteral("close_meters.push.") + push.id), Qt::LeftButton);
    AppTextField* field = nullptr;
    ASSERT_TRUE(waitFor([&] { return (field = find<AppTextField>(QStringLiteral("close_meters.push.field"))); }));
    const double end = push.openingHours + 5.5;
    QTest::keyClicks(field->lineEdit(), QString::number(end, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));
    QTest::mouseClick(button(QStringLiteral("close_meters.push.save")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return round().pushesOwed().isEmpty(); }));
    settle();
    screenshot(QStringLiteral("close_meters_flow_done.png"));

    auto* next = button(QStringLiteral("close_meters.next"));
    ASSERT_TRUE(next && next->isEnabled());
    EXPECT_EQ(next->text(), QString::fromUtf8("Done — back to the shift"));
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return closedWith.has_value(); }));
    EXPECT_EQ(closedWith->toBool(), true);
    EXPECT_TRUE(reach(Routes::shell));

    // The server: every capture once, the recapture naming the first, the push's end.
    const QString readings = QStringLiteral("machine_meter_readings?select=id,machine_id,supersedes,reason,reading"
                                            "&kind=eq.closing&shift_id=eq.") + shiftId;
    const int expected = closedBefore + int(captured.size()) + 1;
    ASSERT_TRUE(waitFor([&] { return server(readings).size() >= expected; }, 60000))
        << "the server holds " << server(readings).size() << " of " << expected << " closings";
    ASSERT_TRUE(queueDrained()) << "the program's queue still holds writes";
    const QJsonArray rows = server(readings);
    EXPECT_EQ(rows.size(), expected);
    QSet<QString> ids;
    QHash<QString, int> perMachine;
    int superseding = 0;
    for (const auto& v : rows) {
        const QJsonObject r = v.toObject();
        ids.insert(r["id"].toString());
        perMachine[r["machine_id"].toString()] += 1;
        if (r["supersedes"].toString() == firstId) {
            ++superseding;
            EXPECT_EQ(r["reason"].toString(), QStringLiteral("Misread the dial"));
            EXPECT_EQ(r["machine_id"].toString(), again);
        }
    }
    EXPECT_EQ(ids.size(), rows.size());
    EXPECT_EQ(superseding, 1);
    for (const QString& id : captured) EXPECT_EQ(perMachine.value(id), id == again ? 2 : 1) << id.toStdString();
    EXPECT_EQ(perMachine.value(gr01), 0);
    const QJsonArray pushed = server(QStringLiteral("rollovers?select=closing_hours&id=eq.") + push.id);
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_DOUBLE_EQ(pushed[0].toObject()["closing_hours"].toDouble(), end);
}

}  // namespace
}  // namespace qrd::test
