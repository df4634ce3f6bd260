/*
 * Lets the user choose the hour of an hourly report and which diggers it counts, and shows the
 * result as controls, chips and filter tags. Picks, steps and taps go to the controller, and the
 * widgets then redraw from what the controller holds, so a choice it did not keep does not stay on
 * screen. One shared object works out the report and its message text whenever an input changes,
 * then raises a serial that the chips and the tags watch. The functions at the top hold the rules
 * and touch no widget. The controller and the shared object are held by reference, so both must
 * outlive the widgets.
 */
#include "app/modules/reports/views/hourly_report_controls.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/components/cards/step_button.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/form_rules.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/icons/app_icons.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/modules/reports/hourly_report_text.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"
#include "app/theme/painting.h"

namespace qrd::hourly_report_controls {

QDateTime landOn(const ShiftSpec& spec, const QDateTime& defaultHour, QDate day, ShiftKind kind) {
    // The shift is looked up from the moment the production day starts, not from midnight, so that
    // a day starting at 06:00, say, is not taken for the one before.
    const TimeRange shift = spec.shiftOf(ShiftSpec::localAt(day, spec.dayStartHour()), shiftTypeOf(kind));
    // The end is exclusive: with a shift from 06:00 to 18:00, a default hour of 17:00 is kept,
    // while 18:00 belongs to the next shift and the pick lands on 06:00.
    if (shift.start <= defaultHour && defaultHour < shift.end) return defaultHour;
    return shift.start;
}

QString span(const QDateTime& hour) {
    const QDateTime local = hour.toLocalTime();
    // The end is an hour of elapsed time later and carries no date, so 23:00 reads "23:00 -
    // 00:00".
    return local.toString(QStringLiteral("HH:mm")) + QStringLiteral(" - ") +
           local.addSecs(3600).toString(QStringLiteral("HH:mm"));
}

int dateWidth(int available) {
    if (available >= kNarrowBelow) return 208;
    // The 164 px are the shift group's 152 and the 12 px gap, so date and shift fill one row: at
    // 365 px the date takes 201, and 201 + 12 + 152 = 365. From 372 px up the upper bound of 208
    // holds. Under 360 px the lower bound of 196 holds, and the two no longer fit side by side.
    return std::clamp(available - 164, 196, 208);
}

// The second test matters only for no digger counted and one dropped: the sum is 1, yet the chip
// must show so that it can be restored. One counted and none dropped gives false.
bool showsDiggers(int counted, int dropped) { return counted + dropped >= 2 || dropped > 0; }

QStringList filterTags(const ShiftWindow& window, const QDateTime& hour, const std::optional<HourlyReport>& report,
                       int dropped) {
    // The month names are fixed in English, so the tag does not change with the system's locale.
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate day = window.day.date();
    // QDate counts months from 1 and the array from 0, so February, month 2, reads index 1. The
    // window's day must be a valid date, as month() gives 0 for an invalid one.
    QStringList tags{QString::number(day.day()) + u' ' + QLatin1String(months[size_t(day.month() - 1)]),
                     window.kind == ShiftKind::day ? QStringLiteral("Day") : QStringLiteral("Night"), span(hour)};
    if (report) {
        const int n = int(report->diggers.size());
        if (showsDiggers(n, dropped)) {
            // The total is counted plus dropped, because the report's own list holds only the
            // counted ones: 3 counted and 2 dropped read "3 of 5 diggers", 5 and none read "5
            // diggers".
            tags << (dropped == 0 ? QStringLiteral("%1 diggers").arg(n)
                                  : QStringLiteral("%1 of %2 diggers").arg(n).arg(n + dropped));
        }
    }
    return tags;
}

QList<DiggerChip> chips(const std::optional<HourlyReport>& report, const QList<Machine>& machines,
                        const QStringList& dropped) {
    // Without a report no chip shows, not even for dropped diggers.
    if (!report || !showsDiggers(int(report->diggers.size()), int(dropped.size()))) return {};
    QList<DiggerChip> out;
    // A counted chip carries no id, because the report names its diggers by fleet number; dropId
    // finds the machine when the chip is tapped.
    for (const HourlyDigger& digger : report->diggers) out.append({digger.fleetNo, true, {}});
    for (const QString& id : dropped) {
        const auto machine =
            std::find_if(machines.begin(), machines.end(), [&](const Machine& m) { return m.id == id; });
        // A dropped id whose machine is no longer in the list still gets a chip, labelled with the
        // id itself, so it can be restored.
        out.append({machine != machines.end() ? machine->fleetNo : id, false, id});
    }
    return out;
}

std::optional<QString> dropId(const QString& fleetNo, const QList<Machine>& machines, const std::optional<Site>& site) {
    for (const Machine& m : machines) {
        // Fleet numbers are matched within the site when there is one, so the same number on
        // another site's machine does not drop the wrong digger. Among several matches the first
        // in the list wins.
        if (site && m.siteId != site->id) continue;
        if (m.fleetNo == fleetNo) return m.id;
    }
    return std::nullopt;
}

QString plainTip(const QString& text) {
    // Qt tooltips guess whether a text is rich. Text that would not be taken for rich goes through
    // untouched, since escaping it would show the entities literally; the rest is escaped and
    // wrapped so that Qt reads it as rich text and turns the entities back into the typed
    // characters.
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

}  // namespace qrd::hourly_report_controls

namespace qrd {

namespace hc = hourly_report_controls;

namespace {

// A group of the controls: its label above its control.
QWidget* group(const QString& label, QWidget* control) { return new FormRow(label, control); }

}  // namespace

// ---- what the parts show ---------------------------------------------------

HourlyReportShown::HourlyReportShown(HourlyReportController& controller, QObject* parent)
    : QObject(parent), c_(controller), workers_(Scheduler::system(), QStringLiteral("hourly report shown")) {
    // A change of anything not in this list does not bring a recompute by itself, so a new input
    // of the report needs its signal added here.
    workers_.everAll({c_.sites.signal(), c_.machines.signal(), c_.materials.signal(), c_.siteFactors.signal(),
                      c_.users.signal(), c_.shifts.signal(), c_.transactions.signal(), c_.lines.signal(),
                      c_.stops.signal(), c_.rollovers.signal(), c_.hiddenDiggers.signal(), c_.pickedHour.signal(),
                      c_.now.signal(), c_.markers.signal()},
                     [this] { recompute(); });
    // Works out the first report at once, so that parts built on this object have something to
    // show before any input changes.
    recompute();
}

int HourlyReportShown::dropped() const { return int(c_.hiddenDiggers().size()); }

void HourlyReportShown::recompute() {
    // The text is rendered from the report just stored, so the two always belong together, and
    // without a report there is no text either.
    report_ = c_.report();
    body_ = report_ ? std::optional(hourly_report_text::renderHourlyReport(*report_, c_.lineEnding(), c_.markers()))
                    : std::nullopt;
    // Raised last: whoever watches the serial reads report() and body() in response, and must find
    // the new ones.
    serial = serial() + 1;
}

// ---- window controls -------------------------------------------------------

HourlyWindowControls::HourlyWindowControls(HourlyReportController& controller, int available, QWidget* parent)
    : QWidget(parent), c_(controller), available_(available),
      workers_(Scheduler::system(), QStringLiteral("hourly report controls")) {
    setObjectName(QStringLiteral("reports.hourly.controls"));
    const ShiftWindow w = c_.window();
    auto* wrap = new WrapLayout(12, this);
    wrap->setRowGap(10);
    wrap->setContentsMargins(0, 0, 0, 0);

    date_ = new AppDateField({.label = QStringLiteral("Production day"),
                              .value = w.day,
                              .onChanged = [this](const QDateTime& day) {
                                  // A new day keeps the shift now chosen, and a new shift below
                                  // keeps the day; landOn then settles the hour.
                                  pick(hc::landOn(c_.spec(), c_.defaultHour(), day.date(), c_.window().kind));
                              },
                              .enabled = true,
                              .first = std::nullopt,
                              .last = c_.now().date()});
    date_->setObjectName(QStringLiteral("reports.hourly.date"));
    // The date field carries its own label, so it is its own group, while the shift and the hour
    // are wrapped in a labelled row.
    dateGroup_ = date_;
    wrap->addWidget(date_);

    shift_ = new AppSegmentedRow<ShiftKind>(
        {.options = {ShiftKind::day, ShiftKind::night},
         .selected = w.kind,
         .labelOf = [](const ShiftKind& k) { return k == ShiftKind::day ? QStringLiteral("Day") : QStringLiteral("Night"); },
         .iconOf = {},
         .onChanged = [this](const ShiftKind& kind) {
             pick(hc::landOn(c_.spec(), c_.defaultHour(), c_.window().day.date(), kind));
         }});
    shift_->setObjectName(QStringLiteral("reports.hourly.shift"));
    shiftGroup_ = group(QStringLiteral("Shift"), shift_);
    wrap->addWidget(shiftGroup_);

    auto* steps = new QWidget;
    auto* h = new QHBoxLayout(steps);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // Both step buttons start without an action; refresh() gives them one according to whether the
    // controller can step.
    prev_ = new StepButton(QStringLiteral("chevron_left"), QStringLiteral("The hour before"), {},
                           QStringLiteral("reports.hourly.prev"));
    h->addWidget(prev_);
    SearchableDropdown<QDateTime>::Params list;
    list.label = QStringLiteral("Hour");
    list.labelled = false;
    list.searchFrom = 6;
    list.onChanged = [this](const QDateTime& hour) { pick(hour); };
    hours_ = new SearchableDropdown<QDateTime>(std::move(list));
    hours_->setObjectName(QStringLiteral("reports.hourly.hour"));
    h->addWidget(hours_, 1);
    next_ = new StepButton(QStringLiteral("chevron_right"), QStringLiteral("The hour after"), {},
                           QStringLiteral("reports.hourly.next"));
    h->addWidget(next_);
    hourGroup_ = group(QStringLiteral("Hour"), steps);
    wrap->addWidget(hourGroup_);

    // The window moves with the picked hour, the clock and the site's shifts.
    workers_.everAll({c_.pickedHour.signal(), c_.now.signal(), c_.sites.signal()}, [this] { refresh(); });
    fit();
    // The hour list has no options and the step buttons no actions until this first refresh.
    refresh();
}

void HourlyWindowControls::setAvailable(int available) {
    if (available == available_) return;
    available_ = available;
    fit();
}

void HourlyWindowControls::fit() {
    const bool narrow = available_ < hc::kNarrowBelow;
    dateGroup_->setFixedWidth(hc::dateWidth(available_));
    shiftGroup_->setFixedWidth(152);
    // When narrow, the hour group takes a whole row for itself. A negative width is raised to 0,
    // as a widget cannot have a fixed width below that.
    hourGroup_->setFixedWidth(narrow ? std::max(available_, 0) : 256);
}

void HourlyWindowControls::pick(const QDateTime& hour) {
    // An invalid time leaves the controller's hour alone, and the refresh puts the controls back
    // on it.
    if (hour.isValid()) c_.pickedHour = hour;
    // What the controller kept shows again, a refused choice included.
    refresh();
}

void HourlyWindowControls::refresh() {
    const ShiftWindow w = c_.window();
    const QDateTime hour = c_.hour();
    // The latest day that can be chosen moves with the clock, so a page left open past midnight
    // offers the new day.
    date_->setBounds(std::nullopt, c_.now().date());
    if (date_->value().date() != w.day.date()) date_->setValue(w.day);
    shift_->setSelected(w.kind);
    const QList<QDateTime> listed = w.hours();
    // The options are rebuilt only when the hours differ, so a tick of the clock within the same
    // shift leaves the list as it is.
    if (listed != listed_) {
        listed_ = listed;
        QList<DropdownOption<QDateTime>> options;
        for (const QDateTime& at : listed)
            options.append({.value = at, .glyph = std::nullopt, .label = hc::span(at), .detail = std::nullopt,
                            .search = std::nullopt});
        hours_->setOptions(std::move(options));
    }
    // Set after the options, so that the hour is looked for among the hours of the current shift
    // and not the previous one.
    hours_->setValue(hour);
    // An empty function stands for no step that way. Each step refreshes afterwards, because the
    // new hour may be the first or last one allowed.
    prev_->setAction(c_.canStep(-1) ? std::function<void()>([this] {
        c_.stepHour(-1);
        refresh();
    })
                                    : std::function<void()>());
    next_->setAction(c_.canStep(1) ? std::function<void()>([this] {
        c_.stepHour(1);
        refresh();
    })
                                   : std::function<void()>());
}

// ---- digger chips ----------------------------------------------------------

namespace {
// Pixel measures shared by sizeHint() and paintEvent(), which must agree. A label 40 px wide makes
// a chip of 10 + 40 + 5 + 13 + 10 = 78 px; a text 16 px high makes it 16 + 2 * 7 = 30 px high.
constexpr int kChipSide = 10;
constexpr int kChipTop = 7;
constexpr int kMarkGap = 5;
constexpr int kMark = 13;
}  // namespace

HourlyDiggerChip::HourlyDiggerChip(const hc::DiggerChip& chip, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), chip_(chip), onTap_(std::move(onTap)), mix_(chip.counted ? 1 : 0) {
    name();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(200);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        mix_ = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) onTap_();
    });
}

void HourlyDiggerChip::setChip(const hc::DiggerChip& chip, std::function<void()> onTap) {
    // The action is replaced even when the chip is equal and nothing else needs doing.
    onTap_ = std::move(onTap);
    if (chip == chip_) return;
    // Compared before chip_ is overwritten, as afterwards the old flag is gone. A change of label
    // alone does not fade.
    const bool turned = chip.counted != chip_.counted;
    chip_ = chip;
    name();
    updateGeometry();
    if (turned) {
        fade_->stop();
        // Starts from the blend now on screen, so a chip turned back halfway does not jump: at 0.4
        // it runs from 0.4 to 1, again over the full 200 ms.
        fade_->setStartValue(mix_);
        fade_->setEndValue(chip.counted ? 1.0 : 0.0);
        fade_->start();
    }
    update();
}

void HourlyDiggerChip::name() {
    setObjectName(QStringLiteral("reports.hourly.digger.") + chip_.label);
    setText(chip_.label);
    setAccessibleName(chip_.label);
    // The tooltip names what a tap will do, not the chip's state, and goes through plainTip
    // because the label is a record's text.
    setToolTip(hc::plainTip(chip_.counted ? QStringLiteral("Drop ") + chip_.label
                                          : QStringLiteral("Restore ") + chip_.label));
}

bool HourlyDiggerChip::fading() const { return fade_->state() == QAbstractAnimation::Running; }

QSize HourlyDiggerChip::sizeHint() const {
    const TextStyle& st = AppThemeContext::of(this).textTheme.labelLarge;
    const QSizeF box = Paint::textBox(st, chip_.label);
    return {int(std::ceil(box.width())) + 2 * kChipSide + kMarkGap + kMark,
            std::max(int(std::ceil(box.height())), kMark) + 2 * kChipTop};
}

void HourlyDiggerChip::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    const ColorScheme& s = t.scheme;
    const double m = std::clamp(mix_, 0.0, 1.0);
    auto blend = [m](const QColor& dropped, const QColor& counted) { return Paint::lerpColor(dropped, counted, m); };
    const QColor fill = blend(s.surfaceContainerHigh, s.primary);
    const QColor ink = blend(s.onSurfaceVariant, s.onPrimary);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(s.onSurface, 2));
        // Drawn 1 px inside the edge, so that the 2 px pen stays within the widget instead of
        // being cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    const TextStyle& st = t.textTheme.labelLarge;
    const double line = st.lineHeight;
    Paint::text(p, QRectF(kChipSide, (height() - line) / 2.0, width(), line), chip_.label, st, ink);
    const double x = kChipSide + Paint::textBox(st, chip_.label).width() + kMarkGap;
    // The mark follows the counted flag and so switches at once, while its colour follows the
    // fade.
    p.drawImage(QPointF(x, (height() - kMark) / 2.0),
                renderTintedIcon(chip_.counted ? QStringLiteral("assets/icons/ui/close.svg")
                                               : QStringLiteral("assets/icons/ui/add.svg"),
                                 kMark, ink, devicePixelRatioF()));
}

void HourlyDiggerChip::keyPressEvent(QKeyEvent* event) {
    // Return and the keypad's Enter tap the chip here; Space is left to QAbstractButton, which
    // presses on it by itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

HourlyDiggerChips::HourlyDiggerChips(HourlyReportShown& shown, QWidget* parent)
    : QWidget(parent), shown_(shown), c_(shown.controller()),
      workers_(Scheduler::system(), QStringLiteral("hourly report chips")) {
    setObjectName(QStringLiteral("reports.hourly.diggers"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(new AppSectionLabel(QStringLiteral("Diggers"), QStringLiteral("tap to drop one")));
    row_ = new QWidget;
    wrap_ = new WrapLayout(8, row_);
    wrap_->setContentsMargins(0, 0, 0, 0);
    v->addWidget(row_);
    // The serial alone is enough: a change of the dropped diggers or of the machines makes the
    // shared object recompute, and by then its report fits the new set.
    workers_.everAll({shown_.serial.signal()}, [this] { refresh(); });
    refresh();
}

void HourlyDiggerChips::refresh() {
    const QSet<QString> hidden = c_.hiddenDiggers();
    // A set has no order, so order_ remembers it. Restored ids leave first, then ids dropped
    // elsewhere join at the end: with order b, a and a hidden set of a, c, d, the result is a, c,
    // d.
    order_.erase(std::remove_if(order_.begin(), order_.end(), [&](const QString& id) { return !hidden.contains(id); }),
                 order_.end());
    QStringList unseen;
    for (const QString& id : hidden)
        if (!order_.contains(id)) unseen << id;
    // Sorted because a QSet is walked in no fixed order, and the chips would otherwise come out
    // differently from run to run.
    unseen.sort();
    order_ << unseen;

    const QList<hc::DiggerChip> wanted = hc::chips(shown_.report(), c_.machines(), order_);
    for (int i = 0; i < wanted.size(); ++i) {
        const hc::DiggerChip chip = wanted[i];
        std::function<void()> tap = chip.counted ? std::function<void()>([this, label = chip.label] {
            // The machine is looked up at the tap, not when the chip is made, so the current
            // machines and site count. Without a match the tap does nothing.
            const auto id = hc::dropId(label, c_.machines(), c_.site());
            if (!id) return;
            QSet<QString> now = c_.hiddenDiggers();
            if (now.contains(*id)) return;
            now.insert(*id);
            // Appended before the set is assigned, because the assignment leads back into
            // refresh(). That would take an id missing here as unseen and add it, and appending
            // afterwards would then list it twice.
            order_.append(*id);
            c_.hiddenDiggers = now;
        })
                                                 : std::function<void()>([this, id = chip.id] {
                                                       // Only the set changes here; the refresh that
                                                       // follows takes the id out of order_.
                                                       QSet<QString> now = c_.hiddenDiggers();
                                                       now.remove(id);
                                                       c_.hiddenDiggers = now;
                                                   });
        // Chips are reused by position, not by digger. Dropping A from A, B, C gives B, C, A: the
        // first two only change label, and the third fades to dropped.
        if (i < chips_.size()) {
            chips_[i]->setChip(chip, std::move(tap));
        } else {
            auto* made = new HourlyDiggerChip(chip, std::move(tap), row_);
            wrap_->addWidget(made);
            chips_.append(made);
        }
    }
    // Chips no longer wanted go after the current event: one of them may be
    // the chip whose tap brought this change.
    while (chips_.size() > wanted.size()) {
        HourlyDiggerChip* gone = chips_.takeLast();
        gone->hide();
        wrap_->removeWidget(gone);
        gone->deleteLater();
    }
    setVisible(!wanted.isEmpty());
}

// ---- the narrow form -------------------------------------------------------

HourlyFilterButton::HourlyFilterButton(HourlyReportShown& shown, QWidget* parent)
    : QWidget(parent), shown_(shown), workers_(Scheduler::system(), QStringLiteral("hourly report filters")) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("reports.hourly.filters.panel"));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);  // between the controls and the chips, when they show
    // One pixel under the limit, 599, gives the narrow form from the start; the first resize
    // brings the real width.
    controls_ = new HourlyWindowControls(shown_.controller(), hc::kNarrowBelow - 1, panel);
    chips_ = new HourlyDiggerChips(shown_, panel);
    v->addWidget(controls_);
    v->addWidget(chips_);
    button_ = new FilterMenuButton({.menuKey = QStringLiteral("reports.hourly.filters"),
                                    .tagsFor = [this](bool) { return tags(); },
                                    .panel = panel,
                                    .panelHeight = kRegionHeight,
                                    .menuWidth = 0},
                                   this);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(button_);
    setFocusProxy(button_);
    // The tags follow the window, the report and the dropped set.
    HourlyReportController& c = shown_.controller();
    workers_.everAll({shown_.serial.signal(), c.pickedHour.signal(), c.now.signal()}, [this] { button_->refresh(); });
}

QStringList HourlyFilterButton::tags() const {
    const HourlyReportController& c = shown_.controller();
    return hc::filterTags(c.window(), c.hour(), shown_.report(), shown_.dropped());
}

void HourlyFilterButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel is as wide as the menu, less its 16 px sides.
    controls_->setAvailable(forms::filterMenuWidth(width()) - 32);
}

}  // namespace qrd
