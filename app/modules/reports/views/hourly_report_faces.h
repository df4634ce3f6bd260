#pragma once
// The texts of the hourly report's two faces, free of widgets: the notes
// above the message, and the rows of the figures face's header, digger,
// totals and delay entries, each as its label and value as shown. A value
// left empty is drawn as a dash.
//
//   for (const auto& row : hourly_report_faces::totalsRows(report, markers))
//       card->addRow(row.label, row.value);
#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/reactive/workers.h"
#include "app/modules/reports/hourly_report_figures.h"

namespace qrd::hourly_report_faces {

// A note above the message: its element key and its text.
struct Note {
    QString key;
    QString text;
    bool operator==(const Note&) const = default;
};
// The notes that apply, in order: nothing captured, a running hour, dropped
// diggers (`dropped` of them, when the report is filtered).
QList<Note> notes(const HourlyReport& report, int dropped);

// One row of a figures card: its element key (empty when it has none), its
// label as given (the row draws it in capitals), its value (empty: a dash)
// and whether it takes the tabular figures.
struct FigureRow {
    QString key;
    QString label;
    QString value;
    bool tabular = false;
    bool operator==(const FigureRow&) const = default;
};

// The plan glyph after the text ("🟢" from the plan on, "🟡" from 90 % of
// it, "🔴" below); the text alone when it is empty, the markers are off, a
// figure is missing or the plan is not above zero.
QString withBand(const QString& text, bool markers, std::optional<double> actual, std::optional<double> plan);

// "14:05", or "14:00 (hour only)" for a load known only by its hour; empty
// without a load.
QString loadTimeText(const std::optional<LoadTime>& load);
// True for a load known only by its hour: its row carries a help mark.
bool hourOnly(const std::optional<LoadTime>& load);
inline const QString kHourOnlyHelp =
    QStringLiteral("Nobody was capturing while that hour happened, so the app knows the hour but not the minute.");

// The header card's rows: Date, Shift, Controller, Hour.
QList<FigureRow> headerRows(const HourlyReport& report);

// A digger card's tag: "STOOD", "NO RECORD", or none for one that loaded.
std::optional<QString> diggerTag(const HourlyDigger& digger);
// A digger card's rows above its trucks (loads, material, block, why it
// stood or that nobody captured it) ...
QList<FigureRow> diggerRowsAbove(const HourlyDigger& digger);
// ... its trucks: each truck with its loads ...
QList<FigureRow> truckRows(const HourlyDigger& digger);
// ... with the lines of trucks that also hauled for another digger ...
QStringList alsoHauled(const HourlyDigger& digger);
// ... and the rows under them: total loads, the kinds, and the actual
// against the plan (or the part hour's actual while the hour runs).
QList<FigureRow> diggerRowsBelow(const HourlyReport& report, const HourlyDigger& digger, bool markers);

// The totals card's subtitle, when the report leaves diggers out.
std::optional<QString> totalsSubtitle(const HourlyReport& report);
// Its rows: Total BCM, the kinds, the progressive lines and kinds, the
// rollovers and their total.
QList<FigureRow> totalsRows(const HourlyReport& report, bool markers);

// One delay as listed: the machine column ("The pit" for a stop of the whole
// pit; empty without the column), the cause glyph (empty with the markers
// off), the description, and the stop's span.
struct DelayEntry {
    QString machine;
    QString glyph;
    QString description;
    QString span;
    bool operator==(const DelayEntry&) const = default;
};
DelayEntry delayEntry(const HourlyDelay& delay, const HourlyReport& report, bool markers, bool machineColumn);
// From this width on the span stands beside the description; below it, under it.
inline constexpr int kSpanBesideFrom = 520;
inline bool spanBeside(int width) { return width >= kSpanBesideFrom; }

}  // namespace qrd::hourly_report_faces

// ---- the widgets ------------------------------------------------------------

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qrd {

// A report's message as it will be pasted: read-only, selectable, as tall as
// its text, without a frame or scroll bars of its own; Tab leaves it.
class MessageText final : public QTextEdit {
public:
    explicit MessageText(QWidget* parent = nullptr);
};

class HourlyReportShown;

// A note above the message: an information mark and the text, in the small
// style; keyed by its note.
class HourlyNote final : public QWidget {
public:
    explicit HourlyNote(const hourly_report_faces::Note& note, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* text_ = nullptr;
};

// The status markers switch ("reports.hourly.markers"): a tap anywhere on
// the row, Space or Enter turns the markers over; the box sets its value.
class HourlyMarkersToggle final : public QAbstractButton {
public:
    // What the row says: its key (its box is key + ".box"), a title line
    // (none when empty) and the muted lines under it.
    struct Look {
        QString key{};
        QString title{};
        QStringList lines{};
    };
    HourlyMarkersToggle(bool on, std::function<void(bool)> onSet, QWidget* parent = nullptr);
    HourlyMarkersToggle(bool on, std::function<void(bool)> onSet, Look look, QWidget* parent = nullptr);
    void setOn(bool on);
    bool on() const { return on_; }
    QCheckBox* box() const { return box_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool on_;
    std::function<void(bool)> onSet_;
    QCheckBox* box_ = nullptr;
};

// A face of the report: its column inside a scroll area of its own, or
// growing with the page that scrolls it; the side margin at both sides, 4 px
// above, 24 px below. Its parts change in place: each is made again only
// when what it shows changed.
class HourlyFace : public QWidget {
public:
    QWidget* column() const { return column_; }
    QScrollArea* scroller() const { return scroller_; }

protected:
    HourlyFace(HourlyReportShown& shown, bool scrolls, int side, QWidget* parent);
    // The width the face's parts are laid out for.
    int inner() const;

    HourlyReportShown& shown_;
    Workers workers_;
    QWidget* column_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    int side_;
};

// The message face: the notes that apply, the markers switch, and the
// message as it will be pasted ("reports.hourly.body"), selectable.
class HourlyMessageFace final : public HourlyFace {
public:
    HourlyMessageFace(HourlyReportShown& shown, bool scrolls, int side, QWidget* parent = nullptr);
    void refresh();
    QList<HourlyNote*> notes() const;
    HourlyMarkersToggle* markers() const { return markers_; }
    QTextEdit* body() const { return body_; }
    // How often the notes and the message were made or set again, and how
    // often the message was set whole (not only its changed lines).
    int noteBuilds() const { return noteBuilds_; }
    int bodySets() const { return bodySets_; }
    int wholeSets() const { return wholeSets_; }

private:
    QWidget* notes_ = nullptr;
    std::optional<QList<hourly_report_faces::Note>> notesKey_;
    HourlyMarkersToggle* markers_ = nullptr;
    QTextEdit* body_ = nullptr;
    std::optional<QString> bodyKey_;
    int noteBuilds_ = 0;
    int bodySets_ = 0;
    int wholeSets_ = 0;
};

class HourlyFigureCard;

// The figures face: the header card ("reports.hourly.header"), a card per
// digger ("reports.hourly.digger_card.<fleet number>"), the totals
// ("reports.hourly.totals") and the shift's day works and delays
// ("reports.hourly.day_works"). A card lives as long as its title, subtitle
// and tag stay; inside it, rows take new values in place while their labels
// stay, and a part whose labels changed is made again alone.
class HourlyFiguresFace final : public HourlyFace {
public:
    HourlyFiguresFace(HourlyReportShown& shown, bool scrolls, int side, QWidget* parent = nullptr);
    void refresh();
    // The cards in the order shown.
    QList<QWidget*> cards() const;
    // How many cards and parts of cards were made since the face was built.
    int builds() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The card at `at` kept while `madeWith` stays, else made anew by `make`.
    HourlyFigureCard* keep(HourlyFigureCard*& at, const QStringList& madeWith,
                           const std::function<HourlyFigureCard*()>& make);

    HourlyFigureCard* header_ = nullptr;
    HourlyFigureCard* totals_ = nullptr;
    HourlyFigureCard* dayWorks_ = nullptr;
    QHash<QString, HourlyFigureCard*> diggers_;  // by fleet number
    QList<QWidget*> order_;
    std::optional<bool> beside_;
    bool relayout_ = false;  // a card was made anew: the column is laid again
    int cardBuilds_ = 0;
    int gone_ = 0;  // the part builds of cards dropped since
};

}  // namespace qrd
