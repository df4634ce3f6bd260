// The program's resident memory in two states, printed for the record: at
// the sign-in screen, and signed in as the North Pit clerk with the demo
// mine's running shift open on the logsheet (about a thousand loads). Goal:
// the second under 100 MB. The program runs in this process against a
// private backend pinned at the demo's instant, as the end-to-end flows do.
//
//   build/bench/qrd_memory_probe      (under tests/support/with_xvfb.sh)
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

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

// The resident kibibytes of /proc/self/smaps summed by what each mapping
// maps (a file's path, "[heap]", "[anon]" for nameless ones), the largest
// first, for where the file pages lie.
void printMappings(const char* state, int top) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return;
    const QByteArray text = smaps.readAll();
    // QRD_MEMORY_PROBE_SMAPS=file keeps the whole table for a closer look.
    if (const QString copy = qEnvironmentVariable("QRD_MEMORY_PROBE_SMAPS"); !copy.isEmpty()) {
        QFile out(copy);
        if (out.open(QIODevice::WriteOnly)) out.write(text);
    }
    QHash<QByteArray, long> byName;
    QByteArray name;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty()) continue;
        const bool header = line.contains('-') && !line.endsWith(" kB") && std::isxdigit(static_cast<unsigned char>(line[0]));
        if (header) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            name = fields.size() > 5 ? fields.mid(5).join(' ') : QByteArrayLiteral("[anon]");
        } else if (line.startsWith("Rss:")) {
            byName[name] += line.mid(4).trimmed().split(' ').value(0).toLong();
        }
    }
    QList<std::pair<long, QByteArray>> sorted;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("  %s, the largest mappings:\n", state);
    for (int i = 0; i < std::min(top, int(sorted.size())); ++i)
        std::printf("    %7.1f MB  %s\n", sorted[i].first / 1024.0, sorted[i].second.constData());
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
    printMappings("on the logsheet", 25);
    std::printf("  widgets alive: %lld\n", static_cast<long long>(QApplication::allWidgets().size()));
    std::printf("resident at sign-in: %.1f MB\n", atSignIn / 1024.0);
    std::printf("resident with the running shift on the logsheet (%lld loads): %.1f MB (goal < 100 MB)\n",
                static_cast<long long>(c->tx().size()), onLogsheet / 1024.0);
    RecordProperty("resident_sign_in_kib", int(atSignIn));
    RecordProperty("resident_logsheet_kib", int(onLogsheet));
    // QRD_MEMORY_PROBE_STOP=1 ends the process here, so a heap profiler run
    // over the probe counts what is held in this state as never freed.
    if (qEnvironmentVariableIntValue("QRD_MEMORY_PROBE_STOP") == 1) {
        std::fflush(stdout);
        std::_Exit(0);
    }
}

}  // namespace
}  // namespace qrd::test
