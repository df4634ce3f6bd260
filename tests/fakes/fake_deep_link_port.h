#pragma once
// A deep-link port that records where the link service went and what it said.
#include <QStringList>

#include "app/data/services/deep_link_service.h"

namespace qrd::test {

class RecordingDeepLinkPort final : public DeepLinkPort {
public:
    QStringList routes;  // "route" or "route argument"
    QStringList snacks;  // "title: message"
    int shown = 0;
    void showWindow() override { ++shown; }
    void offAllNamed(const QString& route, const QString& argument) override {
        routes << (argument.isEmpty() ? route : route + " " + argument);
    }
    void snackbar(const QString& title, const QString& message) override { snacks << title + ": " + message; }
};

}  // namespace qrd::test
