/*
 * Shows each diesel holder as a row and keeps the list of rows in step with its options. The word
 * helpers turn a HolderLine into text, and an empty text means the row leaves that part out. A
 * DieselHolderRow fixes its line, window start and layout when it is constructed, so
 * DieselHolderRows updates by exchange: a row whose line compares equal is kept, and the others
 * are made or deleted. A new window start or a flip between narrow and wide changes every row, so
 * then all are remade.
 */
#include "app/components/cards/diesel_holder_rows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/card_layout.h"
#include "app/components/cards/card_text.h"
#include "app/components/cards/diesel_tank_gauge.h"
#include "app/components/common/paint_colour.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace diesel_holder_rows {

// Rests on the book stock, as dipWords and varianceWords do, so a row that says "not dipped" shows
// no dip time or variance beside it.
QString stockWords(const HolderLine& line) {
    if (!line.stock.bookL) return QStringLiteral("not dipped");
    QString words = Fmt::loads(*line.stock.bookL);
    const auto capacity = line.holder.capacityL();
    if (capacity && *capacity > 0) words += QStringLiteral(" / ") + Fmt::loads(*capacity);
    return words + QStringLiteral(" L");
}

QString dipWords(const HolderLine& line, const Instant& since) {
    if (!line.stock.bookL || !line.stock.dipAt) return {};
    QString words = QStringLiteral("dipped ") + diesel_figures::dipWhen(*line.stock.dipAt, since);
    if (line.dipBefore(since)) words += QStringLiteral(" (earlier shift)");
    return words;
}

QString varianceWords(const HolderLine& line) {
    if (!line.stock.bookL || !line.stock.varianceL) return {};
    // The sign goes into the word, not the figure; exactly 0 counts as "over".
    const double v = *line.stock.varianceL;
    return Fmt::loads(std::abs(v)) + QStringLiteral(" L ") + (v >= 0 ? QStringLiteral("over") : QStringLiteral("short")) +
           QStringLiteral(" at dip");
}

// The limit itself is not danger: -100 stays in the muted colour and -101 turns red. A surplus
// does not count, however large.
bool dangerShort(const HolderLine& line) { return line.stock.varianceL && *line.stock.varianceL < -100; }

// The switch falls at 592: 591 - 32 = 559 is narrow, 592 - 32 = 560 is wide.
bool narrowAt(double width) { return width - 32 < 560; }

}  // namespace diesel_holder_rows

namespace {

// A line 1 thick in a space 13 high, in the hairline colour.
class HolderDivider : public QWidget {
public:
    HolderDivider() {
        setFixedHeight(13);
        setObjectName(QStringLiteral("dash.diesel.divider"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Row 6 of 13 leaves 6 clear above and below. The colour is looked up at each paint, so a
        // divider kept through a theme change takes the new one.
        p.fillRect(QRect(0, 6, width(), 1), AppThemeContext::appColors(this).hairline);
    }
};

// The dip words before the window: a warning pill (6 across, 2 down, corners of 6).
class DipPill : public QWidget {
public:
    DipPill(QLabel* text, const QColor& fill) : fill_(fill) {
        auto* h = tightRow(this, 6, 6);
        h->setContentsMargins(6, 2, 6, 2);
        h->addWidget(text);
        // Maximum keeps the pill from growing wider than its text when the layout has room to
        // spare.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(paintColour(this, fill_));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    QColor fill_;
};

}  // namespace

// ---- one holder ----

DieselHolderRow::DieselHolderRow(const HolderLine& line, const Instant& since, bool narrow, QWidget* parent)
    : QWidget(parent), line_(line), since_(since), narrow_(narrow) {
    using namespace diesel_holder_rows;
    followTheme(this, [this] { AppTheme::retheme(this); });
    const auto& t = AppThemeContext::of(this);
    const QString code = line.holder.code();
    const QString key = QStringLiteral("dash.diesel.holder.") + code;
    setObjectName(key);

    auto* name = new ElidedLabel(code + QStringLiteral(" · ") + line.holder.name());
    TextStyle nameStyle = t.textTheme.bodyMedium;
    nameStyle.weight = 600;
    AppTheme::styleText(name, nameStyle, t.scheme.onSurface);
    name->setObjectName(key + QStringLiteral(".name"));

    // A stock is set as a figure; "not dipped" takes the quieter caption style.
    const bool stocked = line.stock.bookL.has_value();
    auto* stock = stocked ? cardText(stockWords(line), t.text.cellFigure, t.scheme.onSurface)
                          : cardText(stockWords(line), t.text.caption, t.scheme.onSurfaceVariant);
    stock->setObjectName(key + QStringLiteral(".stock"));

    // This and the parts below stay null when there is nothing to show, and both layouts skip
    // nulls.
    QWidget* gauge = nullptr;
    if (const auto fraction = line.fraction()) {
        DieselTankGauge::Params params;
        params.fraction = *fraction;
        const auto capacity = line.holder.capacityL();
        // The capacity test keeps the division from a zero or unknown capacity. A dip of 4500 in
        // 9000 puts the mark at 0.5.
        if (line.stock.dipL && capacity && *capacity > 0) params.dipFraction = *line.stock.dipL / *capacity;
        params.stockL = line.stock.bookL;
        params.capacityL = capacity;
        params.lastDipL = line.stock.dipL;
        params.height = 32;
        params.thickness = 14;
        gauge = new DieselTankGauge(params);
        gauge->setObjectName(key + QStringLiteral(".gauge"));
    }

    QWidget* dip = nullptr;
    if (const QString words = dipWords(line, since_); !words.isEmpty()) {
        // The same test adds "(earlier shift)" in dipWords, so the pill and those words appear
        // together.
        if (line.dipBefore(since_)) {
            auto* text = cardText(words, t.text.caption, t.colors.onWarnContainer);
            dip = new DipPill(text, t.colors.warnContainer);
        } else {
            dip = cardText(words, t.text.caption, t.scheme.onSurfaceVariant);
        }
        dip->setObjectName(key + QStringLiteral(".dip"));
    }

    QWidget* variance = nullptr;
    if (const QString words = varianceWords(line); !words.isEmpty()) {
        variance = cardText(words, t.text.cellFigure, dangerShort(line) ? t.colors.danger : t.scheme.onSurfaceVariant);
        variance->setObjectName(key + QStringLiteral(".variance"));
    }

    QWidget* unsignedTag = nullptr;
    // A holder without any sheet gets no tag; it marks a sheet that exists but lacks a signature
    // time.
    if (line.sheet && !line.sheet->signedAt) {
        unsignedTag = new TagChip(QStringLiteral("unsigned"));
        unsignedTag->setObjectName(key + QStringLiteral(".unsigned"));
    }

    auto* v = tightColumn(this);
    // Narrow: name and stock share the first line and the rest wraps below. That second part is
    // made only when it has content, so a bare holder leaves no gap.
    if (narrow_) {
        auto* top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 0);
        top->setSpacing(8);
        top->addWidget(name, 1, Qt::AlignVCenter);
        top->addWidget(stock, 0, Qt::AlignVCenter);
        v->addLayout(top);
        if (gauge || dip || variance || unsignedTag) {
            v->addSpacing(4);
            auto* rest = new QWidget;
            auto* wrap = new WrapLayout(10, rest);
            wrap->setRowGap(4);
            wrap->setCentred(true);
            for (QWidget* w : {gauge, dip, variance, unsignedTag})
                if (w) wrap->addWidget(w);
            v->addWidget(rest);
        }
        return;
    }
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // The box keeps its fixed size even without a gauge, so the names start at the same place in
    // every wide row.
    auto* gaugeBox = new QWidget;
    gaugeBox->setFixedSize(22, 32);
    if (gauge) {
        auto* gb = tightRow(gaugeBox);
        gb->addWidget(gauge, 0, Qt::AlignCenter);
    }
    h->addWidget(gaugeBox, 0, Qt::AlignVCenter);
    h->addSpacing(10);
    h->addWidget(name, 2, Qt::AlignVCenter);
    h->addSpacing(10);
    auto* figures = new QWidget;
    // With Ignored here and on the name, the text lengths do not sway the widths and the stretches
    // 2 and 3 alone share the space: of 500 left, the name gets 200 and the figures 300. The
    // columns thus line up from row to row.
    figures->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* wrap = new WrapLayout(12, figures);
    wrap->setRowGap(4);
    wrap->setCentred(true);
    wrap->setAlignment(Qt::AlignRight);
    // The cast gives the list one element type. Its order is the order shown: stock, dip,
    // variance, tag.
    for (QWidget* w : {static_cast<QWidget*>(stock), dip, variance, unsignedTag})
        if (w) wrap->addWidget(w);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(figures, 3, Qt::AlignVCenter);
    v->addLayout(h);
}

// ---- the list ----

DieselHolderRows::DieselHolderRows(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("dash.diesel.holders"));
    // build() fetches this layout through layout(), and the rows it makes copy narrow_, so both
    // must be set before it runs.
    tightColumn(this);
    narrow_ = narrowHere();
    build(true);
}

// Prefers the board cell's width, then that of the window around the list. While the list has no
// parent it is its own window, and 1440 stands in, which means wide; event() corrects this once it
// is placed or shown.
bool DieselHolderRows::narrowHere() {
    const auto cell = BoardCellScope::widthOf(this);
    const double width = cell ? *cell : (window() && window() != this ? window()->width() : 1440);
    return diesel_holder_rows::narrowAt(width);
}

bool DieselHolderRows::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show || e->type() == BoardCellScope::widthEvent()) {
        // Only crossing the limit rebuilds: a cell going from 700 to 800 costs nothing. The two
        // layouts differ in structure, so the rows have to be remade.
        if (const bool now = narrowHere(); now != narrow_) {
            narrow_ = now;
            build(true);
        }
    }
    return QWidget::event(e);
}

void DieselHolderRows::setOptions(const Options& o) {
    // Compared before o_ is overwritten. The dip words and pill depend on the window start, so
    // rows with equal lines would go out of date if they were kept when it moves.
    const bool sinceMoved = o.since != o_.since;
    o_ = o;
    build(sinceMoved);
}

QList<DieselHolderRow*> DieselHolderRows::rows() const {
    QList<DieselHolderRow*> out;
    // The guarded pointers turn null when a row is destroyed elsewhere; those are left out.
    for (const auto& r : rows_)
        if (r) out.append(r);
    return out;
}

// Empties the column, settles which rows to keep, then adds rows and dividers again in order.
// Deleting the layout items leaves their widgets alive as children, which is what lets them be
// reused.
void DieselHolderRows::build(bool remake) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = column->takeAt(0)) delete item;
    QList<QPointer<DieselHolderRow>> had = rows_;
    if (remake) {
        // This is the method rows(); the local list of that name below hides it from there on.
        qDeleteAll(rows());
        had.clear();
    }
    QList<QPointer<DieselHolderRow>> rows;
    for (const HolderLine& line : o_.lines) {
        DieselHolderRow* row = nullptr;
        for (int i = 0; i < had.size(); ++i)
            if (had[i] && had[i]->line() == line) {
                // Taking the match out of the old list means each row is used once, so two equal
                // lines still get two rows. From lines A, B, C to A, D the row of A stays, B and C
                // are left over and D is new.
                row = had.takeAt(i);
                break;
            }
        if (!row) row = new DieselHolderRow(line, o_.since, narrow_);
        rows.append(row);
    }
    // What is left matched no line. It goes before rows_ is replaced, so no orphan stays a child
    // of the list.
    for (const auto& r : had) delete r.data();
    rows_ = rows;
    // One divider between neighbours: kept, made or dropped as the count moves.
    while (dividers_.size() > std::max<qsizetype>(rows_.size() - 1, 0)) delete dividers_.takeLast().data();
    while (dividers_.size() < rows_.size() - 1) dividers_.append(new HolderDivider);
    for (int i = 0; i < rows_.size(); ++i) {
        // Divider i - 1 stands above row i, so three rows use two dividers and the first row has
        // none above it.
        if (i > 0) column->addWidget(dividers_[i - 1]);
        column->addWidget(rows_[i]);
    }
}

}  // namespace qrd
