/*
 * Builds the downtime page's narrowing controls from the controller's state and sends picks back
 * to it. A pick calls the controller, and the look follows when refresh is called afterwards. The
 * panel and the drop-down each compare a snapshot of what they last showed and rebuild just when
 * it differs, so pointers to their inner widgets do not survive a rebuild. The drop-down makes a
 * fresh panel at each opening and refreshes it while it exists. The controller is held by
 * reference and must outlive these widgets.
 */
#include "app/modules/downtime/views/downtime_filters.h"

#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/cards/filter_button.h"
#include "app/components/common/drop_card.h"
#include "app/components/common/section_card.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/forms/field_parts.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/form_rules.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/diesel_figures.h"
#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_colours.h"

namespace qrd {

namespace {

constexpr int kDropdownWidth = 460;
constexpr int kDropdownMaxHeight = 320;
constexpr int kDropdownLift = 6;

}  // namespace

// Selection is fixed at construction and shown through the role, so a changed pick needs a new
// chip. Without a count the text is the bare label. An empty action leaves the chip without a
// click handler.
DowntimeClassChip::DowntimeClassChip(const QString& key, const QString& label, std::optional<int> count, bool selected,
                                     std::function<void()> action, QWidget* parent)
    : QPushButton(parent), selected_(selected) {
    setObjectName(key);
    setText(count ? label + QStringLiteral(" · ") + QString::number(*count) : label);
    setCursor(Qt::PointingHandCursor);
    setCheckable(false);
    setFont(AppThemeContext::of(this).textTheme.labelLarge.font());
    // The chip's face (fill, padding, font and ink) is the sheet's, by role.
    AppTheme::setRole(this, selected ? "downtimeChipOn" : "downtimeChip");
    if (action) connect(this, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
}

DowntimeClassChips::DowntimeClassChips(DowntimeController& controller, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("downtime.class_chips"));
    auto* wrap = new WrapLayout(8, this);
    // Until the counts have landed the chips bear no number, so an unknown count is not shown as
    // 0.
    const bool landed = controller.countsLanded();
    const QList<ClassCount>& counts = controller.classCounts();
    int sum = 0;
    // The All chip adds up the buckets: counts of 3, 0 and 2 make it 5.
    for (const ClassCount& c : counts) sum += c.count;
    // With no class picked the All chip is the selected one; an empty optional equals no bucket,
    // so the others stay unselected.
    const auto picked = controller.classNarrowing();
    auto* ctl = &controller;
    wrap->addWidget(new DowntimeClassChip(QStringLiteral("downtime.class.all"), QStringLiteral("All"),
                                          landed ? std::optional(sum) : std::nullopt, !picked,
                                          [ctl] { ctl->pickClass(std::nullopt); }, this));
    for (const ClassCount& c : counts) {
        const MachineBucket bucket = c.bucket;
        wrap->addWidget(new DowntimeClassChip(QStringLiteral("downtime.class.") + enumName(bucket), bucketLabel(bucket),
                                              landed ? std::optional(c.count) : std::nullopt, picked == bucket,
                                              [ctl, bucket] { ctl->pickClass(bucket); }, this));
    }
}

// Searches direct children alone, which come in the order they were made: All first, then the
// buckets.
QList<DowntimeClassChip*> DowntimeClassChips::chips() const {
    return findChildren<DowntimeClassChip*>(QString(), Qt::FindDirectChildrenOnly);
}

DowntimeFilterPanel::DowntimeFilterPanel(DowntimeController& controller, bool card, QWidget* parent)
    : QWidget(parent), controller_(controller), card_(card) {
    setObjectName(card ? QStringLiteral("downtime.filter_panel") : QStringLiteral("downtime.filter_panel.dropdown"));
    // refresh fetches this layout through layout(), so it must be set before the first call. The
    // card form takes no margin here because its PanelCard gets an inset of its own.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(card ? 0 : 14, card ? 0 : 14, card ? 0 : 14, card ? 0 : 14);
    refresh();
}

QString DowntimeFilterPanel::labelOf(DowntimeController& controller) {
    if (const auto id = controller.pickedMachineId()) return controller.fleetNo(*id);
    if (const auto bucket = controller.classNarrowing()) return bucketLabel(*bucket);
    return QStringLiteral("Whole fleet");
}

void DowntimeFilterPanel::refresh() {
    // Holds each controller value the body is made from. A new input of the body has to be added
    // here and to Shown, or a change in it leaves the old body standing.
    Shown shown{controller_.machinesAtSite(), controller_.machineNarrowing(), controller_.classNarrowing(),
                controller_.countsLanded(),   controller_.classCounts(),       controller_.activeNarrowing()};
    if (body_ && shown_ == shown) return;
    shown_ = std::move(shown);
    auto* outer = static_cast<QVBoxLayout*>(layout());
    // Rebuilds come from the page's deferred rebuild, never from inside a
    // control of the old body, so it can go at once.
    delete body_;
    // machine_, chips_ and clear_ pointed into the deleted body; all three are set anew below.
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // Whole fleet is an ordinary option whose value is kAnyMachine, the same value onChanged
    // passes on for an empty id.
    QList<DropdownOption<QString>> options{
        {DowntimeController::kAnyMachine, std::nullopt, QStringLiteral("Whole fleet"), std::nullopt, std::nullopt}};
    for (const Machine& m : controller_.machinesAtSite())
        options.append({m.id, m.machineClass, m.fleetNo, diesel_figures::classLabel(m.machineClass).toUpper(),
                        std::nullopt});
    auto* ctl = &controller_;
    machine_ = new SearchableDropdown<QString>(
        {.options = options,
         .value = controller_.machineNarrowing(),
         .onChanged = [ctl](const QString& id) { ctl->pickMachine(id.isEmpty() ? DowntimeController::kAnyMachine : id); },
         .label = QStringLiteral("Machine")},
        column);
    machine_->setObjectName(QStringLiteral("downtime.machine_filter"));
    v->addWidget(machine_);
    v->addSpacing(14);
    v->addWidget(new AppSectionLabel(QStringLiteral("Class"), std::nullopt, column));
    v->addSpacing(8);
    chips_ = new DowntimeClassChips(controller_, column);
    v->addWidget(chips_);
    // Reset even when no button follows, since the old one went with the body.
    clear_ = nullptr;
    if (controller_.activeNarrowing() > 0) {
        v->addSpacing(6);
        const QColor ink = AppTheme::buttonContent(AppThemeContext::of(this), QStringLiteral("text"));
        clear_ = new QPushButton(shellIcon(QStringLiteral("filter_off"), 16, ink),
                                 QStringLiteral("Clear narrowing filters"), column);
        clear_->setObjectName(QStringLiteral("downtime.clear"));
        clear_->setProperty("variant", QStringLiteral("text"));
        clear_->setCursor(Qt::PointingHandCursor);
        connect(clear_, &QPushButton::clicked, this, [ctl] { ctl->clearNarrowing(); });
        v->addWidget(clear_, 0, Qt::AlignLeft);
    }
    if (card_) {
        PanelCardOptions frame;
        frame.inset = 16;
        body_ = new PanelCard(column, frame);
    } else {
        body_ = column;
    }
    outer->addWidget(body_);
    // A layout does not show a widget at once when it is added to a visible parent, so the new
    // body is shown here.
    body_->show();
}

DowntimeFilterDropdown::DowntimeFilterDropdown(DowntimeController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("downtime.filters.holder"));
    // refresh puts the button into this layout, so it has to exist before the first call.
    auto* row = new QVBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    refresh();
}

// Dismisses an open layer along with the holder, since its place depends on a button that is going
// away.
DowntimeFilterDropdown::~DowntimeFilterDropdown() { close(); }

void DowntimeFilterDropdown::refresh() {
    // Done before the early return below: the counts in the panel can change while the button's
    // label and number stay the same.
    if (panel_) panel_->refresh();
    std::pair shown(DowntimeFilterPanel::labelOf(controller_), controller_.activeNarrowing());
    if (button_ && shown_ == shown) return;
    shown_ = shown;
    // The place callback in open reads button_ afresh at each call, so it follows the new button.
    delete button_;
    button_ = new FilterButton({.icon = QStringLiteral("tune"),
                                .label = DowntimeFilterPanel::labelOf(controller_),
                                .count = controller_.activeNarrowing(),
                                .key = QStringLiteral("downtime.filters"),
                                .onPressed = [this] { open(); }},
                               this);
    layout()->addWidget(button_);
    layout()->setAlignment(button_, Qt::AlignLeft);
    button_->show();
}

// A layer on its way out counts as closed, so open can start a new one in the meantime.
bool DowntimeFilterDropdown::isOpen() const { return layer_ && !layer_->isClosing(); }

void DowntimeFilterDropdown::open() {
    if (isOpen()) return;
    panel_ = new DowntimeFilterPanel(controller_, false);
    auto* card = dropCard(panel_, QStringLiteral("downtime.filters.menu"));
    // The guarded pointer lets the callback answer with an empty rectangle once this widget is
    // gone.
    QPointer<DowntimeFilterDropdown> self = this;
    auto place = [self, card](const QSize& window) {
        if (!self || !self->button_) return QRect();
        // The button's place in window coordinates, to match the window size passed along with it.
        const QRect at(self->button_->mapTo(self->window(), QPoint(0, 0)), self->button_->size());
        // A short panel gets its own height and a tall one the cap: a hint of 250 gives 252, a
        // hint of 400 gives 320.
        const int height = std::min(kDropdownMaxHeight, self->panel_ ? self->panel_->sizeHint().height() + 2 : 0);
        return forms::menuRect(at, window, kDropdownWidth, height, kDropdownLift);
    };
    layer_ = OverlayLayer::open(this, card, place);
}

void DowntimeFilterDropdown::close() {
    // Does nothing without a layer or with one already closing. panel_ needs no reset here, being
    // a guarded pointer that empties itself when the panel is deleted.
    if (isOpen()) layer_->dismiss();
}

}  // namespace qrd
