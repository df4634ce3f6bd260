#include "app/data/request_chain.h"

#include <QDebug>
#include <QJsonObject>

#include "app/core/reactive/guard.h"
#include "app/core/reactive/scheduler.h"
#include "app/data/refused_captures.h"
#include "app/data/request_urls.h"

namespace qrd {

using request_urls::Answer;

HttpRequest FreshTokenClient::stamped(HttpRequest request) const {
    if (!publicKey_.isEmpty() && !request.hasHeader("apikey")) request.setHeader("apikey", publicKey_.toUtf8());
    QString token;
    try {
        if (session_) token = session_->accessToken();
    } catch (...) {
        token.clear();  // reading the session never fails the request
    }
    if (!token.isEmpty()) {
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
    } else if (!request.hasHeader("Authorization") && !publicKey_.isEmpty()) {
        request.setHeader("Authorization", "Bearer " + publicKey_.toUtf8());
    }
    return request;
}

void FreshTokenClient::send(HttpRequest request, Done done) {
    HttpRequest out = stamped(std::move(request));
    const HttpRequest sent = out;
    inner_.send(std::move(out), [this, sent, done = std::move(done)](HttpResult result) {
        if (result.answered() && result.response->status == 401 && session_) {
            guard(QStringLiteral("session"), [&] { session_->tokenRefused(); });
        }
        if (notes_ && sent.url.path().contains(QLatin1String("/rest/v1/")) &&
            request_urls::classify(sent, result) == Answer::refused && !request_urls::isExpectedDuplicate(sent, result)) {
            guard(QStringLiteral("sync"), [&] {
                notes_->noteRejected(QString::fromLatin1(sent.method), sent.url.path(),
                                     request_urls::rowIdOfRequest(sent.url, sent.body).value_or(QString()),
                                     result.response->status,
                                     request_urls::tableOfUrl(sent.url).value_or(QString()));
            });
        }
        done(std::move(result));
    });
}

RefusalFilingClient::RefusalFilingClient(HttpClient& inner, Filing filing, Scheduler& scheduler,
                                         RefusedWriteStore* refused, Clock clock)
    : inner_(inner), filing_(std::move(filing)), scheduler_(scheduler), refused_(refused),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {}

std::optional<QString> RefusalFilingClient::targetOf(const QUrl& url) { return request_urls::targetOf(url); }

void RefusalFilingClient::send(HttpRequest request, Done done) {
    HttpRequest sent = request;
    inner_.send(std::move(request), [this, sent = std::move(sent), done = std::move(done)](HttpResult result) {
        if (targetOf(sent.url) && request_urls::classify(sent, result) == Answer::refused &&
            !request_urls::isExpectedDuplicate(sent, result)) {
            guard(QStringLiteral("refused capture"), [&] { refused(sent, *result.response); });
        }
        done(std::move(result));
    });
}

void RefusalFilingClient::refused(const HttpRequest& request, const HttpResponse& response) {
    const QString target = *targetOf(request.url);
    const auto words = refused_captures::refusalWords(QString::fromUtf8(response.body));
    const QDateTime at = clock_();
    QList<QJsonObject> rows;
    const QString method = QString::fromLatin1(request.method);
    if (target.startsWith(QLatin1String("rpc:"))) {
        rows = refused_captures::refusedCallRows(at, request.body, words, target.mid(4), response.status);
    } else {
        rows = refused_captures::refusedRows(at, request.body, words, method, response.status, target);
    }
    const bool filing = !rows.isEmpty() && filing_;
    if (refused_) {
        refused_->record(RefusedWrite{0, target,
                                      request_urls::rowIdOfRequest(request.url, request.body).value_or(QString()),
                                      method, request.url.toString(), response.status,
                                      words ? words->left(refused_captures::kMaxWords) : QString(),
                                      QString::fromUtf8(request.body), writer_,
                                      at.toUTC().toString(Qt::ISODateWithMs), filing});
    }
    if (!filing) return;
    // Filed on a later turn, unawaited: the queue goes on at once.
    scheduler_.singleShot(std::chrono::milliseconds(0), [filing = filing_, rows, target] {
        guard(QStringLiteral("refused capture"), [&] {
            filing(rows, [target](const QString& error) {
                if (!error.isEmpty())
                    qDebug().noquote() << QStringLiteral("refused capture not filed (%1): %2").arg(target, error);
            });
        });
    });
}

}  // namespace qrd
