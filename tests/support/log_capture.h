/*
 * Swaps in a Qt message handler that finds the live object through a static pointer and keeps each
 * message's text, whatever its type, without passing it on.
 */
#pragma once
// Collects the debug lines written while it lives.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qrd::test {

class LogCapture {
public:
    LogCapture() {
        // Set before the handler goes in, so the first message already finds its list.
        active() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        active() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const { return lines_; }
    // Compares whole lines: "saved" does not match "saved 3 rows".
    bool contains(const QString& line) const { return lines_.contains(line); }

private:
    static LogCapture*& active() {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& msg) {
        if (auto* self = active()) self->lines_.append(msg);
    }
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

}  // namespace qrd::test
