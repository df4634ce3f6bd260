/*
 * Builds the notices and key figure tiles of the loading sheet: cards for a sheet that cannot run
 * yet, banners for back-filling and breaks, and a row of figures with its placeholder. For a gap
 * notice, SheetGapNotice::of reads the controller and the registry into Params, and the
 * constructor then works from those and the theme alone. A Kpi is one tile, either real or a
 * skeleton with the same frame, and its foot text is a CappedCaption that cuts itself again on
 * each resize. KpiFold owns the tiles and spreads them over one or more rows as its width changes,
 * and KpiRowSkeleton fills such a fold with skeleton tiles.
 */
#include "app/modules/logsheet/views/logsheet_notices.h"

#include "app/components/common/status_pill.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <numeric>

#include "app/components/common/notice_row.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/icons/app_icons.h"
#include "app/components/icons/machine_glyph.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_colours.h"

namespace qrd {

namespace logsheet_views {

QLabel* plainLabel(const QString& text, const TextStyle& style, const QColor& color, bool wrap, QWidget* parent) {
    // The qrd:: prefix matters: an unqualified call would find this function first and recurse
    // without end.
    return qrd::plainLabel(text, style, color, wrap, parent);
}

// Returns a label without a parent, so the caller has to place it in a layout or give it one. The
// plain text format makes markup characters in names show as typed instead of being read as rich
// text.
QLabel* elidedLabel(const QString& text, const TextStyle& style, const QColor& color) {
    auto* label = new ElidedLabel(text);
    label->setTextFormat(Qt::PlainText);
    AppTheme::styleText(label, style, color);
    return label;
}

}  // namespace logsheet_views

// ---- SheetGapNotice ----

QString SheetGapNotice::title(const Params& p) {
    // The switch has no default, so a compiler can point out a SheetGap value added later without
    // a title. The empty string after it is reached only by a value outside the listed cases.
    switch (p.gap) {
        case SheetGap::nothingStarted: return QStringLiteral("Nothing is loading yet");
        case SheetGap::noMachines: return QStringLiteral("No fleet at ") + p.siteCode;
        case SheetGap::noExcavator: return QStringLiteral("No loading unit at ") + p.siteCode;
        case SheetGap::noTruck: return QStringLiteral("No haul truck at ") + p.siteCode;
    }
    return {};
}

QString SheetGapNotice::body(const Params& p) {
    switch (p.gap) {
        case SheetGap::nothingStarted: return QStringLiteral("Start a loading unit to begin this sheet.");
        case SheetGap::noMachines:
            return QStringLiteral(
                "This pit has no machines on its books, so there is nothing to capture against. They are added under "
                "Settings, in Fleet.");
        case SheetGap::noExcavator:
            // The count picks the wording: 1 gives "1 haul truck is", while 0 or 3 give "haul
            // trucks are". The count shown is of the machines the pit does have, so this case
            // reads haulers and the noTruck case reads loaders.
            return QString::number(p.haulers) + QStringLiteral(" haul ") +
                   (p.haulers == 1 ? QStringLiteral("truck is") : QStringLiteral("trucks are")) +
                   QStringLiteral(
                       " on this pit and nothing to load them. A loading unit has to be on the fleet here before a "
                       "sheet can run.");
        case SheetGap::noTruck:
            return QString::number(p.loaders) + QStringLiteral(" ") +
                   (p.loaders == 1 ? QStringLiteral("loading unit is") : QStringLiteral("loading units are")) +
                   QStringLiteral(
                       " on this pit and nothing to haul for them. A load is counted when a truck leaves, so there is "
                       "nothing to count.");
    }
    return {};
}

SheetGapNotice::Params SheetGapNotice::of(LogsheetController& c, SheetGap gap) {
    Params p;
    p.gap = gap;
    p.siteCode = c.siteCode();
    p.haulers = int(c.trucks().size());
    p.loaders = int(c.excavators().size());
    auto* auth = Registry::instance().tryFind<AuthService>();
    // With no AuthService registered the permission counts as refused, so the notice shows the
    // line about asking an administrator instead of the button.
    p.maySiteManage = auth && auth->can(QStringLiteral("site.manage"));
    // Looks the shell up at the click and captures nothing, so the callback holds no pointer to
    // the controller or the shell that could go stale. Without a registered shell the click does
    // nothing.
    p.openFleet = [] {
        if (auto* shell = Registry::instance().tryFind<ShellController>()) shell->showFleet();
    };
    return p;
}

SheetGapNotice::SheetGapNotice(Params p, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.gap"));
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // The cast gives both branches of the conditional one common pointer type, since ConIcon and
    // MachineGlyph are different widgets.
    QWidget* icon = p.gap == SheetGap::nothingStarted
                        ? static_cast<QWidget*>(new ConIcon(shellIconAsset(QStringLiteral("play_circle")), 18, muted))
                        : new MachineGlyph(MachineClass::excavator, 18, muted);
    auto* titleLabel = plainLabel(title(p), t.textTheme.titleSmall, t.scheme.onSurface);
    titleLabel->setObjectName(QStringLiteral("logsheet.gap.title"));
    v->addLayout(NoticeRow{.icon = icon, .text = titleLabel}.build());
    // Qualified because the local widget named body hides the static method of the same name here.
    auto* bodyLabel = plainLabel(SheetGapNotice::body(p), t.textTheme.bodyMedium, muted);
    bodyLabel->setObjectName(QStringLiteral("logsheet.gap.body"));
    v->addWidget(bodyLabel);
    // A sheet where nothing has started is not a fleet problem, so it ends after the body text.
    // Every other gap offers one way on: the button for those who may manage the site, the note
    // for the rest.
    if (p.gap != SheetGap::nothingStarted) {
        if (p.maySiteManage) {
            const QString tonal = QStringLiteral("tonal");
            auto* open = new QPushButton(shellIcon(QStringLiteral("build"), 18, AppTheme::buttonContent(t, tonal)),
                                         QStringLiteral("Open Fleet"));
            open->setObjectName(QStringLiteral("logsheet.open_fleet"));
            open->setProperty("variant", tonal);
            // Copies the callback, because p is gone once the constructor returns. The check is
            // needed as calling an empty std::function throws. With the button as context, the
            // connection ends when the button is deleted.
            QObject::connect(open, &QPushButton::clicked, open, [f = p.openFleet] {
                if (f) f();
            });
            v->addWidget(open, 0, Qt::AlignLeft);
        } else {
            auto* note = plainLabel(QStringLiteral("Ask an administrator to add the fleet for this pit."),
                                    t.textTheme.bodySmall, muted);
            note->setObjectName(QStringLiteral("logsheet.gap.ask"));
            v->addWidget(note);
        }
    }
    onPanelCard(this, body);
}

// ---- LateCaptureNotice ----

QString LateCaptureNotice::text(const Instant& hour) {
    return QStringLiteral("Back-filling ") + LogsheetController::hourLabel(hour) +
           QStringLiteral(": loads you add count in that hour, and the record shows they were entered now, by you.");
}

LateCaptureNotice::LateCaptureNotice(const Instant& hour, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.late"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new GridNotice(text(hour)));
}

// ---- BreakNotice ----

BreakNotice::BreakNotice(const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.break.notice"));
    const auto& t = AppThemeContext::of(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // Aligned to the top so that the icon stays beside the first line when the text wraps over
    // several.
    row->addWidget(new ConIcon(QStringLiteral("assets/icons/app/fatigue.svg"), 17, t.scheme.onSurfaceVariant), 0,
                   Qt::AlignTop);
    auto* label = plainLabel(text, t.textTheme.labelMedium, t.scheme.onSurfaceVariant);
    label->setObjectName(QStringLiteral("logsheet.break.notice.text"));
    row->addWidget(label, 1);
}

void BreakNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    // The scheme is read on each paint, so the background follows the current theme, whereas the
    // icon and label colours were handed over at construction.
    p.fillPath(path, AppThemeContext::scheme(this).surfaceContainerHighest);
}

// ---- Kpi ----

// ---- CappedCaption ----

CappedCaption::CappedCaption(const QString& text, int lines, QWidget* parent)
    : QLabel(parent), full_(text), lines_(std::max(1, lines)) {
    // lines_ is held to at least 1, because shownFor needs a last line to cut. The whole text is
    // set first, as there is no final width yet; the first resize fits it.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

void CappedCaption::setFullText(const QString& text) {
    // Compares with the full text rather than the shown one, which may be a cut version of it.
    if (text == full_) return;
    full_ = text;
    refit();
}

// Wraps the full text at the given width and returns it whole if it fits in lines_ lines.
// Otherwise it keeps everything before the last allowed line and elides all the rest into that one
// line. With lines_ = 2, the second line's start is remembered, and a valid third line proves that
// there is more. It changes nothing in the label, so heightForWidth can ask about widths the label
// does not have.
QString CappedCaption::shownFor(int width) const {
    const QMargins m = contentsMargins();
    const int room = width - m.left() - m.right() - 2 * margin();
    // Without room no line can be measured, so the text is returned uncut.
    if (room <= 0 || full_.isEmpty()) return full_;
    QTextLayout layout(full_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    int lastStart = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before textStart or the next createLine is used, since it
        // decides how many characters the line takes.
        line.setLineWidth(room);
        if (lines == lines_) {
            more = true;
            break;
        }
        if (lines == lines_ - 1) lastStart = line.textStart();
        ++lines;
    }
    layout.endLayout();
    if (!more) return full_;
    // The kept part is wrapped again by the label itself, while the tail runs from the last
    // allowed line's start to the end of the text, so the ellipsis stands for everything dropped.
    const QString kept = full_.left(lastStart);
    return kept + QFontMetrics(font()).elidedText(full_.mid(lastStart), Qt::ElideRight, room);
}

int CappedCaption::heightForWidth(int width) const {
    const QString shown = shownFor(width);
    // QLabel measures the text it holds now, which was cut for the current width. That answer is
    // right only if the asked width would show the same text; otherwise a probe label with the
    // same font, margins and wrapping measures the other cut.
    if (shown == text()) return QLabel::heightForWidth(width);
    // The same label with the text it would show at that width.
    QLabel probe;
    probe.setFont(font());
    probe.setContentsMargins(contentsMargins());
    probe.setMargin(margin());
    probe.setWordWrap(true);
    probe.setTextFormat(Qt::PlainText);
    probe.setText(shown);
    return probe.heightForWidth(width);
}

void CappedCaption::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void CappedCaption::refit() {
    const QString shown = width() > 0 ? shownFor(width()) : full_;
    // Setting text asks for a new layout, which can resize the label and lead back here. Skipping
    // an unchanged text lets that cycle settle.
    if (shown != text()) setText(shown);
    // The tooltip carries the full text only while the label shows a cut one, and is cleared once
    // everything fits again.
    setToolTip(shown == full_ ? QString() : full_);
}

// Builds label, figure line, optional extra and foot from top to bottom, then hands the finished
// body to the panel card. In skeleton form the value, unit, trailing widget and foot of the params
// are not shown, but the label and the extra are.
Kpi::Kpi(Params p, QWidget* parent) : QWidget(parent), skeleton_(p.skeleton) {
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* label = plainLabel(p.label.toUpper(), t.text.caption, muted, false);
    label->setObjectName(QStringLiteral("kpi.label"));
    v->addWidget(label);
    const qreal figureLine = SkeletonLine::lineBox(t.text.kpiFigure);
    if (p.skeleton) {
        auto* slot = new QWidget;
        // Rounded up to a whole pixel so that the slot is never shorter than the figure line it
        // stands in for.
        slot->setFixedHeight(int(std::ceil(figureLine)));
        auto* sl = new QVBoxLayout(slot);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->addWidget(new SkeletonBox({std::nullopt, 0.55, 22, 6, false}), 0, Qt::AlignVCenter);
        v->addWidget(slot);
    } else {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        // A figure colour of the caller's wins over the style's own (the dark
        // figure style carries one).
        const TextStyle figure = p.valueColour ? t.text.kpiFigure.withColor(*p.valueColour) : t.text.kpiFigure;
        auto* value = plainLabel(p.value, figure, p.valueColour.value_or(t.scheme.onSurface), false);
        value->setObjectName(QStringLiteral("kpi.value"));
        line->addWidget(value, 0, Qt::AlignBaseline);
        if (!p.unit.isEmpty()) {
            auto* unit = plainLabel(p.unit, t.text.unit, muted, false);
            unit->setObjectName(QStringLiteral("kpi.unit"));
            line->addWidget(unit, 0, Qt::AlignBaseline);
        }
        if (p.trailing) {
            line->addSpacing(2);
            line->addWidget(p.trailing, 0, Qt::AlignVCenter);
        }
        line->addStretch(1);
        v->addLayout(line);
    }
    if (p.extra) {
        v->addSpacing(4);
        v->addWidget(p.extra);
    }
    const qreal captionLine = SkeletonLine::lineBox(t.text.caption);
    if (p.skeleton) {
        auto* foot = new QWidget;
        // Reserves the two caption lines that the real foot is capped at, so a tile with a full
        // foot does not grow when the figures arrive.
        foot->setFixedHeight(int(std::ceil(2 * captionLine)));
        auto* fl = new QVBoxLayout(foot);
        fl->setContentsMargins(0, 2, 0, 2);
        fl->setSpacing(4);
        fl->addWidget(new SkeletonBox({std::nullopt, 0.9, 8, 4, false}));
        fl->addWidget(new SkeletonBox({std::nullopt, 0.6, 8, 4, false}));
        v->addWidget(foot);
    } else {
        auto* foot = new CappedCaption(p.foot, 2);
        AppTheme::styleText(foot, t.text.caption, muted);
        foot->setObjectName(QStringLiteral("kpi.foot"));
        v->addWidget(foot);
    }
    // Takes up spare height at the bottom, so the contents stay at the top when a taller tile in
    // the same row stretches this one.
    v->addStretch(1);
    onPanelCard(this, body);
}

// ---- KpiFold ----

KpiFold::KpiFold(QList<QWidget*> tiles, bool narrow, QWidget* parent)
    : QWidget(parent), tiles_(std::move(tiles)), narrow_(narrow) {
    // The grid must be installed before arrange runs, as arrange casts layout() to it. The tiles
    // become children here and are deleted with the fold. The width of -1 means not yet known,
    // which gives one row unless narrow.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (QWidget* tile : tiles_) tile->setParent(this);
    arrange(-1);
}

// Puts fresh in the cell and spans of tile i and deletes the old tile at once, so it must not be
// called from one of that tile's own handlers. The fold takes ownership of fresh, except when the
// index is out of range and nothing changes. The number of tiles stays the same, so the current
// arrangement remains valid.
void KpiFold::replaceTile(int i, QWidget* fresh) {
    if (i < 0 || i >= tiles_.size() || !fresh) return;
    QWidget* old = tiles_[i];
    auto* grid = static_cast<QGridLayout*>(layout());
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    const int at = grid->indexOf(old);
    // The position has to be read before removeWidget, which drops the item that holds it.
    if (at >= 0) grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    fresh->setParent(this);
    tiles_[i] = fresh;
    if (at >= 0) {
        grid->removeWidget(old);
        grid->addWidget(fresh, row, column, rowSpan, columnSpan);
    }
    delete old;
    // A child added to a parent that is already visible starts hidden, so it is shown here without
    // waiting for the layout.
    if (isVisible()) fresh->show();
}

void KpiFold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void KpiFold::arrange(int width) {
    const int n = int(tiles_.size());
    // Tiles per row for each row.
    QList<int> perRow;
    // Narrow always pairs the tiles, whatever the width: five tiles give rows of 2, 2 and 2, the
    // last with one tile on the left half. Otherwise five or more tiles fold to three and the rest
    // below 900 px, and at exactly 900 they share one row.
    if (narrow_) {
        for (int i = 0; i < n; i += 2) perRow << 2;
    } else if (width >= 0 && width < 900 && n >= 5) {
        perRow << 3 << (n - 3);
    } else {
        perRow << n;
    }
    // Names the arrangement rather than the width, so the many resizes of a window drag rebuild
    // the grid only when the fold itself changes.
    const int key = narrow_ ? -1 : (width >= 0 && width < 900 && n >= 5 ? 1 : 0);
    if (key == arrangedFor_) return;
    arrangedFor_ = key;
    auto* grid = static_cast<QGridLayout*>(layout());
    for (QWidget* tile : tiles_) grid->removeWidget(tile);
    // A QGridLayout never gives up columns it once had. Going from the six columns of a 3 and 2
    // fold to one row of five, the sixth would keep its stretch and leave an empty band on the
    // right.
    for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnStretch(c, 0);
    const int gap = narrow_ ? 10 : 12;
    grid->setHorizontalSpacing(gap);
    grid->setVerticalSpacing(gap);
    // Every row shares the width equally: the grid has the least common
    // multiple of the rows' counts as its columns.
    int columns = 1;
    // For rows of 3 and 2 this gives 6 columns, so the tiles span 2 and 3 columns; rows of 3 and 4
    // give 12, with spans of 4 and 3.
    for (int k : perRow) columns = std::lcm(columns, std::max(1, k));
    int at = 0;
    for (int r = 0; r < perRow.size(); ++r) {
        const int k = perRow[r];
        const int span = columns / k;
        // at runs on across the rows, and its check ends a last row that has fewer tiles than
        // places.
        for (int i = 0; i < k && at < n; ++i, ++at) grid->addWidget(tiles_[at], r, i * span, 1, span);
    }
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    rows_ = int(perRow.size());
}

// ---- KpiRowSkeleton ----

KpiRowSkeleton::KpiRowSkeleton(bool compact, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.kpi.skeleton"));
    QList<QWidget*> tiles;
    const auto tile = [](const QString& label, QWidget* extra = nullptr) {
        Kpi::Params p;
        p.label = label;
        p.skeleton = true;
        p.extra = extra;
        return new Kpi(p);
    };
    tiles << tile(QStringLiteral("This hour"));
    tiles << tile(QStringLiteral("Shift BCM so far"), new SkeletonBox({std::nullopt, 1.0, 8, 4, false}));
    tiles << tile(QStringLiteral("Against plan"));
    // Compact drops this tile, which leaves four for two full rows of two; the wide row has five,
    // enough for KpiFold to fold it below 900 px.
    if (!compact) tiles << tile(QStringLiteral("Loads this shift"));
    tiles << tile(QStringLiteral("Hours of the shift"));
    tiles_ = int(tiles.size());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new KpiFold(tiles, compact));
}

}  // namespace qrd
