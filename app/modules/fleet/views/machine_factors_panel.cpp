/*
 * Shows, overrides and ends the BCM figures of one machine: a line for each grain of material on a
 * hauler, a single hourly line on a dozer, and only a sentence on other machines. Controller
 * signals queue one render(), which compares each line's key with the rows now held and then
 * keeps, refills or rebuilds that line. A line's button hands a row to the controller or asks for
 * a reason and ends rows; a saved per-load figure goes on to offerRestate(), which may restate
 * loads already captured. These steps run as chained futures, so callbacks watch the panel or page
 * through a QPointer and check it before going on. Each line type calls build() last in its
 * constructor, because build() calls its overrides.
 */
#include "app/modules/fleet/views/machine_factors_panel.h"

#include "app/modules/fleet/fleet_texts.h"

#include <QLocale>
#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/common/app_dialog.h"
#include "app/components/common/plain_label.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_icons.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/core/factors_lookup.h"
#include "app/core/fmt.h"
#include "app/core/machine_buckets.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/uuid.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/fleet/machine_vocabulary.h"
#include "app/modules/fleet/views/placed_part.h"
#include "app/theme/app_theme.h"

namespace qrd {

using machine_vocabulary::classLabel;
using machine_vocabulary::kindLabel;

// ---- grains ----

QString FactorGrain::slug() const {
    // The material id is tested before the kind. The slug names a grain's line in the panel's maps
    // and goes into object names, so its form must stay the same for a given grain.
    if (materialId) return QStringLiteral("mat_") + *materialId;
    if (materialKind) return QStringLiteral("kind_") + enumName(*materialKind);
    return QStringLiteral("default");
}

// The grain's own kind wins, then the kind of the material passed in. Without either the result is
// empty, which is the case for the default grain and for a material the controller does not hold
// yet.
std::optional<MaterialKind> FactorGrain::kindWith(const std::optional<Material>& material) const {
    if (materialKind) return materialKind;
    if (material) return material->kind;
    return std::nullopt;
}

// Whether an id is present is hashed next to the id itself, so a missing id and an empty one do
// not count as the same input. A missing kind goes in as -1.
size_t qHash(const FactorGrain& grain, size_t seed) {
    return qHashMulti(seed, grain.materialId.value_or(QString()), grain.materialId.has_value(),
                      grain.materialKind ? int(*grain.materialKind) : -1);
}

namespace factors_panel {

namespace {

// Both fields must match exactly: a row for one material is not found under the grain of its kind,
// nor the other way round. A row with an end date matches no grain.
bool ofGrain(const MachineFactor& f, const FactorGrain& g) {
    return !f.endDate && f.materialId == g.materialId && f.materialKind == g.materialKind;
}
// Gives the calendar date in the computer's time zone, so the window test in todayOf() compares
// whole days and ignores the time of day.
QDate localDay(const Instant& at) { return MachineFactors::dayOf(at).toQDateTime().toLocalTime().date(); }

}  // namespace

// Returns the first row of the grain that has not ended and is not dated; the order of rows
// decides if several qualify.
std::optional<MachineFactor> standingOf(const QList<MachineFactor>& rows, const FactorGrain& grain) {
    for (const MachineFactor& f : rows)
        if (ofGrain(f, grain) && !f.dated()) return f;
    return std::nullopt;
}

// Both comparisons are strict, so the window includes its two end days: a row from the 5th to the
// 5th applies on the 5th and on no other day. A missing end leaves that side of the window open.
std::optional<MachineFactor> todayOf(const QList<MachineFactor>& rows, const FactorGrain& grain, QDate day) {
    for (const MachineFactor& f : rows) {
        if (!ofGrain(f, grain) || !f.dated()) continue;
        if (f.effectiveFrom && localDay(*f.effectiveFrom) > day) continue;
        if (f.effectiveTo && localDay(*f.effectiveTo) < day) continue;
        return f;
    }
    return std::nullopt;
}

// Collects the grains that get a line. Duplicates are found by slug and the first one stays, so a
// grain added by hand gives no second line once its saved row arrives.
QList<FactorGrain> grainsOf(const QList<MachineFactor>& rows, const QList<FactorGrain>& added) {
    QList<FactorGrain> all;
    QSet<QString> slugs;
    auto take = [&](const FactorGrain& g) {
        if (slugs.contains(g.slug())) return;
        slugs.insert(g.slug());
        all.append(g);
    };
    // A dated row outside its window still brings in its grain. The line then finds neither a
    // standing row nor one for today, and opens on the class figure.
    for (const MachineFactor& f : rows)
        if (!f.endDate) take(FactorGrain::of(f));
    for (const FactorGrain& g : added) take(g);
    // Taken whatever the rows hold, so a machine without a single row still gets one line.
    take(FactorGrain{});
    // Kinds (a row carrying both sorts by its kind), then materials, then the default.
    auto group = [](const FactorGrain& g) { return g.materialKind ? 0 : g.materialId ? 1 : 2; };
    // Within a group the order follows the slug text, not the title on screen, so materials stand
    // in the order of their ids. A material that gets its name later therefore does not move.
    std::stable_sort(all.begin(), all.end(), [&](const FactorGrain& a, const FactorGrain& b) {
        if (group(a) != group(b)) return group(a) < group(b);
        return a.slug() < b.slug();
    });
    return all;
}

// The kind is tested first, in step with the sort above. A material that cannot be found yet is
// shown under a general word until retext() runs with its name.
QString titleOf(const FactorGrain& grain, const std::optional<Material>& material) {
    if (grain.materialKind) return QStringLiteral("All ") + kindLabel(*grain.materialKind).toLower();
    if (grain.materialId) return material ? material->name : QStringLiteral("Material");
    return QStringLiteral("Anything else");
}

// Finds the fewest decimals, at least one, that read back as exactly the same number: 25 gives
// 25.0, and 12.35 fails with one decimal and gives 12.35 with two. This keeps an untouched field
// equal to its stored figure, so no Save button appears for it. A figure that is not finite gives
// an empty text.
QString fieldText(double figure) {
    if (!std::isfinite(figure)) return {};
    for (int decimals = 1; decimals < 15; ++decimals) {
        const QString text = QString::number(figure, 'f', decimals);
        if (text.toDouble() == figure) return text;
    }
    return QString::number(figure, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> typedFigure(const QString& text) { return fleet_texts::typedNumber(text); }

// An empty field is not bad, so clearing it brings up no problem text. Zero, negative figures and
// text that does not parse are bad.
bool isBadFigure(const QString& text) {
    if (text.trimmed().isEmpty()) return false;
    const auto v = typedFigure(text);
    return !v || *v <= 0;
}

// The month name is in English whatever the system language, as in 5 Mar, to fit the English
// sentences around it. An invalid date gives an empty text.
QString dayText(QDate day) {
    if (!day.isValid()) return {};
    return QLocale(QLocale::English).toString(day, QStringLiteral("d MMM"));
}

namespace {
// Seventeen significant digits tell any two doubles apart, so even the smallest change of a figure
// changes the key.
QString rowPart(const std::optional<MachineFactor>& row) {
    if (!row) return QStringLiteral("null:null");
    return row->id + QLatin1Char(':') + QString::number(row->factor, 'g', 17);
}
}  // namespace

// The key changes when a row comes, goes or gets another figure, and renderPerLoad() compares it
// to see whether a line is out of date. A standing row with id a at 25 and nothing for today
// gives, for the default grain, fleet.factor.default.a:25|null:null. The line also carries it as
// its object name.
QString lineKey(const QString& slug, const std::optional<MachineFactor>& standing,
                const std::optional<MachineFactor>& today) {
    return QStringLiteral("fleet.factor.") + slug + QLatin1Char('.') + rowPart(standing) + QLatin1Char('|') +
           rowPart(today);
}

// The hourly counterpart of lineKey(), with one row instead of two. Without a row it ends in
// null:null.
QString perHourKey(const std::optional<MachineFactor>& row) {
    return QStringLiteral("fleet.factor.per_hour.") + rowPart(row);
}

QString notPricedText(const Machine& m) {
    return QStringLiteral("A ") + classLabel(m.machineClass).toLower() +
           QStringLiteral(" books no load and files no rollover, so ") + m.fleetNo +
           QStringLiteral(" has no BCM figure of its own. Loads are priced on the truck that hauls them.");
}

// Only a count of exactly 1 takes the singular; 0 takes the plural like 2 does.
QString loadsText(qint64 loads) {
    return Fmt::loads(double(loads)) + (loads == 1 ? QStringLiteral(" load") : QStringLiteral(" loads"));
}

// Both counts must be zero for the text that nothing was restated. If only one of them is, the
// sentence with the figures before and after is used.
QString outcomeText(const Restated& o) {
    if (o.linesRestated == 0 && o.transactionsRestated == 0) return kNothingRestated;
    return loadsText(o.loadsRestated) + QStringLiteral(" restated: ") + Fmt::bcm(o.bcmBefore) +
           QStringLiteral(" \u2192 ") + Fmt::bcm(o.bcmAfter) + QStringLiteral(" BCM. The reason is on record.");
}

QString restateLead(const QList<RestateLine>& lines) {
    return loadsText(totalLoads(lines)) + QStringLiteral(" \u00b7 ") + Fmt::bcm(totalBcmBefore(lines)) +
           QStringLiteral(" \u2192 ") + Fmt::bcm(totalBcmAfter(lines)) + QStringLiteral(" BCM");
}

}  // namespace factors_panel

using namespace factors_panel;

namespace {

const AppThemeData& themeAt(const QWidget* w) { return AppThemeContext::of(w); }

// A deleted widget has become null here, and isVisible() is also false when a parent is hidden.
// The restatement steps ask this before opening another dialog over the page.
bool stillShown(const QPointer<QWidget>& context) { return context && context->isVisible(); }

}  // namespace

// ---- small parts ----

namespace {

// The read-only box, drawn as a field at rest.
class ReadoutBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const AppThemeData& t = themeAt(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.scheme.outlineVariant, t.metrics.inputBorder));
        p.setBrush(t.scheme.surfaceContainerHigh);
        // A pen is centred on its outline, so the rectangle is drawn in by half the border's
        // width. Without this the outer half of the stroke would be cut off at the widget's edge.
        const qreal half = t.metrics.inputBorder / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), t.metrics.inputRadius,
                          t.metrics.inputRadius);
    }
};

}  // namespace

_Readout::_Readout(const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
    const AppThemeData& t = themeAt(parent);
    auto* box = new ReadoutBox;
    box->setObjectName(QStringLiteral("fleet.factor.readout"));
    box->setFixedHeight(46);
    value_ = plainLabel(value, t.textTheme.bodyLarge, t.scheme.onSurfaceVariant, false);
    auto* inner = new QHBoxLayout(box);
    inner->setContentsMargins(t.metrics.inputPaddingH, 0, t.metrics.inputPaddingH, 0);
    inner->addWidget(value_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new FormRow(label, box));
}

void _Readout::setValue(const QString& value) {
    // refresh() runs on every keystroke and passes the same text nearly each time; the comparison
    // spares the label a needless update.
    if (value_->text() != value) value_->setText(value);
}

QString _Readout::value() const { return value_->text(); }

_TodayToggle::_TodayToggle(const QString& day, bool on, QWidget* parent)
    : QPushButton(QStringLiteral("Just for today (") + day + QLatin1Char(')'), parent) {
    setCheckable(true);
    setChecked(on);
    // Selected, the chip is filled in the tonal colour.
    auto look = [this](bool selected) {
        styleActionButton(this, selected ? DialogActionStyle::tonal : DialogActionStyle::outlined);
    };
    // The checked state was set before the signal was connected, so the first look has to be
    // applied by hand. Later changes come through toggled.
    look(on);
    connect(this, &QPushButton::toggled, this, look);
}

// An empty onEnd leaves the button out, which is how a read-only line shows today's figure without
// a way to end it.
_TodayRow::_TodayRow(const QString& text, std::function<void()> onEnd, QWidget* parent) : QWidget(parent) {
    const AppThemeData& t = themeAt(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(new FieldIconView(FieldIcon::event, 16, t.scheme.onSecondaryContainer), 0, Qt::AlignVCenter);
    text_ = plainLabel(text, t.textTheme.bodyMedium, t.scheme.onSecondaryContainer);
    row->addWidget(text_, 1);
    if (onEnd) {
        end_ = new QPushButton(QStringLiteral("End it"));
        end_->setObjectName(QStringLiteral("fleet.factor.today.end"));
        styleActionButton(end_, DialogActionStyle::text);
        connect(end_, &QPushButton::clicked, this, [onEnd] { onEnd(); });
        row->addWidget(end_, 0, Qt::AlignVCenter);
    }
}

QString _TodayRow::text() const { return text_->text(); }

void _TodayRow::setText(const QString& text) {
    if (text_->text() != text) text_->setText(text);
}

void _TodayRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(themeAt(this).scheme.secondaryContainer);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

_Notice::_Notice(const QString& text, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), text_(text) {
    setObjectName(QStringLiteral("fleet.factor.notice"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new GridNotice(text, std::move(onDismiss)));
}

// ---- a figure line ----

_FigureLine::_FigureLine(Look look, QWidget* parent)
    : QWidget(parent), look_(std::move(look)), key_(look_.key), custom_(look_.custom) {
    // The text is filled in before build() connects textChanged, so it starts no refresh. The
    // constructor must not call build() itself: during a base constructor the calls to
    // refreshParts() and buttonLabel() would not reach the subclass.
    setObjectName(key_);
    if (look_.stored) value_.setText(fieldText(*look_.stored));
}

namespace {

// Where each control stands in a line's controls row.
enum class ControlAt { mode, field, readout, extra, button };

}  // namespace

// Called once, at the end of a subclass's constructor. It lays out the parts that are always
// there; the field, readout, button and problem text are made by refresh() when they are first
// needed. The widget below, if given, goes under the caption.
void _FigureLine::build(const QString& captionText, QWidget* below) {
    const AppThemeData& t = themeAt(parentWidget());
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    title_ = plainLabel(look_.title, t.text.bodyStrong, t.scheme.onSurface);
    column_->addWidget(title_);
    controls_ = new QHBoxLayout;
    controls_->setSpacing(12);
    if (look_.manage) {
        mode_ = new SearchableDropdown<QString>(
            {.options = {{QStringLiteral("class"), std::nullopt, look_.fallbackMode, std::nullopt, std::nullopt},
                         {QStringLiteral("custom"), std::nullopt, QStringLiteral("Custom"), std::nullopt, std::nullopt}},
             .value = custom_ ? QStringLiteral("custom") : QStringLiteral("class"),
             .onChanged = [this](const QString& v) { setCustom(v == QLatin1String("custom")); },
             .label = QStringLiteral("Figure"),
             .searchFrom = 99});
        // Only an editable line has this dropdown. The panel relies on that: it reads a null
        // mode() as a line built read-only.
        mode_->setObjectName(partKey(u".mode"));
        mode_->setFixedWidth(190);
        placeControl(mode_, int(ControlAt::mode), Qt::AlignTop);
        // Each edit runs refresh(), which updates the problem text and decides whether the button
        // has anything to offer.
        connect(&value_, &TextController::textChanged, this, [this] { refresh(); });
    }
    controls_->addStretch(1);
    column_->addLayout(controls_);
    caption_ = plainLabel(captionText, t.text.detail, t.scheme.onSurfaceVariant);
    column_->addWidget(caption_);
    if (below) column_->addWidget(below);
    refresh();
    // Set after the first refresh, so the controls made there are not reported as late. The panel
    // orders the tabs itself when it has built a new line.
    built_ = true;
}

// Builds the names of the controls from the slug, as in fleet.factor.per_hour.save. Unlike the
// line's key, they do not change when the rows do.
QString _FigureLine::partKey(QStringView part) const {
    QString key = QStringLiteral("fleet.factor.") + look_.slug;
    key += part;
    return key;
}

// The place is the control's ControlAt number. Controls are made in whatever order the user's
// choices need them, so the number rather than the time of making settles where each stands.
void _FigureLine::placeControl(QWidget* part, int place, Qt::Alignment alignment) {
    insertPlaced(controls_, part, place, alignment);
}

void _FigureLine::placeExtra(QWidget* extra) {
    placeControl(extra, int(ControlAt::extra), Qt::AlignBottom);
    // True only once build() is through; refresh() then tells the panel that the tab chain has a
    // new member.
    madeLate_ = built_;
}

void _FigureLine::makeField() {
    field_ = new AppTextField({.label = look_.fieldLabel,
                               .controller = &value_,
                               .keyboardType = KeyboardKind::decimal,
                               .onSubmitted = [this](const QString&) {
                                   // Enter does what the button does, and nothing while no button
                                   // is on offer, for example when the typed figure equals the
                                   // stored one. isVisibleTo() asks only whether the button is
                                   // hidden within the line, whatever the state of the panel
                                   // around it.
                                   if (button_ && button_->isVisibleTo(this)) press();
                               }});
    field_->setObjectName(partKey(u".value"));
    field_->setFixedWidth(170);
    placeControl(field_, int(ControlAt::field), Qt::AlignTop);
    madeLate_ = built_;
}

// Unlike the field and the button, this does not set madeLate_: the box only shows text and has no
// place in the tab order.
void _FigureLine::makeReadout() {
    readout_ = new _Readout(look_.fieldLabel, QString(), this);
    readout_->setFixedWidth(170);
    placeControl(readout_, int(ControlAt::readout), Qt::AlignTop);
}

// Made without a text, as refresh() sets the label right after. press() is resolved when clicked,
// so the same button saves in Custom mode and ends rows in the other mode.
void _FigureLine::makeButton() {
    button_ = new QPushButton;
    button_->setObjectName(partKey(u".save"));
    styleActionButton(button_, DialogActionStyle::filled);
    connect(button_, &QPushButton::clicked, this, [this] { press(); });
    placeControl(button_, int(ControlAt::button), Qt::AlignBottom);
    madeLate_ = built_;
}

void _FigureLine::makeProblem() {
    const AppThemeData& t = themeAt(parentWidget());
    problem_ = plainLabel(look_.problemText, t.text.detail, t.colors.danger);
    problem_->setObjectName(partKey(u".problem"));
    // Under the controls row, over the caption.
    column_->insertWidget(column_->indexOf(controls_) + 1, problem_);
}

QList<QWidget*> _FigureLine::tabStops() const {
    QList<QWidget*> out;
    tabStopsInOrder(column_, out);
    return out;
}

// Puts the line on another stored figure and discards what was typed. Without a figure it goes to
// the fallback mode with an empty field.
void _FigureLine::restart(const QString& key, std::optional<double> stored) {
    key_ = key;
    setObjectName(key_);
    look_.stored = stored;
    custom_ = stored.has_value();
    // custom_ already has its new value here, so if the dropdown reports the change back,
    // setCustom() finds nothing to do.
    if (mode_) mode_->setValue(custom_ ? QStringLiteral("custom") : QStringLiteral("class"));
    value_.setText(stored ? fieldText(*stored) : QString());
    // Needed even though a changed text refreshes by itself: when the text stays the same, the
    // mode or the rows behind the button may still have changed.
    refresh();
}

// Updates the wording only. The mode and the typed text stay, so a render caused by some other
// change does not disturb an edit in progress.
void _FigureLine::retext(const QString& title, const QString& caption, const QString& fallbackValue) {
    look_.title = title;
    look_.fallbackValue = fallbackValue;
    if (title_ && title_->text() != title) title_->setText(title);
    if (caption_ && caption_->text() != caption) caption_->setText(caption);
    refresh();
}

// Changes what the line shows and stores nothing. Going to the fallback mode with a row present
// offers the button that ends the row; until that is pressed the row stays in force.
void _FigureLine::setCustom(bool custom) {
    if (custom_ == custom) return;
    custom_ = custom;
    refresh();
}

// Brings every control in line with the current state. An editable line shows the field in Custom
// mode and the readout otherwise, while a read-only line shows the readout in both. Controls are
// made at first need and afterwards only hidden, so the typed text survives a change of mode and
// back.
void _FigureLine::refresh() {
    const bool editing = look_.manage && custom_;
    if (editing && !field_) makeField();
    if (field_) field_->setVisible(editing);
    // The read-only box out of Custom mode, and always on a read-only line.
    if (!editing && !readout_) makeReadout();
    if (readout_) {
        if (look_.manage) {
            readout_->setVisible(!editing);
            readout_->setValue(look_.fallbackValue);
        } else {
            // Read-only: the figure in force on the line, custom or fallback.
            readout_->setValue(custom_ && look_.stored ? fieldText(*look_.stored) : look_.fallbackValue);
        }
    }
    // The problem text belongs to the field, so it goes when the line leaves Custom mode even
    // though the bad text is still held.
    const bool bad = editing && isBadFigure(value_.text());
    if (bad && !problem_) makeProblem();
    if (problem_) problem_->setVisible(bad);
    refreshParts();
    if (look_.manage) {
        // No label means there is nothing to do, and the button hides. The subclass decides this
        // from the mode, the typed figure and its rows.
        const std::optional<QString> label = buttonLabel();
        if (label && !button_) makeButton();
        if (button_) {
            if (label && button_->text() != *label) button_->setText(*label);
            button_->setVisible(label.has_value());
        }
    }
    // Controls made after the line was built join the Tab chain once, after
    // all of this refresh's parts are made.
    if (madeLate_) {
        madeLate_ = false;
        controlMade();
    }
}

// ---- a grain line ----

namespace {

struct GrainTexts {
    QString title;
    QString fallback;       // the caption
    QString classFigure;    // the read-only box in Class figure mode
};

// Works out the title, the caption and the figure shown when no custom row applies. The class
// figure is looked up by kind, so a single material falls back to the figure of its kind. The
// branches run from the default grain, through a material not held yet and a kind without a class
// row, to the normal case, and classRow is only read in the last one.
GrainTexts grainTexts(const FleetController& c, const Machine& m, const FactorGrain& g) {
    const std::optional<Material> material = g.materialId ? c.materialById(*g.materialId) : std::nullopt;
    GrainTexts out;
    out.title = titleOf(g, material);
    const QString site = c.siteCode(m.siteId);
    const std::optional<MaterialKind> kind = g.kindWith(material);
    const std::optional<TruckClassFactor> classRow = kind ? c.classRowFor(m, *kind) : std::nullopt;
    // The dash stands for no class figure; the caption says why there is none.
    out.classFigure = classRow ? Fmt::bcm(classRow->factor) : QStringLiteral("\u2014");
    if (!g.materialId && !g.materialKind) {
        out.fallback = QStringLiteral(
                           "No class figure covers every material. Remove this and each material goes back to its "
                           "own class figure at ") +
                       site + QStringLiteral(", then to the material\u2019s own.");
        out.classFigure = QStringLiteral("\u2014");
    } else if (!kind) {
        out.fallback = QStringLiteral(
            "This material has not synced yet, so the figure it would fall back to cannot be named.");
    } else if (!classRow) {
        out.fallback = QStringLiteral("No class figure for ") + classLabel(m.machineClass) + QLatin1Char(' ') +
                       kindLabel(*kind).toLower() + QStringLiteral(" at ") + site +
                       QStringLiteral(". Remove a custom row and the load goes back to the material\u2019s own figure.");
    } else {
        out.fallback = QStringLiteral("Class figure = ") + classLabel(m.machineClass) + QLatin1Char(' ') +
                       kindLabel(*kind).toLower() + QStringLiteral(" at ") + site + QStringLiteral(" \u00b7 ") +
                       Fmt::bcm(classRow->factor) + QStringLiteral(". Remove a custom row and it goes back to that.");
    }
    return out;
}

}  // namespace

// The lambda builds the Look before the base class exists and so before the members are set, which
// is why it looks the rows up itself from the arguments. The members then take the same rows with
// the same calls, and the two must agree.
_GrainLine::_GrainLine(MachineFactorsPanel& panel, const FactorGrain& grain, const QList<MachineFactor>& rows,
                       QDate day, QWidget* parent)
    : _FigureLine(
          [&] {
              Look look;
              const auto standing = standingOf(rows, grain);
              const auto today = todayOf(rows, grain, day);
              // With both rows present the field opens on the standing figure, while today's
              // appears in its own row below. If the standing row is 25 and today's is 30, the
              // field shows 25.0 and the toggle starts off. With today's row alone the field shows
              // 30.0 and the toggle starts on.
              const auto editing = standing ? standing : today;
              const GrainTexts texts = grainTexts(panel.controller(), panel.machine(), grain);
              look.key = lineKey(grain.slug(), standing, today);
              look.slug = grain.slug();
              look.title = texts.title;
              look.fieldLabel = QStringLiteral("BCM a load");
              look.fallbackMode = QStringLiteral("Class figure");
              look.fallbackValue = texts.classFigure;
              look.problemText = kPerLoadProblem;
              look.manage = panel.manage();
              look.custom = editing.has_value();
              if (editing) look.stored = editing->factor;
              return look;
          }(),
          parent),
      panel_(panel),
      grain_(grain),
      day_(day),
      standing_(standingOf(rows, grain)),
      today_(todayOf(rows, grain, day)),
      justForToday_(!standing_ && today_) {
    if (today_) {
        todayRow_ = new _TodayRow(todayText(), look_.manage ? std::function<void()>([this] { endToday(); })
                                                            : std::function<void()>());
        todayRow_->setObjectName(partKey(u".today"));
    }
    // Comes last because its first refresh() calls buttonLabel() and refreshParts(), which read
    // the rows, the day and justForToday_.
    build(grainTexts(panel.controller(), panel.machine(), grain).fallback, todayRow_);
}

// Class figures and materials can change while the line's own rows do not, so the panel calls this
// on each line it keeps.
void _GrainLine::retext() {
    const GrainTexts texts = grainTexts(panel_.controller(), panel_.machine(), grain_);
    _FigureLine::retext(texts.title, texts.fallback, texts.classFigure);
}

QString _GrainLine::todayText() const {
    if (!today_) return {};
    return QStringLiteral("Just for ") + dayText(day_) + QStringLiteral(" \u00b7 ") + Fmt::bcm(today_->factor) +
           QStringLiteral(" BCM a load. It beats the ") +
           (standing_ ? QStringLiteral("standing") : QStringLiteral("class")) +
           QStringLiteral(" figure today and expires on its own.");
}

namespace {

QString idOf(const std::optional<MachineFactor>& row) { return row ? row->id : QString(); }

}  // namespace

// Takes new figures in place if the day and the row ids are unchanged, and otherwise returns false
// with the line untouched, so that the caller builds a new one. Row a going from 25 to 26 is
// refilled and the field shows 26.0; a new row for today changes an id and is refused.
bool _GrainLine::refill(const QList<MachineFactor>& rows, QDate day) {
    const std::optional<MachineFactor> standing = standingOf(rows, grain_);
    const std::optional<MachineFactor> today = todayOf(rows, grain_, day);
    if (day != day_ || idOf(standing) != idOf(standing_) || idOf(today) != idOf(today_)) return false;
    // The rows are replaced before the toggle and restart(), since both can run refresh(), and
    // buttonLabel() would otherwise compare with the old figures.
    standing_ = standing;
    today_ = today;
    justForToday_ = !standing_ && today_;
    if (toggle_) toggle_->setChecked(justForToday_);
    if (todayRow_) todayRow_->setText(todayText());
    const std::optional<MachineFactor>& editing = standing_ ? standing_ : today_;
    restart(lineKey(grain_.slug(), standing_, today_), editing ? std::optional(editing->factor) : std::nullopt);
    return true;
}

void _GrainLine::refreshParts() {
    // The chip, between the field and the button, made in Custom mode.
    if (custom_ && look_.manage && !toggle_) {
        toggle_ = new _TodayToggle(dayText(day_), justForToday_);
        toggle_->setObjectName(partKey(u".today_toggle"));
        // Switching the toggle changes which row a save would replace, so the button has to be
        // worked out again.
        connect(toggle_, &QPushButton::toggled, this, [this](bool on) {
            justForToday_ = on;
            refresh();
        });
        placeExtra(toggle_);
    }
    // A toggle exists only on an editable line that has been in Custom mode, so the mode alone
    // decides whether it shows.
    if (toggle_) toggle_->setVisible(custom_);
}

void _GrainLine::controlMade() { panel_.lineControlMade(); }

// Outside Custom mode there is a button only if a row can be ended. In Custom mode the figure must
// be above zero and differ from the row it would replace. With a standing 25 and no row for today,
// typing 25 offers nothing, but with the toggle on it offers Save, as that would make a new row
// for the day.
std::optional<QString> _GrainLine::buttonLabel() const {
    if (!custom_) {
        if (standing_ || today_) return QStringLiteral("Use class figure");
        return std::nullopt;
    }
    const auto typed = typedFigure(value_.text());
    if (!typed || *typed <= 0) return std::nullopt;
    const std::optional<MachineFactor>& replaced = justForToday_ ? today_ : standing_;
    if (replaced && replaced->factor == *typed) return std::nullopt;
    return QStringLiteral("Save");
}

void _GrainLine::press() {
    if (custom_) {
        save();
    } else {
        useClassFigure();
    }
}

void _GrainLine::save() {
    const auto typed = typedFigure(value_.text());
    // Tested again here, so that no row is made from a bad figure however press() was reached.
    if (!typed || *typed <= 0) return;
    // The toggle picks the row to replace. Saving just for today beside a standing figure finds no
    // row, takes a new id and leaves the standing row as it is.
    const std::optional<MachineFactor>& replaced = justForToday_ ? today_ : standing_;
    const Machine& m = panel_.machine();
    MachineFactor row;
    row.id = replaced ? replaced->id : uuid::uuidV4();
    row.orgId = m.orgId;
    row.machineId = m.id;
    row.factor = *typed;
    row.materialId = grain_.materialId;
    row.materialKind = grain_.materialKind;
    row.basis = FactorBasis::per_load;
    if (justForToday_) {
        // Both ends are the same midnight. todayOf() compares dates and includes both ends, so the
        // row covers this one day.
        row.effectiveFrom = Instant::localMidnight(day_);
        row.effectiveTo = Instant::localMidnight(day_);
    }
    // The form has no field for notes, so those of the replaced row are carried over; otherwise an
    // edit of the figure would drop them.
    row.notes = replaced ? replaced->notes : std::nullopt;
    FleetController& c = panel_.controller();
    // The callbacks below hold the panel and not this line. A new row changes the ids behind the
    // line, so a render during the save can delete it, and nothing in the callbacks may touch its
    // members.
    QPointer<MachineFactorsPanel> panel(&panel_);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    panel_.setLastFlow(promise->future());
    // A copy, because m refers to the panel's own machine, which setMachine() can replace before
    // the save is through.
    const Machine machine = m;
    whenFinished(&c, c.saveFactor(row), [panel, &c, id = row.id, machine, promise](QFuture<bool> f) {
        // resultCount() comes first, as a future that ended without a result has none to read. A
        // failed save or a panel that is gone ends the flow here, and the promise still finishes
        // for whoever waits on it.
        if (f.resultCount() == 0 || !f.result() || !panel) {
            promise->finish();
            return;
        }
        // Offered only once the row is stored, since the preview is asked for by the row's id.
        whenFinished(&c, offerRestate(panel, c, id, machine, &panel->scheduler()),
                     [promise](QFuture<void>) { promise->finish(); });
    });
}

namespace {

// Ends the rows one after the other, each after the previous write.
void endInTurn(FleetController& c, QList<MachineFactor> rows, QString reason, std::shared_ptr<QPromise<void>> done) {
    // Reached when the last row has been ended, or at once for an empty list.
    if (rows.isEmpty()) {
        done->finish();
        return;
    }
    // Each call works on its own copy of the list, one row shorter than before. Given the standing
    // row and today's, the standing one goes first; if that write fails, today's is not tried and
    // the flow ends.
    const MachineFactor first = rows.takeFirst();
    whenFinished(&c, c.endFactor(first, reason), [&c, rows, reason, done](QFuture<bool> f) {
        if (f.resultCount() == 0 || !f.result()) {
            done->finish();
            return;
        }
        endInTurn(c, rows, reason, done);
    });
}

// Asks the reason, then ends the rows while the panel is shown.
QFuture<void> askThenEnd(MachineFactorsPanel& panel, QList<MachineFactor> rows, const QString& title,
                         const QString& lead, const QString& hint) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Becomes null when the panel is deleted while the prompt is open; the reason is then dropped
    // and no row is ended. Closing the prompt without a reason has the same effect.
    QPointer<MachineFactorsPanel> shown(&panel);
    FleetController* c = &panel.controller();
    whenFinished(c, askFactorReason(&panel, QStringLiteral("End it"), hint, lead, title, &panel.scheduler()),
                 [shown, c, rows, done](QFuture<std::optional<QString>> f) {
                     const std::optional<QString> reason = f.resultCount() ? f.result() : std::nullopt;
                     if (!reason || !shown) {
                         done->finish();
                         return;
                     }
                     endInTurn(*c, rows, *reason, done);
                 });
    return done->future();
}

}  // namespace

// Ends both rows, because either one left behind would still stand before the class figure. The
// caption serves as the prompt's lead, since it already says what the line falls back to.
void _GrainLine::useClassFigure() {
    QList<MachineFactor> rows;
    if (standing_) rows.append(*standing_);
    if (today_) rows.append(*today_);
    if (rows.isEmpty()) return;
    panel_.setLastFlow(askThenEnd(panel_, rows,
                                  QStringLiteral("Why is ") + panel_.machine().fleetNo + QStringLiteral("\u2019s ") +
                                      look_.title + QStringLiteral(" figure ending?"),
                                  caption_->text(), QStringLiteral("It was typed wrong, the class figure is right again\u2026")));
}

// Ends only the dated row. The lead names what takes over: the standing figure if there is one,
// otherwise the class figure.
void _GrainLine::endToday() {
    if (!today_) return;
    const QString lead = standing_ ? QStringLiteral("After this, ") + look_.title + QStringLiteral(" goes back to ") +
                                         Fmt::bcm(standing_->factor) + QLatin1Char('.')
                                   : QStringLiteral("After this, ") + look_.title +
                                         QStringLiteral(" goes back to the class figure.");
    panel_.setLastFlow(askThenEnd(panel_, {*today_},
                                  QStringLiteral("Why is the ") + dayText(day_) + QStringLiteral(" figure ending early?"),
                                  lead, QStringLiteral("It was typed wrong, the day changed\u2026")));
}

// ---- the per-hour line ----

namespace {

// A missing rate and a rate of zero or less are treated alike and shown as a dash;
// perHourCaption() makes the same test, so box and caption agree.
QString machineRateText(const Machine& m) {
    return m.hourlyCubeRate.value_or(0) > 0 ? Fmt::bcm(*m.hourlyCubeRate) : QStringLiteral("\u2014");
}

QString perHourCaption(const Machine& m) {
    const QString tail = QStringLiteral(" A rollover opens on this figure, and it still copies whatever it opened on.");
    if (m.hourlyCubeRate.value_or(0) > 0)
        return QStringLiteral("Machine rate = ") + Fmt::bcm(*m.hourlyCubeRate) + QStringLiteral(" on ") + m.fleetNo +
               QStringLiteral("\u2019s own record. Remove a custom row and it goes back to that.") + tail;
    return m.fleetNo +
           QStringLiteral(" has no hourly rate on its record, so without a figure here a rollover opens on whatever "
                          "was last pushed.") +
           tail;
}

}  // namespace

// Built like a grain line but on a single row: there is no figure just for today and no toggle, so
// the row alone decides between Custom and the machine's rate.
_PerHourLine::_PerHourLine(MachineFactorsPanel& panel, const std::optional<MachineFactor>& row, QWidget* parent)
    : _FigureLine(
          [&] {
              Look look;
              const Machine& m = panel.machine();
              look.key = perHourKey(row);
              look.slug = QStringLiteral("per_hour");
              look.title = QStringLiteral("BCM an hour");
              look.fieldLabel = QStringLiteral("BCM an hour");
              look.fallbackMode = QStringLiteral("Machine rate");
              look.fallbackValue = machineRateText(m);
              look.problemText = kPerHourProblem;
              look.manage = panel.manage();
              look.custom = row.has_value();
              if (row) look.stored = row->factor;
              return look;
          }(),
          parent),
      panel_(panel),
      row_(row) {
    build(perHourCaption(panel.machine()));
}

void _PerHourLine::controlMade() { panel_.lineControlMade(); }

void _PerHourLine::retext() {
    _FigureLine::retext(look_.title, perHourCaption(panel_.machine()), machineRateText(panel_.machine()));
}

// The id must be unchanged, which includes no row before and none now. Otherwise the line stays as
// it was and the panel builds another.
bool _PerHourLine::refill(const std::optional<MachineFactor>& row) {
    if (idOf(row) != idOf(row_)) return false;
    row_ = row;
    restart(perHourKey(row_), row_ ? std::optional(row_->factor) : std::nullopt);
    return true;
}

// Follows the rules of the grain line with one row to compare. A stored 180 with 180 typed offers
// nothing, 185 offers Save, and the other mode offers to end the row.
std::optional<QString> _PerHourLine::buttonLabel() const {
    if (!custom_) return row_ ? std::optional<QString>(QStringLiteral("Use machine rate")) : std::nullopt;
    const auto typed = typedFigure(value_.text());
    if (!typed || *typed <= 0) return std::nullopt;
    if (row_ && row_->factor == *typed) return std::nullopt;
    return QStringLiteral("Save");
}

void _PerHourLine::press() {
    if (custom_) {
        save();
    } else {
        useMachineRate();
    }
}

void _PerHourLine::save() {
    const auto typed = typedFigure(value_.text());
    if (!typed || *typed <= 0) return;
    const Machine& m = panel_.machine();
    MachineFactor row;
    // Keeps the id of the row being edited; a first figure gets a new one. Material and kind stay
    // unset, and the basis marks the row as hourly.
    row.id = row_ ? row_->id : uuid::uuidV4();
    row.orgId = m.orgId;
    row.machineId = m.id;
    row.factor = *typed;
    row.basis = FactorBasis::per_hour;
    row.notes = row_ ? row_->notes : std::nullopt;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    panel_.setLastFlow(done->future());
    // No restatement for an hourly figure.
    whenFinished(&panel_.controller(), panel_.controller().saveFactor(row), [done](QFuture<bool>) { done->finish(); });
}

void _PerHourLine::useMachineRate() {
    if (!row_) return;
    panel_.setLastFlow(askThenEnd(panel_, {*row_},
                                  QStringLiteral("Why is ") + panel_.machine().fleetNo +
                                      QStringLiteral("\u2019s hourly figure ending?"),
                                  perHourCaption(panel_.machine()),
                                  QStringLiteral("It was typed wrong, the machine\u2019s own rate is right\u2026")));
}

// ---- the panel ----

MachineFactorsPanel::MachineFactorsPanel(FleetController& controller, const Machine& machine, QWidget* parent,
                                         Scheduler* scheduler)
    : QWidget(parent), controller_(controller), machine_(machine), scheduler_(scheduler) {
    setObjectName(QStringLiteral("machine.factors_panel"));
    const AppThemeData& t = themeAt(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(plainLabel(QStringLiteral("Factors"), t.textTheme.titleMedium, t.scheme.onSurface));
    sentence_ = plainLabel(QString(), t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    column->addWidget(sentence_);
    // The read-only note under the sentence is made when first shown.
    noticeHolder_ = new QVBoxLayout;
    noticeHolder_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(noticeHolder_);
    linesHolder_ = new QVBoxLayout;
    linesHolder_->setContentsMargins(0, 0, 0, 0);
    linesHolder_->setSpacing(18);
    column->addLayout(linesHolder_);
    add_ = new QPushButton(QStringLiteral("Add a material"));
    add_->setObjectName(QStringLiteral("fleet.factor.add"));
    styleActionButton(add_, DialogActionStyle::text);
    connect(add_, &QPushButton::clicked, this, [this] { addGrain(); });
    column->addWidget(add_, 0, Qt::AlignLeft);
    column->addStretch(1);

    // The lines draw on all five: rows, site codes, material names and class figures, with the
    // error text feeding the notice. A change in one of them leads to a full render, which keeps
    // the lines that still fit.
    for (const ObservableSignal* s : {controller_.factors.signal(), controller_.sites.signal(),
                                      controller_.error.signal(), controller_.materials.signal(),
                                      controller_.classFactors.signal()})
        connect(s, &ObservableSignal::changed, this, [this] { scheduleRender(); });
    // The first render runs directly, so the panel has its lines as soon as it is constructed.
    render();
}

Scheduler& MachineFactorsPanel::scheduler() const { return scheduler_ ? *scheduler_ : Scheduler::system(); }

void MachineFactorsPanel::setMachine(const Machine& machine) {
    machine_ = machine;
    render();
}

// Several signals in one turn of the event loop give one render. Queuing also keeps lines and
// notices from being deleted inside the signal handler that caused the change. If the panel is
// destroyed first, Qt drops the queued call.
void MachineFactorsPanel::scheduleRender() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

void MachineFactorsPanel::renderNow() { render(); }

QList<_GrainLine*> MachineFactorsPanel::lines() const {
    QList<_GrainLine*> out;
    for (const QString& slug : order_) out.append(lines_.value(slug));
    return out;
}

_GrainLine* MachineFactorsPanel::line(const QString& slug) const { return lines_.value(slug); }

// While rendering_ is set, lines that make controls only leave a note in retab_. The tab chain is
// then walked once at the end, when every line is in place, unless renderParts() has already done
// so.
void MachineFactorsPanel::render() {
    rendering_ = true;
    renderParts();
    rendering_ = false;
    if (retab_) orderTabs();
}

void MachineFactorsPanel::renderParts() {
    // Cleared before the work starts, so a change that arrives during the render can queue
    // another.
    pending_ = false;
    manage_ = controller_.canManageAt(machine_);
    // The three kinds decide everything below: a line for each grain, one hourly line, or no lines
    // at all.
    const QString kind = isHauler(machine_)                              ? QStringLiteral("load")
                         : machine_.machineClass == MachineClass::dozer ? QStringLiteral("hour")
                                                                        : QStringLiteral("none");
    if (kind != shownKind_) {
        // Another kind of machine: every line goes.
        for (_GrainLine* l : std::as_const(lines_)) delete l;
        lines_.clear();
        order_.clear();
        delete perHour_;
        perHour_ = nullptr;
        // Grains added by hand belong to per-load lines, so they go with them.
        added_.clear();
        shownKind_ = kind;
    }
    const bool readOnly = kind != QLatin1String("none") && !manage_;
    // The note is made at first need and later only shown or hidden. A machine that is not priced
    // gets none, as there would be nothing to edit anyway.
    if (readOnly && !readOnly_) {
        const AppThemeData& t = themeAt(parentWidget());
        readOnly_ = plainLabel(kReadOnly, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
        readOnly_->setObjectName(QStringLiteral("fleet.factor.read_only"));
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->insertWidget(column->indexOf(sentence_) + 1, readOnly_);
    }
    if (readOnly_) readOnly_->setVisible(readOnly);
    if (kind == QLatin1String("none")) {
        // The sentence label is shared by all kinds of machine. It has this name only while it
        // says the machine is not priced, and the name is cleared again below.
        sentence_->setObjectName(QStringLiteral("fleet.factor.not_priced"));
        sentence_->setText(notPricedText(machine_));
        add_->hide();
        renderNotice();
        return;
    }
    sentence_->setObjectName(QString());
    if (kind == QLatin1String("load")) {
        sentence_->setText(QStringLiteral("How many BCM one of ") + machine_.fleetNo +
                           QStringLiteral("\u2019s loads counts for. A line copies its figure when it is created and "
                                          "keeps it, so changing one here never restates a shift on its own."));
        // The notice has to be settled before the lines, because renderPerLoad() compares it with
        // the one last put into the tab chain.
        renderNotice();
        renderPerLoad();
    } else {
        sentence_->setText(QStringLiteral("How many BCM ") + machine_.fleetNo +
                           QStringLiteral(" pushes in an hour. A rollover copies this figure when it opens and keeps "
                                          "it, so changing it here never restates a push already filed."));
        add_->hide();
        renderNotice();
        renderPerHour();
    }
}

// Shows the controller's error text, which also carries the outcome of a restatement. An unchanged
// text keeps its widget, so renders for other reasons do not take the focus from it.
void MachineFactorsPanel::renderNotice() {
    const QString text = controller_.error().value_or(QString());
    if (text == noticeText_ && (notice_ || text.isEmpty())) return;
    noticeText_ = text;
    delete notice_;
    notice_ = nullptr;
    if (text.isEmpty()) return;
    FleetController* c = &controller_;
    // Dismissing only clears the controller's value. The notice goes in the queued render that
    // follows, and so is not deleted while its own click is being handled.
    notice_ = new _Notice(text, [c] { c->error.set(std::nullopt); });
    noticeHolder_->addWidget(notice_);
}

// Matches the existing lines to the grains now wanted, reusing what it can, then puts the layout
// and the tab chain right only where something changed.
void MachineFactorsPanel::renderPerLoad() {
    const QList<MachineFactor> rows = controller_.factorsFor(machine_.id);
    const QDate day = controller_.productionDayOf(machine_);
    const QList<FactorGrain> grains = grainsOf(rows, added_);
    QStringList order;
    QHash<QString, _GrainLine*> kept;
    bool built = false;  // a line made or dropped: the tab chain is walked again
    for (const FactorGrain& g : grains) {
        const QString slug = g.slug();
        const QString key = lineKey(slug, standingOf(rows, g), todayOf(rows, g, day));
        // Taken out of the map, so that what remains in lines_ after the loop are the lines whose
        // grain is gone. They are deleted further down.
        _GrainLine* line = lines_.take(slug);
        // A line keeps its editing while its rows stay. Another figure on
        // the same rows opens it again in place; other rows, another day or
        // the right to edit changing build it afresh.
        if (line && (bool(line->mode()) != manage_ || (line->key() != key && !line->refill(rows, day)))) {
            // An editable line has a mode() and a read-only one has none, so a mismatch with
            // manage_ means the rights changed. An equal key skips refill() altogether, which is
            // what keeps a half-typed figure through a render.
            delete line;
            line = nullptr;
        }
        if (!line) {
            built = true;
            line = new _GrainLine(*this, g, rows, day, this);
            // At once, not on the next turn of the event loop. A panel not
            // shown yet shows it with itself, laid out once at its width.
            if (isVisible()) line->show();
        } else {
            line->retext();
        }
        kept.insert(slug, line);
        order.append(slug);
    }
    // Leftover lines count as a change too, and have to be noticed before the map is replaced.
    built = built || !lines_.isEmpty();
    for (_GrainLine* gone : std::as_const(lines_)) delete gone;
    lines_ = kept;
    if (order != order_) {
        // All lines are taken out before any is put back, so they end up exactly in the new order.
        for (const QString& slug : order) linesHolder_->removeWidget(lines_.value(slug));
        for (const QString& slug : order) linesHolder_->addWidget(lines_.value(slug));
    } else {
        // Lines built afresh go back in their places.
        for (int i = 0; i < order.size(); ++i) {
            _GrainLine* l = lines_.value(order[i]);
            // A line built afresh is not in the layout yet, so indexOf() gives -1 and it goes in
            // at i. The holder contains only these lines, which makes the place in the order and
            // the place in the layout the same number.
            if (linesHolder_->indexOf(l) != i) {
                linesHolder_->removeWidget(l);
                linesHolder_->insertWidget(i, l);
            }
        }
    }
    // Has to be worked out before order_ and the button's visibility are updated below, since it
    // compares them with the new state. isVisibleTo() is used so that a panel not yet on screen
    // does not make its button look hidden.
    built = built || order != order_ || noticeTabbed_.data() != notice_ || add_->isVisibleTo(this) != manage_;
    order_ = order;
    add_->setVisible(manage_);
    if (built) orderTabs();
}

// A control made by the user's own action, such as switching to Custom, is put in the chain at
// once. One made during a render waits for the end of it.
void MachineFactorsPanel::lineControlMade() {
    if (rendering_) retab_ = true;
    else orderTabs();
}

// Links the notice's controls, the lines and the add button in the order they stand on screen. Qt
// places new widgets at the end of the window's chain, so a field made late would otherwise come
// after everything else.
void MachineFactorsPanel::orderTabs() {
    noticeTabbed_ = notice_;
    retab_ = false;
    QList<QWidget*> chain;
    if (notice_)
        for (QWidget* w : notice_->findChildren<QWidget*>())
            if (takesTab(w)) chain.append(w);
    // A line's controls in the order they stand, those made late included.
    if (perHour_) chain.append(perHour_->tabStops());
    for (const QString& slug : std::as_const(order_))
        if (_GrainLine* line = lines_.value(slug)) chain.append(line->tabStops());
    chain.append(add_);
    // From the last control before the panel, so the panel's stay where it sits.
    QWidget* before = previousInFocusChain();
    // Goes backwards over the panel's own children and over widgets that take no Tab. Reaching the
    // panel again or the window means there is no control before it, and the chain then starts
    // with the panel's first.
    while (before != this && before != window() && (isAncestorOf(before) || !takesTab(before)))
        before = before->previousInFocusChain();
    if (before != this && before != window() && takesTab(before)) chain.prepend(before);
    // Links the pairs from front to back: a chain of x, a, b sets a after x and then b after a.
    // Each call moves its second widget behind the first, so the first must already be in its
    // final place.
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void MachineFactorsPanel::renderPerHour() {
    const std::optional<MachineFactor> row = controller_.perHourFor(machine_.id);
    const QString key = perHourKey(row);
    // Follows the same rule as the per-load lines: a change of rights or of the row's id builds
    // the line again, a new figure on the same row refills it, and an equal key leaves the typed
    // text alone.
    if (perHour_ && (bool(perHour_->mode()) != manage_ || (perHour_->key() != key && !perHour_->refill(row)))) {
        delete perHour_;
        perHour_ = nullptr;
    }
    if (!perHour_) {
        perHour_ = new _PerHourLine(*this, row, this);
        linesHolder_->addWidget(perHour_);
        perHour_->show();
        orderTabs();
    } else {
        perHour_->retext();
    }
}

void MachineFactorsPanel::addGrain() {
    if (!manage_) return;
    // Grains added but not saved are counted with those of the rows, so the picker does not offer
    // a grain a second time.
    QList<FactorGrain> taken = added_;
    for (const MachineFactor& f : controller_.factorsFor(machine_.id)) taken.append(FactorGrain::of(f));
    QPointer<MachineFactorsPanel> self(this);
    whenFinished(this, pickGrain(this, machine_, controller_.materialsFor(machine_), taken),
                 [self](QFuture<std::optional<FactorGrain>> f) {
                     if (!self || f.resultCount() == 0 || !f.result()) return;
                     // This only opens an empty line. Nothing is stored until a figure is saved on
                     // it, and the grain is kept in the panel, not in the controller.
                     self->added_.append(*f.result());
                     self->render();
                 });
}

// ---- the grain picker ----

namespace {

// One entry of the picker: its title over a muted subtitle, tinted while
// hovered or focused.
class PickEntry : public QAbstractButton {
public:
    PickEntry(const QString& title, const QString& subtitle) : subtitle_(subtitle) {
        setText(title);
        setAccessibleName(title);
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint the entry when the pointer enters or leaves; without it the tint drawn
        // from underMouse() would lag behind.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(52);
        setCursor(Qt::PointingHandCursor);
    }
    QString subtitle() const { return subtitle_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppThemeData& t = themeAt(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(hasFocus() ? t.focus : t.hover);
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        // Of the height of 52, 7 come off above and below, which leaves 38 for both texts. They
        // share this rectangle, the title at its top and the subtitle at its bottom, so larger
        // fonts need a greater fixed height.
        const QRect inner = rect().adjusted(12, 7, -12, -7);
        p.setFont(t.textTheme.bodyLarge.font());
        p.setPen(t.scheme.onSurface);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, text());
        p.setFont(t.text.detail.font());
        p.setPen(t.scheme.onSurfaceVariant);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, subtitle_);
    }

private:
    QString subtitle_;
};

}  // namespace

QFuture<std::optional<FactorGrain>> pickGrain(QWidget* context, const Machine& machine,
                                              const QList<Material>& materials, const QList<FactorGrain>& taken) {
    // Compared by slug, as in grainsOf(), so the picker and the panel agree on what counts as the
    // same grain. The default grain is not offered, since the panel has a line for it in any case.
    QSet<QString> takenSlugs;
    for (const FactorGrain& g : taken) takenSlugs.insert(g.slug());
    QList<FactorGrain> kinds, mats;
    QList<Material> matRows;
    for (MaterialKind k : {MaterialKind::coal, MaterialKind::waste, MaterialKind::rehandle}) {
        const FactorGrain g{std::nullopt, k};
        if (!takenSlugs.contains(g.slug())) kinds.append(g);
    }
    for (const Material& m : materials) {
        const FactorGrain g{m.id, std::nullopt};
        if (takenSlugs.contains(g.slug())) continue;
        // The two lists grow together, so index i gives a grain and its material when the entries
        // are made.
        mats.append(g);
        matRows.append(m);
    }
    auto* d = new AppDialog(QStringLiteral("A figure for ") + machine.fleetNo, context);
    d->setObjectName(QStringLiteral("fleet.factor.pick"));
    ModalAnswer<FactorGrain> answer(d);
    const AppThemeData& t = themeAt(context);
    auto* box = new QWidget;
    box->setFixedSize(380, 380);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    // The entry that has the focus when the dialog opens. It stays null when nothing is left to
    // pick.
    QWidget* first = nullptr;
    if (kinds.isEmpty() && mats.isEmpty()) {
        QLabel* none = plainLabel(QStringLiteral("Every material already has a line."), t.textTheme.bodyMedium,
                              t.scheme.onSurfaceVariant);
        none->setObjectName(QStringLiteral("fleet.factor.pick.none"));
        none->setAlignment(Qt::AlignCenter);
        boxColumn->addWidget(none);
    } else {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto add = [&](const FactorGrain& g, const QString& title, const QString& subtitle) {
            auto* b = new PickEntry(title, subtitle);
            b->setObjectName(QStringLiteral("fleet.factor.pick.") + g.slug());
            QObject::connect(b, &QAbstractButton::clicked, d, [answer, g] { answer.give(g); });
            column->addWidget(b);
            if (!first) first = b;
        };
        for (const FactorGrain& g : kinds)
            add(g, QStringLiteral("All ") + kindLabel(*g.materialKind).toLower(),
                QStringLiteral("Every material of this kind"));
        // The rule divides two groups, so it is left out when either of them is empty.
        if (!kinds.isEmpty() && !mats.isEmpty()) {
            auto* rule = new QFrame;
            rule->setFrameShape(QFrame::HLine);
            column->addWidget(rule);
        }
        for (int i = 0; i < mats.size(); ++i) add(mats[i], matRows[i].name, kindLabel(matRows[i].kind));
        column->addStretch(1);
        scroll->setWidget(list);
        boxColumn->addWidget(scroll);
    }
    // Held in a layout, so the dialog takes the box's fixed size.
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->addWidget(box);
    d->setContent(holder, 380);
    d->addAction(QStringLiteral("Cancel"), [d] { d->dismiss(); }, DialogActionStyle::text,
                 QStringLiteral("fleet.factor.pick.cancel"));
    d->open(first);
    return answer.future();
}

// ---- the reason prompt ----

namespace {

// Enter, without a modifier, in a field of several lines presses `button`.
class EnterGives final : public QObject {
public:
    EnterGives(QAbstractButton* button, QObject* parent) : QObject(parent), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        // Other keys go on to the editor, and so does Enter with a modifier, which is how
        // Shift+Enter breaks a line.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() != Qt::NoModifier)
            return false;
        if (button_ && button_->isEnabled()) button_->click();
        // The key is used up even if the button could not be pressed, so a plain Enter does not
        // add a line break.
        return true;
    }

private:
    QPointer<QAbstractButton> button_;
};

}  // namespace

QFuture<std::optional<QString>> askFactorReason(QWidget* context, const QString& action, const QString& hint,
                                                const QString& lead, const QString& title, Scheduler* scheduler) {
    auto* d = new AppDialog(title, context);
    d->setObjectName(QStringLiteral("fleet.factor.reason_prompt"));
    ModalAnswer<QString> answer(d);
    const AppThemeData& t = themeAt(context);
    // The field's text outlives the dialog a little, then is released.
    auto* text = new TextController;
    Scheduler* sched = scheduler ? scheduler : &Scheduler::system();
    QObject::connect(d, &ModalSurface::closed, [text, sched] {
        sched->singleShot(std::chrono::milliseconds(400), [text] { delete text; });
    });
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(plainLabel(lead, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant));
    auto* field = new AppTextField({.label = QStringLiteral("Reason"), .controller = text, .hint = hint, .maxLines = 3});
    field->setObjectName(QStringLiteral("fleet.factor.reason"));
    column->addWidget(field);
    d->setContent(body, 420);
    d->addAction(QStringLiteral("Cancel"), [d] { d->dismiss(); }, DialogActionStyle::text,
                 QStringLiteral("fleet.factor.reason.cancel"));
    QPushButton* go = d->addAction(
        action,
        [answer, text] {
            // A reason of blanks alone gives no answer, so the flows that wait for one cannot go
            // on without a real text. The spaces around a reason are not passed on.
            const QString typed = text->text().trimmed();
            if (!typed.isEmpty()) answer.give(typed);
        },
        DialogActionStyle::filled, QStringLiteral("fleet.factor.reason.save"));
    d->setDefaultAction(go);
    // A reason is a sentence or two: Enter gives it, Shift+Enter breaks a line.
    field->editor()->installEventFilter(new EnterGives(go, d));
    d->open(field->editor());
    return answer.future();
}

// ---- restatement ----

QFuture<bool> confirmRestate(QWidget* context, const Machine& machine,
                             const std::function<QString(const QString&)>& materialName,
                             const QList<RestateLine>& lines) {
    auto* d = new AppDialog(QStringLiteral("This shift has already captured on the old figure"), context);
    d->setObjectName(QStringLiteral("fleet.restate"));
    ModalAnswer<bool> answer(d);
    const AppThemeData& t = themeAt(context);
    const qint64 total = totalLoads(lines);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(plainLabel(loadsText(total) + QStringLiteral(" on ") + machine.fleetNo +
                                 QStringLiteral(" in the shift running now were captured before this figure was filed."),
                             t.textTheme.bodyMedium, t.scheme.onSurface));
    // One line for each entry of the preview, with its own figures before and after; the sentence
    // below gives the sums over all of them.
    for (const RestateLine& l : lines) {
        QLabel* line = plainLabel(materialName(l.materialId) + QStringLiteral(" \u00b7 ") + loadsText(l.loads) +
                                  QStringLiteral(" \u00b7 ") + Fmt::bcm(l.factorFrom) + QStringLiteral(" \u2192 ") +
                                  Fmt::bcm(l.factorTo) + QStringLiteral(" a load \u00b7 ") + Fmt::bcm(l.bcmBefore) +
                                  QStringLiteral(" \u2192 ") + Fmt::bcm(l.bcmAfter) + QStringLiteral(" BCM"),
                              t.text.bodyFigure, t.scheme.onSurface);
        line->setObjectName(QStringLiteral("fleet.restate.line"));
        column->addWidget(line);
    }
    column->addWidget(plainLabel(QStringLiteral("These loads total ") + Fmt::bcm(totalBcmBefore(lines)) +
                                 QStringLiteral(" BCM now and would total ") + Fmt::bcm(totalBcmAfter(lines)) +
                                 QStringLiteral(". Nothing else in the shift moves, and no other shift is touched "
                                                "\u2014 not the other shift of this day, and nothing already signed off."),
                             t.textTheme.bodyMedium, t.scheme.onSurfaceVariant));
    d->setContent(body, 460);
    d->addAction(QStringLiteral("Leave them as captured"), [answer] { answer.give(false); }, DialogActionStyle::text,
                 QStringLiteral("fleet.restate.leave"));
    QPushButton* go = d->addAction(QStringLiteral("Restate ") + loadsText(total) + QStringLiteral(" \u2014 needs a reason"),
                                   [answer] { answer.give(true); }, DialogActionStyle::filled,
                                   QStringLiteral("fleet.restate.go"));
    d->setDefaultAction(go);
    d->open(go);
    // Closing the dialog without choosing leaves the answer empty, which counts as leaving the
    // loads as captured.
    return answer.future().then([](std::optional<bool> yes) { return yes.value_or(false); });
}

// Runs four steps in turn: the preview, the question, the reason and the restatement. Each step
// either starts the next or finishes the promise, so the returned future also completes when the
// user backs out or a step gives no result.
QFuture<void> offerRestate(QWidget* context, FleetController& controller, const QString& machineFactorId,
                           const Machine& machine, Scheduler* scheduler) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> out = done->future();
    QPointer<QWidget> page(context);
    FleetController* c = &controller;
    // The lambdas capture by value, so the machine, the lines and the id stay as they were when
    // the figure was saved, however long the dialogs are open. The page is a QPointer for the same
    // reason: it may be gone by then.
    whenFinished(c, controller.restatePreview(machineFactorId), [=](QFuture<QList<RestateLine>> f) {
        const QList<RestateLine> lines = f.resultCount() ? f.result() : QList<RestateLine>{};
        // An empty preview means no captured load is affected, and no dialog opens. The test also
        // makes sure that lines.first() exists when the shift is read from it below.
        if (lines.isEmpty() || !stillShown(page)) return done->finish();
        auto name = [c](const QString& id) {
            const auto m = c->materialById(id);
            return m ? m->name : QStringLiteral("Material");
        };
        whenFinished(c, confirmRestate(page, machine, name, lines), [=](QFuture<bool> yes) {
            // The page is tested again because the user may have left it while the question was
            // open.
            if (!yes.resultCount() || !yes.result() || !stillShown(page)) return done->finish();
            whenFinished(c,
                         askFactorReason(page, QStringLiteral("Restate"),
                                         QStringLiteral("The 25 figure was agreed at the morning meeting\u2026"),
                                         restateLead(lines), QStringLiteral("Why is this shift being restated?"),
                                         scheduler),
                         [=](QFuture<std::optional<QString>> r) {
                             const std::optional<QString> reason = r.resultCount() ? r.result() : std::nullopt;
                             if (!reason) return done->finish();
                             // Once the reason is given it is sent, page shown or not.
                             whenFinished(c, c->restate(machineFactorId, *reason, lines.first().shiftId),
                                          [=](QFuture<std::optional<Restated>> o) {
                                              const std::optional<Restated> outcome =
                                                  o.resultCount() ? o.result() : std::nullopt;
                                              // The outcome is sent through the error value, which
                                              // the panel shows as its notice until it is
                                              // dismissed. If the restatement gives no result,
                                              // nothing is set here.
                                              if (outcome) c->error.set(outcomeText(*outcome));
                                              done->finish();
                                          });
                         });
        });
    });
    return out;
}

}  // namespace qrd
