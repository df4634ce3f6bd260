#pragma once
// Opens nothing: records each route the machine-hours page asks to open and
// hands back a future that finishes when the test says the page was left.
#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <memory>

#include "app/modules/machine_hours/views/machine_hours_meter_record.h"

namespace qrd::test {

class FakeRouteOpening final : public RouteOpening {
public:
    QFuture<void> openUntilLeft(const QString& route) override {
        opened << route;
        promise = std::make_shared<QPromise<void>>();
        promise->start();
        return promise->future();
    }
    // The page opened last was left.
    void leave() {
        if (promise) promise->finish();
    }

    QStringList opened;
    std::shared_ptr<QPromise<void>> promise;
};

}  // namespace qrd::test
