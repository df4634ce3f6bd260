#pragma once
// Reading a backend request back: which table or procedure its URL names,
// which row it writes, and how its answer is to be taken.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

#include "app/data/http_client.h"

namespace qrd::request_urls {

// "rest", "v1", then a table that is not "rpc": the table.
std::optional<QString> tableOfUrl(const QUrl& url);
// "rest", "v1", "rpc", then a procedure: the procedure.
std::optional<QString> rpcOfUrl(const QUrl& url);
// The table, or "rpc:" and the procedure; none for any other address.
std::optional<QString> targetOf(const QUrl& url);
// The URL's "id" filter when it reads "eq." followed by an id.
std::optional<QString> idOfFilter(const QUrl& url);
// The text ids of a JSON body: an object's "id", or each object's "id" in a list.
QStringList idsOfBody(const QByteArray& body);
// The body's id when it holds exactly one, else the filter id.
std::optional<QString> rowIdOfRequest(const QUrl& url, const QByteArray& body);

// What the queue does with an answer.
enum class Answer {
    done,     // taken (or answered with a status the queue does not retry)
    refused,  // a 4xx refusal of a write: never sent again, filed
    retry,    // 401, 408, 429, any 5xx, or no answer at all: kept for later
};
bool isRefusalStatus(int status);
bool isRetryStatus(int status);
// An insert sent again after its answer was lost, which the server already
// holds: its 23505 means the first send arrived.
bool isLostInsertAnswer(const HttpRequest& request, const HttpResponse& response);
Answer classify(const HttpRequest& request, const HttpResult& result);
// A shift that another device opened first: the write of the shift row is
// refused with 23505 and the shift gateway takes the server's row instead.
// It is no refused capture and no sync failure.
bool isExpectedDuplicate(const HttpRequest& request, const HttpResult& result);

// The backend's error code of an answer body ({"code": ...}), or empty.
QString errorCodeOf(const QByteArray& body);

}  // namespace qrd::request_urls
