/*
 * Builds the forms that write to the month plan in bulk and puts them on screen. An opening
 * function checks that editing is allowed, then showForm builds the form inside a dialog or sheet,
 * lets it add its buttons through mount, and ties closeRequested and reshaped to that surface.
 * Inside a form, edits run through setters into redraw, which recomputes notes, previews and
 * button states from the form's own fields. Only apply and its siblings call a changing command on
 * the controller, and they then ask to close. The copy dialog stands apart and reports its choice
 * through a callback.
 */
#include "app/modules/tracker/views/tracker_plan_forms.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/components/common/form_dialog.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/sheet_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/forms/text_controller.h"
#include "app/core/reactive/futures.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/modules/tracker/tracker_page_rules.h"
#include "app/modules/tracker/views/tracker_cell_editor.h"
#include "app/modules/tracker/views/tracker_form_surface.h"
#include "app/modules/tracker/views/tracker_plan_grid.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// Both lists run Monday to Sunday, so QDate::dayOfWeek(), which counts from 1 for Monday, needs 1
// taken off before it indexes them. The order also fixes the columns of the spread calendar.
const QStringList kWeekdays{QStringLiteral("Mo"), QStringLiteral("Tu"), QStringLiteral("We"), QStringLiteral("Th"),
                            QStringLiteral("Fr"), QStringLiteral("Sa"), QStringLiteral("Su")};
const QStringList kWeekdayNames{QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                                QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"),
                                QStringLiteral("Sunday")};

// Material names and typed figures end up in these labels, so the format is fixed to plain text;
// Qt's automatic detection could otherwise render a name containing tags as rich text. The label
// has no parent until a layout takes it.
QLabel* plainText(const QString& text, const TextStyle& style, const QColor& color) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppTheme::styleText(label, style, color);
    return label;
}

// One option per day of the controller's month, with the day number as its value, so a choice can
// go to the controller without conversion.
QList<DropdownOption<int>> dayOptions(const TrackerController& c) {
    QList<DropdownOption<int>> out;
    for (int d = 1; d <= c.days(); ++d) out.append({d, std::nullopt, trackerDayLabel(c.month(), d), std::nullopt, std::nullopt});
    return out;
}

// The id is the value and the trimmed name is only the label, so two streams with the same name
// stay distinct choices.
QList<DropdownOption<QString>> streamOptions(const TrackerController& c) {
    QList<DropdownOption<QString>> out;
    for (const Material& m : c.materials()) out.append({m.id, std::nullopt, m.name.trimmed(), std::nullopt, std::nullopt});
    return out;
}

// The fallback covers an id that no longer matches a material, for instance when the stream is
// gone while a form still holds its id.
QString nameOf(const TrackerController& c, const QString& id, const QString& otherwise) {
    for (const Material& m : c.materials()) {
        if (m.id == id) return m.name.trimmed();
    }
    return otherwise;
}

// Only "t" reads as tonnes; every other unit falls through to BCM.
QString valueLabel(const QString& unit) { return unit == QStringLiteral("t") ? QStringLiteral("Tonnes") : QStringLiteral("BCM"); }

// A row of widgets side by side, each taking an equal share.
QWidget* sideBySide(const QList<QWidget*>& parts) {
    // The row starts without a parent, and adding the parts to its layout makes them its children.
    // Equal stretch gives the equal shares, and top alignment keeps the fields level when a note
    // makes one of them taller.
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    for (QWidget* w : parts) h->addWidget(w, 1, Qt::AlignTop);
    return row;
}

// Shows a figure field's note: why its text is no figure, or what it reads as.
void showNote(AppTextField* field, const QString& text, const QString& unit) {
    const auto note = tracker_page::figureNote(text, unit);
    // Both halves are written on each call, so a message left from earlier text is replaced and
    // does not linger.
    field->setError(note.problem);
    field->setSupporting(note.reading);
}

// A figure that can be filed: one, and nothing wrong with it.
std::optional<double> fileable(const QString& text) {
    // A reported problem rules the text out before it is parsed. Text without a problem can still
    // yield nothing, because typedFigure has an empty result of its own, so callers must test the
    // optional.
    if (tracker_page::figureNote(text, QString()).problem) return std::nullopt;
    return tracker_math::typedFigure(text);
}

void relabel(AppTextField* field, const QString& label) {
    // A field's row may have no label view, in which case the label is left alone.
    if (auto* l = field->row()->labelView()) l->setText(FormRow::labelText(label));
}

}  // namespace

// ---- the frame ---------------------------------------------------------------------------------------

PlanFormBase::PlanFormBase(TrackerController& controller, QWidget* parent) : QWidget(parent), c_(&controller) {}

// Gives an empty id when there are no materials at all. The fill and spread openings check for
// that beforehand, so their forms start with a real stream.
QString firstFormStream(const TrackerController& controller) {
    const QList<Material> shown = controller.shown();
    if (!shown.isEmpty()) return shown.first().id;
    if (!controller.materials().isEmpty()) return controller.materials().first().id;
    return {};
}

// The order matters here: surface, form, title, content, buttons, connections, then open. The
// form's title() is virtual and may depend on its own state, so it can be read only once the
// builder has returned.
QFuture<void> showForm(QWidget* context, const std::function<PlanFormBase*(bool dialog, QWidget* parent)>& builder) {
    const bool dialog = isDesktop(Breakpoints::of(context));
    // QPromise can only be moved, while the closing slot must be able to outlive this function, so
    // the promise is held through a shared pointer that the slot keeps alive.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    // The title comes from the form; the surface is made first so that the
    // form is made inside it, in its theme.
    TrackerFormSurface s = TrackerFormSurface::make(context, QString(), dialog, 480);
    ModalSurface* surface = s.surface();
    PlanFormBase* form = builder(dialog, surface);
    if (s.dialog()) s.dialog()->titleLabel()->setText(form->title());
    if (s.sheet()) {
        s.sheet()->titleLabel()->setText(form->title());
        s.sheet()->titleLabel()->show();
    }
    s.setContent(form);
    // mount ends in a redraw that emits reshaped, but that signal is connected further down, so
    // neither the constructor's redraw nor this one refits the surface. Refits begin with later
    // changes.
    form->mount(s);
    // The guarded pointer turns a late close request into nothing if the surface has already been
    // destroyed.
    QPointer<ModalSurface> alive = surface;
    QObject::connect(form, &PlanFormBase::closeRequested, surface, [alive] {
        if (alive) alive->dismiss();
    });
    // The slot needs its own copy because s is a local that ends with this function. The lambda is
    // mutable so that it can call refit on that copy.
    TrackerFormSurface held = s;
    QObject::connect(form, &PlanFormBase::reshaped, surface, [held]() mutable { held.refit(); });
    // The future completes on the surface's closed signal and not on closeRequested, so Cancel, a
    // successful apply and other ways of closing all complete it alike.
    QObject::connect(surface, &ModalSurface::closed, surface, [promise] { promise->finish(); });
    s.open(form->firstFocus());
    return out;
}

// ---- fill ----------------------------------------------------------------------------------------------

FillForm::FillForm(TrackerController& controller, QWidget* parent) : PlanFormBase(controller, parent) {
    setObjectName(QStringLiteral("tracker.fill_form"));
    const TrackerController& c = controller;
    stream_ = firstFormStream(c);
    to_ = c.days();
    // The form owns both text controllers as their QObject parent. bcm_ holds a figure in the
    // stream's shown unit, which is tonnes for a stream measured in "t", whatever the field's name
    // suggests.
    bcm_ = new TextController(QString(), this);
    exc_ = new TextController(QString(), this);
    const AppThemeData& t = AppThemeContext::of(parent ? parent : this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    // The dropdown reports to the same setter that outside code calls, so the form's state changes
    // along one path only.
    streamBox_ = new SearchableDropdown<QString>({.options = streamOptions(c), .value = stream_,
                                                  .onChanged = [this](const QString& id) { setStream(id); },
                                                  .label = QStringLiteral("Stream")});
    streamBox_->setObjectName(QStringLiteral("tracker.fill.stream"));
    v->addWidget(streamBox_);
    fromBox_ = new SearchableDropdown<int>({.options = dayOptions(c), .value = from_,
                                            .onChanged = [this](const int& d) { setFrom(d); },
                                            .label = QStringLiteral("From")});
    fromBox_->setObjectName(QStringLiteral("tracker.fill.from"));
    toBox_ = new SearchableDropdown<int>({.options = dayOptions(c), .value = to_,
                                          .onChanged = [this](const int& d) { setTo(d); },
                                          .label = QStringLiteral("To")});
    toBox_->setObjectName(QStringLiteral("tracker.fill.to"));
    v->addWidget(sideBySide({fromBox_, toBox_}));

    const QString unit = c.unitOf(stream_);
    // Typing in either figure field rewrites the other one. Enter in either goes to apply, which
    // therefore has to repeat the check that the button's enabled state makes.
    bcmField_ = new AppTextField({.label = valueLabel(unit),
                                  .controller = bcm_,
                                  .keyboardType = KeyboardKind::decimal,
                                  .onChanged = [this](const QString& text) { fromBcm(text); },
                                  .onSubmitted = [this](const QString&) { apply(); }});
    bcmField_->editor()->setObjectName(QStringLiteral("tracker.fill.bcm"));
    excField_ = new AppTextField({.label = QStringLiteral("Exc-days"),
                                  .controller = exc_,
                                  .keyboardType = KeyboardKind::decimal,
                                  .enabled = c.perExcDay().has_value(),
                                  .onChanged = [this](const QString& text) { fromExc(text); },
                                  .onSubmitted = [this](const QString&) { apply(); }});
    excField_->editor()->setObjectName(QStringLiteral("tracker.fill.exc"));
    v->addWidget(sideBySide({bcmField_, excField_}));

    caption_ = plainText(excCaption(c, stream_, c.perExcDay()), t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    caption_->setObjectName(QStringLiteral("tracker.fill.rate"));
    v->addWidget(caption_);

    skip_ = new QCheckBox(QStringLiteral("Leave days that already have a figure"));
    skip_->setObjectName(QStringLiteral("tracker.fill.skip_set"));
    AppTheme::styleText(skip_, t.textTheme.bodyMedium, t.scheme.onSurface);
    connect(skip_, &QCheckBox::toggled, this, [this](bool on) { skipSet_ = on; });
    v->addWidget(skip_);
    redraw();
}

// The buttons belong to the surface, so they exist only from here on. The closing redraw gives
// Fill its first enabled state; with both fields still blank that is disabled.
void FillForm::mount(TrackerFormSurface& surface) {
    ModalSurface* s = surface.surface();
    surface.addAction(QStringLiteral("Cancel"), [s] { s->dismiss(); }, DialogActionStyle::text,
                      QStringLiteral("tracker.fill.cancel"));
    fill_ = surface.addAction(QStringLiteral("Fill"), [this] { apply(); }, DialogActionStyle::filled,
                              QStringLiteral("tracker.fill.apply"));
    redraw();
}

QWidget* FillForm::firstFocus() const { return streamBox_->button(); }

// The two fields are not judged alike: the figure must be present and valid, while the exc-days
// box may be blank and must only be free of a problem. Apply files the figure; the exc-days are
// just another way to type it.
bool FillForm::canFill() const {
    return fileable(bcm_->text()).has_value() && !tracker_page::figureNote(exc_->text(), QString()).problem;
}

void FillForm::setStream(const QString& id) {
    if (!c_) return;
    // The units are compared before stream_ is overwritten, since the old stream is needed for it.
    // On a change of unit both texts go, or 500 typed as BCM would silently become 500 tonnes.
    // Between streams of the same unit the typed text stays.
    if (c_->unitOf(id) != c_->unitOf(stream_)) {
        bcm_->clear();
        exc_->clear();
    }
    stream_ = id;
    // When the change came from the dropdown it already holds this id, and the comparison skips
    // setting it again. The call matters when the setter is used from code.
    if (streamBox_->selected() != std::optional<QString>(id)) streamBox_->setValue(id);
    relabel(bcmField_, valueLabel(c_->unitOf(id)));
    caption_->setText(excCaption(*c_, stream_, c_->perExcDay()));
    redraw();
}

// No order is imposed against to_: a start after the end is accepted here and sorted out in apply.
void FillForm::setFrom(int day) {
    from_ = day;
    if (fromBox_->selected() != std::optional<int>(day)) fromBox_->setValue(day);
}

void FillForm::setTo(int day) {
    to_ = day;
    if (toBox_->selected() != std::optional<int>(day)) toBox_->setValue(day);
}

// Turns the typed figure into the stored unit first, because the rate per exc-day is applied to
// stored figures, then divides. With a rate of 500, a stored figure of 1250 gives 2.5 exc-days.
// Text that is no figure blanks the other box, so the two never show unrelated values; without a
// rate the other box is left alone.
void FillForm::fromBcm(const QString& text) {
    if (const auto per = c_ ? c_->perExcDay() : std::nullopt) {
        const auto v = tracker_math::typedFigure(text);
        exc_->setText(v ? plain(c_->storedOf(stream_, *v) / *per) : QString());
    }
    redraw();
}

// The inverse of fromBcm: exc-days times the rate gives a stored figure, which is then converted
// to the shown unit. With a rate of 500, typing 2.5 gives 1250 before that conversion.
void FillForm::fromExc(const QString& text) {
    if (const auto per = c_ ? c_->perExcDay() : std::nullopt) {
        const auto v = tracker_math::typedFigure(text);
        bcm_->setText(v ? plain(c_->shownOf(stream_, *v * *per)) : QString());
    }
    redraw();
}

// Brings notes and button in line with the texts. It emits reshaped each time, because a note that
// appears or goes can change the form's height and the surface has to refit.
void FillForm::redraw() {
    if (!c_) return;
    showNote(bcmField_, bcm_->text(), c_->unitOf(stream_));
    showNote(excField_, exc_->text(), QStringLiteral("exc-days"));
    if (fill_) fill_->setEnabled(canFill());
    emit reshaped();
}

void FillForm::apply() {
    // Enter in a field arrives here even while the button is disabled, hence the repeated check.
    // It also guarantees that the fileable figure dereferenced on the next line has a value.
    if (!c_ || !canFill()) return;
    const double figure = c_->storedOf(stream_, *fileable(bcm_->text()));
    // The ends are put in order here, so choosing from 20 to 5 fills days 5 to 20. The figure goes
    // over in the stored unit, after storedOf.
    c_->fill(stream_, std::min(from_, to_), std::max(from_, to_), figure, skipSet_);
    emit closeRequested();
}

// ---- spread ----------------------------------------------------------------------------------------------

SpreadForm::SpreadForm(TrackerController& controller, bool dialog, QWidget* parent)
    : PlanFormBase(controller, parent), dialog_(dialog) {
    setObjectName(QStringLiteral("tracker.spread_form"));
    const TrackerController& c = controller;
    stream_ = firstFormStream(c);
    total_ = new TextController(QString(), this);
    const AppThemeData& t = AppThemeContext::of(parent ? parent : this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    intro_ = plainText(QString(), t.textTheme.bodyMedium, t.scheme.onSurface);
    intro_->setObjectName(QStringLiteral("tracker.spread.intro"));
    v->addWidget(intro_);
    streamBox_ = new SearchableDropdown<QString>({.options = streamOptions(c), .value = stream_,
                                                  .onChanged = [this](const QString& id) { setStream(id); },
                                                  .label = QStringLiteral("Stream")});
    streamBox_->setObjectName(QStringLiteral("tracker.spread.stream"));
    v->addWidget(streamBox_);
    totalField_ = new AppTextField({.label = QStringLiteral("Month total (") + c.unitOf(stream_) + u')',
                                    .controller = total_,
                                    .keyboardType = KeyboardKind::decimal,
                                    .onChanged = [this](const QString&) { redraw(); },
                                    .onSubmitted = [this](const QString&) { apply(); }});
    totalField_->editor()->setObjectName(QStringLiteral("tracker.spread.total"));
    v->addWidget(totalField_);

    // Days not worked: a chip a weekday.
    auto* chips = new QWidget;
    auto* cr = new QHBoxLayout(chips);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->setSpacing(6);
    // Weekdays are numbered 1 to 7 as QDate counts them, and weekdaysOff_ stores the same numbers.
    // Only the lookup in the label list and the chip list shifts by one.
    for (int w = 1; w <= 7; ++w) {
        auto* chip = new QPushButton(kWeekdays[w - 1]);
        chip->setObjectName(QStringLiteral("tracker.spread.skip.%1").arg(w));
        chip->setCheckable(true);
        // With autoDefault on, a push button in a QDialog can take the Enter key, and Enter in the
        // total field is meant to apply.
        chip->setAutoDefault(false);
        chip->setFocusPolicy(Qt::StrongFocus);
        AppTheme::setRole(chip, "logsheetChip");
        // Listens to clicked and not toggled: refreshCalendar calls setChecked on these chips,
        // which emits toggled but not clicked, so the refresh cannot loop back into toggleWeekday.
        connect(chip, &QPushButton::clicked, this, [this, w] { toggleWeekday(w); });
        weekdays_ << chip;
        cr->addWidget(chip);
    }
    cr->addStretch(1);
    v->addWidget(new FormRow(QStringLiteral("Days not worked"), chips));

    // Specific days off: the month's calendar and "Clear".
    daysRow_ = new QWidget;
    {
        auto* dv = new QVBoxLayout(daysRow_);
        dv->setContentsMargins(0, 0, 0, 0);
        dv->setSpacing(6);
        calendar_ = new QWidget;
        calendar_->setObjectName(QStringLiteral("tracker.spread.days_off"));
        calendar_->setMaximumWidth(304);
        auto* grid = new QGridLayout(calendar_);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(4);
        for (int w = 0; w < 7; ++w) {
            // Row 0 holds the weekday initials, so the days themselves start in row 1.
            auto* initial = plainText(kWeekdays[w].left(1), t.textTheme.labelSmall, muted);
            initial->setAlignment(Qt::AlignCenter);
            grid->addWidget(initial, 0, w);
            grid->setColumnStretch(w, 1);
        }
        const QDate first = c.month();
        // Counts the blank cells before day 1, which relies on month() being the first day of the
        // month. If that is a Wednesday, dayOfWeek() is 3 and lead is 2: day 1 takes slot 2, in
        // row 1 and column 2, and day 6 takes slot 7, in row 2 and column 0.
        const int lead = first.dayOfWeek() - 1;
        for (int d = 1; d <= c.days(); ++d) {
            const int slot = lead + d - 1;
            auto* chip = new DayChip({.day = d, .onTap = [this, d] { toggleDay(d); }});
            chip->setObjectName(QStringLiteral("tracker.spread.day.%1").arg(d));
            chip->setMinimumSize(0, 40);
            chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // Chips are appended in day order from 1, and dayChip() counts on this when it looks
            // up index day - 1.
            chips_ << chip;
            grid->addWidget(chip, 1 + slot / 7, slot % 7);
        }
        dv->addWidget(calendar_, 0, Qt::AlignLeft);
        clear_ = new QPushButton(QStringLiteral("Clear"));
        clear_->setObjectName(QStringLiteral("tracker.spread.clear"));
        styleActionButton(clear_, DialogActionStyle::text);
        clear_->setAutoDefault(false);
        connect(clear_, &QPushButton::clicked, this, [this] { clearDays(); });
        // Hidden until redraw finds at least one specific day off.
        clear_->hide();
        dv->addWidget(clear_, 0, Qt::AlignLeft);
    }
    daysOffRow_ = new FormRow(QStringLiteral("Specific days off"), daysRow_, QString());
    v->addWidget(daysOffRow_);

    shiftsRow_ = new AppSegmentedRow<int>({.options = {1, 2},
                                           .selected = shifts_,
                                           .labelOf = [](const int& n) {
                                               return n == 1 ? QStringLiteral("One") : QStringLiteral("Day and night");
                                           },
                                           .onChanged = [this](const int& n) { setShifts(n); }});
    shiftsRow_->setObjectName(QStringLiteral("tracker.spread.shifts"));
    v->addWidget(new FormRow(QStringLiteral("Shifts a day"), shiftsRow_));

    preview_ = plainText(QString(), t.textTheme.bodyMedium, t.scheme.onSurface);
    preview_->setObjectName(QStringLiteral("tracker.spread.preview"));
    preview_->hide();
    v->addWidget(preview_);
    // Paints the signed days onto the chips, then redraw fills the intro, the hint and the preview
    // line, which have been blank placeholders so far.
    refreshCalendar();
    redraw();
}

// As in the fill form, spread_ is null until this runs, and the last redraw sets its enabled
// state.
void SpreadForm::mount(TrackerFormSurface& surface) {
    ModalSurface* s = surface.surface();
    surface.addAction(QStringLiteral("Cancel"), [s] { s->dismiss(); }, DialogActionStyle::text,
                      QStringLiteral("tracker.spread.cancel"));
    spread_ = surface.addAction(QStringLiteral("Spread"), [this] { apply(); }, DialogActionStyle::filled,
                                QStringLiteral("tracker.spread.apply"));
    redraw();
}

// On a sheet no widget is named and the surface decides. The fill form differs: it names its
// stream button in both cases.
QWidget* SpreadForm::firstFocus() const { return dialog_ ? totalField_->editor() : nullptr; }

// Takes the weekday as 1 to 7; anything outside gives null, so callers must check.
QPushButton* SpreadForm::weekdayChip(int weekday) const {
    return weekday >= 1 && weekday <= weekdays_.size() ? weekdays_[weekday - 1] : nullptr;
}

DayChip* SpreadForm::dayChip(int day) const { return day >= 1 && day <= chips_.size() ? chips_[day - 1] : nullptr; }

// Works wholly in the stream's shown unit: the kept figures are converted with shownOf because the
// typed total is in that unit too. Signed days go in with the values they already have, apart from
// the days that share the total. The result is empty without a fileable total, and it also decides
// whether the button and apply are available.
std::optional<MonthSpread> SpreadForm::preview() const {
    if (!c_) return std::nullopt;
    const auto total = fileable(total_->text());
    if (!total) return std::nullopt;
    QMap<int, double> kept;
    for (const int d : c_->signedDays()) {
        // Signed days outside the month's day range are dropped, since they have no place in this
        // spread.
        if (d < 1 || d > c_->days()) continue;
        // A signed day without a figure counts as 0 and is still kept, so it stays fixed instead
        // of joining the days to be filled.
        kept.insert(d, c_->shownOf(stream_, c_->valueAt({d, stream_}).value_or(0)));
    }
    return tracker_math::spreadMonth(kept, c_->month(), daysOff_, weekdaysOff_, *total);
}

// Counts signed days with the same range test as preview(), so the wording and the calculation
// agree. The preview may be empty at this point and is passed on as it is.
std::optional<QString> SpreadForm::previewText() const {
    if (!c_) return std::nullopt;
    int signedDays = 0;
    for (const int d : c_->signedDays()) signedDays += d >= 1 && d <= c_->days() ? 1 : 0;
    return tracker_page::spreadPreview(fileable(total_->text()), preview(), shifts_, signedDays, c_->unitOf(stream_));
}

// Only a change of unit clears the total. The days and weekdays marked off stay, as they describe
// the month and not the stream.
void SpreadForm::setStream(const QString& id) {
    if (!c_) return;
    if (c_->unitOf(id) != c_->unitOf(stream_)) total_->clear();
    stream_ = id;
    if (streamBox_->selected() != std::optional<QString>(id)) streamBox_->setValue(id);
    relabel(totalField_, QStringLiteral("Month total (") + c_->unitOf(id) + u')');
    refreshCalendar();
    redraw();
}

// The set is the record and the chips only mirror it, so the set changes first, then
// refreshCalendar paints it and redraw recomputes the preview.
void SpreadForm::toggleWeekday(int weekday) {
    if (weekdaysOff_.contains(weekday)) weekdaysOff_.remove(weekday);
    else weekdaysOff_.insert(weekday);
    refreshCalendar();
    redraw();
}

// Kept apart from the weekday set: a day can be marked here and also fall on a weekday that is
// off. Switching that weekday back on leaves the day's own mark in place.
void SpreadForm::toggleDay(int day) {
    if (daysOff_.contains(day)) daysOff_.remove(day);
    else daysOff_.insert(day);
    refreshCalendar();
    redraw();
}

// Empties the specific days only; weekdays marked off remain.
void SpreadForm::clearDays() {
    daysOff_.clear();
    refreshCalendar();
    redraw();
}

// The calendar does not depend on the shifts, so redraw is enough. The number shapes the preview
// line and is not an argument of the spread command.
void SpreadForm::setShifts(int n) {
    shifts_ = n;
    redraw();
}

void SpreadForm::refreshCalendar() {
    if (!c_) return;
    const QSet<int>& signedDays = c_->signedDays();
    for (DayChip* chip : chips_) {
        // Edits a copy of the chip's current parameters and sets it back whole, so the day number
        // and the tap handler given at creation survive.
        DayChip::Params p = chip->params();
        const QDate date(c_->month().year(), c_->month().month(), p.day);
        const int weekday = date.dayOfWeek();
        p.off = daysOff_.contains(p.day);
        // The note is separate from p.off, so a chip can tell a day marked by itself from one that
        // falls on an off weekday. A day on a Monday has weekday 1 and reads index 0, giving "Off
        // every Monday".
        p.weekdayNote = weekdaysOff_.contains(weekday)
                            ? std::optional<QString>(QStringLiteral("Off every ") + kWeekdayNames[weekday - 1])
                            : std::nullopt;
        p.signedDay = signedDays.contains(p.day);
        chip->setParams(std::move(p));
    }
    // Sets the chips from the set again, which also covers toggleWeekday being called from code,
    // where no click has changed the checked state.
    for (int w = 1; w <= weekdays_.size(); ++w) weekdays_[w - 1]->setChecked(weekdaysOff_.contains(w));
}

void SpreadForm::redraw() {
    if (!c_) return;
    const QString unit = c_->unitOf(stream_);
    const bool had = c_->hasTarget(stream_);
    // The present target is passed only if the stream has one, so the intro can tell an explicit
    // target from none.
    intro_->setText(tracker_page::spreadIntro(nameOf(*c_, stream_, QStringLiteral("The stream")), c_->month(),
                                              had ? std::optional<double>(c_->shownOf(stream_, c_->targetOf(stream_)))
                                                  : std::nullopt,
                                              unit));
    showNote(totalField_, total_->text(), unit);
    const int n = int(daysOff_.size());
    if (auto* hint = daysOffRow_->hintView()) hint->setText(n ? QStringLiteral("%1 off").arg(n) : QString());
    clear_->setVisible(n != 0);
    const auto line = previewText();
    // Without a preview text the line is hidden and emptied, so an outdated sentence does not come
    // back later.
    preview_->setVisible(line.has_value());
    preview_->setText(line.value_or(QString()));
    // Enabled by the whole preview and not just by the figure, so a valid total still leaves the
    // button disabled when no spread can be made of it.
    if (spread_) spread_->setEnabled(preview().has_value());
    emit reshaped();
}

void SpreadForm::apply() {
    // Tests the preview again because Enter in the total field bypasses the button. A preview
    // exists only with a fileable total, so the dereference below has a value.
    if (!c_ || !preview()) return;
    // The total is handed over as typed, in the shown unit, whereas the fill command gets a stored
    // figure.
    c_->spread(stream_, daysOff_, weekdaysOff_, *fileable(total_->text()));
    emit closeRequested();
}

// ---- target ----------------------------------------------------------------------------------------------

TargetForm::TargetForm(TrackerController& controller, QString materialId, bool dialog, QWidget* parent)
    : PlanFormBase(controller, parent), id_(std::move(materialId)), dialog_(dialog) {
    setObjectName(QStringLiteral("tracker.target_form"));
    const TrackerController& c = controller;
    had_ = c.hasTarget(id_);
    // Kept as text exactly as the box first shows it, so that apply can parse both in the same
    // way.
    opened_ = plain(c.shownOf(id_, c.targetOf(id_)));
    box_ = new TextController(opened_, this);
    const AppThemeData& t = AppThemeContext::of(parent ? parent : this);
    const QString unit = c.unitOf(id_);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    // Sums the stream over the month from the effective plan in stored units and converts the sum
    // once for display.
    const double total = c.shownOf(id_, tracker_math::streamTotal(c.effective(), id_, c.days()));
    explanation_ = plainText(tracker_page::targetExplanation(had_, total, unit), t.textTheme.bodyMedium,
                             t.scheme.onSurface);
    explanation_->setObjectName(QStringLiteral("tracker.target.explain"));
    v->addWidget(explanation_);
    // Lets in digits, dots and commas only, so a minus sign or a letter cannot be typed. The
    // validator matches the whole text, and the star allows an empty box while editing; such text
    // is judged later by fileable.
    static const QRegularExpression figureChars(QStringLiteral("[0-9.,]*"));
    field_ = new AppTextField({.label = QStringLiteral("Month target (") + unit + u')',
                               .controller = box_,
                               .keyboardType = KeyboardKind::decimal,
                               .onChanged = [this](const QString&) { redraw(); },
                               .onSubmitted = [this](const QString&) { apply(); },
                               .inputFilter = new QRegularExpressionValidator(figureChars, this)});
    field_->editor()->setObjectName(QStringLiteral("tracker.target.box"));
    v->addWidget(field_);
    redraw();
}

// Read by showForm once the form exists. An id without a material falls back to the word "Stream".
QString TargetForm::title() const {
    if (!c_) return {};
    return nameOf(*c_, id_, QStringLiteral("Stream")) + QStringLiteral(" · target for ") +
           tracker_page::monthLabel(c_->month());
}

void TargetForm::mount(TrackerFormSurface& surface) {
    ModalSurface* s = surface.surface();
    // Going back to the plan total makes sense only where a target was set, so the action is left
    // out otherwise.
    if (had_) {
        surface.addAction(QStringLiteral("Use plan total"), [this] { usePlanTotal(); }, DialogActionStyle::text,
                          QStringLiteral("tracker.target.use_plan"));
    }
    surface.addAction(QStringLiteral("Cancel"), [s] { s->dismiss(); }, DialogActionStyle::text,
                      QStringLiteral("tracker.target.cancel"));
    apply_ = surface.addAction(QStringLiteral("Apply"), [this] { apply(); }, DialogActionStyle::filled,
                               QStringLiteral("tracker.target.apply"));
    redraw();
}

QWidget* TargetForm::firstFocus() const { return dialog_ ? field_->editor() : nullptr; }

// Apply depends on the text being a figure, not on it being different: an unchanged box can be
// applied and then just closes the form.
void TargetForm::redraw() {
    if (!c_) return;
    showNote(field_, box_->text(), c_->unitOf(id_));
    if (apply_) apply_->setEnabled(fileable(box_->text()).has_value());
    emit reshaped();
}

void TargetForm::apply() {
    if (!c_) return;
    const auto figure = fileable(box_->text());
    if (!figure) return;
    const auto opened = tracker_math::typedFigure(opened_);
    // Writes only when something changed. With a target of 1200, leaving 1200 in the box sets
    // nothing, and 1250 sets the new target. Without an earlier target even the number first
    // offered is written, since applying it makes it an explicit target. Comparing with the parsed
    // opening text, not the stored target, keeps rounding in the display from counting as an edit.
    if (!had_ || !opened || std::abs(*figure - *opened) > 1e-9) c_->setTarget(id_, *figure);
    emit closeRequested();
}

// An empty value takes the target away, as opposed to setting it to 0. The form closes even if the
// controller is gone.
void TargetForm::usePlanTotal() {
    if (c_) c_->setTarget(id_, std::nullopt);
    emit closeRequested();
}

// ---- copy of last month ----------------------------------------------------------------------------------

namespace {

// Offers two ways to copy and a cancel. Each copying button records its mode before finishWith,
// and answer then passes the mode, or none, to the callback.
class CopyDialog final : public FormDialog {
public:
    CopyDialog(const QDate& month, int replaces, std::function<void(std::optional<CopyMode>, bool)> done,
               QWidget* parent)
        : FormDialog(QStringLiteral("Copy last month"), QStringLiteral("Same day of month"), parent),
          done_(std::move(done)) {
        setObjectName(QStringLiteral("tracker.copy_dialog"));
        const AppThemeData& t = AppThemeContext::of(parent);
        auto* body = new QWidget;
        auto* v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        v->addWidget(plainText(QStringLiteral("Same day of month puts last month's 12th on this month's 12th. Carry last "
                                              "value runs each stream's last figure through the month. Either way it "
                                              "lands as unsaved changes you can edit."),
                               t.textTheme.bodyMedium, t.scheme.onSurface));
        // The warning and the checkbox come together: when nothing would be replaced there is no
        // line, and onlyEmpty_ stays null.
        if (const auto warning = tracker_page::copyReplacesLine(replaces, month)) {
            auto* line = plainText(*warning, t.textTheme.bodyMedium, t.scheme.error);
            line->setObjectName(QStringLiteral("tracker.copy.replaces"));
            v->addWidget(line);
            onlyEmpty_ = new QCheckBox(QStringLiteral("Only empty days"));
            onlyEmpty_->setObjectName(QStringLiteral("tracker.copy.only_empty"));
            AppTheme::styleText(onlyEmpty_, t.textTheme.bodyMedium, t.scheme.onSurface);
            v->addWidget(onlyEmpty_);
        }
        const int window = parent && parent->window() ? parent->window()->width() : 1440;
        // At most 480 wide, with 96 left free around it: a window of 500 gives 404, one of 1440
        // gives 480, and one narrower than 96 gives 0 instead of a negative width. Without a
        // parent window 1440 is assumed.
        setBody(body, std::max(0, std::min(480, window - 96)));
        confirmButton()->setObjectName(QStringLiteral("tracker.copy.same"));
        cancelButton()->setObjectName(QStringLiteral("tracker.copy.cancel"));
        // "Carry last value" (outlined) between "Cancel" and "Same day of month".
        carry_ = new QPushButton(QStringLiteral("Carry last value"));
        carry_->setObjectName(QStringLiteral("tracker.copy.carry"));
        styleActionButton(carry_, DialogActionStyle::outlined);
        carry_->setAutoDefault(false);
        if (auto* foot = footOf(confirmButton())) {
            // Inserting at the index of the confirm button pushes that button one place along,
            // which puts this one before it.
            foot->insertWidget(foot->indexOf(confirmButton()), carry_);
            // Three actions do not fit across a phone: they stand one above the other.
            if (window < 600) foot->setDirection(QBoxLayout::TopToBottom);
        }
        connect(carry_, &QPushButton::clicked, this, [this] {
            // The mode has to be set before finishWith, because answer reads it.
            mode_ = CopyMode::carryLastValue;
            finishWith(true);
        });
        // The carry button is created after the other two, so the tab order is set by hand to
        // follow the order in the row.
        setTabOrder(cancelButton(), carry_);
        setTabOrder(carry_, confirmButton());
    }
    // The confirm button's path, which picks the mode named on that button.
    void submit() override {
        mode_ = CopyMode::sameDayOfMonth;
        finishWith(true);
    }
    QCheckBox* onlyEmpty() const { return onlyEmpty_; }
    QPushButton* carry() const { return carry_; }

protected:
    void answer(bool answered) override {
        // The callback is moved out and the member cleared before the call, so a second answer
        // finds nothing to run. The explicit null is needed because a moved-from std::function is
        // not guaranteed to be empty.
        auto done = std::move(done_);
        done_ = nullptr;
        // A dismissed dialog reports no mode. A missing checkbox counts as unchecked.
        if (done) callBack("copy last month", done, answered ? mode_ : std::nullopt, onlyEmpty_ && onlyEmpty_->isChecked());
    }

private:
    // The row that holds the foot's buttons.
    static QBoxLayout* footOf(QWidget* button) {
        QWidget* card = button->parentWidget();
        if (!card || !card->layout()) return nullptr;
        // Searches depth first, since indexOf sees only a layout's direct items and the button row
        // may be nested. It is a std::function so that the lambda can call itself by name.
        std::function<QBoxLayout*(QLayout*)> search = [&](QLayout* l) -> QBoxLayout* {
            if (auto* box = qobject_cast<QBoxLayout*>(l); box && box->indexOf(button) >= 0) return box;
            for (int i = 0; i < l->count(); ++i) {
                // Items that hold a widget or a spacer have no layout and are passed over.
                if (QLayout* inner = l->itemAt(i)->layout()) {
                    if (QBoxLayout* found = search(inner)) return found;
                }
            }
            return nullptr;
        };
        return search(card->layout());
    }
    // Empty once the answer has been given.
    std::function<void(std::optional<CopyMode>, bool)> done_;
    // Empty until one of the two copying buttons is used.
    std::optional<CopyMode> mode_;
    QCheckBox* onlyEmpty_ = nullptr;
    QPushButton* carry_ = nullptr;
};

}  // namespace

// ---- openings -----------------------------------------------------------------------------------------------

void openFillDialog(QWidget* context, TrackerController& controller) {
    // Does nothing without edit rights or without a stream to offer, as the form needs at least
    // one to start with.
    if (!context || !controller.canEdit() || controller.materials().isEmpty()) return;
    // Capturing the controller by reference is enough, because showForm runs the builder before it
    // returns; the form itself then holds a guarded pointer.
    showForm(context, [&controller](bool, QWidget* parent) -> PlanFormBase* { return new FillForm(controller, parent); });
}

void openSpreadDialog(QWidget* context, TrackerController& controller) {
    if (!context || !controller.canEdit() || controller.materials().isEmpty()) return;
    showForm(context, [&controller](bool dialog, QWidget* parent) -> PlanFormBase* {
        return new SpreadForm(controller, dialog, parent);
    });
}

void openTargetEditor(QWidget* context, TrackerController& controller, const QString& materialId) {
    // No test for an empty material list here, since the caller names the stream.
    if (!context || !controller.canEdit()) return;
    showForm(context, [&controller, materialId](bool dialog, QWidget* parent) -> PlanFormBase* {
        return new TargetForm(controller, materialId, dialog, parent);
    });
}

void openCopyDialog(QWidget* context, TrackerController& controller) {
    if (!context || !controller.canEdit()) return;
    // With no last month there is nothing to choose between, so the command is called at once and
    // no dialog appears.
    if (!controller.hasLastMonth()) {
        controller.copyLastMonth(CopyMode::sameDayOfMonth);
        return;
    }
    // The mode is not chosen yet, so the warning uses the larger count: if one way replaces 3
    // figures and the other 8, it speaks of 8.
    const int n = std::max(controller.copyReplaces(CopyMode::sameDayOfMonth),
                           controller.copyReplaces(CopyMode::carryLastValue));
    // The dialog's answer comes after this function has returned and the controller may be gone by
    // then, so the callback checks a guarded pointer.
    QPointer<TrackerController> c = &controller;
    auto* dialog = new CopyDialog(controller.month(), n,
                                  [c](std::optional<CopyMode> mode, bool onlyEmpty) {
                                      // A cancelled dialog brings no mode, and nothing is copied.
                                      if (c && mode) c->copyLastMonth(*mode, onlyEmpty);
                                  },
                                  context->window());
    presentDialog(context, dialog, dialog->confirmButton());
}

}  // namespace qrd
