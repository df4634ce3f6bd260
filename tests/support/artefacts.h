#pragma once
// Where tests keep what a person may want to look at (screenshots, exports).
#include <QDir>
#include <QString>

#include "support/test_paths.h"

namespace qrd::test {

inline QString artefactPath(const QString& name) {
    QString dir = qEnvironmentVariable("QRD_ARTEFACT_DIR", builtArtefactDirectory());
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

}  // namespace qrd::test
