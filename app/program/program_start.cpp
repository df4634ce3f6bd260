#include "app/program/program_start.h"

#include <stdexcept>

#include <QDebug>

namespace qrd {

bool prepareUpdater(const EnvValues& env, const std::function<void()>& init) {
    if (env.updateFeedUrl.isEmpty()) return false;
    try {
        if (!init) throw std::runtime_error("no updater runtime is built into this program");
        init();
        return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("velopack unavailable: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qDebug().noquote() << QStringLiteral("velopack unavailable: an unknown failure");
    }
    return false;
}

void initUpdaterRuntime() {
    // The update service's runtime takes over here once it is part of the
    // program; until then an update feed finds no runtime.
    throw std::runtime_error("the updater runtime is not installed on this computer");
}

}  // namespace qrd
