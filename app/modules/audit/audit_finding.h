#pragma once
// What crosses the backend boundary of the audit: a finding as the server's
// "audit_findings" reports it, the reply of a restore of refused captures, and
// the three choices of the audit page (tab, severity, which findings to show).
//
// A finding is open while it has no note and explained once it has one. Its
// instants are held in local time; `day` is the production day at local
// midnight, as the performance periods hold their days.
//
//   const AuditFinding f = AuditFinding::fromJson(row);   // throws AuditRowError
//   const AuditFinding noted = f.explain("Pump reset", now, "Thandi");
#include <optional>
#include <stdexcept>

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

// The page's tabs, in this order. A finding is filed under one of the last
// three; the overview sums them all.
enum class AuditTab { overview, figures, process, books };
// How much a finding weighs.
enum class AuditSeverity { serious, minor };
// Which findings a tab lists.
enum class AuditShow { open, explained, all };

template <>
struct EnumTraits<AuditTab> {
    static constexpr std::string_view typeName = "AuditTab";
    static constexpr std::string_view list = "overview, figures, process, books";
};
template <>
struct EnumTraits<AuditSeverity> {
    static constexpr std::string_view typeName = "AuditSeverity";
    static constexpr std::string_view list = "serious, minor";
};
template <>
struct EnumTraits<AuditShow> {
    static constexpr std::string_view typeName = "AuditShow";
    static constexpr std::string_view list = "open, explained, all";
};

// "Overview", "Figures", "Procedure", "Books".
QString label(AuditTab tab);
// "Open", "Explained", "All".
QString label(AuditShow show);

// A row of the audit that this program cannot read; its text is a sentence
// naming the column and what it needed.
class AuditRowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One finding of one of the server's checks.
struct AuditFinding {
    QString key;  // stable: notes are filed against it, previews cached by it
    AuditTab tab = AuditTab::overview;
    QString code;  // the check, see audit_figures' catalogue
    AuditSeverity severity = AuditSeverity::minor;
    QString siteId;
    std::optional<QString> shiftId;    // when the check is per shift
    Instant day;                       // the production day, local midnight
    std::optional<QString> shiftType;  // "day" or "night" when per shift
    Instant at;                        // when it happened, local time
    QJsonObject data;                  // the check's details
    std::optional<QString> note;       // none: open; a note: explained
    std::optional<QString> notedBy;
    std::optional<Instant> notedAt;    // local time

    bool open() const { return !note.has_value(); }
    bool serious() const { return severity == AuditSeverity::serious; }

    // One row of "audit_findings". A required column missing, of the wrong
    // type, or an "at", "day" or "noted_at" that does not parse throws, and
    // with it the whole read fails.
    static AuditFinding fromJson(const QJsonObject& row);

    // A copy with the note, when and by whom replaced; all else kept.
    AuditFinding explain(const std::optional<QString>& note, const std::optional<Instant>& notedAt,
                         const std::optional<QString>& notedBy) const;

    bool operator==(const AuditFinding&) const = default;
};

// Reads the rows of one answer as AuditFinding::fromJson reads each, but
// works out each production day once for all the rows that share it (a
// month's answer holds a thousand rows over some thirty days).
//
//   AuditFindingReader reader;
//   for (const QJsonValue& row : rows) out.append(reader.read(row.toObject()));
class AuditFindingReader {
public:
    // As AuditFinding::fromJson, throwing AuditRowError the same way.
    AuditFinding read(const QJsonObject& row);

private:
    Instant dayOf(const QJsonValue& day);

    QHash<QString, Instant> days_;  // the "day" text to its local midnight
};

// What a restore of refused captures answered.
struct AuditRestore {
    int restored = 0;
    int failed = 0;
    QList<QString> errors;

    // The reply must be an object (else AuditRowError); "restored" and
    // "failed" are numbers cut to whole ones, 0 when missing; every entry of
    // "errors" is turned into text.
    static AuditRestore fromJson(const QJsonValue& reply);

    bool operator==(const AuditRestore&) const = default;
};

}  // namespace qrd
