/*
 * Builds the scrolling sheet for one selected hour and places it beside a side panel or above a
 * shift bar. A change in a watched controller value goes through refresh to a single rebuild,
 * which asks the controller for the hour's groups, hands them to the card list, and then compares
 * stored inputs to decide whether the bands above and below must be made again. Cards move between
 * the list and a hidden store, so a list can be thrown away without losing them. Each rebuild
 * first clears the record of cards handed out, fills it through cardFor, and only then sweeps the
 * store.
 */
#include "app/modules/logsheet/views/logsheet_sheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/common/small_controls.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/shell/shell_icons.h"
#include "app/modules/logsheet/views/logsheet_grid.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

using CardList = AnimatedDiffList<ExcavatorGroup>;

// The button is returned without a parent, so the caller must put it in a layout. The context
// widget serves only to look up the colour scheme for the icon.
QPushButton* outlined(const QString& label, const QString& icon, const QString& key, QWidget* context) {
    const auto& s = AppThemeContext::scheme(context);
    auto* b = new QPushButton(shellIcon(icon, 18, s.onSurface), label);
    b->setProperty("variant", QStringLiteral("outlined"));
    b->setObjectName(key);
    return b;
}

// Calls fn after each change of any of the observables, in the order given.
template <class F, class... Observables>
void watchEach(const QObject* context, const F& fn, const Observables&... observables) {
    (observables.watch(context, fn), ...);
}

}  // namespace

// The hour is written in UTC so that one instant gives one key, whatever zone it is held in. A
// different key makes updateCards start a new list.
QString SheetColumn::listKeyOf(const QString& siteCode, const Instant& hour) {
    return QStringLiteral("logsheet.cards|") + siteCode + u'|' +
           hour.toUtc().toQDateTime().toString(Qt::ISODateWithMs);
}

SheetColumn::SheetColumn(LogsheetController& controller, SheetSlots pieces, bool desktop, QWidget* parent)
    : QScrollArea(parent), c_(controller), slots_(std::move(pieces)), desktop_(desktop) {
    setObjectName(QStringLiteral("logsheet.sheet"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    content_->setObjectName(QStringLiteral("logsheet.sheet.content"));
    column_ = new QVBoxLayout(content_);
    if (desktop_) column_->setContentsMargins(20, 0, 20, 20);
    else column_->setContentsMargins(12, 12, 12, 20);
    column_->setSpacing(0);
    // The store hangs on the scroll area rather than on the content, so cards parked in it are
    // untouched when the list or a band is deleted.
    store_ = new QWidget(this);
    store_->hide();
    setWidget(content_);
    // QScrollArea::setWidget turns the background fill on, so the earlier call is not enough and
    // this one has to come after it.
    content_->setAutoFillBackground(false);  // the page paints its surface behind it
    // Registers this column as the controller's sheet scroll; the destructor has to take it back,
    // as the controller is only held by reference here.
    c_.attachSheetScroll(this);

    auto& c = c_;
    // The new value is ignored: whatever changed, the rebuild reads everything afresh from the
    // controller.
    const auto again = [this](const auto&) { refresh(); };
    watchEach(this, again, c.revision, c.loading, c.error, c.hourNow, c.selectedUnit, c.selectedTruck,
              c.justStarted, c.openCards, c.shifts, c.lines, c.tx, c.machines, c.downtime, c.siteBreaks,
              c.rollovers, c.sites);
    // The lists the band below the cards reads.
    const auto counted = [this](const auto&) { ++bottomListChanges_; };
    // Counting does not schedule anything. Readings, duties, machine duties, operators and prior
    // readings are watched only here, so a change in one of them alone is noticed by the next
    // rebuild that something else brings about.
    watchEach(this, counted, c.sites, c.machines, c.downtime, c.shifts, c.lines, c.readings, c.rollovers,
              c.machineDuties, c.duties, c.operators, c.priorReadings, c.siteBreaks);
    // Runs directly, so the sheet has its list and both bands by the time the constructor returns.
    rebuild();
}

SheetColumn::~SheetColumn() {
    c_.detachSheetScroll(this);
    // The cards belong to the store (the cache), not to the list.
    if (list_) list_->releaseItems();
}

// Several changes in one turn share one timer: the first sets the flag and the rest return early.
// The timer is bound to this object, so it does not fire after the column is gone.
void SheetColumn::refresh() {
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild clears the flag, and a timer still waiting from before then finds
        // nothing to do.
        if (scheduled_) rebuild();
    });
}

void SheetColumn::rebuildNow() { rebuild(); }

// The end is the scroll bar's maximum at the moment of the call, so content that grows during the
// animation is not followed. The animation deletes itself when it stops.
void SheetColumn::animateToEnd(std::chrono::milliseconds duration) {
    QScrollBar* bar = verticalScrollBar();
    auto* anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(int(duration.count()));
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(bar->maximum());
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Gets the unit's card through the controller's cache; the callback is what supplies a widget when
// the cache wants one. It first offers the card last handed out for this unit to refreshCard and
// makes a new one only if that declines. Every card passing through is entered in handed_, which
// spares it from the sweep at the end of rebuild.
QWidget* SheetColumn::cardFor(const ExcavatorGroup& group) {
    const FormFactor form = desktop_ ? FormFactor::desktop : FormFactor::tablet;
    const QString id = group.excavator.id;
    QWidget* card = c_.cardWidget<QWidget>(id, std::function<QWidget*()>([&]() -> QWidget* {
        // The card on screen takes its unit's change in place when it can.
        QWidget* shown = byUnit_.value(id).data();
        if (shown && slots_.refreshCard && slots_.refreshCard(shown, c_, group, form)) return shown;
        QWidget* made = slots_.card ? slots_.card(c_, group, form) : nullptr;
        // Without a card slot, or when it returns null, an empty widget stands in, so the list
        // still gets a widget for the group.
        if (!made) made = new QWidget;
        made->setParent(store_);
        made->hide();
        return made;
    }));
    handed_.insert(card);
    cards_ << card;
    byUnit_.insert(id, card);
    return card;
}

// What the band below the cards is made from: the sheet's counters and the
// changes of the lists it reads (counted as they happen), so that the same
// inputs mean no change.
struct SheetColumn::BottomInputs {
    qint64 version = 0;
    qint64 selected = 0;
    qint64 hourNow = 0;
    bool locked = false;
    // Unit ids in card order, so a changed order counts as a difference just as an added or
    // removed card does.
    QStringList carded;
    qint64 listChanges = 0;

    bool operator==(const BottomInputs&) const = default;
};

SheetColumn::BottomInputs SheetColumn::bottomInputs(const QList<ExcavatorGroup>& cards) {
    BottomInputs in;
    in.version = c_.version();
    in.selected = c_.selectedHour().msecsSinceEpoch();
    in.hourNow = c_.hourNow().msecsSinceEpoch();
    in.locked = c_.isLocked();
    for (const ExcavatorGroup& g : cards) in.carded << g.excavator.id;
    in.listChanges = bottomListChanges_;
    return in;
}

// Joins what buildTop bases its choices on into one string; a new condition there needs its value
// here too, or the band stays as it was. A missing text becomes "~", which keeps it apart from an
// empty one. With no error, an unlocked hour that takes captures, has no refusal and is not late
// contributes "~", "0", "1", "~", "0". The plan is represented by its size and the address of its
// data, so a replacement of equal length can still show as a change.
QString SheetColumn::topKey() {
    auto& c = c_;
    const Instant selected = c.selectedHour();
    const auto flag = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
    QStringList k{QString::number(c.version()), QString::number(selected.msecsSinceEpoch()),
                  QString::number(c.hourNow().msecsSinceEpoch()), c.error().value_or(QStringLiteral("~")),
                  flag(c.isLocked()), flag(c.canCaptureInto(selected)), c.reasonFor(selected).value_or(QStringLiteral("~")),
                  flag(c.isLateCapture()), QString::number(c.plan().size()),
                  QString::number(quintptr(c.plan().constData()))};
    if (slots_.planMissing) k << flag(slots_.planMissing(c));
    if (slots_.breakNoteFor) k << slots_.breakNoteFor(c, selected).value_or(QStringLiteral("~"));
    if (slots_.hourSummary) {
        const HourSummary h = slots_.hourSummary(c, selected);
        k << flag(h.hasShift) << QString::number(int(h.state)) << flag(h.captured) << flag(h.stood);
    }
    return k.join(u'\x1f');
}

void SheetColumn::updateCards(const QList<ExcavatorGroup>& cards) {
    const QString key = listKeyOf(c_.siteCode(), c_.selectedHour());
    const int gap = desktop_ ? 14 : 10;
    if (!list_ || key != listKey_) {
        // A new site or hour: a new list, without animations.
        if (list_) {
            // The items must be released before the delete, otherwise the cards would go down with
            // the list that is their parent.
            list_->releaseItems();
            delete list_;
        }
        listKey_ = key;
        auto* list = new CardList(
            cards, [](const ExcavatorGroup& g) { return g.excavator.id; },
            [this](const ExcavatorGroup& g) { return cardFor(g); }, gap, [this](const ExcavatorGroup& g) {
                // Only the card of the unit that was just started brings the end of the sheet into
                // view.
                if (c_.justStarted() && *c_.justStarted() == g.excavator.id) c_.revealSheetEnd();
            });
        // Cards leaving the list go back to the store hidden; whether they survive is decided
        // later in rebuild.
        list->setRelease([this](QWidget* w) {
            w->hide();
            w->setParent(store_);
        });
        list->setObjectName(QStringLiteral("logsheet.cards"));
        list->setProperty("listKey", key);
        list_ = list;
    } else {
        // Same site and hour: the existing list works out the difference itself. The cast holds
        // because list_ is only ever assigned a CardList.
        static_cast<CardList*>(list_)->setItems(cards);
    }
}

void SheetColumn::rebuild() {
    scheduled_ = false;
    ++rebuilds_;
    // The focused widget may sit in a band or card about to be deleted, so its name is noted now
    // and looked up again once the new widgets are in place.
    const QString focused = focusedNameIn(content_);
    handed_.clear();
    cards_.clear();

    const QList<ExcavatorGroup> cards = c_.cardsFor(c_.selectedHour());
    updateCards(cards);
    // A new list builds its first items before it learns to borrow them:
    // those still need to be shown in place (they came hidden from the store).
    for (const QPointer<QWidget>& card : cards_) {
        if (card && card->parentWidget() != store_) card->show();
    }

    // What is around the list is built again when what it is made from changed
    // (the KPI row and the shift shape band follow the sheet by themselves).
    const QString topKey = this->topKey();
    // Held by shared pointer because the header only declares BottomInputs, and so cannot hold one
    // by value.
    auto bottomNow = std::make_shared<BottomInputs>(bottomInputs(cards));
    const bool newTop = !top_ || topKey != topKey_;
    const bool newBottom = !bottom_ || !bottomInputs_ || !(*bottomNow == *bottomInputs_);
    // A band in place of the one before it, filled by `fill`.
    const auto remake = [](QPointer<QWidget>& band, const QString& key, const std::function<void(QVBoxLayout*)>& fill) {
        // On the first pass the pointer is null and the delete does nothing. Later it removes the
        // old band at once, which also takes it out of the column's layout.
        delete band.data();
        band = new QWidget;
        band->setObjectName(key);
        auto* v = new QVBoxLayout(band);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        fill(v);
    };
    if (newTop) {
        remake(top_, QStringLiteral("logsheet.sheet.top"), [this](QVBoxLayout* v) { buildTop(v); });
        topKey_ = topKey;
    }
    if (newBottom) {
        remake(bottom_, QStringLiteral("logsheet.sheet.bottom"), [&](QVBoxLayout* v) { buildBottom(v, cards); });
        bottomInputs_ = bottomNow;
    }
    // The column's order is top, list, bottom, stretch, so the list belongs at index 1. A list
    // just created is not in the layout and gives -1, which forces the placing even when both
    // bands were kept.
    if (newTop || newBottom || column_->indexOf(list_) != 1) {
        while (QLayoutItem* item = column_->takeAt(0)) delete item;
        column_->addWidget(top_);
        column_->addWidget(list_);
        column_->addWidget(bottom_);
        column_->addStretch(1);
        for (QWidget* w : {top_.data(), bottom_.data()}) showPlaced(w);
    }

    // Cards no longer handed out go.
    for (QWidget* w : store_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!handed_.contains(w)) w->deleteLater();
    }
    // A card given to deleteLater still exists at this point, so testing for a null pointer is not
    // enough and handed_ is asked as well. Otherwise cardFor could offer a dying card for
    // refreshing.
    for (auto it = byUnit_.begin(); it != byUnit_.end();) {
        if (!it.value() || !handed_.contains(it.value())) it = byUnit_.erase(it);
        else ++it;
    }
    restoreFocusByName(content_, focused, content_);
}

void SheetColumn::buildTop(QVBoxLayout* v) {
    auto& c = c_;
    const Instant selected = c.selectedHour();
    const int gap = desktop_ ? 12 : 10;
    bool first = true;
    // Null widgets are skipped, so a slot may decline to supply its piece. The first piece ends up
    // with no space above it in either layout; later ones get 12 on the desktop and 10 on mobile.
    const auto add = [&](QWidget* w, std::optional<int> before = std::nullopt) {
        if (!w) return;
        if (!first || !desktop_) v->addSpacing(before.value_or(gap));
        if (first && !desktop_) v->takeAt(v->count() - 1);  // the mobile column starts flush
        first = false;
        v->addWidget(w);
    };
    if (desktop_) {
        add(slots_.kpiRow ? slots_.kpiRow(c, false) : nullptr);
        add(slots_.shiftShapeBand ? slots_.shiftShapeBand(c, FormFactor::desktop) : nullptr);
    } else {
        add(slots_.kpiRow ? slots_.kpiRow(c, true) : nullptr);
    }
    if (const auto& e = c.error(); e && !e->isEmpty()) {
        auto* n = new GridNotice(*e);
        n->setObjectName(QStringLiteral("logsheet.error"));
        add(n);
    }
    if (!desktop_ && slots_.planMissing && slots_.planMissing(c) && !c.isLocked() && slots_.planNotice) {
        if (QWidget* plan = slots_.planNotice(c)) {
            plan->setObjectName(QStringLiteral("logsheet.plan.notice"));
            add(plan);
        }
    }
    // A refusal takes precedence: the late capture notice appears only when there is no reason
    // against the hour.
    if (const auto why = c.reasonFor(selected)) {
        auto* n = new GridNotice(*why);
        n->setObjectName(QStringLiteral("logsheet.refusal"));
        add(n);
    } else if (c.isLateCapture()) {
        add(new LateCaptureNotice(selected));
    }
    if (slots_.breakNoteFor) {
        if (const auto note = slots_.breakNoteFor(c, selected)) add(new BreakNotice(*note));
    }
    if (slots_.hourSummary) {
        const HourSummary h = slots_.hourSummary(c, selected);
        // Offered only for an elapsed hour of an existing shift that has neither loads nor a stood
        // record and still takes captures. Once stood turns true, the last flag in topKey goes
        // from "0" to "1" and the band is made again without the button.
        if (h.hasShift && h.state == HourState::elapsed && !h.captured && !h.stood && c.canCaptureInto(selected)) {
            QPushButton* stood =
                desktop_ ? outlined(QStringLiteral("No loads this hour"), QStringLiteral("pause_circle"),
                                    QStringLiteral("logsheet.stood"), this)
                         : outlined(QStringLiteral("Loading unit stood this hour"), QStringLiteral("pause_circle"),
                                    QStringLiteral("logsheet.stood"), this);
            if (!desktop_) stood->setMinimumHeight(56);
            QObject::connect(stood, &QPushButton::clicked, stood, [this, stood] {
                if (slots_.recordStood) slots_.recordStood(stood, c_);
            });
            // The trailing stretch keeps the desktop button at its natural width, while on mobile
            // it fills the column.
            if (desktop_) {
                auto* row = new QWidget;
                auto* h2 = new QHBoxLayout(row);
                h2->setContentsMargins(0, 0, 0, 0);
                h2->addWidget(stood);
                h2->addStretch(1);
                add(row);
            } else {
                add(stood);
            }
        }
    }
}

void SheetColumn::buildBottom(QVBoxLayout* v, const QList<ExcavatorGroup>& cards) {
    auto& c = c_;
    const Instant selected = c.selectedHour();
    const int gap = desktop_ ? 12 : 10;
    const bool capture = c.canCaptureInto(selected);
    QList<Machine> idle = c.idleExcavatorsFor(selected);
    const QList<Machine> allIdle = idle;
    if (desktop_) {
        // On the desktop, units that already have a card are taken off the idle list: with EX01
        // and EX02 idle and a card for EX01, only EX02 is offered for a new pair.
        QSet<QString> carded;
        for (const ExcavatorGroup& g : cards) carded.insert(g.excavator.id);
        idle.erase(std::remove_if(idle.begin(), idle.end(), [&](const Machine& m) { return carded.contains(m.id); }),
                   idle.end());
    }
    // Unlike in buildTop, the first piece gets its space too, since it follows the cards.
    const auto add = [&](QWidget* w, int before) {
        if (!w) return;
        v->addSpacing(before);
        v->addWidget(w);
    };
    if (!idle.isEmpty() && !c.isLocked() && capture && slots_.newPairRow) {
        if (QWidget* row = slots_.newPairRow(c, idle)) {
            row->setObjectName(QStringLiteral("logsheet.pair.new"));
            add(row, desktop_ ? 10 : gap);
        }
    }
    // The gap notice is for an hour with nothing to show: no groups and no idle unit left to
    // offer.
    if (c.groupsFor(selected).isEmpty() && (desktop_ ? idle : allIdle).isEmpty()) {
        add(new SheetGapNotice(SheetGapNotice::of(c, c.gapFor(selected))), desktop_ ? 14 : gap);
    }
    // Existing rollovers show the band even when the hour takes no captures; mere choices count
    // only while it does.
    const bool rollovers = (slots_.hasRollovers && slots_.hasRollovers(c)) ||
                           (capture && slots_.hasRolloverChoices && slots_.hasRolloverChoices(c));
    if (rollovers && slots_.rolloverBand) {
        if (QWidget* band = slots_.rolloverBand(c)) {
            band->setObjectName(QStringLiteral("logsheet.rollover.band"));
            add(band, desktop_ ? 14 : gap);
        }
    }
    if (!c.hoursOnlyFleet().isEmpty() && slots_.supportBand) {
        if (QWidget* band = slots_.supportBand(c)) {
            band->setObjectName(QStringLiteral("logsheet.support.band"));
            add(band, desktop_ ? 14 : gap);
        }
    }
    if (!desktop_) {
        if (c.isLocked()) {
            QPushButton* ask = outlined(QStringLiteral("Ask for a correction"), QStringLiteral("checklist"),
                                        QStringLiteral("logsheet.ask_correction"), this);
            ask->setMinimumHeight(56);
            // Pressing this changes no record. It shows a message for four seconds, or nothing if
            // there is no snackbar host.
            QObject::connect(ask, &QPushButton::clicked, ask, [] {
                if (auto* host = SnackbarHost::main())
                    host->show(QString(),
                               QStringLiteral("Ask a supervisor to correct this shift; it is a signed record now."),
                               std::chrono::milliseconds(4000));
            });
            add(ask, 14);
        }
        // On mobile the shift shape band closes the sheet; on the desktop buildTop places it under
        // the KPI row.
        if (slots_.shiftShapeBand) add(slots_.shiftShapeBand(c, FormFactor::tablet), 14);
    }
}

// ---- the two layouts ----

LogsheetDesktop::LogsheetDesktop(LogsheetController& controller, SheetSlots pieces, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.desktop"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The panel has to be made before the slots are moved into the column, because pieces can't be
    // relied on afterwards.
    QWidget* panelBody = pieces.panel ? pieces.panel(controller) : nullptr;
    column_ = new SheetColumn(controller, std::move(pieces), true);
    row->addWidget(column_, 1);
    // The panel in a box of its own, so its repaints stay inside it.
    panel_ = new QWidget;
    panel_->setObjectName(QStringLiteral("logsheet.panel.column"));
    panel_->setFixedWidth(kPanelWidth);
    auto* pv = new QVBoxLayout(panel_);
    pv->setContentsMargins(0, 0, 0, 0);
    if (panelBody) pv->addWidget(panelBody, 1);
    else pv->addStretch(1);
    // The insets lie outside the fixed-width box, so the panel keeps its full 352 px and the side
    // takes 364 px in all.
    auto* holder = new QVBoxLayout;
    holder->setContentsMargins(0, 12, 12, 12);
    holder->addWidget(panel_);
    row->addLayout(holder);
}

LogsheetMobile::LogsheetMobile(LogsheetController& controller, SheetSlots pieces, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.mobile"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // As with the desktop panel, the bar slot is used before pieces is moved away.
    QWidget* bar = pieces.shiftBar ? pieces.shiftBar(controller) : nullptr;
    column_ = new SheetColumn(controller, std::move(pieces), false);
    v->addWidget(column_, 1);
    // An empty widget replaces a missing bar, so shiftBar() does not return null.
    bar_ = bar ? bar : new QWidget;
    v->addWidget(bar_);
}

}  // namespace qrd
