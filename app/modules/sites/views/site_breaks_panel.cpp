/*
 * Shows a pit's fatigue breaks as rows and lets a user with the right add, edit or end them. The
 * panel watches the controller's breaks and answers a change with a queued render, which reuses
 * the rows it can. Add and edit open a dialog whose checked draft goes to the controller to be
 * saved; ending goes to the controller directly. The flows never touch the rows themselves: what
 * the panel shows comes from reading the controller again in render.
 */
#include "app/modules/sites/views/site_breaks_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/common/app_dialog.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/core/reactive/futures.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/site_breaks_rules.h"
#include "app/modules/sites/views/site_view_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

using namespace site_breaks_panel;

namespace {

const QString kCaption = QStringLiteral(
    "When the crews stop, in the pit\u2019s own clock. An hour this falls in is marked on the logsheet and is not "
    "chased for a missing capture; loads captured in it still count.");
const QString kDaysCaption = QStringLiteral(
    "Shifts that START on these days, the same 06:00-to-06:00 day the rest of the app counts in. A night shift "
    "belongs to the day it clocked on.");
const char* const kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

QString twoDigits(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QList<DropdownOption<int>> hourOptions() {
    QList<DropdownOption<int>> out;
    for (int h = 0; h < 24; ++h) out.append({h, std::nullopt, twoDigits(h) + QStringLiteral(":00"), {}, {}});
    return out;
}

// Every fifth minute; a stored minute off the fives among them, in its place.
QList<DropdownOption<int>> minuteOptions(int stored) {
    QList<DropdownOption<int>> out;
    for (int m = 0; m < 60; m += 5) {
        // The stored minute goes in just before the first five above it: 32 is added when m is 35,
        // between 30 and 35. Without it the dropdown would have no option for the value it is
        // given.
        if (stored % 5 != 0 && stored > m - 5 && stored < m)
            out.append({stored, std::nullopt, twoDigits(stored) + QStringLiteral(" min"), {}, {}});
        out.append({m, std::nullopt, twoDigits(m) + QStringLiteral(" min"), {}, {}});
    }
    // Minutes 56 to 59 have no later five in the loop to be placed before, so they go last.
    if (stored % 5 != 0 && stored > 55)
        out.append({stored, std::nullopt, twoDigits(stored) + QStringLiteral(" min"), {}, {}});
    return out;
}

// A weekday chip: filled in the tonal colour while chosen.
QPushButton* makeDayChip(const QString& label, bool on) {
    auto* chip = new QPushButton(label);
    chip->setCheckable(true);
    chip->setChecked(on);
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter could then
    // toggle a day in place of the default action.
    chip->setAutoDefault(false);
    auto look = [chip](bool selected) {
        styleActionButton(chip, selected ? DialogActionStyle::tonal : DialogActionStyle::outlined);
    };
    // Called by hand for the first look, since setChecked ran before the signal was connected.
    look(on);
    QObject::connect(chip, &QPushButton::toggled, chip, look);
    return chip;
}

}  // namespace

// ---- a row ----

QString _BreakRow::keyOf(const SiteBreak& b, bool mayManage) {
    // Joins everything the row depends on, so two keys differ when the break's times, days or the
    // right differ. A break b1 at 11:30 for 30 minutes on all seven days, with the right, gives
    // "b1|690|30|127|1".
    return QStringLiteral("%1|%2|%3|%4|%5").arg(b.id).arg(b.startMinute).arg(b.minutes).arg(b.days).arg(mayManage);
}

_BreakRow::_BreakRow(const SiteBreak& b, bool mayManage, std::function<void(const SiteBreak&)> onEdit,
                     std::function<void(const SiteBreak&)> onEnd, QWidget* parent)
    : QWidget(parent), break_(b), key_(keyOf(b, mayManage)) {
    setObjectName(QStringLiteral("site.breaks.row.") + b.id);
    const AppThemeData& t = AppThemeContext::of(parent);
    AppTheme::setSurface(this, {t.scheme.surfaceContainer, QColor(), 10, 0});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 8, 10);
    row->setSpacing(6);
    texts_ = new site_parts::TwoLines(site_parts::TwoLines::First::figure, this);
    texts_->setObjectName(QStringLiteral("site.breaks.texts"));
    row->addWidget(texts_, 1);
    // Without the right the buttons are not made at all, rather than disabled, which is why a
    // change of right needs a new row.
    if (mayManage) {
        auto* edit = new site_parts::IconButton(QStringLiteral("assets/icons/ui/edit.svg"), QStringLiteral("Edit"),
                                                QStringLiteral("site.breaks.edit.") + b.id, this);
        auto* end = new site_parts::IconButton(QStringLiteral("assets/icons/ui/minus_circle.svg"),
                                               QStringLiteral("Remove from the list"),
                                               QStringLiteral("site.breaks.end.") + b.id, this);
        // Hands over break_ as it is at the click, not the b of construction, so a row refreshed
        // by setBreak edits the newer values.
        connect(edit, &QAbstractButton::clicked, this, [this, onEdit] {
            if (onEdit) onEdit(break_);
        });
        connect(end, &QAbstractButton::clicked, this, [this, onEnd] {
            if (onEnd) onEnd(break_);
        });
        row->addWidget(edit, 0, Qt::AlignVCenter);
        row->addWidget(end, 0, Qt::AlignVCenter);
        edit_ = edit;
        end_ = end;
    }
    // Comes last because setBreak writes into texts_, which must exist by then.
    setBreak(b);
}

// Refreshes the row in place. The stored break, the key and the texts change together, so the
// buttons and the line shown refer to the same values.
void _BreakRow::setBreak(const SiteBreak& b) {
    break_ = b;
    key_ = keyOf(b, mayManage());
    texts_->setTexts(b.window(), QString::number(b.minutes) + QStringLiteral(" min \u00b7 ") + b.daysLabel());
}

QString _BreakRow::windowText() const { return texts_->first(); }
QString _BreakRow::lineText() const { return texts_->second(); }

// ---- the dialog ----

_BreakDialog::_BreakDialog(const std::optional<SiteBreak>& editing, QWidget* parent)
    : QWidget(parent),
      hour_(editing ? int(((editing->startMinute % 1440) + 1440) % 1440 / 60) : 11),
      minute_(editing ? int(((editing->startMinute % 1440) + 1440) % 1440 % 60) : 30),
      days_(editing ? editing->days : site_breaks::kEveryDay),
      minutes_(editing ? QString::number(editing->minutes) : QStringLiteral("60")) {
    // The start is wrapped into one day before it is split: 690 gives 11 and 30, and -30 wraps to
    // 1410, which gives 23 and 30. A new break begins at 11:30, for 60 minutes, every day.
    setObjectName(QStringLiteral("site.break.form"));
    const AppThemeData& t = AppThemeContext::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(site_parts::label(this, kCaption, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant,
                                        QStringLiteral("site.break.caption")));

    SearchableDropdown<int>::Params hour;
    hour.options = hourOptions();
    hour.value = hour_;
    hour.label = QStringLiteral("Starts");
    hour.icon = FieldIcon::schedule;
    // The choice is copied into the member as it is made; submit reads hour_ and minute_ and never
    // asks the dropdowns.
    hour.onChanged = [this](const int& h) { hour_ = h; };
    hourChoice_ = new SearchableDropdown<int>(std::move(hour), this);
    hourChoice_->setObjectName(QStringLiteral("site.break.hour"));
    SearchableDropdown<int>::Params minute;
    // Built from the stored minute, so editing a break at 11:32 and saving it untouched keeps the
    // 32.
    minute.options = minuteOptions(minute_);
    minute.value = minute_;
    minute.label = QStringLiteral("Past the hour");
    minute.onChanged = [this](const int& m) { minute_ = m; };
    minuteChoice_ = new SearchableDropdown<int>(std::move(minute), this);
    minuteChoice_->setObjectName(QStringLiteral("site.break.minute"));
    auto* when = new QHBoxLayout;
    when->setSpacing(12);
    when->addWidget(hourChoice_, 1);
    when->addWidget(minuteChoice_, 1);
    column->addLayout(when);

    // The field works on minutes_ through the pointer, so submit reads the typed text from there.
    // Typing clears the last error, which may no longer hold.
    minutesField_ = new AppTextField({.label = QStringLiteral("How long (minutes)"),
                                      .controller = &minutes_,
                                      .icon = FieldIcon::hourglass,
                                      .keyboardType = KeyboardKind::number,
                                      .onChanged = [this](const QString&) { setError(std::nullopt); }},
                                     this);
    minutesField_->setObjectName(QStringLiteral("site.break.minutes"));
    column->addWidget(minutesField_);

    auto* chips = new QWidget;
    auto* chipRow = new WrapLayout(6, chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    for (int bit = 0; bit < 7; ++bit) {
        // Bit 0 is Monday and bit 6 Sunday, in the order of kDayNames. A days value of 31 (1 + 2 +
        // 4 + 8 + 16) checks Monday to Friday.
        QPushButton* chip = makeDayChip(QString::fromLatin1(kDayNames[bit]), (days_ & (qint64(1) << bit)) != 0);
        chip->setObjectName(QStringLiteral("site.break.day.") + QString::number(bit));
        // Connected after the chip has its first state, so building the form neither changes days_
        // nor calls setError before error_ exists.
        connect(chip, &QPushButton::toggled, this, [this, bit](bool on) {
            if (on) days_ |= qint64(1) << bit;
            else days_ &= ~(qint64(1) << bit);
            setError(std::nullopt);
        });
        chipRow->addWidget(chip);
        chips_.append(chip);
    }
    column->addWidget(new FormRow(QStringLiteral("Runs on"), chips));
    column->addWidget(site_parts::label(this, kDaysCaption, t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                                        QStringLiteral("site.break.days_caption")));
    // Starts empty and hidden, the state setError returns it to when there is no error.
    error_ = site_parts::label(this, QString(), t.textTheme.bodyMedium, t.scheme.error, QStringLiteral("site.break.error"));
    error_->hide();
    column->addWidget(error_);
}

// Shows the sentence, or hides the label for none, and lets the dialog around the form adjust to
// the new height.
void _BreakDialog::setError(const std::optional<QString>& error) {
    const QString text = error.value_or(QString());
    // Skips the refit when nothing changes, as on most keystrokes. isVisibleTo is asked instead of
    // isVisible, which is false for every child while the dialog itself is not on screen.
    if (error_->text() == text && error_->isVisibleTo(this) == !text.isEmpty()) return;
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
    // The form may sit several widgets deep in the dialog, so the parents are climbed to the
    // nearest AppDialog. Before the dialog is open there is nothing to refit.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* d = qobject_cast<AppDialog*>(up)) {
            if (d->isOpen()) d->refit();
            break;
        }
    }
}

// Returns the draft, or none with the reason shown on the form. The minutes are checked before the
// days, so with both wrong the minutes' sentence appears first.
std::optional<_Draft> _BreakDialog::submit() {
    if (auto problem = site_breaks::minutesProblem(minutes_.text())) {
        setError(problem);
        return std::nullopt;
    }
    // Masked, so a stray bit outside the week in a stored value does not count as a chosen day.
    if ((days_ & site_breaks::kEveryDay) == 0) {
        setError(site_breaks::kNoDay);
        return std::nullopt;
    }
    setError(std::nullopt);
    // Hour 11 and minute 30 give 690. The minutes are dereferenced without a test, relying on
    // minutesProblem having passed the same text above.
    return _Draft{qint64(hour_) * 60 + minute_, *site_breaks::typedMinutes(minutes_.text()), days_};
}

// Builds the dialog around a form and returns a future of its answer. The form is a child of the
// dialog and lives no longer than it.
QFuture<std::optional<_Draft>> _BreakDialog::ask(QWidget* context, const std::optional<SiteBreak>& editing) {
    auto* d = new AppDialog(editing ? QStringLiteral("Edit break") : QStringLiteral("Add a break"), context);
    d->setObjectName(QStringLiteral("site.break.dialog"));
    ModalAnswer<_Draft> answer(d);
    auto* form = new _BreakDialog(editing, d);
    d->setContent(form);
    d->addAction(QStringLiteral("Cancel"), [d] { d->dismiss(); }, DialogActionStyle::text,
                 QStringLiteral("site.break.cancel"));
    QPushButton* save = d->addAction(
        QStringLiteral("Save"),
        [answer, form] {
            // A failed submit gives no answer, so the form keeps its entries and shows the error
            // for another try.
            if (auto draft = form->submit()) answer.give(*draft);
        },
        DialogActionStyle::filled, QStringLiteral("site.break.save"));
    d->setDefaultAction(save);
    d->open(form->hourChoice()->button());
    return answer.future();
}

// Runs the whole flow from dialog to save. The returned future finishes when the dialog gives no
// draft, when the controller is gone, or when the save is done.
QFuture<void> site_breaks_panel::_edit(QWidget* context, SitesController& controller, const Site& site,
                                       const std::optional<SiteBreak>& editing) {
    // QPromise can be moved but not copied, so it is shared between the nested callbacks. Should
    // they all be dropped without running, its destructor cancels the future, and a waiter is not
    // left hanging.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> out = done->future();
    // The dialog can stay open for long; the guarded pointer turns null if the controller is
    // destroyed meanwhile.
    QPointer<SitesController> c(&controller);
    whenFinished(
        &controller, _BreakDialog::ask(context, editing),
        [c, site, editing, done](QFuture<std::optional<_Draft>> f) {
            // A cancelled future holds no result, so the count is looked at before result() is
            // called.
            const std::optional<_Draft> draft = f.resultCount() ? f.result() : std::nullopt;
            if (!draft || !c) return done->finish();
            // The save waits its turn behind afterWrites. Its bool is dropped here: the future
            // tells that the flow is over, not whether the break was stored.
            whenFinished(
                c.data(),
                // Run only while the controller (its context) lives.
                c->afterWrites(c.data(),
                               [c, site, editing, d = *draft] {
                                   return c->saveBreak(site, editing, d.startMinute, d.minutes, d.days);
                               }),
                [done](QFuture<bool>) { done->finish(); }, QStringLiteral("site break save"));
        },
        QStringLiteral("site break dialog"));
    return out;
}

// ---- the panel ----

SiteBreaksPanel::SiteBreaksPanel(SitesController& controller, const Site& site, QWidget* parent)
    : QWidget(parent), controller_(controller), site_(site) {
    setObjectName(QStringLiteral("site.breaks"));
    const AppThemeData& t = AppThemeContext::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(site_parts::label(this, QStringLiteral("Fatigue breaks"), t.textTheme.titleMedium,
                                        t.scheme.onSurface, QStringLiteral("site.breaks.title")));
    caption_ = site_parts::label(this, QString(), t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                                 QStringLiteral("site.breaks.caption"));
    column->addWidget(caption_);
    // The rows have a layout of their own, so they can be placed and removed without disturbing
    // the caption above or the button below.
    rowsHolder_ = new QVBoxLayout;
    rowsHolder_->setSpacing(8);
    column->addLayout(rowsHolder_);
    add_ = site_parts::addButton(this, QStringLiteral("Add a break"), QStringLiteral("site.breaks.add"));
    connect(add_, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    column->addWidget(add_, 0, Qt::AlignLeft);
    noPermission_ = site_parts::label(this, site_breaks::kNeedsRight, t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                                      QStringLiteral("site.breaks.no_permission"));
    column->addWidget(noPermission_);
    controller_.breaks.watch(this, [this](const auto&) { scheduleRender(); }, QStringLiteral("site breaks panel"));
    // The first render is direct, so the panel has its rows and the right controls before the
    // constructor returns.
    render();
}

// Gathers several changes in one turn of the event loop into a single render. The queued call has
// the panel as its context, so Qt drops it if the panel is destroyed first.
void SiteBreaksPanel::scheduleRender() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

// Renders at once without waiting for the event loop. A render already queued still runs
// afterwards.
void SiteBreaksPanel::renderNow() { render(); }

QList<_BreakRow*> SiteBreaksPanel::rows() const {
    QList<_BreakRow*> out;
    // The order comes from order_, since a QHash keeps none of its own.
    for (const QString& id : order_) out.append(rows_.value(id));
    return out;
}

// Keeps the flow's future in lastFlow_, which the end button also sets, so it holds the latest
// flow started from either.
void SiteBreaksPanel::edit(const std::optional<SiteBreak>& fatigueBreak) {
    lastFlow_ = _edit(this, controller_, site_, fatigueBreak);
}

// Brings the widgets in line with the controller. A row is kept by break id: if b1 goes from 30 to
// 45 minutes its row stays and gets new texts, while a new id gets a new row.
void SiteBreaksPanel::render() {
    // Cleared before the breaks are read, so a change arriving during the render queues another.
    pending_ = false;
    const QList<SiteBreak> open = controller_.breaksFor(site_.id);
    const bool may = controller_.canManageBreaks(site_.id);
    const QString caption = open.isEmpty() ? kNoBreaks : kWithBreaks;
    if (caption_->text() != caption) caption_->setText(caption);

    // Records whether widgets were added, removed or swapped. A row that merely gets new texts
    // does not set it.
    bool parts = false;
    QHash<QString, _BreakRow*> kept;
    QStringList order;
    for (const SiteBreak& b : open) {
        // Taking the row out of rows_ leaves there just the rows whose breaks are no longer listed
        // by the time placeRows gets it. An unknown id gives null.
        _BreakRow* row = rows_.take(b.id);
        // A changed break is shown again in its row; a change of the right
        // makes the row again with or without its buttons.
        if (row && row->mayManage() != may) {
            delete row;
            row = nullptr;
        }
        if (row && !(row->fatigueBreak() == b)) row->setBreak(b);
        if (!row) {
            parts = true;
            // The row's callbacks hold a guarded pointer, so a click handled after the panel is
            // gone does nothing.
            QPointer<SiteBreaksPanel> self(this);
            row = new _BreakRow(
                b, may, [self](const SiteBreak& shown) { if (self) self->edit(shown); },
                [self](const SiteBreak& shown) {
                    if (!self) return;
                    // The panel opens no dialog before ending a break. The bool is dropped so that
                    // the future fits the type of lastFlow_.
                    self->lastFlow_ = self->controller_.endBreak(shown).then([](bool) {});
                },
                this);
        }
        kept.insert(b.id, row);
        order.append(b.id);
    }
    // The call stands left of the "or" on purpose: with parts first, a true value would
    // short-circuit it and the rows would not be placed.
    parts = site_parts::placeRows(rowsHolder_, rows_, std::move(kept), order, this) || parts;
    order_ = order;
    parts = site_parts::showAddOrRefusal(this, add_, noPermission_, may) || parts;
    // Told last, when rows_ and order_ are both up to date, so a listener that calls rows() gets
    // the new set.
    if (parts && onParts_) onParts_();
}

}  // namespace qrd
