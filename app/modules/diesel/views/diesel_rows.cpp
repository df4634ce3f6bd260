/*
 * Builds and paints the rows and cards of the diesel page: fills as cards or as grid lines with
 * their header, received and voided movements, the requisition chip and the holder card. The
 * constructors read their data and create the child labels, while the paint events draw only the
 * ground, frame and stripes behind them. The two therefore share measures: the gap left under a
 * card in the margins is the one its paint event leaves out. Grid header and grid rows likewise
 * take the same stripe, cell padding and column widths, so their columns line up. Child object
 * names are built from the row's own, which has to be set first.
 */
#include "app/modules/diesel/views/diesel_rows.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/icons/app_icons.h"
#include "app/components/icons/machine_glyph.h"
#include "app/components/shell/shell_icons.h"
#include "app/modules/diesel/controllers/diesel_controller.h"
#include "app/modules/diesel/diesel_entry_rules.h"
#include "app/core/diesel_figures.h"
#include "app/modules/diesel/diesel_page_rules.h"
#include "app/components/cards/diesel_tank_gauge.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

using diesel_entry_rules::dieselNumber;

// The local way to make a styled label. With elide the text is shortened when the space runs out,
// which suits names of unknown length in a tight row.
QLabel* textLabel(const QString& value, const TextStyle& style, const QColor& color, QWidget* parent, bool elide = false) {
    QLabel* label = elide ? new ElidedLabel(value, parent) : new QLabel(value, parent);
    AppTheme::styleText(label, style, color);
    return label;
}

}  // namespace

// All names but "fuel" go straight to the shell's icons.
QIcon dieselIcon(const QString& name, int size, const QColor& color) {
    if (name != QStringLiteral("fuel")) return shellIcon(name, size, color);
    // The fuel pump is the diesel destination's own drawing.
    QIcon icon;
    // Draws the picture for normal and for double-density screens, so it stays sharp on both. A
    // picture that fails to render is left out; if both fail, the icon is empty and takes its
    // space without showing anything.
    for (qreal dpr : {1.0, 2.0}) {
        const QImage image = renderTintedIcon(QStringLiteral("assets/icons/nav/diesel.svg"), size, color, dpr);
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

namespace {

// The set size holds the icon's place in a row even when the pixmap is empty.
QLabel* iconLabel(const QString& name, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(dieselIcon(name, size, color).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// Works as a pair with numberOr: a missing figure becomes empty text there and "--" here, while a
// real 0 is still shown as a number.
QString orDashes(const QString& value) { return value.isEmpty() ? QStringLiteral("--") : value; }
QString numberOr(const std::optional<double>& value) { return value ? dieselNumber(*value) : QString(); }

}  // namespace

// The label maker shared with the panel. The parent may be null, as it is for the panel's rail
// labels, and the layout that takes the label then gives it one.
QLabel* dieselText(const QString& value, const TextStyle& style, const QColor& color, QWidget* parent, bool wrap) {
    auto* label = new QLabel(value, parent);
    label->setWordWrap(wrap);
    AppTheme::styleText(label, style, color);
    return label;
}

QString dieselClock(const Instant& at) { return downtime_bits::hhmm(at.toLocal()); }

// Gives empty text when neither meter is known, which lets card() drop the part altogether. With
// one known, the other side shows "--", so a lone figure still tells whether it is the before or
// the after.
QString dieselMeters(const std::optional<double>& before, const std::optional<double>& after) {
    if (!before && !after) return {};
    return (before ? dieselNumber(*before) : QStringLiteral("--")) + QStringLiteral(" → ") +
           (after ? dieselNumber(*after) : QStringLiteral("--"));
}

// ---- fill row ---------------------------------------------------------------------------

DieselFillRow::DieselFillRow(DieselController& controller, Params params, QWidget* parent)
    : QWidget(parent), controller_(controller), params_(std::move(params)) {
    // Taken from params_ and not from the params argument, which was moved from just above. The
    // reference stays good for as long as the row keeps params_.
    const DieselMovement& m = params_.movement;
    // Set before the children are built, because card(), gridCells() and the bands below start
    // their names with it.
    setObjectName(QStringLiteral("diesel.fill.") + m.id);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // These marks are read before the body is built: card() and gridCells() look at queued_ to
    // place the upload icon, and painting uses highlighted_ and flagged_.
    queued_ = controller_.isQueued(m.id);
    refused_ = controller_.isRefused(m.id);
    highlighted_ = controller_.shownCheck() == m.id;
    const QList<DieselFlag> flags = controller_.flagsFor(m.id);
    flagged_ = !flags.isEmpty();

    auto* outer = new QVBoxLayout(this);
    // The left margin leaves room for the flag stripe. A grid line needs one more pixel, at the
    // top, for its rule; a card needs one at the right and the bottom for its frame.
    outer->setContentsMargins(kStripe, params_.wide ? 1 : 0, params_.wide ? 0 : 1, params_.wide ? 0 : 1);
    outer->setSpacing(0);
    outer->addWidget(params_.wide ? gridCells() : card());
    const auto& colors = AppThemeContext::appColors(this);
    const auto& scheme = AppThemeContext::scheme(this);
    int i = 0;
    // One band for each flag, in the controller's order, named from .flag.0 upwards. The texts are
    // also kept in bands_.
    for (const DieselFlag& flag : flags) {
        bands_ << flag.text;
        outer->addWidget(band(objectName() + QStringLiteral(".flag.") + QString::number(i++), QStringLiteral("warning"),
                              flag.text, colors.warnContainer, colors.onWarnContainer));
    }
    if (refused_) {
        // Whether onVoid was given stands for the right to void here. With it the text tells the
        // user to do so; without it, who can.
        const QString why = params_.onVoid
                                ? QStringLiteral("Not accepted by the server. Void it and file it again.")
                                : QStringLiteral("Not accepted by the server. Someone with capture rights on the "
                                                 "current shift can void it and file it again.");
        bands_ << why;
        outer->addWidget(band(objectName() + QStringLiteral(".refused"), QStringLiteral("cloud_off"), why,
                              scheme.errorContainer, colors.danger));
    }
    // These margins add to those of the layout and make the 8 pixel gap between cards, which
    // paintEvent leaves unpainted. Grid lines follow one another without a gap.
    if (!params_.wide) setContentsMargins(0, 0, 0, 8);
}

// The highlight of the check being shown wins over the normal ground. A grid line has no ground of
// its own and lets the one behind it show.
QColor DieselFillRow::background() const {
    if (highlighted_) return AppThemeContext::appColors(this).infoContainer;
    return params_.wide ? QColor(Qt::transparent) : AppThemeContext::scheme(this).surfaceContainer;
}

void DieselFillRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& scheme = AppThemeContext::scheme(this);
    const auto& colors = AppThemeContext::appColors(this);
    // The half pixel puts the one-pixel pen on whole pixels, so the line is sharp. On a card the
    // bottom goes up by 8.5: in a row 100 high the frame ends at 91.5, its line fills 91 to 92,
    // and the gap of 8 stays free.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, params_.wide ? -0.5 : -8.5);
    QPainterPath clip;
    if (params_.wide) clip.addRect(box);
    else clip.addRoundedRect(box, 12, 12);
    p.fillPath(clip, background());
    // The clip makes the stripe follow a card's rounded corners. It is lifted before the outline
    // is drawn, or the outer half of that line would be cut off.
    p.save();
    p.setClipPath(clip);
    if (flagged_) p.fillRect(QRectF(box.left(), box.top(), kStripe, box.height()), colors.info);
    p.restore();
    p.setPen(QPen(scheme.outlineVariant, 1));
    // A grid line draws only its top rule; the next line's rule closes it below.
    if (params_.wide) p.drawLine(box.topLeft(), box.topRight());
    else p.drawPath(clip);
}

QWidget* DieselFillRow::band(const QString& key, const QString& icon, const QString& value, const QColor& fill,
                             const QColor& ink) {
    auto* strip = new QWidget(this);
    strip->setObjectName(key);
    AppTheme::setSurface(strip, {.fill = fill, .border = {}});
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(12, 6, 12, 6);
    h->setSpacing(8);
    // The warning icon has a stronger colour than the text beside it; other icons take the ink of
    // the text.
    const QColor iconColor = icon == QStringLiteral("warning") ? AppThemeContext::appColors(this).warn : ink;
    h->addWidget(iconLabel(icon, 16, iconColor, strip), 0, Qt::AlignTop);
    auto* label = textLabel(value, AppThemeContext::of(this).textTheme.bodySmall, ink, strip);
    label->setWordWrap(true);
    h->addWidget(label, 1);
    return strip;
}

// The narrow form of a fill: a title line with target, litres and time, up to two lines of
// details, and a menu when there is something to do. Parts without a value are dropped, not dashed
// as in the grid.
QWidget* DieselFillRow::card() {
    const DieselMovement& m = params_.movement;
    const auto& tt = AppThemeContext::of(this).textTheme;
    const auto& scheme = AppThemeContext::scheme(this);
    const auto& colors = AppThemeContext::appColors(this);
    // Only an issue goes into a machine, so other kinds are not looked up. It can also stay empty
    // when the controller does not know the id; the glyph and the machine's details are then left
    // out.
    const std::optional<Machine> machine =
        m.kind == DieselMoveKind::issue && m.toMachineId ? controller_.machine(*m.toMachineId) : std::nullopt;

    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(14, 10, 6, 10);
    row->setSpacing(8);
    auto* v = new QVBoxLayout;
    v->setSpacing(4);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    if (machine) title->addWidget(new MachineGlyph(machine->machineClass, 16, scheme.onSurfaceVariant, body));
    auto* target = textLabel(controller_.targetLabel(m), tt.titleSmall, scheme.onSurface, body, true);
    target->setObjectName(objectName() + QStringLiteral(".target"));
    // The target takes the spare width and is the part that gets shortened, so litres, upload mark
    // and time keep theirs.
    title->addWidget(target, 1);
    auto* litres = textLabel(dieselNumber(m.litres) + QStringLiteral(" L"), tt.titleSmall, scheme.onSurface, body);
    // Read back after styling, so that only the weight changes and the size and family stay.
    QFont bold = litres->font();
    bold.setWeight(QFont::Bold);
    litres->setFont(bold);
    title->addWidget(litres);
    title->addStretch(0);
    if (queued_) {
        auto* icon = iconLabel(QStringLiteral("cloud_upload"), 13, colors.warn, body);
        icon->setObjectName(objectName() + QStringLiteral(".queued"));
        icon->setToolTip(QStringLiteral("On this device, waiting to go up"));
        title->addWidget(icon);
    }
    title->addWidget(textLabel(dieselClock(m.issuedAt), tt.bodySmall, scheme.onSurfaceVariant, body));
    v->addLayout(title);

    // What happened at the pump: meters, driver and kind of work. Present parts are joined with
    // dots, and with none of them the line is not made.
    QStringList first;
    if (const QString meters = dieselMeters(m.meterBefore, m.meterAfter); !meters.isEmpty()) first << meters;
    if (m.driverName && !m.driverName->isEmpty()) first << *m.driverName;
    if (m.workType && !m.workType->isEmpty()) first << *m.workType;
    if (!first.isEmpty()) {
        auto* line = textLabel(first.join(QStringLiteral(" · ")), tt.bodySmall, scheme.onSurface, body);
        line->setObjectName(objectName() + QStringLiteral(".detail"));
        v->addWidget(line);
    }
    // What is known of the machine: class, contractor and registration come from its record, but
    // the hour or odometer reading from the movement, so it can appear without a machine.
    QStringList second;
    if (machine) {
        second << diesel_figures::classLabel(machine->machineClass);
        if (machine->contractor && !machine->contractor->isEmpty()) second << *machine->contractor;
        if (machine->registrationNo && !machine->registrationNo->isEmpty()) second << *machine->registrationNo;
    }
    if (m.machineReading) second << QStringLiteral("Hr/odo ") + dieselNumber(*m.machineReading);
    if (!second.isEmpty()) {
        auto* line = textLabel(second.join(QStringLiteral(" · ")), tt.bodySmall, scheme.onSurfaceVariant, body);
        line->setObjectName(objectName() + QStringLiteral(".more"));
        line->setWordWrap(true);
        // Holds the wrapped text to two lines, with 2 pixels to spare. At a line spacing of 16
        // that is 34 pixels, and a third line is cut.
        line->setMaximumHeight(line->fontMetrics().lineSpacing() * 2 + 2);
        v->addWidget(line);
    }
    row->addLayout(v, 1);

    // The callbacks decide what is offered: with neither given there is no menu button at all.
    if (params_.onVoid || params_.onRefile) {
        auto* menuButton = new QToolButton(body);
        menuButton->setObjectName(objectName() + QStringLiteral(".menu"));
        menuButton->setToolTip(QStringLiteral("More"));
        menuButton->setAccessibleName(QStringLiteral("More"));
        menuButton->setIcon(shellIcon(QStringLiteral("more"), 18, scheme.onSurfaceVariant));
        menuButton->setAutoRaise(true);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setFixedSize(40, 40);
        // The button is made the parent because setMenu does not take ownership of the menu.
        auto* menu = new QMenu(menuButton);
        if (params_.onRefile) {
            QAction* refile = menu->addAction(QStringLiteral("Void and file again"));
            refile->setObjectName(objectName() + QStringLiteral(".refile"));
            refile->setData(QStringLiteral("refile"));
            // The lambda carries its own copy of the callback and does not reach into params_,
            // which matters if the callback leads to this row being taken away.
            connect(refile, &QAction::triggered, this, [action = params_.onRefile] { action(); });
        }
        if (params_.onVoid) {
            QAction* voidIt = menu->addAction(shellIcon(QStringLiteral("block"), 16, colors.danger),
                                              QStringLiteral("Void this fill"));
            voidIt->setObjectName(objectName() + QStringLiteral(".void"));
            voidIt->setData(QStringLiteral("void"));
            connect(voidIt, &QAction::triggered, this, [action = params_.onVoid] { action(); });
        }
        menuButton->setMenu(menu);
        row->addWidget(menuButton, 0, Qt::AlignTop);
    }
    return body;
}

// The wide form of a fill: one line of cells numbered 0 to 10. The numbers index both the columns
// of dieselCols() and the widths, so a change in the order of columns has to be made here too. A
// missing value still gets its cell, which keeps those after it in place.
QWidget* DieselFillRow::gridCells() {
    const DieselMovement& m = params_.movement;
    const auto& tt = AppThemeContext::of(this).textTheme;
    const auto& styles = AppThemeContext::appText(this);
    const auto& scheme = AppThemeContext::scheme(this);
    const auto& colors = AppThemeContext::appColors(this);
    const std::optional<Machine> machine =
        m.kind == DieselMoveKind::issue && m.toMachineId ? controller_.machine(*m.toMachineId) : std::nullopt;
    const QList<DieselCol>& cols = dieselCols();
    QList<double> widths = params_.widths;
    // A list that does not match the columns is dropped whole and worked out again for the
    // smallest grid. This also keeps widths[i] in range in the cells below.
    if (widths.size() != cols.size()) widths = dieselColWidths(kDieselGridMin);

    auto* body = new QWidget(this);
    body->setFixedHeight(kGridHeight);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Adds the next box to the line, so calls have to come in column order. Widths are rounded as
    // in the header: 71.5 becomes 72 in both. Null content gives an empty box of the full column
    // width.
    const auto cell = [&](int i, QWidget* content) {
        auto* box = new QWidget(body);
        box->setObjectName(objectName() + QStringLiteral(".cell.") + QString::number(i));
        box->setFixedWidth(int(std::round(widths[i])));
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(kCellLead, 0, kCellTrail, 0);
        h->setSpacing(4);
        if (content) h->addWidget(content, 1);
        row->addWidget(box);
        return box;
    };
    // A cell with a single text. Numeric columns go right, so that digits stand under each other,
    // and the text property repeats what the label holds.
    const auto plain = [&](int i, const QString& value, bool figure = false) {
        auto* label = textLabel(orDashes(value), figure ? styles.cellFigure : tt.bodyMedium, scheme.onSurface, body, true);
        label->setAlignment((cols[i].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        cell(i, label)->setProperty("text", label->text());
    };
    // A cell with an optional glyph and a smaller second line. Equal stretches above and below
    // centre it; when the second text is empty its label is not made, so the first line sits in
    // the middle alone. The text property has the first line only.
    const auto twoLines = [&](int i, QWidget* lead, const QString& top, const QString& under) {
        auto* box = new QWidget(body);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        if (lead) h->addWidget(lead);
        auto* v = new QVBoxLayout;
        v->setSpacing(0);
        v->addStretch(1);
        v->addWidget(textLabel(orDashes(top), tt.bodyMedium, scheme.onSurface, box, true));
        if (!under.isEmpty()) v->addWidget(textLabel(under, tt.labelSmall, scheme.onSurfaceVariant, box, true));
        v->addStretch(1);
        h->addLayout(v, 1);
        cell(i, box)->setProperty("text", orDashes(top));
    };

    // TIME, with the queued mark under it (the column is too narrow for both on one line)
    {
        auto* box = new QWidget(body);
        auto* h = new QVBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        h->addStretch(1);
        h->addWidget(textLabel(dieselClock(m.issuedAt), styles.cellFigure, scheme.onSurface, box));
        if (queued_) {
            auto* icon = iconLabel(QStringLiteral("cloud_upload"), 12, colors.warn, box);
            icon->setObjectName(objectName() + QStringLiteral(".queued"));
            h->addWidget(icon);
        }
        h->addStretch(1);
        // The tooltip carries what has no column: who filed the fill, if that name is known, and
        // what the upload mark means.
        QStringList tip;
        if (const QString name = controller_.personName(m.capturedBy); !name.isEmpty())
            tip << QStringLiteral("Filed by ") + name;
        if (queued_) tip << QStringLiteral("On this device, waiting to go up");
        box->setToolTip(tip.join(QStringLiteral(" · ")));
        cell(0, box)->setProperty("text", dieselClock(m.issuedAt));
    }
    // FLEET / REG
    twoLines(1, machine ? new MachineGlyph(machine->machineClass, 16, scheme.onSurfaceVariant, body) : nullptr,
             controller_.targetLabel(m), machine ? machine->registrationNo.value_or(QString()) : QString());
    // TYPE, COMPANY
    plain(2, machine ? diesel_figures::classLabel(machine->machineClass) : QString());
    plain(3, machine ? machine->contractor.value_or(QString()) : QString());
    // HR/ODO
    plain(4, numberOr(m.machineReading), true);
    // WORK
    plain(5, m.workType.value_or(QString()));
    // BEFORE, AFTER
    plain(6, numberOr(m.meterBefore), true);
    plain(7, numberOr(m.meterAfter), true);
    // LITRES
    {
        // Not made through plain() because this figure is bold and is not to be shortened.
        auto* label = textLabel(dieselNumber(m.litres), styles.cellFigure, scheme.onSurface, body);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = label->font();
        bold.setWeight(QFont::Bold);
        label->setFont(bold);
        cell(8, label)->setProperty("text", label->text());
    }
    // DRIVER
    twoLines(9, nullptr, m.driverName.value_or(QString()), m.driverCoyNo.value_or(QString()));
    // actions
    QList<QWidget*> actions;
    // The same callbacks and name endings as in the card's menu, here as icons in the line. Refile
    // comes before void in both.
    if (params_.onRefile) {
        auto* refile = new GridIconAction(shellIcon(QStringLiteral("edit"), 18, scheme.onSurfaceVariant),
                                          QStringLiteral("Void and file again"), params_.onRefile);
        refile->setObjectName(objectName() + QStringLiteral(".refile"));
        actions << refile;
    }
    if (params_.onVoid) {
        auto* voidIt = new GridIconAction(shellIcon(QStringLiteral("block"), 18, colors.danger),
                                          QStringLiteral("Void this fill"), params_.onVoid, colors.danger);
        voidIt->setObjectName(objectName() + QStringLiteral(".void"));
        actions << voidIt;
    }
    // The cell is added even when no action is allowed, so that rows with and without rights have
    // the same width.
    QWidget* actionCell = cell(10, actions.isEmpty() ? nullptr : new GridRowActions(actions, body));
    // Replaces the usual cell padding, which would take room from the icons; 4 pixels stay at the
    // right.
    actionCell->layout()->setContentsMargins(0, 0, 4, 0);
    row->addStretch(1);
    return body;
}

// ---- grid header ------------------------------------------------------------------------

DieselGridHeader::DieselGridHeader(const QList<double>& widths, QWidget* parent) : QWidget(parent) {
    // Builds one label for each column of dieselCols(), in the same order as the cells of a row.
    setObjectName(QStringLiteral("diesel.gridHeader"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    // The same left margin as a row leaves for its flag stripe. Without it the labels would stand
    // that far to the left of their columns.
    row->setContentsMargins(DieselFillRow::kStripe, 0, 0, 0);
    row->setSpacing(0);
    const QList<DieselCol>& cols = dieselCols();
    for (int i = 0; i < cols.size(); ++i) {
        auto* label = new GridHeader(cols[i].label, this);
        label->setContentsMargins(DieselFillRow::kCellLead, 0, DieselFillRow::kCellTrail, 0);
        label->setObjectName(QStringLiteral("diesel.gridHeader.") + QString::number(i));
        label->setAlignment((cols[i].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        // A list that is too short falls back column by column: with 5 widths, columns 0 to 4 use
        // them and those from 5 on their minimum. Rows drop such a list whole instead, so header
        // and rows need the same full list to line up.
        label->setFixedWidth(int(std::round(i < widths.size() ? widths[i] : cols[i].minWidth)));
        row->addWidget(label);
    }
    row->addStretch(1);
}

void DieselGridHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppThemeContext::scheme(this).surfaceContainerHigh);
}

// ---- received and voided ------------------------------------------------------------------

DieselReceivedRow::DieselReceivedRow(const DieselMovement& movement, const QString& fromCode, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("diesel.received.") + movement.id);
    // The three texts go in with one call, so a percent sign inside the code of the sender is left
    // as it is and not taken for a place to fill.
    text_ = QStringLiteral("Received %1 L from %2 · %3")
                .arg(diesel_entry_rules::dieselNumber(movement.litres), fromCode, dieselClock(movement.issuedAt));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(8);
    h->addWidget(iconLabel(QStringLiteral("arrow_down_left"), 18, AppThemeContext::appColors(this).positive, this));
    h->addWidget(textLabel(text_, AppThemeContext::of(this).textTheme.bodyMedium, AppThemeContext::scheme(this).onSurface,
                      this, true),
                 1);
    // The gap below the card; paintEvent ends the frame 8.5 pixels above the bottom to match it.
    setContentsMargins(0, 0, 0, 8);
}

void DieselReceivedRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = AppThemeContext::scheme(this);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surfaceContainer);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -8.5), 12, 12);
}

// Shows a movement that no longer counts: the struck-out line says what it was, and the line below
// why, by whom and when it ended. The caller supplies the label and the name, so the row needs no
// controller.
DieselVoidedRow::DieselVoidedRow(const DieselMovement& movement, const QString& label, const QString& filedBy,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("diesel.voided.") + movement.id);
    line_ = label + QStringLiteral(" · ") + diesel_entry_rules::dieselNumber(movement.litres) + QStringLiteral(" L · ") +
            dieselClock(movement.issuedAt);
    // Starts from "Voided", so the line is never empty. A reason of spaces only is dropped like a
    // missing one, and so are an empty name and a missing date.
    QStringList detail{QStringLiteral("Voided")};
    if (movement.endReason && !movement.endReason->trimmed().isEmpty()) detail << movement.endReason->trimmed();
    if (!filedBy.isEmpty()) detail << filedBy;
    if (movement.endDate) detail << downtime_bits::stampOf(movement.endDate->toLocal());
    detail_ = detail.join(QStringLiteral(" · "));

    const auto& s = AppThemeContext::scheme(this);
    const auto& tt = AppThemeContext::of(this).textTheme;
    auto* v = new QVBoxLayout(this);
    // The bottom margin is 10 of padding plus the 8 pixel gap to the next card; here the gap is
    // part of the layout and not of the widget's margins.
    v->setContentsMargins(14, 10, 14, 18);
    v->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new TagChip(QStringLiteral("VOIDED"), {s.surfaceContainerHighest, s.onSurfaceVariant, {}, false}, this));
    auto* struck = textLabel(line_, tt.bodyMedium, s.onSurfaceVariant, this, true);
    // Taken after styling, so the strike-out is added to the row's font and does not replace it.
    QFont f = struck->font();
    f.setStrikeOut(true);
    struck->setFont(f);
    struck->setObjectName(objectName() + QStringLiteral(".line"));
    head->addWidget(struck, 1);
    v->addLayout(head);
    auto* under = textLabel(detail_, tt.bodySmall, s.onSurfaceVariant, this);
    under->setWordWrap(true);
    under->setObjectName(objectName() + QStringLiteral(".detail"));
    v->addWidget(under);
}

void DieselVoidedRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With no outline to keep sharp, the ground needs no half-pixel inset. It ends exactly 8
    // pixels above the bottom, where the gap begins.
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::scheme(this).surfaceContainerHigh);
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -8), 12, 12);
}

// ---- requisition chip ---------------------------------------------------------------------

DieselReqChip::DieselReqChip(const std::optional<DieselSheet>& sheet, bool inCard, QWidget* parent) : QWidget(parent) {
    // Shows one of three states: no sheet, a sheet that has no number yet, or the number. Inside a
    // holder card the chip gets no object name, since several cards would otherwise repeat it;
    // outside, the pending state has a name of its own.
    const auto& s = AppThemeContext::scheme(this);
    const auto& colors = AppThemeContext::appColors(this);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    if (!sheet) {
        text_ = QStringLiteral("No sheet yet");
        // Within a card, plain muted text is enough for a sheet that does not exist; a chip is
        // kept for use outside.
        if (inCard) h->addWidget(textLabel(text_, AppThemeContext::of(this).textTheme.bodySmall, s.onSurfaceVariant, this));
        else {
            h->addWidget(new TagChip(text_, {}, this));
            setObjectName(QStringLiteral("diesel.req"));
        }
    } else if (!sheet->requisitionNo) {
        // The sheet is there but has no number, because the server gives it. The tooltip says so.
        text_ = QStringLiteral("REQ PENDING");
        h->addWidget(new TagChip(text_, {colors.warnContainer, colors.onWarnContainer, {}, false}, this));
        setToolTip(QStringLiteral("Numbered when this sheet reaches the server."));
        if (!inCard) setObjectName(QStringLiteral("diesel.req.pending"));
    } else {
        text_ = QStringLiteral("REQ ") + QString::number(*sheet->requisitionNo);
        QColor tint = colors.ink;
        // The ground is the ink colour at 12 percent, so it follows the theme together with the
        // text.
        tint.setAlphaF(0.12);
        auto* label = textLabel(text_, AppThemeContext::appText(this).chip, colors.ink, this);
        QFont bold = label->font();
        bold.setWeight(QFont::Bold);
        label->setFont(bold);
        label->setContentsMargins(8, 3, 8, 3);
        AppTheme::setSurface(label, {.fill = tint, .border = {}, .radius = 6});
        h->addWidget(label);
        if (!inCard) setObjectName(QStringLiteral("diesel.req"));
    }
    // Takes the spare width, which keeps the chip at the left at its own size.
    h->addStretch(1);
}

// ---- holder card --------------------------------------------------------------------------

DieselHolderCard::DieselHolderCard(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
    // Refers to params_, as the argument was moved from. Painting and key handling go on using the
    // same params_ later.
    const DieselHolder& holder = params_.holder;
    const QString key = holder.key();
    setObjectName(QStringLiteral("diesel.holder.") + key);
    setFixedWidth(params_.width);
    // Makes the card work like a button from the keyboard: it can be reached with Tab,
    // keyPressEvent answers the keys and paintEvent shows the focus.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(holder.code() + QLatin1Char(' ') + holder.name());
    // Tells a screen reader what the border and the tick show to the eye.
    setAccessibleDescription(params_.selected ? QStringLiteral("selected") : QString());
    setProperty("selected", params_.selected);

    const auto& s = AppThemeContext::scheme(this);
    const auto& colors = AppThemeContext::appColors(this);
    const auto& tt = AppThemeContext::of(this).textTheme;
    const auto& styles = AppThemeContext::appText(this);
    const QColor muted = s.onSurfaceVariant;
    const std::optional<double> capacity = holder.capacityL();
    const HolderStock& stock = params_.stock;

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    const QColor headInk = params_.selected ? colors.ink : muted;
    if (holder.machine) head->addWidget(new MachineGlyph(holder.machine->machineClass, 18, headInk, this));
    else head->addWidget(iconLabel(QStringLiteral("fuel"), 18, headInk, this));
    head->addWidget(textLabel(holder.code(), tt.titleSmall, s.onSurface, this));
    head->addWidget(textLabel(QStringLiteral("· ") + holder.name(), tt.bodySmall, muted, this, true), 1);
    if (params_.selected) {
        auto* tick = iconLabel(QStringLiteral("check_circle"), 18, colors.ink, this);
        tick->setObjectName(objectName() + QStringLiteral(".tick"));
        head->addWidget(tick);
    }
    v->addLayout(head);

    // Without a book figure there is nothing to measure against, so the card asks for a dip. A
    // book of 0 is a figure and goes to the other branch.
    if (!stock.bookL) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* chip = new TagChip(QStringLiteral("No dip yet"), {}, this);
        chip->setObjectName(objectName() + QStringLiteral(".noDip"));
        line->addWidget(chip);
        line->addWidget(textLabel(QStringLiteral("Dip to start the book"), tt.bodySmall, muted, this, true), 1);
        v->addLayout(line);
    } else {
        const double book = *stock.bookL;
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* figures = new QVBoxLayout;
        figures->setSpacing(2);
        auto* amount = new QHBoxLayout;
        amount->setSpacing(4);
        // The book can fall below zero when more was given out than it held; the figure then turns
        // to the danger colour, and the danger property says the same.
        auto* big = textLabel(diesel_entry_rules::dieselNumber(book), styles.kpiFigure, book < 0 ? colors.danger : s.onSurface,
                         this);
        big->setObjectName(objectName() + QStringLiteral(".stock"));
        big->setProperty("danger", book < 0);
        amount->addWidget(big, 0, Qt::AlignBottom);
        const QString unit = capacity ? QStringLiteral("/ ") + diesel_entry_rules::dieselNumber(*capacity) +
                                            QStringLiteral(" L")
                                      : QStringLiteral("L");
        auto* unitLabel = textLabel(unit, tt.bodySmall, muted, this, true);
        unitLabel->setObjectName(objectName() + QStringLiteral(".unit"));
        amount->addWidget(unitLabel, 1, Qt::AlignBottom);
        figures->addLayout(amount);
        // A capacity of zero or none would leave nothing to divide by, so the percentage here and
        // the gauge below are both left out. The litres are still shown.
        if (capacity && *capacity > 0) {
            const diesel_page::PercentFull pct = diesel_page::percentFull(book, *capacity);
            auto* pctLabel = textLabel(pct.text, tt.bodySmall, pct.warns ? colors.onWarnContainer : muted, this);
            pctLabel->setObjectName(objectName() + QStringLiteral(".pct"));
            pctLabel->setProperty("warns", pct.warns);
            figures->addWidget(pctLabel);
        }
        figures->addStretch(1);
        line->addLayout(figures, 1);
        if (capacity && *capacity > 0) {
            DieselTankGauge::Params g;
            // Both levels are shares of the capacity: a book of 3000 in a tank of 4000 gives 0.75,
            // a dip of 3200 gives 0.8. Nothing is clamped here, so a book of 4200 passes on 1.05
            // and a negative one a negative share.
            g.fraction = book / *capacity;
            if (stock.dipL) g.dipFraction = *stock.dipL / *capacity;
            g.stockL = book;
            g.capacityL = *capacity;
            g.lastDipL = stock.dipL;
            auto* gauge = new DieselTankGauge(g, this);
            gauge->setObjectName(objectName() + QStringLiteral(".gauge"));
            line->addWidget(gauge);
        }
        v->addLayout(line);
    }

    if (stock.dipAt) {
        const Instant local = stock.dipAt->toLocal();
        // A dip from before this shift is stale: for a start at 06:00, one at 05:40 is and one at
        // 06:00 is not. A stale dip shows a fuller stamp in the warning ink, because the hour
        // alone would look like today's. Without a valid shift start no dip counts as stale.
        const bool stale = params_.shiftStart.isValid() && local.toQDateTime() < params_.shiftStart;
        const QString when = stale ? downtime_bits::stampOf(local) : downtime_bits::hhmm(local);
        const QString dip = stock.dipL ? diesel_entry_rules::dieselNumber(*stock.dipL) : QStringLiteral("--");
        // The true minus sign, which matches the plus before the litres in better than a hyphen.
        const QString minus = QString(QChar(0x2212));
        const QString rest = QStringLiteral(" · +%1 in · %2%3 out")
                                 .arg(diesel_entry_rules::dieselNumber(stock.inL), minus,
                                      diesel_entry_rules::dieselNumber(stock.outL));
        // Markup is used so that the time alone can be coloured. The pieces put around it are
        // escaped, so a character such as < in them shows as text.
        const QString whenHtml = stale ? QStringLiteral("<span style=\"color:%1; font-weight:600\">%2</span>")
                                             .arg(colors.onWarnContainer.name(), when.toHtmlEscaped())
                                       : when.toHtmlEscaped();
        auto* line = textLabel(QStringLiteral("Dip ") + dip.toHtmlEscaped() + QStringLiteral(" · ") + whenHtml +
                              rest.toHtmlEscaped(),
                          tt.bodySmall, muted, this);
        line->setTextFormat(Qt::RichText);
        line->setWordWrap(true);
        line->setObjectName(objectName() + QStringLiteral(".dip"));
        line->setProperty("stale", stale);
        // Keeps the same line without markup, for reading it back as it appears.
        line->setProperty("plain", QStringLiteral("Dip ") + dip + QStringLiteral(" · ") + when + rest);
        v->addWidget(line);
    }
    // Shown only when there is a difference worked out between dip and book; a difference of zero
    // still counts as one.
    if (stock.varianceL) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(textLabel(QStringLiteral("Dip against book "), tt.bodySmall, muted, this));
        auto* cell = new VarianceCell(*stock.varianceL, QStringLiteral("L"), false, this);
        cell->setObjectName(objectName() + QStringLiteral(".variance"));
        line->addWidget(cell);
        line->addStretch(1);
        v->addLayout(line);
    }
    // Pushes the foot to the bottom edge when the card is given more height than its content
    // needs, as beside a taller card.
    v->addStretch(1);
    auto* foot = new QHBoxLayout;
    foot->setSpacing(6);
    foot->addWidget(new DieselReqChip(params_.sheet, true, this));
    foot->addStretch(1);
    // With no checks there is neither dot nor text, and the foot holds only the requisition.
    if (params_.checks > 0) {
        foot->addWidget(new Dot(8, colors.warn, this));
        auto* checks = textLabel(diesel_page::checksText(params_.checks), tt.labelMedium, colors.onWarnContainer, this);
        QFont semi = checks->font();
        semi.setWeight(QFont::DemiBold);
        checks->setFont(semi);
        checks->setObjectName(objectName() + QStringLiteral(".checks"));
        foot->addWidget(checks);
    }
    v->addLayout(foot);
}

// Paints the card under its labels. The frame is moved in by half the pen, 1 pixel when selected
// and 0.5 otherwise, so the thicker line stays within the widget and is not cut at the edge.
void DieselHolderCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = AppThemeContext::scheme(this);
    const double pen = params_.selected ? 2 : 1;
    p.setPen(QPen(params_.selected ? AppThemeContext::appColors(this).ink : s.outlineVariant, pen));
    p.setBrush(s.surfaceContainer);
    p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 16, 16);
    // The focus ring lies 3 pixels inside the edge, and its radius is 3 less than the card's, so
    // the two curves run side by side. It is dashed to differ from the solid frame of a selected
    // card.
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 13, 13);
    }
}

// Acts when the left button is let go over the card, so a press can be called off by moving away
// first. Other buttons, and a card without onTap, do nothing here.
void DieselHolderCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && params_.onTap)
        params_.onTap();
    QWidget::mouseReleaseEvent(event);
}

// Enter on either key block and Space act like a click. Without onTap these keys go on to the base
// class, as all others do, so that a parent can use them.
void DieselHolderCard::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        params_.onTap) {
        params_.onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qrd
