// The invite page at 1440 x 900 for an organisation admin, over 11 roles and
// 20 sites: the form built, shown, laid out and painted once a pass; and,
// the page up with an organisation-wide role picked, a change to a site
// role that shows the site and crew pickers, laid out and painted where it
// changed. The same
// fields in a plain QFormLayout on the same window (six line editors, a
// date editor, three combo boxes of 11, 20 and 3 items, two buttons; for
// the change, the site and crew rows shown) are timed in the same run.
// Goal: each within one 16 ms frame ("ms_each") and within 2x of the plain
// form ("ratio_to_form").
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "app/core/motion.h"
#include "app/core/reactive/registry.h"
#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/users/controllers/invite_controller.h"
#include "app/modules/users/views/invite_view.h"
#include "app/theme/app_theme.h"

using namespace qrd;

namespace {

constexpr int kRoles = 11;
constexpr int kSites = 20;

// Answers nothing: the page makes no call while it is built and changed.
class NoCalls final : public HttpClient {
public:
    void send(HttpRequest, Done done) override { done(HttpResult::thrown(TransportError::Kind::socket, "offline")); }
};

struct Organisation {
    Registry registry;
    NoCalls calls;
    std::unique_ptr<InviteController> controller;

    Organisation() {
        AuthSetup setup;
        setup.auth = &calls;
        auto& auth = registry.put<AuthService>(std::make_unique<AuthService>(setup));
        auth.grants = QList<RoleGrant>{{"org_admin", "Organisation Admin", "org", std::nullopt}};
        auth.permissions = QSet<QString>{"user.invite", "user.manage"};
        auth.permissionsBySite = SitePermissions{{kOrgWide, {"user.invite", "user.manage"}}};
        controller = std::make_unique<InviteController>(InviteSeams{&registry, nullptr, nullptr});
        QList<AssignableRole> roles;
        for (int i = 0; i < kRoles; ++i)
            roles.append({QStringLiteral("role_%1").arg(i), QStringLiteral("Role number %1").arg(i),
                          i < 6 ? QStringLiteral("org") : QStringLiteral("site"), i + 1,
                          QStringLiteral("What role %1 does at the mine").arg(i)});
        roles[3].code = QStringLiteral("org_admin");
        controller->roles = roles;
        QList<Site> sites;
        for (int i = 0; i < kSites; ++i) {
            Site s;
            s.id = QStringLiteral("site-%1").arg(i);
            s.code = QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
            s.name = QStringLiteral("Pit number %1").arg(i);
            sites.append(s);
        }
        controller->sites = sites;
    }
};

struct PlainForm {
    QWidget* form;
    QFormLayout* layout;
    QComboBox* role;
};

PlainForm plainForm(bool siteRows) {
    auto* form = new QWidget;
    auto* layout = new QFormLayout(form);
    for (const char* label : {"First name", "Middle name (optional)", "Last name"})
        layout->addRow(QString::fromLatin1(label), new QLineEdit(QStringLiteral("Thandi")));
    layout->addRow(QStringLiteral("Date of birth"), new QDateEdit(QDate(1994, 7, 21)));
    for (const char* label : {"Work email", "Employee number (optional)", "Phone (optional)"})
        layout->addRow(QString::fromLatin1(label), new QLineEdit(QStringLiteral("thandi@kestrel.test")));
    auto* role = new QComboBox;
    for (int k = 0; k < kRoles; ++k) role->addItem(QStringLiteral("Role number %1").arg(k));
    layout->addRow(QStringLiteral("Role"), role);
    auto* site = new QComboBox;
    for (int k = 0; k < kSites; ++k) site->addItem(QStringLiteral("P%1").arg(k, 2, 10, QLatin1Char('0')));
    layout->addRow(QStringLiteral("Site"), site);
    auto* crew = new QComboBox;
    for (const char* c : {"Crew A", "Crew B", "Crew C"}) crew->addItem(QString::fromLatin1(c));
    layout->addRow(QStringLiteral("Crew (optional)"), crew);
    layout->setRowVisible(8, siteRows);
    layout->setRowVisible(9, siteRows);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->addStretch(1);
    row->addWidget(new QPushButton(QStringLiteral("Clear")));
    row->addWidget(new QPushButton(QStringLiteral("Send invitation")));
    layout->addRow(buttons);
    return {form, layout, role};
}

void fill(InviteController& c) {
    c.firstName.setText(QStringLiteral("Thandi"));
    c.lastName.setText(QStringLiteral("Mokoena"));
    c.email.setText(QStringLiteral("thandi@kestrel.test"));
}

void report(benchmark::State& state, qint64 iterations, qint64 pageNs, qint64 formNs) {
    const double n = double(std::max<qint64>(1, iterations));
    const double msEach = double(pageNs) / 1e6 / n;
    const double formMs = double(formNs) / 1e6 / n;
    state.counters["ms_each"] = msEach;
    state.counters["form_ms"] = formMs;
    state.counters["ratio_to_form"] = msEach / formMs;
}

void BM_InviteFormBuilt(benchmark::State& state) {
    Motion::setAnimationsDisabled(true);
    Organisation org;
    fill(*org.controller);
    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    window.resize(1440, 900);
    window.show();
    QApplication::processEvents();

    qint64 iterations = 0, pageNs = 0, formNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        auto* page = new InviteView(*org.controller, [] { return QDate(2026, 3, 5); }, &window);
        page->resize(1440, 900);
        page->show();
        QApplication::sendPostedEvents();
        page->repaint();
        pageNs += timer.nsecsElapsed();
        delete page;

        timer.start();
        auto* scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        scroll->setWidget(plainForm(false).form);
        scroll->resize(1440, 900);
        scroll->show();
        QApplication::sendPostedEvents();
        scroll->repaint();
        formNs += timer.nsecsElapsed();
        delete scroll;
        QApplication::processEvents();
        ++iterations;
    }
    report(state, iterations, pageNs, formNs);
}
BENCHMARK(BM_InviteFormBuilt)->Unit(benchmark::kMillisecond);

// Counts the paint events the application delivers, to tell that a timed
// change was painted at all.
class PaintCount final : public QObject {
public:
    PaintCount() { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void BM_InviteRoleShowsTheSitePickers(benchmark::State& state) {
    Motion::setAnimationsDisabled(true);
    Organisation org;
    fill(*org.controller);
    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    window.resize(1440, 900);
    window.show();
    auto* page = new InviteView(*org.controller, [] { return QDate(2026, 3, 5); }, &window);
    page->resize(1440, 900);
    page->show();
    auto* scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    const PlainForm plain = plainForm(false);
    scroll->setWidget(plain.form);
    scroll->resize(1440, 900);
    scroll->show();
    QApplication::processEvents();
    invite_page::_AccessCard* access = page->access();
    PaintCount count;

    // Each side is changed and then given the window's own pass: the posted
    // layout requests and the paint of what the change touched, as the
    // window does on screen (a whole-window repaint is not what a change
    // costs; it is timed by the build benchmark).
    qint64 iterations = 0, pageNs = 0, formNs = 0;
    int pagePaints = 0, formPaints = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        // An organisation-wide role first, its pickers hidden (not timed).
        scroll->hide();
        page->show();
        access->pickRole(QStringLiteral("org_admin"));
        QApplication::processEvents();
        page->repaint();

        count.paints = 0;
        timer.start();
        access->pickRole(QStringLiteral("role_8"));
        QApplication::sendPostedEvents();
        pageNs += timer.nsecsElapsed();
        pagePaints += count.paints;

        page->hide();
        scroll->show();
        plain.role->setCurrentIndex(0);
        plain.layout->setRowVisible(8, false);
        plain.layout->setRowVisible(9, false);
        QApplication::processEvents();
        scroll->repaint();
        count.paints = 0;
        timer.start();
        plain.role->setCurrentIndex(8);
        plain.layout->setRowVisible(8, true);
        plain.layout->setRowVisible(9, true);
        QApplication::sendPostedEvents();
        formNs += timer.nsecsElapsed();
        formPaints += count.paints;
        ++iterations;
    }
    delete scroll;
    delete page;
    if (iterations > 0 && (pagePaints == 0 || formPaints == 0))
        state.SkipWithError("a timed change was not painted");
    report(state, iterations, pageNs, formNs);
    state.counters["page_paints"] = double(pagePaints) / double(std::max<qint64>(1, iterations));
    state.counters["form_paints"] = double(formPaints) / double(std::max<qint64>(1, iterations));
}
BENCHMARK(BM_InviteRoleShowsTheSitePickers)->Unit(benchmark::kMillisecond);

}  // namespace
