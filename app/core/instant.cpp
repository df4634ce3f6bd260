/*
 * Converts between ISO text, QDateTime, calendar fields and a signed count of microseconds paired
 * with a UTC flag. Reading tries canonicalUtcMicros first; a refusal there is not an error but
 * hands the text to the Reader-based parse in parseIso. Text with a zone is turned into
 * microseconds by the day arithmetic here, while text without one goes through local() and so
 * depends on the computer's time zone. The way back goes through toQDateTime, which carries whole
 * milliseconds, and microsecond() supplies the remainder. Both parts are rounded down, so they
 * also fit together before 1970.
 */
#include "app/core/instant.h"

#include <QTimeZone>

namespace qrd {

namespace {

// C++ division rounds towards zero, so the quotient is lowered by one when there is a remainder
// and the signs differ: -1 / 1000 gives 0 with remainder -1, and this returns -1.
constexpr qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// For a positive b the result lies in 0..b-1 even when a is negative: floorMod(-1, 1000) is -1 -
// (-1 * 1000) = 999.
constexpr qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

// A small cursor over the text being read.
class Reader {
public:
    explicit Reader(QStringView s) : s_(s) {}
    bool atEnd() const { return i_ >= s_.size(); }
    // At the end this is a null QChar, which matches none of the characters parseIso looks for, so
    // take() needs no bounds check of its own.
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
            // Digits past the sixth are counted but not added, so n also tells the loop below how
            // far to pad: "5" becomes 500000, and "1234567" becomes 123456 with no padding.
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
    // The month must be checked before it indexes kDays. Refusing year 0 also keeps daysSinceEpoch
    // within the years it handles.
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    return d <= (m == 2 && isLeapYear(y) ? 29 : kDays[m - 1]);
}

// Days from 1970-01-01 to a date of year 1 or later.
qint64 daysSinceEpoch(int y, int m, int d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01 that gives year 1969, era 4, yearOfEra 369, dayOfYear 306 and
    // dayOfEra 135080; 4 * 146097 + 135080 - 719468 = 0. The divisions rely on year not being
    // negative.
    const qint64 year = y - (m <= 2 ? 1 : 0);
    const qint64 era = year / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The UTC stamp as toIso() writes it, and as the backend's rows give it
// with a fraction of any length: YYYY-MM-DDTHH:MM:SS, optionally '.' and
// digits, then 'Z'. Gives the microseconds since the epoch when the text
// is exactly that and every field is in range, else nullopt, and then the
// general reading decides (a text of another form may still be valid).
template <class Ch>
std::optional<qint64> canonicalUtcMicros(const Ch* s, qsizetype n) {
    // The length test comes first because the fixed positions up to s[19] are read below without
    // further checks.
    if (n < 20 || s[n - 1] != Ch('Z')) return std::nullopt;
    // Unsigned subtraction wraps for anything below '0', so the single test "> 9" rejects
    // characters on both sides of the digits, including negative char values from non-ASCII bytes.
    const auto digit = [s](qsizetype i) { return unsigned(s[i]) - unsigned('0'); };
    const auto two = [&](qsizetype i, int& v) {
        const unsigned a = digit(i), b = digit(i + 1);
        if (a > 9 || b > 9) return false;
        v = int(a * 10 + b);
        return true;
    };
    int c1 = 0, c2 = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!two(0, c1) || !two(2, c2) || s[4] != Ch('-') || !two(5, month) || s[7] != Ch('-') || !two(8, day) ||
        s[10] != Ch('T') || !two(11, hour) || s[13] != Ch(':') || !two(14, minute) || s[16] != Ch(':') ||
        !two(17, second))
        return std::nullopt;
    const int year = c1 * 100 + c2;
    int micros = 0;
    if (n > 20) {
        // A fraction: '.', one digit or more before the 'Z', held to the
        // microsecond (further digits dropped, not rounded).
        if (s[19] != Ch('.') || n == 21) return std::nullopt;
        int places = 0;
        for (qsizetype i = 20; i < n - 1; ++i) {
            const unsigned d = digit(i);
            if (d > 9) return std::nullopt;
            if (places < 6) {
                micros = micros * 10 + int(d);
                ++places;
            }
        }
        for (; places < 6; ++places) micros *= 10;
    }
    // The ranges are tested before the date is used. A second of 60 and an hour of 24 are refused
    // here, and parseIso refuses them as well.
    if (hour > 23 || minute > 59 || second > 59 || !isCalendarDate(year, month, day)) return std::nullopt;
    const qint64 secs = daysSinceEpoch(year, month, day) * 86400 + hour * 3600LL + minute * 60LL + second;
    return secs * 1000000 + micros;
}

QString pad(qint64 v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }

}  // namespace

Instant Instant::utc(int year, int month, int day, int hour, int minute, int second, int ms,
                     int us) {
    // QDate::daysTo gives 0 for an invalid date, so an impossible date counts as 1970-01-01. The
    // time fields are simply added, so hour 25 runs into the next day.
    const QDate d(year, month, day);
    const qint64 days = QDate(1970, 1, 1).daysTo(d);
    const qint64 secs = days * 86400 + hour * 3600LL + minute * 60LL + second;
    return Instant(secs * 1000000 + ms * 1000LL + us, true);
}

Instant Instant::local(int year, int month, int day, int hour, int minute, int second, int ms,
                       int us) {
    // QTime stops at the millisecond, so the microseconds are added after the conversion to the
    // time line.
    const QDateTime dt(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime);
    return Instant(dt.toMSecsSinceEpoch() * 1000 + us, false);
}

Instant Instant::currentUtc() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return Instant(std::chrono::duration_cast<Micros>(now).count(), true);
}

std::optional<Instant> Instant::fromQDateTime(const QDateTime& dt) {
    if (!dt.isValid()) return std::nullopt;
    // A named time zone other than the system's also becomes a UTC value: the moment is kept, but
    // the zone is not. Only local time and the system's own zone stay local.
    const bool utc = dt.timeSpec() == Qt::UTC || dt.timeSpec() == Qt::OffsetFromUTC ||
                     (dt.timeSpec() == Qt::TimeZone && dt.timeZone() != QTimeZone::systemTimeZone());
    return Instant(dt.toMSecsSinceEpoch() * 1000, utc);
}

// Rounded down so that us_ equals msecsSinceEpoch() * 1000 + microsecond() on both sides of the
// epoch: -1 µs is -1 ms plus 999 µs.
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
    // These digits extend the three already written, so they need their leading zeros: 5 ms and 7
    // µs must read .005007.
    if (us != 0) out += pad(us, 3);
    if (utc_) out += QLatin1Char('Z');
    return out;
}

std::optional<Instant> Instant::parseIsoUtf8(const char* text, qsizetype bytes) {
    if (const auto us = canonicalUtcMicros(text, bytes)) return Instant(*us, true);
    // Short ASCII text (every stamp this program stores) is widened on the
    // stack; anything else is decoded first.
    constexpr qsizetype kShort = 64;
    char16_t wide[kShort];
    // Text longer than the buffer starts as false, which keeps the loop below from running and
    // writing past wide.
    bool ascii = bytes <= kShort;
    for (qsizetype i = 0; ascii && i < bytes; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) ascii = false;
        wide[i] = char16_t(c);
    }
    if (ascii) return parseIso(QStringView(wide, bytes));
    // The decoded string is a temporary that lives until parseIso returns; that is enough, because
    // an Instant keeps no view of the text.
    return parseIso(QString::fromUtf8(text, bytes));
}

std::optional<Instant> Instant::parseIso(QStringView text) {
    if (const auto us = canonicalUtcMicros(text.utf16(), text.size())) return Instant(*us, true);
    Reader r(text.trimmed());
    // Date: YYYY-MM-DD or YYYYMMDD.
    const auto year = r.digits(4);
    if (!year) return std::nullopt;
    // The first dash fixes the form for the whole date: 2024-01-02 and 20240102 are read,
    // 2024-0102 and 202401-02 are not.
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
            // A colon before the seconds needs one before the minutes, so 0930:15 fails here. The
            // reverse mix, 09:3015, skips the seconds and fails at the atEnd() test.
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
    // A zone is read only after a time, so a date followed directly by 'Z' is left with unread
    // text and refused.
    if (hasTime) {
        if (r.take(u'Z') || r.take(u'z')) {
            offsetSecs = 0;
        } else if (r.peek() == u'+' || r.peek() == u'-' || r.peek() == QChar(0x2212)) {
            const int sign = r.take(u'+') ? 1 : -1;
            // The enclosing test has already seen one of the three signs, so when it is neither
            // '+' nor '-', it is U+2212 that is consumed here.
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
    // Whatever the optional parts did not take makes the text invalid, such as the ".5" in
    // 09:30.5, since a fraction is read only after seconds.
    if (!r.atEnd()) return std::nullopt;

    // This asks whether a zone was given, not whether it is nonzero: 'Z' stores 0 and must still
    // give a UTC value. The offset is subtracted, so 10:00+02:00 becomes 08:00 UTC.
    if (offsetSecs) {
        const qint64 secs = daysSinceEpoch(*year, *month, *day) * 86400 + hour * 3600LL + minute * 60LL +
                            second - *offsetSecs;
        return Instant(secs * 1000000 + micros, true);
    }
    // 123456 is split into 123 ms and 456 µs to suit the parameters of local().
    return local(*year, *month, *day, hour, minute, second, micros / 1000, micros % 1000);
}

}  // namespace qrd
