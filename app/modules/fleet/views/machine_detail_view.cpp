/*
 * Builds the page of one machine and keeps it in step with the controller. A change in the
 * machines, the sites, the viewed id, the theme or the user's rights queues one redraw, which
 * takes the viewed machine and hands it down through the body to the header and the cards. The
 * widgets are made once and then updated in place; rows and chips are made again when their keys
 * change. Button clicks look the machine up afresh by the id of the last show, so the header must
 * have been shown a machine before they can act. With no viewed machine the page switches to its
 * empty state.
 */
#include "app/modules/fleet/views/machine_detail_view.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/components/common/layout_builders.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/icons/app_icons.h"
#include "app/components/icons/machine_glyph.h"
#include "app/core/machine_buckets.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/fleet/machine_vocabulary.h"
#include "app/modules/fleet/views/machine_factors_panel.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"

namespace qrd {

using namespace fleet_texts;

namespace machine_page {

namespace {

// Record texts (fleet numbers, names, codes, notes) are shown as written.
void keepPlain(QWidget* root) {
    // Reaches just the labels that exist at the time of the call, at any depth below the root, so
    // it has to run again after new ones are added.
    for (QLabel* l : root->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
}

// Passes the value through unchanged; it lets the row lists below read alike beside figure().
std::optional<QString> text(const std::optional<QString>& v) { return v; }

// An absent number stays absent, while 0 becomes "0". No group separators are put in, so a year
// reads "2015".
std::optional<QString> figure(const std::optional<qint64>& v) {
    if (!v) return std::nullopt;
    return QString::number(*v);
}

// The colour and the pixel ratio are baked into the pixmap, so the icon has to be made again when
// either should change.
QIcon tinted(const QString& asset, const QColor& color, qreal dpr) {
    return QIcon(QPixmap::fromImage(renderTintedIcon(asset, 18, color, dpr)));
}

// The factors card is for haulers and dozers; for the other machines the body hides it.
bool factorsShown(const Machine& m) {
    return isHauler(m) || m.machineClass == MachineClass::dozer;
}

}  // namespace

// ---- rows ----

_Rows::_Rows(QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

// Rebuilds the rows when their keys, order or figure flags differ from the last call, else changes
// the value texts alone. A label is therefore taken only at a rebuild and must stay the same for a
// given key and flag. Keys must be unique within one list, since the rows are looked up by them.
void _Rows::show(const QList<DetailRow>& rows) {
    QStringList keys;
    // The flag is part of the key because a row gets it at construction: "make" as text gives
    // "make:t", "yearBuilt" as a figure gives "yearBuilt:f".
    for (const DetailRow& r : rows) keys.append(r.key + (r.figure ? QStringLiteral(":f") : QStringLiteral(":t")));
    if (keys != keys_) {
        // Deleting a row widget also takes it out of the column's layout, so the new rows start
        // from an empty column.
        for (KeyValueRow* row : std::as_const(rows_)) delete row;
        rows_.clear();
        for (const DetailRow& r : rows) {
            auto* row = new KeyValueRow(r.label, r.value, r.figure, nullptr, this);
            row->setObjectName(QStringLiteral("machine.row.") + r.key);
            // The values come from records, so a name holding markup must show its characters and
            // not be rendered.
            row->valueLabel()->setTextFormat(Qt::PlainText);
            column_->addWidget(row);
            rows_.insert(r.key, row);
        }
        keys_ = keys;
        return;
    }
    for (const DetailRow& r : rows) {
        QLabel* value = rows_.value(r.key)->valueLabel();
        // The same keys mean the same rows, so the lookup above cannot miss. The comparison is
        // made on the text as displayed, after an absent value has been turned into its display
        // form.
        const QString shown = keyValueText(r.value);
        if (value->text() != shown) value->setText(shown);
    }
}

// Gives the text on display, not the record's value; an unknown key gives nullopt.
std::optional<QString> _Rows::valueOf(const QString& key) const {
    auto it = rows_.constFind(key);
    if (it == rows_.constEnd()) return std::nullopt;
    return (*it)->valueLabel()->text();
}

// ---- header ----

_Header::_Header(FleetController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent), controller_(controller), auth_(auth) {
    setObjectName(QStringLiteral("machine.header"));
    const AppThemeData& t = AppThemeContext::of(this);
    // The excavator is a starting kind; show() sets the machine's own class.
    glyph_ = new MachineGlyph(MachineClass::excavator, 26, t.colors.ink);
    TextStyle titleStyle = t.textTheme.titleLarge;
    titleStyle.lineHeight = 28;
    titleStyle.size = 22;
    titleStyle.weight = 700;
    title_ = plainLabel(QString(), titleStyle, t.scheme.onSurface, true);
    title_->setObjectName(QStringLiteral("machine.title"));
    subtitle_ = plainLabel(QString(), t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, true);
    subtitle_->setObjectName(QStringLiteral("machine.subtitle"));
    edit_ = new QPushButton(QStringLiteral("Edit"));
    edit_->setObjectName(QStringLiteral("machine.edit"));
    edit_->setProperty("variant", QStringLiteral("text"));
    // The machine is looked up at the click and not kept from the last show, so the editor opens
    // on its current state, and nothing happens once it is gone.
    connect(edit_, &QPushButton::clicked, this, [this] {
        if (auto m = controller_.byId(machineId_)) controller_.openEditor(*m, true);
    });
    chipRow_ = new QWidget;
    chipRow_->setObjectName(QStringLiteral("machine.chips"));
    new WrapLayout(6, chipRow_);
    hours_ = new QPushButton(kHoursButton);
    hours_->setObjectName(QStringLiteral("machine.hours"));
    hours_->setProperty("variant", QStringLiteral("outlined"));
    // Needs both the machine and a registered ShellController; without either the click does
    // nothing. The site goes over as its code, the machine as its id.
    connect(hours_, &QPushButton::clicked, this, [this] {
        const auto m = controller_.byId(machineId_);
        auto* shell = controller_.registry().tryFind<ShellController>();
        if (!m || !shell) return;
        MachineHoursFor options;
        options.machineId = m->id;
        shell->showMachineHoursFor(controller_.siteCode(m->siteId), options);
    });
    auto* inner = new QWidget;
    inner->setLayout(Column{Row{Aligned{glyph_, Qt::AlignTop}, Spacing{14},
                                Flex{Column{title_, Spacing{2}, subtitle_}.build(), 1}, Aligned{edit_, Qt::AlignTop}}
                                .build(),
                            Spacing{12}, chipRow_, Spacing{14}, Row{hours_, Stretch{}}.build()}
                        .build());
    setLayout(Column{new PanelCard(inner)}.build());
    restyle();
}

// Icons hold their colour in pixels, so they are rendered again here. Called at the end of the
// constructor, once the glyph and both buttons exist.
void _Header::restyle() {
    const AppThemeData& t = AppThemeContext::of(this);
    glyph_->setColor(t.colors.ink);
    edit_->setIcon(tinted(QStringLiteral("assets/icons/ui/edit.svg"), t.scheme.onSurface, devicePixelRatioF()));
    hours_->setIcon(tinted(QStringLiteral("assets/icons/ui/timer.svg"), t.scheme.onSurface, devicePixelRatioF()));
}

void _Header::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        restyle();
        // The chip key holds text and fill but not the text colour, so it is emptied here to force
        // a rebuild even where the fills stay equal.
        chipsKey_.clear();  // the chips take the new theme's colours on the next show
    }
    QWidget::changeEvent(event);
}

// Sets the id the buttons act on, then changes just what differs from what is shown. The chips are
// dealt with last, as an unchanged chip key ends the method early.
void _Header::show(const Machine& m) {
    machineId_ = m.id;
    if (glyph_->kind() != m.machineClass) glyph_->setKind(m.machineClass);
    if (title_->text() != m.fleetNo) title_->setText(m.fleetNo);
    const QString sub = pageClassLabel(m) + QStringLiteral("  \u00b7  ") + machine_vocabulary::classDescription(m.machineClass);
    if (subtitle_->text() != sub) subtitle_->setText(sub);
    const bool edit = controller_.canManageAt(m);
    // isVisibleTo() asks whether the button would show if the header did. isVisible() would be
    // false while the page itself is hidden and give a wrong comparison.
    if (edit_->isVisibleTo(this) != edit) edit_->setVisible(edit);

    const AppThemeData& t = AppThemeContext::of(this);
    struct Chip {
        QString text;
        TagChipOptions tone;
    };
    TagChipOptions plainTone;
    TagChipOptions warn;
    warn.fill = t.colors.warnContainer;
    warn.textColor = t.colors.onWarnContainer;
    TagChipOptions status;
    status.fill = t.scheme.surfaceContainerHigh;
    status.textColor = t.scheme.onSurface;
    // Site, state and method, in that order. An inactive machine shows "Inactive" in the warning
    // colours in place of its status, so the two never stand together.
    QList<Chip> chips{{controller_.siteCode(m.siteId), plainTone},
                      m.active ? Chip{machine_vocabulary::statusLabel(m.status), status} : Chip{QStringLiteral("Inactive"), warn},
                      {machine_vocabulary::methodLabel(m.bcmMethod), plainTone}};
    // An identity whose source is "group" gets one more warning chip at the end.
    if (m.identitySource == QStringLiteral("group")) chips.append({kGuessed, warn});
    QStringList key;
    // A chip without its own fill adds its text alone; one filled with #ffcc00 and reading
    // "Inactive" would add "Inactive#ffcc00".
    for (const Chip& c : chips) key.append(c.text + (c.tone.fill ? c.tone.fill->name() : QString()));
    if (key == chipsKey_) return;
    chipsKey_ = key;
    // The cast holds because the constructor gives the chip row a WrapLayout and nothing replaces
    // it.
    auto* wrap = static_cast<WrapLayout*>(chipRow_->layout());
    // takeAt() hands over the layout item, which does not own its widget, so both are deleted, the
    // widget first while the item can still name it.
    while (QLayoutItem* item = wrap->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Chip& c : chips) {
        auto* chip = new TagChip(c.text, c.tone, chipRow_);
        chip->setObjectName(QStringLiteral("machine.chip"));
        wrap->addWidget(chip);
    }
    keepPlain(chipRow_);
}

// ---- sections ----

_Identity::_Identity(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("machine.identity"));
    rows_ = new _Rows;
    setLayout(Column{new SectionCard(QStringLiteral("Identity"), {rows_},
                                     QStringLiteral("Off the nameplate. What a breakdown is grouped by."))}
                  .build());
}

// The last value of a row is its figure flag. Serial number and registration carry it too,
// although they are texts.
void _Identity::show(const Machine& m) {
    rows_->show({{"make", "Make", text(m.make), false},
                 {"model", "Model", text(m.model), false},
                 {"yearBuilt", "Year built", figure(m.yearBuilt), true},
                 {"serial", "Serial / VIN", text(m.serialNo), true},
                 {"engineMake", "Engine make", text(m.engineMake), false},
                 {"engineModel", "Engine model", text(m.engineModel), false},
                 {"registration", "Registration", text(m.registrationNo), true}});
}

_Carries::_Carries(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("machine.carries"));
    rows_ = new _Rows;
    auto* card = new SectionCard(QStringLiteral("What it carries"), {rows_}, QStringLiteral(" "));
    setLayout(Column{card}.build());
    // The caption names the capture shape: the card's subtitle label.
    caption_ = card->findChild<QLabel*>(QStringLiteral("panelHeader.subtitle"));
}

void _Carries::show(const Machine& m, CaptureShape shape) {
    // The shape's label is lowered to sit inside the sentence: a label "Truck" would give "The
    // truck figures its class is captured with."
    const QString caption =
        QStringLiteral("The ") + shapeLabel(shape).toLower() + QStringLiteral(" figures its class is captured with.");
    // The caption label was found by its object name, which can fail, hence the null check.
    if (caption_ && caption_->text() != caption) caption_->setText(caption);
    rows_->show(carriesRows(m));
}

_Service::_Service(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("machine.service"));
    rows_ = new _Rows;
    setLayout(Column{new SectionCard(QStringLiteral("Service"), {rows_})}.build());
}

// Hours keep one decimal, so 12500 reads "12500.0" and zero reads "0.0"; hours that were not
// recorded stay absent.
void _Service::show(const Machine& m) {
    std::optional<QString> hours;
    if (m.hoursAtAcquisition) hours = QString::number(*m.hoursAtAcquisition, 'f', 1);
    rows_->show({{"contractor", "Contractor", text(m.contractor), false},
                 {"inService", "In service on", dateText(m.inServiceOn), true},
                 {"hoursOnArrival", "Hours on arrival", hours, true}});
}

_Record::_Record(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("machine.record"));
    rows_ = new _Rows;
    setLayout(Column{new SectionCard(QStringLiteral("Record"), {rows_})}.build());
}

void _Record::show(const Machine& m, const std::optional<Site>& site) {
    std::optional<QString> siteText;
    // A name of nothing but spaces counts as missing and the code takes its place: name "  " with
    // code "NP1" shows "NP1". Without a site the row has no value.
    if (site) siteText = !site->name.trimmed().isEmpty() ? site->name : site->code;
    rows_->show({{"site", "Site", siteText, false},
                 {"added", "Added", dateText(m.createdAt), true},
                 {"changed", "Changed", dateText(m.updatedAt), true},
                 {"importedAs", "Imported as", text(m.sourceRef), true},
                 {"notes", "Notes", text(m.notes), false}});
}

// ---- body ----

_Body::_Body(FleetController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("machine.body"));
    header_ = new _Header(controller_, auth);
    identity_ = new _Identity;
    carries_ = new _Carries;
    service_ = new _Service;
    auto* holder = new QWidget;
    factorsHolder_ = new QVBoxLayout(holder);
    factorsHolder_->setContentsMargins(0, 0, 0, 0);
    factorsCard_ = new PanelCard(holder);
    factorsCard_->setObjectName(QStringLiteral("machine.factors"));
    record_ = new _Record;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // The casts give the list one element type; its order is the order of the cards down the page.
    for (QWidget* w : {static_cast<QWidget*>(header_), static_cast<QWidget*>(identity_),
                       static_cast<QWidget*>(carries_), static_cast<QWidget*>(service_), factorsCard_,
                       static_cast<QWidget*>(record_)})
        column->addWidget(w);
    // Takes up spare height, so the cards stay together at the top.
    column->addStretch(1);
}

// Passes the machine to each card. The factors panel is made for the first machine that needs it,
// then kept and pointed at later ones; while its card is hidden it still holds the last machine it
// was given.
void _Body::show(const Machine& m) {
    header_->show(m);
    identity_->show(m);
    carries_->show(m, captureShapeOf(m.machineClass));
    service_->show(m);
    const bool factors = factorsShown(m);
    if (factors) {
        if (!factors_) {
            factors_ = new MachineFactorsPanel(controller_, m);
            factorsHolder_->addWidget(factors_);
        } else {
            factors_->setMachine(m);
        }
    }
    // The card is hidden as a whole, so no empty frame is left for a machine without factors.
    if (factorsCard_->isVisibleTo(this) != factors) factorsCard_->setVisible(factors);
    record_->show(m, controller_.siteOf(m));
}

}  // namespace machine_page

using namespace machine_page;

// ---- page ----

MachineDetailView::MachineDetailView(FleetController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent), controller_(controller), workers_(Scheduler::system(), QStringLiteral("machine page")) {
    setObjectName(QStringLiteral("machine"));
    pages_ = new QStackedLayout(this);
    auto* glyph = new MachineGlyph(MachineClass::excavator, 38);
    empty_ = new GridEmpty(kNoMachine, glyph);
    empty_->setObjectName(QStringLiteral("machine.empty"));
    pages_->addWidget(empty_);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("machine.scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* outer = new QWidget;
    body_ = new _Body(controller_, auth);
    // The body grows with the window up to 1100 wide; beyond that the two equal stretches share
    // the rest and keep it centred.
    body_->setMaximumWidth(1100);
    outer->setLayout(Row{Stretch{}, Flex{body_, 100}, Stretch{}}.margins(20, 16, 20, 32).build());
    scroll_->setWidget(outer);
    outer->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    pages_->addWidget(scroll_);

    workers_.everAll({controller_.machines.signal(), controller_.sites.signal(), controller_.viewedId.signal(),
                      AppThemeContext::active().signal()},
                     [this] { scheduleRender(); });
    // Without an auth service there are no rights to watch, and the page follows the controller
    // and the theme alone.
    if (auth) {
        workers_.everAll({auth->permissions.signal(), auth->permissionsBySite.signal(), auth->user.signal()},
                         [this] { scheduleRender(); });
    }
    // The first draw is made directly, so the page is right before the event loop turns.
    render();
}

// Gathers changes into one redraw: three signals in the same turn queue a single render, since the
// flag stays set until that render starts. The queued call is tied to this widget and is dropped
// if the page is destroyed first.
void MachineDetailView::scheduleRender() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

// Draws at once. A render already queued is not cancelled and simply draws again later.
void MachineDetailView::renderNow() { render(); }

// Tells what the last render chose, so a change still waiting for its redraw does not count yet.
bool MachineDetailView::showsEmpty() const { return pages_->currentWidget() == empty_; }

void MachineDetailView::render() {
    // Cleared before anything is read, so a change arriving during the draw queues another render
    // and is not lost.
    pending_ = false;
    const std::optional<Machine> m = controller_.viewed();
    if (!m) {
        // The body keeps the last machine's content behind the empty state; the next machine shown
        // overwrites it.
        pages_->setCurrentWidget(empty_);
        return;
    }
    // The body is filled before the switch, so the previous machine does not come into view.
    body_->show(*m);
    pages_->setCurrentWidget(scroll_);
}

}  // namespace qrd
