/*
 * Turns a press on the export button into a chosen format for the page, and builds the names and
 * sentences that go with an export. Mouse, Space and Enter all end in pressed(), which either
 * calls the unavailable callback or opens a menu built afresh; the chosen item then calls the
 * page's format callback. Two flags, enabled and unavailable, drive the name, tooltip, enabled
 * state and ink, so name() has to run after either changes. The menu deletes itself on closing,
 * which is why it is held by a guarded pointer.
 */
#include "app/modules/reports/views/report_export_menu.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <cmath>

#include "app/components/common/snackbar_host.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/guard.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"
#include "app/theme/painting.h"

namespace qrd {

namespace report_export_menu {

QString buttonKey(const QString& prefix) { return prefix + QStringLiteral(".export"); }

// The prefix "reports.shift" and the PNG format give "reports.shift.export.png".
QString itemKey(const QString& prefix, ReportFormat format) {
    return prefix + QStringLiteral(".export.") + extensionOf(format);
}

QString unavailableKey(const QString& prefix) { return prefix + QStringLiteral(".export_unavailable"); }

QString itemText(ReportFormat format) {
    return labelOf(format) + QStringLiteral(" (.") + extensionOf(format) + QStringLiteral(")");
}

QString iconOf(ReportFormat format) {
    switch (format) {
    case ReportFormat::png: return QStringLiteral("assets/icons/ui/image.svg");
    case ReportFormat::pdf: return QStringLiteral("assets/icons/ui/pdf_document.svg");
    // Word leaves the switch for the shared return below, which also gives a value outside the
    // enum an icon.
    case ReportFormat::docx: break;
    }
    return QStringLiteral("assets/icons/ui/text_document.svg");
}

QString outcome(ReportFormat format, const std::optional<SavedReport>& saved, const ExportWords& words) {
    if (saved) {
        const QString where = QStringLiteral("Saved to ") + saved->folder + QStringLiteral(".");
        // A folder the file browser was not started on is not said to be open.
        return saved->revealed ? where + QStringLiteral(" It is open in your file browser.") : where;
    }
    // An empty `saved` is the failure. For a PDF with the default words this reads "The pdf could
    // not be written. The report is still here, and Copy still works."
    return QStringLiteral("The ") + labelOf(format).toLower() + QStringLiteral(" could not be written. The ") +
           words.report + QStringLiteral(" is still here") +
           (words.copies ? QStringLiteral(", and Copy still works.") : QStringLiteral("."));
}

void say(const QWidget* page, const QString& text, const QString& key, bool lifted,
         std::chrono::milliseconds duration) {
    SnackbarHost* host = SnackbarHost::of(page);
    if (!host) {
        logLine(QStringLiteral("report"), text);
        return;
    }
    // Without `lifted` the lift is an empty optional, not a default SnackbarLift, which would
    // itself ask for a lift.
    host->replace(SnackbarMessage{.title = {}, .text = text, .duration = duration, .key = key,
                                  .lift = lifted ? std::optional<SnackbarLift>(SnackbarLift{}) : std::nullopt});
}

}  // namespace report_export_menu

namespace {
constexpr int kIcon = 18;
constexpr int kGap = 6;
constexpr int kPadX = 10;
constexpr int kHeight = 36;
constexpr int kItemIcon = 16;
const QString kLabel = QStringLiteral("Export");
}  // namespace

ReportExportMenu::ReportExportMenu(QString keyPrefix, bool enabled, std::function<void(ReportFormat)> onSelected,
                                   bool unavailable, std::function<void()> onUnavailable, QWidget* parent)
    : QAbstractButton(parent), prefix_(std::move(keyPrefix)), enabled_(enabled), unavailable_(unavailable),
      onSelected_(std::move(onSelected)), onUnavailable_(std::move(onUnavailable)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(kLabel);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] { pressed(); });
    // Comes last because it reads the prefix and both flags.
    name();
}

ReportExportMenu::~ReportExportMenu() {
    if (menu_) menu_->deleteLater();
}

void ReportExportMenu::set(bool enabled, bool unavailable) {
    // A page may call this on every refresh; equal flags cost neither a rename nor a repaint.
    if (enabled == enabled_ && unavailable == unavailable_) return;
    enabled_ = enabled;
    unavailable_ = unavailable;
    // A menu open on a control that can no longer open one goes.
    if (menu_ && (unavailable_ || !enabled_)) menu_->close();
    name();
    update();
}

void ReportExportMenu::name() {
    setObjectName(unavailable_ ? report_export_menu::unavailableKey(prefix_) : report_export_menu::buttonKey(prefix_));
    setToolTip(unavailable_ ? QString() : QStringLiteral("Export the report"));
    setAccessibleName(kLabel);
    // The plain button is always pressable; the menu button only when enabled.
    setEnabled(unavailable_ || enabled_);
}

QColor ReportExportMenu::ink() const {
    const ColorScheme& s = AppThemeContext::scheme(this);
    // An unavailable button is drawn muted although it can still be pressed, so the ink can't be
    // taken from isEnabled().
    return unavailable_ || !enabled_ ? s.onSurfaceVariant : s.onSurface;
}

void ReportExportMenu::pressed() {
    if (unavailable_) {
        if (onUnavailable_) onUnavailable_();
        return;
    }
    openMenu();
}

void ReportExportMenu::openMenu() {
    // Tested again because callers can reach this without pressed(). isEnabled() also turns false
    // when a parent widget is disabled, which the two flags don't show.
    if (unavailable_ || !enabled_ || !isEnabled()) return;
    if (menu_) menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(prefix_ + QStringLiteral(".export.menu"));
    menu->setProperty("tall", true);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor muted = AppThemeContext::scheme(this).onSurfaceVariant;
    for (ReportFormat format : {ReportFormat::png, ReportFormat::pdf, ReportFormat::docx}) {
        QAction* a = menu->addAction(report_export_menu::itemText(format));
        a->setObjectName(report_export_menu::itemKey(prefix_, format));
        // Colour and pixel ratio are those at opening; since the menu is rebuilt each time, a
        // theme change shows in the next one.
        a->setIcon(QIcon(QPixmap::fromImage(
            renderTintedIcon(report_export_menu::iconOf(format), kItemIcon, muted, devicePixelRatioF()))));
        a->setData(int(format));
        // The format is captured by value because the loop variable is gone by the time an item is
        // chosen. With the button as context, the connection ends when the button does.
        connect(a, &QAction::triggered, this, [this, format] {
            if (onSelected_) onSelected_(format);
        });
    }
    menu_ = menu;
    // popup() returns at once, where exec() would block until the menu closed, so the first item
    // can still be made active afterwards.
    menu->popup(mapToGlobal(QPoint(0, height())));
    // The keyboard starts on the first format; Down moves to the next.
    menu->setActiveAction(menu->actions().first());
}

// Return becomes click(), the same path as the mouse, and accepting the event keeps it from
// travelling on to the parent. Other keys, Space among them, are left to the base class.
void ReportExportMenu::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ReportExportMenu::changeEvent(QEvent* event) {
    // Colours are looked up while painting, so a repaint is enough to take on a new theme.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
    QAbstractButton::changeEvent(event);
}

QSize ReportExportMenu::sizeHint() const {
    const TextStyle& label = AppThemeContext::of(this).textTheme.labelLarge;
    // Rounded up so that a fractional text width never loses its last pixel. The total is 10 + 18
    // + 6 + text + 10, or 44 px plus the label, and must match the offsets in paintEvent.
    const int text = int(std::ceil(Paint::textBox(label, kLabel).width()));
    return {kPadX + kIcon + kGap + text + kPadX, kHeight};
}

void ReportExportMenu::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel because the 2 px focus pen straddles its path: at a height of 36 the path
    // runs from 1 to 35 and the stroke fills 0 to 36 without being cut off.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool live = isEnabled();
    // First match wins: disabled has no tint, pressed or with a menu beats hover, and an invalid
    // colour means no fill at all.
    const QColor tint = !live ? QColor() : (isDown() || menu_) ? t.highlight : underMouse() ? t.hover : QColor();
    if (tint.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(r, 8, 8);
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(t.scheme.primary, 2));
        p.drawRoundedRect(r, 8, 8);
    }
    const QColor colour = ink();
    p.drawImage(QPointF(kPadX, (height() - kIcon) / 2.0),
                renderTintedIcon(QStringLiteral("assets/icons/ui/download.svg"), kIcon, colour, devicePixelRatioF()));
    const TextStyle& label = t.textTheme.labelLarge;
    Paint::text(p, QRectF(kPadX + kIcon + kGap, (height() - label.lineHeight) / 2.0, width(), label.lineHeight), kLabel,
                label, colour);
}

}  // namespace qrd
