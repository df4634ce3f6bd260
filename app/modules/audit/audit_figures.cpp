/*
 * Turns audit findings into the words, counts and order in which they are shown. A finding carries
 * a check code and a JSON object: sentence() picks the wording by code and reads the object
 * through the small readers in detail, which put a dash, a zero or set words where a value is
 * missing. auditSummary() counts findings by site and check, auditFilter() picks and sorts them,
 * and auditFacts() lists what is known about a refused capture. The catalogue of checks is built
 * on first use and only read afterwards.
 */
#include "app/modules/audit/audit_figures.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringBuilder>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "app/core/fmt.h"

namespace qrd::audit_figures {

namespace {

using performance_figures::detail::_d;
using performance_figures::detail::_weekday;

const QString kDash = QString(QChar(0x2014));     // the placeholder dash
const QString kEnDash = QString(QChar(0x2013));   // between the ends of an hour
const QString kArrow = QString(QChar(0x2192));
const QString kMidDot = QStringLiteral(" \u00B7 ");

// index maps a code to its position in inOrder, so the two must be filled together and the list
// must not be reordered afterwards.
struct Catalogue {
    QList<AuditCheck> inOrder;
    QHash<QString, qsizetype> index;
};

// Built once, on first use, in the server's order.
const Catalogue& byCode() {
    // A local static is initialised once even when several threads arrive together, and the
    // catalogue is const from then on.
    static const Catalogue catalogue = [] {
        Catalogue c;
        const auto add = [&c](const char* code, AuditTab tab, const char* title, const char* description) {
            // The size before the append is the position that the new check is about to take: 0
            // for the first, 1 for the second.
            c.index.insert(QString::fromUtf8(code), c.inOrder.size());
            c.inOrder.append({QString::fromUtf8(code), tab, QString::fromUtf8(title), QString::fromUtf8(description)});
        };
        using T = AuditTab;
        add("truck_two_places", T::figures, "A truck with two diggers in one hour",
            "One truck cannot be loaded at two faces in the same hour.");
        add("down_producing", T::figures, "Loads while stopped",
            "Loads were captured for an hour the machine or the pit was down.");
        add("meter_backwards", T::figures, "Meter ran backwards", "A closing reading below the opening.");
        add("meter_over_shift", T::figures, "More meter hours than the shift",
            "The meter shows more hours than the shift had.");
        add("meter_plus_down", T::figures, "Meter hours and downtime overlap",
            "Hours worked and hours stopped add up to more than the shift.");
        add("meter_jump", T::figures, "Meter moved between shifts",
            "The opening does not match the shift before's closing.");
        add("fuel_idle", T::figures, "Fuel to an idle machine",
            "Diesel issued to a loader or hauler that neither loaded nor ran.");
        add("silent_hours", T::figures, "Hours with nothing recorded",
            "Past hours with no loads, no stop, no comment and no break.");
        add("refused_capture", T::process, "Captures the server refused",
            "Kept here instead of lost: a device tried to send these and the server said no.");
        add("after_approval", T::process, "Changed after approval",
            "Records added, changed or removed once the shift was approved.");
        add("self_approved", T::process, "Approved by the person who captured it",
            "Capture and approval should be two people.");
        add("late_approval", T::process, "Late approval",
            "Approved a day or more after the shift ended, or still waiting.");
        add("backfilled", T::process, "Captured long after the hour",
            "Loads entered hours after the hour they belong to.");
        add("weak_reason", T::process, "Corrections with a thin reason",
            "Corrections whose reason says little, or the same reason over and over.");
        add("reading_replaced", T::process, "Meter reading replaced", "A reading written over by another.");
        add("plan_changed_late", T::process, "Plan changed after the day began",
            "A day's plan edited once the day was already running.");
        add("factor_restated", T::process, "BCM restated by a factor change",
            "A machine factor change rewrote BCM already reported.");
        add("pump_mismatch", T::books, "Pump meter and sheet disagree",
            "The litres the pump meter moved against the litres written down.");
        add("tank_dip", T::books, "Tank dip against the book",
            "Last dip, plus deliveries, less issues, against this dip.");
        add("hours_vs_loads", T::books, "Loaded in more hours than metered",
            "A machine carried loads in more hours than its meter ran.");
        return c;
    }();
    return catalogue;
}

// A value written as text: a text as it is, a number or flag as Qt writes
// it, a list or map as compact JSON; nothing for null or an absent key.
std::optional<QString> textOf(const QJsonValue& v) {
    // An empty text still counts as a text here; turning blank into a dash is left to _s().
    if (v.isString()) return v.toString();
    if (v.isDouble() || v.isBool()) return v.toVariant().toString();
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    return std::nullopt;
}

// A key that is absent reads as undefined and a database null arrives as JSON null; both count as
// missing.
bool present(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }
// Only a JSON true counts; the text "true" and the number 1 read as false.
bool isTrue(const QJsonValue& v) { return v.isBool() && v.toBool(); }
// A missing or unreadable count is taken as zero, where _n() itself keeps the two apart.
double countOf(const QJsonValue& v) { return detail::_n(v).value_or(0.0); }
// Fmt::fixed with no or one decimal, the digits of a whole number of units
// (or tenths) written straight. When the value times ten is a whole number
// in doubles, the exact value lies within a sixteenth of it, so rounding the
// exact value gives those digits too; any other value goes to Fmt::fixed.
QString figure(double n, int decimals) {
    // With one decimal, 12.5 scales to 125 and is written as 12, a point and 5. 12.34 scales to
    // about 123.4, which is not whole, and goes to Fmt::fixed. The limit of 1e15 keeps whole
    // numbers exact in a double and well inside qint64.
    const double scaled = decimals == 1 ? n * 10 : n;
    if ((decimals == 0 || decimals == 1) && std::fabs(scaled) < 1e15 && scaled == std::trunc(scaled)) {
        const auto units = static_cast<qint64>(std::fabs(scaled));
        QString out = Fmt::group(QString::number(decimals == 1 ? units / 10 : units));
        if (decimals == 1) {
            out += QLatin1Char('.');
            out += QChar(u'0' + int(units % 10));
        }
        // The digits come from the absolute value, so the minus is added last, after the grouping.
        // Negative zero is not below zero and gets no sign.
        if (n < 0) out.prepend(QChar(0x2212));
        return out;
    }
    return Fmt::fixed(n, decimals);
}

// Fmt::signedChange over figure().
QString signedFigure(double n, int decimals) {
    // Zero gets a figure space, a blank as wide as a digit, in place of a sign. The absolute value
    // goes to figure(), so a minus is not written twice: 2.5 gives "+2.5".
    const QChar sign = n > 0 ? QChar(u'+') : n < 0 ? QChar(0x2212) : QChar(0x2007);
    return sign + figure(std::fabs(n), decimals);
}

QString whole(double n) { return figure(n, 0); }

// The entries of a list as texts; an absent or non-list value is empty.
QList<QString> textsOf(const QJsonValue& v) {
    QList<QString> out;
    if (!v.isArray()) return out;
    // A null entry stays in the list as an empty text, so the number of entries is kept.
    for (const QJsonValue& e : v.toArray()) out.append(textOf(e).value_or(QString()));
    return out;
}

// "Mon 3 Feb".
QString shortDay(const Instant& date) { return _weekday(date) + QLatin1Char(' ') + _d(date); }

// The hour and minute the local clock shows at the instant. Within the range
// where QDateTime itself asks the C library (1970 to 2038), the C library is
// asked directly: QDateTime would have the zone looked up in the environment
// again for each of the many hours a list of findings names.
QTime wallClock(const Instant& at) {
    const qint64 us = at.microsSinceEpoch();
    // Instants before 1970 are kept out here because integer division rounds towards zero, which
    // for a negative time is the later second.
    if (us >= 0 && us / 1000000 <= qint64(std::numeric_limits<qint32>::max())) {
        const std::time_t secs = static_cast<std::time_t>(us / 1000000);
        std::tm parts{};
        // localtime_r fills the struct given to it, so threads do not share a result. Should it
        // fail, the QDateTime path below answers instead.
        if (localtime_r(&secs, &parts)) return QTime(parts.tm_hour, parts.tm_min);
    }
    return at.toLocal().time();
}

// "14:05": five characters, written in place.
void putClock(QChar* out, const QTime& t) {
    // Writes exactly five characters and no terminator, so the caller must have room for five from
    // out onwards.
    const auto digit = [](int n) { return QChar(u'0' + n); };
    out[0] = digit(t.hour() / 10);
    out[1] = digit(t.hour() % 10);
    out[2] = u':';
    out[3] = digit(t.minute() / 10);
    out[4] = digit(t.minute() % 10);
}

// The argument may carry any offset, since wallClock() works from the instant itself.
QString clock(const Instant& local) {
    QChar text[5];
    putClock(text, wallClock(local));
    return QString(text, 5);
}

// "14:00–15:00": the hour that begins at the instant, on the local clock.
QString hourRange(const Instant& at) {
    QChar text[11];
    putClock(text, wallClock(at));
    text[5] = kEnDash.front();
    // The end is converted on its own instead of adding one to the hour, so the hour from 23:00
    // ends at 00:00 and a clock change in between shows as the local clock has it.
    putClock(text + 6, wallClock(at.addSecs(3600)));
    return QString(text, 11);
}

// One branch per code of the catalogue; a code without a branch falls through to the check's
// title. Missing data does not stop a sentence, since the readers supply something to print. The %
// operator builds a QStringBuilder that refers to its operands, so a joined text must go into a
// QString, not into an auto variable.
QString sentence(const QString& code, const QJsonObject& d) {
    using namespace detail;
    const auto v = [&d](const char* key) { return d.value(QLatin1String(key)); };

    if (code == QLatin1String("truck_two_places")) {
        return _s(v("truck")) % QStringLiteral(" was loaded by ") % textsOf(v("diggers")).join(QStringLiteral(" and ")) %
               QStringLiteral(" in the ") % _hour(v("hour")) % QStringLiteral(" hour (") % _plural(v("loads"), QStringLiteral("load")) %
               QStringLiteral(").");
    }
    if (code == QLatin1String("down_producing")) {
        QString cause = _s(v("cause")).replace(QLatin1Char('_'), QLatin1Char(' '));
        const QString description = _s(v("description"));
        // _s() gives the dash for a missing or blank description, so this comparison tells whether
        // there is one. With cause "flat_tyre" and no description the bracket reads "(flat tyre)".
        if (description != kDash) cause += QStringLiteral(": ") % description;
        return _s(v("machine")) % QStringLiteral(" has ") % _plural(v("loads"), QStringLiteral("load")) % QStringLiteral(" in the ") %
               _hour(v("hour")) % QStringLiteral(" hour ") %
               (isTrue(v("whole_pit")) ? QStringLiteral("while the whole pit was stopped") : QStringLiteral("while it was stopped")) %
               QStringLiteral(" (") % cause % QStringLiteral(").");
    }
    if (code == QLatin1String("meter_backwards")) {
        return _s(v("machine")) % QStringLiteral(": closing ") % _h(v("closing")) % QStringLiteral(" is below the opening ") %
               _h(v("opening")) % QLatin1Char('.');
    }
    if (code == QLatin1String("meter_over_shift")) {
        return _s(v("machine")) % QStringLiteral(" metered ") % _h(v("hours")) % QStringLiteral(" h in a ") % _h(v("shift_hours")) %
               QStringLiteral(" h shift.");
    }
    if (code == QLatin1String("meter_plus_down")) {
        return _s(v("machine")) % QStringLiteral(" metered ") % _h(v("hours")) % QStringLiteral(" h and was stopped ") %
               _h(v("down_hours")) % QStringLiteral(" h in a ") % _h(v("shift_hours")) % QStringLiteral(" h shift.");
    }
    if (code == QLatin1String("meter_jump")) {
        // The gap is read from the data, not worked out from the two readings; 12.5 prints as
        // "(+12.5 h)".
        return _s(v("machine")) % QStringLiteral(" opened at ") % _h(v("opening")) % QStringLiteral("; the shift before closed at ") %
               _h(v("previous_closing")) % QStringLiteral(" (") % signedFigure(countOf(v("gap")), 1) % QStringLiteral(" h).");
    }
    if (code == QLatin1String("fuel_idle")) {
        return _s(v("machine")) % QStringLiteral(" took ") % _l(v("litres")) %
               QStringLiteral(" L but loaded nothing and ran no meter hours.");
    }
    if (code == QLatin1String("silent_hours")) {
        const QJsonArray hours = v("hours").toArray();
        QList<QString> ranges;
        for (const QJsonValue& h : hours) ranges.append(_hour(h));
        // _plural() takes a JSON value, so the size is wrapped as a double. The count covers the
        // entries that cannot be read as an hour too, and those print as a dash in the list.
        return _s(v("machine")) % QStringLiteral(": ") % _plural(QJsonValue(double(hours.size())), QStringLiteral("hour")) %
               QStringLiteral(" with no load, stop or comment (") % ranges.join(QStringLiteral(", ")) % QStringLiteral(").");
    }
    if (code == QLatin1String("refused_capture")) {
        // The restored note follows the full stop and brings its own leading space, or is empty,
        // so no space is added here.
        return _by(v("by")) % QStringLiteral("'s device sent ") % refusalRecords(d) %
               QStringLiteral(" for this shift that never reached it: ") % refusalReason(d) % QLatin1Char('.') % _restoredNote(d);
    }
    if (code == QLatin1String("backfilled")) {
        return _by(v("by")) % QStringLiteral(" captured ") % _plural(v("rows"), QStringLiteral("row")) % QStringLiteral(" (") %
               _plural(v("loads"), QStringLiteral("load")) % QStringLiteral(") late; the latest ") % _h(v("latest_hours")) %
               QStringLiteral(" h after its hour ended.");
    }
    if (code == QLatin1String("after_approval")) {
        QList<QString> changes;
        // The keys double as the printed words, in this fixed order. A count that is missing or
        // zero is left out: added 2 and removed 1 give "added 2, removed 1".
        for (const char* key : {"added", "changed", "removed"}) {
            const auto n = _n(v(key));
            if (n && *n > 0) changes.append(QString::fromLatin1(key) % QLatin1Char(' ') % whole(*n));
        }
        QString out = _by(v("by")) % QLatin1Char(' ') % changes.join(QStringLiteral(", ")) % QLatin1Char(' ') % _s(v("record")) %
                      QStringLiteral(" after the shift was approved");
        // The bracket hangs on a readable approval time; an approver's name without one is not
        // printed.
        if (const auto approved = _at(v("approved"))) {
            out += QStringLiteral(" (") % auditStamp(*approved);
            if (const auto by = textOf(v("approved_by"))) out += QStringLiteral(" by ") % *by;
            out += QLatin1Char(')');
        }
        return out % QLatin1Char('.');
    }
    if (code == QLatin1String("self_approved")) {
        QString out = _by(v("by")) % QStringLiteral(" approved a shift ") %
                      (isTrue(v("clerk")) ? QStringLiteral("they were the tally clerk on") : QStringLiteral("they captured loads on"));
        // A clerk who captured nothing has a count of zero, and then the bracket is left out.
        if (countOf(v("loads_captured")) > 0) {
            out += QStringLiteral(" (") % _plural(v("loads_captured"), QStringLiteral("load")) % QStringLiteral(" of their own)");
        }
        return out % QLatin1Char('.');
    }
    if (code == QLatin1String("late_approval")) {
        // The presence of an approval time picks the opening words, and the hours follow in both
        // cases: without one, 30 hours read "Still not approved, 30 h after the shift ended."
        return (present(v("approved")) ? QStringLiteral("Approved ") : QStringLiteral("Still not approved, ")) % _l(v("hours")) %
               QStringLiteral(" h after the shift ended.");
    }
    if (code == QLatin1String("weak_reason")) {
        QString out = _by(v("by")) % QStringLiteral(": ") % _plural(v("rows"), QStringLiteral("correction"));
        const double shortOnes = countOf(v("short"));
        if (shortOnes > 0) out += QStringLiteral("; ") % QString::number(shortOnes) % QStringLiteral(" with a reason under 10 characters");
        // Repetition is mentioned from five uses up, so a reason used four times adds nothing.
        // This part and the one on short reasons are independent, and both can appear.
        if (countOf(v("repeats")) >= 5) {
            out += QStringLiteral("; \"") % _s(v("reason")) % QStringLiteral("\" used ") % _l(v("repeats")) % QStringLiteral(" times");
        }
        return out % QLatin1Char('.');
    }
    if (code == QLatin1String("reading_replaced")) {
        QString out = _s(v("machine")) % QLatin1Char(' ') % _s(v("kind")) % QStringLiteral(" reading ") % _h(v("was")) %
                      QLatin1Char(' ') % kArrow % QLatin1Char(' ') % _h(v("now")) % QStringLiteral(" by ") % _by(v("by"));
        if (const auto reason = textOf(v("reason"))) out += QStringLiteral(": \"") % *reason % QLatin1Char('"');
        return out % QLatin1Char('.');
    }
    if (code == QLatin1String("plan_changed_late")) {
        const QJsonValue planDay = v("plan_day");
        // Only the first ten characters are read, so "2025-02-03T00:00:00Z" gives 3 February
        // whatever the local zone is; converting the instant could move the plan to a neighbouring
        // day. A date that cannot be read prints as a dash.
        const QDate date = planDay.isString() ? QDate::fromString(planDay.toString().left(10), Qt::ISODate) : QDate();
        const QString day = date.isValid() ? shortDay(Instant::localMidnight(date)) : kDash;
        // A removed plan has no new figure to point to, so it has a wording without the arrow.
        if (isTrue(v("removed"))) {
            return _s(v("material")) % QStringLiteral(" plan for ") % day % QStringLiteral(" (") % _l(v("was")) %
                   QStringLiteral(" BCM) removed by ") % _by(v("by")) % QLatin1Char('.');
        }
        return _s(v("material")) % QStringLiteral(" plan for ") % day % QStringLiteral(": ") % _l(v("was")) % QLatin1Char(' ') % kArrow %
               QLatin1Char(' ') % _l(v("now")) % QStringLiteral(" BCM by ") % _by(v("by")) % QLatin1Char('.');
    }
    if (code == QLatin1String("factor_restated")) {
        return _s(v("machine")) % QStringLiteral(": ") % _plural(v("loads"), QStringLiteral("load")) % QStringLiteral(" restated from ") %
               _l(v("bcm_before")) % QStringLiteral(" to ") % _l(v("bcm_after")) % QStringLiteral(" BCM by ") % _by(v("by")) %
               QStringLiteral(": \"") % _s(v("reason")) % QStringLiteral("\".");
    }
    if (code == QLatin1String("pump_mismatch")) {
        // The difference comes from the data and is rounded by itself, so it can be one off from
        // the two rounded figures printed before it. The tank dip below works the same way.
        return QStringLiteral("Sheet ") % _s(v("sheet")) % QStringLiteral(": the pump moved ") % _l(v("pumped")) %
               QStringLiteral(" L, the sheet records ") % _l(v("recorded")) % QStringLiteral(" L (") %
               signedFigure(countOf(v("difference")), 0) % QStringLiteral(" L).");
    }
    if (code == QLatin1String("tank_dip")) {
        QString out = _s(v("tank")) % QStringLiteral(": dipped ") % _l(v("dip")) % QStringLiteral(" L against a book of ") % _l(v("book")) %
                      QStringLiteral(" L (") % signedFigure(countOf(v("difference")), 0) % QStringLiteral(" L)");
        if (isTrue(v("over_capacity"))) out += QStringLiteral("; more than the tank holds (") % _l(v("capacity")) % QStringLiteral(" L)");
        return out % QLatin1Char('.');
    }
    if (code == QLatin1String("hours_vs_loads")) {
        return _s(v("machine")) % QStringLiteral(" carried loads in ") % _plural(v("loaded_hours"), QStringLiteral("hour")) %
               QStringLiteral(" but its meter ran ") % _h(v("metered")) % QStringLiteral(" h.");
    }
    return auditCheck(code).title;
}

// The known kinds of refused records with their words, in the order they are listed.
struct RecordKind {
    // Must equal a key of the data's records map to the letter. The printed words may differ from
    // it, as they do for machines taken off.
    const char* key;
    const char* one;
    const char* many;
};
constexpr RecordKind kRecordKinds[] = {
    {"trucks added", "truck added", "trucks added"},
    {"trucks taken off", "truck taken off", "trucks taken off"},
    {"machines taken off", "machine taken off an hour", "machines taken off an hour"},
    {"loads", "load", "loads"},
    {"loads removed", "load removed", "loads removed"},
    {"stops", "stop", "stops"},
    {"comments", "comment", "comments"},
    {"meter readings", "meter reading", "meter readings"},
    {"rollovers", "rollover", "rollovers"},
    {"diesel sheets", "diesel sheet", "diesel sheets"},
    {"diesel entries", "diesel entry", "diesel entries"},
};

}  // namespace

namespace detail {

// Reads a number or a text that holds one: " 12.5 " gives 12.5, while an empty text, a flag or
// "1,5" gives nothing. Callers choose what nothing means: _l() and _h() print a dash, countOf()
// takes zero.
std::optional<double> _n(const QJsonValue& v) {
    double n = 0;
    if (v.isDouble()) {
        n = v.toDouble();
    } else {
        const auto text = textOf(v);
        if (!text) return std::nullopt;
        bool ok = false;
        n = text->trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    }
    // A value that is not finite ("NaN", "Infinity", as PostgreSQL writes
    // them) would print as such in a sentence; it reads as no number.
    if (!std::isfinite(n)) return std::nullopt;
    return n;
}

QString _s(const QJsonValue& v) {
    const auto text = textOf(v);
    // Trimming serves the blank test only; a text with other characters comes back with its
    // spaces.
    if (!text || text->trimmed().isEmpty()) return kDash;
    return *text;
}

// Only an absent or null name gets the replacement words.
QString _by(const QJsonValue& v) { return textOf(v).value_or(QStringLiteral("Someone unrecorded")); }

// Rounds to whole units, as used for litres, BCM and some counts; _h() below keeps one decimal.
QString _l(const QJsonValue& v) {
    const auto n = _n(v);
    return n ? figure(*n, 0) : kDash;
}

QString _h(const QJsonValue& v) {
    const auto n = _n(v);
    return n ? figure(*n, 1) : kDash;
}

// Only exactly 1 is singular: 1 gives "1 load", while 0, a missing value and 2 take the added "s".
// A word with an irregular plural needs its own wording.
QString _plural(const QJsonValue& v, const QString& word) {
    const double n = countOf(v);
    return whole(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

QString _hour(const QJsonValue& v) {
    const auto at = _at(v);
    return at ? hourRange(*at) : kDash;
}

// Accepts ISO text only, so a timestamp sent as a number gives nothing. The instant comes back in
// local time.
std::optional<Instant> _at(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    const auto at = Instant::parseIso(v.toString());
    if (!at) return std::nullopt;
    return at->toLocal();
}

// With 3 of 3 rows restored this gives " All restored.", with 1 of 3 " 1 restored.", and with none
// no count. A restore error is added independently, so both notes can appear. Each starts with a
// space because it follows a finished sentence.
QString _restoredNote(const QJsonObject& data) {
    const double restored = countOf(data.value(QLatin1String("restored")));
    const double rows = countOf(data.value(QLatin1String("rows")));
    QString out;
    if (restored != 0) {
        out = restored >= rows ? QStringLiteral(" All restored.")
                               : QLatin1Char(' ') + whole(restored) + QStringLiteral(" restored.");
    }
    if (const auto error = textOf(data.value(QLatin1String("restore_error")))) {
        out += QStringLiteral(" Restore refused: \"") + *error + QStringLiteral("\".");
    }
    return out;
}

}  // namespace detail

// The list lives in the static catalogue, so the reference stays valid while the program runs.
const QList<AuditCheck>& auditChecks() { return byCode().inOrder; }

AuditCheck auditCheck(const QString& code) {
    const Catalogue& c = byCode();
    const auto it = c.index.constFind(code);
    if (it != c.index.cend()) return c.inOrder.at(*it);
    // A code outside the catalogue still gets a usable entry: it goes under the figures tab, with
    // its underscores turned into spaces as the title and no description. "new_check" becomes "new
    // check".
    return {code, AuditTab::figures, QString(code).replace(QLatin1Char('_'), QLatin1Char(' ')), QString()};
}

QString auditSentence(const AuditFinding& finding) { return sentence(finding.code, finding.data); }

// Gives a text such as "Mon 3 Feb 14:05". There is no year in it.
QString auditStamp(const Instant& instant) {
    const Instant local = instant.toLocal();
    return shortDay(local) + QLatin1Char(' ') + clock(local);
}

// Known kinds come first, in the order of the table, then the rest under their own keys. A map of
// 3 loads, 1 stop and 2 of an unknown kind "notes" reads "3 loads, 1 stop and 2 notes".
QString refusalRecords(const QJsonObject& data) {
    // The kinds in the map's own order; a one-record form stands for a map of one.
    std::vector<std::pair<QString, QJsonValue>> left;
    const QJsonValue records = data.value(QLatin1String("records"));
    if (records.isObject()) {
        const QJsonObject map = records.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) left.emplace_back(it.key(), it.value());
    } else {
        // Record "loads" with rows 4 gives "4 loads"; without a record name the word is "rows".
        left.emplace_back(textOf(data.value(QLatin1String("record"))).value_or(QStringLiteral("rows")),
                          QJsonValue(countOf(data.value(QLatin1String("rows")))));
    }

    QList<QString> parts;
    for (const RecordKind& kind : kRecordKinds) {
        const QString key = QString::fromLatin1(kind.key);
        const auto it = std::find_if(left.begin(), left.end(), [&key](const auto& e) { return e.first == key; });
        if (it == left.end()) continue;
        const double n = countOf(it->second);
        // The count is read first because erasing invalidates the iterator. A known kind is taken
        // out even when its count is zero, so the loop over the rest does not print it.
        left.erase(it);
        if (n > 0) parts.append(whole(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? kind.one : kind.many));
    }
    for (const auto& [key, count] : left) parts.append(whole(countOf(count)) + QLatin1Char(' ') + key);

    // Reached with an empty map, or when it holds only known kinds without a positive count.
    if (parts.isEmpty()) return QStringLiteral("captures");
    if (parts.size() == 1) return parts.first();
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Gives the first reason that fits: arrival after approval, then arrival after closing, then the
// server's error. A shift both approved and closed before the arrival is therefore said to be
// approved. Arrival at the very same instant is not late.
QString refusalReason(const QJsonObject& data) {
    using detail::_at;
    const auto first = _at(data.value(QLatin1String("first")));
    const auto approved = _at(data.value(QLatin1String("approved_at")));
    const auto closed = _at(data.value(QLatin1String("closed_at")));
    const auto rows = detail::_n(data.value(QLatin1String("rows")));
    // A missing row count is taken as one, which gives "it".
    const QString pronoun = rows.value_or(1.0) > 1 ? QStringLiteral("they") : QStringLiteral("it");
    if (first && approved && *first > *approved) return pronoun + QStringLiteral(" arrived after the shift was approved");
    if (first && closed && *first > *closed) return pronoun + QStringLiteral(" arrived after the shift was closed");
    const auto error = textOf(data.value(QLatin1String("error")));
    if (!error) return QStringLiteral("the server did not accept it");
    QString words = auditRefusalWords(*error);
    const QString prefix = QStringLiteral("not accepted: ");
    // The reason is set after "never reached it: ", where a second introduction would only repeat
    // it, so the prefix is cut out here. auditRefusalWords() keeps it for callers that show the
    // words alone.
    const qsizetype at = words.indexOf(prefix);
    if (at >= 0) words.remove(at, prefix.size());
    return words;
}

// Sorts the server's message by phrases that PostgreSQL uses, ignoring case; the first match wins,
// so the order of the tests matters. "duplicate key value violates unique constraint" gives "it
// was already there". A message that fits none is quoted unchanged.
QString auditRefusalWords(const QString& error) {
    const QString lower = error.toLower();
    if (lower.contains(QLatin1String("row-level security")) || lower.contains(QLatin1String("permission denied"))) {
        return QStringLiteral("not accepted: the shift was already approved or closed, or the person may not capture there");
    }
    if (lower.contains(QLatin1String("does not exist")) || lower.contains(QLatin1String("foreign key"))) {
        return QStringLiteral("not accepted: something it belongs to was missing, such as its logsheet line");
    }
    if (lower.contains(QLatin1String("duplicate key")) || lower.contains(QLatin1String("already exists"))) {
        return QStringLiteral("not accepted: it was already there");
    }
    return QStringLiteral("not accepted: \"") + error + QLatin1Char('"');
}

// Counts everything in one pass, then sorts. The sites in siteIds are listed even without
// findings, and a site known only from a finding is added when it first appears; a check is listed
// only once a finding has it.
AuditSummary auditSummary(const QList<AuditFinding>& findings, const QList<QString>& siteIds) {
    AuditSummary out;
    QHash<QString, qsizetype> siteAt, checkAt;
    for (const QString& id : siteIds) {
        // A repeated id is skipped, so a site has one row and one position.
        if (siteAt.contains(id)) continue;
        siteAt.insert(id, out.sites.size());
        out.sites.append(AuditSiteCount{id, 0, 0, 0, {}});
    }
    for (const AuditFinding& f : findings) {
        auto site = siteAt.constFind(f.siteId);
        if (site == siteAt.cend()) {
            // The stored position is the one that the append on the next line fills, so the size
            // must be read before it.
            site = siteAt.insert(f.siteId, out.sites.size());
            out.sites.append(AuditSiteCount{f.siteId, 0, 0, 0, {}});
        }
        auto check = checkAt.constFind(f.code);
        if (check == checkAt.cend()) {
            check = checkAt.insert(f.code, out.checks.size());
            out.checks.append(AuditCheckCount{auditCheck(f.code), 0, 0, 0});
        }
        // These references are taken only after both appends, since an append can move the list's
        // elements.
        AuditSiteCount& s = out.sites[*site];
        AuditCheckCount& c = out.checks[*check];
        // An explained finding adds to the explained counts alone; the serious and minor counts
        // and openByCode cover open findings only.
        if (!f.open()) {
            ++s.explained;
            ++c.explained;
            ++out.explained;
            continue;
        }
        // Pointers to members pick the serious or the minor field once, so the same two lines
        // below count both kinds.
        int AuditSiteCount::*siteField = f.serious() ? &AuditSiteCount::serious : &AuditSiteCount::minor;
        int AuditCheckCount::*checkField = f.serious() ? &AuditCheckCount::serious : &AuditCheckCount::minor;
        ++(s.*siteField);
        ++(c.*checkField);
        ++(f.serious() ? out.serious : out.minor);
        // Codes are kept in the order they are first met, which decides ties in worst().
        auto code = std::find_if(s.openByCode.begin(), s.openByCode.end(), [&f](const auto& e) { return e.first == f.code; });
        if (code == s.openByCode.end()) s.openByCode.emplace_back(f.code, 1);
        else ++code->second;
    }
    // The number of serious findings decides first, then all open ones: 2 serious and 0 minor come
    // before 1 serious and 9 minor. Explained findings carry no weight.
    const auto before = [](const auto& a, const auto& b) {
        if (a.serious != b.serious) return a.serious > b.serious;
        return a.serious + a.minor > b.serious + b.minor;
    };
    // Sorting has to wait until the counting is done, because siteAt and checkAt hold positions
    // that it makes stale. The stable sort leaves equal sites in the order they were given.
    std::stable_sort(out.sites.begin(), out.sites.end(), before);
    std::stable_sort(out.checks.begin(), out.checks.end(), before);
    return out;
}

QList<AuditFinding> auditFilter(const QList<AuditFinding>& findings, const std::optional<QString>& code,
                                bool seriousOnly, AuditShow show, AuditTab tab) {
    // Kept and ordered by reference, so each finding is copied once, into
    // its place in the list.
    std::vector<const AuditFinding*> kept;
    kept.reserve(std::size_t(findings.size()));
    for (const AuditFinding& f : findings) {
        // The overview tab lets the findings of every tab through; another tab keeps only its own.
        if (tab != AuditTab::overview && f.tab != tab) continue;
        if (code && f.code != *code) continue;
        if (seriousOnly && !f.serious()) continue;
        // Each of these two lines acts on one setting; with another value of show, open and
        // explained findings both stay.
        if (show == AuditShow::open && !f.open()) continue;
        if (show == AuditShow::explained && f.open()) continue;
        kept.push_back(&f);
    }
    // Serious findings come first, the newest first within each group, and findings that tie keep
    // their given order. The pointers lead into findings, which must not change before the copies
    // below are made.
    std::stable_sort(kept.begin(), kept.end(), [](const AuditFinding* a, const AuditFinding* b) {
        if (a->serious() != b->serious()) return a->serious();
        return a->at > b->at;
    });
    QList<AuditFinding> out;
    out.reserve(qsizetype(kept.size()));
    for (const AuditFinding* f : kept) out.append(*f);
    return out;
}

// Names a period by its local date, without checking that a week or month really starts on that
// day. Month names come from the C locale, so they are English on any system.
QString auditPeriodTag(PerfPeriod period, const Instant& day) {
    const QDate d = day.toLocal().date();
    const auto month = [](const QDate& date) { return QLocale::c().monthName(date.month(), QLocale::ShortFormat); };
    switch (period) {
        case PerfPeriod::month:
        case PerfPeriod::year:
            return month(d) + QLatin1Char(' ') + QString::number(d.year());
        case PerfPeriod::hour:
        case PerfPeriod::day:
            return QString::number(d.day()) + QLatin1Char(' ') + month(d);
        case PerfPeriod::week: {
            // Six days on is the last day of the week, counted inclusively. A week from 3 February
            // gives "3–9 Feb", and one from 27 January crosses the month and gives "27 Jan–2 Feb".
            const QDate end = d.addDays(6);
            if (end.month() == d.month() && end.year() == d.year()) {
                return QString::number(d.day()) + kEnDash + QString::number(end.day()) + QLatin1Char(' ') + month(d);
            }
            return QString::number(d.day()) + QLatin1Char(' ') + month(d) + kEnDash + QString::number(end.day()) +
                   QLatin1Char(' ') + month(end);
        }
    }
    return {};
}

// Gives a text such as "North · Mon 3 Feb · Day shift". A shift type other than day or night adds
// nothing.
QString auditWhere(const AuditFinding& finding, const QString& site) {
    QString out = site + kMidDot + shortDay(finding.day);
    if (finding.shiftType == QStringLiteral("day")) out += kMidDot + QStringLiteral("Day shift");
    else if (finding.shiftType == QStringLiteral("night")) out += kMidDot + QStringLiteral("Night shift");
    return out;
}

// The length of a gap without its sign, in at most two units and cut down, not rounded: 59 seconds
// give "0 min", 125 minutes "2 h 5 min". From one day up the minutes are dropped, so 26 h 40 min
// gives "1 day 2 h".
QString auditGap(Instant::Micros duration) {
    const qint64 minutesAll = std::llabs(duration.count()) / (60LL * 1000 * 1000);
    const qint64 hoursAll = minutesAll / 60;
    const qint64 days = hoursAll / 24;
    if (hoursAll < 1) return QString::number(minutesAll) + QStringLiteral(" min");
    if (days < 1) {
        QString out = QString::number(hoursAll) + QStringLiteral(" h");
        if (const qint64 m = minutesAll % 60; m >= 1) out += QLatin1Char(' ') + QString::number(m) + QStringLiteral(" min");
        return out;
    }
    QString out = QString::number(days) + QStringLiteral(" day") + (days == 1 ? QString() : QStringLiteral("s"));
    if (const qint64 h = hoursAll % 24; h >= 1) out += QLatin1Char(' ') + QString::number(h) + QStringLiteral(" h");
    return out;
}

// Lists facts for refused captures only; any other finding gets an empty list. The shift line is
// there in every case, while each further line appears only when its data can be read.
QList<AuditFact> auditFacts(const AuditFinding& finding, const QString& shift) {
    QList<AuditFact> out;
    if (finding.code != QLatin1String("refused_capture")) return out;
    const QJsonObject& d = finding.data;
    const auto v = [&d](const char* key) { return d.value(QLatin1String(key)); };
    using detail::_at;

    out.append({QStringLiteral("Shift"), shift});

    const QString materials = textsOf(v("materials")).join(QStringLiteral(", "));
    if (!materials.isEmpty()) out.append({QStringLiteral("Material"), materials});

    const QString diggers = textsOf(v("diggers")).join(QStringLiteral(", "));
    const QString trucks = textsOf(v("trucks")).join(QStringLiteral(", "));
    // With both known the arrow leads from diggers to trucks, as in "D1 → T1, T2"; a side that
    // stands alone gets no arrow.
    if (!diggers.isEmpty() && !trucks.isEmpty()) {
        out.append({QStringLiteral("Machines"), diggers + QLatin1Char(' ') + kArrow + QLatin1Char(' ') + trucks});
    } else if (!diggers.isEmpty() || !trucks.isEmpty()) {
        out.append({QStringLiteral("Machines"), diggers.isEmpty() ? trucks : diggers});
    }

    // The same hour written in two offsets is one hour.
    std::vector<qint64> hours;
    for (const QJsonValue& h : v("hours").toArray()) {
        if (const auto at = _at(h)) hours.push_back(at->microsSinceEpoch());
    }
    // unique() drops only equal neighbours, so the sort must come first; it also puts the ranges
    // in order of time.
    std::sort(hours.begin(), hours.end());
    hours.erase(std::unique(hours.begin(), hours.end()), hours.end());
    if (!hours.empty()) {
        QList<QString> ranges;
        for (const qint64 us : hours) ranges.append(hourRange(Instant::fromMicrosSinceEpoch(us, false)));
        out.append({hours.size() == 1 ? QStringLiteral("Hour") : QStringLiteral("Hours"), ranges.join(QStringLiteral(", "))});
    }

    const auto loggedFirst = _at(v("logged_first"));
    const auto loggedLast = _at(v("logged_last"));
    if (loggedFirst) {
        QString logged = auditStamp(*loggedFirst);
        // One moment is printed once, even when first and last are written with different offsets.
        if (loggedLast && !loggedLast->isSameMoment(*loggedFirst)) logged += QStringLiteral(" to ") + auditStamp(*loggedLast);
        out.append({QStringLiteral("Logged on the device"), logged});
    }

    const auto first = _at(v("first"));
    if (first) {
        QString reached = auditStamp(*first);
        // The gap runs from the last capture and is mentioned only above 900 seconds; exactly 900
        // adds nothing. Logged until 14:00 and received at 16:05 gives "2 h 5 min after it was
        // logged".
        if (loggedLast && (*first - *loggedLast) > std::chrono::seconds(900)) {
            reached += QStringLiteral(", ") + auditGap(*first - *loggedLast) +
                       QStringLiteral(" after it was logged: the device was offline");
        }
        out.append({QStringLiteral("Reached the server"), reached});
    }

    // Writes one line for an approval or a closing, and none without a readable time, even if a
    // name is there. The gap is added only when the capture arrived later: approved at 18:00 and
    // received at 19:30 gives "1 h 30 min before this arrived".
    const auto signedLine = [&](const char* label, const char* atKey, const char* byKey) {
        const auto at = _at(v(atKey));
        if (!at) return;
        QString line = auditStamp(*at);
        if (const auto by = textOf(v(byKey))) line += QStringLiteral(" by ") + *by;
        if (first && *first > *at) line += QStringLiteral(", ") + auditGap(*first - *at) + QStringLiteral(" before this arrived");
        out.append({QString::fromLatin1(label), line});
    };
    signedLine("Shift approved", "approved_at", "approved_by");
    signedLine("Shift closed", "closed_at", "closed_by");
    return out;
}

}  // namespace qrd::audit_figures

namespace qrd {

// The code with the most open findings, serious or not. The strict comparison keeps the earlier
// code on a tie, and a site with nothing open has no worst code.
std::optional<QString> AuditSiteCount::worst() const {
    const std::pair<QString, int>* best = nullptr;
    for (const auto& entry : openByCode) {
        if (!best || entry.second > best->second) best = &entry;
    }
    if (!best) return std::nullopt;
    return best->first;
}

}  // namespace qrd
