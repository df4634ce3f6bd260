#pragma once
// Where the audit page's findings come from and where its notes and
// restores go: the server's checks, read per window of days, and the two
// procedures over refused captures. Every operation goes straight to the
// server and nothing is kept to send later, so a read never answers with
// stale figures and a restore never goes out hours later; offline each
// fails at once with a whole sentence.
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/core/instant.h"
#include "app/modules/audit/audit_finding.h"

namespace qrd {

// One refused row of a refused capture, as the preview procedure sent it.
using AuditRefusedRow = QJsonObject;

class AuditSource {
public:
    virtual ~AuditSource() = default;
    // The findings of the days from `from` to `to` (both included, their
    // local dates), in the server's order. A row that cannot be read fails
    // the whole read.
    virtual QFuture<QList<AuditFinding>> findings(const Instant& from, const Instant& to) = 0;
    // Files the note of a finding, one per organisation and finding (a later
    // one replaces it); done when the server has taken it.
    virtual QFuture<void> explain(const QString& key, const QString& note, const QString& orgId,
                                  const QString& siteId) = 0;
    // The refused rows behind the ids.
    virtual QFuture<QList<AuditRefusedRow>> preview(const QStringList& ids) = 0;
    // Restores the refused captures of the ids.
    virtual QFuture<AuditRestore> restore(const QStringList& ids) = 0;
};

// Over the configured repository's straight calls (AppRepository::call and
// its table calls), as the signed-in user. Without a repository every
// operation fails with its StateError.
class SupabaseAuditSource final : public AuditSource {
public:
    // "p_from" and "p_to": each local date as yyyy-mm-dd.
    static QJsonObject dayRange(const Instant& from, const Instant& to);
    static QList<AuditFinding> findingsOf(const QJsonValue& answer);
    static QList<AuditRefusedRow> refusedRowsOf(const QJsonValue& answer);

    QFuture<QList<AuditFinding>> findings(const Instant& from, const Instant& to) override;
    QFuture<void> explain(const QString& key, const QString& note, const QString& orgId,
                          const QString& siteId) override;
    QFuture<QList<AuditRefusedRow>> preview(const QStringList& ids) override;
    QFuture<AuditRestore> restore(const QStringList& ids) override;
};

}  // namespace qrd
