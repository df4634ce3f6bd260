// A second process for the single-instance tests.
//   instance_probe DIR ENV [ARG...]
// Claims the lock of ENV in DIR. The owner prints "claimed <pid>" and then
// "link <args>" for every hand-over, until it is killed. A refused copy
// prints the refusal, hands its arguments over, prints "handed over" or
// "hand-over failed", and exits with status 3.
#include <QCoreApplication>
#include <cstdio>

#include "app/platform/desktop/instance_lock.h"

namespace {
void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) return 2;
    qrd::InstanceLock lock(args[0], args[1]);
    QStringList link = args.mid(2);
    if (lock.claim()) {
        lock.listen();
        QObject::connect(&lock, &qrd::InstanceLock::linkReceived,
                         [](const QStringList& got) { say(QStringLiteral("link ") + got.join(QLatin1Char(' '))); });
        say(QStringLiteral("claimed %1").arg(QCoreApplication::applicationPid()));
        return app.exec();
    }
    say(qrd::InstanceLock::anotherCopyRunning);
    say(qrd::InstanceLock::handOver(args[1], link) ? QStringLiteral("handed over") : QStringLiteral("hand-over failed"));
    return 3;
}
