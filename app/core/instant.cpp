#include "app/core/instant.h"

#include <QTimeZone>

namespace qrd {

namespace {

constexpr qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

constexpr qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

// A small cursor over the text being read.
class Reader {
public:
    explicit Reader(QStringView s) : s_(s) {}
    bool atEnd() const { return i_ >= s_.size(); }
    QChar peek() const { return atEnd() ? QChar() : s_[i_]; }
    bool take(QChar c) {
        if (peek() == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool isDigit() const { return !atEnd() && s_[i_] >= u'0' && s_[i_] <= u'9'; }
    // Exactly n digits, or nullopt (and nothing consumed).
    std::optional<int> digits(int n) {
        if (i_ + n > s_.size()) return std::nullopt;
        int v = 0;
        for (int k = 0; k < n; ++k) {
            QChar c = s_[i_ + k];
            if (c < u'0' || c > u'9') return std::nullopt;
            v = v * 10 + (c.unicode() - u'0');
        }
        i_ += n;
        return v;
    }
    // The fraction after a decimal mark, as microseconds (extra digits are
    // dropped, not rounded). At least one digit is needed.
    std::optional<int> fractionMicros() {
        if (!isDigit()) return std::nullopt;
        int us = 0, n = 0;
        while (isDigit()) {
            if (n < 6) us = us * 10 + (s_[i_].unicode() - u'0');
            ++n;
            ++i_;
        }
        for (; n < 6; ++n) us *= 10;
        return us;
    }

private:
    QStringView s_;
    qsizetype i_ = 0;
};

// The calendar of QDate (proleptic Gregorian, no year 0), worked out
// directly: reading a mirror row's stamps would otherwise build three dates
// for each.
bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool isCalendarDate(int y, int m, int d) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    return d <= (m == 2 && isLeapYear(y) ? 29 : kDays[m - 1]);
}

// Days from 1970-01-01 to a date of year 1 or later.
qint64 daysSinceEpoch(int y, int m, int d) {
    const qint64 year = y - (m <= 2 ? 1 : 0);
    const qint64 era = year / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

QString pad(qint64 v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }

}  // namespace

Instant Instant::utc(int year, int month, int day, int hour, int minute, int second, int ms,
                     int us) {
    const QDate d(year, month, day);
    const qint64 days = QDate(1970, 1, 1).daysTo(d);
    const qint64 secs = days * 86400 + hour * 3600LL + minute * 60LL + second;
    return Instant(secs * 1000000 + ms * 1000LL + us, true);
}

Instant Instant::local(int year, int month, int day, int hour, int minute, int second, int ms,
                       int us) {
    const QDateTime dt(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime);
    return Instant(dt.toMSecsSinceEpoch() * 1000 + us, false);
}

Instant Instant::currentUtc() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return Instant(std::chrono::duration_cast<Micros>(now).count(), true);
}

std::optional<Instant> Instant::fromQDateTime(const QDateTime& dt) {
    if (!dt.isValid()) return std::nullopt;
    const bool utc = dt.timeSpec() == Qt::UTC || dt.timeSpec() == Qt::OffsetFromUTC ||
                     (dt.timeSpec() == Qt::TimeZone && dt.timeZone() != QTimeZone::systemTimeZone());
    return Instant(dt.toMSecsSinceEpoch() * 1000, utc);
}

qint64 Instant::msecsSinceEpoch() const { return floorDiv(us_, 1000); }

QDateTime Instant::toQDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch(), utc_ ? Qt::UTC : Qt::LocalTime);
}

QDate Instant::date() const { return toQDateTime().date(); }
QTime Instant::time() const { return toQDateTime().time(); }
int Instant::microsecond() const { return static_cast<int>(floorMod(us_, 1000)); }

QString Instant::toIso() const {
    const QDateTime dt = toQDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    out.reserve(30);
    const int y = d.year();
    if (y < 0) out += QLatin1Char('-');
    out += pad(y < 0 ? -y : y, 4);
    out += QLatin1Char('-') + pad(d.month(), 2) + QLatin1Char('-') + pad(d.day(), 2);
    out += QLatin1Char('T') + pad(t.hour(), 2) + QLatin1Char(':') + pad(t.minute(), 2) +
           QLatin1Char(':') + pad(t.second(), 2) + QLatin1Char('.') + pad(t.msec(), 3);
    const int us = microsecond();
    if (us != 0) out += pad(us, 3);
    if (utc_) out += QLatin1Char('Z');
    return out;
}

std::optional<Instant> Instant::parseIso(QStringView text) {
    Reader r(text.trimmed());
    // Date: YYYY-MM-DD or YYYYMMDD.
    const auto year = r.digits(4);
    if (!year) return std::nullopt;
    const bool extended = r.take(u'-');
    const auto month = r.digits(2);
    if (!month) return std::nullopt;
    if (extended && !r.take(u'-')) return std::nullopt;
    const auto day = r.digits(2);
    if (!day) return std::nullopt;
    if (!isCalendarDate(*year, *month, *day)) return std::nullopt;

    int hour = 0, minute = 0, second = 0, micros = 0;
    bool hasTime = false;
    if (r.take(u'T') || r.take(u't') || r.take(u' ')) {
        hasTime = true;
        const auto h = r.digits(2);
        if (!h) return std::nullopt;
        hour = *h;
        const bool colon = r.take(u':');
        if (colon || r.isDigit()) {
            const auto m = r.digits(2);
            if (!m) return std::nullopt;
            minute = *m;
            const bool colon2 = r.take(u':');
            if (colon2 != colon && colon2) return std::nullopt;
            if (colon2 || (!colon && r.isDigit())) {
                const auto s = r.digits(2);
                if (!s) return std::nullopt;
                second = *s;
                if (r.take(u'.') || r.take(u',')) {
                    const auto f = r.fractionMicros();
                    if (!f) return std::nullopt;
                    micros = *f;
                }
            }
        }
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    }

    // Zone: Z, or +HH, +HHMM, +HH:MM (and the same with a minus sign).
    std::optional<qint64> offsetSecs;
    if (hasTime) {
        if (r.take(u'Z') || r.take(u'z')) {
            offsetSecs = 0;
        } else if (r.peek() == u'+' || r.peek() == u'-' || r.peek() == QChar(0x2212)) {
            const int sign = r.take(u'+') ? 1 : -1;
            if (sign < 0 && !r.take(u'-')) r.take(QChar(0x2212));
            const auto oh = r.digits(2);
            if (!oh) return std::nullopt;
            int om = 0;
            const bool colon = r.take(u':');
            if (colon || r.isDigit()) {
                const auto m = r.digits(2);
                if (!m) return std::nullopt;
                om = *m;
            }
            if (*oh > 23 || om > 59) return std::nullopt;
            offsetSecs = sign * (*oh * 3600LL + om * 60LL);
        }
    }
    if (!r.atEnd()) return std::nullopt;

    if (offsetSecs) {
        const qint64 secs = daysSinceEpoch(*year, *month, *day) * 86400 + hour * 3600LL + minute * 60LL +
                            second - *offsetSecs;
        return Instant(secs * 1000000 + micros, true);
    }
    return local(*year, *month, *day, hour, minute, second, micros / 1000, micros % 1000);
}

}  // namespace qrd
