// The whole logsheet page on the tablet's and the phone's window, light and
// dark, on North Pit's running shift as the clerk sees it: the single column
// of cards, each on the live hour with its hour strip, and the one unit that
// stopped at the top of the hour folded to its summary line. Each picture is
// kept under the artefact folder, beside what a person must see in it.
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>

#include "app/components/common/section_card.h"
#include "app/components/shell/shift_filter_button.h"
#include "app/modules/logsheet/logsheet_e2e.h"
#include "app/modules/logsheet/views/excavator_card.h"

namespace qrd::test {
namespace {

class PageShots : public LogsheetBed {
protected:
    // The cards on the page, top to bottom.
    QList<ExcavatorCard*> cards() {
        QList<ExcavatorCard*> out;
        if (!page()) return out;
        for (auto* card : page()->findChildren<ExcavatorCard*>())
            if (card->isVisible()) out << card;
        std::sort(out.begin(), out.end(), [this](ExcavatorCard* a, ExcavatorCard* b) {
            return a->mapTo(page(), QPoint(0, 0)).y() < b->mapTo(page(), QPoint(0, 0)).y();
        });
        return out;
    }
    static QRect inside(QWidget* w, QWidget* of) { return QRect(w->mapTo(of, QPoint(0, 0)), w->size()); }

    QString fleetNoOf(const QString& id) {
        for (const Machine& m : sheet().machines())
            if (m.id == id) return m.fleetNo;
        return {};
    }
    static QString unitOf(ExcavatorCard* card) { return card->objectName().section(u'.', 2); }

    // A full card: on the phone the single column with its hour strip, on
    // the tablet (where every hour fits) the whole row of hour heads; a +1
    // for each of its five trucks and its add-truck button, each whole
    // inside it.
    void expectFull(ExcavatorCard* card, bool single) {
        const QString unit = unitOf(card);
        auto* strip = card->findChild<QWidget*>(QStringLiteral("logsheet.hour.strip.") + unit);
        if (single) {
            ASSERT_NE(strip, nullptr) << "the hour strip";
            EXPECT_TRUE(strip->isVisible());
            EXPECT_TRUE(card->rect().contains(inside(strip, card))) << "the hour strip inside the card";
        } else {
            EXPECT_EQ(strip, nullptr) << "every hour fits: no strip";
            for (int h = 6; h < 18; ++h) {
                auto* head = card->findChild<QWidget*>(QStringLiteral("logsheet.hour.head.%1.%2").arg(unit).arg(h));
                ASSERT_NE(head, nullptr) << "the head of " << h << ":00";
                EXPECT_TRUE(head->isVisible());
                EXPECT_TRUE(card->rect().contains(inside(head, card))) << "the head of " << h << ":00 inside the card";
            }
        }
        int pluses = 0;
        for (auto* plus : card->findChildren<QPushButton*>()) {
            if (!plus->objectName().startsWith(QStringLiteral("logsheet.plus.")) || !plus->isVisible()) continue;
            ++pluses;
            EXPECT_TRUE(card->rect().contains(inside(plus, card))) << plus->objectName().toStdString();
            EXPECT_GE(plus->width(), plus->minimumSizeHint().width()) << plus->objectName().toStdString();
        }
        EXPECT_EQ(pluses, 5) << "five trucks, each with its +1";
        // Each truck's name and its factor line read whole: the name column
        // takes the width the hours leave.
        int names = 0;
        for (auto* label : card->findChildren<QLabel*>()) {
            const QString key = label->objectName();
            if (!label->isVisible() || label->text().isEmpty()) continue;
            if (!key.startsWith(QStringLiteral("logsheet.truck.name.")) && key != QStringLiteral("logsheet.factor.tag") &&
                key != QStringLiteral("logsheet.factor.figure"))
                continue;
            names += key.startsWith(QStringLiteral("logsheet.truck.name."));
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << "\"" << label->text().toStdString() << "\" whole";
        }
        EXPECT_EQ(names, 5);
        auto* add = card->findChild<QPushButton*>(QStringLiteral("logsheet.truck.add.") + unit);
        ASSERT_NE(add, nullptr) << "the add-truck button";
        EXPECT_TRUE(add->isVisible());
        EXPECT_TRUE(card->rect().contains(inside(add, card))) << "the add-truck button inside the card";
        EXPECT_GE(add->width(), add->sizeHint().width()) << "the add-truck button shows its words";
        EXPECT_GE(add->height(), add->sizeHint().height());
    }

    // A folded card: one line of fleet number, "Not this hour" and the
    // shift's loads, every word of it whole.
    void expectFolded(ExcavatorCard* card) {
        const QString unit = unitOf(card);
        auto* line = card->findChild<PanelCard*>(QStringLiteral("logsheet.folded.") + unit);
        ASSERT_NE(line, nullptr) << "the summary line";
        EXPECT_TRUE(card->rect().contains(inside(line, card)));
        QStringList texts;
        for (auto* label : line->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            texts << label->text();
            EXPECT_GE(label->width(), label->sizeHint().width()) << "\"" << label->text().toStdString() << "\" shows whole";
            EXPECT_TRUE(line->rect().contains(inside(label, line))) << label->text().toStdString();
        }
        const std::string all = texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(fleetNoOf(unit))) << all;
        EXPECT_TRUE(texts.contains(QStringLiteral("Not this hour"), Qt::CaseInsensitive)) << all;
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.endsWith(" loads"); }))
            << all;
    }

    // North Pit's running shift at `size`: seven loading units on the live
    // hour and NPIT-EX06, which stopped at its top, folded.
    void shoot(QSize size, bool dark) {
        const QString name =
            QStringLiteral("%1x%2_%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
        const Answer running = backend().admin("POST", "/fixture", QJsonObject{{"name", "logsheet_running"}});
        ASSERT_EQ(running.status, 200) << running.body.constData();
        openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_folded"), QStringLiteral("NPIT"), dark,
                  size);
        ASSERT_TRUE(reachFace(LogsheetFace::mobile)) << "the single column at " << name.toStdString();
        const bool ready = waitFor(
            [&] {
                page()->rebuildNow();
                const QList<ExcavatorCard*> now = cards();
                return now.size() == 8 && std::count_if(now.begin(), now.end(), [](auto* c) { return c->folded(); }) == 1;
            },
            30000);
        if (!ready) {
            screenshot(QStringLiteral("logsheet_page_%1_not_ready.png").arg(name));
            QStringList seenCards;
            for (ExcavatorCard* card : cards())
                seenCards << fleetNoOf(unitOf(card)) + (card->folded() ? QStringLiteral(" folded") : QStringLiteral(" full"));
            FAIL() << "eight cards, one folded: " << seenCards.join(", ").toStdString();
        }
        settle();
        QWidget& window = program_->window();
        screenshot(QStringLiteral("logsheet_page_%1.png").arg(name));
        // The shell's filter chip shows its date whole.
        for (auto* chip : window.findChildren<ShiftFilterButton*>()) {
            if (!chip->isVisible()) continue;
            EXPECT_EQ(chip->shownDate(), chip->date());
            EXPECT_GE(chip->width(), chip->sizeHint().width());
        }

        for (ExcavatorCard* card : cards()) {
            const QString fleetNo = fleetNoOf(unitOf(card));
            SCOPED_TRACE(fleetNo.toStdString());
            EXPECT_EQ(card->folded(), fleetNo == QStringLiteral("NPIT-EX06"));
            if (card->folded()) expectFolded(card);
            else expectFull(card, size.width() < 600);
            const QRect onWindow = inside(card, &window);
            EXPECT_GE(onWindow.left(), 0) << "the card starts inside the window";
            EXPECT_LE(onWindow.right(), window.width() - 1) << "the card ends inside the window";
        }

        // The whole length of the page, as it scrolls.
        auto* scroll = qobject_cast<QScrollArea*>(cards().first()->parentWidget());
        for (QWidget* up = cards().first()->parentWidget(); up && !scroll; up = up->parentWidget())
            scroll = qobject_cast<QScrollArea*>(up);
        ASSERT_NE(scroll, nullptr) << "the page scrolls";
        ASSERT_TRUE(scroll->widget()->grab().save(artefactPath(QStringLiteral("logsheet_page_whole_%1.png").arg(name))));
        // The first card's grid and the folded card brought into view.
        QPushButton* plus = nullptr;
        for (auto* b : cards().first()->findChildren<QPushButton*>())
            if (!plus && b->objectName().startsWith(QStringLiteral("logsheet.plus."))) plus = b;
        ASSERT_NE(plus, nullptr);
        scroll->ensureWidgetVisible(plus, 0, 300);
        settle();
        screenshot(QStringLiteral("logsheet_page_grid_%1.png").arg(name));
        for (ExcavatorCard* card : cards())
            if (card->folded()) scroll->ensureWidgetVisible(card, 0, 200);
        settle();
        screenshot(QStringLiteral("logsheet_page_folded_%1.png").arg(name));
    }
};

TEST_F(PageShots, TheTabletWindowLight) { shoot({1024, 768}, false); }
TEST_F(PageShots, TheTabletWindowDark) { shoot({1024, 768}, true); }
TEST_F(PageShots, ThePhoneWindowLight) { shoot({420, 860}, false); }
TEST_F(PageShots, ThePhoneWindowDark) { shoot({420, 860}, true); }

}  // namespace
}  // namespace qrd::test
