/*
 * Draws the materials page and its edit dialog on top of MaterialsController. A change in the
 * controller's lists, busy or error calls render(), which sorts the streams into groups and lets
 * placeRows() reuse one card per name key. A click or key on a card, or the Add button, goes to
 * edit(), which opens a MaterialDialog; its submit() checks the fields, calls save() and either
 * closes or shows the error. The saved rows come back to the page through the controller's lists,
 * not from the dialog.
 */
#include "app/modules/materials/views/materials_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/common/app_dialog.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shell/views/shell_header_slot.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

const QString kSep = QStringLiteral(" · ");
const QString kCouldNotSave = QStringLiteral("Could not save the material.");

// Goes into the object names of the group boxes. The return after the switch covers a value
// outside the enum.
QString kindKey(MaterialKind kind) {
    switch (kind) {
        case MaterialKind::coal: return QStringLiteral("coal");
        case MaterialKind::waste: return QStringLiteral("waste");
        case MaterialKind::rehandle: return QStringLiteral("rehandle");
    }
    return QStringLiteral("waste");
}

QLabel* textLabel(const QString& name, bool wrap, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Names and server messages are shown as typed; Qt's automatic format would read markup in
    // them.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// The theme's text style in the colour asked for (a style may carry a colour
// of its own, which would win).
void paintText(QWidget* widget, TextStyle style, const QColor& color) {
    style.color.reset();
    AppTheme::styleText(widget, style, color);
}

QIcon tinted(const QString& asset, int size, const QColor& color, qreal ratio) {
    // The colour is drawn into the pixmap, so restyle() has to build such icons again when the
    // theme changes.
    return QIcon(QPixmap::fromImage(renderTintedIcon(asset, size, color, ratio)));
}

// An icon in the muted text colour of the theme at paint time.
class MutedIcon : public ConIcon {
public:
    MutedIcon(const QString& asset, int size, QWidget* parent) : ConIcon(asset, size, std::nullopt, parent) {}
    QColor effectiveColor() const override { return AppThemeContext::scheme(this).onSurfaceVariant; }
};

}  // namespace

// ---- texts -----------------------------------------------------------------------------

namespace materials_view {

const QList<std::pair<MaterialKind, QString>>& kindLabels() {
    // The order here is also the order of the groups on the page: render() uses a kind's index in
    // this list as its group's index.
    static const QList<std::pair<MaterialKind, QString>> labels{{MaterialKind::coal, QStringLiteral("Coal")},
                                                                {MaterialKind::waste, QStringLiteral("Waste")},
                                                                {MaterialKind::rehandle, QStringLiteral("Rehandle")}};
    return labels;
}

QString kindLabel(MaterialKind kind) {
    for (const auto& [k, label] : kindLabels()) {
        if (k == kind) return label;
    }
    return {};
}

QString introText(qsizetype sites) {
    return QStringLiteral("Every site picks from this list. A change here applies at all %1 sites; loads already "
                          "captured keep the BCM they were captured at.")
        .arg(sites);
}

QString detailsLine(const MaterialStream& stream) {
    // Two rows at 14 and 15 without a full name give "BCM per load differs by site · 2 sites".
    QStringList parts;
    if (const auto d = stream.description()) parts << *d;
    if (const auto f = stream.factor()) {
        parts << Fmt::bcm(*f) + QStringLiteral(" BCM per load");
    } else {
        parts << QStringLiteral("BCM per load differs by site");
    }
    const qsizetype n = stream.materials.size();
    parts << QString::number(n) + (n == 1 ? QStringLiteral(" site") : QStringLiteral(" sites"));
    return parts.join(kSep);
}

QString groupTitle(const QString& label, qsizetype count) { return label.toUpper() + kSep + QString::number(count); }

// Tells three cases apart: none for blank text, a number, and NaN for text that is not one. A
// comma counts as the decimal point, so "13,5" gives 13.5, while "1,5,2" becomes "1.5.2" and gives
// NaN.
std::optional<double> typedFactor(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : std::nan("");
}

std::optional<QString> factorProblem(const QString& text, const std::optional<MaterialStream>& editing) {
    const std::optional<double> v = typedFactor(text);
    if (!v) {
        // Blank is accepted just for a stream whose sites differ, where it means that each site
        // keeps its own figure.
        if (editing && !editing->factor()) return std::nullopt;
        return MaterialsController::kBadFactor;
    }
    // NaN from unreadable text ends here as well, since isfinite is false for it.
    if (!std::isfinite(*v) || *v <= 0) return MaterialsController::kBadFactor;
    return std::nullopt;
}

}  // namespace materials_view

// ---- the switch --------------------------------------------------------------------------

MaterialSwitch::MaterialSwitch(QWidget* parent) : QAbstractButton(parent) {
    // QAbstractButton then flips the state on a click or the Space key and emits toggled, which
    // the dialog listens to.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void MaterialSwitch::paintEvent(QPaintEvent*) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Three pixels stay free above and below for the focus ring, which is drawn closer to the
    // edge.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const bool on = isChecked();
    p.setPen(on ? Qt::NoPen : QPen(s.outline, 1.5));
    p.setBrush(on ? s.primary : s.surfaceContainerHighest);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob keeps 3 pixels from the track on each side: a height of 30 gives a track of 24 and
    // a knob of 18.
    const qreal d = track.height() - 6;
    const qreal x = on ? track.right() - 3 - d : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? s.onPrimary : s.outline);
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(s.primary, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0, height() / 2.0);
    }
}

// ---- a row --------------------------------------------------------------------------------

namespace {
// heightForWidth() and paintEvent() both lay out by these numbers; a margin used in one and not
// the other would clip the text.
constexpr int kRowLeft = 16;
constexpr int kRowRight = 14;
constexpr int kRowV = 12;
constexpr int kPencil = 18;
constexpr int kGap = 12;

// Shared by measuring and painting, so that the height reserved for the name is that of the font
// it is drawn in.
TextStyle nameStyle(const AppThemeData& t) {
    TextStyle s = t.textTheme.bodyLarge;
    s.weight = 600;
    return s;
}
}  // namespace

MaterialRow::MaterialRow(std::function<void(const MaterialStream&)> onEdit, QWidget* parent)
    : QFrame(parent), onEdit_(std::move(onEdit)) {
    setProperty("card", true);
    setProperty("tappable", true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout does not ask heightForWidth(), and a wrapped details line would
    // be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MaterialRow::setStream(const MaterialStream& stream) {
    const QString details = materials_view::detailsLine(stream);
    // Compared before stream_ is replaced. The details text stands for the description, factor and
    // number of sites.
    const bool changed = stream_.materials.isEmpty() || stream_.name() != stream.name() || details_ != details ||
                         stream_.active() != stream.active();
    // Replaced even when nothing visible changed, because a click passes stream_ to the dialog,
    // which needs the current rows and ids.
    stream_ = stream;
    setObjectName(QStringLiteral("materials.row.") + stream.key());
    if (!changed) return;
    details_ = details;
    // The cached heights belong to the old details text.
    heights_.clear();
    setAccessibleName(stream.name());
    setAccessibleDescription(details);
    updateGeometry();
    update();
}

// A card 480 wide leaves 420 for text (480 - 16 - 14 - 18 - 12). The floor of 40 keeps the width
// positive on a very narrow card.
int MaterialRow::textWidth(int w) const { return std::max(40, w - kRowLeft - kRowRight - kPencil - kGap); }

int MaterialRow::heightForWidth(int w) const {
    // The layout asks again and again at the same widths: the wrapped
    // details line is measured once a width until the text changes.
    if (const auto hit = heights_.constFind(w); hit != heights_.constEnd()) return *hit;
    const AppThemeData& t = AppThemeContext::of(this);
    const QFontMetrics name(nameStyle(t).font());
    const QFontMetrics small(t.textTheme.bodySmall.font());
    // The width is what limits the text here; the tall rectangle leaves room for all its lines.
    const int lines = small.boundingRect(QRect(0, 0, textWidth(w), 100000), Qt::TextWordWrap, details_).height();
    // Padding, the name line, a gap of 2, the wrapped details and padding again; paintEvent()
    // places its text by the same sum.
    const int h = kRowV + name.height() + 2 + lines + kRowV;
    // A window dragged wider passes through many widths; dropping the lot past 16 keeps the cache
    // small.
    if (heights_.size() > 16) heights_.clear();
    heights_.insert(w, h);
    return h;
}

// Before the first layout the width may be 0, and the height is then worked out for 480.
QSize MaterialRow::sizeHint() const { return {480, heightForWidth(width() > 0 ? width() : 480)}; }

QSize MaterialRow::minimumSizeHint() const { return {120, heightForWidth(width() > 0 ? width() : 480)}; }

void MaterialRow::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    // A narrower card wraps its details line onto more lines: ask again.
    if (e->oldSize().width() != width() && heightForWidth(width()) != height()) updateGeometry();
}

void MaterialRow::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);  // the card's surface and outline
    const AppThemeData& t = AppThemeContext::of(this);
    // A switched-off stream gets the muted name colour; a card that has no stream yet counts as
    // on.
    const bool on = stream_.materials.isEmpty() || stream_.active();
    QPainter p(this);
    const QFont nameFont = nameStyle(t).font();
    const QFontMetrics name(nameFont);
    const int tw = textWidth(width());
    p.setFont(nameFont);
    p.setPen(on ? t.scheme.onSurface : t.scheme.onSurfaceVariant);
    // The name is cut with an ellipsis to one line, as heightForWidth() counts one line for it;
    // the details wrap.
    p.drawText(QRect(kRowLeft, kRowV, tw, name.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               name.elidedText(stream_.materials.isEmpty() ? QString() : stream_.name(), Qt::ElideRight, tw));
    p.setFont(t.textTheme.bodySmall.font());
    p.setPen(t.scheme.onSurfaceVariant);
    p.drawText(QRect(kRowLeft, kRowV + name.height() + 2, tw, height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               details_);
    const QImage pencil = renderTintedIcon(QStringLiteral("assets/icons/ui/edit.svg"), kPencil,
                                           t.scheme.onSurfaceVariant, devicePixelRatioF());
    p.drawImage(QPointF(width() - kRowRight - kPencil, (height() - kPencil) / 2.0), pencil);
}

void MaterialRow::mouseReleaseEvent(QMouseEvent* e) {
    QFrame::mouseReleaseEvent(e);
    // A press dragged off the card before release does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onEdit_) onEdit_(stream_);
}

void MaterialRow::keyPressEvent(QKeyEvent* e) {
    // Gives the keyboard the same way in as the mouse; other keys go to the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && onEdit_) {
        onEdit_(stream_);
        return;
    }
    QFrame::keyPressEvent(e);
}

// ---- the dialog -----------------------------------------------------------------------------

MaterialDialog::MaterialDialog(MaterialsController& controller, std::optional<MaterialStream> stream, QWidget* context)
    : controller_(controller), stream_(std::move(stream)), workers_(Scheduler::system(), QStringLiteral("material")) {
    using namespace materials_view;
    // The fields' state is filled before the widgets are built, because the text fields and the
    // dropdown are handed it on creation.
    if (stream_) {
        name_.setText(stream_->name());
        description_.setText(stream_->description().value_or(QString()));
        kind_ = stream_->kind();
        // Left empty when the sites differ, and an empty field later saves as no figure, which
        // keeps each stored one.
        factor_.setText(stream_->factor() ? Fmt::bcm(*stream_->factor()) : QString());
        active_ = stream_->active();
    } else {
        factor_.setText(QStringLiteral("14"));
    }
    auto* d = new AppDialog(stream_ ? QStringLiteral("Edit ") + stream_->name() : QStringLiteral("Add a material"),
                            context);
    dialog_ = d;
    setParent(d);  // the state goes with its dialog
    const AppThemeData& t = AppThemeContext::of(context);

    auto* body = new QWidget;
    auto* name = new AppTextField({.label = QStringLiteral("Name (short code)"),
                                   .controller = &name_,
                                   .glyph = new MutedIcon(QStringLiteral("assets/icons/ui/flag.svg"), 19, nullptr),
                                   .hint = QStringLiteral("2#L"),
                                   .onSubmitted = [this](const QString&) { submit(); }},
                                  body);
    name->setObjectName(QStringLiteral("material.name"));
    auto* description = new AppTextField({.label = QStringLiteral("Full name (optional)"),
                                          .controller = &description_,
                                          .glyph = new MutedIcon(QStringLiteral("assets/icons/ui/document.svg"), 19, nullptr),
                                          .hint = QStringLiteral("2 Seam Lower"),
                                          .onSubmitted = [this](const QString&) { submit(); }},
                                         body);
    description->setObjectName(QStringLiteral("material.description"));
    QList<DropdownOption<MaterialKind>> options;
    for (const auto& [k, label] : kindLabels()) options.append({.value = k, .glyph = std::nullopt, .label = label, .detail = std::nullopt, .search = std::nullopt});
    auto* kind = new SearchableDropdown<MaterialKind>({.options = options,
                                                       .value = kind_,
                                                       .onChanged = [this](const MaterialKind& k) { setKind(k); },
                                                       .label = QStringLiteral("Counts as"),
                                                       .icon = FieldIcon::tune},
                                                      body);
    kind->setObjectName(QStringLiteral("material.kind"));
    kindField_ = kind;
    const bool differs = stream_ && !stream_->factor();
    // The filter limits the characters, not the number: "1..2" can be typed and is turned down by
    // factorProblem() on submit.
    auto* factor = new AppTextField(
        {.label = QStringLiteral("BCM per load"),
         .controller = &factor_,
         .glyph = new MutedIcon(QStringLiteral("assets/icons/ui/speedometer.svg"), 19, nullptr),
         .hint = differs ? QStringLiteral("Differs by site: leave empty to keep") : QStringLiteral("14"),
         .keyboardType = KeyboardKind::decimal,
         .onSubmitted = [this](const QString&) { submit(); },
         .inputFilter = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), body)},
        body);
    factor->setObjectName(QStringLiteral("material.factor"));

    auto* activeRow = new QWidget(body);
    auto* activeTitle = textLabel(QStringLiteral("material.active.label"), true, activeRow);
    activeTitle->setText(QStringLiteral("Offered in the pickers"));
    paintText(activeTitle, t.textTheme.bodyMedium, t.scheme.onSurface);
    auto* activeNote = textLabel(QStringLiteral("material.active.note"), true, activeRow);
    activeNote->setText(
        QStringLiteral("Off takes it out of the picker at every site. Loads already captured under it keep it."));
    paintText(activeNote, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    auto* active = new MaterialSwitch(activeRow);
    active->setObjectName(QStringLiteral("material.active"));
    active->setAccessibleName(activeTitle->text());
    active->setChecked(active_);
    connect(active, &QAbstractButton::toggled, this, [this](bool on) { active_ = on; });
    activeRow->setLayout(Row{Flex{Column{activeTitle, activeNote}.spacing(2), 1}, Aligned{active, Qt::AlignVCenter}}
                             .spacing(16)
                             .build());

    warning_ = textLabel(QStringLiteral("material.kind_warning"), true, body);
    paintText(warning_, t.textTheme.bodySmall, t.colors.warn);
    if (stream_) {
        // Text is needed just for an edit: refresh() keeps the label hidden without a stream.
        warning_->setText(QStringLiteral("Changing what it counts as moves every load ever captured under ") +
                          stream_->name() + QStringLiteral(" between the coal and waste totals, on past days too."));
    }
    errorLine_ = textLabel(QStringLiteral("material.error"), true, body);
    paintText(errorLine_, t.textTheme.bodySmall, t.colors.danger);

    body->setLayout(
        Column{name, description, kind, factor, activeRow, warning_, errorLine_}.spacing(14).margins(0, 4, 0, 4).build());
    d->setContent(body);
    cancel_ = d->addAction(QStringLiteral("Cancel"), [d] { d->dismiss(); }, DialogActionStyle::text,
                           QStringLiteral("material.cancel"));
    save_ = d->addAction(QStringLiteral("Save at every site"), [this] { submit(); }, DialogActionStyle::filled,
                         QStringLiteral("material.save"));
    d->setDefaultAction(save_);
    // The keyboard walks the fields, then saves; Cancel comes after.
    QWidget::setTabOrder(name->editor(), description->editor());
    QWidget::setTabOrder(description->editor(), kind->button());
    QWidget::setTabOrder(kind->button(), factor->editor());
    QWidget::setTabOrder(factor->editor(), active);
    QWidget::setTabOrder(active, save_);
    QWidget::setTabOrder(save_, cancel_);
    // Also fires for a save started elsewhere, during which Save must be off here too.
    workers_.ever(controller_.saving, [this](bool) { refresh(); });
    // Puts the warning, the error line and the buttons in their first state before the dialog
    // opens.
    refresh();
    d->open(name->editor());
}

void MaterialDialog::setKind(MaterialKind kind) {
    kind_ = kind;
    // Called from the dropdown's own onChanged as well; the comparison stops the value from being
    // sent back to it.
    if (kindField_ && kindField_->selected() != kind) kindField_->setValue(kind);
    refresh();
}

void MaterialDialog::refresh() {
    if (!dialog_) return;
    const bool warn = stream_ && kind_ != stream_->kind();
    // isHidden() reads the label's own flag. isVisible() would also be false while the dialog is
    // not yet on screen.
    const bool shownBefore = !warning_->isHidden();
    warning_->setVisible(warn);
    errorLine_->setText(error_.value_or(QString()));
    const bool errorBefore = !errorLine_->isHidden();
    errorLine_->setVisible(error_.has_value());
    // Another save blocks Save but not Cancel; "Saving..." and the blocked Cancel are for this
    // dialog's own run.
    const bool busy = saving_ || controller_.saving();
    save_->setEnabled(!busy);
    cancel_->setEnabled(!saving_);
    save_->setText(saving_ ? QStringLiteral("Saving...") : QStringLiteral("Save at every site"));
    // A line that appears or goes changes the height the content needs.
    if (shownBefore != warn || errorBefore != error_.has_value()) dialog_->refit();
}

void MaterialDialog::submit() {
    // Needed besides the disabled button, since Enter in a text field calls submit() directly.
    if (saving_ || controller_.saving()) return;
    // Both checks run here first so that a slip is shown without starting a save; save() checks
    // the name and figure again with the rights.
    if (auto problem = controller_.nameProblem(name_.text(), stream_)) {
        error_ = problem;
        refresh();
        return;
    }
    if (auto problem = materials_view::factorProblem(factor_.text(), stream_)) {
        error_ = problem;
        refresh();
        return;
    }
    // Set before save() is called, so that a second Enter is turned away and the buttons show the
    // run while it lasts.
    saving_ = true;
    error_.reset();
    refresh();
    // The dialog may be gone when the last site answers. The run belongs to the controller and
    // goes on without it.
    QPointer<MaterialDialog> self(this);
    whenFinished(this,
                 controller_.save(name_.text(), description_.text(), kind_, materials_view::typedFactor(factor_.text()),
                                  active_, stream_),
                 [self](QFuture<bool> f) {
                     if (!self || !self->dialog_ || self->dialog_->isClosed()) return;
                     bool ok = false;
                     try {
                         ok = resultOf(f);
                     } catch (...) {
                         ok = false;
                     }
                     // saving_ stays true on success, so nothing more can be submitted while the
                     // dialog closes.
                     if (ok) {
                         self->dialog_->dismiss();
                         return;
                     }
                     self->saving_ = false;
                     // save() may leave error unset when it turned the call away for a running
                     // save; the general sentence then stands in.
                     self->error_ = self->controller_.error().value_or(kCouldNotSave);
                     self->refresh();
                 },
                 QStringLiteral("material save"));
}

// ---- the page ---------------------------------------------------------------------------------

MaterialsView::MaterialsView(MaterialsController& controller, QWidget* parent, Registry* registry)
    : QWidget(parent), controller_(controller), registry_(registry), workers_(Scheduler::system(), QStringLiteral("materials")) {
    setObjectName(QStringLiteral("materials"));
    Registry& reg = registry_ ? *registry_ : Registry::instance();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The header, parent first: back, the title, Add.
    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("materials.header"));
    auto* headerBox = new QHBoxLayout(header_);
    headerBox->setContentsMargins(16, 8, 16, 8);
    headerBox->setSpacing(8);
    // Without a shell there is nowhere to go back to: back_ stays unset, and showEvent() and
    // restyle() check for that.
    if (reg.isRegistered<ShellController>()) {
        auto* back = new QPushButton(header_);
        back->setObjectName(QStringLiteral("materials.back"));
        back->setProperty("variant", QStringLiteral("text"));
        back->setToolTip(QStringLiteral("Settings"));
        back->setAccessibleName(QStringLiteral("Settings"));
        // The shell is looked up again on the click, so a controller removed since then is no
        // dangling pointer. The registry itself is held by reference and must outlive the page.
        connect(back, &QPushButton::clicked, this, [&reg] {
            if (auto* shell = reg.tryFind<ShellController>()) shell->showSettings();
        });
        headerBox->addWidget(back);
        back_ = back;
    }
    title_ = new ElidedLabel(QStringLiteral("Materials"), header_);
    title_->setObjectName(QStringLiteral("materials.title"));
    headerBox->addWidget(title_, 1);
    add_ = new QPushButton(QStringLiteral("Add"), header_);
    add_->setObjectName(QStringLiteral("materials.add"));
    connect(add_, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    headerBox->addWidget(add_);
    slot_ = new ShellHeaderSlot(header_, this, reg);
    outer->addWidget(slot_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("materials.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes from Add straight to the rows
    scroll->viewport()->setAutoFillBackground(false);  // the page's surface shows through
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("materials.body"));
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(20, 16, 20, 32);
    auto* column = new QWidget(content);
    column->setObjectName(QStringLiteral("materials.column"));
    // With the stretches of 1, 100 and 1 the column takes nearly the whole width up to 720, then
    // stays centred: 1160 inside the margins leave 220 on each side.
    column->setMaximumWidth(720);
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    noPermission_ = textLabel(QStringLiteral("materials.no_permission"), true, column);
    noPermission_->setText(kNoPermission);
    list->addWidget(noPermission_);

    auto* bars = new QWidget;
    auto* barBox = new QVBoxLayout(bars);
    barBox->setContentsMargins(0, 0, 0, 0);
    barBox->setSpacing(8);
    for (int i = 0; i < 8; ++i) barBox->addWidget(new SkeletonBox({.width = std::nullopt, .widthFactor = 1.0, .height = 52, .radius = 12, .onCanvas = false}, bars));
    skeleton_ = new SkeletonCard(bars, column);
    skeleton_->setObjectName(QStringLiteral("materials.skeleton"));
    list->addWidget(skeleton_);

    intro_ = textLabel(QStringLiteral("materials.intro"), true, column);
    list->addWidget(intro_);
    list->addSpacing(8);
    error_ = textLabel(QStringLiteral("materials.error"), true, column);
    list->addWidget(error_);

    groupsBox_ = new QWidget(column);
    groupsBox_->setObjectName(QStringLiteral("materials.groups"));
    auto* groupList = new QVBoxLayout(groupsBox_);
    groupList->setContentsMargins(0, 0, 0, 0);
    groupList->setSpacing(0);
    list->addWidget(groupsBox_);
    QList<std::pair<QString, QString>> groups;
    // One group per kind in the order of kindLabels(), then the switched-off group last; render()
    // relies on both.
    for (const auto& [k, label] : materials_view::kindLabels()) groups.append({kindKey(k), label});
    groups.append({QStringLiteral("off"), kSwitchedOff});
    for (const auto& [key, label] : groups) {
        Group g;
        g.label = label;
        g.box = new QWidget(groupsBox_);
        g.box->setObjectName(QStringLiteral("materials.group.") + key);
        g.list = new QVBoxLayout(g.box);
        g.list->setContentsMargins(0, 16, 0, 0);
        g.list->setSpacing(8);
        g.title = textLabel(g.box->objectName() + QStringLiteral(".title"), false, g.box);
        // The title takes index 0 of the group's layout, so cards start at 1 in rows() and
        // placeRows().
        g.list->addWidget(g.title);
        groupList->addWidget(g.box);
        groups_.append(g);
    }
    list->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on; the page's surface shows through
    outer->addWidget(scroll, 1);

    restyle();
    workers_.subscribeAll(controller_.materials, controller_.sites, controller_.busy, controller_.error,
                          [this] { render(); });
    // mayManage() depends on the grants, so a change of them may show or hide the whole list.
    if (AuthService* auth = controller_.auth()) workers_.ever(auth->grants, [this](const QList<RoleGrant>&) { render(); });
}

void MaterialsView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Inside the shell the title bar's hosted row already holds the way
    // back and the page's title: the row brings only its action.
    if (slot_->publishes()) {
        if (back_) back_->hide();
        title_->hide();
        auto* box = static_cast<QHBoxLayout*>(header_->layout());
        box->setContentsMargins(0, 0, 0, 0);
        // showEvent() runs on every show; the look at the item before Add keeps a second stretch
        // from being added.
        if (box->indexOf(add_) > 0 && !box->itemAt(box->indexOf(add_) - 1)->spacerItem())
            box->insertStretch(box->indexOf(add_), 1);  // Add keeps its own width, at the end
    }
}

QList<MaterialRow*> MaterialsView::rows() const {
    QList<MaterialRow*> out;
    for (const Group& g : groups_) {
        for (int i = 1; i < g.list->count(); ++i) {
            if (auto* row = dynamic_cast<MaterialRow*>(g.list->itemAt(i)->widget())) out.append(row);
        }
    }
    return out;
}

void MaterialsView::render() {
    const bool may = controller_.mayManage();
    add_->setVisible(may);
    noPermission_->setVisible(!may);
    // The skeleton is for an empty page; rows already held stay visible during a refresh.
    const bool loading = may && controller_.busy() && controller_.materials().isEmpty();
    skeleton_->setVisible(loading);
    const bool listed = may && !loading;
    intro_->setVisible(listed);
    const QString intro = materials_view::introText(controller_.sites().size());
    if (intro_->text() != intro) intro_->setText(intro);
    const std::optional<QString> err = controller_.error();
    error_->setVisible(listed && err.has_value());
    if (err && error_->text() != *err) error_->setText(*err);

    // Empty while loading or without the right, which makes the loop at the end remove the cards
    // already made.
    const QList<MaterialStream> all = listed ? controller_.streams() : QList<MaterialStream>{};
    QList<QList<MaterialStream>> byGroup(groups_.size());
    const auto& kinds = materials_view::kindLabels();
    for (const MaterialStream& s : all) {
        if (!s.active()) {
            // Being off outranks the kind: a switched-off coal stream is listed under the last
            // group, not under coal.
            byGroup.last().append(s);
            continue;
        }
        for (qsizetype k = 0; k < kinds.size(); ++k) {
            if (kinds[k].first == s.kind()) byGroup[k].append(s);
        }
    }
    QSet<QString> seen;
    // New cards are made while the list is hidden, so that they are polished
    // and laid out in one pass when it shows again, not one by one.
    const bool many = all.size() - rowsByKey_.size() > 4;
    // Twelve streams and no cards yet give 12, so the box is hidden; one added material gives 1
    // and it is left visible.
    if (many) groupsBox_->hide();
    for (qsizetype g = 0; g < groups_.size(); ++g) placeRows(groups_[g], byGroup[g], seen);
    if (many) groupsBox_->show();
    // What no group claimed has lost its stream, through a rename for instance: the new key gets a
    // new card and the old card goes.
    for (auto it = rowsByKey_.begin(); it != rowsByKey_.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        // Taken before erase(), after which the iterator no longer refers to the entry.
        MaterialRow* gone = it.value();
        it = rowsByKey_.erase(it);
        gone->hide();
        // deleteLater() waits for the event loop, so a card whose own handler led to this call is
        // not destroyed under it.
        gone->deleteLater();
    }
}

void MaterialsView::placeRows(Group& group, const QList<MaterialStream>& streams, QSet<QString>& seen) {
    group.box->setVisible(!streams.isEmpty());
    const QString title = materials_view::groupTitle(group.label, streams.size());
    if (group.title->text() != title) group.title->setText(title);
    for (qsizetype i = 0; i < streams.size(); ++i) {
        const MaterialStream& s = streams[i];
        seen.insert(s.key());
        // Cards are found by key, so a stream that changes its group or place keeps its card and
        // measured heights.
        MaterialRow* row = rowsByKey_.value(s.key());
        if (!row) {
            row = new MaterialRow([this](const MaterialStream& stream) { edit(stream); }, group.box);
            rowsByKey_.insert(s.key(), row);
        }
        row->setStream(s);
        const int at = int(i) + 1;  // after the title
        if (group.list->indexOf(row) != at) {
            // Taken out of its old group's layout first; insertWidget() then gives it the new
            // group's box as parent. A new card is in no layout yet and passes through.
            if (auto* owner = row->parentWidget(); owner && owner->layout()) owner->layout()->removeWidget(row);
            group.list->insertWidget(at, row);
        }
        // Changing a widget's parent hides it in Qt, so a card that moved has to be shown again.
        if (row->isHidden()) row->show();
    }
}

void MaterialsView::restyle() {
    // changeEvent() calls this on palette and style changes; the flag turns away a call that
    // arrives while one is still running.
    if (restyling_) return;
    restyling_ = true;
    const AppThemeData& t = AppThemeContext::of(this);
    const AppTextStyles& text = AppThemeContext::appText(this);
    paintText(title_, t.textTheme.titleMedium, t.scheme.onSurface);
    if (auto* back = qobject_cast<QPushButton*>(back_)) {
        back->setIcon(tinted(QStringLiteral("assets/icons/ui/back.svg"), 20, t.scheme.onSurfaceVariant, devicePixelRatioF()));
        back->setIconSize(QSize(20, 20));
    }
    add_->setIcon(tinted(QStringLiteral("assets/icons/ui/add.svg"), 18, t.scheme.onPrimary, devicePixelRatioF()));
    paintText(noPermission_, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    paintText(intro_, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    paintText(error_, t.textTheme.bodyMedium, t.colors.danger);
    for (const Group& g : groups_) paintText(g.title, text.sectionLabel, t.scheme.onSurfaceVariant);
    restyling_ = false;
}

void MaterialsView::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) restyle();
}

MaterialDialog* MaterialsView::edit(const std::optional<MaterialStream>& stream) {
    // An open dialog is returned as it is, and the stream asked for is ignored, so typed text is
    // not lost.
    if (dialog_ && dialog_->dialog() && dialog_->dialog()->isOpen()) return dialog_;
    // The dialog object makes itself a child of its AppDialog, which deletes it; nothing here has
    // to.
    dialog_ = new MaterialDialog(controller_, stream, this);
    return dialog_;
}

}  // namespace qrd
