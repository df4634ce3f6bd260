// The program's resident memory in two states, printed for the record: at
// the sign-in screen, and signed in as the North Pit clerk with the demo
// mine's running shift open on the logsheet (about a thousand loads). Goal:
// the second under 100 MB. The program runs in this process against a
// private backend pinned at the demo's instant, as the end-to-end flows do.
//
//   build/bench/qrd_memory_probe      (under tests/support/with_xvfb.sh)
#include <QApplication>
#include <QFile>
#include <QTest>
#include <cstdio>

#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

// Kibibytes of a line of /proc/self/status ("VmRSS" resident now), or -1
// where the system does not say.
long statusKib(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}
long residentKib() { return statusKib("VmRSS"); }

// Where the resident size lies: the program's own memory (heap, stacks),
// pages of files (the libraries' code and data, fonts) and shared memory
// (the window's image on the display).
void printParts(const char* state) {
    std::printf("  %s: own %.1f MB, files %.1f MB, shared %.1f MB\n", state, statusKib("RssAnon") / 1024.0,
                statusKib("RssFile") / 1024.0, statusKib("RssShmem") / 1024.0);
}

void settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTest::qWait(25);
    }
}

class MemoryProbe : public PinnedProgramBed {};

TEST_F(MemoryProbe, ResidentAtSignInAndWithTheRunningShiftOnTheLogsheet) {
    holdTheme(false);
    ran_.start();
    start([this] { return now(); });
    program_->window().resize(1440, 900);
    ASSERT_TRUE(reach(Routes::signIn));
    settle();
    const long atSignIn = residentKib();
    printParts("at sign-in");

    signIn(QStringLiteral("clerk@kestrel.test"), own_->info.demoPassword);
    ASSERT_TRUE(reach(Routes::shell));
    auto* shell = Registry::instance().tryFind<ShellController>();
    ASSERT_TRUE(shell);
    ASSERT_TRUE(waitFor([&] { return shell->isVisible(NavId::logsheet); }));
    shell->goTo(NavId::logsheet);
    LogsheetController* c = nullptr;
    ASSERT_TRUE(waitFor([&] {
        c = Registry::instance().tryFind<LogsheetController>();
        return c && !c->loading() && !c->tx().isEmpty();
    }, 60000)) << "the running shift never loaded";
    settle();
    const long onLogsheet = residentKib();
    printParts("on the logsheet");
    std::printf("resident at sign-in: %.1f MB\n", atSignIn / 1024.0);
    std::printf("resident with the running shift on the logsheet (%lld loads): %.1f MB (goal < 100 MB)\n",
                static_cast<long long>(c->tx().size()), onLogsheet / 1024.0);
    RecordProperty("resident_sign_in_kib", int(atSignIn));
    RecordProperty("resident_logsheet_kib", int(onLogsheet));
}

}  // namespace
}  // namespace qrd::test
