/*
 * Draws the availability section: the tiles, the grid of classes and machines, and the calculator
 * card below. The section rebuilds its whole body from its inputs whenever they change or a class
 * is folded, and keeps just the folded classes and an owed scroll across rebuilds. The grid feeds
 * its rows through a source that sorts them and answers the view's roles; a tap comes back through
 * the callbacks, which fold a class or open a card. Opening a card leaves a scroll owed, which is
 * settled once the card stands in the layout.
 */
#include "app/modules/machine_hours/views/machine_hours_availability.h"

#include <QAbstractScrollArea>
#include <QBrush>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/common/section_card.h"
#include "app/components/data/grid_widths.h"
#include "app/core/diesel_figures.h"
#include "app/modules/machine_hours/views/machine_hours_bits.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace {

// None when the row's figures carry no group; such a row has no fold state and no toggle.
std::optional<MachineBucket> bucketOfRow(const MhAvRow& row) {
    return row.group.group ? bucket(*row.group.group) : std::nullopt;
}

// Looked up on each call rather than kept, so the colours follow the theme that is active when a
// cell is asked for.
const ColorScheme& activeScheme() { return ColorScheme::of(AppThemeContext::active().get()); }
const AppColors& activeColors() { return AppColors::of(AppThemeContext::active().get()); }

}  // namespace

QList<MhColumn> mhAvailabilityColumnsFor(const MhExtraColumns& extras) {
    using K = MhCellKind;
    // The keys are more than names: they pick the cell's value out of the row, "util" is tested by
    // name when a cell is drawn, and "eng" is the column the grid can start sorted on. Renaming
    // one means changing those places too.
    QList<MhColumn> out{
        {"machine", "Machine", K::label, 164, 136, 116},
        {"eng", "Engineering availability", K::percent, 144, 144, 76, "Eng avail",
         QStringLiteral("(TH − Eng) ÷ TH, your sheet's B19")},
        {"prod", "Production availability", K::percent, 144, 144, 76, "Prod avail",
         QStringLiteral("TAP ÷ TH, your sheet's B20")},
        {"util", "Utilisation", K::percent, 136, 136, 80, "Util", QStringLiteral("SMR ÷ TAP, your sheet's B21")},
        {"check", "Check", K::check, 176, 160, 128, std::nullopt,
         QStringLiteral("B24: EXCEEDS when Eng + Ops + SMR is more than TH, with the record's flags")},
        {"th", "TH", K::minutes, 100, 100, 100, std::nullopt, QStringLiteral("Total hours, B12")},
        {"engh", "Eng h", K::minutes, 96, 96, 96, std::nullopt, QStringLiteral("Engineering stop hours, B6")},
        {"opsh", "Ops h", K::minutes, 96, 96, 96, std::nullopt,
         QStringLiteral("Operational stop hours, whole-site stops included, B7")},
        {"tap", "TAP", K::minutes, 100, 100, 100, std::nullopt,
         QStringLiteral("Time available for production: TH − Eng − Ops, B16")},
        {"smr", "SMR", K::runTenths, 100, 100, 100, std::nullopt, QStringLiteral("Run hours, reading to reading, B15")},
    };
    // A column with the same width in the three layouts and no short label.
    const auto same = [](const char* key, const char* label, K kind, qreal w, const QString& help) {
        return MhColumn{key, label, kind, w, w, w, std::nullopt, help};
    };
    // The extras are switches read by position, so their order must match the one the caller fills
    // in. Extra columns come after the fixed ones, in this order.
    if (extras[0]) {
        out.append(same("smrStart", "SMR start", K::reading, 120, "B8: the first reading used"));
        out.append(same("smrEnd", "SMR end", K::reading, 112, "B9: the last reading used"));
    }
    if (extras[1]) {
        out.append(same("inShift", "In-shift h", K::runTenths, 116, "Run from each opening to its closing"));
        out.append(same("between", "Between shifts h", K::runTenths, 124, "Run from a closing to the next opening"));
    }
    if (extras[2]) {
        out.append(same("stops", "Stops", K::count, 96, "The machine's own live stops in the period"));
        out.append(same("open", "Open", K::count, 92, "Of those, still open"));
    }
    if (extras[3]) {
        out.append(same("tapm", "TAP with a meter", K::minutes, 132, "TAP of machines with a meter: Utilisation's base"));
    }
    if (extras[4]) {
        out.append(same("shiftChecks", "Shift checks", K::count, 116,
                        "Machine-shifts where stops and meter come to more than the shift and an hour (advisory)"));
    }
    return out;
}

// ---- Source -----------------------------------------------------------------------

void MhAvailabilitySource::setInputs(const MhAvailabilityGridInputs& in, bool phone) {
    // The rows, the folded classes and the card's identity change together inside one model reset,
    // so the view cannot ask for a cell between the old rows and the new. The sort runs before the
    // reset ends.
    beginResetModel();
    rows_ = mhAvailabilityGridRows(in.groups, in.collapsed);
    collapsed_ = in.collapsed;
    cardMachineId_ = in.cardMachineId;
    cardGroup_ = in.cardGroup;
    phone_ = phone;
    resort();
    endResetModel();
}

// Sorting starts from the untouched rows and not from the last sorted list, so an earlier sort
// leaves no trace in the order. Row numbers from the view index the sorted list.
void MhAvailabilitySource::resort() { shown_ = mhSortAvailabilityRows(rows_, sortColumn()); }

// At most one kind of row lights up: while the card shows a machine, its class row stays plain
// even if a card group is set too.
bool MhAvailabilitySource::highlighted(const MhAvRow& row) const {
    if (row.machine) return cardMachineId_ && row.machine->machine.id == *cardMachineId_;
    return !cardMachineId_ && cardGroup_ && row.group.group == cardGroup_;
}

QVariant MhAvailabilitySource::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_.size() || index.column() >= columns().size()) return {};
    const auto& row = shown_[index.row()];
    const auto& column = columns()[index.column()];
    const QString& key = column.key;
    const MhCellKind kind = column.kind;
    const auto value = mhCellValue(row.values, key);
    const auto& r = row.group.rollUp;
    const bool isClass = row.isClass();
    // The branches below read m without a test wherever isClass is false, so a row that is not a
    // class must carry a machine.
    const auto* m = row.machine ? &*row.machine : nullptr;
    const auto b = bucketOfRow(row);
    const bool collapsed = b && collapsed_.contains(*b);

    // Worked out on demand, for cells that turn out to have no value. Utilisation has a reason of
    // its own because it rests on the meter, while the other two percentages share one. Outside
    // the percent columns the reason is the meter's.
    const auto blankReason = [&]() -> std::optional<BlankReason> {
        if (kind == MhCellKind::percent) {
            if (key == QLatin1String("util")) return isClass ? row.group.utilisationBlank() : m->utilisationBlank();
            return isClass ? row.group.availabilityBlank() : m->availabilityBlank();
        }
        if (isClass) return BlankReason::noMeterReading;
        return m->meterBlank();
    };

    switch (role) {
        case Qt::DisplayRole:
            switch (kind) {
                case MhCellKind::label: {
                    if (m) return m->machine.fleetNo;
                    const QString chevron = collapsed ? QStringLiteral("▸  ") : QStringLiteral("▾  ");
                    // The count tells how many machines the show filter kept: 3 of 8 reads "3 of
                    // 8", and a class with nothing filtered out reads "8".
                    const qint64 all = r.machineCount;
                    const QString count = row.shown < all ? QStringLiteral("%1 of %2").arg(row.shown).arg(all)
                                                          : QString::number(all);
                    return chevron + mhGroupTitle(row.group) + QStringLiteral(" · ") + count;
                }
                // An absent count prints 0, where the other figures print a dash.
                case MhCellKind::count: return QString::number(value.value_or(0));
                case MhCellKind::percent:
                    if (!value) return kMhDash;
                    // The star marks a class whose utilisation covers fewer machines than the
                    // class has; the tooltip and the footnote explain it.
                    return sheetPercent(*value) +
                           (isClass && key == QLatin1String("util") && mhUtilisationStarred(r) ? QStringLiteral("*")
                                                                                                 : QString());
                case MhCellKind::check:
                    if (isClass) return QStringLiteral("%1 EXCEEDS").arg(r.exceeding);
                    if (!m->chips().isEmpty()) {
                        // The first chip gives the text and, further down, the colours, so the
                        // order of the chips matters. Three chips print the first one's text
                        // followed by "+2"; the tooltip lists them in full.
                        const auto chips = m->chips();
                        QString text = textOf(chips.first());
                        if (chips.size() > 1) text += QStringLiteral("  +%1").arg(chips.size() - 1);
                        return text;
                    }
                    // Without chips, a check that gives a result reads OK. One that gives none
                    // shows a dash, and its tooltip then names the meter's reason.
                    return m->check() ? QStringLiteral("OK") : kMhDash;
                case MhCellKind::minutes: return value ? mhHours(*value) : kMhDash;
                case MhCellKind::runTenths: return value ? mhRunHours(*value) : kMhDash;
                // A class row shows a dash even if it holds a value, since a reading belongs to a
                // single meter.
                case MhCellKind::reading: return value && m ? sheetTenths(*value) : kMhDash;
                case MhCellKind::meterOf: return kMhDash;
            }
            return {};
        case Qt::ToolTipRole:
            if (kind == MhCellKind::label) {
                if (isClass) {
                    return (collapsed ? QStringLiteral("Show the machines of ") : QStringLiteral("Hide the machines of ")) +
                           mhGroupTitle(row.group);
                }
                QString tip = m->machine.fleetNo + QStringLiteral(" · ") + diesel_figures::classLabel(m->machine.machineClass);
                if (!m->inFleet) tip += QStringLiteral(": captured here, not on this site's register");
                return tip;
            }
            // This must stand before the general blank reason further down, which would otherwise
            // answer for a class's reading cell with the words for a missing meter reading.
            if (kind == MhCellKind::reading && isClass) {
                return QStringLiteral("A reading is one machine's: open the class calculator");
            }
            if (kind == MhCellKind::check && m && m->chips().size() > 1) {
                QStringList all;
                for (const auto c : m->chips()) all.append(textOf(c));
                return all.join('\n');
            }
            if (isClass && kind == MhCellKind::percent && value && key == QLatin1String("util") &&
                mhUtilisationStarred(r)) {
                return mhUtilisationStarTooltip(r);
            }
            // Labels, counts and checks are left out because they print something of their own
            // when no value is there, so a missing value is not a blank to explain.
            if (!value && kind != MhCellKind::label && kind != MhCellKind::count && kind != MhCellKind::check) {
                if (const auto reason = blankReason()) return textOf(*reason);
            }
            if (kind == MhCellKind::check && m && !m->check()) {
                if (const auto reason = m->meterBlank()) return textOf(*reason);
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                Qt::Alignment((column.alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        case Qt::FontRole: {
            if (!isClass) return {};
            QFont f;
            f.setWeight(QFont::DemiBold);
            return f;
        }
        case Qt::BackgroundRole:
            // The order sets which colour wins: the row whose card is open, then a class row, then
            // the colour of the first chip.
            if (highlighted(row)) return QBrush(activeColors().infoContainer);
            if (isClass) return QBrush(activeScheme().surfaceContainerHigh);
            if (kind == MhCellKind::check && !m->chips().isEmpty()) {
                return QBrush(m->chips().first() == CheckChip::exceeds ? activeScheme().errorContainer
                                                                      : activeColors().warnContainer);
            }
            return {};
        case Qt::ForegroundRole:
            if (kind == MhCellKind::check) {
                if (isClass) return QBrush(r.exceeding > 0 ? activeColors().danger : activeScheme().onSurfaceVariant);
                if (!m->chips().isEmpty()) {
                    return QBrush(m->chips().first() == CheckChip::exceeds ? activeScheme().onErrorContainer
                                                                          : activeColors().onWarnContainer);
                }
            }
            // Dashes are drawn in the quieter text colour, so that real figures stand out beside
            // them.
            if (!value && kind != MhCellKind::label && kind != MhCellKind::count && kind != MhCellKind::check) {
                return QBrush(activeScheme().onSurfaceVariant);
            }
            return {};
        case Qt::UserRole: return row.position;
        default: return {};
    }
}

// ---- Grid -------------------------------------------------------------------------

MhAvailabilityGrid::MhAvailabilityGrid(MhAvailabilityGridInputs in, QWidget* parent)
    : QWidget(parent), in_(std::move(in)) {
    setObjectName(QStringLiteral("mh.availability.grid"));
    source_ = new MhAvailabilitySource(this);
    widths_ = new GridWidths(this);
    // Set before the inputs, because filling the rows sorts them by this column. Ascending puts
    // the lowest engineering availability on top.
    if (in_.sortByEngAvail) source_->setSortColumn(MhSortColumn{"eng", true});
    source_->setInputs(in_, false);
    // Run with the layout the view is in, so the same column list yields other widths as the
    // layout changes.
    const auto columnsFor = [this](MhGridWidth::Value layout) {
        QList<MhGridColumn> out;
        for (const auto& c : mhAvailabilityColumnsFor(in_.extras)) out.append(c.toGrid(layout, widths_));
        return out;
    };
    view_ = new MhGridView(source_, columnsFor, widths_, [this](int row, int column, int x) {
        // A tap can carry a row outside the list, so the bounds are tested before the sorted rows
        // are indexed.
        if (row < 0 || row >= source_->shown().size()) return;
        const auto& r = source_->shown()[row];
        if (r.machine) {
            if (in_.onOpenMachine) in_.onOpenMachine(r.machine->machine.id);
            return;
        }
        // The class row's first 36 px are its show/hide toggle.
        const auto b = bucketOfRow(r);
        // The test reaches 12 px past those 36: in the first column x = 47 folds the class and x =
        // 48 opens its calculator. A class without a bucket cannot fold, so a tap there opens its
        // calculator too.
        if (column == 0 && x < 36 + 12 && b) {
            if (in_.onToggle) in_.onToggle(*b);
            return;
        }
        if (r.group.group && in_.onOpenGroup) in_.onOpenGroup(*r.group.group);
    }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

// ---- Texts ------------------------------------------------------------------------

QString mhAvailabilityOver(const GroupFigures& tiles, const QString& machineFilter,
                           std::optional<MachineBucket> bucketFilter, const QString& oneFleetNo) {
    const auto n = tiles.rollUp.machineCount;
    QString scope;
    // The fleet number stands in for the scope when a machine is picked and the figures hold
    // exactly one; otherwise the class or the whole fleet is named, as in "Whole fleet · 12
    // machines".
    if (machineFilter != kAllMachines && n == 1) {
        scope = oneFleetNo;
    } else if (!bucketFilter) {
        scope = QStringLiteral("Whole fleet");
    } else {
        scope = titleOf(mhGroupOf(*bucketFilter));
    }
    return QStringLiteral("%1 · %2 %3").arg(scope).arg(n).arg(mhPlural(n, "machine", "machines"));
}

QString mhCheckFooter(const CheckCounts& c) {
    // One shift check, three open stops and two forgotten read "1 shift check · 3 open stops (2
    // probably forgotten)".
    return QStringLiteral("%1 %2 · %3 %4 (%5 probably forgotten)")
        .arg(c.overShifts)
        .arg(mhPlural(c.overShifts, "shift check", "shift checks"))
        .arg(c.openStops)
        .arg(mhPlural(c.openStops, "open stop", "open stops"))
        .arg(c.forgotten);
}

// ---- Section ----------------------------------------------------------------------

StatTileOptions mhCheckTile(const CheckCounts& c) {
    return {.label = QStringLiteral("Check"),
            .value = QString::number(c.exceeds),
            .unit = QStringLiteral("EXCEEDS"),
            .sub = mhCheckFooter(c),
            .framed = true,
            .labelLines = 1,
            .subLines = 3,
            .key = QStringLiteral("mh.availability.tile.check")};
}

std::optional<int> mhRevealOffset(int scrolled, int top, int visible) {
    // None means leave the page where it is: 120 px or more of the viewport lies below the card's
    // top, or the card begins above it. With 800 visible, a top at 600 stays put. A top at 700
    // from scroll position 0 gives 700 − 80 = 620, which leaves the card's top a tenth of the way
    // down.
    if (visible <= 0 || top < visible - 120) return std::nullopt;
    return scrolled + top - visible / 10;
}

MachineHoursAvailability::MachineHoursAvailability(MhAvailabilityInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("mh.availability"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    rebuild();
}

void MachineHoursAvailability::setInputs(MhAvailabilityInputs inputs) {
    // The folded classes and an owed scroll are not part of the inputs, so they outlive the
    // change.
    in_ = std::move(inputs);
    rebuild();
}

void MachineHoursAvailability::toggle(MachineBucket bucket) {
    // Removing answers false when the class was not folded, and that is the case in which it is
    // added.
    if (!collapsed_.removeOne(bucket)) collapsed_.append(bucket);
    rebuild();
}

void MachineHoursAvailability::openMachine(const QString& id) {
    // The callback goes first so that the card's new content is on its way before the scroll is
    // asked for.
    if (in_.onOpenMachine) in_.onOpenMachine(id);
    reveal();
}

void MachineHoursAvailability::openGroup(FleetGroup group) {
    if (in_.onOpenGroup) in_.onOpenGroup(group);
    reveal();
}

void MachineHoursAvailability::reveal() {
    // A tap usually changes the card, and the section is drawn again after
    // it: the card is measured once it is there, after the next frame.
    revealOwed_ = true;
    QTimer::singleShot(0, this, [this] { tryReveal(false); });
}

void MachineHoursAvailability::tryReveal(bool afterRebuild) {
    // Several attempts can be queued for one tap, one from the tap and one from each redraw. The
    // first that finds the card clears the debt, and the rest end here.
    if (!revealOwed_) return;
    // Lay the section out before measuring where its card stands.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!card_ || !card_->isVisible() || card_->sheets().isEmpty()) {
        // Nothing to show yet; the next drawing of the section tries once more.
        if (afterRebuild) revealOwed_ = false;
        return;
    }
    // Settled before the scroll area is looked for: without one around the section, the request is
    // dropped and not repeated.
    revealOwed_ = false;
    QAbstractScrollArea* area = nullptr;
    // Climbs the parents to the nearest scroll area, since the section does not scroll itself.
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QAbstractScrollArea*>(w);
    if (!area) return;
    QWidget* viewport = area->viewport();
    // Measured against the viewport, so the value depends on the current scroll position and is
    // negative when the card begins above the visible part. The bar's value is added back to get a
    // target.
    const int top = card_->mapTo(viewport, QPoint(0, 0)).y();
    QScrollBar* bar = area->verticalScrollBar();
    const auto to = mhRevealOffset(bar->value(), top, viewport->height());
    if (!to) return;
    // Owned by the scroll bar it moves, so the animation cannot outlive it; it also deletes itself
    // when it ends.
    auto* move = new QPropertyAnimation(bar, "value", bar);
    move->setDuration(250);
    move->setEasingCurve(QEasingCurve::OutCubic);
    move->setStartValue(bar->value());
    // Near the end of the page the bar cannot go as far as asked, and the card then stops lower
    // than a tenth of the way down.
    move->setEndValue(std::min(*to, bar->maximum()));
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

void MachineHoursAvailability::rebuild() {
    // Cleared first, because the loading and no-figures paths return early and a queued scroll
    // attempt would otherwise still hold the old body's card.
    grid_ = nullptr;
    card_ = nullptr;
    if (body_) {
        // Hidden now and deleted later: the redraw can be set off by a tap inside this very body,
        // whose widgets must last until that handler returns. While hidden, the old body takes no
        // room in the layout.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    // A widget made under a parent that is already visible starts out hidden. If the section is
    // not visible yet, showing it brings the body along.
    if (isVisible()) body_->show();
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // While loading there is no card, and this return comes before the scroll attempt at the end,
    // so an owed scroll waits for the redraw with the figures.
    if (in_.loading) {
        v->addWidget(mhSectionSkeleton(
            {"Engineering availability", "Production availability", "Utilisation", "Check"}, 8, body_));
        return;
    }
    // Without figures the body stays empty, with no tiles, grid or card.
    if (!in_.tiles) return;
    const auto& t = *in_.tiles;
    const auto& r = t.rollUp;

    auto* over = mhCaption(in_.over, body_);
    over->setObjectName(QStringLiteral("mh.availability.over"));
    v->addWidget(over);
    v->addSpacing(8);
    // The hours beside SMR are those of the metered machines alone, as the run hours are: 123
    // tenths over 1440 minutes with two of three metered read "SMR 12.30 h of 24.00 h · 2 of 3".
    const QString utilLine =
        r.metered > 0 ? QStringLiteral("SMR %1 h of %2 h · %3 of %4")
                            .arg(mhRunHours(r.meterTenths))
                            .arg(mhHours(r.meteredAvailableMinutes))
                            .arg(r.metered)
                            .arg(r.machineCount)
                      : QStringLiteral("0 of %1 with a meter").arg(r.machineCount);
    // The tiles take their hours from the section's own totals and not from the classes listed
    // below, so the show filter's choice of rows does not enter here.
    v->addWidget(new MhTiles(
        {mhPercentTile(t.availabilityBlank(), "Engineering availability",
                       QStringLiteral("Eng %1 h of TH %2 h").arg(mhHours(r.engineeringMinutes)).arg(mhHours(r.windowMinutes)),
                       "mh.availability.tile.eng", t.engineeringAvailability()),
         mhPercentTile(t.availabilityBlank(), "Production availability",
                       QStringLiteral("Ops %1 h · TAP %2 h").arg(mhHours(r.otherMinutes)).arg(mhHours(t.availableMinutes())),
                       "mh.availability.tile.prod", t.productionAvailability()),
         mhPercentTile(t.utilisationBlank(), "Utilisation", utilLine, "mh.availability.tile.util",
                       t.utilisation().percentTenths),
         new StatTile(mhCheckTile(in_.checks))},
        body_));

    v->addSpacing(20);
    v->addWidget(mhSectionHead("MACHINES", QString::number(r.machineCount), body_));
    v->addSpacing(4);
    v->addWidget(mhCaption("Class rows: hours summed, then divided once. Tap a machine or a class for its calculator.",
                           body_));
    v->addSpacing(8);
    if (in_.groups.isEmpty()) {
        auto* empty = mhEmpty(mhAvailabilityEmpty(in_.show), body_);
        empty->setObjectName(QStringLiteral("mh.availability.empty"));
        v->addWidget(empty);
    } else {
        // The grid gets copies of the fold state and the card's identity, so a change to either
        // reaches it through a rebuild.
        grid_ = new MhAvailabilityGrid({.groups = in_.groups,
                                        .collapsed = collapsed_,
                                        .extras = in_.extras,
                                        .cardMachineId = in_.cardMachineId,
                                        .cardGroup = in_.cardGroup,
                                        .sortByEngAvail = in_.sortByEngAvail,
                                        .onToggle = [this](MachineBucket b) {
                                            // Not from inside the grid's own tap.
                                            QTimer::singleShot(0, this, [this, b] { toggle(b); });
                                        },
                                        .onOpenMachine = [this](const QString& id) { openMachine(id); },
                                        .onOpenGroup = [this](FleetGroup g) { openGroup(g); }});
        // The height is fixed from the row count under the present folds, which is why folding a
        // class redraws the section and not just the grid's rows.
        grid_->setFixedHeight(mhGridHeight(mhAvailabilityRowCount(in_.groups, collapsed_)));
        PanelCardOptions flush;
        flush.inset = 0;
        v->addWidget(new PanelCard(grid_, flush, body_));
    }
    // Asked of the listed classes, folded ones included, so the footnote appears if one of them
    // has a utilisation over fewer machines.
    const bool narrower = std::any_of(in_.groups.cbegin(), in_.groups.cend(),
                                      [](const AvailabilityGroup& g) { return g.figures.utilisationNarrower(); });
    if (narrower) {
        v->addSpacing(6);
        auto* foot = mhCaption("* Utilisation over the machines with a meter only: SMR over TAP with a meter.", body_);
        foot->setObjectName(QStringLiteral("mh.availability.footnote"));
        v->addWidget(foot);
    }
    // Made even when there is nothing to calculate; the scroll attempt tells an empty card by its
    // lack of sheets.
    card_ = new MachineHoursCalculatorCard(in_.card, in_.dayStartHour, in_.now, in_.fleetNoOf, in_.cardActions, body_);
    card_->setObjectName(QStringLiteral("mh.card"));
    v->addWidget(card_);
    // Put off until control is back in the event loop, when the new body can be laid out and
    // measured. This is the last attempt for the tap that asked for it.
    if (revealOwed_) QTimer::singleShot(0, this, [this] { tryReveal(true); });
}

}  // namespace qrd
