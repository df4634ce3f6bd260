#pragma once
// An instant to the microsecond, held either in UTC or in the computer's
// local time zone. Both kinds name a point on the time line (microseconds
// since 1970-01-01T00:00Z); the zone only decides how the value is written
// and which calendar fields it shows. QDateTime keeps milliseconds only, so
// records hold Instants and convert at the edges.
#include <chrono>
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace qrd {

class Instant {
public:
    using Micros = std::chrono::microseconds;

    // The epoch, in UTC.
    constexpr Instant() = default;

    static constexpr Instant fromMicrosSinceEpoch(qint64 us, bool utc = true) {
        return Instant(us, utc);
    }
    static constexpr Instant fromMSecsSinceEpoch(qint64 ms, bool utc = true) {
        return Instant(ms * 1000, utc);
    }

    // A UTC value from its calendar fields (no range checks beyond QDate's).
    static Instant utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                       int ms = 0, int us = 0);
    // A local value from its wall-clock fields in the current time zone.
    static Instant local(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0, int ms = 0, int us = 0);
    static Instant utcMidnight(QDate date) { return utc(date.year(), date.month(), date.day()); }
    static Instant localMidnight(QDate date) {
        return local(date.year(), date.month(), date.day());
    }

    // The current moment in UTC. Rules take `now` as an argument; this is for
    // the clock seam's one real implementation.
    static Instant currentUtc();

    // A QDateTime in UTC (or with an offset) gives a UTC value, any other a
    // local one. An invalid QDateTime gives nullopt.
    static std::optional<Instant> fromQDateTime(const QDateTime& dt);
    // The value as a QDateTime in its own zone, truncated to the millisecond.
    QDateTime toQDateTime() const;

    // Reads ISO-8601: a calendar date (YYYY-MM-DD or YYYYMMDD), optionally a
    // time after 'T' or a blank (HH, HH:MM, HH:MM:SS, with a fraction of a
    // second held to the microsecond), optionally a zone ('Z' or a signed
    // offset such as +02:00, +0200 or +02). A zone gives a UTC value with the
    // offset applied; no zone gives a local value; a date alone is local
    // midnight. Anything else is nullopt.
    static std::optional<Instant> parseIso(QStringView text);
    // The same reading of text held as UTF-8 bytes (a mirror row's stamp
    // where SQLite keeps it): the form this program writes in UTC
    // (YYYY-MM-DDTHH:MM:SS with a fraction and 'Z') is read from the bytes
    // in place, anything else as parseIso reads it.
    static std::optional<Instant> parseIsoUtf8(const char* text, qsizetype bytes);

    // YYYY-MM-DDTHH:MM:SS.mmm, six fraction digits when the microseconds are
    // not zero, then 'Z' for a UTC value and nothing for a local one.
    QString toIso() const;

    bool isUtc() const { return utc_; }
    bool isLocal() const { return !utc_; }
    qint64 microsSinceEpoch() const { return us_; }
    // Milliseconds since the epoch, rounded towards minus infinity.
    qint64 msecsSinceEpoch() const;

    Instant toUtc() const { return Instant(us_, true); }
    Instant toLocal() const { return Instant(us_, false); }

    // Calendar fields in the value's own zone.
    QDate date() const;
    QTime time() const;            // to the millisecond
    int microsecond() const;       // 0..999, below the millisecond of time()

    Instant addMicros(qint64 us) const { return Instant(us_ + us, utc_); }
    Instant addMSecs(qint64 ms) const { return Instant(us_ + ms * 1000, utc_); }
    Instant addSecs(qint64 s) const { return Instant(us_ + s * 1000000, utc_); }
    Instant operator+(Micros d) const { return addMicros(d.count()); }
    Instant operator-(Micros d) const { return addMicros(-d.count()); }
    Micros operator-(const Instant& other) const { return Micros(us_ - other.us_); }

    // Same point on the time line, whatever the zone.
    bool isSameMoment(const Instant& other) const { return us_ == other.us_; }

    // Equality is of the value as held: the moment and the zone.
    bool operator==(const Instant&) const = default;
    // Ordering is by moment only.
    bool operator<(const Instant& o) const { return us_ < o.us_; }
    bool operator>(const Instant& o) const { return us_ > o.us_; }
    bool operator<=(const Instant& o) const { return us_ <= o.us_; }
    bool operator>=(const Instant& o) const { return us_ >= o.us_; }

private:
    constexpr Instant(qint64 us, bool utc) : us_(us), utc_(utc) {}

    qint64 us_ = 0;
    bool utc_ = true;
};

}  // namespace qrd
