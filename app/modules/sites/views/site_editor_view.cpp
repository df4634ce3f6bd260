/*
 * Builds the page for adding or editing a site, with its planning section. SiteEditorView copies
 * the controller's edited site into draft fields once. Inputs write to those fields, render()
 * derives the shift preview, planning texts and Save button from them, and save() turns them into
 * a Site for the controller. Controller signals and planning choices queue a render, while the
 * shift dropdowns render at once. SitePlanningSection shows the Params it is given and reports
 * presses through their callbacks; a missing callback makes its setting read-only. Widgets must be
 * built before the first render, and a requested scroll to the tanks waits for the first show.
 */
#include "app/modules/sites/views/site_editor_view.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/common/app_dialog.h"
#include "app/components/common/ledger.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/uuid.h"
#include "app/data/services/auth_service.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/views/site_breaks_panel.h"
#include "app/modules/sites/views/site_tanks_panel.h"
#include "app/modules/sites/views/site_view_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

const QString kGeometryText = QStringLiteral(
    "Every load captured here is filed against a shift computed from these two numbers. A site that runs 05:00 and "
    "these left at 06:00 would mis-bucket its first hour every day.");
// Closes both variants of the coal text, so the promise about saved figures reads the same for
// either unit.
const QString kCoalUnchanged =
    QStringLiteral("Changing this changes no saved figure; the Plan page only shows coal in the other unit.");

// Pads the hour to two digits with a zero, so 5 becomes "05:00" and 17 becomes "17:00".
QString hourText(int h) { return QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')); }

// Fills only the value and the label of a dropdown entry; the other fields stay unset.
template <class T>
DropdownOption<T> option(T value, const QString& label) {
    return DropdownOption<T>{value, std::nullopt, label, std::nullopt, std::nullopt};
}

// The mark before a planning value: a ticked circle in the strong ink for
// the chosen one, an empty circle in the muted ink for the others.
class PlanMark : public QWidget {
public:
    explicit PlanMark(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setOn(bool on) {
        // A repeated state returns early, so no repaint is queued when nothing changes.
        if (on == on_) return;
        on_ = on;
        update();
    }
    bool on() const { return on_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppThemeData& t = AppThemeContext::of(this);
        // The icon is rendered for the screen's pixel ratio but drawn into a 16 by 16 logical
        // square, which keeps it sharp on scaled displays. If no image comes back, the mark stays
        // blank and the layout keeps its space.
        const QImage icon =
            renderTintedIcon(on_ ? QStringLiteral("assets/icons/ui/check_circle.svg")
                                 : QStringLiteral("assets/icons/ui/radio_off.svg"),
                             16, on_ ? t.colors.ink : t.scheme.onSurfaceVariant, devicePixelRatioF());
        if (icon.isNull()) return;
        QPainter p(this);
        p.drawImage(QRectF(0, 0, 16, 16), icon);
    }

private:
    bool on_ = false;
};

}  // namespace

// ---- the planning block ----

class SitePlanningSection::_Setting : public QWidget {
public:
    // One selectable value. The value is an enum cast to int, and it comes back unchanged through
    // the callback; name only goes into object names, segment is the text on the button, and title
    // and text are shown beside and under the mark.
    struct Choice {
        int value;
        QString name;
        QString segment;
        QString title;
        QString text;
    };

    // Builds the segmented row, then a mark, a title and a text per choice, and leaves the first
    // colouring to update(). Whether onChanged is set decides editable_, which is fixed from then
    // on; this is why place() replaces the whole widget when permission changes.
    _Setting(const QString& key, const QString& label, QList<Choice> choices, int chosen,
             std::function<void(int)> onChanged, QWidget* parent)
        : QWidget(parent), key_(key), choices_(std::move(choices)), editable_(bool(onChanged)) {
        setObjectName(key + QStringLiteral(".setting"));
        const AppThemeData& t = AppThemeContext::of(parent);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        QList<int> values;
        // The parameter was moved into choices_ by the initialiser list, so from here on only the
        // member holds the values.
        for (const Choice& c : choices_) values.append(c.value);
        // The label function captures its own copy of the list, so it does not depend on this
        // object's members when the row calls it.
        const QList<Choice> named = choices_;
        segments_ = new AppSegmentedRow<int>({.options = values,
                                              .selected = chosen,
                                              .labelOf = [named](const int& v) {
                                                  for (const Choice& c : named)
                                                      if (c.value == v) return c.segment;
                                                  return QString();
                                              },
                                              .onChanged = onChanged});
        segments_->setObjectName(key);
        // Without a callback the row still shows the chosen value but takes no input.
        segments_->setEnabled(editable_);
        column->addWidget(new FormRow(label, segments_));
        for (const Choice& c : choices_) {
            auto* head = new QHBoxLayout;
            head->setSpacing(6);
            auto* mark = new PlanMark(this);
            TextStyle bold = t.textTheme.bodyMedium;
            bold.weight = 700;
            QLabel* title = site_parts::label(this, c.title, bold, t.scheme.onSurface, key + QStringLiteral(".title.") + c.name);
            head->addWidget(mark, 0, Qt::AlignVCenter);
            head->addWidget(title, 1);
            column->addLayout(head);
            QLabel* text = site_parts::label(this, c.text, t.textTheme.bodySmall, t.scheme.onSurface,
                                             key + QStringLiteral(".text.") + c.name);
            auto* indented = new QHBoxLayout;
            // The 22 pixels are the 16 of the mark plus the 6 of spacing in the line above, so the
            // text starts exactly under the title.
            indented->setContentsMargins(22, 0, 0, 0);
            indented->addWidget(text);
            column->addLayout(indented);
            marks_.append(mark);
            titles_.append(title);
            texts_.append(text);
        }
        chosen_ = chosen + 1;  // differs: update() marks every value
        update(chosen, choices_);
    }

    bool editable() const { return editable_; }

    // The chosen value and the values' texts, in place.
    void update(int chosen, const QList<Choice>& choices) {
        const AppThemeData& t = AppThemeContext::of(this);
        // Texts are matched by position, so callers must pass the choices in the order used at
        // construction; the bounds on both lists make a shorter list harmless. Only the text is
        // taken from the argument, while values and names stay those in choices_.
        for (int i = 0; i < choices.size() && i < texts_.size(); ++i) {
            if (texts_[i]->text() != choices[i].text) texts_[i]->setText(choices[i].text);
        }
        // This test comes after the texts on purpose: a new density changes the coal text although
        // the chosen unit stays the same. Only the marks and colours depend on the choice.
        if (chosen == chosen_) return;
        chosen_ = chosen;
        segments_->setSelected(chosen);
        for (int i = 0; i < choices_.size(); ++i) {
            const bool on = choices_[i].value == chosen;
            marks_[i]->setOn(on);
            // The object name carries the state: the chosen mark's name ends in ".on" and the
            // others lack it. A lookup by name must therefore expect it to change with the
            // selection.
            marks_[i]->setObjectName(key_ + QStringLiteral(".mark.") + choices_[i].name +
                                     (on ? QStringLiteral(".on") : QString()));
            const QColor ink = on ? t.scheme.onSurface : t.scheme.onSurfaceVariant;
            TextStyle bold = t.textTheme.bodyMedium;
            bold.weight = 700;
            AppTheme::styleText(titles_[i], bold, ink);
            AppTheme::styleText(texts_[i], site_parts::inkless(t.textTheme.bodySmall), ink);
        }
    }

private:
    QString key_;
    QList<Choice> choices_;
    bool editable_;
    int chosen_ = -1;
    AppSegmentedRow<int>* segments_;
    // These three lists run parallel to choices_: index i in each belongs to choices_[i]. The
    // constructor fills them together, and update() relies on their equal length.
    QList<PlanMark*> marks_;
    QList<QLabel*> titles_;
    QList<QLabel*> texts_;
};

// Without a density, the phrase names only where it is set; with one, the formatted figure comes
// first.
QString SitePlanningSection::densityPart(const std::optional<double>& density) {
    if (!density) return QStringLiteral("set in Month factors");
    return Fmt::planHours(*density) + QStringLiteral(" t per BCM this month, set in Month factors");
}

// The density matters only in the tonnes variant. The BCM text ignores it, because no conversion
// takes place there.
QString SitePlanningSection::coalText(PlanCoalUnit unit, const std::optional<double>& density) {
    if (unit == PlanCoalUnit::tonnes)
        return QStringLiteral("Planners type coal in tonnes. QRD converts with the month's coal density (") +
               densityPart(density) +
               QStringLiteral(") and keeps BCM underneath, so the Logsheet, dashboards and reports compare coal plan "
                              "and actual like for like. ") +
               kCoalUnchanged;
    return QStringLiteral("Coal is typed in BCM like every other stream; no conversion. ") + kCoalUnchanged;
}

QString SitePlanningSection::recoveryText(PlanRecovery recovery) {
    if (recovery == PlanRecovery::keep)
        return QStringLiteral(
            "Days keep the figures that were planned. The Tracker's Month tab (Pace to target) shows how far behind "
            "each stream is and the rate needed on each remaining planned day to reach the month target.");
    return QStringLiteral(
        "The Plan page offers to share what is behind over the remaining planned days, so the month still reaches "
        "its target. Days already signed on the Logsheet are never changed; nothing changes until someone presses "
        "Re-spread and saves.");
}

// Creates the fixed parts, then calls place(), which needs readOnly_ and settings_ to exist
// already. The two settings themselves are made in place(), so the constructor and setParams()
// share one path.
SitePlanningSection::SitePlanningSection(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
    setObjectName(QStringLiteral("site.planning"));
    const AppThemeData& t = AppThemeContext::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(site_parts::label(this, QStringLiteral("Planning"), t.textTheme.titleMedium, t.scheme.onSurface,
                                        QStringLiteral("site.planning.title")));
    column->addWidget(site_parts::label(this, QStringLiteral("How this site's month is planned on the Plan page."),
                                        t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                                        QStringLiteral("site.planning.line")));
    readOnly_ = site_parts::label(this, kReadOnly, t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                                  QStringLiteral("site.planning.read_only"));
    column->addWidget(readOnly_);
    settings_ = new QVBoxLayout;
    settings_->setSpacing(16);
    column->addLayout(settings_);
    place();
}

void SitePlanningSection::setParams(Params params) {
    params_ = std::move(params);
    place();
}

// Brings the widgets in line with params_. A setting is rebuilt only when its editability flips;
// otherwise it is updated in place, so ordinary renders keep the same widgets and their focus.
void SitePlanningSection::place() {
    const QList<_Setting::Choice> coal{
        {int(PlanCoalUnit::tonnes), enumName(PlanCoalUnit::tonnes), QStringLiteral("Tonnes"), QStringLiteral("Tonnes"),
         coalText(PlanCoalUnit::tonnes, params_.density)},
        {int(PlanCoalUnit::bcm), enumName(PlanCoalUnit::bcm), QStringLiteral("BCM"), QStringLiteral("BCM"),
         coalText(PlanCoalUnit::bcm, params_.density)},
    };
    const QList<_Setting::Choice> recovery{
        {int(PlanRecovery::keep), enumName(PlanRecovery::keep), QStringLiteral("Keep"),
         QStringLiteral("Keep the plan as agreed"), recoveryText(PlanRecovery::keep)},
        {int(PlanRecovery::respread), enumName(PlanRecovery::respread), QStringLiteral("Re-spread"),
         QStringLiteral("Re-spread the shortfall"), recoveryText(PlanRecovery::respread)},
    };
    const bool coalEditable = bool(params_.onCoalUnit);
    const bool recoveryEditable = bool(params_.onRecovery);
    // Deletion is immediate, so place() must not run from inside a press on this same row. The
    // editor's callbacks queue their render for that reason to hold.
    if (coal_ && coal_->editable() != coalEditable) {
        delete coal_;
        coal_ = nullptr;
    }
    if (recovery_ && recovery_->editable() != recoveryEditable) {
        delete recovery_;
        recovery_ = nullptr;
    }
    if (!coal_) {
        std::function<void(int)> on;
        // The callback is looked up in params_ at the moment of the press rather than captured, so
        // callbacks replaced by a later setParams() take effect without rebuilding the row.
        if (coalEditable) on = [this](int v) {
            if (params_.onCoalUnit) params_.onCoalUnit(PlanCoalUnit(v));
        };
        coal_ = new _Setting(QStringLiteral("site.plan_coal_unit"), QStringLiteral("Coal planned in"), coal,
                             int(params_.coalUnit), on, this);
        // Inserted at index 0 so that coal stays above recovery even when only coal is rebuilt and
        // recovery is already in the layout. Recovery can simply be appended.
        settings_->insertWidget(0, coal_);
    }
    if (!recovery_) {
        std::function<void(int)> on;
        if (recoveryEditable) on = [this](int v) {
            if (params_.onRecovery) params_.onRecovery(PlanRecovery(v));
        };
        recovery_ = new _Setting(QStringLiteral("site.plan_recovery"), QStringLiteral("When a stream falls behind"),
                                 recovery, int(params_.recovery), on, this);
        settings_->addWidget(recovery_);
    }
    // For a setting just created these calls change nothing, since it was built from the same
    // values; for a kept one they carry the new choice and texts.
    coal_->update(int(params_.coalUnit), coal);
    recovery_->update(int(params_.recovery), recovery);
    // The read-only line appears only if neither setting can be changed; one callback is enough to
    // hide it.
    const bool readOnly = !coalEditable && !recoveryEditable;
    // isVisibleTo() asks whether the line would show once this section is shown, so the comparison
    // also holds before the page is on screen, when isVisible() would be false for everything.
    if (readOnly_->isVisibleTo(this) != readOnly) readOnly_->setVisible(readOnly);
}

// Looks a setting up by the same key its constructor received; an unknown key gives null. The
// pointer is only good until place() next replaces that setting.
QWidget* SitePlanningSection::setting(const QString& key) const {
    if (key == QLatin1String("site.plan_coal_unit")) return coal_;
    if (key == QLatin1String("site.plan_recovery")) return recovery_;
    return nullptr;
}

// ---- the page ----

const QStringList& SiteEditorView::timezones() {
    static const QStringList zones{QStringLiteral("Africa/Johannesburg"), QStringLiteral("Africa/Maputo"),
                                   QStringLiteral("Africa/Gaborone"),     QStringLiteral("Africa/Windhoek"),
                                   QStringLiteral("Africa/Harare"),       QStringLiteral("UTC")};
    return zones;
}

// The order matters: the draft fields are filled first because build() reads them for the
// dropdowns' initial values, and build() precedes render(), which writes to the widgets it made.
// Tab order comes last, since render() may replace the planning settings.
SiteEditorView::SiteEditorView(SitesController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent), controller_(controller), auth_(auth), workers_(Scheduler::system(), QStringLiteral("site editor")) {
    setObjectName(QStringLiteral("site.editor"));
    // Taken once: later changes of the controller's pit do not reach an open editor.
    existing_ = controller_.editing();
    focusTanks_ = controller_.focus() == QStringLiteral("tanks");
    if (focusTanks_) {
        // Unfinished from the start: the scroll waits for the page to be shown.
        scrolling_ = std::make_shared<QPromise<void>>();
        scrolling_->start();
        scrolled_ = scrolling_->future();
    }
    // The focus request is used up here, so an editor opened later does not scroll to the tanks
    // again unless it is asked to.
    controller_.focus.set(std::nullopt);
    if (existing_) {
        codeText_.setText(existing_->code);
        nameText_.setText(existing_->name);
        startHour_ = int(existing_->dayStartHour);
        hours_ = int(existing_->shiftHours);
        const QString zone = existing_->timezone.value_or(QString()).trimmed();
        // A timezone that is missing or consists only of spaces falls back to the default;
        // otherwise the stored text is taken as it is.
        timezone_ = zone.isEmpty() ? kDefaultTimezone : *existing_->timezone;
        // Both planning fields may be unset, and they are copied that way; render() supplies what
        // is displayed in that case.
        coalUnit_ = existing_->planCoalUnit;
        recovery_ = existing_->planRecovery;
    }
    build();
    workers_.everAll({controller_.saving.signal(), controller_.factors.signal(), controller_.sites.signal()},
                     [this] { scheduleRender(); });
    render();
    orderTabs();
}

SiteEditorView::~SiteEditorView() = default;

// Adds one named, margin-free section to the page column and records it in blocks_ in page order.
// Its layout is always a QVBoxLayout, which the unchecked casts in build() depend on.
QWidget* SiteEditorView::block(const QString& key, QVBoxLayout* column, int spacing) {
    auto* w = new QWidget;
    w->setObjectName(key);
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    column->addWidget(w);
    blocks_.append(w);
    return w;
}

void SiteEditorView::build() {
    const AppThemeData& t = AppThemeContext::of(this);
    // Works only for parts made by block(), because the static_cast does not check the layout's
    // type.
    auto add = [](QWidget* part, QWidget* child) { static_cast<QVBoxLayout*>(part->layout())->addWidget(child); };

    scroll_ = site_parts::pageScroll(this);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("site.editor.body"));
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(20, 20, 20, 24);
    auto* page = new QWidget(body);
    page->setObjectName(QStringLiteral("site.editor.column"));
    page->setMaximumWidth(kMaxWidth);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    centre->addStretch(1);
    // With stretches of 1, 100 and 1 the page takes nearly the whole width until it reaches
    // kMaxWidth; beyond that the two side stretches share the rest equally and keep it centred.
    centre->addWidget(page, 100);
    centre->addStretch(1);

    // 1. The title.
    QWidget* head = block(QStringLiteral("site.head"), column);
    TextStyle titleStyle = t.textTheme.titleLarge;
    titleStyle.weight = 700;
    title_ = site_parts::label(head, isNew() ? QStringLiteral("Add a site") : QStringLiteral("Edit ") + existing_->code,
                               titleStyle, t.scheme.onSurface, QStringLiteral("site.title"));
    add(head, title_);

    // 2. The code and the name.
    QWidget* identity = block(QStringLiteral("site.identity"), column);
    auto* names = new QHBoxLayout;
    names->setSpacing(12);
    // The field is bound to codeText_, so _validate() and draftSite() read that object and need
    // not ask the widget.
    code_ = new AppTextField({.label = QStringLiteral("Code"),
                              .controller = &codeText_,
                              .icon = FieldIcon::tag,
                              .textInputAction = InputAction::next},
                             identity);
    code_->setObjectName(QStringLiteral("site.code"));
    code_->setFixedWidth(180);
    name_ = new AppTextField({.label = QStringLiteral("Name"), .controller = &nameText_, .textInputAction = InputAction::next},
                             identity);
    name_->setObjectName(QStringLiteral("site.name"));
    names->addWidget(code_, 0, Qt::AlignTop);
    names->addWidget(name_, 1, Qt::AlignTop);
    static_cast<QVBoxLayout*>(identity->layout())->addLayout(names);

    // 3. What the shift geometry decides.
    QWidget* geometry = block(QStringLiteral("site.geometry"), column);
    add(geometry, makeDivider());
    add(geometry, site_parts::label(geometry, QStringLiteral("Shift geometry"), t.textTheme.titleMedium,
                                    t.scheme.onSurface, QStringLiteral("site.geometry.title")));
    add(geometry, site_parts::label(geometry, kGeometryText, t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                                    QStringLiteral("site.geometry.line")));

    // 4. The day start and the shift length.
    QWidget* choices = block(QStringLiteral("site.shift_choices"), column);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    SearchableDropdown<int>::Params day;
    for (int h = 0; h < 24; ++h) day.options.append(option(h, hourText(h)));
    day.value = startHour_;
    day.label = QStringLiteral("Day shift starts");
    day.icon = FieldIcon::schedule;
    // Renders at once instead of queueing, so the preview follows the choice immediately. Nothing
    // that render() may replace belongs to this dropdown.
    day.onChanged = [this](const int& h) {
        startHour_ = h;
        render();
    };
    dayStart_ = new SearchableDropdown<int>(std::move(day), choices);
    dayStart_->setObjectName(QStringLiteral("site.day_start"));
    SearchableDropdown<int>::Params length;
    for (int h : {8, 10, 11, 12}) length.options.append(option(h, QString::number(h) + QStringLiteral(" hours")));
    length.value = hours_;
    length.label = QStringLiteral("Shift length");
    length.icon = FieldIcon::hourglass;
    length.onChanged = [this](const int& h) {
        hours_ = h;
        render();
    };
    shiftHours_ = new SearchableDropdown<int>(std::move(length), choices);
    shiftHours_->setObjectName(QStringLiteral("site.shift_hours"));
    pair->addWidget(dayStart_, 1);
    pair->addWidget(shiftHours_, 1);
    static_cast<QVBoxLayout*>(choices->layout())->addLayout(pair);

    // 5. The preview of both shifts.
    QWidget* previewBlock = block(QStringLiteral("site.preview_block"), column, 4);
    preview_ = site_parts::label(previewBlock, QString(), t.text.bodyFigure, t.scheme.onSurfaceVariant,
                                 QStringLiteral("site.preview"));
    derivation_ = site_parts::label(previewBlock, QString(), t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                                    QStringLiteral("site.derivation"));
    add(previewBlock, preview_);
    add(previewBlock, derivation_);

    // 6. The timezone; one stored outside the six stays chosen until another is.
    QWidget* zone = block(QStringLiteral("site.timezone_block"), column);
    SearchableDropdown<QString>::Params zones;
    for (const QString& z : timezones()) zones.options.append(option(z, z));
    if (!timezones().contains(timezone_)) zones.options.append(option(timezone_, timezone_));
    zones.value = timezone_;
    zones.label = QStringLiteral("Timezone");
    zones.icon = FieldIcon::publicGlobe;
    // No render is needed here: the timezone feeds neither the preview nor the planning texts and
    // is read again only by draftSite().
    zones.onChanged = [this](const QString& z) { timezone_ = z; };
    timezoneChoice_ = new SearchableDropdown<QString>(std::move(zones), zone);
    timezoneChoice_->setObjectName(QStringLiteral("site.timezone"));
    add(zone, timezoneChoice_);

    // 7. The planning block.
    QWidget* plan = block(QStringLiteral("site.planning_block"), column, 14);
    add(plan, makeDivider());
    // Empty Params mean no callbacks, so the section starts read-only; the first render() passes
    // the real values and, if allowed, the callbacks.
    planning_ = new SitePlanningSection({}, plan);
    add(plan, planning_);

    // 8. The breaks and the tanks of a pit that exists.
    if (existing_) {
        QWidget* panels = block(QStringLiteral("site.panels"), column, 18);
        add(panels, makeDivider());
        breaks_ = new SiteBreaksPanel(controller_, *existing_, panels);
        add(panels, breaks_);
        add(panels, makeDivider());
        tanks_ = new SiteTanksPanel(controller_, *existing_, panels);
        add(panels, tanks_);
        // The panels keep this callback, so it holds a guarded pointer and does nothing once the
        // view is gone. It renews the tab order whenever a panel reports that its parts have
        // changed.
        QPointer<SiteEditorView> self(this);
        auto reorder = [self] {
            if (self) self->orderTabs();
        };
        breaks_->setOnParts(reorder);
        tanks_->setOnParts(reorder);
    }

    // 9. The error.
    QWidget* problem = block(QStringLiteral("site.error_block"), column);
    error_ = site_parts::label(problem, QString(), t.textTheme.bodyMedium, t.colors.danger, QStringLiteral("site.error"));
    add(problem, error_);
    // The whole block is hidden, not just the label, so an empty error leaves no extra gap in the
    // column. setError() shows and hides this same parent.
    problem->hide();

    // 10. The footer.
    QWidget* footer = block(QStringLiteral("site.footer"), column);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), footer);
    cancel_->setObjectName(QStringLiteral("site.cancel"));
    styleActionButton(cancel_, DialogActionStyle::text);
    save_ = new QPushButton(footer);
    save_->setObjectName(QStringLiteral("site.save"));
    for (QPushButton* b : {cancel_, save_}) {
        b->setAutoDefault(false);
        site_parts::pressOnEnter(b);
        actions->addWidget(b);
    }
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    static_cast<QVBoxLayout*>(footer->layout())->addLayout(actions);
    column->addStretch(1);

    scroll_->setWidget(body);
    // Must follow setWidget(), because QScrollArea turns the background fill of its widget on
    // there. Clearing it earlier would be undone and the page would paint its own background.
    body->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
}

bool SiteEditorView::mayChange() const {
    // A new site has no id to check, so the general permission decides; an existing one is checked
    // for that particular site.
    return isNew() ? controller_.canManage() : controller_.canManageAt(existing_->id);
}

std::optional<double> SiteEditorView::density() const {
    if (isNew()) return std::nullopt;
    const QDate today = controller_.now().date();
    // Asks for the factors in force at midnight on the first of the current month, so on 17 March
    // it looks up 1 March 00:00. A new site has no density at all, whereas an existing one without
    // factors gets the default.
    const auto inForce = controller_.effectiveAt(existing_->id, QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    return inForce ? inForce->factors.coalDensity : SitesController::kDefaultDensity;
}

SiteShifts SiteEditorView::_preview() const { return SiteShifts(startHour_, hours_); }

// Merges bursts: the first call queues a render and sets pending_, and further calls return until
// render() clears it. Three signals arriving before the event loop runs again thus cause one
// render.
void SiteEditorView::scheduleRender() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

void SiteEditorView::renderNow() { render(); }

// Recomputes everything shown from the draft fields and the controller. It can run at any time
// after build(), and it writes text and enabled states only where they differ, so repeated calls
// are cheap. Clearing pending_ first lets a change made during the render queue another one.
void SiteEditorView::render() {
    pending_ = false;
    const SiteShiftLabels labels = _preview().labels();
    const QString preview = QStringLiteral("Day ") + labels.dayLabel + QStringLiteral("   Night ") + labels.nightLabel;
    if (preview_->text() != preview) preview_->setText(preview);
    if (derivation_->text() != labels.derivation) derivation_->setText(labels.derivation);

    const bool may = mayChange();
    SitePlanningSection::Params plan;
    // The fallbacks are for display only. coalUnit_ and recovery_ stay unset until the user picks
    // a value, so saving an untouched site does not write a choice nobody made.
    plan.coalUnit = coalUnit_.value_or(PlanCoalUnit::tonnes);
    plan.recovery = recovery_.value_or(PlanRecovery::keep);
    plan.density = density();
    // Without permission the callbacks stay empty, which is what switches the planning section to
    // read-only.
    if (may) {
        QPointer<SiteEditorView> self(this);
        plan.onCoalUnit = [self](PlanCoalUnit u) {
            if (!self) return;
            self->coalUnit_ = u;
            // Queued rather than direct: a render can delete the planning setting whose row is
            // still handling this press.
            self->scheduleRender();
        };
        plan.onRecovery = [self](PlanRecovery r) {
            if (!self) return;
            self->recovery_ = r;
            self->scheduleRender();
        };
    }
    // Read before setParams(), which changes it. Both callbacks are set or left out together, so
    // coal's state stands for both settings; when it flips, both widgets were replaced and the tab
    // order has to be rebuilt.
    const bool wasEditable = planning_->coalEditable();
    planning_->setParams(std::move(plan));
    if (wasEditable != may) orderTabs();

    const bool saving = controller_.saving();
    const QString label = saving ? QStringLiteral("Saving...")
                                 : isNew() ? QStringLiteral("Add site") : QStringLiteral("Save changes");
    if (save_->text() != label) save_->setText(label);
    // The button also serves as the guard for save(), which refuses to run while it is disabled.
    const bool enabled = !saving && may;
    if (save_->isEnabled() != enabled) save_->setEnabled(enabled);
}

void SiteEditorView::setError(const std::optional<QString>& error) {
    const QString text = error.value_or(QString());
    if (error_->text() != text) error_->setText(text);
    QWidget* holder = error_->parentWidget();
    // Acts only when visibility and text disagree. A hidden block with new text gives false ==
    // false, so it is shown; a visible block that still has text gives true == false and is left
    // alone.
    if (holder->isVisibleTo(this) == text.isEmpty()) holder->setVisible(!text.isEmpty());
}

// Reports one problem at a time, the code before the name. Spaces alone count as empty, matching
// the trimming in draftSite().
std::optional<QString> SiteEditorView::_validate() const {
    if (codeText_.text().trimmed().isEmpty()) return kCodeMissing;
    if (nameText_.text().trimmed().isEmpty()) return kNameMissing;
    return std::nullopt;
}

// Builds the Site to be saved. Values this page does not edit, such as isActive,
// chargeWholePitStops and updatedAt, are carried over from the existing site, because leaving them
// out would reset them. freshId is used only for a new site.
Site SiteEditorView::draftSite(const QString& freshId) const {
    Site site;
    site.id = existing_ ? existing_->id : freshId;
    if (existing_) site.orgId = existing_->orgId;
    else if (auth_ && auth_->user()) site.orgId = auth_->user()->orgId.value_or(QString()).trimmed();
    // The code is stored trimmed and in capitals, so " ab1 " becomes "AB1"; the name keeps its
    // case.
    site.code = codeText_.text().trimmed().toUpper();
    site.name = nameText_.text().trimmed();
    site.timezone = timezone_;
    site.dayStartHour = startHour_;
    site.shiftHours = hours_;
    site.isActive = existing_ ? existing_->isActive : true;
    site.chargeWholePitStops = existing_ ? existing_->chargeWholePitStops : std::nullopt;
    site.planCoalUnit = coalUnit_;
    site.planRecovery = recovery_;
    site.updatedAt = existing_ ? existing_->updatedAt : std::nullopt;
    return site;
}

void SiteEditorView::save() {
    // A second press during a running save is ignored, and so is a call made while the button is
    // disabled for lack of permission.
    if (controller_.saving() || !save_->isEnabled()) return;
    if (auto problem = _validate()) {
        setError(problem);
        return;
    }
    const Site site = draftSite(uuid::uuidV4());
    if (site.orgId.isEmpty()) {
        setError(kNoOrganisation);
        return;
    }
    // An earlier message is cleared only after all checks have passed. lastSave_ is replaced
    // below, so an attempt rejected above leaves the previous future in place.
    setError(std::nullopt);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    lastSave_ = promise->future();
    QPointer<SiteEditorView> self(this);
    const QFuture<bool> saved = controller_.save(site);
    // Shows the saving state straight away instead of waiting for the queued render.
    render();
    whenFinished(
        this, saved,
        [self, promise](QFuture<bool> f) {
            // A future that was cancelled or ended without a result counts as a failure; the count
            // is checked first because result() may not be called when there is none.
            const bool ok = f.isValid() && f.resultCount() > 0 && f.result();
            if (self) {
                if (ok) self->controller_.closeEditor();
                else self->setError(self->controller_.error());
            }
            // The callback owns a share of the promise, so it can be finished even if the view no
            // longer exists, and on failure as well as on success.
            promise->finish();
        },
        QStringLiteral("site editor save"));
}

// Leaves without saving. The page's draft fields reach the controller only through save(), so what
// was typed in them is dropped.
void SiteEditorView::cancel() { controller_.closeEditor(); }

QList<QWidget*> SiteEditorView::tabWalk() const { return site_parts::tabWalk(const_cast<SiteEditorView*>(this)); }

void SiteEditorView::orderTabs() { site_parts::orderTabs(this); }

void SiteEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show sets the focus or scrolls; hiding the page and showing it again leaves
    // the user's place alone.
    if (shown_) return;
    shown_ = true;
    QPointer<SiteEditorView> self(this);
    // After the shell has placed the page and settled its own focus.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        if (self->focusTanks_ && self->tanks_) {
            self->scrollToTanks();
            return;
        }
        // Reached with a promise when the tanks were requested but there is no panel, as for a new
        // site. Finishing it keeps anyone waiting on scrolled_ from waiting for ever.
        if (self->scrolling_) self->scrolling_->finish();
        if (self->code_->editor()) self->code_->editor()->setFocus(Qt::TabFocusReason);
    });
}

void SiteEditorView::scrollToTanks() {
    // The first call takes over the promise made in the constructor, so a future already handed
    // out through scrolled_ is the one that finishes. Later calls find it gone and start a new
    // one.
    std::shared_ptr<QPromise<void>> promise = std::exchange(scrolling_, nullptr);
    if (!promise || promise->future().isFinished()) {
        promise = std::make_shared<QPromise<void>>();
        promise->start();
    }
    scrolled_ = promise->future();
    // With no panel or no visible page there is nothing to scroll, so the promise finishes at
    // once.
    if (!isVisible() || !tanks_) return promise->finish();
    // The page's layout settled first, so the panel stands where it will be
    // drawn (a layout still pending would move it after the scroll).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar* bar = scroll_->verticalScrollBar();
    // Measured against the scrolled widget, so the current scroll position does not matter. With a
    // top of 900 the target is 884; if the bar ends at 700 it becomes 700, and a top of 10 gives
    // -6, which is raised to the bar's minimum.
    const int top = tanks_->mapTo(scroll_->widget(), QPoint(0, 0)).y();
    // The panel's head at the top of the view, or as far as the page goes.
    const int target = std::clamp(top - 16, bar->minimum(), bar->maximum());
    auto* move = new QPropertyAnimation(bar, "value", this);
    move->setDuration(300);
    move->setStartValue(bar->value());
    move->setEndValue(target);
    move->setEasingCurve(QEasingCurve::OutCubic);
    connect(move, &QPropertyAnimation::finished, this, [promise] { promise->finish(); });
    // An animation stopped early or deleted emits no finished signal, so its destruction completes
    // the promise instead. After a normal run both signals arrive, and the check lets the second
    // pass without effect.
    connect(move, &QObject::destroyed, this, [promise] {
        if (!promise->future().isFinished()) promise->finish();
    });
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

void SiteEditorView::keyPressEvent(QKeyEvent* event) {
    // Escape gets here only if the focused child did not accept it. Accepting it keeps it from
    // travelling on to a parent widget, which might act on it too; other keys take the default
    // route.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qrd
