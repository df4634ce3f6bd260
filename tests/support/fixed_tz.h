#pragma once
// Pins the process time zone for the life of a scope; tests that depend on
// local time set it themselves rather than trusting the machine.
#include <QByteArray>
#include <ctime>

namespace qrd::test {

class FixedTz {
public:
    // A null zone leaves TZ unset: the computer's own zone.
    explicit FixedTz(const char* tz) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        if (tz) qputenv("TZ", tz);
        else qunsetenv("TZ");
        tzset();
    }
    ~FixedTz() {
        if (had_) qputenv("TZ", old_); else qunsetenv("TZ");
        tzset();
    }
    FixedTz(const FixedTz&) = delete;
    FixedTz& operator=(const FixedTz&) = delete;
private:
    bool had_;
    QByteArray old_;
};

}  // namespace qrd::test
