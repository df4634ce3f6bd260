/*
 * Turns one hour of digger figures into display rows and shows them in two Qt faces, one with the
 * message text and one with cards of figures. The functions in hourly_report_faces take the report
 * and return plain notes, rows and entries without touching a widget; the widgets further down
 * call them and draw the result. Both faces answer the serial signal of the shown report with
 * refresh(), which also runs once in each constructor. A refresh compares what it is to show with
 * what it showed last and replaces only what differs. In a figures card this rests on order:
 * begin, the run of rows, texts and parts, then end.
 */
#include "app/modules/reports/views/hourly_report_faces.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/field_icons.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/modules/reports/hourly_report_text.h"
#include "app/modules/reports/views/hourly_report_controls.h"
#include "app/modules/reports/whatsapp_spans.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd::hourly_report_faces {

namespace {

const QString kDash = QStringLiteral("\u2014");

// A missing text and an empty one both print as the dash, so a header line such as "crew · shift"
// keeps its form when the crew is unknown.
QString orDash(const std::optional<QString>& text) { return text && !text->isEmpty() ? *text : kDash; }

QString clock(const Instant& at) {
    return at.toQDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
}

// A missing figure gives an empty string, not a zero; withBand relies on this to leave an absent
// figure without a marker.
QString bcmOf(const std::optional<double>& value) { return value ? Fmt::bcm(*value) : QString(); }

}  // namespace

// The three conditions are tested independently, so an hour that is both running and filtered
// yields two notes, in this fixed order. The face compares the whole list with the last one to
// decide whether to rebuild.
QList<Note> notes(const HourlyReport& report, int dropped) {
    QList<Note> out;
    if (report.empty()) {
        out.append({QStringLiteral("reports.hourly.note.empty"),
                    QStringLiteral("Nothing captured for ") + hourly_report_controls::span(report.hour.toQDateTime()) +
                        QStringLiteral(". Step back an hour, or check the day and shift above.")});
    }
    if (report.running) {
        out.append({QStringLiteral("reports.hourly.note.running"),
                    QStringLiteral("This hour is still running \u2014 %1 min in. The figure is a part hour and is not "
                                   "set against the plan.")
                        .arg(report.minutesIn)});
    }
    if (report.filtered) {
        const QString tail =
            QStringLiteral(" TOTAL BCM and the progressive lines are for the diggers shown, not the pit.");
        // Only exactly one takes the singular; any other count, zero included, goes through the
        // "%1 diggers" wording.
        out.append({QStringLiteral("reports.hourly.note.filtered"),
                    (dropped == 1 ? QStringLiteral("One digger is dropped.")
                                  : QStringLiteral("%1 diggers are dropped.").arg(dropped)) +
                        tail});
    }
    return out;
}

// Adds the coloured circle for the plan band to a figure that is already formatted. The text comes
// back unchanged when it is empty, when markers are off or when planBand gives no band, so callers
// can pass optional values straight in.
QString withBand(const QString& text, bool markers, std::optional<double> actual, std::optional<double> plan) {
    if (text.isEmpty() || !markers) return text;
    const std::optional<PlanBand> band = hourly_report_text::planBand(actual, plan);
    if (!band) return text;
    switch (*band) {
    case PlanBand::onPlan: return text + QStringLiteral(" \U0001F7E2");
    case PlanBand::nearPlan: return text + QStringLiteral(" \U0001F7E1");
    // Leaves the switch for the red return below it, which also gives the function a return on
    // every path.
    case PlanBand::behindPlan: break;
    }
    return text + QStringLiteral(" \U0001F534");
}

// Three outcomes: no load gives an empty text, a load with an exact time gives that time, and a
// load known only by its hour gives the hour with a suffix. A load at 07:42 reads "07:42"; one
// known only to fall in the hour from 07:00 reads "07:00 (hour only)".
QString loadTimeText(const std::optional<LoadTime>& load) {
    if (!load) return {};
    if (!load->at) return clock(load->hour) + QStringLiteral(" (hour only)");
    return clock(*load->at);
}

// A load that is missing altogether is not hour-only, so its empty row gets no help icon.
bool hourOnly(const std::optional<LoadTime>& load) { return load && !load->at; }

QList<FigureRow> headerRows(const HourlyReport& report) {
    // Each row is key, label, value and tabular. An empty key means rowOf gives the row no object
    // name; tabular marks a figure that must stay on one line.
    return {
        {{}, QStringLiteral("Date"), report.date.toQDateTime().toString(QStringLiteral("dd/MM/yyyy")), true},
        {{}, QStringLiteral("Shift"), orDash(report.crew) + QStringLiteral(" \u00B7 ") + report.shiftWord, false},
        {{}, QStringLiteral("Controller"), orDash(report.clerk) + QStringLiteral(" / ") + orDash(report.supervisor),
         false},
        {{}, QStringLiteral("Hour"), hourly_report_controls::span(report.hour.toQDateTime()), true},
    };
}

// No value means no chip at all. The figures face decides from this whether the digger's card is
// built with a chip, so a new state that returns a text here also gets one there.
std::optional<QString> diggerTag(const HourlyDigger& digger) {
    switch (digger.state) {
    case DiggerState::stood: return QStringLiteral("STOOD");
    case DiggerState::noRecord: return QStringLiteral("NO RECORD");
    case DiggerState::loaded: break;
    }
    return std::nullopt;
}

// The first two rows must stay First load and Last load, in that order: refresh() passes the
// hour-only flags as a list matched to these rows by index.
QList<FigureRow> diggerRowsAbove(const HourlyDigger& digger) {
    // The two load rows are tabular only when there is a load time to show.
    QList<FigureRow> out{
        {{}, QStringLiteral("First load"), loadTimeText(digger.firstLoad), digger.firstLoad.has_value()},
        {{}, QStringLiteral("Last load"), loadTimeText(digger.lastLoad), digger.lastLoad.has_value()},
        {{}, QStringLiteral("Material"), digger.material.value_or(QString()), false},
        {{}, QStringLiteral("Block"), digger.block.value_or(QString()), false},
    };
    // The extra row appears only in its own state, so a change of state alters the labels and
    // makes the card build this run of rows again.
    if (digger.state == DiggerState::stood)
        out.append({{}, QStringLiteral("Stood"), digger.stoodReason.value_or(QString()), false});
    if (digger.state == DiggerState::noRecord) {
        out.append({{}, QStringLiteral("Record"),
                    QStringLiteral("Nobody captured this hour \u2014 not a digger that moved nothing"), false});
    }
    return out;
}

QList<FigureRow> truckRows(const HourlyDigger& digger) {
    QList<FigureRow> out;
    for (const TruckLoads& t : digger.trucks) out.append({{}, t.truck, Fmt::loads(double(t.loads)), true});
    return out;
}

// One line for each pair of truck and other digger: a truck that also hauled for two others gives
// two lines, and a truck with an empty alsoFor gives none.
QStringList alsoHauled(const HourlyDigger& digger) {
    QStringList out;
    for (const TruckLoads& t : digger.trucks)
        for (const QString& other : t.alsoFor)
            out << t.truck + QStringLiteral(" also hauled for ") + other + QStringLiteral(" this hour");
    return out;
}

// The rows under the trucks: total loads, the split by kind where there is one, then the rate.
// Switching between a running and a finished hour changes the labels, so the card makes these rows
// again instead of setting new texts.
QList<FigureRow> diggerRowsBelow(const HourlyReport& report, const HourlyDigger& digger, bool markers) {
    QList<FigureRow> out{{{},
                          QStringLiteral("Total loads"),
                          digger.loads ? Fmt::loads(double(*digger.loads)) : QString(),
                          true}};
    if (hourly_report_figures::splitByKind(digger.shares)) {
        for (const KindShare& s : hourly_report_figures::sharesAsPrinted(digger.shares, 1)) {
            QString value = Fmt::loads(double(s.loads)) +
                            (s.loads == 1 ? QStringLiteral(" load") : QStringLiteral(" loads")) +
                            QStringLiteral(" \u00B7 ") + Fmt::bcm(s.bcm) + QStringLiteral(" BCM");
            if (!s.materials.isEmpty()) value += QStringLiteral(" \u00B7 ") + s.materials.join(QStringLiteral(" / "));
            // The fleet number is part of the key because the same bucket can occur on several
            // digger cards, and the key becomes the row's object name.
            out.append({QStringLiteral("reports.hourly.kind.") + digger.fleetNo + u'.' + enumName(s.bucket),
                        labelOf(s.bucket), value, true});
        }
    }
    // A part hour is shown with the minutes behind it and without the planned rate or a band
    // marker, since it covers less time than the rate it would be held against.
    if (report.running) {
        out.append({{},
                    QStringLiteral("Actual"),
                    digger.bcm ? Fmt::bcm(*digger.bcm) + QStringLiteral(" BCM, %1 min into the hour").arg(report.minutesIn)
                               : QString(),
                    true});
    } else {
        // The band is worked out from the raw numbers, while the marker is added to the formatted
        // text, so rounding in the text cannot move a figure into another band.
        out.append({{}, QStringLiteral("Actual rate/h"),
                    withBand(bcmOf(digger.bcm), markers, digger.bcm, digger.plannedRate), true});
        out.append({{}, QStringLiteral("Planned rate/h"), bcmOf(digger.plannedRate), true});
    }
    return out;
}

// The text is also what the totals card is keyed on in refresh(): turning the filter on or off
// makes that card anew, because a subtitle is given only at construction.
std::optional<QString> totalsSubtitle(const HourlyReport& report) {
    if (!report.filtered) return std::nullopt;
    return QStringLiteral("For the diggers shown, not the pit.");
}

// Builds the totals in printing order: the hour, its split by kind, the progressive lines, their
// split, then the rollovers. Any part without data adds no row, so the number of rows varies from
// report to report.
QList<FigureRow> totalsRows(const HourlyReport& report, bool markers) {
    QList<FigureRow> out{{{},
                          QStringLiteral("Total BCM"),
                          withBand(bcmOf(report.totalBcm), markers && !report.running, report.totalBcm,
                                   report.plannedBcm),
                          true}};
    if (hourly_report_figures::splitByKind(report.shares)) {
        for (const KindShare& s : hourly_report_figures::sharesAsPrinted(report.shares, 1)) {
            out.append({QStringLiteral("reports.hourly.total.") + enumName(s.bucket),
                        QStringLiteral("Total ") + labelOf(s.bucket).toLower() + QStringLiteral(" BCM"),
                        Fmt::bcm(s.bcm), true});
        }
    }
    for (const ProgressiveLine& line : report.progressive)
        out.append({{}, QStringLiteral("Progressive ") + line.material, Fmt::bcm(line.bcm), true});
    if (hourly_report_figures::splitByKind(report.progressiveShares)) {
        for (const KindShare& s : hourly_report_figures::sharesAsPrinted(report.progressiveShares, 1)) {
            out.append({QStringLiteral("reports.hourly.progressive.") + enumName(s.bucket),
                        QStringLiteral("Progressive total ") + labelOf(s.bucket).toLower(), Fmt::bcm(s.bcm), true});
        }
    }
    // The index goes into the key, so two rollover lines for the same fleet number still get
    // different object names.
    for (int i = 0; i < report.rollovers.size(); ++i) {
        const RolloverLine& r = report.rollovers[i];
        QString value;
        // Without a closing reading no hours can be worked out, so the line shows the opening
        // reading alone.
        if (!r.closingHours) {
            value = QStringLiteral("from ") + Fmt::bcm(r.openingHours) + QStringLiteral(", end owed");
        } else {
            // Opening 100, closing 104.5 and a factor of 10 give 4.5 hours and a result of 45. The
            // product uses the unformatted hours, so it can differ slightly from multiplying the
            // two printed numbers.
            const double hours = *r.closingHours - r.openingHours;
            value = Fmt::planHours(hours) + QStringLiteral(" h \u00D7 ") + Fmt::bcm(r.bcmFactor) + QStringLiteral(" = ") +
                    Fmt::bcm(hours * r.bcmFactor);
        }
        out.append({QStringLiteral("reports.hourly.rollover.%1").arg(i), QStringLiteral("Rollover ") + r.fleetNo,
                    value, true});
    }
    // The test is whether a total exists, not whether it is above zero, so a total of exactly 0
    // still gets its row.
    if (const std::optional<double> total = report.rolloverBcm()) {
        out.append({QStringLiteral("reports.hourly.rollover.total"), QStringLiteral("Progressive rollover"),
                    Fmt::bcm(*total), true});
    }
    return out;
}

// With machineColumn off the machine stays empty, as on a digger's own card. With it on, a delay
// without a fleet number is put down to "The pit". The glyph stays empty without markers, and
// delaysOf then leaves out its label.
DelayEntry delayEntry(const HourlyDelay& delay, const HourlyReport& report, bool markers, bool machineColumn) {
    return {machineColumn ? delay.fleetNo.value_or(QStringLiteral("The pit")) : QString(),
            markers ? hourly_report_text::causeGlyph(delay) : QString(), delay.description,
            hourly_report_text::stopSpan(delay, hourly_report_text::stopsAsOf(report), report.hour, report.running)};
}

}  // namespace qrd::hourly_report_faces

// ---- the widgets ------------------------------------------------------------

namespace qrd {

namespace hf = hourly_report_faces;

namespace {

// Every label under `root` shows its text as written, never as markup.
void plain(QWidget* root) {
    // The search is recursive, so it reaches labels created inside KeyValueRow, SectionCard and
    // the like. It covers only labels that exist at the time of the call, which is why the card
    // calls it again for each widget it adds later.
    for (QLabel* l : root->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
}

QLabel* textLabel(const QString& text, const TextStyle& style, const QColor& ink, QWidget* parent = nullptr) {
    auto* l = new QLabel(parent);
    // The format is set before the text, so a record text that happens to contain tags is not
    // taken for rich text even for a moment.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    AppTheme::styleText(l, style, ink);
    return l;
}

// Returned without a parent; the caller has to put it in a layout, which then gives it one. A
// height of 0 is a valid placeholder.
QWidget* gap(int height) {
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

// A hairline in the outline-variant colour, centred in 14 px.
class Divider final : public QWidget {
public:
    // With a height of 14 the line runs from y 6.5 to 7.5. The colour is looked up on each paint,
    // so a repaint is enough to pick up a changed scheme.
    Divider() { setFixedHeight(14); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(0, height() / 2.0 - 0.5, width(), 1), AppThemeContext::scheme(this).outlineVariant);
    }
};

// The message, selectable, as tall as its text (the face scrolls it).
QStringList flat(const QList<hf::DelayEntry>& entries) {
    QStringList out;
    // Empty fields are added too, so each entry takes exactly four strings and two entries give
    // eight. The result serves as the key of a delays part: a change in any shown text changes the
    // key and has the part made again.
    for (const hf::DelayEntry& e : entries) out << e.machine << e.glyph << e.description << e.span;
    return out;
}

// Makes the widget for one row, with `trailing` handed on to KeyValueRow. The row has no parent
// yet; the card adds it to a slot's layout.
KeyValueRow* rowOf(const hf::FigureRow& row, QWidget* trailing = nullptr) {
    auto* w = new KeyValueRow(row.label, row.value, row.tabular, trailing);
    if (!row.key.isEmpty()) w->setObjectName(row.key);
    // A figure stays on its line; a record text (material, reason) may wrap.
    if (row.tabular) w->valueLabel()->setWordWrap(false);
    // A long label ("Progressive total overburden") takes a second line in
    // its column; the others stay one line, which lays out cheaper.
    if (auto* label = w->findChild<QLabel*>(); label && label != w->valueLabel() &&
                                               QFontMetrics(label->font()).horizontalAdvance(label->text()) > 120)
        label->setWordWrap(true);
    return w;
}

TextStyle semiBold(TextStyle style) {
    style.weight = 600;
    return style;
}

// The delays, one entry each, in a column at most 620 px wide; the span
// beside the description from 520 px on, under it below that.
QWidget* delaysOf(const QList<hf::DelayEntry>& entries, bool machineColumn, bool beside, const QWidget* place) {
    // The theme is read from `place` because the widgets built here have no parent yet from which
    // to find it.
    const AppThemeData& t = AppThemeContext::of(place);
    if (entries.isEmpty()) {
        auto* none = textLabel(QStringLiteral("None"), t.text.detail, t.scheme.onSurfaceVariant);
        none->setObjectName(QStringLiteral("reports.hourly.delays.none"));
        return none;
    }
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("reports.hourly.delays"));
    // With the machine column and the span beside, a full column leaves 620 - 84 - 8 - 300 = 228
    // px for the glyph and the description.
    column->setMaximumWidth(620);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (const hf::DelayEntry& e : entries) {
        auto* entry = new QWidget;
        entry->setObjectName(QStringLiteral("reports.hourly.delay"));
        auto* ev = new QVBoxLayout(entry);
        ev->setContentsMargins(0, 0, 0, 6);
        ev->setSpacing(1);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        if (machineColumn) {
            auto* machine = textLabel(e.machine, semiBold(t.text.bodyFigure), t.scheme.onSurface);
            machine->setObjectName(QStringLiteral("reports.hourly.delay.machine"));
            // The fixed width lines up the descriptions of all entries; the same 84 px is the
            // indent of a span placed under its entry, so the two numbers have to change together.
            machine->setFixedWidth(84);
            row->addWidget(machine, 0, Qt::AlignTop);
        }
        if (!e.glyph.isEmpty()) {
            auto* glyph = textLabel(e.glyph, t.text.detail, t.scheme.onSurface);
            glyph->setObjectName(QStringLiteral("reports.hourly.delay.glyph"));
            row->addWidget(glyph, 0, Qt::AlignTop);
            row->addSpacing(5);
        }
        auto* description = textLabel(e.description, t.text.detail, t.scheme.onSurface);
        description->setObjectName(QStringLiteral("reports.hourly.delay.description"));
        description->setWordWrap(true);
        // The stretch of 1 gives the description all the width the fixed columns leave over, and
        // it wraps within that.
        row->addWidget(description, 1, Qt::AlignTop);
        auto* span = textLabel(e.span, t.text.stamp, t.scheme.onSurfaceVariant);
        span->setObjectName(QStringLiteral("reports.hourly.delay.span"));
        if (beside) {
            row->addSpacing(8);
            // A fixed width with right alignment keeps the spans in one column, whatever the
            // length of the description beside them.
            span->setFixedWidth(300);
            span->setAlignment(Qt::AlignRight | Qt::AlignTop);
            row->addWidget(span, 0, Qt::AlignTop);
            ev->addLayout(row);
        } else {
            ev->addLayout(row);
            // Under the description the span has no fixed width, so it wraps instead of pushing
            // the card wider than a narrow face.
            span->setWordWrap(true);
            auto* under = new QHBoxLayout;
            under->setContentsMargins(machineColumn ? 84 : 0, 0, 0, 0);
            under->addWidget(span);
            ev->addLayout(under);
        }
        v->addWidget(entry);
    }
    return column;
}

QList<hf::DelayEntry> entriesOf(const QList<HourlyDelay>& delays, const HourlyReport& report, bool markers,
                                bool machineColumn) {
    QList<hf::DelayEntry> out;
    for (const HourlyDelay& d : delays) out.append(hf::delayEntry(d, report, markers, machineColumn));
    return out;
}

// Shown under the day works list only when that list has entries.
const QString kWholeStopNote = QStringLiteral(
    "A stop that has ended is timed end to end; one still down is timed to the end of the reported hour. "
    "Availability counts only the minutes inside the period it reports, so this column will not add up to the "
    "Engineering hours -- the two answer different questions.");

}  // namespace

namespace {

// Puts the message into a document that holds `before`, changing only the
// lines that differ, each drawn from its own runs (a mark never crosses a
// line); false, with the document untouched, when the number of lines
// changed, for the caller to set the whole text.
bool replaceChangedLines(QTextDocument& document, const QString& before, const QString& after, const TextStyle& base) {
    const QStringList was = before.split(u'\n');
    const QStringList now = after.split(u'\n');
    // Line i of the text has to be block i of the document, since blocks are looked up by number
    // below. An empty `before` is turned away too: it splits into one empty line and would
    // otherwise pass as a one-line message.
    if (before.isEmpty() || was.size() != now.size() || document.blockCount() != now.size()) return false;
    QTextCursor cursor(&document);
    // Groups the edits, so the document announces its change once at the end and not after every
    // line, and the height of the text box follows in one go.
    cursor.beginEditBlock();
    for (int i = 0; i < now.size(); ++i) {
        if (was[i] == now[i]) continue;
        QString line = now[i];
        if (line.endsWith(u'\r')) line.chop(1);  // the line ending is the line feed's
        const QTextBlock block = document.findBlockByNumber(i);
        cursor.setPosition(block.position());
        // A block's length counts its closing separator. For "abc" it is 4, so the selection
        // covers 3 characters and leaves the separator in place; removing it would join two blocks
        // and shift the numbers of all lines after it.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // The cursor stands after each inserted text, so the runs land one behind the other in
        // reading order, each with a format of its own.
        for (const TextRun& run : whatsAppSpans(line, base)) {
            QTextCharFormat format;
            format.setFont(run.style.font(), QTextCharFormat::FontPropertiesAll);
            cursor.insertText(run.text, format);
        }
    }
    cursor.endEditBlock();
    return true;
}

}  // namespace

// ---- notes and the markers switch ------------------------------------------

HourlyNote::HourlyNote(const hf::Note& note, QWidget* parent) : QWidget(parent) {
    setObjectName(note.key);
    // The theme comes from the parent where there is one, since that is where the note will sit.
    const AppThemeData& t = AppThemeContext::of(parent ? parent : this);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 10);
    h->setSpacing(6);
    auto* icon = new ConIcon(QStringLiteral("assets/icons/ui/info.svg"), 14);
    AppTheme::setInk(icon, t.scheme.onSurfaceVariant);
    h->addWidget(icon, 0, Qt::AlignTop);
    text_ = textLabel(note.text, t.text.detail, t.scheme.onSurfaceVariant);
    text_->setWordWrap(true);
    h->addWidget(text_, 1);
}

QString HourlyNote::text() const { return text_->text(); }

// A read-only text box that grows to its full height and leaves scrolling to whatever holds it;
// its own scroll bars are therefore off and its vertical size policy is fixed.
MessageText::MessageText(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of being kept by the text box.
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // Height follows the layout: a document 100.2 px high gives 101, rounded up so the last line
    // is not cut, plus the frame at top and bottom. The connection is to the layout of the present
    // document, so giving the box another document would stop the height from following.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF& size) { setFixedHeight(int(std::ceil(size.height())) + 2 * frameWidth()); });
}

HourlyMarkersToggle::HourlyMarkersToggle(bool on, std::function<void(bool)> onSet, QWidget* parent)
    : HourlyMarkersToggle(on, std::move(onSet),
                          {.key = QStringLiteral("reports.hourly.markers"),
                           .title = QStringLiteral("Status markers"),
                           .lines = {QStringLiteral("\U0001F7E2 on plan \u00B7 \U0001F7E1 within 10% \u00B7 \U0001F534 behind"),
                                     QStringLiteral("A glyph for each cause. The figures never change.")}},
                          parent) {}

// Clicking reports the wanted state through onSet but leaves on_ alone; on_ changes only in setOn.
// The owner must call setOn once the change is accepted, or the next click on the row asks for the
// same value again.
HourlyMarkersToggle::HourlyMarkersToggle(bool on, std::function<void(bool)> onSet, Look look, QWidget* parent)
    : QAbstractButton(parent), on_(on), onSet_(std::move(onSet)) {
    setObjectName(look.key);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The accessible name is set even when the look has no title, so a screen reader still has
    // something to announce.
    setAccessibleName(QStringLiteral("Status markers"));
    const AppThemeData& t = AppThemeContext::of(parent ? parent : this);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(6, 6, 8, 6);
    h->setSpacing(4);
    box_ = new QCheckBox;
    box_->setObjectName(look.key + QStringLiteral(".box"));
    // The box takes no focus of its own, so the whole toggle is a single stop for the Tab key.
    box_->setFocusPolicy(Qt::NoFocus);
    box_->setChecked(on_);
    // A click on the box itself does not reach the button around it, so it is reported here, with
    // the state the box has just taken.
    connect(box_, &QCheckBox::clicked, this, [this](bool checked) {
        if (onSet_) onSet_(checked);
    });
    h->addWidget(box_, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    if (!look.title.isEmpty()) lines->addWidget(textLabel(look.title, t.textTheme.bodyMedium, t.scheme.onSurface));
    for (const QString& line : look.lines) {
        QLabel* label = textLabel(line, t.text.detail, t.scheme.onSurfaceVariant);
        label->setWordWrap(true);
        lines->addWidget(label);
    }
    h->addLayout(lines, 1);
    // Covers clicks beside the box, which plain labels pass on to their parent, and the keyboard.
    // The box has not changed in this case, so the new state is worked out from on_.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onSet_) onSet_(!on_);
    });
}

void HourlyMarkersToggle::setOn(bool on) {
    on_ = on;
    // setChecked emits toggled; blocking the box until the end of the function keeps a state set
    // from outside from looking like one chosen by the user.
    const QSignalBlocker quiet(box_);
    box_->setChecked(on);
}

void HourlyMarkersToggle::paintEvent(QPaintEvent*) {
    // Draws only the hover and focus background; the box and the labels are child widgets and
    // paint themselves.
    if (!underMouse() && !hasFocus()) return;
    const AppThemeData& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(hasFocus() ? QPen(t.scheme.onSurface, 2) : Qt::NoPen);
    p.setBrush(underMouse() ? t.hover : Qt::transparent);
    // A 2 px pen straddles its path by 1 px on each side, so the inset of 1 keeps the focus ring
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

void HourlyMarkersToggle::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click at once; every other key, Space among them, is left to the base
    // class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HourlyMarkersToggle::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // paintEvent depends on underMouse(), so entering and leaving must each ask for a repaint, or
    // the hover background would appear late or stay behind.
    update();
}

void HourlyMarkersToggle::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

// ---- the faces ---------------------------------------------------------------

HourlyFace::HourlyFace(HourlyReportShown& shown, bool scrolls, int side, QWidget* parent)
    : QWidget(parent), shown_(shown), workers_(Scheduler::system(), QStringLiteral("hourly report face")), side_(side) {
    // Both modes put the content in column_ with the same margins; they differ only in whether a
    // scroll area stands between it and the face. Subclasses add to layout_ and need not know
    // which mode is in use.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(this);
    layout_ = new QVBoxLayout(column_);
    layout_->setContentsMargins(side, 4, side, 24);
    layout_->setSpacing(0);
    if (scrolls) {
        scroller_ = new QScrollArea(this);
        scroller_->setFrameShape(QFrame::NoFrame);
        // Lets the column follow the width of the viewport, so texts wrap to it; with the
        // horizontal bar off, anything wider would be out of reach.
        scroller_->setWidgetResizable(true);
        scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab goes from the controls to what the face holds, not to its frame.
        scroller_->setFocusPolicy(Qt::NoFocus);
        AppTheme::setRole(scroller_, "clear");
        scroller_->setWidget(column_);
        outer->addWidget(scroller_);
    } else {
        outer->addWidget(column_);
    }
}

int HourlyFace::inner() const {
    // The viewport is measured, not the face, because a vertical scroll bar can take some of the
    // width. With side 16, a width of 400 gives 368, and a width of 20 gives 0 instead of -12.
    const int width = scroller_ ? scroller_->viewport()->width() : this->width();
    return std::max(0, width - 2 * side_);
}

HourlyMessageFace::HourlyMessageFace(HourlyReportShown& shown, bool scrolls, int side, QWidget* parent)
    : HourlyFace(shown, scrolls, side, parent) {
    setObjectName(QStringLiteral("reports.hourly.message"));
    // The lambda below keeps a reference to this controller, which must therefore outlive the
    // toggle.
    HourlyReportController& c = shown_.controller();
    notes_ = new QWidget(column_);
    auto* nv = new QVBoxLayout(notes_);
    nv->setContentsMargins(0, 0, 0, 0);
    nv->setSpacing(0);
    layout_->addWidget(notes_);
    markers_ = new HourlyMarkersToggle(c.markers(), [&c](bool on) { c.setMarkers(on); }, column_);
    layout_->addWidget(markers_);
    layout_->addSpacing(8);
    body_ = new MessageText;
    body_->setObjectName(QStringLiteral("reports.hourly.body"));
    // The panel draws the frame; the text lies bare on it.
    AppTheme::setRole(body_, "bareEditor");
    const AppThemeData& t = AppThemeContext::of(column_);
    AppTheme::styleText(body_, t.text.factValue, t.scheme.onSurface);
    auto* panel = new PanelCard(body_);  // 16 px inside
    panel->setObjectName(QStringLiteral("reports.hourly.body.panel"));
    layout_->addWidget(panel);
    layout_->addStretch(1);
    // Later changes arrive through the signal; the direct call after it fills the face before the
    // constructor returns.
    workers_.everAll({shown_.serial.signal()}, [this] { refresh(); });
    refresh();
}

QList<HourlyNote*> HourlyMessageFace::notes() const {
    return notes_->findChildren<HourlyNote*>(Qt::FindDirectChildrenOnly);
}

void HourlyMessageFace::refresh() {
    const std::optional<HourlyReport>& report = shown_.report();
    // Without a report the list is empty, so notes from an earlier report are cleared away too.
    const QList<hf::Note> notes = report ? hf::notes(*report, shown_.dropped()) : QList<hf::Note>{};
    if (!notesKey_ || *notesKey_ != notes) {
        notesKey_ = notes;
        ++noteBuilds_;
        // Deleted at once, not later: notes() looks for direct children and would otherwise still
        // find the old ones beside the new.
        for (HourlyNote* old : this->notes()) delete old;
        for (const hf::Note& note : notes) notes_->layout()->addWidget(new HourlyNote(note, notes_));
        notes_->setVisible(!notes.isEmpty());
    }
    // Set on every refresh, whether or not notes or text changed, since this call is what brings
    // the toggle into line with the controller.
    markers_->setOn(shown_.controller().markers());
    const QString text = shown_.body().value_or(QString());
    // bodyKey_ is empty only before the first refresh. That differs from an empty message, so the
    // first pass writes the document even when there is no text.
    if (!bodyKey_ || *bodyKey_ != text) {
        const TextStyle& base = AppThemeContext::appText(body_).factValue;
        // A new hour mostly keeps the message's lines: only those that changed are set again.
        if (!bodyKey_ || !replaceChangedLines(*body_->document(), *bodyKey_, text, base)) {
            whatsapp_spans::intoDocument(whatsAppSpans(text, base), *body_->document());
            // Counts full rewrites only, while bodySets_ below counts every change of text; the
            // difference is the number of times the line-by-line update was enough.
            ++wholeSets_;
        }
        bodyKey_ = text;
        ++bodySets_;
    }
}

// ---- a card that changes in place ----------------------------------------------

// A titled card whose body is a run of slots filled in order on every
// refresh (begin, then rows, texts and parts, then end): a slot whose shape
// is unchanged takes its new texts in place; any other is made again.
class HourlyFigureCard final : public QWidget {
public:
    using Made = std::pair<QWidget*, QList<QLabel*>>;

    HourlyFigureCard(const QString& title, const QString& subtitle, bool tagged, const QString& key, QWidget* parent)
        : QWidget(parent) {
        setObjectName(key);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* body = new QWidget;
        body_ = new QVBoxLayout(body);
        body_->setContentsMargins(0, 0, 0, 0);
        body_->setSpacing(0);
        // Whether there is a chip is settled here for the life of the card. setTag does nothing on
        // a card made without one, so a digger that gains or loses its tag needs a new card.
        if (tagged) tag_ = new TagChip(QString());
        auto* card = new SectionCard(title, {body}, subtitle, tag_, this);
        outer->addWidget(card);
        plain(card);
    }
    void setTag(const QString& text) {
        if (tag_ && tag_->text() != text) tag_->setText(text);
    }
    // Slots are matched by position, so the calls after this one have to come in the same order on
    // every refresh. A section with nothing to show must still make its call, or every slot after
    // it would be compared with the wrong shape and made again.
    void begin() { at_ = 0; }
    // Label-and-value rows; `help` marks the rows that carry the hour-only help.
    void rows(const QList<hf::FigureRow>& rows, const QList<bool>& help = {}) {
        // The shape holds keys, labels and flags but not values: four rows give 1 + 4 × 4 = 17
        // strings. A new value is therefore set in place, while a new label, flag or number of
        // rows makes the whole run again.
        QStringList shape{QStringLiteral("rows")};
        QList<QStringList> items;
        for (int i = 0; i < rows.size(); ++i) {
            const bool helped = i < help.size() && help[i];
            shape << rows[i].key << rows[i].label << (rows[i].tabular ? QStringLiteral("1") : QStringLiteral("0"))
                  << (helped ? QStringLiteral("?") : QString());
            // The text is compared with the label and set on it directly, past KeyValueRow, so it
            // goes through keyValueText first.
            items << QStringList{keyValueText(rows[i].value)};
        }
        texts(shape, items, [&](const QStringList&, int i) -> Made {
            const hf::FigureRow& row = rows[i];
            QWidget* trailing = nullptr;
            if (i < help.size() && help[i]) {
                auto* icon = new FieldIconView(FieldIcon::helpOutline, 14);
                AppTheme::setInk(icon, AppThemeContext::scheme(this).onSurfaceVariant);
                icon->setObjectName(QStringLiteral("reports.hourly.hour_only"));
                icon->setToolTip(hf::kHourOnlyHelp);
                trailing = icon;
            }
            auto* w = rowOf(row, trailing);
            return {w, {w->valueLabel()}};
        });
    }
    // Items of texts, each made by `make` with its labels in the item's
    // order. While `shape` stays, the items there are take their new texts in
    // place, the missing ones are made and those left over dropped.
    void texts(const QStringList& shape, const QList<QStringList>& items,
               const std::function<Made(const QStringList&, int)>& make) {
        // The pointer leads into slots_ and holds only until the next take(), which may grow the
        // list; `make` must not call back into the card.
        Slot* slot = take(shape);
        if (!slot->w) {
            auto* holder = new QWidget;
            auto* v = new QVBoxLayout(holder);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(0);
            put(slot, holder);
        }
        auto* v = static_cast<QVBoxLayout*>(slot->w->layout());
        // Leftovers go from the end, and labels is shortened in step so that both lists keep the
        // same index. Going from five trucks to three deletes the last two items and gives the
        // first three new texts.
        while (slot->items.size() > items.size()) {
            delete slot->items.takeLast();
            slot->labels.removeLast();
        }
        for (int i = 0; i < items.size(); ++i) {
            // After the trimming above, the index meets the size only where an item is missing,
            // and each new one moves the size on by one.
            if (i == slot->items.size()) {
                auto [w, labels] = make(items[i], i);
                plain(w);
                v->addWidget(w);
                slot->items << w;
                slot->labels << labels;
                ++builds_;
            }
            const QList<QLabel*>& labels = slot->labels[i];
            // Runs for new items as well, so `make` may return blank labels and still end up with
            // the right texts. Labels are matched by order, and equal texts are skipped to spare
            // the layout.
            for (int j = 0; j < items[i].size() && j < labels.size(); ++j)
                if (labels[j]->text() != items[i][j]) labels[j]->setText(items[i][j]);
        }
        slot->w->setVisible(!items.isEmpty());
    }
    // A part made again by `make` whenever its key changed.
    void part(const QStringList& key, const std::function<QWidget*()>& make) {
        // The key must contain everything `make` draws from; whatever is left out of it would go
        // on showing its old state.
        Slot* slot = take(QStringList{QStringLiteral("part")} + key);
        if (!slot->w) put(slot, make());
    }
    // Removes the slots this refresh did not reach. Leaving out the call would keep sections of an
    // earlier report at the bottom of the card.
    void end() {
        while (slots_.size() > at_) delete slots_.takeLast().w;
    }
    int builds() const { return builds_; }

private:
    struct Slot {
        QStringList shape;
        QWidget* w = nullptr;
        QList<QWidget*> items;  // of a run of texts
        QList<QList<QLabel*>> labels;
    };
    // The slot at the cursor, emptied when its shape differs.
    Slot* take(const QStringList& shape) {
        // The cursor is at most one past the last slot, so appending a single slot is enough for
        // the access below.
        if (at_ == slots_.size()) slots_.append(Slot{});
        Slot* slot = &slots_[at_++];
        if (slot->w && slot->shape != shape) {
            // Deleting the widget takes it out of the layout and its children with it, so the
            // lists of items and labels, which point to those children, must be cleared as well.
            delete slot->w;
            slot->w = nullptr;
            slot->items.clear();
            slot->labels.clear();
        }
        slot->shape = shape;
        return slot;
    }
    void put(Slot* slot, QWidget* w) {
        plain(w);
        // A slot's index is also its place in the layout, as every slot before it already has a
        // widget. If slot 2 is made again, the new widget goes in at 2, between those of slots 1
        // and 3.
        body_->insertWidget(int(slot - slots_.data()), w);
        slot->w = w;
        ++builds_;
    }

    QVBoxLayout* body_ = nullptr;
    TagChip* tag_ = nullptr;
    QList<Slot> slots_;
    // Number of slots used so far in this refresh, and so the index of the next one.
    int at_ = 0;
    int builds_ = 0;
};

HourlyFiguresFace::HourlyFiguresFace(HourlyReportShown& shown, bool scrolls, int side, QWidget* parent)
    : HourlyFace(shown, scrolls, side, parent) {
    setObjectName(QStringLiteral("reports.hourly.figures"));
    layout_->setSpacing(12);
    layout_->addStretch(1);
    workers_.everAll({shown_.serial.signal()}, [this] { refresh(); });
    // Runs before the face has its final width, so the choice between span beside and span under
    // may be provisional; resizeEvent corrects it.
    refresh();
}

QList<QWidget*> HourlyFiguresFace::cards() const { return order_; }

int HourlyFiguresFace::builds() const {
    // gone_ carries the builds of cards already deleted, so the total does not fall when a card
    // goes away.
    int out = cardBuilds_ + gone_;
    for (HourlyFigureCard* card : {header_, totals_, dayWorks_})
        if (card) out += card->builds();
    for (HourlyFigureCard* card : diggers_) out += card->builds();
    return out;
}

void HourlyFiguresFace::resizeEvent(QResizeEvent* event) {
    HourlyFace::resizeEvent(event);
    // A resize leads to a refresh only when it crosses the limit for the span's place; other
    // changes of width are left to the layouts.
    if (beside_ && *beside_ != hf::spanBeside(inner())) refresh();
}

HourlyFigureCard* HourlyFiguresFace::keep(HourlyFigureCard*& at, const QStringList& madeWith,
                                          const std::function<HourlyFigureCard*()>& make) {
    // `madeWith` lists what was fixed when the card was constructed. As long as it is equal the
    // card stays, and the caller brings its content up to date through the slots.
    if (at && at->property("madeWith").toStringList() == madeWith) return at;
    if (at) gone_ += at->builds();
    delete at;
    at = make();
    at->setProperty("madeWith", madeWith);
    ++cardBuilds_;
    // Needed beside the comparison of card lists: a new card can get the address of the one just
    // deleted, and the list would then look unchanged although the new card is in no layout.
    relayout_ = true;
    return at;
}

void HourlyFiguresFace::refresh() {
    const std::optional<HourlyReport>& report = shown_.report();
    const bool markers = shown_.controller().markers();
    const bool beside = hf::spanBeside(inner());
    beside_ = beside;
    QList<QWidget*> order;
    // Takes the pointer by reference so that the member is null afterwards and keep() knows to
    // make a new card.
    const auto drop = [this](HourlyFigureCard*& card) {
        if (card) gone_ += card->builds();
        delete card;
        card = nullptr;
    };
    if (report) {
        const HourlyReport& r = *report;
        // Part of the key of each delays section, so crossing the width limit makes it again even
        // when its texts are the same.
        const QString flag = beside ? QStringLiteral("beside") : QStringLiteral("under");

        // The site is the card's title and is set only at construction, so another site means
        // another card.
        HourlyFigureCard* head = keep(header_, {r.site}, [&] {
            return new HourlyFigureCard(r.site, {}, false, QStringLiteral("reports.hourly.header"), column_);
        });
        head->begin();
        head->rows(hf::headerRows(r));
        head->end();
        order << head;

        QSet<QString> seen;
        for (const HourlyDigger& d : r.diggers) {
            seen.insert(d.fleetNo);
            const std::optional<QString> tag = hf::diggerTag(d);
            // A digger not seen before gets a null entry here, which keep() fills. Cards are found
            // by fleet number, so the number has to be unique within a report.
            HourlyFigureCard*& at = diggers_[d.fleetNo];
            // Only the presence of a tag counts: from STOOD to NO RECORD the card stays and setTag
            // changes the text, while from loaded to STOOD it is made again.
            HourlyFigureCard* card = keep(at, {d.fleetNo, tag ? QStringLiteral("tag") : QString()}, [&] {
                return new HourlyFigureCard(d.fleetNo, {}, tag.has_value(),
                                            QStringLiteral("reports.hourly.digger_card.") + d.fleetNo, column_);
            });
            card->setTag(tag.value_or(QString()));
            card->begin();
            card->rows(hf::diggerRowsAbove(d), {hf::hourOnly(d.firstLoad), hf::hourOnly(d.lastLoad)});
            // The trucks with their loads, then who else they hauled for, over a divider.
            QList<QStringList> trucks;
            for (const hf::FigureRow& t : hf::truckRows(d)) trucks << QStringList{t.label, t.value};
            QList<QStringList> also;
            for (const QString& line : hf::alsoHauled(d)) also << QStringList{line};
            const bool loaded = !trucks.isEmpty();
            // Called without trucks too, with a gap of height 0, so the slots after it keep their
            // positions. The flag in the key swaps the gap when trucks appear or disappear.
            card->part({QStringLiteral("above trucks"), loaded ? QStringLiteral("1") : QString()},
                       [&] { return gap(loaded ? 2 : 0); });
            // The labels are made blank and filled by texts(), which matches them to the item by
            // order: name first, then loads.
            card->texts({QStringLiteral("trucks")}, trucks, [&](const QStringList&, int) -> HourlyFigureCard::Made {
                const AppThemeData& t = AppThemeContext::of(column_);
                auto* line = new QWidget;
                line->setObjectName(QStringLiteral("reports.hourly.truck"));
                auto* h = new QHBoxLayout(line);
                h->setContentsMargins(0, 0, 0, 6);
                h->setSpacing(0);
                auto* name = textLabel({}, semiBold(t.text.bodyFigure), t.scheme.onSurface);
                name->setFixedWidth(120);
                auto* loads = textLabel({}, t.text.bodyFigure, t.scheme.onSurface);
                h->addWidget(name);
                h->addWidget(loads, 1);
                return {line, {name, loads}};
            });
            card->texts({QStringLiteral("also")}, also, [&](const QStringList&, int) -> HourlyFigureCard::Made {
                const AppThemeData& t = AppThemeContext::of(column_);
                auto* line = textLabel({}, t.text.detail, t.scheme.onSurfaceVariant);
                line->setObjectName(QStringLiteral("reports.hourly.also"));
                line->setWordWrap(true);
                line->setContentsMargins(0, 0, 0, 6);
                return {line, {line}};
            });
            // As above the trucks, an empty gap stands in for the line when there is nothing to
            // divide.
            card->part({QStringLiteral("divider"), loaded ? QStringLiteral("1") : QString()},
                       [&] { return loaded ? static_cast<QWidget*>(new Divider) : gap(0); });
            card->rows(hf::diggerRowsBelow(r, d, markers));
            const QList<hf::DelayEntry> delays = entriesOf(d.delays, r, markers, false);
            // The function is called only when the key differs and only during this call, so
            // capturing the local `delays` by reference holds.
            card->part(QStringList{flag} + flat(delays), [&] {
                auto* box = new QWidget;
                auto* v = new QVBoxLayout(box);
                v->setContentsMargins(0, 2, 0, 0);
                v->setSpacing(0);
                v->addWidget(new AppSectionLabel(QStringLiteral("DELAYS PER EXCAVATOR")));
                v->addWidget(delaysOf(delays, false, beside, column_));
                return box;
            });
            card->end();
            order << card;
        }
        // Cards of diggers the report no longer has. The card is deleted before its entry is
        // erased, as erasing would only discard the pointer, and erase() supplies the next
        // position for the loop.
        for (auto it = diggers_.begin(); it != diggers_.end();) {
            if (seen.contains(it.key())) {
                ++it;
                continue;
            }
            drop(it.value());
            it = diggers_.erase(it);
        }

        const std::optional<QString> subtitle = hf::totalsSubtitle(r);
        HourlyFigureCard* totals = keep(totals_, {subtitle.value_or(QString())}, [&] {
            return new HourlyFigureCard(QStringLiteral("Totals"), subtitle.value_or(QString()), false,
                                        QStringLiteral("reports.hourly.totals"), column_);
        });
        totals->begin();
        totals->rows(hf::totalsRows(r, markers));
        totals->end();
        order << totals;

        // Title and subtitle are constant, so the list of what it was made with is empty and the
        // card stays for as long as there is a report.
        HourlyFigureCard* works = keep(dayWorks_, {}, [&] {
            return new HourlyFigureCard(QStringLiteral("Daily day works / delays / breakdowns"),
                                        QStringLiteral("This shift, to the end of the reported hour."), false,
                                        QStringLiteral("reports.hourly.day_works"), column_);
        });
        const QList<hf::DelayEntry> delays = entriesOf(r.delays, r, markers, true);
        works->begin();
        works->part(QStringList{flag} + flat(delays), [&] {
            const AppThemeData& t = AppThemeContext::of(column_);
            auto* box = new QWidget;
            auto* v = new QVBoxLayout(box);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(0);
            v->addWidget(delaysOf(delays, true, beside, column_));
            if (!delays.isEmpty()) {
                auto* note = textLabel(kWholeStopNote, t.text.detail, t.scheme.onSurfaceVariant);
                note->setObjectName(QStringLiteral("reports.hourly.whole_stop_note"));
                note->setWordWrap(true);
                v->addSpacing(10);
                v->addWidget(note);
            }
            return box;
        });
        works->end();
        order << works;
    } else {
        drop(header_);
        drop(totals_);
        drop(dayWorks_);
        for (HourlyFigureCard*& card : diggers_) drop(card);
        diggers_.clear();
        // Carries on past the early return below, so that order_, which still lists the deleted
        // cards, is cleared and the layout emptied.
        relayout_ = true;
    }
    // The same cards in the same order need no new layout; changes inside a card are handled by
    // its own layouts.
    if (order == order_ && !relayout_) return;
    order_ = order;
    relayout_ = false;
    while (QLayoutItem* item = layout_->takeAt(0)) delete item;
    // Taking the items out of the layout left the cards themselves alive as children of column_,
    // so those that are kept are simply added again in their new order.
    for (QWidget* card : order) {
        layout_->addWidget(card);
        // A child made while its parent is already on screen starts out hidden and has to be
        // shown.
        card->show();
    }
    // The stretch went out with the other items; without it the cards would spread over the spare
    // height instead of staying at the top.
    layout_->addStretch(1);
}

}  // namespace qrd
