#pragma once
// The build folder's and the source tree's paths, compiled into one source
// file: a path passed to every test source would make each build folder's
// objects differ, and two clones could not share the compiler cache.
#include <QString>

namespace qrd::test {

QString builtArtefactDirectory();  // <build>/artefacts
QString builtDevserverInfoFile();  // <build>/devserver/info.json
QString builtClusterCache();       // <build>/devserver/clusters: the local backend's saved clusters
// A file of the source tree by its path from the top (recorded answers).
QString sourcePath(const QString& relative);

}  // namespace qrd::test
