#pragma once
// A scriptable HTTP transport: it records every request and answers from a
// script (one result per call, in turn), from a rule, or holds the call until
// the test releases it.
#include <QList>
#include <functional>

#include "app/data/http_client.h"

namespace qrd::fakes {

class FakeHttpClient final : public HttpClient {
public:
    struct Call {
        HttpRequest request;
        Done done;
    };
    QList<HttpRequest> sent;
    QList<HttpResult> script;                            // answered in turn, first
    std::function<HttpResult(const HttpRequest&)> rule;  // then this; else 201
    bool hold = false;                                   // keep calls until released
    QList<Call> held;

    void send(HttpRequest request, Done done) override {
        sent.append(request);
        if (hold) {
            held.append({std::move(request), std::move(done)});
            return;
        }
        done(next(request));
    }

    // Answers the oldest held call.
    void release(HttpResult result) {
        Call c = held.takeFirst();
        c.done(std::move(result));
    }
    void releaseAll() {
        while (!held.isEmpty()) {
            Call c = held.takeFirst();
            c.done(next(c.request));
        }
    }

    static HttpResult status(int code, const QByteArray& body = {}) { return HttpResult::answer(code, body); }
    static HttpResult thrown(const QString& why = QStringLiteral("Connection refused")) {
        return HttpResult::thrown(TransportError::Kind::socket, why);
    }

private:
    HttpResult next(const HttpRequest& request) {
        if (!script.isEmpty()) return script.takeFirst();
        if (rule) return rule(request);
        return HttpResult::answer(201);
    }
};

}  // namespace qrd::fakes
