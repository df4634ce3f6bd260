#pragma once
// Named routes on a QStackedWidget. Each route names a page and, optionally,
// its binding; opening the route runs the binding in a fresh BindingScope
// (registering the page controller) and then builds the page, and closing
// the page deletes the widget first and then closes the scope (removing the
// controller unless it was put to live on).
//
//   router.add({"/auth/otp", [](const RouteContext& c) { return new OtpView(c.find<OtpController>()); },
//               std::make_shared<OtpBinding>()});
//   router.toNamed("/auth/otp", QStringLiteral("ana@example.org"));
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/registry.h"

namespace qrd {

// What a page is built with: its arguments and the registry scope of its binding.
class RouteContext {
public:
    RouteContext(QString name, QVariant arguments, BindingScope& scope)
        : name_(std::move(name)), arguments_(std::move(arguments)), scope_(scope) {}
    const QString& name() const { return name_; }
    const QVariant& arguments() const { return arguments_; }
    template <class T>
    T& find(const QString& tag = {}) const { return scope_.find<T>(tag); }
    BindingScope& scope() const { return scope_; }

private:
    QString name_;
    QVariant arguments_;
    BindingScope& scope_;
};

struct RouteDef {
    QString name;
    std::function<QWidget*(const RouteContext&)> page;
    std::shared_ptr<PageBinding> binding;  // may be empty
};

class PageRouter : public QObject {
public:
    explicit PageRouter(QStackedWidget* stack, Registry& registry = Registry::instance());
    ~PageRouter() override;

    // Adds a route; a second route of the same name is a programming error.
    void add(RouteDef route);
    bool hasRoute(const QString& name) const { return routes_.count(name) > 0; }

    // Opens a page on top of the current one.
    void toNamed(const QString& name, const QVariant& arguments = {});
    // Replaces the current page.
    void offNamed(const QString& name, const QVariant& arguments = {});
    // Closes every page and opens this one.
    void offAllNamed(const QString& name, const QVariant& arguments = {});
    // Closes the current page; false when it is the only one.
    bool back();

    // The name of the page on top ("" before the first), for views to watch.
    Observable<QString> current;
    const QVariant& arguments() const;
    int depth() const { return int(pages_.size()); }
    QWidget* currentPage() const;
    QStackedWidget* stack() const { return stack_; }

private:
    struct OpenPage {
        QString name;
        QVariant arguments;
        std::unique_ptr<BindingScope> scope;
        QPointer<QWidget> widget;
    };
    const RouteDef& route(const QString& name) const;
    void open(const QString& name, const QVariant& arguments);
    void closeTop(bool tearingDown = false);
    void publish();

    QStackedWidget* stack_;
    Registry& registry_;
    std::map<QString, RouteDef> routes_;
    std::vector<OpenPage> pages_;
};

}  // namespace qrd
