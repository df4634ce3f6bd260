#pragma once
// Collects the debug lines that the code under test logs, for the life of a scope.
#include <QStringList>
#include <QtGlobal>

namespace qrd::test {

class LogCapture {
public:
    LogCapture() {
        current() = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
            if (current()) current()->lines << msg;
        });
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool has(const QString& line) const { return lines.contains(line); }
    QStringList lines;

private:
    static LogCapture*& current() {
        static LogCapture* c = nullptr;
        return c;
    }
    QtMessageHandler previous_ = nullptr;
};

}  // namespace qrd::test
