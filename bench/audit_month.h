#pragma once
// The answer of "audit_findings" for the month the audit_month fixture
// fills, recorded once from a private local backend as the mine manager,
// and a source that serves those bytes: each read parses them as the real
// source does. Needs a Qt application object first.
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/core/reactive/futures.h"
#include "app/modules/audit/audit_source.h"
#include "bench_backend.h"

namespace qrd::bench::audit_month {

struct Recorded {
    QByteArray bytes;  // the server's answer, as it came
    QDateTime clock;   // the day it was read on
};

inline QByteArray adminCall(const bench::BenchBackend& be, const QString& path, const QByteArray& body) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(be.info.adminUrl + path));
    req.setRawHeader("x-admin-token", be.info.adminToken.toUtf8());
    req.setRawHeader("Content-Type", "application/json");
    QNetworkReply* r = nam.sendCustomRequest(req, "POST", body);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray out = r->readAll();
    delete r;
    return out;
}

inline const Recorded& recorded() {
    static const Recorded rec = [] {
        Recorded out;
        bench::BenchBackend be;
        if (!be.ok) return out;
        adminCall(be, "/fixture", R"({"name":"audit_month"})");
        const QString token = be.signIn("manager@kestrel.test");
        out.clock = QDateTime::currentDateTime();
        const QDate today = out.clock.date();
        const QJsonObject params{{"p_from", today.addDays(-31).toString(Qt::ISODate)},
                                 {"p_to", today.toString(Qt::ISODate)}};
        out.bytes = be.call("POST", "/rest/v1/rpc/audit_findings", QJsonDocument(params).toJson(), token);
        return out;
    }();
    return rec;
}

// Serves the recorded bytes: each read parses them, as the real source does.
class RecordedSource final : public AuditSource {
public:
    explicit RecordedSource(const QByteArray& bytes) : bytes_(bytes) {}
    QFuture<QList<AuditFinding>> findings(const Instant&, const Instant&) override {
        return readyFuture(SupabaseAuditSource::findingsOf(QJsonDocument::fromJson(bytes_).array()));
    }
    QFuture<void> explain(const QString&, const QString&, const QString&, const QString&) override {
        return readyFuture();
    }
    QFuture<QList<AuditRefusedRow>> preview(const QStringList&) override { return readyFuture(QList<AuditRefusedRow>{}); }
    QFuture<AuditRestore> restore(const QStringList&) override { return readyFuture(AuditRestore{}); }

private:
    const QByteArray& bytes_;
};

}  // namespace qrd::bench::audit_month
