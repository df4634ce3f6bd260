// The desktop sheet column of a day shift with 8 loading units, 5 trucks
// under each and 12 hours (the mirror of logsheet_mine.h), on an offscreen
// window: one +1 from the press to the repainted cell (the load written to
// the mirror and the queue, the card taking the change in place on the next
// turn, the cell painted), and the column's rebuild after one change of one
// card, beside a build of the whole column with every card made anew. Goal:
// the +1 and the rebuild within one 16 ms frame; the whole column built anew
// within 3x of the same widgets built with no style at all (plain Fusion); a change of the theme's brightness taken by the open column within
// 100 ms.
//
// Its own program: widgets need a QApplication, the other benchmarks a
// QCoreApplication.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <memory>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/logsheet_sheet.h"
#include "app/modules/logsheet/views/page_slots.h"
#include "app/platform/desktop/local_zone.h"
#include "app/theme/app_theme.h"
#include "bench/logsheet_mine.h"

using namespace qrd;

namespace {

using namespace bench::logsheet_mine;

// The sheet loaded from the mirror and its column on a shown window.
struct Sheet {
    SessionInRegistry session;
    std::unique_ptr<LogsheetController> c;
    std::unique_ptr<QWidget> window;
    SheetColumn* column = nullptr;

    // themed: the window is a theme root of its own (applyTo); otherwise it
    // follows the application's theme, as the program's window does.
    explicit Sheet(bool themed = true) {
        auto& m = mine();
        LogsheetSetup setup;
        setup.tickClock = false;
        setup.clock = [t = m.now] { return t; };
        c = std::make_unique<LogsheetController>(std::move(setup));
        c->loadLocal().waitForFinished();
        window = std::make_unique<QWidget>();
        if (themed) AppTheme::applyTo(window.get(), Brightness::light);
        window->resize(1100, 900);
        window->show();
        column = new SheetColumn(*c, pageSlots(), true, window.get());
        column->setGeometry(window->rect());
        column->show();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    int cards() const { return int(column->cards().size()); }
    QString truck(int unit, int k) const { return idOf("machine", kUnits + unit + kUnits * k); }
    QLabel* countOf(const QString& truckId) const {
        auto* count = column->findChild<QWidget*>(QStringLiteral("logsheet.count.") + truckId);
        return count ? count->findChild<QLabel*>() : nullptr;
    }
};

void BM_CardPlusOneFromPressToRepaintedCell(benchmark::State& state) {
    Sheet s;
    if (s.cards() != kUnits) state.SkipWithError("the column does not show every unit");
    const QString truck = s.truck(3, 2);
    // The cell's controls are looked up again only when the card made them
    // anew: the search through the column is not the program's work.
    QPointer<QPushButton> plus;
    QPointer<QLabel> count;
    QPointer<QWidget> cell;
    const auto find = [&] {
        if (!plus) plus = s.column->findChild<QPushButton*>(QStringLiteral("logsheet.plus.") + truck);
        if (!count) count = s.countOf(truck);
        if (!cell) cell = s.column->findChild<QWidget*>(QStringLiteral("logsheet.live.") + truck);
        return plus && count && cell;
    };
    for (auto _ : state) {
        if (!find()) {
            state.SkipWithError("no +1 for the truck");
            break;
        }
        // The count as a number: a long run passes 999, written "1,000".
        const auto shown = [&] { return QString(count->text()).remove(u',').toInt(); };
        const int expected = shown() + 1;
        plus->click();
        // The card takes the load on the next turn of the event loop.
        int turns = 0;
        for (; turns < 10000; ++turns) {
            if (find() && shown() == expected) break;
            QCoreApplication::processEvents();
        }
        if (turns == 10000) {
            state.SkipWithError("the count never showed the load");
            break;
        }
        cell->repaint();
    }
    state.counters["cards"] = s.cards();
}
BENCHMARK(BM_CardPlusOneFromPressToRepaintedCell)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One unit's card changes (a load arrives for it); the column is built
// again, that card taking the change in place, the other seven coming from
// the card cache untouched, and what the change marked dirty is painted, as
// the next frame paints it.
void BM_ColumnRebuildAfterOneChange(benchmark::State& state) {
    Sheet s;
    const QString unit = idOf("machine", 3);
    const Instant hour = s.c->selectedHour();
    ProductionTransaction model;
    for (const ProductionTransaction& t : s.c->tx())
        if (t.excavatorId == unit && LogsheetController::sameSlot(t.hourSlot.toLocal(), hour)) model = t;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProductionTransaction t = model;
        t.id = QStringLiteral("bench-tx-%1").arg(++n);
        t.loadNumber = 1000 + n;
        s.c->tx.mutate([&](QList<ProductionTransaction>& all) { all.append(t); });
        s.c->bump(unit);
        state.ResumeTiming();
        s.column->rebuildNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    state.counters["cards"] = s.cards();
}
BENCHMARK(BM_ColumnRebuildAfterOneChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The column's whole visible part painted with nothing changed (a scroll or
// an uncovered window paints this much).
void BM_ColumnRepaint(benchmark::State& state) {
    Sheet s;
    for (auto _ : state) s.column->viewport()->repaint();
    state.counters["cards"] = s.cards();
}
BENCHMARK(BM_ColumnRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Builds the whole column anew on the sheet's window each iteration, with
// no card cached (every card made anew), and paints it.
void buildColumnsAnew(benchmark::State& state, Sheet& s) {
    delete s.column;  // its cards would be borrowed from the cache
    s.column = nullptr;
    Sheet::settle();
    int cards = 0;
    for (auto _ : state) {
        auto* column = new SheetColumn(*s.c, pageSlots(), true, s.window.get());
        column->setGeometry(s.window->rect());
        column->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        column->viewport()->repaint();
        cards = int(column->cards().size());
        state.PauseTiming();
        delete column;
        Sheet::settle();
        state.ResumeTiming();
    }
    state.counters["cards"] = cards;
}

// The whole column made anew on a window that is a theme root of its own.
void BM_WholeColumnBuild(benchmark::State& state) {
    Sheet s;
    buildColumnsAnew(state, s);
}
BENCHMARK(BM_WholeColumnBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same on a window under the application's theme, as the program's
// window is.
void BM_WholeColumnBuildOnTheApplicationsTheme(benchmark::State& state) {
    Sheet s(false);
    buildColumnsAnew(state, s);
}
BENCHMARK(BM_WholeColumnBuildOnTheApplicationsTheme)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The application without the theme's style while a baseline runs: plain
// Fusion, the theme's palette and font kept.
struct PlainFusion {
    PlainFusion() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    ~PlainFusion() { AppTheme::applyToApplication(Brightness::light); }
};

// The baseline of the two above: the same column with every card made
// anew, with no style at all (the plain Fusion style).
void BM_WholeColumnBuildUnstyled(benchmark::State& state) {
    Sheet s(false);
    const PlainFusion plain;
    buildColumnsAnew(state, s);
    s.window.reset();
}
BENCHMARK(BM_WholeColumnBuildUnstyled)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor of the two builds above under the theme's style: the column's
// widgets copied as plain Qt widgets of the nearest kind (labels with their
// texts, buttons, line edits, frames), at the same places, with nothing of
// the program's own (no properties, fonts, colours or layouts), built on a
// window under the theme's style and on one with no style at all. Their
// ratio is what the style alone costs the column.
struct Shape {
    enum Kind { widget, frame, label, button, tool, edit } kind = widget;
    QString text;
    QRect geometry;
    QList<Shape> children;
};

Shape shapeOf(const QWidget* w) {
    Shape shape;
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        shape.kind = Shape::label;
        shape.text = l->text();
    } else if (auto* b = qobject_cast<const QPushButton*>(w)) {
        shape.kind = Shape::button;
        shape.text = b->text();
    } else if (qobject_cast<const QToolButton*>(w)) {
        shape.kind = Shape::tool;
    } else if (qobject_cast<const QLineEdit*>(w)) {
        shape.kind = Shape::edit;
    } else if (qobject_cast<const QFrame*>(w)) {
        shape.kind = Shape::frame;
    }
    shape.geometry = w->geometry();
    for (const QObject* child : w->children())
        if (auto* cw = qobject_cast<const QWidget*>(child); cw && !cw->isWindow()) shape.children << shapeOf(cw);
    return shape;
}

QWidget* plainOf(const Shape& shape, QWidget* parent) {
    QWidget* w = nullptr;
    switch (shape.kind) {
    case Shape::label: w = new QLabel(shape.text, parent); break;
    case Shape::button: w = new QPushButton(shape.text, parent); break;
    case Shape::tool: w = new QToolButton(parent); break;
    case Shape::edit: w = new QLineEdit(parent); break;
    case Shape::frame: w = new QFrame(parent); break;
    case Shape::widget: w = new QWidget(parent); break;
    }
    w->setGeometry(shape.geometry);
    for (const Shape& child : shape.children) plainOf(child, w);
    return w;
}

int countOf(const Shape& shape) {
    int n = 1;
    for (const Shape& child : shape.children) n += countOf(child);
    return n;
}

void buildPlainCopies(benchmark::State& state, bool styled) {
    Sheet s(false);
    const Shape shape = shapeOf(s.column);
    delete s.column;
    s.column = nullptr;
    std::optional<PlainFusion> plain;
    if (!styled) plain.emplace();
    Sheet::settle();
    for (auto _ : state) {
        QWidget* copy = plainOf(shape, s.window.get());
        copy->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        copy->repaint();
        state.PauseTiming();
        delete copy;
        Sheet::settle();
        state.ResumeTiming();
    }
    state.counters["widgets"] = countOf(shape);
    s.window.reset();
}

void BM_ColumnsPlainCopyUnderTheStyle(benchmark::State& state) { buildPlainCopies(state, true); }
BENCHMARK(BM_ColumnsPlainCopyUnderTheStyle)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ColumnsPlainCopyUnstyled(benchmark::State& state) { buildPlainCopies(state, false); }
BENCHMARK(BM_ColumnsPlainCopyUnstyled)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor of the theme switch below: the application's palette set to
// the other brightness's over the open column, and nothing else (no kept
// colours), then the visible part painted: what Qt's passing a new palette
// to every widget costs.
void BM_ApplicationPaletteSetAgainOverTheOpenColumn(benchmark::State& state) {
    Sheet s(false);
    const QPalette palettes[] = {AppTheme::palette(AppTheme::shared(Brightness::dark)),
                                 AppTheme::palette(AppTheme::shared(Brightness::light))};
    int at = 0;
    for (auto _ : state) {
        QApplication::setPalette(palettes[at++ % 2]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        s.column->viewport()->repaint();
    }
    AppTheme::applyToApplication(Brightness::light);
}
BENCHMARK(BM_ApplicationPaletteSetAgainOverTheOpenColumn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The open column (on a window that follows the application's theme) takes
// the other brightness: palette and every kept colour, then the
// visible part painted. Alternates dark and light.
void BM_ThemeSwitchOfTheOpenColumn(benchmark::State& state) {
    Sheet s(false);
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        AppTheme::applyToApplication(dark ? Brightness::dark : Brightness::light);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        s.column->viewport()->repaint();
    }
    AppTheme::applyToApplication(Brightness::light);
    state.counters["widgets"] = int(s.window->findChildren<QWidget*>().size());
}
BENCHMARK(BM_ThemeSwitchOfTheOpenColumn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    readLocalZoneOnce();  // as the program starts
    QApplication app(argc, argv);
    AppTheme::applyToApplication(Brightness::light);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
