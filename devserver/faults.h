#pragma once
// Fault switches for tests: rules that match requests (method, path, the
// caller's user id, a header) and force an answer, delay it, drop the socket
// before handling, or handle the request and then lose the answer.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <optional>
#include "devserver/http_types.h"

namespace qrd::devserver {

struct FaultRule {
    int id = 0;
    QByteArray method;       // empty: any
    QString path;            // exact path, or a prefix when it ends with '*'; empty: any
    QString user;            // the bearer token's subject; empty: any
    QByteArray headerName;   // with headerValue: only requests carrying it
    QByteArray headerValue;
    int status = 0;          // > 0: answer this status with `body`
    QByteArray body;
    int delayMs = 0;
    bool drop = false;
    bool loseAnswer = false;
    int times = -1;          // how many more requests it applies to; -1: no limit
    int hits = 0;

    QJsonObject toJson() const;
    static FaultRule fromJson(const QJsonObject& o);  // throws ApiError on a malformed rule
};

class Faults {
public:
    int add(FaultRule rule);
    bool remove(int id);
    void clear() { rules_.clear(); }
    QJsonArray list() const;
    // The first rule that matches, counted as used.
    std::optional<FaultRule> take(const HttpRequest& req, const QString& user);

private:
    QList<FaultRule> rules_;
    int nextId_ = 1;
};

}  // namespace qrd::devserver
