/*
 * Builds paths from macros fixed at compile time, without checking that anything exists there.
 */
#include "support/test_paths.h"

namespace qrd::test {

QString builtArtefactDirectory() { return QStringLiteral(QRD_ARTEFACT_DIR); }

QString builtDevserverInfoFile() { return QStringLiteral(QRD_BINARY_DIR "/devserver/info.json"); }

QString builtClusterCache() { return QStringLiteral(QRD_BINARY_DIR "/devserver/clusters"); }

// The prefix already ends in a slash, so `relative` starts without one.
QString sourcePath(const QString& relative) { return QStringLiteral(QRD_SOURCE_DIR "/") + relative; }

}  // namespace qrd::test
