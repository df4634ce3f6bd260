#pragma once
// The program's network client with a header of one test on every request,
// so a fault rule of the local backend (matched on that header) reaches
// that test alone while others run in parallel against the same server.
#include <QByteArray>
#include <QUuid>

#include "app/data/http_client.h"

namespace qrd::test {

class ScopedHttpClient final : public HttpClient {
public:
    static constexpr const char* kHeader = "x-test-scope";

    explicit ScopedHttpClient(QByteArray scope = QUuid::createUuid().toByteArray(QUuid::WithoutBraces))
        : scope_(std::move(scope)) {}
    void send(HttpRequest request, Done done) override {
        request.setHeader(kHeader, scope_);
        inner_.send(std::move(request), std::move(done));
    }
    const QByteArray& scope() const { return scope_; }

private:
    QByteArray scope_;
    NetworkHttpClient inner_{10000};
};

}  // namespace qrd::test
