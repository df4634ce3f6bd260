/*
 * Turns a calculator card into widgets: a header, one view per sheet and, when the card carries a
 * machine's figures, its stops and meter segments. The wording of each line comes from free
 * functions that return plain strings, and the widget code only styles and places them. The card
 * is built once in its constructor, whereas a sheet view can take a new sheet later and rebuilds
 * its body for it. User actions leave through the callbacks in MhCardActions, which the click
 * handlers copy and test before calling. Copying a sheet is asynchronous, so its result is checked
 * against the sheet then shown before the button changes.
 */
#include "app/modules/machine_hours/views/machine_hours_calculator_card.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/common/section_card.h"
#include "app/components/icons/app_icons.h"
#include "app/components/common/status_pill.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/core/logsheet_rules.h"
#include "app/core/diesel_figures.h"
#include "app/modules/machine_hours/machine_hours_texts.h"
#include "app/modules/machine_hours/views/machine_hours_bits.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace {

QString kindText(MeterKind k) { return k == MeterKind::closing ? QStringLiteral("closing") : QStringLiteral("opening"); }

// Counts whole days and drops the rest: 50 hours give "2 days". Below 24 hours the finer wording
// of downFor is used, so "0 days" does not appear.
QString ageOf(Instant::Micros openFor) {
    // openFor counts microseconds, and a day has 86,400,000,000 of them, too many for a 32-bit
    // int; the LL suffix makes the whole product 64-bit.
    const qint64 days = openFor.count() / (24LL * 3600 * 1'000'000);
    if (days < 1) return downtime_bits::downFor(openFor);
    return QStringLiteral("%1 %2").arg(days).arg(mhPlural(days, "day", "days"));
}

QLabel* text(const QString& s, const TextStyle& style, std::optional<QColor> color, QWidget* parent) {
    return mhText(s, style, color, parent, true);
}

// Adding the items to the layout moves them under the new row widget, whatever parent they were
// made with. With stretch they stay packed to the left; without it they share the full width.
QWidget* row(const QList<QWidget*>& items, QWidget* parent, bool stretch = true) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (auto* i : items) h->addWidget(i);
    if (stretch) h->addStretch(1);
    return w;
}

}  // namespace

// The cases are tried in order: the reason for a blank, then the reading behind the cell, then the
// counts for B15. A cell that is blank for a reason therefore shows that reason even if it also
// has a reading.
std::optional<QString> mhCellDetail(const SheetCell& cell, const CalculatorSheet& sheet, int dayStartHour) {
    if (!cell.text && cell.why) return textOf(*cell.why);
    if (cell.reading) {
        const auto& d = cell.reading->dial;
        return mhShiftName(d.shiftStart, dayStartHour) + " " + kindText(d.kind) + " · read " +
               downtime_bits::stampOf(d.readAt.toLocal());
    }
    // For a machine, 5 counted, 1 bridged and 0 set aside read "5 segments, 1 bridged, 0 set
    // aside". The bridged part drops out at zero, while the set-aside part stays. A sheet of a
    // kind not handled here gets no detail.
    if (cell.cell == QLatin1String("B15")) {
        if (sheet.kind == SheetKind::machine) {
            QString s = QStringLiteral("%1 %2").arg(sheet.counted).arg(mhPlural(sheet.counted, "segment", "segments"));
            if (sheet.bridged != 0) s += QStringLiteral(", %1 bridged").arg(sheet.bridged);
            s += QStringLiteral(", %1 set aside").arg(sheet.setAside);
            return s;
        }
        if (sheet.kind == SheetKind::classUtilisation) {
            return QStringLiteral("over %1 %2 with a meter")
                .arg(sheet.machines)
                .arg(mhPlural(sheet.machines, "machine", "machines"));
        }
    }
    return std::nullopt;
}

// A stop open for 50 hours ends in "open 2 days", and in plain "open" when its age is not known.
// The " of " part follows the counted minutes only when fullMinutes() returns a length.
QString mhStopLine(const StopLine& line) {
    const auto& d = line.downtime;
    QString end;
    if (d.resumedAt) {
        end = downtime_bits::stampOf(d.resumedAt->toLocal());
    } else {
        end = line.openFor ? QStringLiteral("open ") + ageOf(*line.openFor) : QStringLiteral("open");
    }
    QString s = downtime_bits::stampOf(d.stoppedAt.toLocal()) + QStringLiteral(" → ") + end +
                QStringLiteral(" · counted ") + mhLength(line.minutes);
    if (const auto full = line.fullMinutes()) s += QStringLiteral(" of ") + mhLength(*full);
    return s;
}

// The captions come in a fixed order: overlaps, then the open note, then the forgotten note, and
// one stop can have all three. fleetNoOf must hold a function when a stop without its own machine
// has a forgotten machine, because calling an empty std::function throws.
QStringList mhStopCaptions(const StopLine& line, const std::function<QString(const QString&)>& fleetNoOf) {
    QStringList out;
    for (const auto& o : line.overlaps) {
        QString s = QStringLiteral("overlaps ") + downtime_bits::categoryLabel(o.other.category).toLower() + " " +
                    downtime_bits::stampOf(o.other.stoppedAt.toLocal()) + QStringLiteral(" for ") +
                    mhLength(o.minutes) + QStringLiteral(", counted once");
        if (o.otherFamily) s += QStringLiteral(" (Engineering keeps it)");
        out.append(s);
    }
    if (!line.downtime.resumedAt) out.append(QStringLiteral("open: counted to the cut"));
    if (line.probablyForgotten) {
        QString s = QStringLiteral("probably forgotten: ");
        // Without a measured movement the sentence still says that the meter moved, only without a
        // figure.
        s += line.forgottenTenths ? QStringLiteral("meter moved ") + sheetTenths(*line.forgottenTenths) + " h"
                                  : QStringLiteral("the meter moved");
        // The machine is named only for a stop that has none of its own; otherwise the card
        // already says whose stop it is.
        if (!line.downtime.machineId && line.forgottenMachineId) s += QStringLiteral(" on ") + fleetNoOf(*line.forgottenMachineId);
        s += QStringLiteral(" after it started");
        out.append(s);
    }
    return out;
}

std::optional<QString> mhWithdrawnLine(qint64 withdrawn) {
    // Zero and negative counts both give no line, so the caller adds no empty caption.
    if (withdrawn <= 0) return std::nullopt;
    return QStringLiteral("%1 %2, not counted").arg(withdrawn).arg(mhPlural(withdrawn, "withdrawn stop", "withdrawn stops"));
}

QString mhSegmentLine(const MeterSegment& s) {
    // The length is held in tenths but printed through the hundredths formatter, hence the factor
    // of 10: 85 tenths are passed as 850. A segment without a length shows the dash with no unit
    // after it.
    return sheetTenths(s.from.tenths) + " (" + kindText(s.from.dial.kind) + ") → " + sheetTenths(s.to.tenths) + " (" +
           kindText(s.to.dial.kind) + ") · " + (s.tenths ? sheetHundredths(*s.tenths * 10) + " h" : kMhDash);
}

QString mhSegmentStatus(const MeterSegment& s, const MeterHours& meter) {
    // A segment passes as counted unless the meter's uncounted list contains an equal one, so the
    // result depends on the segments being compared by value.
    return meter_segments::segmentNote(s, !meter.uncounted.contains(s));
}

// ---- Sheet ------------------------------------------------------------------------

MhSheetView::MhSheetView(const CalculatorSheet& sheet, int index, int dayStartHour, MhCardActions actions,
                         QWidget* parent)
    : QWidget(parent), sheet_(sheet), index_(index), dayStartHour_(dayStartHour), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("mh.sheet.%1").arg(index));
    AppTheme::Surface fill;
    fill.fill = AppThemeContext::scheme(this).surfaceContainerHigh;
    AppTheme::setSurface(this, fill);
    // The layout has to exist before rebuild(), which fetches it with layout() and casts it to
    // this type. It stays for the life of the view; only the body inside it is replaced.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    rebuild();
}

void MhSheetView::setSheet(const CalculatorSheet& sheet) {
    // An equal sheet leaves the body alone, and with it a button that already says the cells were
    // copied.
    if (sheet == sheet_) return;
    sheet_ = sheet;
    // The clipboard still holds the former sheet's figures, so the button must offer the copy
    // again.
    copied_ = false;
    rebuild();
}

// Deletes the old body at once, including its copy button, so it must not run from a signal sent
// by a widget in that body. That is why copy() alters the button in place and does not rebuild.
void MhSheetView::rebuild() {
    auto* v = static_cast<QVBoxLayout*>(layout());
    if (body_) {
        v->removeWidget(body_);
        delete body_;
    }
    body_ = new QWidget(this);
    auto* b = new QVBoxLayout(body_);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(6);
    const auto& t = AppThemeContext::of(this).textTheme;
    const auto muted = AppThemeContext::scheme(this).onSurfaceVariant;
    const QString heading =
        sheet_.kind == SheetKind::machine ? QStringLiteral("YOUR SHEET'S CELLS, FILLED FROM CAPTURE") : sheet_.title;
    copy_ = new QPushButton(copied_ ? QStringLiteral("Copied B5:B9") : QStringLiteral("Copy B5:B9"), body_);
    copy_->setObjectName(QStringLiteral("mh.copy.%1").arg(index_));
    copy_->setProperty("variant", QStringLiteral("outlined"));
    // Keeps the button at its own size, so that the heading takes the remaining width of the row,
    // which has no stretch at its end.
    copy_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCopyIcon(copy_, copied_);
    connect(copy_, &QPushButton::clicked, this, [this] { copy(); });
    b->addWidget(row({text(heading, t.labelMedium, muted, body_), copy_}, body_, false));
    for (const auto& cell : sheet_.cells) {
        auto* line = new QWidget(body_);
        // These names hold the cell address but not the sheet index, so two sheets in one card can
        // repeat them; look a cell up from within its own mh.sheet widget.
        line->setObjectName("mh.cell." + cell.cell);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 2, 0, 2);
        auto* address = text(cell.cell, t.labelMedium, muted, line);
        address->setFixedWidth(40);
        h->addWidget(address);
        auto* labels = new QWidget(line);
        auto* lv = new QVBoxLayout(labels);
        lv->setContentsMargins(0, 0, 0, 0);
        lv->setSpacing(0);
        lv->addWidget(text(cell.label, t.bodyMedium, std::nullopt, labels));
        if (const auto detail = mhCellDetail(cell, sheet_, dayStartHour_)) {
            auto* d = text(*detail, AppThemeContext::appText(this).caption, muted, labels);
            d->setObjectName("mh.cell." + cell.cell + ".detail");
            lv->addWidget(d);
        }
        h->addWidget(labels, 1);
        const QString shown = cell.text.value_or(kMhDash);
        std::optional<QColor> color;
        if (!cell.text) color = muted;
        // Tested after the muted case: a text that starts with the warning sign is drawn in the
        // danger colour, an absent text is muted, and any other text leaves the colour unset and
        // takes the body colour.
        if (shown.startsWith(QChar(0x26A0))) color = AppThemeContext::appColors(this).danger;
        auto* value = text(shown, AppThemeContext::appText(this).cellFigure, color, line);
        value->setObjectName("mh.cell." + cell.cell + ".value");
        // The text helper turns wrapping on; it is turned off here so that a figure stays on one
        // line within its 170 px.
        value->setWordWrap(false);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMaximumWidth(170);
        // The tooltip gives the reason whenever there is one, even beside a text, while the detail
        // line under the label gives it only for a blank cell.
        if (cell.why) value->setToolTip(textOf(*cell.why));
        h->addWidget(value);
        b->addWidget(line);
    }
    if (sheet_.why) {
        auto* why = text(*sheet_.why, t.bodySmall, std::nullopt, body_);
        why->setObjectName(QStringLiteral("mh.sheet.%1.why").arg(index_));
        b->addWidget(why);
    }
    if (sheet_.note) b->addWidget(mhCaption(*sheet_.note, body_));
    v->addWidget(body_);
}

void MhSheetView::copy() {
    if (!actions_.copyTextOf) return;
    QPointer<MhSheetView> self(this);
    // Keeps the sheet that the text was requested for, because setSheet may swap sheet_ before the
    // answer arrives.
    const CalculatorSheet asked = sheet_;
    actions_.copyTextOf(sheet_).then(this, [self, asked](const QString& lines) {
        QGuiApplication::clipboard()->setText(lines);
        // The clipboard has been filled by now; these conditions concern the button alone. If the
        // view has gone, is hidden or shows another sheet, marking it as copied would be wrong for
        // the figures on screen.
        if (!self || !self->isVisible() || !(self->sheet_ == asked)) return;
        self->copied_ = true;
        self->copy_->setText(QStringLiteral("Copied B5:B9"));
        setCopyIcon(self->copy_, true);
    });
}

// The ink and the pixel ratio are baked into the image, so the icon has to be made again whenever
// the copied state changes.
void MhSheetView::setCopyIcon(QPushButton* button, bool copied) {
    const QColor ink = AppThemeContext::scheme(button).primary;
    const QString asset = copied ? QStringLiteral("assets/icons/ui/check.svg") : QStringLiteral("assets/icons/ui/copy.svg");
    button->setIcon(QIcon(QPixmap::fromImage(renderTintedIcon(asset, 16, ink, button->devicePixelRatioF()))));
    button->setIconSize(QSize(16, 16));
}

// ---- Card -------------------------------------------------------------------------

MachineHoursCalculatorCard::MachineHoursCalculatorCard(const std::optional<CalculatorCard>& card, int dayStartHour,
                                                       const Instant& now,
                                                       std::function<QString(const QString&)> fleetNoOf,
                                                       MhCardActions actions, QWidget* parent)
    : QWidget(parent) {
    Q_UNUSED(now);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Without a card the widget stays an empty box with no margins; the 16 px gap is added only
    // after this test, so a closed calculator takes up no space of its own.
    if (!card) return;
    outer->addSpacing(16);
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    const auto& t = AppThemeContext::of(this).textTheme;
    const auto muted = AppThemeContext::scheme(this).onSurfaceVariant;

    // Header.
    auto* title = text(card->title, t.titleMedium, std::nullopt, inner);
    title->setObjectName(QStringLiteral("mh.card.title"));
    // The presence of figures is what tells a machine's card from a class card, here and for the
    // stops and segments further down.
    const QString cls = card->figures ? diesel_figures::classLabel(card->figures->machine.machineClass) : QStringLiteral("Class");
    auto* heads = new QWidget(inner);
    auto* hv = new QVBoxLayout(heads);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(2);
    hv->addWidget(text(QStringLiteral("CALCULATOR"), AppThemeContext::appText(this).overline, muted, heads));
    hv->addWidget(title);
    hv->addWidget(text(cls + QStringLiteral(" · ") +
                           mhSpan(card->window.start, card->window.end),
                       AppThemeContext::appText(this).caption, muted, heads));
    auto* close = new QToolButton(inner);
    close->setObjectName(QStringLiteral("mh.card.close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Close the calculator"));
    // The handler outlives the constructor's arguments, so it holds its own copy of the callback;
    // an empty one makes the click do nothing.
    connect(close, &QToolButton::clicked, this, [f = actions.close] {
        if (f) f();
    });
    auto* header = new QWidget(inner);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->addWidget(heads, 1);
    hh->addWidget(close, 0, Qt::AlignTop);
    v->addWidget(header);

    for (int i = 0; i < card->sheets.size(); ++i) {
        auto* sheet = new MhSheetView(card->sheets[i], i, dayStartHour, actions, inner);
        sheets_.append(sheet);
        v->addWidget(sheet);
    }

    // A class card has no figures and goes straight from its sheets to the closing caption.
    if (card->figures) {
        // Stops.
        auto* stops = new QWidget(inner);
        stops->setObjectName(QStringLiteral("mh.card.stops"));
        auto* sv = new QVBoxLayout(stops);
        sv->setContentsMargins(0, 0, 0, 0);
        sv->setSpacing(8);
        // The tag counts the listed stops only; withdrawn ones appear in a separate line below the
        // list.
        sv->addWidget(mhSectionHead(QStringLiteral("STOPS"), QString::number(card->stops.size()), stops));
        if (card->stops.isEmpty()) sv->addWidget(mhCaption("No stop charged to this machine in this period.", stops));
        for (const auto& line : card->stops) {
            const auto& d = line.downtime;
            auto* tile = new QWidget(stops);
            tile->setObjectName("mh.stop." + d.id);
            auto* tv = new QVBoxLayout(tile);
            tv->setContentsMargins(0, 0, 0, 0);
            tv->setSpacing(4);
            // The family is derived from the stop's category and decides both the wording and the
            // colours of the first chip.
            const bool eng = logsheet_rules::downtimeFamily(d.category) == DowntimeFamily::engineering;
            const auto& s = AppThemeContext::scheme(this);
            QList<QWidget*> chips{text(downtime_bits::categoryLabel(d.category), t.titleSmall, std::nullopt, tile)};
            const auto tone = [](const QColor& fill, const QColor& ink) {
                TagChipOptions o;
                o.fill = fill;
                o.textColor = ink;
                return o;
            };
            chips.append(new TagChip(eng ? "Engineering" : "Operational",
                                     eng ? tone(s.errorContainer, s.onErrorContainer)
                                         : tone(s.secondaryContainer, s.onSecondaryContainer),
                                     tile));
            // A stop without a machine id applies to the whole site, yet it is listed on this
            // machine's card as well.
            chips.append(new TagChip(d.machineId ? "own stop" : "whole site", {}, tile));
            if (line.probablyForgotten) {
                chips.append(new TagChip("Probably forgotten", tone(s.secondaryContainer, s.onSecondaryContainer), tile));
            }
            tv->addWidget(row(chips, tile));
            tv->addWidget(text(mhStopLine(line), AppThemeContext::appText(this).cellFigure, std::nullopt, tile));
            for (const auto& c : mhStopCaptions(line, fleetNoOf)) tv->addWidget(mhCaption(c, tile));
            auto* go = new QPushButton(QStringLiteral("Downtime ›"), tile);
            go->setProperty("variant", QStringLiteral("text"));
            go->setObjectName("mh.stop.downtime." + d.id);
            // Captures a copy of the stop, since d refers into the card passed to the constructor,
            // which need not exist any more when the button is clicked.
            connect(go, &QPushButton::clicked, this, [f = actions.openDowntimeAt, d] {
                if (f) f(d);
            });
            tv->addWidget(go, 0, Qt::AlignLeft);
            sv->addWidget(tile);
        }
        // Added after the loop, so withdrawn stops are mentioned even when no stop is listed.
        if (const auto w = mhWithdrawnLine(card->withdrawn)) sv->addWidget(mhCaption(*w, stops));
        v->addWidget(stops);

        // Segments.
        const auto& f = *card->figures;
        auto* segs = new QWidget(inner);
        segs->setObjectName(QStringLiteral("mh.card.segments"));
        auto* gv = new QVBoxLayout(segs);
        gv->setContentsMargins(0, 0, 0, 0);
        gv->setSpacing(6);
        auto* meters = new QPushButton(QStringLiteral("Meters ›"), segs);
        meters->setProperty("variant", QStringLiteral("text"));
        meters->setObjectName(QStringLiteral("mh.card.meters"));
        // The machine id is copied for the same reason as the stop above: f refers into the
        // constructor's argument.
        connect(meters, &QPushButton::clicked, this, [g = actions.openMetersFor, id = f.machine.id] {
            if (g) g(id);
        });
        gv->addWidget(row({mhSectionHead("METER SEGMENTS", QString::number(f.segments.size()), segs), meters}, segs));
        // Counted and bridged are plain numbers, while setAside is a list whose size is shown; the
        // tag in the heading above gives the number of segments listed.
        gv->addWidget(mhCaption(QStringLiteral("counted %1 · bridged %2 · set aside %3")
                                    .arg(f.meter.counted)
                                    .arg(f.meter.bridged)
                                    .arg(f.meter.setAside.size()),
                                segs));
        if (f.segments.isEmpty()) gv->addWidget(mhCaption("No meter reading in this period.", segs));
        for (const auto& seg : f.segments) {
            gv->addWidget(text(mhSegmentLine(seg), AppThemeContext::appText(this).cellFigure, std::nullopt, segs));
            // The shift named is that of the segment's owner() reading, and dayStartHour is needed
            // to turn its start into a shift name.
            const auto status = mhShiftName(seg.owner().dial.shiftStart, dayStartHour) + " · " + mhSegmentStatus(seg, f.meter);
            gv->addWidget(text(status, AppThemeContext::appText(this).caption,
                               seg.setAside ? AppThemeContext::scheme(this).secondary : muted, segs));
        }
        v->addWidget(segs);
    }
    // Stands outside the block for machine figures, so it closes class cards too.
    v->addWidget(mhCaption(
        "Where QRD differs from your sheet: with no time available for production QRD prints an em dash where the "
        "sheet prints N/A, and stops that overlap count once, so TAP is never negative.",
        inner));
    auto* panel = new PanelCard(inner, {}, this);
    panel->setObjectName(QStringLiteral("mh.card"));
    outer->addWidget(panel);
}

}  // namespace qrd
