/*
 * Moves a page's header row into the title bar when the page sits inside a header host and a shell
 * controller is registered; otherwise the row stays in the slot's own layout. The first show event
 * decides this, the row is then published through the event loop, and the slot's destructor
 * withdraws it.
 */
#include "app/modules/shell/views/shell_header_slot.h"

#include <QTimer>
#include <QVBoxLayout>

#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

ShellHeaderHost::ShellHeaderHost(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shell.header.host"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

void ShellHeaderHost::setChild(QWidget* child) { layout()->addWidget(child); }

ShellHeaderHost* ShellHeaderHost::enclosing(const QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* host = qobject_cast<ShellHeaderHost*>(p)) return host;
    }
    return nullptr;
}

ShellHeaderSlot::ShellHeaderSlot(QWidget* row, QWidget* parent, Registry& registry)
    : QWidget(parent), row_(row), registry_(registry) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (row_) box->addWidget(row_);
}

void ShellHeaderSlot::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    attach();
}

void ShellHeaderSlot::attach() {
    if (attached_) return;
    // Set before the checks, so the decision is made once: a slot first shown outside a host does
    // not publish on a later show.
    attached_ = true;
    if (!ShellHeaderHost::enclosing(this)) return;
    auto* shell = registry_.tryFind<ShellController>();
    if (!shell) return;
    shell_ = shell;
    // The row leaves the page for the title bar; the slot takes no space.
    if (row_) {
        layout()->removeWidget(row_);
        row_->hide();
        // Without a parent the row is no longer deleted along with the page, which is why the
        // destructor deletes it.
        row_->setParent(nullptr);
        row_->setObjectName(QStringLiteral("shell.page.header"));
    }
    setFixedSize(0, 0);
    QPointer<ShellHeaderSlot> self(this);
    // The slot may be destroyed before this runs; the guarded pointer then reads null and nothing
    // is published.
    QTimer::singleShot(0, shell, [self] {
        if (self && self->shell_) self->shell_->publishPageHeader(PageHeader{self->row_, self});
    });
}

ShellHeaderSlot::~ShellHeaderSlot() {
    if (!shell_) return;
    // The slot is gone when the timer fires, so its bare address is kept as an identity and not
    // used as an object.
    const void* owner = this;
    QPointer<ShellController> shell = shell_;
    QTimer::singleShot(0, shell, [shell, owner] {
        if (shell) shell->withdrawPageHeader(owner);
    });
    delete row_.data();  // it lives in the title bar, not in the page
}

}  // namespace qrd
