// The board frame on an offscreen window: twelve fixed-height cards in three
// BoardRows (four quarters; a seven and a five; three thirds) and a
// BoardSplit (two left, one right), laid out at 1440 px, then at 700 px and
// back, one round trip an iteration. Beside it the same cards in one plain
// QGridLayout of twelve columns taking the same trip. Goal: the frame
// within twice the raw grid (the `raw_us` counter and the `ratio` to it).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QVBoxLayout>

#include "app/modules/dashboard/views/board_frame.h"

using namespace qrd;

namespace {

class Card : public QWidget {
public:
    explicit Card(int height) : height_(height) {}
    QSize sizeHint() const override { return {120, height_}; }
    QSize minimumSizeHint() const override { return {0, height_}; }

private:
    int height_;
};

QList<Card*> cards() {
    QList<Card*> out;
    for (int i = 0; i < 12; ++i) out << new Card(80 + 20 * (i % 4));
    return out;
}

// The page the frame builds.
std::unique_ptr<QWidget> framePage() {
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    column->setSpacing(14);
    const QList<Card*> c = cards();
    column->addWidget(new BoardRow({{c[0], 3, 3}, {c[1], 3, 3}, {c[2], 3, 3}, {c[3], 3, 3}}, 14, 1, true));
    column->addWidget(new BoardRow({{c[4], 7, 6}, {c[5], 5, 6}}, 14, 1, true));
    column->addWidget(new BoardRow({{c[6], 4, 2}, {c[7], 4, 2}, {c[8], 4, 2}}, 14, 2, false));
    column->addWidget(new BoardSplit({c[9], c[10]}, {c[11]}, 14, 7));
    column->addStretch(1);
    return page;
}

// The same cards on one grid of twelve columns, by their wide spans.
std::unique_ptr<QWidget> gridPage() {
    auto page = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(page.get());
    grid->setSpacing(14);
    const QList<Card*> c = cards();
    const int spans[][3] = {{0, 0, 3}, {0, 3, 3}, {0, 6, 3}, {0, 9, 3}, {1, 0, 7}, {1, 7, 5},
                            {2, 0, 4}, {2, 4, 4}, {2, 8, 4}, {3, 0, 7}, {4, 0, 7}, {3, 7, 5}};
    for (int i = 0; i < 12; ++i) grid->addWidget(c[i], spans[i][0], spans[i][1], 1, spans[i][2], Qt::AlignTop);
    grid->setRowStretch(5, 1);
    return page;
}

void roundTrip(QWidget& page) {
    for (const int width : {700, 1440}) {
        page.resize(width, 1200);
        page.layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

double microsPerTrip(QWidget& page, int trips) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < trips; ++i) roundTrip(page);
    return double(t.nsecsElapsed()) / 1000.0 / trips;
}

std::unique_ptr<QWidget> shown(std::unique_ptr<QWidget> page) {
    page->resize(1440, 1200);
    page->show();
    QCoreApplication::processEvents();
    return page;
}

void BM_BoardFrameRoundTrip(benchmark::State& state) {
    auto frame = shown(framePage());
    auto grid = shown(gridPage());
    for (auto _ : state) roundTrip(*frame);
    const double raw = microsPerTrip(*grid, 200);
    const double own = microsPerTrip(*frame, 200);
    state.counters["raw_us"] = raw;
    state.counters["frame_us"] = own;
    state.counters["ratio"] = own / raw;
    state.counters["goal_ratio"] = 2;
}
BENCHMARK(BM_BoardFrameRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_RawGridRoundTrip(benchmark::State& state) {
    auto grid = shown(gridPage());
    for (auto _ : state) roundTrip(*grid);
}
BENCHMARK(BM_RawGridRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
