#pragma once
// The audit's knowledge of the server's twenty checks and its cuts of a list
// of findings, all pure: the catalogue (tab, title and description of each
// code), the one sentence that says a finding in plain words, the words for
// captures the server refused, and what the audit page shows of a list: the
// overview's totals and tallies by site and check, a tab's filtered and
// ordered list, the period's tag, a finding's "where" line, the fact lines of
// a refused capture and the length of a gap.
//
// Every conversion of a finding's details falls back (to "—", "Someone
// unrecorded", 0 or nothing) and never throws; numbers may come as numbers
// or as texts that hold one. Times are written in the process's local zone.
//
//   audit_figures::auditSentence(f);  // "EX01: closing 1,204.5 is below the opening 1,210.0."
//   audit_figures::auditGap(25h30m);  // "1 day 1 h"
#include <optional>
#include <utility>
#include <vector>

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "app/core/instant.h"
#include "app/modules/audit/audit_finding.h"
#include "app/modules/performance/performance_figures.h"

namespace qrd {

// One entry of the catalogue. Severity is each finding's own.
struct AuditCheck {
    QString code;
    AuditTab tab = AuditTab::figures;
    QString title;
    QString description;

    bool operator==(const AuditCheck&) const = default;
};

// The overview's tally of one site.
struct AuditSiteCount {
    QString siteId;
    int serious = 0;
    int minor = 0;
    int explained = 0;
    // Open findings by check code, in the order the codes were first counted.
    std::vector<std::pair<QString, int>> openByCode;

    // The code with the most open findings, the first counted among equals;
    // none without an open finding.
    std::optional<QString> worst() const;

    bool operator==(const AuditSiteCount&) const = default;
};

// The overview's tally of one check.
struct AuditCheckCount {
    AuditCheck check;
    int serious = 0;
    int minor = 0;
    int explained = 0;

    bool operator==(const AuditCheckCount&) const = default;
};

struct AuditSummary {
    int serious = 0;    // open serious findings
    int minor = 0;      // open minor findings
    int explained = 0;  // findings with a note
    QList<AuditSiteCount> sites;
    QList<AuditCheckCount> checks;

    bool operator==(const AuditSummary&) const = default;
};

// A fact line of a refused capture: its label and its value.
using AuditFact = std::pair<QString, QString>;

namespace audit_figures {

// The twenty checks in the catalogue's order.
const QList<AuditCheck>& auditChecks();

// The catalogue entry of a code; for a code the catalogue lacks, an entry
// with that code on the figures tab, the code with blanks for "_" as its
// title and no description.
AuditCheck auditCheck(const QString& code);

// The finding said in one sentence.
QString auditSentence(const AuditFinding& finding);

// "Mon 3 Feb 14:05", in local time.
QString auditStamp(const Instant& instant);

// What a device sent, from a refused capture's details: "2 loads, 1 stop and 0 widgets".
QString refusalRecords(const QJsonObject& data);
// Why the captures never reached the record.
QString refusalReason(const QJsonObject& data);
// A backend error in plain words, beginning "not accepted: ".
QString auditRefusalWords(const QString& error);

// The overview: totals, a row per given site (in their order, sites without
// findings too, then sites not given as met) and per check met, both sorted
// by open serious findings, then open findings, the order met kept between equals.
AuditSummary auditSummary(const QList<AuditFinding>& findings, const QList<QString>& siteIds);

// The findings a tab lists: on the tab (the overview takes every tab), of the
// code when one is given, serious only when asked, open, explained or all;
// serious before minor, the later first within each.
QList<AuditFinding> auditFilter(const QList<AuditFinding>& findings, const std::optional<QString>& code,
                                bool seriousOnly, AuditShow show, AuditTab tab);

// The period's short tag for `day`, the window's first day: "Feb 2026",
// "3 Feb", "3–9 Feb", "30 Jan–5 Feb".
QString auditPeriodTag(PerfPeriod period, const Instant& day);

// "NPIT · Mon 3 Feb · Day shift".
QString auditWhere(const AuditFinding& finding, const QString& site);

// The story of a refused capture as labelled lines; empty for other checks.
QList<AuditFact> auditFacts(const AuditFinding& finding, const QString& shift);

// A duration's length, counted down: "59 min", "1 h 5 min", "2 days 3 h".
QString auditGap(Instant::Micros duration);

namespace detail {

// The conversions of one value of a finding's details, shared with the
// refused-capture preview.
std::optional<double> _n(const QJsonValue& v);  // a number, or a text holding one; none otherwise
QString _s(const QJsonValue& v);                // the text, or "—" when missing or blank
QString _by(const QJsonValue& v);               // the text, or "Someone unrecorded" when missing
QString _l(const QJsonValue& v);                // whole, grouped; "—" without a number
QString _h(const QJsonValue& v);                // tenths, grouped; "—" without a number
QString _plural(const QJsonValue& v, const QString& word);  // "1 load", "0 loads", "3 loads"
QString _hour(const QJsonValue& v);             // "14:00–15:00" of an instant text; "—" otherwise
std::optional<Instant> _at(const QJsonValue& v);  // the instant of a text, local; none otherwise
// The restore tail of a refused capture's sentence: " All restored.", " 2 restored.", a refusal.
QString _restoredNote(const QJsonObject& data);

}  // namespace detail
}  // namespace audit_figures
}  // namespace qrd
