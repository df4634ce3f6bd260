/*
 * Stamps credentials on a request as it leaves and files what the server refused. A request passes
 * through stamped() to the inner client, and its answer comes back through send(), which reports a
 * 401 to the session before the caller hears it. Refusals arrive separately through refused(),
 * which writes the register at once and leaves the filing to a later scheduler turn.
 */
#include "app/data/request_chain.h"

#include <QDebug>
#include <QJsonObject>

#include "app/core/reactive/guard.h"
#include "app/core/reactive/scheduler.h"
#include "app/data/refused_captures.h"
#include "app/data/request_urls.h"

namespace qrd {

HttpRequest FreshTokenClient::stamped(HttpRequest request) const {
    if (!publicKey_.isEmpty() && !request.hasHeader("apikey")) request.setHeader("apikey", publicKey_.toUtf8());
    QString token;
    try {
        if (session_) token = session_->accessToken();
    } catch (...) {
        token.clear();  // reading the session never fails the request
    }
    // A session token replaces any Authorization already set, while the public key only fills a
    // missing one.
    if (!token.isEmpty()) {
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
    } else if (!request.hasHeader("Authorization") && !publicKey_.isEmpty()) {
        request.setHeader("Authorization", "Bearer " + publicKey_.toUtf8());
    }
    return request;
}

void FreshTokenClient::send(HttpRequest request, Done done) {
    // The callback uses this client, which must therefore outlive the requests under way.
    inner_.send(stamped(std::move(request)), [this, done = std::move(done)](HttpResult result) {
        if (result.answered() && result.response->status == 401 && session_) {
            guard(QStringLiteral("session"), [&] { session_->tokenRefused(); });
        }
        done(std::move(result));
    });
}

RefusalFilingClient::RefusalFilingClient(Filing filing, Scheduler& scheduler, RefusedWriteStore* refused, Clock clock)
    : filing_(std::move(filing)), scheduler_(scheduler), refused_(refused),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {}

void RefusalFilingClient::refused(const RefusedSend& send, const HttpResponse& response) {
    const QString& target = send.target.target;
    if (target.isEmpty()) return;
    const auto words = refused_captures::refusalWords(QString::fromUtf8(response.body));
    const QDateTime at = clock_();
    QList<QJsonObject> rows;
    const QString method = QString::fromLatin1(send.method);
    if (send.target.isCall()) {
        rows = refused_captures::refusedCallRows(at, send.body, words, send.target.procedureName(), response.status);
    } else {
        rows = refused_captures::refusedRows(at, send.body, words, method, response.status, target);
    }
    // Worked out before the register entry, which stores it; a refusal that yields no rows is
    // still recorded, with false.
    const bool filing = !rows.isEmpty() && filing_;
    if (refused_) {
        // Only a write of exactly one row names it: with two ids, or none, the entry's row id
        // stays empty.
        const QString rowId = send.target.rowIds.size() == 1 ? send.target.rowIds.first() : QString();
        refused_->record(RefusedWrite{0, target, rowId, method, send.url, response.status,
                                      words ? words->left(refused_captures::kMaxWords) : QString(),
                                      QString::fromUtf8(send.body), send.writer,
                                      at.toUTC().toString(Qt::ISODateWithMs), filing});
    }
    if (!filing) return;
    // Filed on a later turn, unawaited: the queue goes on at once.
    scheduler_.singleShot(std::chrono::milliseconds(0), [filing = filing_, rows, target] {
        // Works on copies alone, so a later setFiling() does not change where these rows go.
        guard(QStringLiteral("refused capture"), [&] {
            filing(rows, [target](const QString& error) {
                if (!error.isEmpty())
                    qDebug().noquote() << QStringLiteral("refused capture not filed (%1): %2").arg(target, error);
            });
        });
    });
}

}  // namespace qrd
