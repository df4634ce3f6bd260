#pragma once
// Reading a backend request back: which table or procedure its URL names,
// which row it writes, and how its answer is to be taken.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

#include "app/data/http_client.h"
#include "app/data/offline_request_queue.h"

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

// How a stored write was sent, as the queue knows it from its own columns.
struct SentWrite {
    const WriteTarget& target;
    bool merged;  // upserted on its key (Prefer: resolution=merge-duplicates)
    int attempt;  // earlier sends of it
};

// One answer to a write, classified once where it arrives.
struct Classified {
    Answer answer = Answer::done;
    WriteOutcome outcome;
    // An insert sent again after its answer was lost, which the server
    // already holds: its 23505 means the first send arrived.
    bool lostInsert = false;
    // A shift that another device opened first: the write of the shift row
    // is refused with 23505 and the shift gateway takes the server's row
    // instead. It is no refused capture and no sync failure.
    bool takenShift = false;
};
Classified classify(const SentWrite& write, const HttpResult& result);
// True when a write of `target` refused with `code` is a shift row that
// another device opened first (see Classified::takenShift).
bool isTakenShift(const WriteTarget& target, const QString& code);

// The backend error an answer that is not a success stands for: the body's
// "code", "message" and "details", else the status and the body's first
// 500 characters; a write the queue kept is its 501.
BackendError errorOf(const HttpResult& result);

}  // namespace qrd::request_urls
