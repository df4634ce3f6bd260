/*
 * Shows one loading unit on the hour sheet as a card: a header, an optional target line, optional
 * notices, and a body with either a set-up step or the grid of trucks by hours. The constructor
 * builds the card folded or full. Later takeGroup() brings new data into a full card, remaking
 * only the sections whose keys changed and handing the grid new rows, or answers false when the
 * card can't be kept. A record shared by the cards remembers the last focused control, so a card
 * built again for the same unit can give the keyboard back.
 */
#include "app/modules/logsheet/views/excavator_card.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/common/keyboard_return.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/downtime/resume_dialog.h"
#include "app/components/downtime/stop_notices.h"
#include "app/components/icons/app_icons.h"
#include "app/components/icons/machine_glyph.h"
#include "app/components/shell/shell_menu.h"
#include "app/core/fmt.h"
#include "app/core/perf.h"
#include "app/modules/logsheet/views/capture_flows.h"
#include "app/modules/logsheet/views/card_flows.h"
#include "app/modules/logsheet/views/card_rows.h"
#include "app/modules/logsheet/views/card_rules.h"
#include "app/modules/logsheet/views/card_target.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/logsheet_slots.h"
#include "app/modules/logsheet/views/logsheet_widgets.h"
#include "app/modules/logsheet/views/ruler_keys.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_views::plainLabel;

// The rows of the card's grid and its hour strip.
struct ExcavatorCard::GridParts {
    QList<GridRow> rows;
    // Stays empty on a desktop form, where gridParts() makes no strip.
    GridRow::Make strip;
    // Gathers the hour, loads and notes behind the strip, and is empty when there is no strip.
    QString stripKey;
};

// ---- the selection outline ---------------------------------------------------------

class CardOutline : public QWidget {
public:
    explicit CardOutline(QWidget* parent) : QWidget(parent) {
        // The outline covers the whole card, so without this it would take the clicks meant for
        // the controls beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setOn(bool on) {
        on_ = on;
        setVisible(on);
        // The outline is a sibling of the card's content and has to lie on top of it to be seen.
        raise();
        update();
    }
    bool on() const { return on_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!on_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppThemeContext::scheme(this).onSurface, 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide is centred on its path, so the path is drawn 1 in from the edge: the left
        // stroke then covers 0 to 2 and nothing is clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }

private:
    bool on_ = false;
};

namespace {

// The last control of a card that held the keyboard, so that the card built
// again for the same unit gives it back.
struct LastFocus {
    QString unitId;
    // An object name and not a pointer, because the rebuilt card has new widgets that carry the
    // same names.
    QString key;
    // Turns null when the control is destroyed, which restoreFocus() reads as the control being
    // gone.
    QPointer<QWidget> widget;
    QPointer<QWidget> pushedTo;  // where Qt put the keyboard when that control went
};
// One record serves all cards, and it has to outlive the card that wrote it, since its reader is
// the card built in that one's place.
LastFocus& lastFocus() {
    static LastFocus last;
    return last;
}

// A tap counts when the left button is let go inside the area; a release after the pointer was
// dragged out does nothing.
class PressArea : public QWidget {
public:
    explicit PressArea(std::function<void()> onTap) : onTap_(std::move(onTap)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) callBack("logsheet header", onTap_);
    }

private:
    std::function<void()> onTap_;
};

// The header passes shrink as true on a desktop, where the chip shares the row with other parts,
// and as false on a compact form, where it has a line of its own.
TagChipOptions warnTag(const AppThemeData& t, bool shrink) {
    TagChipOptions o;
    o.fill = t.colors.warnContainer;
    o.textColor = t.colors.onWarnContainer;
    o.dot = t.colors.warn;
    o.shrink = shrink;
    return o;
}

TagChipOptions alertTag(const AppThemeData& t) {
    TagChipOptions o;
    o.fill = t.scheme.errorContainer;
    o.textColor = t.scheme.onErrorContainer;
    return o;
}

// The stop chip's words: "Down 1 h 20 min · Breakdown · since 07:40".
QString downText(const Downtime& stop, const Instant& asOf) {
    // The length of the stop is measured up to asOf, so the words change as time goes on;
    // headerKey() takes in the whole text for that reason.
    return QStringLiteral("Down ") + downtime_bits::downFor(stop.downAsOf(asOf)) + QStringLiteral(" · ") +
           downtime_bits::categoryLabel(stop.category) + QStringLiteral(" · since ") + card_rules::clockTime(stop.stoppedAt);
}

QPushButton* textButton(const QString& label, const QString& key) {
    auto* b = new QPushButton(label);
    // The name matters beyond styling: the card remembers focus by object name, and a control
    // without one is not remembered.
    b->setObjectName(key);
    b->setProperty("variant", QStringLiteral("text"));
    return b;
}

}  // namespace

// c_ is bound through p_, as params has been moved from by then. p_ must therefore be declared
// before c_ in the class, and the controller must not be null.
ExcavatorCard::ExcavatorCard(Params params, QWidget* parent)
    : QWidget(parent), p_(std::move(params)), c_(*p_.controller) {
    setObjectName(QStringLiteral("logsheet.card.") + p_.group.excavator.id);
    build();
    // The outline follows the selection without a rebuild.
    // Alt+Left and Alt+Right move the hour from any control of the card,
    // before a button takes the arrow for itself.
    for (const auto& [key, step] : {std::pair{Qt::Key_Left, -1}, std::pair{Qt::Key_Right, 1}}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this);
        // Cards on the same page have the same two shortcuts. This context lets only the card that
        // holds the focus answer; across the window the keys would be ambiguous.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // The binding is copied into a captured variable, so each shortcut keeps its own step.
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { moveHour(step); });
    }
    c_.selectedUnit.watch(this, [this](const std::optional<QString>&) {
        if (outline_) outline_->setOn(outlined());
    });
    // The signal covers the whole application, so each card hears of moves that don't concern it.
    // The order of the tests counts: first a control that vanished, then focus arriving in this
    // card, then focus leaving it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Focus pushed on by a control that went away is not the user's move.
        LastFocus& last = lastFocus();
        if (old && old == last.widget && !old->isVisible()) {
            // The unit and key are left as they are, so restoreFocus() can still find the way
            // back; now may be null when nothing took the focus.
            last.pushedTo = now;
            return;
        }
        if (now && isAncestorOf(now) && !now->objectName().isEmpty()) {
            // Starting a fresh record also clears pushedTo, which belonged to the control before.
            lastFocus() = LastFocus{p_.group.excavator.id, now->objectName(), now, nullptr};
            return;
        }
        // The user took the keyboard from this card to another control of the
        // page: a later build of the card leaves it there.
        if (old && old == last.widget && now && isAncestorOf(old) && keyboardAt(this, this) == KeyboardAt::elsewhere)
            last = LastFocus{};
    });
}

bool ExcavatorCard::outlined() const {
    return c_.selectedUnit() && *c_.selectedUnit() == p_.group.excavator.id;
}

// Runs once, from the constructor, as it sets the card's own layout. Later changes go through
// takeGroup() or a new card.
void ExcavatorCard::build() {
    const bool compact = !isDesktop(p_.form);
    // Three things must meet for a fold: a form that isn't desktop, a unit not on the selected
    // hour, and a card the user hasn't opened. A compact card with thisHour false whose id is in
    // openCards is therefore built full.
    folded_ = compact && !p_.group.thisHour && !c_.openCards().contains(p_.group.excavator.id);
    QWidget* content = folded_ ? buildFolded()
                               : Perf::slow("slow.build.ExcavatorCard", [this] { return buildFull(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Made after the content and kept out of the layout, so it can lie over the card instead of
    // taking a place in it.
    outline_ = new CardOutline(this);
    outline_->setOn(outlined());
}

// No layout manages the outline, so its size has to follow the card's here.
void ExcavatorCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (outline_) {
        outline_->setGeometry(rect());
        outline_->raise();
    }
}

// One row that opens on a tap. The tap only records the unit as open; since takeGroup() refuses a
// folded card, the full card comes from a new build.
QWidget* ExcavatorCard::buildFolded() {
    const AppThemeData& t = AppThemeContext::of(this);
    const Machine& unit = p_.group.excavator;
    qint64 loads = 0;
    // Adds up all the sheet's hours, not just the selected one: hours with 3, 0 and 5 loads read
    // as 8 loads.
    for (const Instant& h : c_.hours()) loads += c_.loadsAt(unit.id, h);
    auto* row = new QWidget;
    auto* fleet = plainLabel(unit.fleetNo, t.textTheme.titleSmall, t.scheme.onSurface, false);
    row->setLayout(Row{new MachineGlyph(unit.machineClass, 20), fleet,
                       new TagChip(QStringLiteral("Not this hour")), Stretch{},
                       plainLabel(Fmt::loads(double(loads)) + (loads == 1 ? QStringLiteral(" load") : QStringLiteral(" loads")),
                                  t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, false),
                       new ConIcon(QStringLiteral("assets/icons/ui/expand.svg"), 18, t.scheme.onSurfaceVariant)}
                       .spacing(10)
                       .margins(16, 0, 16, 0)
                       .build());
    row->setFixedHeight(56);
    LogsheetController* c = &c_;
    const QString id = unit.id;
    PanelCardOptions options;
    options.inset = 0;
    // Holds the controller and the id but not the card, so it doesn't lean on a card that the
    // change may cause to be replaced.
    options.onTap = [c, id] { c->openCards.mutate([&](QSet<QString>& s) { s.insert(id); }); };
    auto* card = new PanelCard(row, options);
    card->setObjectName(QStringLiteral("logsheet.folded.") + id);
    return card;
}

// Stacks header, target, notices and body in that order, which takeGroup() counts on when it works
// out where a section goes. Target and notices may be null and then take no place. The header and
// notice keys are stored next to their widgets, ready to be compared with the next group.
QWidget* ExcavatorCard::buildFull() {
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 12, 0, 12);
    v->setSpacing(10);
    sections_ = v;
    headerKey_ = headerKey();
    header_ = header();
    v->addWidget(header_);
    target_ = target();
    if (target_) v->addWidget(target_);
    noticesKey_ = noticesKey();
    notices_ = notices();
    if (notices_) v->addWidget(notices_);
    body_ = body();
    v->addWidget(body_);
    PanelCardOptions options;
    options.inset = 0;
    auto* card = new PanelCard(column, options);
    return card;
}

// True means the card now shows the group; false means it was left as it was and can't show it.
// All the refusals come before the first widget is touched, so a card is never left half changed
// by one.
bool ExcavatorCard::takeGroup(const ExcavatorGroup& group) {
    // A folded card and a set-up step have no grid to refill, and a card stays with the machine it
    // was built for.
    if (folded_ || !sections_ || !grid_ || group.excavator != p_.group.excavator) return false;
    // The folding rule of build() again: a card that would now be built folded can't stay full.
    // The two tests have to agree.
    if (!isDesktop(p_.form) && !group.thisHour && !c_.openCards().contains(group.excavator.id)) return false;
    const ExcavatorGroup was = p_.group;
    // bodyShape() reads p_.group, so the new group has to be in place before the shapes are
    // compared. On a mismatch the old one is put back, and the card's data still fits what it
    // shows.
    p_.group = group;
    const QString shape = bodyShape();
    if (shape.isEmpty() || shape != bodyShape_) {
        p_.group = was;
        return false;
    }
    // One section in place of another at the same place, the keyboard kept on
    // the control of the same name.
    const auto place = [this](QPointer<QWidget>& slot, QWidget* fresh, int at) {
        // Kept apart because the slot is overwritten before the old widget is retired.
        QWidget* old = slot.data();
        if (fresh) {
            sections_->insertWidget(at, fresh);
            showPlaced(fresh);
        }
        slot = fresh;
        // Comes last, so the new widget is already in place and shown when the old one gives up
        // the keyboard. With no new widget the section simply goes.
        if (old) retirePart(old, fresh);
    };
    const QString hk = headerKey();
    // Leaving an unchanged header alone keeps its widgets, and with them any focus or open menu
    // that hangs on them.
    if (hk != headerKey_) {
        headerKey_ = hk;
        place(header_, header(), sections_->indexOf(header_));
    }
    // The shown target line is first asked to take the new state itself. A new one is made when
    // there is no line, no retarget function, or the line declines.
    if (!target_ || !p_.retarget || !p_.retarget(target_, c_, p_.group.excavator.id))
        place(target_, target(), sections_->indexOf(header_) + 1);
    const QString nk = noticesKey();
    // An empty key stands for notices that must be remade every time, so it is tested before the
    // comparison.
    if (nk.isEmpty() || nk != noticesKey_) {
        noticesKey_ = nk;
        // The place depends on the target, which has been settled just above: with the header at 0
        // the notices go to 2 after a target line, or to 1 without one.
        place(notices_, notices(), sections_->indexOf(header_) + (target_ ? 2 : 1));
    }
    GridParts parts = gridParts();
    // Rows are handed over on every call, without a key of their own; the grid widget itself
    // stays.
    grid_->setRows(std::move(parts.rows), std::move(parts.strip), parts.stripKey);
    return true;
}

// Covers what new rows can't change in a shown body: the form, the unit, and whether capture is
// allowed, which decides if the add button exists. An empty result means the body has to be built
// anew.
QString ExcavatorCard::bodyShape() {
    const ExcavatorGroup& g = p_.group;
    const QString id = g.excavator.id;
    // Capture needs both an unlocked sheet and an hour that takes entries. header(), body() and
    // gridParts() make the same test, and the parts of the card would disagree if one of them
    // changed alone.
    const bool mayCapture = !c_.isLocked() && c_.canCaptureInto(c_.selectedHour());
    const QList<Machine> trucks = card_rules::truckRows(c_.truckRowsFor(id), g.rows);
    // Empty means on the selected hour with no truck rows, no folded rows and no loads in the
    // shift; a single load in another hour is enough to bring up the grid.
    const bool emptyCard = g.thisHour && trucks.isEmpty() && g.folded.isEmpty() && g.shiftLoads == 0;
    // The set-up step is small: it is always made anew.
    if (emptyCard && mayCapture) return {};
    return PartKey() << QStringLiteral("grid") << mayCapture << int(p_.form) << id;
}

// Lays out the header row and, where there is no room, the lines under it. takeGroup() keeps a
// header while headerKey() stays the same, so a value newly shown or captured here has to be added
// to that key, or a kept header would show it out of date.
QWidget* ExcavatorCard::header() {
    const AppThemeData& t = AppThemeContext::of(this);
    const ExcavatorGroup& g = p_.group;
    const Machine& unit = g.excavator;
    const QString id = unit.id;
    const bool compact = !isDesktop(p_.form);
    const Instant hour = c_.selectedHour();
    const bool mayCapture = !c_.isLocked() && c_.canCaptureInto(hour);
    const auto holding = c_.stopHolding(id);
    const auto conflict = c_.stopConflict(id, hour);
    LogsheetController* c = &c_;

    // A tap on the selected unit clears the selection, and a tap on another unit selects that one.
    // The name block and the header area share this.
    auto toggle = [c, id] {
        const auto& sel = c->selectedUnit();
        c->selectUnit(sel && *sel == id ? std::nullopt : std::optional<QString>(id));
    };

    // The name block: the fleet number over its hours worked.
    auto* name = new TapFace(toggle);
    name->setObjectName(QStringLiteral("logsheet.unit.select.") + id);
    name->setToolTip(QStringLiteral("Show ") + unit.fleetNo + QStringLiteral("'s log"));
    QLabel* fleet = plainLabel(unit.fleetNo, t.textTheme.titleMedium, t.scheme.onSurface, false);
    fleet->setObjectName(QStringLiteral("logsheet.unit.name.") + id);
    auto* nameColumn = new QVBoxLayout(name);
    nameColumn->setContentsMargins(4, 2, 4, 2);
    nameColumn->setSpacing(2);
    nameColumn->addWidget(fleet);
    // Without a figure the line is left out altogether, rather than shown as zero.
    if (const auto worked = c_.hoursWorkedFor(id)) {
        auto* meter = plainLabel(Fmt::hours(*worked) + QStringLiteral(" h worked"), t.text.caption,
                                 t.scheme.onSurfaceVariant, false);
        meter->setObjectName(QStringLiteral("logsheet.meter.") + id);
        nameColumn->addWidget(meter);
    }
    if (!compact) name->setMaximumWidth(260);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new MachineGlyph(unit.machineClass, 20));
    row->addSpacing(10);
    // On a compact form the name takes the free width; on a desktop it keeps its own, at most 260,
    // and leaves the rest to the chips and the summary.
    row->addWidget(name, compact ? 1 : 0);

    // The chips.
    if (!compact && holding) {
        // A stop that holds the unit goes before a conflict, so at most one of the two chips
        // shows. Compact forms show theirs on a line of its own further down.
        const QString text = downText(*holding, c_.asOf());
        auto* tag = new TagChip(text, warnTag(t, true));
        tag->setObjectName(QStringLiteral("logsheet.down.") + id);
        // The chip may shrink in the row, so the tooltip carries the full text.
        tag->setToolTip(text.toUpper());
        row->addSpacing(12);
        row->addWidget(tag, 1);
    } else if (!compact && conflict) {
        auto* tag = new TagChip(QStringLiteral("Loads in a stop"), alertTag(t));
        tag->setObjectName(QStringLiteral("logsheet.contested.") + id);
        row->addSpacing(12);
        row->addWidget(tag);
    }
    if (g.stoodReason) {
        row->addSpacing(12);
        row->addWidget(new TagChip(QStringLiteral("Stood")));
    }
    // Built before it is placed: the card takes the width of the window it
    // will be shown in.
    const QWidget* shownIn = parentWidget() ? window() : QApplication::activeWindow();
    // A width given in the params wins. Otherwise it comes from the window, or from 1440 when
    // there is none yet. Under 1300 a desktop card counts as narrow too: 1280 puts the summary on
    // its own line, 1300 keeps it in the row.
    const int width = p_.width.value_or(grid_layout::cardWidth(shownIn ? shownIn->width() : 1440, p_.form));
    const bool narrow = compact || width < 1300;
    // Empty when the unit has no last hour; the summary and the time note are both given it in
    // that form.
    const std::optional<QString> lastHead =
        g.lastHour ? std::optional<QString>(LogsheetController::hourHead(*g.lastHour)) : std::nullopt;
    if (!g.thisHour) {
        row->addSpacing(12);
        row->addWidget(new TagChip(QStringLiteral("Not this hour")));
        // The narrow case is handled below the row, under the opposite test, so the summary
        // appears once and its object name stays unique.
        if (!narrow) {
            row->addSpacing(12);
            auto* summary = new ElidedLabel(card_rules::summaryLine(g.shiftLoads, g.shiftBcm, lastHead));
            summary->setObjectName(QStringLiteral("logsheet.summary.") + id);
            AppTheme::styleText(summary, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
            row->addWidget(summary, 1);
        }
    }
    row->addStretch(1);
    row->addSpacing(8);

    // The material pill.
    const bool emptyCard = g.thisHour && g.rows.isEmpty() && c_.truckRowsFor(id).isEmpty() && g.folded.isEmpty() &&
                           g.shiftLoads == 0;
    const bool setUp = emptyCard && mayCapture;
    // With capture allowed and no material, the set-up step has its own material button under the
    // same object name as the pill. Leaving the pill out avoids a second control of that name,
    // which would blur the return of focus by name.
    const bool needsMaterial = emptyCard && !g.material;
    QWidget* pill = nullptr;
    if (!(setUp && needsMaterial)) {
        // A refused pill still takes taps, but only to say why.
        const bool enabled = mayCapture && g.thisHour;
        const QString refusal = card_rules::pillRefusal(unit.fleetNo, g.thisHour, holding.has_value(), c_.isLocked());
        CardFlows* flows = p_.flows;
        // Made without an action at first, because the action needs a pointer to the face itself.
        auto* face = new TapFace({});
        QPointer<TapFace> self = face;
        // The group as the card shows it when tapped: a kept header outlives the group it was made for.
        QPointer<ExcavatorCard> card = this;
        // enabled and refusal are fixed when the header is made. That holds because the lock, the
        // hour, the stop and thisHour are all part of headerKey(), so a change in one of them
        // makes a new pill.
        face->setOnTap([enabled, refusal, flows, c, card, self] {
            if (!enabled) {
                logsheet_widgets::sayWhy(refusal);
                return;
            }
            if (flows && card)
                logsheet_widgets::fireCall(c, [&] { return flows->pickMaterial(self, *c, card->group()); },
                                           QStringLiteral("logsheet.material"));
        });
        face->setObjectName(QStringLiteral("logsheet.material.") + id);
        face->setToolTip(enabled ? QStringLiteral("Change the material") : refusal);
        auto* first = new ElidedLabel(g.material ? g.material->name : QStringLiteral("Choose a material"));
        first->setObjectName(QStringLiteral("logsheet.material.name"));
        AppTheme::styleText(first, t.text.materialChip, t.scheme.onSurface);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(0);
        lines->addWidget(first);
        if (g.material) {
            QList<double> factors;
            // The factors of the hour's own lines go in together with the material's default, so
            // the figure per load can follow what was logged. headerKey() lists the same factors.
            for (const HourLine& l : g.rows) factors << l.line.factor;
            const auto note = card_rules::timeNote(g.thisHour, lastHead, g.carried, g.startedAt);
            auto* second = new ElidedLabel(
                card_rules::materialLine(card_rules::perLoad(factors, g.material->defaultFactor), g.block, note));
            second->setObjectName(QStringLiteral("logsheet.material.line"));
            AppTheme::styleText(second, t.text.caption, t.scheme.onSurfaceVariant);
            lines->addWidget(second);
        }
        auto* pillRow = new QHBoxLayout(face);
        pillRow->setContentsMargins(12, 2, 8, 2);
        pillRow->setSpacing(6);
        pillRow->addLayout(lines, 1);
        if (enabled)
            pillRow->addWidget(new ConIcon(QStringLiteral("assets/icons/ui/expand.svg"), 18, t.scheme.onSurfaceVariant));
        // Its lines cut with an ellipsis: the pill asks for their width, at most 300.
        const int wanted = std::max(first->fontMetrics().horizontalAdvance(first->text()),
                                    lines->count() > 1 ? static_cast<QLabel*>(lines->itemAt(1)->widget())->fontMetrics()
                                                             .horizontalAdvance(static_cast<QLabel*>(lines->itemAt(1)->widget())->text())
                                                       : 0);
        // With the icon, margins of 12 and 8, spacing of 6 and an icon of 18 make 44, so 52 leaves
        // 8 to spare; without it, 28 leaves 8 over the two margins. Text 200 wide asks for 252
        // with the icon, while text 280 wide would need 332 and is held to 300.
        face->setMinimumWidth(std::min(300, wanted + (enabled ? 52 : 28)));
        face->setMaximumWidth(300);
        face->setFixedHeight(compact ? 56 : 44);
        // Outlined when it opens the picker, filled when it only says why not.
        AppTheme::setSurface(face, enabled ? AppTheme::Surface{QColor(), t.scheme.outlineVariant, 12}
                                           : AppTheme::Surface{t.scheme.surfaceContainerHigh, QColor(), 12});
        pill = face;
    }
    // On a compact form the pill goes on its own line under the row instead.
    if (pill && !compact) row->addWidget(pill);
    row->addSpacing(4);

    // The menu.
    auto* menu = new QPushButton;
    menu->setObjectName(QStringLiteral("logsheet.excavator.menu.") + id);
    menu->setToolTip(QStringLiteral("Meter, change or remove"));
    menu->setIcon(QIcon(QPixmap::fromImage(renderTintedIcon(QStringLiteral("assets/icons/ui/more.svg"), 18,
                                                            t.scheme.onSurfaceVariant, devicePixelRatioF()))));
    menu->setProperty("variant", QStringLiteral("text"));
    menu->setFixedSize(36, 36);
    // When the button holds the focus at the click, the menu is opened as from the keyboard and
    // puts the focus on its first entry.
    connect(menu, &QPushButton::clicked, this, [this] { openMenu(QApplication::focusWidget() == menuButton_); });
    // Each new header replaces this pointer, so menus and flows start from the button now shown.
    menuButton_ = menu;
    row->addWidget(menu);

    auto* area = new PressArea(toggle);
    area->setObjectName(QStringLiteral("logsheet.unit.header.") + id);
    area->setLayout(row);
    row->setContentsMargins(16, 0, 12, 0);

    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(area);
    if (pill && compact) {
        auto* pillRow = new QHBoxLayout;
        pillRow->setContentsMargins(16, 0, 16, 0);
        pillRow->addWidget(pill);
        pillRow->addStretch(1);
        v->addLayout(pillRow);
    }
    if (!g.thisHour && narrow) {
        auto* summary = new ElidedLabel(card_rules::summaryLine(g.shiftLoads, g.shiftBcm, lastHead));
        summary->setObjectName(QStringLiteral("logsheet.summary.") + id);
        AppTheme::styleText(summary, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
        summary->setContentsMargins(16, 0, 16, 0);
        v->addWidget(summary);
    }
    // The compact twin of the chips above, with the same precedence and the same object names;
    // only one of the two places is used for a given form.
    if (compact && (holding || conflict)) {
        auto* wrap = new QHBoxLayout;
        wrap->setContentsMargins(16, 0, 16, 0);
        wrap->setSpacing(8);
        if (holding) {
            const QString text = downText(*holding, c_.asOf());
            auto* tag = new TagChip(text, warnTag(t, false));
            tag->setObjectName(QStringLiteral("logsheet.down.") + id);
            wrap->addWidget(tag);
        } else {
            auto* tag = new TagChip(QStringLiteral("Loads in a stop"), alertTag(t));
            tag->setObjectName(QStringLiteral("logsheet.contested.") + id);
            wrap->addWidget(tag);
        }
        wrap->addStretch(1);
        v->addLayout(wrap);
    }
    return box;
}

// Without a target function the section is null and takes no place in the card.
QWidget* ExcavatorCard::target() { return p_.target ? p_.target(c_, p_.group.excavator.id) : nullptr; }

// Joins the values header() depends on, so equal keys mean the shown header still fits. A value
// missing here shows up as a header that doesn't change when it should.
QString ExcavatorCard::headerKey() {
    const ExcavatorGroup& g = p_.group;
    const Machine& unit = g.excavator;
    const Instant hour = c_.selectedHour();
    const auto holding = c_.stopHolding(unit.id);
    const QWidget* shownIn = parentWidget() ? window() : QApplication::activeWindow();
    // Has to be worked out as in header(). Only the side of 1300 goes into the key, so a change
    // from 1400 to 1500 keeps the header and one from 1310 to 1290 remakes it.
    const int width = p_.width.value_or(grid_layout::cardWidth(shownIn ? shownIn->width() : 1440, p_.form));
    PartKey k;
    // The stop goes in as its finished text, so the header is remade when the words change and not
    // at each new instant.
    k << unit.id << unit.fleetNo << int(unit.machineClass) << int(p_.form) << (width < 1300) << hour << c_.isLocked()
      << c_.canCaptureInto(hour) << c_.hoursWorkedFor(unit.id)
      << (holding ? std::optional<QString>(downText(*holding, c_.asOf())) : std::nullopt)
      << c_.stopConflict(unit.id, hour).has_value() << g.stoodReason << g.thisHour << g.lastHour << g.carried
      << g.startedAt << g.block << (g.material ? g.material->id + u'|' + g.material->name : QString())
      << (g.material ? g.material->defaultFactor : 0.0) << g.rows.isEmpty() << g.folded.isEmpty()
      << (g.shiftLoads == 0) << c_.truckRowsFor(unit.id).isEmpty();
    // The totals show only in the summary of a unit off the hour. On the hour, a shift count going
    // from 4 to 5 on the same lines leaves the header alone; only the step from zero counts,
    // through the test above.
    if (!g.thisHour) k << g.shiftLoads << g.shiftBcm;
    for (const HourLine& l : g.rows) k << l.line.factor;
    return k;
}

// An empty key tells takeGroup() to remake the notices whatever they were. Otherwise it covers
// what the still-on question and the stood notice are made from.
QString ExcavatorCard::noticesKey() {
    const ExcavatorGroup& g = p_.group;
    const Instant hour = c_.selectedHour();
    // A stop's notices tell its time and may offer the resume: made again each time.
    if (c_.stopHolding(g.excavator.id) || c_.stopConflict(g.excavator.id, hour)) return {};
    PartKey k;
    k << g.stoodReason << c_.asksStillOn(g) << int(p_.form) << int(c_.stateOf(hour)) << hour
      << (g.material ? g.material->name : QString()) << g.block;
    return k;
}

// Null when there is nothing to say, so the section leaves no gap. Otherwise the question comes
// first, then the stop, the conflict and the stood reason, each only if it applies.
QWidget* ExcavatorCard::notices() {
    const AppThemeData& t = AppThemeContext::of(this);
    const ExcavatorGroup& g = p_.group;
    const QString id = g.excavator.id;
    const Instant hour = c_.selectedHour();
    const auto holding = c_.stopHolding(id);
    const auto conflict = c_.stopConflict(id, hour);
    const bool stillOn = c_.asksStillOn(g);
    if (!holding && !conflict && !g.stoodReason && !stillOn) return nullptr;
    LogsheetController* c = &c_;
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 0, 16, 0);
    v->setSpacing(10);
    // Asks for the time first and sends the resume only with an answer; a dialog left without one
    // changes nothing. A stop with no machine is named as the pit's.
    auto resumeFlow = [this, c](const Downtime& stop) {
        const QString name = stop.machineId ? c->fleetNo(*stop.machineId) : QStringLiteral("The pit");
        downtime_bits::askResumeTime(this, name, c->asOf(), stop,
                                     [c, stop](std::optional<downtime_bits::ResumeAnswer> answer) {
                                         if (!answer) return;
                                         logsheet_widgets::fire(c, c->resumeDowntime(stop, answer->at, answer->resolution),
                                                                QStringLiteral("logsheet.resume"));
                                     });
    };
    if (stillOn) {
        auto* prompt = new QFrame;
        prompt->setObjectName(QStringLiteral("logsheet.stillon.") + id);
        AppTheme::setSurface(prompt, {t.colors.infoContainer, QColor(), 12});
        const bool current = c_.stateOf(hour) == HourState::current;
        // For the current hour with material Ore and block 12 this reads "Still on Ore, block
        // 12?"; for another hour the hour's head takes the place of "Still". A block of blanks
        // alone is left out.
        QString question = current ? QStringLiteral("Still on") : LogsheetController::hourHead(hour) + QStringLiteral(" on");
        question += u' ' + (g.material ? g.material->name : QString());
        if (g.block && !g.block->trimmed().isEmpty()) question += QStringLiteral(", block ") + g.block->trimmed();
        question += u'?';
        auto* yes = new QPushButton(QStringLiteral("Yes"));
        yes->setObjectName(QStringLiteral("logsheet.stillon.yes.") + id);
        connect(yes, &QPushButton::clicked, this, [c, id] { c->answerStillOn(id); });
        auto* material = textButton(QStringLiteral("Change material"), QStringLiteral("logsheet.stillon.material.") + id);
        CardFlows* flows = p_.flows;
        // The buttons read the card's group when pressed: kept notices outlive the group they were made for.
        connect(material, &QPushButton::clicked, this, [this, c, flows, material] {
            // Without flows the button does nothing.
            if (!flows) return;
            logsheet_widgets::fireCall(c, [&] { return flows->pickMaterial(material, *c, p_.group); },
                                       QStringLiteral("logsheet.stillon"));
        });
        auto* block = textButton(QStringLiteral("Change block"), QStringLiteral("logsheet.stillon.block.") + id);
        connect(block, &QPushButton::clicked, this, [this, c, flows, block, id] {
            if (!flows) return;
            // The answer is tied to the end of the block flow, so the question isn't settled while
            // the user is still choosing. The continuation runs in the controller's thread, and
            // not at all if the flow's future fails or is cancelled.
            QFuture<void> done = flows->block(block, *c, p_.group);
            // The answer counts whether or not the block changed.
            logsheet_widgets::fire(c, done.then(c, [c, id] { c->answerStillOn(id); }),
                                   QStringLiteral("logsheet.stillon"));
        });
        QLabel* questionLabel = plainLabel(question, t.textTheme.bodyMedium, t.scheme.onSurface);
        if (isDesktop(p_.form)) {
            prompt->setLayout(Row{Flex{questionLabel, 1}, yes, material, block}.spacing(8).margins(12, 8, 12, 8).build());
        } else {
            // Too narrow for one row: the question over its answers.
            prompt->setLayout(
                Column{questionLabel, Row{yes, material, block, Stretch{}}.spacing(8)}.spacing(8).margins(12, 8, 12, 8).build());
        }
        v->addWidget(prompt);
    }
    if (holding) {
        const Downtime stop = *holding;
        std::function<void()> onResume;
        // Where the stop may not be resumed at the present hour, the notice gets an empty
        // function.
        if (c_.mayResume(stop, c_.hourNow())) onResume = [resumeFlow, stop] { resumeFlow(stop); };
        v->addWidget(new DownNotice({.stop = stop, .onResume = onResume, .now = c_.asOf()}));
    }
    if (conflict) {
        const StopConflict k = *conflict;
        std::function<void()> onResume;
        // A conflict can also come from a stop that is already closed, which leaves nothing to
        // resume, so open is tested first.
        if (k.open && c_.mayResume(k.stop, c_.hourNow())) onResume = [resumeFlow, k] { resumeFlow(k.stop); };
        auto* notice = new ConflictNotice(
            {.stop = k.stop, .hour = k.hour, .fleetNo = c_.fleetNo(k.machineId), .open = k.open, .onResume = onResume});
        notice->setObjectName(QStringLiteral("logsheet.contested.notice.") + id);
        v->addWidget(notice);
    }
    if (g.stoodReason) v->addWidget(new GridNotice(QStringLiteral("Stood this hour: ") + *g.stoodReason));
    return box;
}

// Besides returning the widget, this sets bodyShape_ and grid_, the two things takeGroup() looks
// at to decide if the card can be kept.
QWidget* ExcavatorCard::body() {
    const AppThemeData& t = AppThemeContext::of(this);
    const ExcavatorGroup& g = p_.group;
    const Machine& unit = g.excavator;
    const QString id = unit.id;
    const Instant hour = c_.selectedHour();
    const bool mayCapture = !c_.isLocked() && c_.canCaptureInto(hour);
    const QList<Machine> trucks = card_rules::truckRows(c_.truckRowsFor(id), g.rows);
    const bool emptyCard = g.thisHour && trucks.isEmpty() && g.folded.isEmpty() && g.shiftLoads == 0;
    LogsheetController* c = &c_;
    CardFlows* flows = p_.flows;

    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    if (emptyCard && mayCapture) {
        // The shape is empty in this branch and the grid null. Either one makes takeGroup()
        // refuse, so a set-up step is not carried over to another group.
        bodyShape_ = bodyShape();
        grid_ = nullptr;
        // The set-up step of a card with nothing on it yet.
        const bool needsMaterial = !g.material;
        auto* setup = new QWidget;
        setup->setObjectName(QStringLiteral("logsheet.setup.") + id);
        auto* sv = new QVBoxLayout(setup);
        sv->setContentsMargins(16, 4, 16, 4);
        sv->setSpacing(10);
        // A copy is enough here, unlike in the header and notices, because this body goes away
        // with the group it was made for.
        const ExcavatorGroup group = g;
        // The steps come one at a time: with no material only the choice of one is offered, and
        // the truck and block buttons follow once it is made.
        if (needsMaterial) {
            sv->addWidget(plainLabel(QStringLiteral("Every load under ") + unit.fleetNo +
                                         QStringLiteral(" is filed against a material."),
                                     t.textTheme.bodyMedium, t.scheme.onSurfaceVariant));
            auto* choose = new QPushButton(QStringLiteral("Choose a material"));
            choose->setObjectName(QStringLiteral("logsheet.material.") + id);
            connect(choose, &QPushButton::clicked, this, [c, flows, group, choose] {
                if (flows)
                    logsheet_widgets::fireCall(c, [&] { return flows->pickMaterial(choose, *c, group); },
                                               QStringLiteral("logsheet.material"));
            });
            sv->addWidget(choose, 0, Qt::AlignLeft);
        } else {
            sv->addWidget(plainLabel(QStringLiteral("The hours open with the first truck: a row each, a column an hour."),
                                     t.textTheme.bodyMedium, t.scheme.onSurfaceVariant));
            auto* add = new QPushButton(QStringLiteral("Add a truck under ") + unit.fleetNo);
            add->setObjectName(QStringLiteral("logsheet.truck.add.") + id);
            connect(add, &QPushButton::clicked, this, [c, flows, id, add] {
                if (flows)
                    logsheet_widgets::fireCall(c, [&] { return flows->addTruck(add, *c, id); },
                                               QStringLiteral("logsheet.truck.add"));
            });
            // A block " B12 " shows as B12 after the label; one of blanks alone counts as not set.
            auto* blockPill = new QPushButton(g.block && !g.block->trimmed().isEmpty()
                                                  ? QStringLiteral("BLOCK  ") + g.block->trimmed()
                                                  : QStringLiteral("Which block?"));
            blockPill->setObjectName(QStringLiteral("logsheet.block.") + id);
            blockPill->setProperty("variant", QStringLiteral("outlined"));
            blockPill->setMaximumWidth(260);
            connect(blockPill, &QPushButton::clicked, this, [c, flows, group, blockPill] {
                if (flows)
                    logsheet_widgets::fireCall(c, [&] { return flows->block(blockPill, *c, group); },
                                               QStringLiteral("logsheet.block"));
            });
            sv->addLayout(Row{add, blockPill, Stretch{}}.spacing(10).build());
        }
        if (c_.notSavedYet(id)) {
            auto* notice = new GridNotice(unit.fleetNo +
                                          QStringLiteral(" is not saved yet. It stays on the sheet once a truck goes "
                                                         "under it; a meter reading is kept but puts no card here, so "
                                                         "until then this one is gone when the app closes."));
            notice->setObjectName(QStringLiteral("logsheet.unsaved.") + id);
            sv->addWidget(notice);
        }
        v->addWidget(setup);
        return box;
    }

    const GridMetrics& m = GridMetrics::of(p_.form);
    bodyShape_ = bodyShape();
    GridParts parts = gridParts();
    auto* grid = new StickyGrid(m, parts.rows, parts.strip);
    grid->setObjectName(QStringLiteral("logsheet.grid.") + id);
    // Matches the strip made just above; later keys come in through setRows().
    grid->setStripKey(parts.stripKey);
    grid_ = grid;
    v->addWidget(grid);
    // New rows can't add or remove this button, which is why bodyShape() includes mayCapture.
    if (mayCapture) {
        auto* add = new QPushButton(QStringLiteral("Add a truck under ") + unit.fleetNo);
        add->setObjectName(QStringLiteral("logsheet.truck.add.") + id);
        add->setProperty("variant", QStringLiteral("text"));
        add->setIcon(QIcon(QPixmap::fromImage(renderTintedIcon(QStringLiteral("assets/icons/ui/add.svg"), 18,
                                                               t.scheme.onSurface, devicePixelRatioF()))));
        // Takes the id and not the group, so the button stays right while takeGroup() changes the
        // group around it.
        connect(add, &QPushButton::clicked, this, [c, flows, id, add] {
            if (flows)
                logsheet_widgets::fireCall(c, [&] { return flows->addTruck(add, *c, id); },
                                           QStringLiteral("logsheet.truck.add"));
        });
        auto* addRow = new QHBoxLayout;
        addRow->setContentsMargins(10, 0, 10, 0);
        addRow->addWidget(add);
        addRow->addStretch(1);
        v->addLayout(addRow);
    }
    return box;
}

// Turns the group and the controller's present state into rows. body() uses it for the first grid
// and takeGroup() for each refresh, so both give the same result for the same state.
ExcavatorCard::GridParts ExcavatorCard::gridParts() {
    const ExcavatorGroup& g = p_.group;
    const Machine& unit = g.excavator;
    const QString id = unit.id;
    const Instant hour = c_.selectedHour();
    const bool compact = !isDesktop(p_.form);
    LogsheetController* c = &c_;
    CardFlows* flows = p_.flows;
    CardGridInputs in;
    in.cell = CellContext{c, flows, id, unit.fleetNo, compact};
    in.group = g;
    in.hours = c_.hours();
    in.selected = hour;
    // Finds the column of the selected hour: with hours 6, 7 and 8 and 7 selected, focus becomes
    // 1. If no slot matches, focus keeps its initial value.
    for (int i = 0; i < in.hours.size(); ++i) {
        if (LogsheetController::sameSlot(in.hours[i], hour)) in.focus = i;
    }
    in.mayCapture = !c_.isLocked() && c_.canCaptureInto(hour);
    in.metrics = &GridMetrics::of(p_.form);
    GridParts parts;
    // The order of these calls is the order on screen: head, folded rows, one row for each truck,
    // the total over the trucks, then the kinds.
    parts.rows << headRow(in);
    parts.rows << foldedRows(in);
    for (const Machine& truck : card_rules::truckRows(c_.truckRowsFor(id), g.rows)) parts.rows << truckRow(in, truck);
    parts.rows << allTrucksRow(in);
    parts.rows << kindRows(in);
    if (compact) {
        const CellContext cell = in.cell;
        const QList<Instant> hours = in.hours;
        // The grid calls this later, when the inputs gathered here are gone, so everything it
        // needs is captured by copy.
        parts.strip = [cell, hours, hour, c, flows, id]() -> QWidget* {
            return hourStrip(
                cell, hours, hour, [c, id](const Instant& h) { return c->loadsAt(id, h); },
                [c, id](const Instant& h) { return c->hourNote(id, h); },
                [c, flows, id](const Instant& h) {
                    if (flows)
                        logsheet_widgets::fireCall(c, [&] { return flows->hourNote(nullptr, *c, id, h); },
                                                   QStringLiteral("logsheet.note"));
                });
        };
        PartKey k;
        k << hour << c_.mayComment();
        for (const Instant& h : hours) {
            const bool upcoming = c_.stateOf(h) == HourState::upcoming;
            // An upcoming hour goes in as 0 loads whatever the controller holds for it, while its
            // note always counts. An hour that stops being upcoming changes the key even with no
            // loads.
            k << upcoming << (upcoming ? 0 : c_.loadsAt(id, h)) << c_.hourNote(id, h);
        }
        parts.stripKey = k;
    }
    return parts;
}

// ---- the menu ---------------------------------------------------------------------------

QList<ShellMenuEntry> ExcavatorCard::menuEntries() const {
    const ExcavatorGroup& g = p_.group;
    const QString id = g.excavator.id;
    const QString fleet = g.excavator.fleetNo;
    const Instant hour = c_.selectedHour();
    // Entries the hour doesn't allow stay in the menu but disabled, with the controller's reason
    // as their tooltip.
    const bool open = c_.canCaptureInto(hour);
    const QString reason = c_.reasonFor(hour).value_or(QString());
    auto item = [](QString value, QString text, bool enabled, QString tooltip, bool danger = false) {
        ShellMenuEntry e;
        e.value = std::move(value);
        e.text = std::move(text);
        e.height = 48;
        e.enabled = enabled;
        // The tooltip says why an entry is off, so an enabled one gets none.
        if (!enabled) e.tooltip = std::move(tooltip);
        e.danger = danger;
        return e;
    };
    QList<ShellMenuEntry> out;
    out << item(QStringLiteral("hours"), QStringLiteral("Edit hour meter…"), open, reason);
    const QString blockText = g.block && !g.block->isEmpty() ? QStringLiteral("Block: ") + *g.block + QStringLiteral("…")
                                                             : QStringLiteral("Set the block…");
    // Needs the unit on the hour as well as an open hour. When the unit isn't on it, that is the
    // reason given, ahead of the hour's own.
    out << item(QStringLiteral("block"), blockText, open && g.thisHour,
                g.thisHour ? reason : card_rules::notOnHourForBlock(fleet));
    auto& self = const_cast<LogsheetController&>(c_);
    // Changing the unit is offered only while the hour holds nothing for it, not even a stood
    // reason. Otherwise the entry is left out, not disabled.
    const bool nothingLogged = !g.stoodReason && self.nothingLoggedFor(id, hour);
    if (nothingLogged) out << item(QStringLiteral("change"), QStringLiteral("Change loading unit…"), open, reason);
    // The label is given the loads of the selected hour, so the user sees what the removal
    // touches; the last argument marks the entry as dangerous.
    out << item(QStringLiteral("remove"), card_rules::removeLabel(fleet, self.loadsAt(id, hour)), open && g.thisHour,
                g.thisHour ? reason : card_rules::notOnHourForRemove(fleet), true);
    return out;
}

void ExcavatorCard::openMenu(bool fromKeyboard) {
    if (!menuButton_) return;
    // The choice may come after the card has been replaced; the guarded pointer then turns it into
    // nothing.
    QPointer<ExcavatorCard> self = this;
    const int width = 280;
    // Lines up the right edges and puts the menu just under the button: a button 36 wide gives an
    // x of -244, so a menu of 280 ends at 36.
    QPoint offset(menuButton_->width() - width, menuButton_->height());
    ShellMenu* menu = ShellMenu::open(menuButton_, menuEntries(), width, offset, [self](const QString& value) {
        if (self) self->runMenu(value);
    });
    if (fromKeyboard && menu) menu->focusFirst();
}

void ExcavatorCard::runMenu(const QString& value) {
    CardFlows* flows = p_.flows;
    if (!flows) return;
    LogsheetController* c = &c_;
    const ExcavatorGroup group = p_.group;
    // The flow starts from the menu button, or from the card itself if the button has gone.
    QWidget* context = menuButton_ ? menuButton_.data() : this;
    logsheet_widgets::fireCall(c, [&]() -> QFuture<void> {
        if (value == QStringLiteral("hours")) return flows->editHours(context, *c, group.excavator);
        if (value == QStringLiteral("block")) return flows->block(context, *c, group);
        if (value == QStringLiteral("change")) return flows->changeExcavator(context, *c, group);
        // Removal takes whatever value isn't named above, so a new entry in menuEntries() needs
        // its own branch before this line, or choosing it would start a removal.
        return flows->removeExcavator(context, *c, group);
    }, QStringLiteral("logsheet.menu"));
}

// ---- keys and focus -----------------------------------------------------------------

void ExcavatorCard::moveHour(int step) {
    // The shortcuts and keyPressEvent() both end here. The context is put together at each step,
    // so it follows the group now shown.
    stepSelectedHour(CellContext{&c_, p_.flows, p_.group.excavator.id, p_.group.excavator.fleetNo, !isDesktop(p_.form)},
                     step, true);
}

void ExcavatorCard::keyPressEvent(QKeyEvent* event) {
    // Alt has to be the only modifier; other combinations go on to the base class.
    if (event->modifiers() == Qt::AltModifier && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        event->accept();
        moveHour(event->key() == Qt::Key_Left ? -1 : 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ExcavatorCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<ExcavatorCard> self = this;
    // Put off to the next turn of the event loop, so the focus moves after the present show has
    // run its course. The card may be gone by then, hence the guard.
    QTimer::singleShot(0, this, [self] {
        if (self) self->restoreFocus();
    });
}

// Gives the keyboard back only if the record names this unit. Cards for other units run through
// here as well when shown, and leave the record alone.
void ExcavatorCard::restoreFocus() {
    LastFocus& last = lastFocus();
    if (last.unitId != p_.group.excavator.id || last.key.isEmpty()) return;
    // Only when the control it was on has gone with the card it was in.
    if (last.widget && last.widget->isVisible()) return;
    // The keyboard comes back from where Qt pushed it when that control went,
    // or from nowhere; a control the user moved to since, or an open dialog
    // or menu, keeps it.
    const QWidget* scope = last.pushedTo && last.pushedTo->hasFocus() ? last.pushedTo.data() : this;
    // Looks for the control of the recorded name inside this card, as the one first focused no
    // longer exists or is hidden. A card hidden again before the timer ran leaves the focus alone.
    if (isVisible()) restoreFocusByName(this, last.key, scope);
}

// ---- the slot -------------------------------------------------------------------------

void fillCardSlots(SheetSlots& pieces) {
    pieces.card = [](LogsheetController& c, const ExcavatorGroup& group, FormFactor form) -> QWidget* {
        // The target line comes in as functions, so the card itself needs to know only a plain
        // widget. retarget answers false for a widget of another type or one that declines, and
        // takeGroup() then makes a new line.
        ExcavatorCard::Params p{.target = [](LogsheetController& c, const QString& unitId) -> QWidget* {
                                    return new CardTarget(c, unitId);
                                },
                                .retarget = [](QWidget* shown, LogsheetController& c, const QString& unitId) {
                                    auto* line = dynamic_cast<CardTarget*>(shown);
                                    return line && line->take(c, unitId);
                                }};
        // Stored as a bare pointer, so the controller has to outlive the card.
        p.controller = &c;
        p.group = group;
        p.form = form;
        p.flows = &captureCardFlows();
        return new ExcavatorCard(std::move(p));
    };
    // False means this card can't show the group. The form is compared first because the sections
    // were built for one form, and takeGroup() stands last because it is the only step that
    // changes the card.
    pieces.refreshCard = [](QWidget* card, LogsheetController&, const ExcavatorGroup& group, FormFactor form) {
        auto* shown = qobject_cast<ExcavatorCard*>(card);
        return shown && shown->form() == form && shown->takeGroup(group);
    };
}

}  // namespace qrd
