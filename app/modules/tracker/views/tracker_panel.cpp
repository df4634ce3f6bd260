/*
 * Builds the month plan's side panel and its save foot from the controller's state, and turns
 * button clicks into signals or controller calls. A change in the controller travels from an
 * observable's signal to schedule(), then through a zero timer to flush() and refresh(), so a
 * burst of changes costs one repaint. refresh() updates most widgets in place, but makes the
 * headline and the rail anew when their content differs. The foot listens to nothing itself: after
 * its own constructor it repaints only when the panel's refresh() calls it. Both classes hold the
 * controller by reference, so it must outlive them.
 */
#include "app/modules/tracker/views/tracker_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/cards/stat_tile.h"
#include "app/components/common/step_rail.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/reactive/guard.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/modules/tracker/tracker_page_rules.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// Makes an empty, wrapping label; the caller sets the text afterwards. Plain text format keeps
// QLabel from reading markup out of what it is given.
QLabel* line(const QString& key, const TextStyle& style, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(key);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    AppTheme::styleText(l, style, color);
    return l;
}

// A button of a theme variant with its icon in the variant's content colour.
QPushButton* button(const QString& label, const QString& icon, const QString& variant, const QString& key,
                    QWidget* place) {
    // The place widget only supplies the theme here. The button is created without a parent and
    // gets one when its layout belongs to a widget.
    const AppThemeData& t = AppThemeContext::of(place);
    const QColor ink = variant.isEmpty() ? t.scheme.onPrimary
                       : variant == QLatin1String("tonal") ? t.scheme.onSecondaryContainer
                                                           : t.scheme.onSurface;
    auto* b = new QPushButton(shellIcon(icon, 18, ink), label);
    b->setObjectName(key);
    // An empty variant, as the save button passes, leaves the property unset and pairs the icon
    // with onPrimary.
    if (!variant.isEmpty()) b->setProperty("variant", variant);
    return b;
}

}  // namespace

// ---- save foot ------------------------------------------------------------------------------

TrackerSaveFoot::TrackerSaveFoot(TrackerController& controller, bool saveHere, QWidget* parent)
    : QWidget(parent), c_(controller), saveHere_(saveHere) {
    setObjectName(QStringLiteral("tracker.save_foot"));
    const AppThemeData& t = AppThemeContext::of(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    split_ = line(QStringLiteral("tracker.save.split"), t.text.caption, t.colors.warn, this);
    v->addWidget(split_);
    // Exactly one of save_ and below_ is created and the other stays null, which is why refresh()
    // tests each before use.
    if (saveHere_) {
        save_ = button(QStringLiteral("Save plan"), QStringLiteral("cloud_upload"), {}, QStringLiteral("tracker.save"), this);
        save_->setMinimumHeight(48);
        connect(save_, &QPushButton::clicked, this, [this] {
            // Checked again at the click, because the button's enabled state dates from the last
            // refresh, which the panel runs a turn of the event loop later than the change.
            if (c_.dirtyCount() > 0 && !c_.saving()) c_.save();
        });
        v->addWidget(save_);
    } else {
        below_ = line(QStringLiteral("tracker.save.below"), t.text.caption, t.scheme.onSurfaceVariant, this);
        v->addWidget(below_);
    }
    queued_ = line(QStringLiteral("tracker.queued"), t.text.caption, t.scheme.onSurfaceVariant, this);
    queued_->setAlignment(Qt::AlignHCenter);
    v->addWidget(queued_);
    why_ = line(QStringLiteral("tracker.save.why"), t.text.caption, t.scheme.onSurfaceVariant, this);
    v->addWidget(why_);
    refresh();
}

// Repaints every line of the foot from the controller. For a user who cannot edit, all other parts
// are hidden and only the reason stays; for one who can, the reason is hidden.
void TrackerSaveFoot::refresh() {
    const bool edit = c_.canEdit();
    const int n = c_.dirtyCount();
    // Without edit rights the count is taken as 0, so the split warning stays hidden. At 0 the
    // label keeps its old text, which does no harm while it is hidden.
    const int s = edit ? c_.splitDays() : 0;
    split_->setVisible(edit && s > 0);
    if (s > 0) split_->setText(tracker_page::splitLine(s));
    if (save_) {
        save_->setVisible(edit);
        save_->setText(tracker_page::saveLabel(n));
        // Needs unsaved changes and no save under way: 3 changes while saving still leave the
        // button disabled.
        save_->setEnabled(n > 0 && !c_.saving());
    }
    if (below_) {
        below_->setVisible(edit);
        below_->setText(n > 0 ? QStringLiteral("Save plan is at the foot of the screen.")
                              : QStringLiteral("No unsaved changes."));
    }
    const int q = c_.pendingWrites();
    queued_->setVisible(edit && q > 0);
    if (q > 0) queued_->setText(tracker_page::queuedLine(q));
    why_->setVisible(!edit);
    if (!edit) {
        why_->setText(QStringLiteral("A mine or production manager files the month here. You can read it; the "
                                     "Logsheet still takes the day's plan at start."));
    }
}

// ---- panel -----------------------------------------------------------------------------------

TrackerPanel::TrackerPanel(TrackerController& controller, bool docked, bool saveHere, QWidget* parent)
    : QWidget(parent), c_(controller), docked_(docked), saveHere_(saveHere) {
    setObjectName(QStringLiteral("tracker.panel"));
    const AppThemeData& t = AppThemeContext::of(this);
    auto* frame = new QFrame(this);
    frame->setProperty("card", true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* frameBox = new QVBoxLayout(frame);
    frameBox->setContentsMargins(0, 0, 0, 0);
    frameBox->setSpacing(0);

    // The contents, top to bottom.
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("tracker.panel.contents"));
    auto* v = new QVBoxLayout(contents);
    // Docked, the contents and the foot bring their own space at the divider (12 above, 14 below).
    // Under the grid both are 0 here, because the divider's wrapper adds 12 on each side.
    v->setContentsMargins(18, 18, 18, docked_ ? 12 : 0);
    v->setSpacing(10);
    v->addWidget(line(QStringLiteral("tracker.panel.caption"), t.text.fieldLabel, t.scheme.onSurfaceVariant, contents));
    // The caption must stay the first item of the layout, since it is fetched back by index 0 to
    // get its text.
    qobject_cast<QLabel*>(v->itemAt(0)->widget())->setText(QStringLiteral("MONTH PLAN"));
    headline_ = new LineLimitedText(QString(), 2, contents);
    headline_->setObjectName(QStringLiteral("tracker.panel.headline"));
    v->addWidget(headline_);
    railHost_ = new QVBoxLayout;
    railHost_->setContentsMargins(0, 4, 0, 4);
    v->addLayout(railHost_);
    auto* tools = line(QStringLiteral("tracker.panel.tools"), t.text.fieldLabel, t.scheme.onSurfaceVariant, contents);
    tools->setText(QStringLiteral("TOOLS"));
    v->addWidget(tools);
    spread_ = button(QStringLiteral("Spread a month total…"), QStringLiteral("calendar"), QStringLiteral("tonal"),
                     QStringLiteral("tracker.tool.spread"), this);
    connect(spread_, &QPushButton::clicked, this, &TrackerPanel::spreadRequested);
    v->addWidget(spread_);
    fill_ = button(QStringLiteral("Fill range…"), QStringLiteral("layers"), QStringLiteral("outlined"),
                   QStringLiteral("tracker.tool.fill"), this);
    connect(fill_, &QPushButton::clicked, this, &TrackerPanel::fillRequested);
    copy_ = button(QStringLiteral("Copy last month"), QStringLiteral("copy"), QStringLiteral("outlined"),
                   QStringLiteral("tracker.tool.copy"), this);
    connect(copy_, &QPushButton::clicked, this, &TrackerPanel::copyRequested);
    // The two buttons have no parent until this layout joins the contents' layout, which then
    // adopts them. It is kept in pair_ so that refresh() can swap their order.
    auto* pair = new QVBoxLayout;
    pair->setSpacing(8);
    pair->addWidget(fill_);
    pair->addWidget(copy_);
    pair_ = pair;
    v->addLayout(pair);
    discard_ = button(QStringLiteral("Discard"), QStringLiteral("history"), QStringLiteral("text"),
                      QStringLiteral("tracker.discard"), this);
    connect(discard_, &QPushButton::clicked, this, [this] {
        if (c_.dirtyCount() > 0) c_.discard();
    });
    v->addWidget(discard_, 0, Qt::AlignLeft);

    auto* divider = new QFrame;
    divider->setProperty("divider", true);
    foot_ = new TrackerSaveFoot(c_, saveHere_);
    auto* footBox = new QWidget;
    auto* fb = new QVBoxLayout(footBox);
    fb->setContentsMargins(18, docked_ ? 14 : 0, 18, 18);
    fb->addWidget(foot_);
    if (docked_) {
        // Takes up the spare height, so short contents stay at the top of a tall panel.
        v->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("tracker.panel.scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidget(contents);
        scroll->viewport()->setAutoFillBackground(false);
        // Must follow setWidget(), which turns the widget's background filling on. Set earlier, it
        // would be undone and the contents would paint over the card.
        contents->setAutoFillBackground(false);
        // Only the contents scroll. The divider and the foot sit outside the scroll area, so the
        // save button stays in view.
        frameBox->addWidget(scroll, 1);
        frameBox->addWidget(divider);
        frameBox->addWidget(footBox);
        setFixedWidth(320);
    } else {
        frameBox->addWidget(contents);
        auto* gap = new QWidget;
        auto* gv = new QVBoxLayout(gap);
        gv->setContentsMargins(18, 12, 18, 12);
        gv->addWidget(divider);
        frameBox->addWidget(gap);
        frameBox->addWidget(footBox);
    }

    // These are the panel's only triggers, and they serve the foot too. A new value read in
    // refresh(), railKey() or the foot needs its signal here, or it would show stale until some
    // other one fires.
    for (const auto* o : {c_.stored.signal(), c_.drafts.signal(), c_.noteDrafts.signal(), c_.targets.signal(),
                          c_.targetDrafts.signal(), c_.shownIds.signal(), c_.materials.signal(), c_.month.signal(),
                          c_.factors.signal(), c_.factorsCarried.signal(), c_.saving.signal(),
                          c_.pendingWrites.signal(), c_.sites.signal(), c_.siteId.signal(), c_.overridden.signal()}) {
        connect(o, &ObservableSignal::changed, this, [this] { schedule(); });
    }
    refresh();
}

// Keeps the hint equal to the fixed width set in the constructor; change the two together.
QSize TrackerPanel::sizeHint() const {
    QSize s = QWidget::sizeHint();
    if (docked_) s.setWidth(320);
    return s;
}

// The first change starts the timer and later ones in the same turn return early, so five changed
// observables give one refresh. With the panel as context, the timer does not fire after the panel
// is destroyed.
void TrackerPanel::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

// Also callable directly to apply a waiting change at once; the timer then finds nothing pending
// and returns. The flag is cleared before the refresh, so a change made during it schedules
// another pass instead of being lost.
void TrackerPanel::flush() {
    if (!pending_) return;
    pending_ = false;
    guard(QStringLiteral("tracker panel"), [this] { refresh(); });
}

// Joins the values the rail's lines are made from, so comparing two strings tells whether to
// rebuild. With own factors, 3 streams, 12 of 30 days and 2 unsaved changes it reads "own", the
// month, then 3|12|30|2; a third change ends it in 3 and forces a new rail. Anything new shown on
// the rail must be added here.
QString TrackerPanel::railKey() const {
    const auto f = c_.factors();
    return QStringList{f ? (c_.factorsCarried() ? tracker_page::monthLabel(tracker_page::monthOfRow(*f)) : "own")
                         : "none",
                       tracker_page::monthLabel(c_.month()), QString::number(c_.shown().size()),
                       QString::number(c_.daysPlanned()), QString::number(c_.days()),
                       QString::number(c_.dirtyCount())}
        .join(u'|');
}

void TrackerPanel::rebuildRail() {
    ++railBuilds_;
    railKey_ = railKey();
    // The old rail is deleted at once rather than later, so two rails never share the host layout.
    if (rail_) {
        railHost_->removeWidget(rail_);
        delete rail_.data();
    }
    const QString month = tracker_page::monthLabel(c_.month());
    const auto f = c_.factors();
    StepRailItem factors;
    factors.id = QStringLiteral("factors");
    factors.title = QStringLiteral("Month factors");
    // Three cases: factors of the month's own are done; carried ones name the month they come
    // from; none at all means figures only. The last two are optional steps and offer the button
    // to the Sites screen.
    if (f && !c_.factorsCarried()) {
        factors.mark = StepMark::done;
        factors.detail = QStringLiteral("Set for ") + month;
    } else {
        factors.mark = StepMark::optional;
        factors.detail = f ? tracker_page::monthLabel(tracker_page::monthOfRow(*f)) + QStringLiteral(" figures carried")
                           : QStringLiteral("No rate: plan in figures only");
        auto* set = new QPushButton(QStringLiteral("Set in Sites"));
        set->setObjectName(QStringLiteral("tracker.step.factors.set"));
        set->setProperty("variant", QStringLiteral("text"));
        if (!docked_) set->setMinimumSize(64, 48);
        connect(set, &QPushButton::clicked, this, [] {
            // The shell is looked up at the click, not held by the panel. If none is registered
            // the click does nothing.
            if (auto* shell = Registry::instance().tryFind<ShellController>()) shell->showSites();
        });
        factors.trailing = set;
    }
    StepRailItem streams;
    streams.id = QStringLiteral("streams");
    streams.mark = StepMark::info;
    const int shown = int(c_.shown().size());
    streams.title = QStringLiteral("Streams (%1)").arg(shown);
    if (shown == 0) streams.detail = QStringLiteral("None shown");
    StepRailItem days;
    days.id = QStringLiteral("days");
    const int planned = c_.daysPlanned();
    days.title = QStringLiteral("Days planned (%1/%2)").arg(planned).arg(c_.days());
    // Done only when every day is planned: 30 of 31 is still optional, 31 of 31 is done.
    days.mark = planned >= c_.days() ? StepMark::done : StepMark::optional;
    StepRailItem unsaved;
    unsaved.id = QStringLiteral("unsaved");
    const int n = c_.dirtyCount();
    unsaved.title = tracker_page::unsavedLine(n);
    unsaved.mark = n > 0 ? StepMark::owed : StepMark::done;
    auto* rail = new StepRail({factors, streams, days, unsaved}, QStringLiteral("tracker.step."));
    rail->setObjectName(QStringLiteral("tracker.rail"));
    rail_ = rail;
    railHost_->addWidget(rail);
    emit rebuilt();
}

// Brings all parts in line with the controller. The constructor calls it last because it uses
// every widget, the foot included.
void TrackerPanel::refresh() {
    const AppThemeData& t = AppThemeContext::of(this);
    const auto site = c_.site();
    const QString headline = tracker_page::panelHeadline(
        c_.daysPlanned(), site ? std::optional<QString>(site->name) : std::nullopt, c_.month());
    // An equal headline keeps its widget. The null test makes the first pass always replace the
    // constructor's unstyled placeholder, even if the wanted headline were empty.
    if (!headline_->text().isNull() && headline_->text() == headline) {
    } else {
        auto* fresh = new LineLimitedText(headline, 2);
        fresh->setObjectName(QStringLiteral("tracker.panel.headline"));
        AppTheme::styleText(fresh, t.textTheme.titleMedium, t.scheme.onSurface);
        auto* box = qobject_cast<QVBoxLayout*>(headline_->parentWidget()->layout());
        box->replaceWidget(headline_, fresh);
        delete headline_;
        headline_ = fresh;
    }
    if (railKey() != railKey_) rebuildRail();
    const bool edit = c_.canEdit();
    spread_->setEnabled(edit);
    fill_->setEnabled(edit);
    copy_->setEnabled(edit);
    // While no day is planned, copying last month is put above filling a range; the first planned
    // day swaps them back. The constructor's order matches copyFirst_ being false, so nothing
    // moves unless this changes. Both are taken out and added again, and rebuilt() is emitted
    // because the keyboard order depends on it.
    const bool copyFirst = c_.daysPlanned() == 0;
    if (copyFirst != copyFirst_ || pair_->indexOf(copy_) < 0) {
        copyFirst_ = copyFirst;
        pair_->removeWidget(fill_);
        pair_->removeWidget(copy_);
        pair_->addWidget(copyFirst ? copy_ : fill_);
        pair_->addWidget(copyFirst ? fill_ : copy_);
        emit rebuilt();
    }
    discard_->setEnabled(c_.dirtyCount() > 0);
    // Runs on every pass, since saving and queued writes alter the foot without altering the
    // rail's key.
    foot_->refresh();
}

}  // namespace qrd
