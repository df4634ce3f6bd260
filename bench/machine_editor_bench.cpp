// An existing hauler's editor page at 1440 x 900: all three parts, the BCM
// calculation block and its factors panel over ten figure rows, built,
// shown, laid out and painted once a pass, for an organisation admin. The
// same fields (one line editor per text field, one combo box per choice)
// in a plain QFormLayout on the same window are timed in the same run.
// Goal: the page within one 16 ms frame and within 2x of the plain form,
// steady ("ms_each", "form_ms", "ratio_to_form") and at the first opening
// in a process ("first_ms", "first_form_ms", "first_ratio").
//
// The first opening: each side's first pass is timed in a fresh process of
// its own (child_run.h), kFirstRuns of each (the machine's speed drifts from
// child to child), taken in turn, the median of each side reported. Before
// its timed pass a child does what the program's shell
// has done before any page can open: it shows a window of its own at
// 1440 x 900 in the light theme whose one painted widget takes a line of text
// unrelated to either side (a pangram in both cases with the ten digits and
// some punctuation) in each of the theme's 39 text styles (its 15 roles and
// its 24 own styles), measures it as a wrapping label is measured (the
// font's average character width, its bounds at 480 wide) and draws it;
// the window is painted once and closed. That loads the faces and their
// metrics and makes their glyph caches, as the sign-in page, the title bar,
// the menus and the pages before have done in the program; it makes no
// editor or form widget and draws none of either side's words.
//
// Beside them, the floor of the first opening ("floor_ms", "floor_ratio" to
// the form's first): the page's own words (its labels', buttons' and fields'
// texts in their fonts, at their places), each measured once and drawn once
// in a fresh process after the same warm-up, with nothing else of the page.
//
// The first passes used to be the steady loop's first turn. That was not a
// fair pair, and is not reported: the page went first in a process that had
// painted no text yet and alone paid the loading of the fonts, which the
// program pays long before at sign-in, and the form then went second with
// the text caches the page had just made.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <algorithm>

#include "app/core/reactive/registry.h"
#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/fleet/views/machine_editor_view.h"
#include "app/theme/app_theme.h"
#include "child_run.h"
#include "fleet_admin.h"

using namespace qrd;

namespace {

const QString kOrg = QStringLiteral("bench-org");
const QString kSite = QStringLiteral("bench-site");

// The editor's text fields and choices of an existing ADT with the truck
// capacity method: twenty fields, four choices.
constexpr int kTextFields = 20;
constexpr int kChoices = 4;
// The children of each side the first opening is the median of.
constexpr int kFirstRuns = 21;

QWidget* plainForm() {
    auto* form = new QWidget;
    auto* layout = new QFormLayout(form);
    for (int i = 0; i < kTextFields; ++i)
        layout->addRow(QStringLiteral("Field %1").arg(i), new QLineEdit(QStringLiteral("Text %1").arg(i)));
    for (int i = 0; i < kChoices; ++i) {
        auto* box = new QComboBox;
        for (int k = 0; k < 10; ++k) box->addItem(QStringLiteral("Option %1").arg(k));
        layout->addRow(QStringLiteral("Choice %1").arg(i), box);
    }
    return form;
}

// A signed-in admin's fleet controller over four sites, sixty haulers and
// the first hauler's ten figures.
struct HaulerFleet {
    Registry registry;
    bench::NoCalls noCalls;
    AuthService& auth;
    FleetController c;
    QList<Machine> fleet;

    HaulerFleet() : auth(bench::signInFleetAdmin(registry, noCalls, kOrg)), c(&registry) {
        QList<Site> sites;
        for (int i = 0; i < 4; ++i) {
            Site site;
            site.id = i == 0 ? kSite : QStringLiteral("site-%1").arg(i);
            site.orgId = kOrg;
            site.code = QStringLiteral("PIT%1").arg(i);
            site.name = QStringLiteral("Pit %1").arg(i);
            site.dayStartHour = 6;
            site.shiftHours = 12;
            sites.append(site);
        }
        c.sites = sites;
        for (int i = 0; i < 60; ++i) {
            Machine m;
            m.id = QStringLiteral("m%1").arg(i);
            m.orgId = kOrg;
            m.siteId = kSite;
            m.fleetNo = QStringLiteral("NPIT-AD%1").arg(i, 2, 10, QLatin1Char('0'));
            m.machineClass = MachineClass::adt;
            m.bcmMethod = BcmMethod::truck_capacity;
            m.capacityM3 = 30;
            m.loadFactor = 0.9;
            m.make = i % 2 ? QStringLiteral("Bell") : QStringLiteral("Volvo");
            m.model = QStringLiteral("Model %1").arg(i % 7);
            m.contractor = QStringLiteral("Contractor %1").arg(i % 5);
            m.active = true;
            fleet.append(m);
        }
        c.machines = fleet;
        QList<MachineFactor> rows;
        for (int i = 0; i < 10; ++i) {
            MachineFactor f;
            f.id = QStringLiteral("f%1").arg(i);
            f.orgId = kOrg;
            f.machineId = fleet.first().id;
            f.factor = 18 + i;
            if (i > 0) f.materialKind = MaterialKind(i % 3);
            rows.append(f);
        }
        c.factors = rows;
    }
};

// The window both sides open on, shown at 1440 x 900 in the light theme.
struct BenchWindow {
    QWidget window;
    BenchWindow() {
        AppTheme::applyTo(&window, Brightness::light);
        window.resize(1440, 900);
        window.show();
        QApplication::processEvents();
    }
};

// Shows a widget made on the window at 1440 x 900, laid out and painted.
void showLaidOut(QWidget* w) {
    w->resize(1440, 900);
    w->show();
    QApplication::sendPostedEvents();
    w->repaint();
}

// One pass of each side: built, shown, laid out and painted; its time.
qint64 pagePass(HaulerFleet& f, QWidget& window) {
    f.c.openEditor(f.fleet.first());
    QElapsedTimer timer;
    timer.start();
    auto* page = new MachineEditorView(f.c, &f.auth, &window);
    showLaidOut(page);
    const qint64 ns = timer.nsecsElapsed();
    delete page;
    return ns;
}

qint64 formPass(QWidget& window) {
    QElapsedTimer timer;
    timer.start();
    auto* scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    scroll->setWidget(plainForm());
    showLaidOut(scroll);
    const qint64 ns = timer.nsecsElapsed();
    delete scroll;
    return ns;
}

// What the shell has painted before any page opens (see the header).
class ShellText final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppThemeData& t = AppThemeContext::of(this);
        // Every letter in both cases and every digit: the shell's pages
        // have drawn the alphabet in these styles long before.
        const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog. "
                                            "SPHINX OF BLACK QUARTZ, JUDGE MY VOW! 0123456789 (%/:-)");
        double y = 0;
        auto draw = [&](const TextStyle& style) {
            // In the font a widget given the style has, measured first as
            // a wrapping label of the shell is measured.
            p.setFont(AppTheme::scaled(this, style));
            const QFontMetrics metrics = p.fontMetrics();
            (void)metrics.averageCharWidth();
            (void)metrics.leading();
            (void)metrics.boundingRect(QRect(0, 0, 480, 2000), Qt::TextWordWrap, line);
            p.setPen(t.scheme.onSurface);
            y += style.lineHeight;
            p.drawText(QPointF(16, y), line);
        };
        for (const auto& field : TextTheme::fields()) draw(t.textTheme.*field.member);
        for (const auto& field : AppTextStyles::fields()) draw(t.text.*field.member);
    }
};

void shellWarmUp() {
    QWidget shell;
    shell.resize(1440, 900);
    auto* text = new ShellText;
    text->setParent(&shell);
    text->resize(1440, 900);
    shell.show();
    QApplication::processEvents();
    shell.repaint();
    shell.close();
    QApplication::processEvents();
}

// The children's runs: the warm-up, then one side's first pass (in ns).
const bench::ChildRun pageFirst("machine-editor-page-first", [] {
    HaulerFleet fleet;
    shellWarmUp();
    BenchWindow w;
    return QString::number(pagePass(fleet, w.window));
});
const bench::ChildRun formFirst("machine-editor-form-first", [] {
    shellWarmUp();
    BenchWindow w;
    return QString::number(formPass(w.window));
});

// ---- the floor ----
// What no page showing these words can go below at its first opening: the
// page's own words (its labels', buttons' and fields' texts in their fonts,
// at their places and widths), each measured once and drawn once, after the
// same warm-up in a fresh process. The parent lists them from a page it
// builds and hands them to the child in a file named by kWordsVariable.
const char* const kWordsVariable = "QRD_BENCH_EDITOR_WORDS";

struct Word {
    QString text;
    QFont font;
    int flags = 0;
    QRect at;
};

QList<Word> wordsOf(QWidget* page) {
    QList<Word> out;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const QRect at(w->mapTo(page, QPoint(0, 0)), w->size());
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty())
            out.append({l->text(), l->font(), l->wordWrap() ? int(Qt::TextWordWrap) : 0, at});
        else if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty())
            out.append({b->text(), b->font(), int(Qt::AlignCenter), at});
        else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const QString shown = e->text().isEmpty() ? e->placeholderText() : e->text();
            if (!shown.isEmpty()) out.append({shown, e->font(), int(Qt::AlignVCenter), at});
        }
    }
    return out;
}

QString wordsFile() {
    HaulerFleet f;
    BenchWindow w;
    f.c.openEditor(f.fleet.first());
    auto* page = new MachineEditorView(f.c, &f.auth, &w.window);
    showLaidOut(page);
    QString lines;
    for (const Word& word : wordsOf(page))
        lines += QStringLiteral("%1\t%2\t%3 %4 %5 %6\t%7\n")
                     .arg(word.font.toString())
                     .arg(word.flags)
                     .arg(word.at.x())
                     .arg(word.at.y())
                     .arg(word.at.width())
                     .arg(word.at.height())
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(word.text)));
    delete page;
    const QString path = QDir::temp().filePath(QStringLiteral("qrd-editor-words-%1.txt").arg(QCoreApplication::applicationPid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(lines.toUtf8());
    return path;
}

QList<Word> readWords(const QString& path) {
    QList<Word> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() != 4) continue;
        Word word;
        word.font.fromString(parts[0]);
        word.flags = parts[1].toInt();
        const QStringList r = parts[2].split(QLatin1Char(' '));
        if (r.size() == 4) word.at = QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
        word.text = QUrl::fromPercentEncoding(parts[3].toLatin1());
        out.append(word);
    }
    return out;
}

// The words measured when made, drawn when painted.
class Words final : public QWidget {
public:
    Words(QList<Word> words, QWidget* parent) : QWidget(parent), words_(std::move(words)) {
        for (const Word& w : words_)
            (void)QFontMetrics(w.font).boundingRect(QRect(0, 0, w.at.width(), 2000), w.flags, w.text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(AppThemeContext::of(this).scheme.onSurface);
        for (const Word& w : words_) {
            p.setFont(w.font);
            p.drawText(w.at, w.flags, w.text);
        }
    }

private:
    QList<Word> words_;
};

const bench::ChildRun wordsFirst("machine-editor-words-first", [] {
    const QList<Word> words = readWords(qEnvironmentVariable(kWordsVariable));
    if (words.isEmpty()) return QString();
    shellWarmUp();
    BenchWindow w;
    QElapsedTimer timer;
    timer.start();
    auto* shown = new Words(words, &w.window);
    showLaidOut(shown);
    const qint64 ns = timer.nsecsElapsed();
    delete shown;
    return QString::number(ns);
});

void BM_MachineEditorExistingHauler(benchmark::State& state) {
    HaulerFleet fleet;
    BenchWindow w;
    // One untimed turn of each first: the steady figures pair two warm
    // sides (the first openings are timed apart, below).
    pagePass(fleet, w.window);
    formPass(w.window);
    QApplication::processEvents();
    qint64 iterations = 0, pageNs = 0, formNs = 0;
    for (auto _ : state) {
        pageNs += pagePass(fleet, w.window);
        formNs += formPass(w.window);
        QApplication::processEvents();
        ++iterations;
    }
    const double n = double(std::max<qint64>(1, iterations));
    const double msEach = double(pageNs) / 1e6 / n;
    const double formMs = double(formNs) / 1e6 / n;
    state.counters["ms_each"] = msEach;
    state.counters["form_ms"] = formMs;
    state.counters["ratio_to_form"] = msEach / formMs;
}
BENCHMARK(BM_MachineEditorExistingHauler)->Unit(benchmark::kMillisecond);

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The first opening of each side, each in a fresh process; its time is the
// page's median first pass.
void BM_MachineEditorExistingHaulerFirst(benchmark::State& state) {
    for (auto _ : state) {
        const QString words = wordsFile();
        qputenv(kWordsVariable, words.toUtf8());
        QList<double> page, form, floor;
        for (int run = 0; run < kFirstRuns; ++run) {
            // Taken in turn, each first every third run, so that the
            // machine's drift falls on all alike.
            const QString sides[3] = {QStringLiteral("machine-editor-page-first"),
                                      QStringLiteral("machine-editor-form-first"),
                                      QStringLiteral("machine-editor-words-first")};
            for (int k = 0; k < 3; ++k) {
                const QString& side = sides[(k + run) % 3];
                const std::optional<QString> line = bench::runInChild(side);
                bool ok = false;
                const double ms = line ? double(line->toLongLong(&ok)) / 1e6 : 0;
                if (!ok) {
                    QFile::remove(words);
                    state.SkipWithError("A first-opening child gave no figure.");
                    return;
                }
                (side == sides[0] ? page : side == sides[1] ? form : floor).append(ms);
            }
        }
        QFile::remove(words);
        const double pageMs = median(page), formMs = median(form), floorMs = median(floor);
        state.SetIterationTime(pageMs / 1e3);
        state.counters["first_ms"] = pageMs;
        state.counters["first_form_ms"] = formMs;
        state.counters["first_ratio"] = pageMs / formMs;
        state.counters["floor_ms"] = floorMs;
        state.counters["floor_ratio"] = floorMs / formMs;
    }
}
BENCHMARK(BM_MachineEditorExistingHaulerFirst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
