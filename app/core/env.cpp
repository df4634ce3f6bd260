/*
 * Restores the environment record from the bytes in qrd_env_blob.h and keeps one selected record
 * for the whole process. use() and useProd() fill a single slot that current() reads, so a
 * selection has to come before the first read. requireProd() judges only the record handed to it
 * and leaves the slot alone.
 */
#include "app/core/env.h"

#include <QStringList>
#include <optional>

#include "app/core/state_error.h"
#include "qrd_env_blob.h"

namespace qrd {

namespace {

// The references that use() and current() return point into this slot, so a later use() changes
// what they show and clearSelection() ends them.
std::optional<EnvValues>& selected() {
    static std::optional<EnvValues> slot;
    return slot;
}

}  // namespace

EnvValues Env::builtIn() {
    QByteArray plain;
    plain.reserve(static_cast<qsizetype>(sizeof env_blob::data));
    for (std::size_t i = 0; i < sizeof env_blob::data; ++i) {
        // The mask depends on the position: for i = 2 it is 269 & 255 = 13. The remainder wraps
        // the key after 32 bytes.
        const unsigned mix = (i * 131 + 7) & 255;
        plain.append(static_cast<char>(env_blob::data[i] ^ env_blob::key[i % 32] ^ mix));
    }
    // split() keeps empty parts, so a blank field still counts towards the eight and the later
    // ones keep their places.
    const QStringList parts = QString::fromUtf8(plain).split(QChar(0x1f));
    if (parts.size() != 8) {
        throw StateError("The environment record built into the program is damaged; rebuild it.");
    }
    EnvValues v;
    v.appEnv = parts[0];
    v.updateFeedUrl = parts[1];
    v.privacyUrl = parts[2];
    v.termsUrl = parts[3];
    v.refreshSeconds = parts[4].toInt();
    v.supabaseUrl = parts[5];
    v.supabaseAnonKey = parts[6];
    v.recoveryCodeLength = parts[7].toInt();
    return v;
}

const EnvValues& Env::useProd() { return use(builtIn()); }

const EnvValues& Env::use(const EnvValues& values) {
    selected() = values;
    return *selected();
}

void Env::clearSelection() { selected().reset(); }

bool Env::isSelected() { return selected().has_value(); }

const EnvValues& Env::current() {
    if (!selected()) {
        throw StateError(
            "Env not selected: call Env.useDev() or Env.useProd() before reading a value. "
            "lib/main_dev and lib/main_prod do it first thing; the bare main() picks dev.");
    }
    return *selected();
}

void Env::requireProd(const EnvValues& values) {
    if (values.appEnv != QLatin1String("prod")) {
        throw StateError(QStringLiteral("This build is for the \"%1\" environment; the shipped "
                                        "program starts only in \"prod\". Build it with "
                                        "QRD_APP_ENV=prod.")
                             .arg(values.appEnv));
    }
}

}  // namespace qrd
