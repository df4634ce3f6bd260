// Writes hour comments number <from> to <to>-1 through the program's own
// repository and request queue into <folder>, printing "ack <n>" once each
// write is stored, then waits until the queue is empty and prints "drained".
// The crash test kills it at random points and starts it again.
//
// queue_writer <folder> <url> <key> <user> <token> <org> <site> <shift>
//              <excavator> <tag> <from> <to>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "app/core/env.h"
#include "app/core/reactive/guard.h"
#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/records/hour_comment.h"

using namespace qrd;

namespace {

// Marks every request so the test's fault switches touch this run only.
class Tagged final : public HttpClient {
public:
    Tagged(QByteArray tag) : tag_(std::move(tag)) {}
    void send(HttpRequest r, Done done) override {
        r.setHeader("x-qrd-test", tag_);
        inner_.send(std::move(r), std::move(done));
    }

private:
    QByteArray tag_;
    NetworkHttpClient inner_{5000};
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 13) {
        std::fprintf(stderr, "usage: queue_writer folder url key user token org site shift excavator tag from to\n");
        return 2;
    }
    const QString folder = a[1], user = a[4], token = a[5], org = a[6], site = a[7], shift = a[8],
                  excavator = a[9], tag = a[10];
    const int from = a[11].toInt(), to = a[12].toInt();
    EnvValues env;
    env.appEnv = QStringLiteral("e2e");
    env.supabaseUrl = a[2];
    env.supabaseAnonKey = a[3];
    FixedSession session(user, token);
    BackendLink link;
    link.session = &session;
    link.interval = std::chrono::milliseconds(150);
    link.transport = [tag] { return std::make_unique<Tagged>(tag.toUtf8()); };
    RepositorySetup setup;
    setup.supportDirectory = folder;
    AppRepository::configure(withBackend(setup, env, link));
    AppRepository& repo = AppRepository::instance();

    int next = from;
    QTimer writer;
    writer.setInterval(0);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        if (next >= to) {
            writer.stop();
            return;
        }
        HourComment c;
        c.id = QStringLiteral("e2e%1-0000-4000-8000-%2").arg(tag.left(5)).arg(next, 12, 10, QLatin1Char('0'));
        c.orgId = org;
        c.siteId = site;
        c.shiftId = shift;
        c.excavatorId = excavator;
        c.hourSlot = Instant::utc(2026, 9, 1, 7);
        c.comment = QStringLiteral("n=%1").arg(next);
        c.capturedBy = user;
        c.capturedAt = Instant::currentUtc();
        repo.upsert(c);  // stored in the queue, then the mirror, before it returns
        std::printf("ack %d\n", next);
        std::fflush(stdout);
        ++next;
    });
    QTimer drained;
    drained.setInterval(20);
    QObject::connect(&drained, &QTimer::timeout, [&] {
        if (next >= to && repo.pendingWriteCount() == 0) {
            std::printf("drained\n");
            std::fflush(stdout);
            app.quit();
        }
    });
    writer.start();
    drained.start();
    const int rc = app.exec();
    AppRepository::close();
    return rc;
}
