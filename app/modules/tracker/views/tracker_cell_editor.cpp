/*
 * Edits the planned figure and note of one stream on one day, in a dialog or sheet. Two linked
 * fields show the same figure in the stream's unit and in excavator-days; a change in either
 * rewrites the other and runs redraw(), which brings errors, enabled states and visible rows up to
 * date. Applying writes through the controller to the day, to the month's end or to a range, and
 * each way out passes through finish(), which emits finished once. showCellEditor puts the editor
 * on a modal surface and turns that signal into a future. openCellEditor waits for it and opens
 * the next cell when one was given, so a month can be filled day by day.
 */
#include "app/modules/tracker/views/tracker_cell_editor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/common/form_factor.h"
#include "app/components/common/sheet_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/forms/text_controller.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/core/reactive/futures.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/modules/tracker/tracker_page_rules.h"
#include "app/modules/tracker/views/tracker_form_surface.h"
#include "app/modules/tracker/views/tracker_plan_forms.h"
#include "app/modules/tracker/views/tracker_plan_grid.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// Plain text format shows a record name that contains markup as typed; QLabel would otherwise
// detect and render it.
QLabel* plainText(const QString& text, const TextStyle& style, const QColor& color, bool wrap = true) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    AppTheme::styleText(label, style, color);
    return label;
}

}  // namespace

// The switch has no default, so a compiler can warn when an enumerator is added; the final return
// covers a value outside the three.
QString applyToText(ApplyTo value) {
    switch (value) {
        case ApplyTo::day: return QStringLiteral("_ApplyTo.day");
        case ApplyTo::toEnd: return QStringLiteral("_ApplyTo.toEnd");
        case ApplyTo::range: return QStringLiteral("_ApplyTo.range");
    }
    return {};
}

QString plain(double x) { return tracker_page::plainFigure(x); }

// Searches forward only, within the month and the same stream. From day 4 with days 5 and 6 signed
// it gives day 7; from the last day, or with only signed days left, it gives none.
std::optional<CellKey> nextOpenCell(const TrackerController& controller, const CellKey& cell) {
    const int last = controller.days();
    const QSet<int>& signedDays = controller.signedDays();
    for (int d = cell.day + 1; d <= last; ++d) {
        if (!signedDays.contains(d)) return CellKey{d, cell.materialId};
    }
    return std::nullopt;
}

// Without a rate the shown figure is passed as 0.0, so that the empty optional is not
// dereferenced.
QString excCaption(const TrackerController& controller, const QString& materialId, std::optional<double> per) {
    return tracker_page::rateCaption(controller.unitOf(materialId), per,
                                     per ? controller.shownOf(materialId, *per) : 0.0, controller.density());
}

// ---- the editor ----------------------------------------------------------------------------------

CellEditor::CellEditor(TrackerController& controller, CellKey cell, bool desktop, QWidget* parent)
    : QWidget(parent), c_(&controller), k_(std::move(cell)), desktop_(desktop) {
    setObjectName(QStringLiteral("tracker.cell_editor"));
    const TrackerController& c = controller;
    per_ = c.perExcDay();
    unit_ = c.unitOf(k_.materialId);
    // A cell without a value opens as 0. The controller's figure is converted to the shown unit
    // for the first field, while the second divides the unconverted figure by the rate: 1000 at a
    // rate of 400 opens as "2.5". The opening text is kept because save() compares with it.
    const double current = c.valueAt(k_).value_or(0);
    opened_ = plain(c.shownOf(k_.materialId, current));
    bcm_ = new TextController(opened_, this);
    exc_ = new TextController(per_ ? plain(current / *per_) : QString(), this);
    QString note;
    // An unsaved draft wins over the filed note. The test is for the key and not for text, so a
    // note the user has emptied stays empty instead of bringing the filed one back.
    if (c.noteDrafts().contains(k_)) note = c.noteDrafts().value(k_);
    else note = c.filedNote(k_).value_or(QString());
    note_ = new TextController(note, this);
    // The range starts out as this day to the month's end, the same days as the "To month end"
    // choice.
    from_ = k_.day;
    to_ = c.days();
    next_ = nextOpenCell(c, k_);

    const AppThemeData& t = AppThemeContext::of(parent ? parent : this);
    const QColor ink = t.scheme.onSurface;
    const QColor muted = t.scheme.onSurfaceVariant;

    // The head: "2 Burden · Tu 04 Mar 2026" and the close button.
    QString name = QStringLiteral("Stream");
    // A stream missing from the list leaves the title with the general word "Stream".
    for (const Material& m : c.materials()) {
        if (m.id == k_.materialId) name = m.name.trimmed();
    }
    // Made without a parent and kept out of the editor's layout, because showCellEditor places it
    // in the surface's header; whoever builds an editor has to place the head too.
    head_ = new QWidget;
    head_->setObjectName(QStringLiteral("tracker.cell.head"));
    {
        auto* row = new QHBoxLayout(head_);
        row->setContentsMargins(0, 0, 0, 0);
        auto* title = plainText(name + QStringLiteral(" · ") + trackerDayLabel(c.month(), k_.day) + u' ' +
                                    tracker_page::monthLabel(c.month()),
                                t.textTheme.titleLarge, ink);
        title->setObjectName(QStringLiteral("tracker.cell.title"));
        row->addWidget(title, 1);
        auto* close = new QToolButton;
        close->setObjectName(QStringLiteral("tracker.cell.close"));
        close->setIcon(shellIcon(QStringLiteral("close"), 20, muted));
        close->setToolTip(QStringLiteral("Close"));
        close->setAccessibleName(QStringLiteral("Close"));
        close->setAutoRaise(true);
        close->setFocusPolicy(Qt::StrongFocus);
        connect(close, &QToolButton::clicked, this, [this] { cancel(); });
        row->addWidget(close, 0, Qt::AlignTop);
    }

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    // 1. The two figure fields side by side.
    static const QRegularExpression figureChars(QStringLiteral("[0-9.,]*"));
    auto* figures = new QWidget;
    auto* fr = new QHBoxLayout(figures);
    fr->setContentsMargins(0, 0, 0, 0);
    fr->setSpacing(12);
    // The pattern also matches the empty text and mixes such as "1..2", so it only narrows the
    // characters; figureNote judges the whole text. Enter here goes through valueEntered(), which
    // may step to the next day, while Enter in the second field applies and closes.
    bcmField_ = new AppTextField({.label = unit_ == QStringLiteral("t") ? QStringLiteral("Tonnes") : QStringLiteral("BCM"),
                                  .controller = bcm_,
                                  .keyboardType = KeyboardKind::decimal,
                                  .onChanged = [this](const QString& text) { fromBcm(text); },
                                  .onSubmitted = [this](const QString&) { valueEntered(); },
                                  .inputFilter = new QRegularExpressionValidator(figureChars, this)});
    bcmField_->setObjectName(QStringLiteral("tracker.cell.bcm.field"));
    bcmField_->editor()->setObjectName(QStringLiteral("tracker.cell.bcm"));
    // Without a rate neither field can be computed from the other, so this one is disabled and
    // stays empty.
    excField_ = new AppTextField({.label = QStringLiteral("Exc-days"),
                                  .controller = exc_,
                                  .keyboardType = KeyboardKind::decimal,
                                  .enabled = per_.has_value(),
                                  .onChanged = [this](const QString& text) { fromExc(text); },
                                  .onSubmitted = [this](const QString&) { save(); },
                                  .inputFilter = new QRegularExpressionValidator(figureChars, this)});
    excField_->setObjectName(QStringLiteral("tracker.cell.exc.field"));
    excField_->editor()->setObjectName(QStringLiteral("tracker.cell.exc"));
    fr->addWidget(bcmField_, 1, Qt::AlignTop);
    fr->addWidget(excField_, 1, Qt::AlignTop);
    v->addWidget(figures);

    // 2. The rate caption.
    caption_ = plainText(excCaption(c, k_.materialId, per_), t.textTheme.bodySmall, muted);
    caption_->setObjectName(QStringLiteral("tracker.cell.rate"));
    v->addWidget(caption_);

    // 3. The note.
    noteWasOpen_ = noteOpen();
    // Sets the starting state and hint. From here on redraw() keeps both current, comparing with
    // noteWasOpen_ to know when the hint has to change.
    noteField_ = new AppTextField({.label = QStringLiteral("Note"),
                                   .controller = note_,
                                   .enabled = noteWasOpen_,
                                   .onChanged = [this](const QString&) { redraw(); },
                                   .labelHint = noteWasOpen_ ? QStringLiteral("optional")
                                                             : QStringLiteral("needs a figure on the day"),
                                   .maxLength = 500});
    noteField_->setObjectName(QStringLiteral("tracker.cell.note.field"));
    noteField_->editor()->setObjectName(QStringLiteral("tracker.cell.note"));
    v->addWidget(noteField_);

    // 4. Apply to.
    auto* choices = new QWidget;
    auto* cr = new QHBoxLayout(choices);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->setSpacing(8);
    const struct {
        ApplyTo value;
        const char* label;
        const char* key;
    } options[] = {{ApplyTo::day, "This day", "tracker.apply.day"},
                   {ApplyTo::toEnd, "To month end", "tracker.apply.to_end"},
                   {ApplyTo::range, "Date range…", "tracker.apply.range"}};
    for (const auto& o : options) {
        auto* b = new QPushButton(QString::fromUtf8(o.label));
        b->setObjectName(QString::fromLatin1(o.key));
        // In a QDialog a push button is auto-default and could answer Enter meant for a field.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
        const ApplyTo value = o.value;
        connect(b, &QPushButton::clicked, this, [this, value] { setApplyTo(value); });
        // The enumerator's number is the index, and redraw() walks indexes 0 to 2, so a new choice
        // needs the array and that loop extended together.
        choices_[int(o.value)] = b;
        cr->addWidget(b);
    }
    cr->addStretch(1);
    v->addWidget(new FormRow(QStringLiteral("Apply to"), choices));

    // 5. The range, while it is the choice.
    range_ = new QWidget;
    range_->setObjectName(QStringLiteral("tracker.apply.range_row"));
    {
        auto* rv = new QVBoxLayout(range_);
        rv->setContentsMargins(0, 0, 0, 0);
        rv->setSpacing(8);
        QList<DropdownOption<int>> days;
        // Both boxes offer each day of the month, signed ones included, and nothing forces From to
        // lie before To; the readers of the range sort the two.
        for (int d = 1; d <= c.days(); ++d) days.append({d, std::nullopt, trackerDayLabel(c.month(), d), std::nullopt, std::nullopt});
        auto* pair = new QWidget;
        auto* pr = new QHBoxLayout(pair);
        pr->setContentsMargins(0, 0, 0, 0);
        pr->setSpacing(12);
        fromBox_ = new SearchableDropdown<int>({.options = days, .value = from_,
                                                .onChanged = [this](const int& d) { setFrom(d); },
                                                .label = QStringLiteral("From")});
        fromBox_->setObjectName(QStringLiteral("tracker.apply.from"));
        toBox_ = new SearchableDropdown<int>({.options = days, .value = to_,
                                              .onChanged = [this](const int& d) { setTo(d); },
                                              .label = QStringLiteral("To")});
        toBox_->setObjectName(QStringLiteral("tracker.apply.to"));
        pr->addWidget(fromBox_, 1, Qt::AlignTop);
        pr->addWidget(toBox_, 1, Qt::AlignTop);
        rv->addWidget(pair);
        noteStays_ = plainText(tracker_page::noteStaysLine(trackerDayLabel(c.month(), k_.day)), t.textTheme.bodySmall,
                               t.scheme.error);
        noteStays_->setObjectName(QStringLiteral("tracker.cell.note_stays"));
        // Hidden until redraw() finds that the chosen range leaves out this day while a note is
        // written.
        noteStays_->hide();
        rv->addWidget(noteStays_);
    }
    range_->hide();
    v->addWidget(range_);

    // 6. Reset to rule and clear to the month's end.
    auto* tools = new QWidget;
    auto* tr = new QHBoxLayout(tools);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(8);
    // Offered only for a derived stream with the rules on and this cell overridden. The test runs
    // once, at opening, and does not follow what is typed later.
    if (c.derivedIds().contains(k_.materialId) && c.rulesOn() && c.overridden().contains(k_)) {
        reset_ = new QPushButton(shellIcon(QStringLiteral("history"), 18, t.scheme.primary), QStringLiteral("Reset to rule"));
        reset_->setObjectName(QStringLiteral("tracker.cell.reset"));
        styleActionButton(reset_, DialogActionStyle::text);
        reset_->setAutoDefault(false);
        connect(reset_, &QPushButton::clicked, this, [this] { resetToRule(); });
        tr->addWidget(reset_);
    }
    clear_ = new QPushButton(shellIcon(QStringLiteral("delete"), 18, t.scheme.primary), QStringLiteral("Clear to month end"));
    clear_->setObjectName(QStringLiteral("tracker.cell.clear_from"));
    styleActionButton(clear_, DialogActionStyle::text);
    clear_->setAutoDefault(false);
    connect(clear_, &QPushButton::clicked, this, [this] { clearToMonthEnd(); });
    tr->addWidget(clear_);
    tr->addStretch(1);
    v->addWidget(tools);

    // Has to come last: redraw() uses the fields, choices and range widgets without null checks.
    // The foot buttons do not exist yet and are checked there.
    redraw();
}

CellEditor::~CellEditor() = default;

QPushButton* CellEditor::choice(ApplyTo value) const { return choices_[int(value)]; }

// The figure in the stream's shown unit, or none when the text does not read as one. Callers
// convert it with storedOf before it goes to the controller.
std::optional<double> CellEditor::typed() const { return tracker_math::typedFigure(bcm_->text()); }

// A filed row keeps the note open even at a figure of 0. Without one the typed figure must be
// above 0, so clearing the field on such a day closes the note.
bool CellEditor::noteOpen() const {
    if (c_ && c_->hasFiledRow(k_)) return true;
    const auto v = typed();
    return v && *v > 0;
}

// The ends may come in either order. For a cell on day 4, From 20 and To 10 mean days 10 to 20,
// which miss it.
bool CellEditor::rangeMissesDay() const {
    if (applyTo_ != ApplyTo::range) return false;
    const int lo = std::min(from_, to_);
    const int hi = std::max(from_, to_);
    return k_.day < lo || k_.day > hi;
}

// Uses the same check that redraw() shows under the fields, so an error on display and a blocked
// action go together. The excavator-days text counts too, although save() takes its figure from
// the first field.
bool CellEditor::canApply() const {
    return !tracker_page::figureNote(bcm_->text(), unit_).problem &&
           !tracker_page::figureNote(exc_->text(), QStringLiteral("exc-days")).problem;
}

// Converts to the stored unit before dividing by the rate: at 400 an excavator-day, a stored 1000
// writes "2.5". Text that is no figure empties the other field, so no stale number stays beside
// it.
void CellEditor::fromBcm(const QString& text) {
    if (per_ && c_) {
        const auto v = tracker_math::typedFigure(text);
        exc_->setText(v ? plain(c_->storedOf(k_.materialId, *v) / *per_) : QString());
    }
    redraw();
}

// The reverse way: 2.5 excavator-days at 400 give a stored 1000, then converted to the shown unit.
// The result replaces the first field's text, which is how a figure typed here reaches save(),
// rounded to two decimals.
void CellEditor::fromExc(const QString& text) {
    if (!per_ || !c_) return;
    const auto v = tracker_math::typedFigure(text);
    bcm_->setText(v ? plain(c_->shownOf(k_.materialId, *v * *per_)) : QString());
    redraw();
}

void CellEditor::setApplyTo(ApplyTo value) {
    if (applyTo_ == value) return;
    applyTo_ = value;
    redraw();
}

// The box is set only when it shows another day, so a call that came from the box does not set it
// again.
void CellEditor::setFrom(int day) {
    from_ = day;
    if (fromBox_->selected() != std::optional<int>(day)) fromBox_->setValue(day);
    redraw();
}

void CellEditor::setTo(int day) {
    to_ = day;
    if (toBox_->selected() != std::optional<int>(day)) toBox_->setValue(day);
    redraw();
}

// Called once the surface has its buttons; next is null when no open day follows. The redraw gives
// both their enabled state at once.
void CellEditor::setFoot(QPushButton* next, QPushButton* apply) {
    nextButton_ = next;
    applyButton_ = apply;
    redraw();
}

void CellEditor::redraw() {
    const bool open = noteOpen();
    noteField_->setEnabled(open);
    // The hint is rewritten only when the note opens or closes, not at each keystroke.
    if (open != noteWasOpen_) {
        noteWasOpen_ = open;
        if (auto* hint = noteField_->row()->hintView()) {
            hint->setText(open ? QStringLiteral("optional") : QStringLiteral("needs a figure on the day"));
        }
    }
    const auto valueNote = tracker_page::figureNote(bcm_->text(), unit_);
    bcmField_->setError(valueNote.problem);
    bcmField_->setSupporting(valueNote.reading);
    const auto excNote = tracker_page::figureNote(exc_->text(), QStringLiteral("exc-days"));
    excField_->setError(excNote.problem);
    excField_->setSupporting(excNote.reading);
    for (int i = 0; i < 3; ++i) {
        styleActionButton(choices_[i], i == int(applyTo_) ? DialogActionStyle::tonal : DialogActionStyle::outlined);
    }
    // The old state is read before it is changed. isVisibleTo(this) is used because isVisible() is
    // false for everything until the editor itself is on screen.
    const bool wasRange = range_->isVisibleTo(this);
    const bool isRange = applyTo_ == ApplyTo::range;
    range_->setVisible(isRange);
    const bool warn = rangeMissesDay() && !note_->text().trimmed().isEmpty();
    const bool wasWarn = noteStays_->isVisibleTo(this);
    noteStays_->setVisible(warn);
    const bool ok = canApply();
    if (nextButton_) nextButton_->setEnabled(ok);
    if (applyButton_) applyButton_->setEnabled(ok);
    // Emitted only when a row appeared or vanished, since only then does the surface have to fit
    // itself again.
    if (wasRange != isRange || wasWarn != warn) emit reshaped();
}

// Checks canApply() itself, because Enter and the Ctrl+Enter shortcut reach it without passing a
// disabled button.
void CellEditor::save(bool next) {
    if (finished_ || !c_ || !canApply()) return;
    TrackerController& c = *c_;
    const auto typedValue = typed();
    const auto openedValue = tracker_math::typedFigure(opened_);
    double figure = 0;
    // The field shows at most two decimals, so an untouched text would lose precision. A figure of
    // 333.3333 opens as "333.33"; if the text still reads as that, the controller's own value is
    // used and 333.3333 survives.
    if (typedValue && openedValue && std::abs(*typedValue - *openedValue) < 1e-9) {
        figure = c.valueAt(k_).value_or(0);
    } else {
        // A text that passed canApply() but gives no figure is stored as 0.
        figure = c.storedOf(k_.materialId, typedValue.value_or(0));
    }
    // A closed note field may still hold text from before it closed; that text is dropped here.
    const QString note = noteOpen() ? note_->text().trimmed() : QString();
    const int last = c.days();
    switch (applyTo_) {
        case ApplyTo::day: c.setCell(k_, note, figure); break;
        // The note goes to this day only and the later days get the bare figure. On day 4 of 31
        // this sets day 4 and fills 5 to 31; on the last day there is nothing to fill.
        case ApplyTo::toEnd:
            c.setCell(k_, note, figure);
            if (k_.day < last) c.fill(k_.materialId, k_.day + 1, last, figure);
            break;
        // fill() takes no note, so this day is set again afterwards with its note when the range
        // holds it. For day 4 and a range of 10 to 20, day 4 keeps both its figure and its note as
        // they were.
        case ApplyTo::range: {
            const int lo = std::min(from_, to_);
            const int hi = std::max(from_, to_);
            c.fill(k_.materialId, lo, hi, figure);
            if (lo <= k_.day && k_.day <= hi) c.setCell(k_, note, figure);
            break;
        }
    }
    finish(next ? next_ : std::nullopt);
}

// Does nothing when no open day follows, so Ctrl+Enter on the last one neither applies nor closes.
void CellEditor::saveAndNext() {
    if (next_) save(true);
}

// On the desktop Enter moves on to the next open day; in the compact form, or with no open day
// left, it applies and closes.
void CellEditor::valueEntered() {
    if (desktop_ && next_) saveAndNext();
    else save();
}

// Acts on the controller at once and ignores whatever is typed, so an invalid text in a field does
// not block it.
void CellEditor::resetToRule() {
    if (finished_) return;
    if (c_) c_->resetToRule(k_);
    finish(std::nullopt);
}

// Clears from this day on, itself included: on day 4 of 31, days 4 to 31. The typed text and the
// chosen days play no part.
void CellEditor::clearToMonthEnd() {
    if (finished_) return;
    if (c_) c_->clearFrom(k_.materialId, k_.day, c_->days());
    finish(std::nullopt);
}

void CellEditor::cancel() { finish(std::nullopt); }

// The flag is set before the signal goes out, so a slot that leads back here, or a second click,
// cannot end the editor twice.
void CellEditor::finish(std::optional<CellKey> next) {
    if (finished_) return;
    finished_ = true;
    emit finished(next);
}

void CellEditor::keyPressEvent(QKeyEvent* event) {
    // Enter in a field the editor does not handle (the note) stays in the
    // editor rather than pressing a button of the foot.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
        qobject_cast<QAbstractButton*>(QApplication::focusWidget()) == nullptr) {
        // Accepting the event ends it here, before a parent widget could act on it. With a button
        // focused or a modifier held, the key takes the normal path below.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- presenting it ---------------------------------------------------------------------------------

QFuture<std::optional<CellKey>> showCellEditor(QWidget* context, TrackerController& controller, const CellKey& cell) {
    const bool desktop = isDesktop(Breakpoints::of(context));
    TrackerFormSurface s = TrackerFormSurface::make(context, QString(), desktop, 480, desktop ? 640 : 0);
    ModalSurface* surface = s.surface();
    surface->setObjectName(QStringLiteral("tracker.cell_editor.surface"));
    ModalAnswer<CellKey> answer(surface);
    auto* editor = new CellEditor(controller, cell, desktop, surface);
    // Header and body are handed over separately, so the title and close button are not part of
    // the editor's own layout.
    s.setHeader(editor->head());
    s.setContent(editor);
    s.addAction(QStringLiteral("Cancel"), [editor] { editor->cancel(); }, DialogActionStyle::text,
                QStringLiteral("tracker.cell.cancel"));
    QPushButton* next = nullptr;
    if (editor->next()) {
        // "&&": a single "&" would mark a shortcut letter.
        next = s.addAction(QStringLiteral("Apply && next day"), [editor] { editor->saveAndNext(); },
                           DialogActionStyle::outlined, QStringLiteral("tracker.cell.next"));
    }
    QPushButton* apply = s.addAction(QStringLiteral("Apply"), [editor] { editor->save(); }, DialogActionStyle::filled,
                                     QStringLiteral("tracker.cell.apply"));
    // Must follow the creation of both buttons; until then the editor cannot enable or disable
    // them.
    editor->setFoot(next, apply);
    QPointer<ModalSurface> alive = surface;
    QObject::connect(editor, &CellEditor::finished, surface, [answer, alive](std::optional<CellKey> nextCell) {
        // Giving an answer reports the next cell; dismissing ends the dialog without one, which is
        // also how cancel and a plain apply end.
        if (nextCell) answer.give(*nextCell);
        else if (alive) alive->dismiss();
    });
    // The lambda outlives this function, so it keeps its own copy of the surface handle.
    TrackerFormSurface held = s;
    QObject::connect(editor, &CellEditor::reshaped, surface, [held]() mutable { held.refit(); });
    // Ctrl+Enter, wherever the keyboard is in the dialog or sheet, goes on.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, surface);
        // Qt has separate codes for Return and the keypad's Enter, hence two shortcuts. This
        // context limits them to the surface and its children, so the page behind does not react.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, editor, [editor] { editor->saveAndNext(); });
    }
    // Opening comes first with the figure field as its focus; selecting the text afterwards lets
    // the first digit typed replace the old figure.
    s.open(editor->bcmField()->editor());
    if (auto* line = editor->bcmField()->lineEdit()) line->selectAll();
    return answer.future();
}

// Opens nothing for a signed day, without a site or without the right to edit. These checks run
// again for each next cell, so a day signed in the meantime ends the chain.
void openCellEditor(QWidget* context, TrackerController& controller, const CellKey& cell) {
    if (!context) return;
    if (controller.signedDays().contains(cell.day)) return;
    if (!controller.siteId()) return;
    if (!controller.canEdit()) return;
    // The answer arrives later, when the grid or the controller may be gone, so both are held by
    // pointers that turn null on destruction.
    QPointer<QWidget> grid = context;
    QPointer<TrackerController> c = &controller;
    const auto f = showCellEditor(context, controller, cell);
    whenFinished(context, f, [grid, c](QFuture<std::optional<CellKey>> done) {
        // A grid that is no longer visible ends the chain, so no editor opens over another page.
        if (!grid || !c || !grid->isVisible()) return;
        // The count is tested first because result() needs a result to be there; an empty optional
        // means the user did not ask for the next day.
        if (done.resultCount() == 0 || !done.result()) return;
        // This runs from the finished callback of the previous editor, so the editors follow one
        // another and do not nest.
        openCellEditor(grid, *c, *done.result());
    }, QStringLiteral("tracker cell editor"));
}

}  // namespace qrd
