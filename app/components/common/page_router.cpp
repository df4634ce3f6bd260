#include "app/components/common/page_router.h"

#include "app/core/motion.h"

namespace qrd {

PageRouter::PageRouter(QStackedWidget* stack, Registry& registry)
    : QObject(stack), stack_(stack), registry_(registry) {
    static_assert(Motion::routeDuration.count() == 0, "pages switch without a transition");
}

PageRouter::~PageRouter() {
    // The stack may be tearing its children down already (the router is one
    // of them), so the pages are closed without touching it.
    while (!pages_.empty()) closeTop(true);
}

void PageRouter::add(RouteDef route) {
    if (route.name.isEmpty() || !route.page) {
        throw StateError(QStringLiteral("A route needs a name and a page builder."));
    }
    if (routes_.count(route.name)) {
        throw StateError(QStringLiteral("The route \"%1\" is declared twice.").arg(route.name));
    }
    const QString name = route.name;
    routes_.emplace(name, std::move(route));
}

const RouteDef& PageRouter::route(const QString& name) const {
    auto it = routes_.find(name);
    if (it == routes_.end()) throw StateError(QStringLiteral("There is no route named \"%1\".").arg(name));
    return it->second;
}

void PageRouter::open(const QString& name, const QVariant& arguments, PageResult onResult) {
    const RouteDef& def = route(name);
    OpenPage page{name, arguments, std::make_unique<BindingScope>(registry_, name), nullptr, std::move(onResult),
                  ++nextSerial_};
    if (def.binding) def.binding->dependencies(*page.scope);
    // The page may close itself from one of its own slots: the close waits
    // for the event loop, and only the page still on top is closed.
    QPointer<PageRouter> self(this);
    const quint64 serial = page.serial;
    PageResult close = [self, serial](const QVariant& result) {
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, serial, result] {
                if (self && !self->pages_.empty() && self->pages_.back().serial == serial && self->pages_.size() > 1)
                    self->backWith(result);
            },
            Qt::QueuedConnection);
    };
    page.widget = def.page(RouteContext(name, arguments, *page.scope, std::move(close)));
    if (!page.widget) throw StateError(QStringLiteral("The route \"%1\" built no page.").arg(name));
    page.widget->setProperty("qrdRoute", name);
    stack_->addWidget(page.widget);
    stack_->setCurrentWidget(page.widget);
    pages_.push_back(std::move(page));
}

void PageRouter::closeTop(bool tearingDown, const QVariant& result) {
    OpenPage page = std::move(pages_.back());
    pages_.pop_back();
    // The page below shows first, so the keyboard goes back to where it was
    // on it rather than to whatever Qt finds once the focused page is gone.
    if (!tearingDown && !pages_.empty()) stack_->setCurrentWidget(pages_.back().widget);
    // The view goes first, so nothing watches the controller when it is removed.
    if (page.widget) {
        if (!tearingDown) stack_->removeWidget(page.widget);
        delete page.widget.data();
    }
    page.scope->close();
    if (!tearingDown && page.onResult) page.onResult(result);
}

void PageRouter::publish() { current.set(pages_.empty() ? QString() : pages_.back().name); }

void PageRouter::toNamed(const QString& name, const QVariant& arguments) {
    route(name);  // an unknown name changes nothing
    open(name, arguments);
    publish();
}

void PageRouter::toNamed(const QString& name, const QVariant& arguments, PageResult onResult) {
    route(name);
    open(name, arguments, std::move(onResult));
    publish();
}

void PageRouter::offNamed(const QString& name, const QVariant& arguments) {
    route(name);
    if (!pages_.empty()) closeTop();
    open(name, arguments);
    publish();
}

void PageRouter::offAllNamed(const QString& name, const QVariant& arguments) {
    route(name);
    while (!pages_.empty()) closeTop();
    open(name, arguments);
    publish();
}

bool PageRouter::back() { return backWith(QVariant()); }

bool PageRouter::backWith(const QVariant& result) {
    if (pages_.size() <= 1) return false;
    closeTop(false, result);
    publish();
    return true;
}

const QVariant& PageRouter::arguments() const {
    static const QVariant none;
    return pages_.empty() ? none : pages_.back().arguments;
}

QWidget* PageRouter::currentPage() const { return pages_.empty() ? nullptr : pages_.back().widget; }

}  // namespace qrd
