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

// What a page hands back to the page that opened it when it closes.
using PageResult = std::function<void(const QVariant& result)>;

// What a page is built with: its arguments, the registry scope of its
// binding, and how it closes itself with a result.
class RouteContext {
public:
    RouteContext(QString name, QVariant arguments, BindingScope& scope, PageResult close = {})
        : name_(std::move(name)), arguments_(std::move(arguments)), scope_(scope), close_(std::move(close)) {}
    const QString& name() const { return name_; }
    const QVariant& arguments() const { return arguments_; }
    template <class T>
    T& find(const QString& tag = {}) const { return scope_.find<T>(tag); }
    BindingScope& scope() const { return scope_; }
    // Closes this page (once the current event is done) and hands the result
    // to whoever opened it; nothing when the page is no longer on top.
    const PageResult& closer() const { return close_; }

private:
    QString name_;
    QVariant arguments_;
    BindingScope& scope_;
    PageResult close_;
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
    // The same; onResult hears what the page closed with (an empty value
    // when it was closed by back() or by closing the pages under it).
    void toNamed(const QString& name, const QVariant& arguments, PageResult onResult);
    // Replaces the current page.
    void offNamed(const QString& name, const QVariant& arguments = {});
    // Closes every page and opens this one.
    void offAllNamed(const QString& name, const QVariant& arguments = {});
    // Closes the current page; false when it is the only one.
    bool back();
    // Closes the current page and hands the result to its opener.
    bool backWith(const QVariant& result);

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
        PageResult onResult{};
        quint64 serial = 0;
    };
    const RouteDef& route(const QString& name) const;
    void open(const QString& name, const QVariant& arguments, PageResult onResult = {});
    void closeTop(bool tearingDown = false, const QVariant& result = {});
    void publish();

    QStackedWidget* stack_;
    Registry& registry_;
    std::map<QString, RouteDef> routes_;
    std::vector<OpenPage> pages_;
    quint64 nextSerial_ = 0;
};

}  // namespace qrd
