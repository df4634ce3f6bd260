/*
 * Points the shared machine-hours controller at one report's sections, then builds a header and
 * the machine-hours page around it. The constructor takes a serial, makes sure a controller is
 * registered, writes its sections and the serial to it, and only then creates the page. The
 * destructor undoes those writes, but only while the controller still carries both this page's
 * serial and its sections. The registry is held by reference and must outlive the page.
 */
#include "app/modules/machine_hours/views/machine_hours_report_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/common/status_pill.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/registry.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/machine_hours/views/machine_hours_view.h"
#include "app/modules/shell/views/shell_header_slot.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace {

// The controller's property naming the page that set its sections last.
constexpr char kHostedBy[] = "qrdHostedBy";

// Serials start at 1. A controller without the property reads as 0 in the destructor's
// toULongLong, so an unmarked controller matches no page.
quint64 nextSerial() {
    static quint64 serial = 0;
    return ++serial;
}

}  // namespace

MachineHoursReportView::MachineHoursReportView(QList<MachineHoursSection> sections, QString title,
                                               std::function<void()> onBack, QWidget* parent, Registry* registry,
                                               std::shared_ptr<RouteOpening> routes)
    : QWidget(parent), registry_(registry ? *registry : Registry::instance()), sections_(sections),
      serial_(nextSerial()) {
    setObjectName(QStringLiteral("reports.mh"));
    // A controller made here starts as it does for its own page and stays
    // registered after this page.
    if (!registry_.isRegistered<MachineHoursController>()) {
        // The registry owns the controller from put on. onInit comes after it, so a lookup made
        // while it runs already finds this controller.
        auto made = std::make_unique<MachineHoursController>();
        MachineHoursController& c = registry_.put<MachineHoursController>(std::move(made));
        c.onInit();
    }
    MachineHoursController& c = controller();
    // Set before the page is created below, so the page is built on a controller that already
    // holds the report's sections.
    c.hostSections = sections;
    c.setProperty(kHostedBy, serial_);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("reports.mh.header"));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    back_ = new QToolButton(header);
    back_->setObjectName(QStringLiteral("reports.mh.back"));
    back_->setToolTip(QStringLiteral("All reports"));
    back_->setAutoRaise(true);
    back_->setIcon(QIcon(QPixmap::fromImage(renderTintedIcon(QStringLiteral("assets/icons/ui/back.svg"), 20,
                                                             AppThemeContext::scheme(header).onSurface,
                                                             back_->devicePixelRatioF()))));
    back_->setIconSize(QSize(20, 20));
    // The callback may be empty, in which case a click does nothing. With this page as context the
    // connection ends with it.
    connect(back_, &QToolButton::clicked, this, [onBack = std::move(onBack)] {
        if (onBack) onBack();
    });
    h->addWidget(back_);
    // Cut with an ellipsis at the width the header gives it.
    title_ = new ElidedLabel(title, header);
    title_->setObjectName(QStringLiteral("reports.mh.title"));
    AppTheme::styleText(title_, AppThemeContext::of(header).textTheme.titleMedium,
                        AppThemeContext::scheme(header).onSurface);
    title_->setToolTip(title);
    h->addWidget(title_, 1);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Published into the shell's title bar; shown here when there is no shell.
    v->addWidget(new ShellHeaderSlot(header, this, registry_));
    page_ = new MachineHoursView(c, std::move(routes), this);
    v->addWidget(page_, 1);
}

MachineHoursReportView::~MachineHoursReportView() {
    auto* c = registry_.isRegistered<MachineHoursController>() ? registry_.tryFind<MachineHoursController>() : nullptr;
    // Sections alone can't tell two pages of the same report apart. If page 1 is replaced by page
    // 2, the property holds 2, so the end of page 1 leaves the sections alone. Comparing the
    // sections as well covers a change made without touching the property.
    if (!c || c->property(kHostedBy).toULongLong() != serial_ || c->hostSections() != sections_) return;
    // This body runs before QWidget deletes its children, so the page still exists while the
    // sections are emptied.
    c->setProperty(kHostedBy, QVariant());
    c->hostSections = QList<MachineHoursSection>{};
}

MachineHoursController& MachineHoursReportView::controller() const {
    return registry_.find<MachineHoursController>();
}

}  // namespace qrd
