#pragma once
// Where tests keep what a person may want to look at (screenshots, exports).
#include <QDir>
#include <QString>

namespace qrd::test {

inline QString artefactPath(const QString& name) {
    QString dir = qEnvironmentVariable("QRD_ARTEFACT_DIR", QStringLiteral(QRD_ARTEFACT_DIR));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

}  // namespace qrd::test
