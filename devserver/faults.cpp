#include "devserver/faults.h"

namespace qrd::devserver {

QJsonObject FaultRule::toJson() const {
    QJsonObject match{{"method", QString::fromLatin1(method)}, {"path", path}, {"user", user}};
    if (!headerName.isEmpty())
        match.insert("header", QJsonObject{{"name", QString::fromLatin1(headerName)},
                                           {"value", QString::fromUtf8(headerValue)}});
    return QJsonObject{{"id", id}, {"match", match}, {"status", status}, {"body", QString::fromUtf8(body)},
                       {"delay_ms", delayMs}, {"drop", drop}, {"lose_answer", loseAnswer},
                       {"times", times}, {"hits", hits}};
}

FaultRule FaultRule::fromJson(const QJsonObject& o) {
    FaultRule r;
    QJsonObject m = o.value("match").toObject();
    r.method = m.value("method").toString().toUpper().toLatin1();
    r.path = m.value("path").toString();
    r.user = m.value("user").toString();
    QJsonObject h = m.value("header").toObject();
    r.headerName = h.value("name").toString().toLatin1();
    r.headerValue = h.value("value").toString().toUtf8();
    r.status = o.value("status").toInt(0);
    QJsonValue body = o.value("body");
    r.body = body.isString() ? body.toString().toUtf8()
             : body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                               : QByteArray();
    r.delayMs = o.value("delay_ms").toInt(0);
    r.drop = o.value("drop").toBool(false);
    r.loseAnswer = o.value("lose_answer").toBool(false);
    r.times = o.value("times").toInt(-1);
    bool acts = r.status > 0 || r.delayMs > 0 || r.drop || r.loseAnswer;
    if (!acts)
        throw ApiError{400, "QRD001", "A fault needs one of status, delay_ms, drop or lose_answer.", {}, {}};
    if (r.status != 0 && (r.status < 100 || r.status > 599))
        throw ApiError{400, "QRD001", "A forced status must lie between 100 and 599.", {}, {}};
    if (r.delayMs < 0 || r.delayMs > 120000)
        throw ApiError{400, "QRD001", "A delay must lie between 0 and 120000 ms.", {}, {}};
    return r;
}

int Faults::add(FaultRule rule) {
    rule.id = nextId_++;
    rules_.append(rule);
    return rule.id;
}

bool Faults::remove(int id) {
    return rules_.removeIf([id](const FaultRule& r) { return r.id == id; }) > 0;
}

QJsonArray Faults::list() const {
    QJsonArray out;
    for (const FaultRule& r : rules_) out.append(r.toJson());
    return out;
}

std::optional<FaultRule> Faults::take(const HttpRequest& req, const QString& user) {
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        FaultRule& r = *it;
        if (!r.method.isEmpty() && r.method != req.method) continue;
        if (!r.path.isEmpty()) {
            bool prefix = r.path.endsWith('*');
            if (prefix ? !req.path.startsWith(r.path.chopped(1)) : req.path != r.path) continue;
        }
        if (!r.user.isEmpty() && r.user != user) continue;
        if (!r.headerName.isEmpty() && req.header(r.headerName) != r.headerValue) continue;
        ++r.hits;
        FaultRule used = r;
        if (r.times > 0 && --r.times == 0) rules_.erase(it);
        return used;
    }
    return std::nullopt;
}

}  // namespace qrd::devserver
