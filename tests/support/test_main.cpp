// The one main of every test binary: a QApplication on the offscreen
// platform, so model, controller and view tests share an event loop.
//
// Every widget a test shows is styled by the theme alone: one that shows
// holding a style sheet of its own fails the test that showed it, and so
// does a widget shown while the application holds a style sheet.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/data/paged_read.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"
#include "brick/db/migration_runner.h"
#include "support/test_paths.h"

namespace {

class OwnSheetWatch final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!qApp->styleSheet().isEmpty()) {
            ADD_FAILURE() << "a " << w->metaObject()->className() << " named \"" << w->objectName().toStdString()
                          << "\" shows while the application holds a style sheet: "
                          << qApp->styleSheet().left(160).toStdString();
            return false;
        }
        if (w->styleSheet().isEmpty()) return false;
        ADD_FAILURE() << "a " << w->metaObject()->className() << " named \"" << w->objectName().toStdString()
                      << "\" shows with a style sheet of its own: " << w->styleSheet().left(160).toStdString();
        return false;
    }
};

// Each test starts from a run of its own, as it does when CTest runs it in
// a process of its own: what the program learns over a run (the widest page
// a server answered, which ends a paged read early) is not carried from one
// test into the next when many run in one process, and a test that gave
// the application a theme of its own hands the next one the theme it found
// (a widget made before it has a parent takes the application's).
class FreshRunPerTest final : public ::testing::EmptyTestEventListener {
    qrd::Brightness brightness_ = qrd::Brightness::light;

    void OnTestStart(const ::testing::TestInfo&) override {
        qrd::paged_read::resetWidestPageForTests();
        brightness_ = qrd::AppThemeContext::active()();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (qrd::AppThemeContext::active()() != brightness_) qrd::AppTheme::applyToApplication(brightness_);
    }
};

// The tests' mirrors, queues, homes and private backends go under a
// temporary folder in memory where the machine has one, as the flows' do
// (with_xvfb.sh): on a disk that a parallel run keeps busy, each commit's
// flush waits its turn, and a test of a few hundred writes takes seconds.
// The folder is shared and open to all, as /tmp is (PostgreSQL runs as a
// user of its own). A TMPDIR set from outside stands.
void useMemoryTemporaryFolder() {
    if (!qEnvironmentVariableIsEmpty("TMPDIR")) return;
    const QString shared = QStringLiteral("/dev/shm/qrd-tmp");
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (!shm.isDir() || !shm.isWritable()) return;
    if (!QDir().mkpath(shared)) return;
    ::chmod(QFile::encodeName(shared).constData(), 01777);  // fails harmlessly on another user's folder
    if (!QFileInfo(shared).isWritable()) return;
    qputenv("TMPDIR", QFile::encodeName(shared));
}

// Every test that opens a repository starts from an empty mirror and brings
// it up through the whole migration list, a fifth of a second of SQLite's
// schema work in each of some thousand test processes. They take a copy of
// the list's outcome instead, kept between processes and runs (the migration
// tests themselves switch it off).
void shareMigratedMirrors() {
    const QString folder = QDir::temp().filePath(QStringLiteral("qrd-migrated-%1").arg(::getuid()));
    if (QDir().mkpath(folder)) qrd::setMigratedCopyFolder(folder);
}

}  // namespace

int main(int argc, char** argv) {
    useMemoryTemporaryFolder();
    shareMigratedMirrors();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    OwnSheetWatch watch;
    app.installEventFilter(&watch);
    QDir().mkpath(qrd::test::builtArtefactDirectory());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRunPerTest);
    return RUN_ALL_TESTS();
}
