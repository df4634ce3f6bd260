// A part of a screen that was made again: out of the screen at once, ended
// after the current event, and never alive past the screen it was part of
// (a redraw it had posted would run over what the screen outlived).
#include "app/components/common/retire_later.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace qrd {
namespace {

// A screen with one part holding a button; the part owes a call it posted
// to itself, as a section that owes a redraw does.
struct Screen {
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    QPointer<QWidget> part = new QWidget(owner.get());
    QPointer<QPushButton> button = new QPushButton(QStringLiteral("Apply"), part);
    int owedRuns = 0;

    Screen() {
        part->setObjectName(QStringLiteral("screen.part"));
        (new QVBoxLayout(owner.get()))->addWidget(part);
        owner->show();
    }
    void oweACall() {
        QTimer::singleShot(0, part, [this] { ++owedRuns; });
    }
};

TEST(RetireLater, ThePartLeavesTheScreenAtOnceAndEndsAfterTheCurrentEvent) {
    Screen s;
    retireLater(s.part, s.owner.get());
    ASSERT_TRUE(s.part) << "still alive: the event that retired it may have come from its own button";
    EXPECT_TRUE(s.part->isHidden());
    EXPECT_EQ(s.part->parent(), nullptr);
    EXPECT_EQ(s.owner->findChild<QWidget*>(QStringLiteral("screen.part")), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(s.part);
    EXPECT_FALSE(s.button);
    s.owner.reset();  // the part that ended first is not reached again
}

TEST(RetireLater, ARetiredPartEndsWithItsScreenAndItsOwedCallNeverRuns) {
    struct Case {
        const char* name;
        bool owes;
    };
    for (const Case& k : {Case{"owing a call", true}, Case{"owing nothing", false}}) {
        SCOPED_TRACE(k.name);
        Screen s;
        if (k.owes) s.oweACall();
        retireLater(s.part, s.owner.get());
        s.owner.reset();
        EXPECT_FALSE(s.part) << "the retired part outlived its screen";
        EXPECT_FALSE(s.button);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(s.owedRuns, 0);
    }
}

TEST(RetireLater, APartRetiredFromItsOwnButtonsClickEndsOnceTheClickIsOver) {
    Screen s;
    bool stillThereInTheClick = false;
    QObject::connect(s.button, &QPushButton::clicked, s.owner.get(), [&] {
        retireLater(s.part, s.owner.get());
        stillThereInTheClick = bool(s.button);
    });
    s.button->click();
    EXPECT_TRUE(stillThereInTheClick);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(s.part);
}

TEST(RetireLater, NothingToRetireIsNoWork) {
    QWidget owner;
    retireLater(nullptr, &owner);
    EXPECT_TRUE(owner.children().isEmpty());
}

}  // namespace
}  // namespace qrd
