// The notifications panel at 420 x 675 over 200 notifications: the panel
// built, shown, laid out and painted once a pass; and, the panel up, one
// notification arriving on top, taken in place, laid out and painted where
// it changed (the window's own pass). Timed in the same run.
// Goal: the arrival within one 16 ms frame ("arrival_ms") and at most a
// tenth of the panel built anew ("arrival_to_build", with the rows built).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include "app/core/motion.h"
#include "app/modules/notifications/notifications_panel.h"
#include "app/theme/app_theme.h"

using namespace qrd;

namespace {

constexpr int kNotes = 200;
const QDateTime kNow(QDate(2026, 3, 5), QTime(9, 30));

// Answers the list it holds; marks and mutes go nowhere.
class HeldList final : public NotificationSource {
public:
    void recent(const QString&, Answer<QList<AppNotification>> done) override { done(rows, {}); }
    void mutes(const QString&, Answer<QSet<QString>> done) override { done({}, {}); }
    std::function<void()> listen(const QString&, std::function<void()> fn) override {
        onChange = std::move(fn);
        return [] {};
    }
    void markRead(const QStringList&, const QDateTime&, std::function<void(QString)> done) override { done({}); }
    void setMuted(const QString&, const QString&, bool, std::function<void(QString)> done) override { done({}); }
    QList<AppNotification> rows;
    std::function<void()> onChange;
};

AppNotification note(int i) {
    static const char* const kinds[] = {"missing_hour", "stop_long", "ready_for_approval", "readings_closing"};
    AppNotification n;
    n.id = QStringLiteral("n%1").arg(i);
    n.kind = QString::fromLatin1(kinds[i % 4]);
    n.title = QStringLiteral("Notification number %1 about EX%2").arg(i).arg(i % 12, 2, 10, QLatin1Char('0'));
    n.body = QStringLiteral("Day shift at NPIT: something needs looking at, hour %1").arg(i % 12);
    n.urgent = i % 7 == 0;
    n.createdAt = kNow.addSecs(-60 * (i + 1));
    if (i % 3 == 0) n.readAt = kNow;
    return n;
}

void BM_NotificationsPanel(benchmark::State& state) {
    Motion::setAnimationsDisabled(true);
    HeldList source;
    for (int i = 0; i < kNotes; ++i) source.rows.append(note(i));
    NotificationService service(source, nullptr, Scheduler::system(), [] { return kNow; });
    service.follow(QString("u1"));
    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    window.resize(420, 675);
    window.show();
    QApplication::processEvents();

    qint64 iterations = 0, buildNs = 0, arrivalNs = 0, rowsBuilt = 0;
    QElapsedTimer timer;
    int next = kNotes;
    for (auto _ : state) {
        timer.start();
        auto* panel = new NotificationsPanel(service, [] { return kNow; }, {}, &window);
        panel->resize(420, 675);
        panel->show();
        QApplication::sendPostedEvents();
        panel->repaint();
        buildNs += timer.nsecsElapsed();

        const int before = panel->rowsBuilt();
        source.rows.prepend(note(next++));
        source.rows.removeLast();
        timer.start();
        source.onChange();
        QApplication::sendPostedEvents();
        arrivalNs += timer.nsecsElapsed();
        rowsBuilt += panel->rowsBuilt() - before;
        delete panel;
        QApplication::processEvents();
        ++iterations;
    }
    const double n = double(std::max<qint64>(1, iterations));
    state.counters["build_ms"] = double(buildNs) / 1e6 / n;
    state.counters["arrival_ms"] = double(arrivalNs) / 1e6 / n;
    state.counters["arrival_to_build"] = double(arrivalNs) / double(std::max<qint64>(1, buildNs));
    state.counters["rows_built_on_arrival"] = double(rowsBuilt) / n;
}
BENCHMARK(BM_NotificationsPanel)->Unit(benchmark::kMillisecond);

}  // namespace
