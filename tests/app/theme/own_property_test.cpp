// The theme's own property reads answer what QObject::property answers:
// for a name a class declares (on that class or a base) and for one it
// does not, whether the object holds the name as its own or not, with the
// same name asked of classes that declare it and classes that do not.
#include "app/theme/own_property.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>

namespace qrd::test {
namespace {

// Names as the theme passes them: constants living as long as the program.
const char* const kNames[] = {"objectName", "toolTip", "text", "qrdRole", "variant"};

struct Maker {
    const char* what;
    std::function<std::unique_ptr<QObject>()> make;
};

const Maker kMakers[] = {
    {"a plain object", [] { return std::make_unique<QObject>(); }},
    {"a widget", [] { return std::make_unique<QWidget>(); }},
    {"a label", [] { return std::make_unique<QLabel>(QStringLiteral("Fleet number")); }},
};

enum class Held { never, set, setThenCleared, another };

TEST(OwnProperty, AnswersWhatQObjectAnswersForDeclaredAndOwnNames) {
    for (int round = 0; round < 2; ++round) {  // the second round reads what was learnt of each class
        for (const Maker& maker : kMakers) {
            for (const char* name : kNames) {
                for (const Held held : {Held::never, Held::set, Held::setThenCleared, Held::another}) {
                    std::unique_ptr<QObject> o = maker.make();
                    switch (held) {
                        case Held::never: break;
                        case Held::set: o->setProperty(name, QStringLiteral("tonal")); break;
                        case Held::setThenCleared:
                            o->setProperty(name, QStringLiteral("tonal"));
                            o->setProperty(name, QVariant());
                            break;
                        case Held::another: o->setProperty("qrdInk", QStringLiteral("primary")); break;
                    }
                    SCOPED_TRACE(testing::Message() << maker.what << ", " << name << ", held " << int(held)
                                                    << ", round " << round);
                    EXPECT_EQ(theme::ownProperty(o.get(), name), o->property(name));
                }
            }
        }
    }
}

TEST(OwnProperty, NothingIsAnsweredForNoObjectOrNoName) {
    QObject o;
    EXPECT_FALSE(theme::ownProperty(nullptr, "qrdRole").isValid());
    EXPECT_FALSE(theme::ownProperty(&o, nullptr).isValid());
}

}  // namespace
}  // namespace qrd::test
