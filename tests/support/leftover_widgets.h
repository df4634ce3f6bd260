#pragma once
// The widgets without a parent made since a point of a test and still
// alive: a part a screen made and never placed, which no one ends.
#include <QApplication>
#include <QCoreApplication>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <string>

namespace qrd::test {

class LeftoverWidgets {
public:
    LeftoverWidgets() {
        for (QWidget* w : QApplication::topLevelWidgets()) before_.insert(w);
    }
    // Class and name of each one left, once the parts retired so far ended
    // ("" when none is).
    std::string now() const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!before_.contains(w)) out << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
        }
        return out.join(QStringLiteral(", ")).toStdString();
    }

private:
    QSet<QWidget*> before_;
};

}  // namespace qrd::test
