/*
 * Builds one text field per material stream and keeps the figures as typed text, which
 * plan_form::read parses again whenever they are needed. An edit runs refresh(), which marks the
 * fields, rewrites the total and decides whether the save button is enabled; save() relies on that
 * state. Saving sets saving_, which locks the controls until the controller's future answers, and
 * then either closes the form or keeps it open with the controller's error. The outcome leaves
 * through close(), which reports it at most once.
 */
#include "app/modules/logsheet/views/plan_form.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/forms/app_text_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/form_row.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/core/reactive/futures.h"
#include "app/core/typed_figure.h"
#include "app/modules/logsheet/views/form_answer.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/plan_card_host.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_views::plainLabel;

namespace plan_form {

std::optional<double> parse(const QString& text) { return typed_figure::read(text); }

// 1200.0 gives "1200", 12.5 gives "12.5" and 12.34 gives "12.3", with no thousands separator. The
// cast to qint64 keeps large whole numbers out of the exponent form that QString::number can use
// for a double.
QString numberText(std::optional<double> figure) {
    if (!figure || !(*figure > 0)) return {};
    if (*figure == std::floor(*figure)) return QString::number(qint64(*figure));
    return QString::number(*figure, 'f', 1);
}

// Blank text is a valid 0, so a stream can be left without a plan. Both problem cases carry a
// figure of 0, which lets total() add up the readings without looking at the problems: "500" and
// "abc" together total 500.
FieldReading read(const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    const auto v = parse(text);
    if (!v) return {0, text.trimmed() + QStringLiteral(" is not a figure.")};
    if (*v < 0) return {0, QStringLiteral("A plan cannot be below 0.")};
    return {*v, std::nullopt};
}

QString besideField(const FieldReading& r) { return r.problem ? *r.problem : Fmt::bcm(r.figure) + QStringLiteral(" BCM"); }

QString header(const QDate& day) { return QStringLiteral("Plan for ") + plan_card_host::dayLabel(day); }

// For both shifts the total is a whole day's, so 3000 reads as 1500 each shift. For a single shift
// it is already that shift's figure and is not halved.
QString totalSentence(PlanScope scope, double total) {
    const QString x = Fmt::bcm(total);
    switch (scope) {
        case PlanScope::both:
            return QStringLiteral("Total ") + x + QStringLiteral(" BCM for the day · ") + Fmt::bcm(total / 2) +
                   QStringLiteral(" each shift");
        case PlanScope::day: return QStringLiteral("Total ") + x + QStringLiteral(" BCM for the day shift");
        case PlanScope::night: return QStringLiteral("Total ") + x + QStringLiteral(" BCM for the night shift");
    }
    return {};
}

CapacityFacts CapacityFacts::of(LogsheetController& c) {
    CapacityFacts f;
    f.factors = c.monthFactorsRow();
    f.dayCapacity = c.dayCapacity();
    f.excavatorsToday = c.excavatorsToday();
    f.fromFleet = c.excavatorsFromFleet();
    return f;
}

// The capacity is the controller's figure, with the rate, hours and units printed beside it as its
// explanation: a dayCapacity of 6000 stands next to 100 × 20 h × 3. Unlike the card's line, this
// one uses the full day's hours and does not halve them. The two early returns must stay ahead of
// the lines that dereference the rate and the capacity.
QString capacitySentence(const CapacityFacts& f) {
    if (!f.factors || !f.factors->factors.bcmPerHour)
        return QStringLiteral("No rate is set for this site in any month, so there is no capacity figure to plan from.");
    if (!f.dayCapacity) return QStringLiteral("No loading unit at this site to plan for.");
    const SiteFactors& row = f.factors->factors;
    QString s = QStringLiteral("Capacity today ") + Fmt::bcm(*f.dayCapacity) + QStringLiteral(" = ") +
                Fmt::bcm(*row.bcmPerHour) + QStringLiteral(" × ") + Fmt::planHours(plan_card_host::productiveHours(row)) +
                QStringLiteral(" h × ") + QString::number(f.excavatorsToday) + QStringLiteral(" loading unit") +
                (f.excavatorsToday == 1 ? QString() : QStringLiteral("s"));
    if (f.fromFleet) s += QStringLiteral(" (the fleet; nothing paired yet)");
    if (f.factors->carried) s += QStringLiteral(" · ") + factors_lookup::monthLabel(f.factors->month()) + QStringLiteral(" figures");
    return s + u'.';
}

// A total of 0 can be saved only over a plan already filed, which is how a plan is emptied: with
// filed true the button is enabled, with filed false it is not. One field with a problem blocks
// the whole plan, since its reading would otherwise go out as 0.
bool saveEnabled(bool saving, bool hasStreams, double total, bool filed, bool anyProblem) {
    return !saving && hasStreams && !anyProblem && (total > 0 || filed);
}

}  // namespace plan_form

// The streams are read once here, and texts_ and fields_ are keyed by their ids, so the three must
// stay in step for the life of the form. The controller is held by reference and must outlive the
// form. The refresh() at the end has to come last, as it uses the scope row, the total and both
// buttons.
PlanForm::PlanForm(LogsheetController& controller, PlanScope scope, bool sheet, std::function<void(bool)> onClose,
                   QWidget* parent)
    : QWidget(parent), c_(controller), scope_(scope), sheet_(sheet), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("logsheet.plan.form"));
    streams_ = c_.planStreams();
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(sheet_ ? 16 : 20, 16, sheet_ ? 16 : 20, 16);
    v->setSpacing(0);

    auto* head = new QHBoxLayout;
    auto* title = plainLabel(plan_form::header(c_.window().day.date()), t.textTheme.titleMedium, t.scheme.onSurface, false);
    title->setObjectName(QStringLiteral("logsheet.plan.title"));
    head->addWidget(title, 1);
    auto* closeButton = new QToolButton;
    closeButton->setIcon(shellIcon(QStringLiteral("close"), 20, t.scheme.onSurfaceVariant));
    closeButton->setToolTip(QStringLiteral("Close"));
    closeButton->setAccessibleName(QStringLiteral("Close"));
    closeButton->setAutoRaise(true);
    closeButton->setObjectName(QStringLiteral("logsheet.plan.close"));
    connect(closeButton, &QToolButton::clicked, this, [this] { close(false); });
    head->addWidget(closeButton);
    v->addLayout(head);
    v->addSpacing(4);
    auto* guide = plainLabel(c_.siteCode() + QStringLiteral(" · BCM per stream. ") +
                                 plan_form::capacitySentence(plan_form::CapacityFacts::of(c_)),
                             t.textTheme.bodySmall, muted, true);
    guide->setObjectName(QStringLiteral("logsheet.plan.capacity"));
    v->addWidget(guide);
    v->addSpacing(14);

    AppSegmentedRow<PlanScope>::Params seg;
    seg.options = {PlanScope::both, PlanScope::day, PlanScope::night};
    seg.selected = scope_;
    seg.labelOf = [](const PlanScope& s) {
        switch (s) {
            case PlanScope::both: return QStringLiteral("Day and night");
            case PlanScope::day: return QStringLiteral("Day only");
            case PlanScope::night: return QStringLiteral("Night only");
        }
        return QString();
    };
    seg.onChanged = [this](const PlanScope& s) { changeScope(s); };
    scopeRow_ = new AppSegmentedRow<PlanScope>(seg);
    scopeRow_->setObjectName(QStringLiteral("logsheet.plan.scope"));
    v->addWidget(new FormRow(QStringLiteral("This plan covers"), scopeRow_));
    v->addSpacing(14);

    if (streams_.isEmpty()) {
        auto* none = plainLabel(QStringLiteral("No streams are set up for this site. Materials are managed in Settings."),
                                t.textTheme.bodyMedium, muted, true);
        none->setObjectName(QStringLiteral("logsheet.plan.no_streams"));
        v->addWidget(none);
        v->addStretch(1);
    } else {
        auto* list = new QWidget;
        auto* lv = new QVBoxLayout(list);
        lv->setContentsMargins(0, 0, 4, 0);
        lv->setSpacing(12);
        // A stream that is missing from these figures, or stands at 0, starts blank and shows the
        // hint.
        const PlannedStreams initial = initialFor(scope_);
        for (int i = 0; i < streams_.size(); ++i) {
            const Material& m = streams_[i];
            auto* text = new TextController(plan_form::numberText(initial.contains(m.id)
                                                                      ? std::optional<double>(initial.value(m.id))
                                                                      : std::nullopt),
                                            this);
            texts_.insert(m.id, text);
            AppTextField::Params p;
            p.label = m.name + QStringLiteral(" · ") + enumName(m.kind);
            p.controller = text;
            p.hint = QStringLiteral("0");
            p.keyboardType = KeyboardKind::decimal;
            // Enter moves on (or saves) by itself, below.
            p.textInputAction = InputAction::none;
            p.onChanged = [this](const QString&) { refresh(); };
            const bool last = i + 1 == streams_.size();
            // The next field is looked up when Enter is pressed, because it does not exist yet
            // while this handler is being made; save_ is built later too. On the last field Enter
            // acts like the save button and does nothing while that is disabled.
            p.onSubmitted = [this, i, last](const QString&) {
                if (last) {
                    if (save_->isEnabled()) save();
                } else if (auto* next = fields_.value(streams_[i + 1].id)) {
                    next->editor()->setFocus(Qt::TabFocusReason);
                }
            };
            auto* field = new AppTextField(p);
            field->setObjectName(QStringLiteral("logsheet.plan.") + m.id);
            fields_.insert(m.id, field);
            lv->addWidget(field);
        }
        lv->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("logsheet.plan.streams"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        // The stretch gives the list the spare height, so a long list scrolls while the title and
        // the buttons keep their place.
        v->addWidget(scroll, 1);
    }
    v->addSpacing(10);
    refused_ = plainLabel(QString(), t.textTheme.bodySmall, t.scheme.error, true);
    refused_->setObjectName(QStringLiteral("logsheet.plan.error"));
    refused_->hide();
    v->addWidget(refused_);
    v->addSpacing(4);
    auto* foot = new QHBoxLayout;
    foot->setSpacing(8);
    total_ = plainLabel(QString(), t.textTheme.bodySmall, muted, true);
    total_->setObjectName(QStringLiteral("logsheet.plan.total"));
    foot->addWidget(total_, 1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setProperty("variant", QStringLiteral("text"));
    cancel_->setObjectName(QStringLiteral("logsheet.plan.cancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { close(false); });
    foot->addWidget(cancel_);
    save_ = new QPushButton(QStringLiteral("Save plan"));
    save_->setObjectName(QStringLiteral("logsheet.plan.save"));
    if (sheet_) AppTheme::setRole(save_, "logsheetTall");  // over the theme's 44
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    foot->addWidget(save_);
    v->addLayout(foot);
    refresh();
}

// Tells a save still waiting for its answer that the form is gone. The callback holds its own
// share of the flag, so it can read it after the form is destroyed.
PlanForm::~PlanForm() { *alive_ = false; }

// With no streams there is no editor to name, so the save button stands in.
QWidget* PlanForm::firstField() const {
    if (streams_.isEmpty()) return save_;
    auto* f = fields_.value(streams_.first().id);
    return f ? f->editor() : nullptr;
}

// A filed plan of zeros only counts as none, and the defaults fill the fields instead. One figure
// above 0 is enough to take the filed plan whole, with no defaults mixed in for its other streams.
PlannedStreams PlanForm::initialFor(PlanScope scope) {
    const PlannedStreams filedUnder = c_.planFiledUnder(scope);
    const bool any = std::any_of(filedUnder.entries.begin(), filedUnder.entries.end(),
                                 [](const auto& e) { return e.second > 0; });
    return any ? filedUnder : c_.planDefaults(scope);
}

// Asks about the scope now selected, so the answer can change with changeScope(). As in
// initialFor(), a plan of zeros does not count.
bool PlanForm::filed() {
    const PlannedStreams under = c_.planFiledUnder(scope_);
    return std::any_of(under.entries.begin(), under.entries.end(), [](const auto& e) { return e.second > 0; });
}

double PlanForm::total() const {
    double sum = 0;
    for (const Material& m : streams_) sum += plan_form::read(texts_.value(m.id)->text()).figure;
    return sum;
}

void PlanForm::refresh() {
    bool problem = false;
    for (const Material& m : streams_) {
        const auto r = plan_form::read(texts_.value(m.id)->text());
        AppTextField* f = fields_.value(m.id);
        // The constructor stores a stream's text before its field, so a text may have no field
        // yet.
        if (!f) continue;
        if (r.problem) {
            problem = true;
            f->setSupporting(std::nullopt);
            f->setError(*r.problem);
        } else {
            f->setError(std::nullopt);
            f->setSupporting(plan_form::besideField(r));
        }
        f->setEnabled(!saving_);
    }
    // The foot is built after the fields, so while total_ is null there is nothing further to
    // update.
    if (!total_) return;
    total_->setText(plan_form::totalSentence(scope_, total()));
    scopeRow_->setEnabled(!saving_);
    cancel_->setEnabled(!saving_);
    save_->setEnabled(plan_form::saveEnabled(saving_, !streams_.isEmpty(), total(), filed(), problem));
}

// Switching replaces whatever was typed with the filed or default figures of the new scope. scope_
// is set before the texts, so a refresh() set off by a text change already words the total and
// asks filed() for the new scope.
void PlanForm::changeScope(PlanScope scope) {
    if (scope == scope_ || saving_) return;
    const PlannedStreams initial = initialFor(scope);
    scope_ = scope;
    scopeRow_->setSelected(scope);
    for (const Material& m : streams_)
        texts_.value(m.id)->setText(
            plan_form::numberText(initial.contains(m.id) ? std::optional<double>(initial.value(m.id)) : std::nullopt));
    refresh();
}

void PlanForm::save() {
    // The button's state doubles as the check of the figures, so a direct call or Enter follows
    // the same rules as a click.
    if (saving_ || !save_->isEnabled()) return;
    saving_ = true;
    // Run with saving_ set, this disables the fields, the scope row and both buttons, so what is
    // on screen stays what was sent.
    refresh();
    PlannedStreams figures;
    // Blank fields are sent as 0, not left out.
    for (const Material& m : streams_) figures.entries.append({m.id, plan_form::read(texts_.value(m.id)->text()).figure});
    auto alive = alive_;
    whenFinished(
        this, c_.savePlan(figures, scope_),
        [this, alive](QFuture<bool> f) {
            // The form can be destroyed during the wait, for instance after Escape, so the flag is
            // tested before any member is touched.
            if (!*alive) return;
            const bool ok = answeredTrue(f);
            saving_ = false;
            if (ok) {
                close(true);
                return;
            }
            // The controller has said why; the form keeps what was typed.
            if (const auto why = c_.error(); why && !why->isEmpty()) {
                refused_->setText(*why);
                refused_->show();
            }
            refresh();
        },
        QStringLiteral("plan form"));
}

// The close button, Cancel, Escape and a filed plan all end here. The first answer stands and
// later calls do nothing, so the surface is not dismissed twice.
void PlanForm::close(bool answer) {
    if (closed_) return;
    closed_ = true;
    if (onClose_) onClose_(answer);
}

// Returning without the base call leaves the event accepted, so Escape does not travel on to the
// parent widget.
void PlanForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace qrd
