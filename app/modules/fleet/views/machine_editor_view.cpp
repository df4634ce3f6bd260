/*
 * Builds the page that adds a machine step by step or edits an existing one with its parts shown
 * together, and files the result through the controller. Text fields write straight into the
 * draft's text controllers and the dropdowns assign its members. Either kind of change queues a
 * render, which reads the draft and the controller and brings the widgets into line. Fields that
 * depend on class, step or method are made by that render when first needed, then shown or hidden.
 * Saving checks the draft, files the machine, and files a first figure after it if there is one.
 * The controller owns the draft, so handlers check live() before they use it.
 */
#include "app/modules/fleet/views/machine_editor_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/common/keyboard_return.h"
#include "app/components/common/ledger.h"
#include "app/components/common/plain_label.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/forms/suggesting_field.h"
#include "app/components/icons/machine_glyph.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/uuid.h"
#include "app/data/services/auth_service.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/fleet/machine_draft.h"
#include "app/modules/fleet/machine_vocabulary.h"
#include "app/modules/fleet/views/machine_factors_panel.h"
#include "app/modules/fleet/views/placed_part.h"
#include "app/theme/app_theme.h"

namespace qrd {

using namespace machine_editor;
using namespace machine_editor_page;

namespace {

// The label starts empty, so the caller or a later render has to give it its words; the key
// becomes the object name.
QLabel* textLabel(QWidget* parent, const TextStyle& style, const QColor& color, const QString& key) {
    QLabel* label = plainLabel(QString(), style, color, true, parent);
    label->setObjectName(key);
    return label;
}

// The two add() helpers cast a part's layout to QVBoxLayout unchecked, so a part they fill has to
// come from here or carry the same kind of layout.
QWidget* column(QWidget* parent, int spacing = 16) {
    auto* w = new QWidget(parent);
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return w;
}

void add(QWidget* part, QWidget* child) { static_cast<QVBoxLayout*>(part->layout())->addWidget(child); }

// Where a field stands in its part. A part's fields made when first shown
// take their place among those made before them.
enum class At { site, fleetNo, kind, otherType };
enum class WhichAt { make, model, year, serial, engineMake, engineModel, registration };
// The order of the names is the order down the page. Hours (6), contractor and status are made at
// once, while a bucket field (0) may come much later and still belongs above them. A new field
// goes in where it should appear, not at the end.
enum class CarriesAt { bucket, tray, load, rate, tank, speeds, hours, contractor, status };
enum class MethodAt { divider, heading, line, method, bucketPair, truckPair, hourlyRate };

// For parts that gain fields later: the enumerator's number goes along with the child, where the
// plain add() would append it at the end.
template <class E>
void add(QWidget* part, QWidget* child, E place) {
    insertPlaced(static_cast<QVBoxLayout*>(part->layout()), child, int(place));
}

// Puts two fields side by side at equal width. The row becomes the parent of both, so callers may
// hand over fields made without a parent, as makeShown does.
QWidget* pair(QWidget* parent, QWidget* left, QWidget* right, const QString& key) {
    auto* w = new QWidget(parent);
    w->setObjectName(key);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    left->setParent(w);
    right->setParent(w);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return w;
}

// Asks whether the widget would show inside its parent, not whether it is on screen: isVisible()
// is false for the whole page until it is shown, and the comparison would then be wrong. Null is
// accepted because a field for another class or method may not have been made yet.
void showIf(QWidget* w, bool shown) {
    if (w && w->isVisibleTo(w->parentWidget()) != shown) w->setVisible(shown);
}

void setTextIf(QLabel* l, const QString& text) {
    if (l->text() != text) l->setText(text);
}

// The list last given is remembered on the field itself as a dynamic property, so a render with
// the same suggestions does not set them again. A field that has had no list yet reads as holding
// an empty one, so an empty first list is not passed on.
void setSuggestionsIf(SuggestingField* f, const QStringList& list) {
    if (f->property("qrdSuggestions").toStringList() == list) return;
    f->setProperty("qrdSuggestions", list);
    f->setSuggestions(list);
}

template <class T>
DropdownOption<T> option(T value, std::optional<MachineClass> glyph, const QString& label,
                         std::optional<QString> detail = std::nullopt) {
    DropdownOption<T> o{value, glyph, label, std::move(detail), std::nullopt};
    return o;
}

// Every class but other in declaration order, then other.
QList<DropdownOption<MachineClass>> classOptions() {
    QList<DropdownOption<MachineClass>> out;
    for (std::size_t i = 0; i < enumCount<MachineClass>(); ++i) {
        // The cast from a counter relies on the enumerators running from 0 without gaps;
        // enumOptions relies on the same.
        const auto c = static_cast<MachineClass>(i);
        if (c == MachineClass::other) continue;
        out.append(option(c, c, machine_vocabulary::classLabel(c), machine_vocabulary::classDescription(c)));
    }
    out.append(option(MachineClass::other, MachineClass::other, machine_vocabulary::classLabel(MachineClass::other),
                      machine_vocabulary::classDescription(MachineClass::other)));
    return out;
}

// Every value of the enumeration in declaration order, under its label.
template <class E>
QList<DropdownOption<E>> enumOptions(QString (*label)(E)) {
    QList<DropdownOption<E>> out;
    for (std::size_t i = 0; i < enumCount<E>(); ++i) {
        const auto v = static_cast<E>(i);
        out.append(option(v, std::nullopt, label(v)));
    }
    return out;
}

// The site's id is the value and its code the label. The name is added as detail when it says
// something more: code "N1" with name " N1 " or a blank name gives no detail, while "North pit"
// does.
QList<DropdownOption<QString>> siteOptions(const QList<Site>& sites) {
    QList<DropdownOption<QString>> out;
    for (const Site& s : sites) {
        std::optional<QString> detail;
        if (s.name.trimmed() != s.code.trimmed() && !s.name.trimmed().isEmpty()) detail = s.name;
        out.append(option(s.id, std::nullopt, s.code, detail));
    }
    return out;
}

}  // namespace

// ---- steps ----

QList<_Step> _Step::all() {
    // setCurrent uses positions in this list as step numbers, and the draft compares its step with
    // int(Step), so the order here has to follow the values of Step.
    QList<_Step> out;
    for (Step s : {Step::what, Step::which, Step::carries}) out.append({s, stepTitle(s), stepSubtitle(s)});
    return out;
}

// Draws the strip above the step's title straight from the bar's steps and current step. It holds
// no copy of them, so whoever changes the current step must also call update().
class _StepBar::Segments : public QWidget {
public:
    explicit Segments(_StepBar* bar) : QWidget(bar), bar_(bar) { setFixedHeight(3); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& scheme = AppThemeContext::of(this).scheme;
        // The ink rather than the primary: the dark primary is the outline's
        // own grey, and the steps passed would not show.
        const QColor done = scheme.brightness == Brightness::dark ? scheme.onSurface : scheme.primary;
        const int n = int(bar_->steps_.size());
        const double gap = 6;
        // The gaps are taken off before the width is shared. With three steps and a width of 312,
        // each segment is (312 - 12) / 3 = 100 wide and they start at 0, 106 and 212; at step 1
        // the first two are drawn in the darker ink of the steps reached.
        const double w = (width() - gap * (n - 1)) / n;
        for (int i = 0; i < n; ++i) {
            p.fillRect(QRectF(i * (w + gap), 0, w, height()), i <= bar_->current_ ? done : scheme.outline);
        }
    }

private:
    _StepBar* bar_;
};

_StepBar::_StepBar(QList<_Step> steps, int current, QWidget* parent)
    : QWidget(parent), steps_(std::move(steps)) {
    setObjectName(QStringLiteral("machine.steps"));
    const AppThemeData& t = AppThemeContext::of(this);
    segments_ = new Segments(this);
    title_ = textLabel(this, t.text.sectionLabel, t.scheme.onSurface, QStringLiteral("machine.steps.title"));
    subtitle_ = textLabel(this, t.textTheme.bodySmall, t.scheme.onSurfaceVariant, QStringLiteral("machine.steps.subtitle"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(segments_);
    box->addSpacing(10);
    box->addWidget(title_);
    box->addSpacing(2);
    box->addWidget(subtitle_);
    // No step has the number -1, so the call below gets past its "nothing changed" test even for
    // step 0 and fills in the title and subtitle, which are still empty.
    current_ = -1;
    setCurrent(current);
}

void _StepBar::setCurrent(int current) {
    // Out-of-range steps are pulled to the nearest end: with three steps, 7 becomes 2 and -2
    // becomes 0. The bar needs at least one step, since an empty list would put the upper bound
    // below the lower one.
    current = std::clamp(current, 0, int(steps_.size()) - 1);
    if (current == current_) return;
    current_ = current;
    title_->setText(steps_[current].title.toUpper());
    subtitle_->setText(steps_[current].subtitle);
    segments_->update();
}

// ---- the size chooser ----

_SizeField::_SizeField(const QString& key, const QString& label, TextController* text, QList<double> sizes,
                       std::function<void()> onChange, const QString& unit, QWidget* parent)
    : QWidget(parent), key_(key), label_(label), unit_(unit), text_(text), sizes_(std::move(sizes)),
      onChange_(std::move(onChange)) {
    // The outer widget takes the key with ".size" added, because the chooser and the typed field
    // inside both carry the bare key. sizeField() adds the same suffix when it looks one up.
    setObjectName(key + QStringLiteral(".size"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    typing_ = !startsTyping(text ? text->text() : QString(), sizes_);  // differs: setTyping acts
    setTyping(!typing_);
    // Marks the listed size that the text already holds. When the field opened in typing mode this
    // does nothing, as there is no choice to mark.
    sync();
}

// Each option's value is the size as sizeText writes it, and that string is what goes into the
// text controller. sync() finds the choice again by comparing the same strings, so both have to
// keep using sizeText.
void _SizeField::makeChooser() {
    QList<DropdownOption<QString>> options;
    for (double s : sizes_) options.append(option(sizeText(s), std::nullopt, sizeText(s) + QLatin1Char(' ') + unit_));
    options.append(option(kOtherValue, std::nullopt, kOtherSize, kOtherSizeDetail));
    SearchableDropdown<QString>::Params chooser;
    chooser.options = options;
    chooser.label = label_;
    chooser.hint = QStringLiteral("Pick a size");
    chooser.icon = FieldIcon::ruler;
    chooser.onChanged = [this](const QString& v) {
        if (v == kOtherValue) {
            // The listed size is cleared before the typed field appears, so the user starts from
            // an empty field and not from the size just turned down.
            if (text_) text_->clear();
            setTyping(true);
            // setTyping has made field_ by now if it did not exist, so the pointer can be used
            // here; before that call it may still be null.
            if (field_->editor()) field_->editor()->setFocus(Qt::OtherFocusReason);
        } else if (text_) {
            text_->setText(v);
        }
        // Told last, once the text and the mode are settled, so the owner's render sees the
        // finished change.
        if (onChange_) onChange_();
    };
    chooser_ = new SearchableDropdown<QString>(std::move(chooser), this);
    chooser_->setObjectName(key_);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, chooser_);
}

// The typed field works on the same text controller as the chooser, so the draft holds one value
// whichever way it was entered.
void _SizeField::makeField() {
    field_ = new AppTextField({.label = label_,
                               .controller = text_,
                               .icon = FieldIcon::ruler,
                               .keyboardType = KeyboardKind::decimal,
                               .onChanged = [this](const QString&) {
                                   if (onChange_) onChange_();
                               }},
                              this);
    field_->setObjectName(key_);
    static_cast<QVBoxLayout*>(layout())->addWidget(field_);
}

// Switches which of the two editors shows and leaves the text alone. A call for the mode already
// in force returns at once, which is why the constructor first sets typing_ to the opposite.
void _SizeField::setTyping(bool typing) {
    if (typing == typing_) return;
    typing_ = typing;
    // Each mode is made the first time it is shown.
    if (typing && !field_) makeField();
    if (!typing && !chooser_) makeChooser();
    if (chooser_) chooser_->setVisible(!typing);
    if (field_) field_->setVisible(typing);
}

// Carries the text over to the chooser, for when it was changed elsewhere. The match is by exact
// string after trimming: a text that equals no sizeText leaves the choice empty, even if it means
// the same number as a listed size. Nothing happens in typing mode.
void _SizeField::sync() {
    if (typing_ || !text_ || !chooser_) return;
    const QString t = text_->text().trimmed();
    std::optional<QString> chosen;
    for (double s : sizes_)
        if (sizeText(s) == t) chosen = t;
    if (!(chooser_->selected() == chosen)) chooser_->setValue(chosen);
}

// Decides the mode afresh from the text. Render calls this when the field comes back into view and
// not on later renders; otherwise a typed number that happened to match a listed size would swap
// the field for the chooser under the user's hands.
void _SizeField::reopen() {
    setTyping(startsTyping(text_ ? text_->text() : QString(), sizes_));
    sync();
}

}  // namespace qrd

namespace qrd {

// ---- the state ----

_MachineEditorState::_MachineEditorState(FleetController& controller, MachineDraft& draft)
    : controller_(controller), draft_(draft), existing_(controller.editing()) {}

// This and the next two are worked out from the draft at each call and not stored, so a render
// right after a change of class or method gets the new answer.
CaptureShape _MachineEditorState::_shape() const { return shapeOf(draft_); }
PricedBy _MachineEditorState::_priced() const { return pricingOf(draft_); }
BcmMethod _MachineEditorState::_method() const { return methodOf(draft_, _isNew()); }

// An existing machine is on all steps at once, so its parts show together. A new one is on the
// single step its draft names: with step equal to int(Step::which), the other two parts are
// hidden.
bool _MachineEditorState::_at(Step step) const { return !_isNew() || draft_.step == int(step); }

// True throughout for an existing machine, which is how its page shows Save and the closing part,
// and no Next.
bool _MachineEditorState::_onLastStep() const { return !_isNew() || draft_.step == int(Step::carries); }

std::optional<double> _MachineEditorState::_num(const TextController& field) const { return numberOf(field.text()); }

std::optional<QString> _MachineEditorState::_stepProblem() const {
    // Clamped before the cast, so a step number outside the range still becomes a real Step. Only
    // the current step is checked here; _validate looks at the whole draft before saving.
    return stepProblem(draft_, static_cast<Step>(std::clamp(draft_.step, 0, kSteps - 1)), _isNew());
}

std::optional<QString> _MachineEditorState::_validate() const { return validate(draft_, _isNew()); }

// ---- the page ----

MachineEditorView::MachineEditorView(FleetController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent), controller_(controller), auth_(auth), workers_(Scheduler::system(), QStringLiteral("machine editor")) {
    setObjectName(QStringLiteral("machine.editor"));
    // The controller's draft, or one made from the machine it edits.
    draft_ = controller_.draft();
    // The new draft is handed over to the controller and this page keeps a plain pointer to it. A
    // draft the controller already holds is taken up as it stands, with whatever was typed into
    // it.
    if (!draft_) draft_ = &controller_.adoptDraft(std::make_unique<MachineDraft>(controller_.editing()));
    // Has to exist before build(), which asks it whether the machine is new and which one is being
    // edited.
    state_ = std::make_unique<_MachineEditorState>(controller_, *draft_);
    build();
    // Covers the text fields in one place, so the builders need not connect each one. Dropdowns
    // are not among these and ask for a render in their own handlers.
    for (TextController* field : draft_->fields())
        connect(field, &TextController::textChanged, this, [this] { scheduleRender(); });
    // Machines feed the suggestions, sites the site list, the two sets of factors the load
    // suggestions, and saving the Save button, so a change in one of them has to reach the page.
    workers_.everAll({controller_.machines.signal(), controller_.sites.signal(), controller_.factors.signal(),
                      controller_.classFactors.signal(), controller_.saving.signal()},
                     [this] { scheduleRender(); });
    // Run directly and not queued: the fields that depend on the class are made and the other
    // steps hidden before focusFirst looks for a place to put the focus.
    render();
    focusFirst();
}

MachineEditorView::~MachineEditorView() = default;

// Null once the controller has moved on to another draft or this one has been disposed, so a
// caller cannot reach a draft through a page that has outlived it.
MachineDraft* MachineEditorView::draft() const { return live() ? draft_ : nullptr; }

// The order of the tests matters. The controller owns the draft and may have destroyed it, so the
// pointer is compared with the controller's current one first and followed only if they are the
// same.
bool MachineEditorView::live() const { return draft_ && controller_.draft() == draft_ && !draft_->disposed(); }

// Runs once, from the constructor. It makes what does not depend on the class, and leaves the step
// bar, Back and Next out for an existing machine and the method part out for a new one; render
// tests those pointers before using them.
void MachineEditorView::build() {
    const AppThemeData& t = AppThemeContext::of(this);
    const bool isNew = state_->_isNew();

    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("machine.editor.column"));
    page->setMaximumWidth(kMaxWidth);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 20, 0, 16);
    col->setSpacing(14);

    TextStyle titleStyle = t.textTheme.titleLarge;
    titleStyle.weight = 700;
    title_ = textLabel(page, titleStyle, t.scheme.onSurface, QStringLiteral("machine.editor.title"));
    title_->setText(isNew ? QStringLiteral("Add a machine")
                          : QStringLiteral("Edit ") + state_->existing()->fleetNo);
    col->addWidget(title_);
    if (isNew) {
        stepBar_ = new _StepBar(_Step::all(), draft_->step, page);
        col->addWidget(stepBar_);
    }

    scroll_ = new QScrollArea(page);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll area itself out of the Tab order, so Tab goes from field to field.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = column(nullptr, 18);
    body->setObjectName(QStringLiteral("machine.editor.body"));
    static_cast<QVBoxLayout*>(body->layout())->setContentsMargins(0, 4, 4, 8);
    // Placed before its parts are made: the area shows and sizes what it is
    // given at once, and an empty body costs it nothing; the parts are sized
    // once, when the page is laid out.
    scroll_->setWidget(body);
    // QScrollArea::setWidget turns background filling on for the widget it is given, so turning it
    // off has to come after that call.
    body->setAutoFillBackground(false);
    what_ = buildWhat();
    which_ = buildWhich();
    carries_ = buildCarries();
    // All three parts are built even for a new machine; render hides the ones that do not belong
    // to the current step.
    for (QWidget* part : {what_, which_, carries_}) add(body, part);
    if (!isNew) {
        methodPart_ = buildMethod();
        add(body, methodPart_);
    }
    closing_ = buildClosing();
    add(body, closing_);
    // The problem under the closing part is made when there is one.
    static_cast<QVBoxLayout*>(body->layout())->addStretch(1);
    // The viewport paints its own background too, and would cover the page's if only the body were
    // left unfilled.
    scroll_->viewport()->setAutoFillBackground(false);
    col->addWidget(scroll_, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), page);
    cancel_->setObjectName(QStringLiteral("machine.cancel"));
    cancel_->setProperty("variant", QStringLiteral("text"));
    // Back and Next step through a new machine; an existing one has no steps.
    if (isNew) {
        back_ = new QPushButton(QStringLiteral("Back"), page);
        back_->setObjectName(QStringLiteral("machine.back"));
        back_->setProperty("variant", QStringLiteral("outlined"));
        next_ = new QPushButton(QStringLiteral("Next"), page);
        next_->setObjectName(QStringLiteral("machine.next"));
        connect(back_, &QPushButton::clicked, this, [this] { back(); });
        connect(next_, &QPushButton::clicked, this, [this] { next(); });
    }
    save_ = new QPushButton(page);
    save_->setObjectName(QStringLiteral("machine.save"));
    // The order in this list is the order on screen. Back and Next are null for an existing
    // machine and are passed over.
    for (QPushButton* b : {cancel_, back_, next_, save_}) {
        if (!b) continue;
        // Inside a dialog an auto-default button may claim Enter for itself; with that off,
        // keyPressEvent decides what Enter does.
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    col->addLayout(actions);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 0, 20, 0);
    outer->addStretch(1);
    // Centres the page. Of 1020 pixels between the margins the page takes 100 of 102 shares, about
    // 1000, as long as that is under kMaxWidth. Once it has reached its maximum, the two outer
    // stretches divide the rest equally.
    outer->addWidget(page, 100);
    outer->addStretch(1);
}

// The fields that identify any machine. The dropdowns start from the draft's values, and render
// later corrects them if the draft changes by another way.
QWidget* MachineEditorView::buildWhat() {
    MachineDraft& d = *draft_;
    auto* part = column(nullptr);
    part->setObjectName(QStringLiteral("machine.what"));
    SearchableDropdown<QString>::Params site;
    site.options = siteOptions(controller_.sites());
    site.value = d.siteId;
    site.label = QStringLiteral("Site");
    site.icon = FieldIcon::place;
    site.searchHint = QStringLiteral("Search by code or name");
    site.onChanged = [this](const QString& id) {
        // The handler may run after the editor has been closed or given another draft, and draft_
        // must not be written through then. The other dropdown handlers on this page start with
        // the same test.
        if (!live()) return;
        draft_->siteId = id;
        scheduleRender();
    };
    site_ = new SearchableDropdown<QString>(std::move(site), part);
    site_->setObjectName(QStringLiteral("machine.site"));
    add(part, site_, At::site);
    // No pointer is kept: the field edits the draft's text directly, and render has nothing to set
    // on it.
    auto* fleetNo = new AppTextField({.label = QStringLiteral("Fleet number"), .controller = &d.fleetNo,
                                      .icon = FieldIcon::tag}, part);
    fleetNo->setObjectName(QStringLiteral("machine.fleet_no"));
    add(part, fleetNo, At::fleetNo);
    SearchableDropdown<MachineClass>::Params kind;
    kind.options = classOptions();
    kind.value = d.machineClass;
    kind.label = QStringLiteral("Type");
    kind.glyph = d.machineClass;
    kind.showDetail = false;
    kind.onChanged = [this](const MachineClass& c) {
        if (!live()) return;
        draft_->machineClass = c;  // only the class: every field keeps what it holds
        // The next render makes and shows the fields the new class asks for and hides those it
        // does not.
        scheduleRender();
    };
    class_ = new SearchableDropdown<MachineClass>(std::move(kind), part);
    class_->setObjectName(QStringLiteral("machine.class"));
    add(part, class_, At::kind);
    return part;
}

QWidget* MachineEditorView::buildWhich() {
    MachineDraft& d = *draft_;
    auto* part = column(nullptr);
    part->setObjectName(QStringLiteral("machine.which"));
    // The key names the whole suggesting field, which is what suggesting() searches for; the text
    // input inside gets the same key with ".field" added.
    auto suggest = [part](const QString& key, const QString& label, TextController* text, const QString& hint,
                          WhichAt at) {
        auto* f = new SuggestingField({.label = label, .controller = text, .hint = hint,
                                       .fieldKey = key + QStringLiteral(".field")},
                                      part);
        f->setObjectName(key);
        add(part, f, at);
        return f;
    };
    auto field = [part](const QString& key, AppTextField::Params params, WhichAt at) {
        auto* f = new AppTextField(std::move(params), part);
        f->setObjectName(key);
        add(part, f, at);
        return f;
    };
    // The four suggesting fields are kept as members because render renews their suggestions; the
    // year and serial fields need no such care.
    make_ = suggest(QStringLiteral("machine.make"), QStringLiteral("Make"), &d.make, QStringLiteral("Who built it"),
                    WhichAt::make);
    model_ = suggest(QStringLiteral("machine.model"), QStringLiteral("Model"), &d.model,
                     QStringLiteral("Off the nameplate"), WhichAt::model);
    field(QStringLiteral("machine.year"), {.label = QStringLiteral("Year built"), .controller = &d.year,
                                           .icon = FieldIcon::event, .keyboardType = KeyboardKind::number},
          WhichAt::year);
    field(QStringLiteral("machine.serial"),
          {.label = QStringLiteral("Serial number"), .controller = &d.serial, .icon = FieldIcon::numbers},
          WhichAt::serial);
    engineMake_ = suggest(QStringLiteral("machine.engine_make"), QStringLiteral("Engine make"), &d.engineMake,
                          QStringLiteral("Often not the machine\u2019s own make"), WhichAt::engineMake);
    engineModel_ = suggest(QStringLiteral("machine.engine_model"), QStringLiteral("Engine model"), &d.engineModel,
                           QStringLiteral("Off the engine plate"), WhichAt::engineModel);
    return part;
}

// Makes just the three fields that do not depend on the class. Sizes, load, rate and speeds are
// added by makeShown and take places above or between them, in the order of CarriesAt.
QWidget* MachineEditorView::buildCarries() {
    MachineDraft& d = *draft_;
    auto* part = column(nullptr);
    part->setObjectName(QStringLiteral("machine.carries"));
    auto* hours = new AppTextField({.label = QStringLiteral("Hours on arrival"), .controller = &d.hoursOnArrival,
                                    .icon = FieldIcon::speed,
                                    .hint = QStringLiteral("Meter reading when it joined this fleet"),
                                    .keyboardType = KeyboardKind::decimal},
                                   part);
    hours->setObjectName(QStringLiteral("machine.hours_on_arrival"));
    add(part, hours, CarriesAt::hours);
    contractor_ = new SuggestingField({.label = QStringLiteral("Contractor"), .controller = &d.contractor,
                                       .hint = QStringLiteral("Who owns or runs it"),
                                       .fieldKey = "machine.contractor.field"},
                                      part);
    contractor_->setObjectName(QStringLiteral("machine.contractor"));
    add(part, contractor_, CarriesAt::contractor);
    SearchableDropdown<MachineStatus>::Params status;
    status.options = enumOptions<MachineStatus>(&machine_vocabulary::statusLabel);
    status.value = d.status;
    status.label = QStringLiteral("Operating status");
    status.icon = FieldIcon::check;
    status.onChanged = [this](const MachineStatus& s) {
        // No render is asked for: render reads the status only to set this same dropdown.
        if (live()) draft_->status = s;
    };
    status_ = new SearchableDropdown<MachineStatus>(std::move(status), part);
    status_->setObjectName(QStringLiteral("machine.status"));
    add(part, status_, CarriesAt::status);
    return part;
}

// Called for an existing machine only. The number fields below the dropdown belong to one method
// each and are made by makeShown.
QWidget* MachineEditorView::buildMethod() {
    MachineDraft& d = *draft_;
    const AppThemeData& t = AppThemeContext::of(this);
    auto* part = column(nullptr, 12);
    part->setObjectName(QStringLiteral("machine.method"));
    add(part, makeDivider(), MethodAt::divider);
    auto* heading = textLabel(part, t.textTheme.titleMedium, t.scheme.onSurface, QStringLiteral("machine.method.title"));
    heading->setText(QStringLiteral("BCM calculation"));
    add(part, heading, MethodAt::heading);
    auto* line = textLabel(part, t.textTheme.bodySmall, t.scheme.onSurfaceVariant, QStringLiteral("machine.method.line"));
    line->setText(kMethodLine);
    add(part, line, MethodAt::line);
    SearchableDropdown<BcmMethod>::Params method;
    method.options = enumOptions<BcmMethod>(&machine_vocabulary::methodLabel);
    // A first value to start from. Render replaces it with what _method() works out, which can
    // differ when the draft names no method.
    method.value = d.method.value_or(BcmMethod::none);
    method.label = QStringLiteral("Method");
    method.icon = FieldIcon::calculator;
    method.onChanged = [this](const BcmMethod& m) {
        if (!live()) return;
        draft_->method = m;
        scheduleRender();
    };
    method_ = new SearchableDropdown<BcmMethod>(std::move(method), part);
    method_->setObjectName(QStringLiteral("machine.bcm_method"));
    add(part, method_, MethodAt::method);
    return part;
}

// The fields that only some machines, classes or methods ask for, each
// made the first time it is shown: an existing machine's page does not
// build a new one's fields, nor those of the other classes and methods.
_MachineEditorState::Shown _MachineEditorState::_shown() const {
    // A new machine is asked for a load or hourly figure, an existing one for its bucket or tray.
    // So an existing machine of haul shape gets the tray field here, while a new one priced by the
    // load gets the load field, and not before it reaches the carries step.
    const bool isNew = _isNew();
    const MachineClass c = draft_.machineClass;
    const CaptureShape shape = _shape();
    const PricedBy priced = _priced();
    const bool carries = _at(Step::carries);
    Shown s;
    s.otherType = _at(Step::what) && c == MachineClass::other;
    s.registration = _at(Step::which) && shape == CaptureShape::road;
    s.bucket = carries && !isNew && shape == CaptureShape::face;
    s.tray = carries && !isNew && shape == CaptureShape::haul;
    s.load = carries && isNew && priced == PricedBy::perLoad;
    s.rate = carries && isNew && priced == PricedBy::perHour;
    s.tank = carries && carriesTank(c);
    s.speeds = carries && carriesSpeeds(c);
    // At most one of these three is set, since they test one method against different values; a
    // method with no figures of its own leaves all three off.
    if (!isNew) {
        const BcmMethod m = _method();
        s.bucketPair = m == BcmMethod::bucket_factor;
        s.truckPair = m == BcmMethod::truck_capacity;
        s.hourlyRate = m == BcmMethod::hourly_rate;
    }
    return s;
}

// Makes the fields that are asked for and do not exist yet. It does not hide or remove one that is
// no longer wanted: render hides it, and it stays ready with its text in the draft. Returns
// whether something was made.
bool MachineEditorView::makeShown(const _MachineEditorState::Shown& shown) {
    MachineDraft& d = *draft_;
    bool made = false;
    auto redraw = [this] { scheduleRender(); };
    // Made without a parent on purpose: pair() adopts the field when it puts it in a row.
    auto number = [](const QString& key, const QString& label, TextController* text) {
        auto* f = new AppTextField({.label = label, .controller = text, .keyboardType = KeyboardKind::decimal});
        f->setObjectName(key);
        return f;
    };
    if (shown.otherType && !otherType_) {
        otherType_ = new AppTextField({.label = QStringLiteral("What kind of machine"), .controller = &d.otherType,
                                       .icon = FieldIcon::helpOutline}, what_);
        otherType_->setObjectName(QStringLiteral("machine.other_type"));
        add(what_, otherType_, At::otherType);
        made = true;
    }
    if (shown.registration && !registration_) {
        registration_ = new AppTextField({.label = QStringLiteral("Registration number"),
                                          .controller = &d.registration, .icon = FieldIcon::pin}, which_);
        registration_->setObjectName(QStringLiteral("machine.registration"));
        add(which_, registration_, WhichAt::registration);
        made = true;
    }
    if (shown.bucket && !bucket_) {
        // This edits the same text as the bucket size in the method part, and both can be on the
        // page together. A size typed there reaches this chooser through sync() in the next
        // render.
        bucket_ = new _SizeField(QStringLiteral("machine.bucket_m3"), QStringLiteral("Bucket size (m3)"), &d.bucketSize,
                                 kBucketSizes, redraw, QStringLiteral("m3"), carries_);
        add(carries_, bucket_, CarriesAt::bucket);
        made = true;
    }
    if (shown.tray && !tray_) {
        // Shares its text with the capacity field of the truck method, in the way the bucket field
        // shares its own.
        tray_ = new _SizeField(QStringLiteral("machine.tray_m3"), QStringLiteral("Tray capacity (m3)"), &d.capacity,
                               kTraySizes, redraw, QStringLiteral("m3"), carries_);
        add(carries_, tray_, CarriesAt::tray);
        made = true;
    }
    if (shown.load && !load_) {
        load_ = new SuggestingField({.label = QStringLiteral("BCM a load"), .controller = &d.bcmALoad,
                                     .hint = QStringLiteral("What one load of this truck counts for"),
                                     .keyboardType = KeyboardKind::decimal, .fieldKey = "machine.bcm_a_load.field"},
                                    carries_);
        load_->setObjectName(QStringLiteral("machine.bcm_a_load"));
        add(carries_, load_, CarriesAt::load);
        made = true;
    }
    if (shown.rate && !rate_) {
        // Uses the same text as the hourly rate in the method part, but the two do not meet: this
        // one is for new machines, the other for existing ones.
        rate_ = new SuggestingField({.label = QStringLiteral("BCM per hour"), .controller = &d.rate,
                                     .hint = QStringLiteral("What an hour of this machine is worth"),
                                     .keyboardType = KeyboardKind::decimal, .fieldKey = "machine.rate.field"},
                                    carries_);
        rate_->setObjectName(QStringLiteral("machine.rate"));
        add(carries_, rate_, CarriesAt::rate);
        made = true;
    }
    if (shown.tank && !tank_) {
        tank_ = new _SizeField(QStringLiteral("machine.tank_l"), QStringLiteral("Tank capacity (litres)"),
                               &d.tankCapacity, kTankSizes, redraw, QStringLiteral("L"), carries_);
        add(carries_, tank_, CarriesAt::tank);
        made = true;
    }
    if (shown.speeds && !speeds_) {
        // Both speed fields start without a parent; pair() takes them in, and speeds_ then stands
        // for the two when they are shown or hidden.
        auto* loaded = new AppTextField({.label = QStringLiteral("Speed loaded (km/h)"), .controller = &d.speedLoaded,
                                         .glyph = new FieldGlyph(MachineClass::adt),
                                         .hint = QStringLiteral("Blank uses 25"),
                                         .keyboardType = KeyboardKind::decimal});
        loaded->setObjectName(QStringLiteral("machine.speed_loaded"));
        auto* empty = new AppTextField({.label = QStringLiteral("Speed empty (km/h)"), .controller = &d.speedEmpty,
                                        .icon = FieldIcon::speed, .hint = QStringLiteral("Blank uses 35"),
                                        .keyboardType = KeyboardKind::decimal});
        empty->setObjectName(QStringLiteral("machine.speed_empty"));
        speeds_ = pair(carries_, loaded, empty, QStringLiteral("machine.speeds"));
        add(carries_, speeds_, CarriesAt::speeds);
        made = true;
    }
    // The method part is missing for a new machine, so it is tested before a field is placed in
    // it; the two blocks below do the same.
    if (methodPart_ && shown.bucketPair && !bucketPair_) {
        bucketPair_ = pair(methodPart_,
                           number(QStringLiteral("machine.bucket_size"), QStringLiteral("Bucket size (m3)"), &d.bucketSize),
                           number(QStringLiteral("machine.bucket_factor"), QStringLiteral("Bucket factor"), &d.bucketFactor),
                           QStringLiteral("machine.method.bucket"));
        add(methodPart_, bucketPair_, MethodAt::bucketPair);
        made = true;
    }
    if (methodPart_ && shown.truckPair && !truckPair_) {
        truckPair_ = pair(methodPart_, number(QStringLiteral("machine.capacity"), QStringLiteral("Capacity (m3)"), &d.capacity),
                          number(QStringLiteral("machine.load_factor"), QStringLiteral("Load factor"), &d.loadFactor),
                          QStringLiteral("machine.method.truck"));
        add(methodPart_, truckPair_, MethodAt::truckPair);
        made = true;
    }
    if (methodPart_ && shown.hourlyRate && !methodRate_) {
        methodRate_ = new SuggestingField({.label = QStringLiteral("Hourly cube rate"), .controller = &d.rate,
                                           .hint = QStringLiteral("BCM per hour"), .keyboardType = KeyboardKind::decimal,
                                           .fieldKey = "machine.hourly_rate.field"},
                                          methodPart_);
        methodRate_->setObjectName(QStringLiteral("machine.hourly_rate"));
        add(methodPart_, methodRate_, MethodAt::hourlyRate);
        made = true;
    }
    return made;
}

void MachineEditorView::orderTabStops() {
    // A field made after the page was built stands last in the window's
    // Tab order: the fields of the parts are put back in the order they
    // stand in.
    QList<QWidget*> stops;
    // The parts are gathered in the order they stand on the page; the method part is null for a
    // new machine.
    for (QWidget* part : {what_, which_, carries_, methodPart_})
        if (part) tabStopsInOrder(part, stops);
    // Links each stop to the next: for a, b, c it sets a to b, then b to c. With fewer than two
    // stops there is nothing to link.
    for (int i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

// Counts the widgets made on demand, so that render can tell when the Tab order needs renewing.
// These fields are kept once made, so the number only grows and a difference means a new one.
int MachineEditorView::madeCount() const {
    int n = 0;
    for (const QWidget* w : {static_cast<QWidget*>(otherType_), static_cast<QWidget*>(registration_),
                             static_cast<QWidget*>(load_), static_cast<QWidget*>(rate_), speeds_, bucketPair_,
                             truckPair_, static_cast<QWidget*>(methodRate_)})
        n += w != nullptr;
    // A size field counts its inner editors too. A tray field with just its chooser adds 2; after
    // "other" is picked and the typed field is made it adds 3, and the new input gets its place in
    // the Tab order.
    for (const _SizeField* f : {bucket_, tray_, tank_})
        if (f) n += 1 + (f->chooser() != nullptr) + (f->field() != nullptr);
    return n;
}

// Makes either the note or the factors panel, so one of note_ and factors_ stays unset. The note
// is empty here; render words it by the way the machine is priced.
QWidget* MachineEditorView::buildClosing() {
    const AppThemeData& t = AppThemeContext::of(this);
    auto* part = column(nullptr, 14);
    part->setObjectName(QStringLiteral("machine.closing"));
    add(part, makeDivider());
    // A new machine's note of its figures to come; an existing one's panel.
    if (state_->_isNew()) {
        note_ = textLabel(part, t.textTheme.bodySmall, t.scheme.onSurfaceVariant, QStringLiteral("machine.factors_later"));
        add(part, note_);
    } else {
        factors_ = new MachineFactorsPanel(controller_, *state_->existing(), part);
        factors_->setObjectName(QStringLiteral("machine.factors"));
        add(part, factors_);
    }
    return part;
}

// Gathers changes into one render: three fields changed in the same turn of the event loop queue
// one call, not three. Queuing also lets the field that reported the change finish its own handler
// before render sets values on it. The call is dropped if the page is destroyed first.
void MachineEditorView::scheduleRender() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

// Draws at once, for a caller that cannot wait for the event loop. A render already queued still
// runs afterwards.
void MachineEditorView::renderNow() { render(); }

// Carries the draft and the controller's state over to the widgets. Most settings are compared
// first, so a render with nothing new leaves the user's fields as they are. The order counts: the
// parts are shown, then missing fields made, then those fields filled.
void MachineEditorView::render() {
    // Cleared before anything else, so a change that comes in while this runs can queue another
    // render.
    pending_ = false;
    if (!live()) return;
    const MachineDraft& d = *draft_;
    const _MachineEditorState& s = *state_;
    const bool isNew = s._isNew();
    const MachineClass c = d.machineClass;
    const CaptureShape shape = s._shape();
    const PricedBy priced = s._priced();

    // The step: the bar, the body's key, and the body opens at its top.
    const int step = std::clamp(d.step, 0, kSteps - 1);
    if (stepBar_) stepBar_->setCurrent(step);
    // The page goes back to its top only when the step changes. Renders also follow typing, and
    // must not move the page then.
    if (step != shownStep_) {
        shownStep_ = step;
        scroll_->setObjectName(QStringLiteral("machine.step.") + QString::number(step));
        scroll_->verticalScrollBar()->setValue(0);
    }
    showIf(what_, s._at(Step::what));
    showIf(which_, s._at(Step::which));
    showIf(carries_, s._at(Step::carries));
    // Has to come before the lines that show fields or set their suggestions, as those pass over a
    // field that is still null.
    makeShown(s._shown());
    // Renewing the Tab order walks all the parts, so it is done only when the number of fields
    // made has changed.
    if (const int made = madeCount(); made != ordered_) {
        orderTabStops();
        ordered_ = made;
    }

    // What it is.
    QStringList sitesKey;
    // The key holds what the site list is built from: id, code and name, in the controller's
    // order. Comparing it spares the dropdown new options when the render was caused by something
    // else.
    for (const Site& site : controller_.sites()) sitesKey << site.id + QLatin1Char('|') + site.code + QLatin1Char('|') + site.name;
    if (sitesKey != sitesKey_) {
        sitesKey_ = sitesKey;
        site_->setOptions(siteOptions(controller_.sites()));
    }
    if (!(site_->selected() == d.siteId)) site_->setValue(d.siteId);
    if (!(class_->selected() == std::optional<MachineClass>(c))) {
        class_->setValue(c);
        class_->setGlyph(c);
    }
    // The step need not be tested here: when another step is showing, the whole part around this
    // field is already hidden.
    showIf(otherType_, c == MachineClass::other);

    // Which one it is.
    const QList<Machine> machines = controller_.machines();
    setSuggestionsIf(make_, makeSuggestions(machines));
    // Depends on the make as it now stands in the draft, so the list is worked out again in each
    // render and follows the typing. The engine models follow the engine make in the same way.
    setSuggestionsIf(model_, modelSuggestions(machines, d.make.text()));
    setSuggestionsIf(engineMake_, engineMakeSuggestions(machines));
    setSuggestionsIf(engineModel_, engineModelSuggestions(machines, d.engineMake.text()));
    showIf(registration_, shape == CaptureShape::road);

    // What it carries.
    auto showSize = [](_SizeField* f, bool shown) {
        if (!f) return;
        const bool was = f->isVisibleTo(f->parentWidget());
        // Done just before the field is shown, so it comes up in the right mode for a text that
        // may have changed while it was hidden.
        if (shown && !was) f->reopen();
        showIf(f, shown);
        // Run even when the field was already showing, because the same text can be edited in the
        // method part.
        f->sync();
    };
    showSize(bucket_, !isNew && shape == CaptureShape::face);
    showSize(tray_, !isNew && shape == CaptureShape::haul);
    showSize(tank_, carriesTank(c));
    showIf(load_, isNew && priced == PricedBy::perLoad);
    showIf(rate_, isNew && priced == PricedBy::perHour);
    // The draft's site goes into these suggestions, so choosing another site can change them. They
    // are worked out only while the load field is in use.
    if (load_ && isNew && priced == PricedBy::perLoad)
        setSuggestionsIf(load_, loadSuggestions(controller_.classFactors(), controller_.factors(), d.siteId));
    const QStringList rates = rateSuggestions(machines);
    if (rate_ && isNew && priced == PricedBy::perHour) {
        setSuggestionsIf(rate_, rates);
        // The hint depends on the class, and the field is kept when the class changes, so the
        // wording given at its making may no longer fit.
        const QString hint = c == MachineClass::dozer ? QStringLiteral("What an hour of pushing is worth")
                                                      : QStringLiteral("What an hour of this machine is worth");
        if (rate_->lineEdit()->placeholderText() != hint) rate_->lineEdit()->setPlaceholderText(hint);
    }
    showIf(speeds_, carriesSpeeds(c));
    QStringList contractors = contractorSuggestions(machines);
    setSuggestionsIf(contractor_, contractors);
    if (!(status_->selected() == std::optional<MachineStatus>(d.status))) status_->setValue(d.status);

    // How it is counted (an existing machine).
    if (methodPart_) {
        // This is the method in force, not just the one stored in the draft, so the dropdown and
        // the fields below it agree.
        const BcmMethod m = s._method();
        if (!(method_->selected() == std::optional<BcmMethod>(m))) method_->setValue(m);
        showIf(bucketPair_, m == BcmMethod::bucket_factor);
        showIf(truckPair_, m == BcmMethod::truck_capacity);
        showIf(methodRate_, m == BcmMethod::hourly_rate);
        if (methodRate_ && m == BcmMethod::hourly_rate) setSuggestionsIf(methodRate_, rates);
    }

    // The closing part: on the last step of a new machine, always otherwise.
    showIf(closing_, s._onLastStep());
    if (isNew) {
        // The note exists for a new machine only, which the test above ensures.
        setTextIf(note_, priced == PricedBy::perLoad   ? kPerLoadNote
                         : priced == PricedBy::perHour ? kPerHourNote
                                                       : kNoFigureNote);
    }

    // The problem and the actions.
    const bool hasProblem = d.problem.has_value() && !d.problem->isEmpty();
    if (hasProblem && !problem_) makeProblem();
    // Once made, the label is kept: with the problem gone it is emptied and hidden, and the next
    // problem uses it again.
    if (problem_) {
        setTextIf(problem_, d.problem.value_or(QString()));
        showIf(problem_, hasProblem);
    }
    showIf(back_, isNew && step > 0);
    showIf(next_, !s._onLastStep());
    showIf(save_, s._onLastStep());
    const bool saving = controller_.saving();
    const QString saveText = saving ? QStringLiteral("Saving...")
                                    : isNew ? QStringLiteral("Add machine") : QStringLiteral("Save changes");
    if (save_->text() != saveText) save_->setText(saveText);
    // Enabled and saving should be opposites, so when the two are equal the button is in the wrong
    // state. Disabling it keeps a second press from being made while the first is under way.
    if (save_->isEnabled() == saving) save_->setEnabled(!saving);
}

void MachineEditorView::makeProblem() {
    const AppThemeData& t = AppThemeContext::of(this);
    QWidget* body = scroll_->widget();
    problem_ = textLabel(body, t.textTheme.bodyMedium, t.scheme.error, QStringLiteral("machine.error"));
    auto* box = static_cast<QVBoxLayout*>(body->layout());
    // Puts the message right after the closing part and before the stretch. For a new machine the
    // closing part is at 3, after the three steps, so the message goes in at 4 and the stretch
    // moves to 5.
    box->insertWidget(box->indexOf(closing_) + 1, problem_);
}

// Keeps the message in the draft and draws at once, so it is there before the event loop runs
// again. No value clears the message.
void MachineEditorView::setProblem(std::optional<QString> problem) {
    if (!live()) return;
    draft_->problem = std::move(problem);
    render();
}

void MachineEditorView::stepTo(int step) {
    if (!live()) return;
    draft_->step = std::clamp(step, 0, kSteps - 1);
    // A problem belongs to the step it was found on, so it is dropped when the step changes.
    draft_->problem.reset();
    // The new step must be drawn before the focus moves, or focusFirst would still find the fields
    // of the step being left.
    render();
    focusFirst();
}

// Takes the first stop in Tab order; with none, the focus stays where it is.
void MachineEditorView::focusFirst() {
    const QList<QWidget*> walk = tabWalk();
    if (!walk.isEmpty()) walk.first()->setFocus(Qt::TabFocusReason);
}

// Moves on only if the current step has no problem; otherwise the page stays and shows it. On the
// last step it saves instead.
void MachineEditorView::next() {
    if (!live()) return;
    if (state_->_onLastStep()) {
        save();
        return;
    }
    if (auto problem = state_->_stepProblem()) {
        setProblem(problem);
        return;
    }
    stepTo(draft_->step + 1);
}

// With no step to go back to, on the first step or for an existing machine, this closes the editor
// as Cancel does.
void MachineEditorView::back() {
    if (!live()) return;
    if (!state_->_isNew() || draft_->step == 0) {
        cancel();
        return;
    }
    stepTo(draft_->step - 1);
}

void MachineEditorView::cancel() {
    if (!live()) return;
    controller_.closeEditor();
}

void MachineEditorView::save() {
    // A second Enter or click while a save is running is ignored, so the same draft is not filed
    // twice at once.
    if (!live() || controller_.saving()) return;
    // The whole draft is checked, not just the last step, as earlier steps may have been changed
    // since they were passed.
    if (auto problem = state_->_validate()) {
        setProblem(problem);
        return;
    }
    // Removes the message of an earlier attempt before a new one starts.
    setProblem(std::nullopt);
    const std::optional<Machine>& existing = state_->existing();
    // An existing machine stays in its own organisation. A new one takes that of the signed-in
    // user; with nobody signed in, or a blank organisation, this stays empty and the save stops
    // below with a message.
    QString org;
    if (existing) {
        org = existing->orgId;
    } else if (auth_ && auth_->user()) {
        org = auth_->user()->orgId.value_or(QString()).trimmed();
    }
    if (!existing && org.isEmpty()) {
        setProblem(kNoOrganisation);
        return;
    }
    const Machine machine = machineOf(*draft_, existing, {org, uuid::uuidV4(), Instant::currentUtc()});
    // Empty when there is no first figure to file. The figure gets an id of its own, apart from
    // the machine's.
    const std::optional<MachineFactor> figure = firstFigureOf(*draft_, state_->_isNew(), machine, uuid::uuidV4());
    // A figure to follow waits for the machine's own outcome: a machine the
    // server refuses takes no figure with it.
    QFuture<bool> saved = figure ? controller_.saveToOutcome(machine) : controller_.save(machine);
    // Shows the saving state without waiting for a queued render.
    render();
    // Stands for the whole save, the figure included, and is finished on every way out of the
    // handlers below. It is shared because QPromise cannot be copied and the handlers copy what
    // they capture.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    lastSave_ = promise->future();
    // Turns null if the page is destroyed while the save runs. The draft's address is kept beside
    // it, so the answer is acted on only if the page still works on the draft that was sent.
    QPointer<MachineEditorView> self(this);
    MachineDraft* mine = draft_;
    auto finish = [promise] { promise->finish(); };
    whenFinished(
        this, saved,
        [self, mine, machine, figure, finish](QFuture<bool> f) {
            // A future that was cancelled or ended without a result counts as a failed save; the
            // result is read only once there is one.
            const bool ok = f.isValid() && f.resultCount() > 0 && f.result();
            // The page or its draft has gone, so there is nothing to close or to show a message
            // on; the promise is still finished for whoever waits on it.
            if (!self || self->draft_ != mine || !self->live()) return finish();
            FleetController& fleet = self->controller_;
            if (!ok) {
                // The editor stays open with the draft as typed, so the user can correct it and
                // save again.
                self->setProblem(fleet.error());
                return finish();
            }
            if (!figure) {
                fleet.closeEditor();
                return finish();
            }
            // Reached only after the machine itself was accepted. The handler tests the page and
            // the draft again, as the user may have closed the editor during this second wait.
            whenFinished(
                self.data(), fleet.saveFactor(*figure),
                [self, mine, machine, finish](QFuture<bool> g) {
                    const bool filed = g.isValid() && g.resultCount() > 0 && g.result();
                    if (!self || self->draft_ != mine || !self->live()) return finish();
                    // The editor closes only when the figure is filed as well. If it is not, the
                    // machine has already been saved, so the message names its fleet number and
                    // says what became of the figure.
                    if (filed) self->controller_.closeEditor();
                    else self->setProblem(figureNotFiled(machine.fleetNo, self->controller_.error()));
                    finish();
                },
                QStringLiteral("machine editor figure"));
        },
        QStringLiteral("machine editor save"));
}

// Searches the widgets that exist now, so the answer is null for a field this machine has not
// needed yet.
SuggestingField* MachineEditorView::suggesting(const QString& key) const {
    for (SuggestingField* f : findChildren<SuggestingField*>())
        if (f->objectName() == key) return f;
    return nullptr;
}

_SizeField* MachineEditorView::sizeField(const QString& key) const {
    // The caller gives the bare key: "machine.tray_m3" finds the field named
    // "machine.tray_m3.size". Fields not yet made are passed over.
    for (_SizeField* f : {bucket_, tray_, tank_})
        if (f && f->objectName() == key + QStringLiteral(".size")) return f;
    return nullptr;
}

QList<QWidget*> MachineEditorView::tabWalk() const { return tabStopsIn(this); }

void MachineEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing moves the focus; when the page is hidden and shown again, the user's
    // place in it is kept.
    if (focused_) return;
    focused_ = true;
    // After the shell has placed the page and settled its own focus.
    QTimer::singleShot(0, this, [this] { focusFirst(); });
}

// Receives the keys that the focused field has not used up itself. Escape cancels, and Enter does
// what the page's main button would do.
void MachineEditorView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            event->accept();
            cancel();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            event->accept();
            // Enter on a focused button presses that button, so Enter on Cancel or Back does not
            // save or move on. The button has to belong to this page.
            if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && isAncestorOf(button)) {
                button->click();
                return;
            }
            if (state_->_onLastStep()) save();
            else next();
            return;
        }
        default: break;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qrd
