// Following a notification's link through a shell with fake ports: the
// logsheet, downtime and audit targets with and without what each needs, a
// destination the user may not open, another target, no shell at all, and
// the audit page's controller made and kept when the page was never opened.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <memory>

#include "app/core/shell/mine_sites.h"
#include "app/modules/audit/bindings/audit_binding.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/notifications/notifications_panel.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shell/views/shell_page_catalogue.h"
#include "fakes/fake_audit_source.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "fakes/shell_with_hidden.h"
#include "support/fixed_tz.h"

namespace qrd::test {
namespace {

const QSet<QString> kEverything{"dashboard.read", "site.read", "logsheet.capture", "plan.manage", "report.read",
                                "audit.read"};

// Monday 4 March 2024, 10:30 local: the day shift of the default spec.
QDateTime L(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); }

AppNotification linked(QVariantMap link) {
    AppNotification n;
    n.id = QStringLiteral("n1");
    n.kind = QStringLiteral("stop_long");
    n.title = QStringLiteral("EX01 down over 30 minutes");
    n.link = std::move(link);
    return n;
}

class NotificationTargetTest : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
    FakeScheduler scheduler_;
    FakePermissions permissions_{kEverything, true};
    FakeSyncStatus sync_;
    std::unique_ptr<MemoryPreferences> preferences_;
    RecordingMessageSink messages_;
    std::shared_ptr<fakes::FakeAuditSource> audits_ = std::make_shared<fakes::FakeAuditSource>();
    Registry registry_;

    // The shell, and the catalogue whose audit page binds over the fake source.
    ShellController& shell(QList<NavId> hidden = {}) {
        preferences_ = std::make_unique<MemoryPreferences>();  // no site remembered
        ShellPorts p;
        p.permissions = &permissions_;
        p.sync = &sync_;
        p.preferences = preferences_.get();
        p.messages = &messages_;
        p.scheduler = &scheduler_;
        p.clock = [] { return L(2024, 3, 4, 10, 30); };
        p.tickClock = false;
        AuditSeams seams;
        seams.source = audits_;
        seams.clock = [] { return L(2024, 3, 4, 10, 30); };
        auto& catalogue = registry_.put<ShellPageCatalogue>(std::make_unique<ShellPageCatalogue>());
        catalogue.destination(
            NavId::auditTrail, [](Registry&, QWidget* parent) { return new QWidget(parent); },
            std::make_shared<AuditBinding>(seams));
        return registry_.put<ShellController>(std::make_unique<ShellWithHidden>(std::move(p), hidden));
    }
};

// Where the shell stands after a link was followed.
struct Landed {
    NavId destination = NavId::dashboard;
    QString site;                       // the filter's site code
    std::optional<QDateTime> scrub;     // the shell's scrub time
    bool audit = false;                 // an audit controller was registered
    PerfPeriod period = PerfPeriod::week;
    std::optional<QDate> anchor;
    std::optional<QString> openCode;
};
// Nothing moved: the dashboard, at the shell's own site.
Landed stays(const QString& site) {
    Landed l;
    l.site = site;
    return l;
}
// A page of the shell at that site, scrubbed to that time.
Landed shown(NavId id, const QString& site, const QDateTime& scrub) {
    Landed l = stays(site);
    l.destination = id;
    l.scrub = scrub;
    return l;
}
// The audit page on that period and day, with that check open.
Landed audited(const QString& site, PerfPeriod period = PerfPeriod::week, std::optional<QDate> anchor = {},
               std::optional<QString> code = {}) {
    Landed l = stays(site);
    l.destination = NavId::auditTrail;
    l.audit = true;
    l.period = period;
    l.anchor = anchor;
    l.openCode = code;
    return l;
}

TEST_F(NotificationTargetTest, EachLinkLandsWhereItPointsOrNowhere) {
    const QString home = fallbackSites().first().code;
    const QString other = fallbackSites()[1].code;
    // 21:15 UTC on 4 March is 23:15 local, in the night shift.
    const QString atText = QStringLiteral("2024-03-04T21:15:00Z");
    const QDateTime at = L(2024, 3, 4, 23, 15);
    struct Case {
        const char* name;
        QVariantMap link;
        QList<NavId> hidden;
        Landed landed;
    } cases[] = {
        // The logsheet and downtime pages at the shift of "at" and the site of "site".
        {"logsheet", {{"to", "logsheet"}, {"site", other}, {"at", atText}}, {}, shown(NavId::logsheet, other, at)},
        {"logsheet, site in lower case",
         {{"to", "logsheet"}, {"site", other.toLower()}, {"at", atText}},
         {},
         shown(NavId::logsheet, other, at)},
        {"downtime", {{"to", "downtime"}, {"site", other}, {"at", atText}}, {}, shown(NavId::downtime, other, at)},
        // Without site or at, or with an at that does not parse, nothing.
        {"logsheet without site", {{"to", "logsheet"}, {"at", atText}}, {}, stays(home)},
        {"logsheet without at", {{"to", "logsheet"}, {"site", other}}, {}, stays(home)},
        {"logsheet, at not a time", {{"to", "logsheet"}, {"site", other}, {"at", "yesterday"}}, {}, stays(home)},
        {"logsheet, at not text", {{"to", "logsheet"}, {"site", other}, {"at", 1709586900}}, {}, stays(home)},
        {"logsheet, site not text", {{"to", "logsheet"}, {"site", 7}, {"at", atText}}, {}, stays(home)},
        {"downtime without site", {{"to", "downtime"}, {"at", atText}}, {}, stays(home)},
        {"downtime without at", {{"to", "downtime"}, {"site", other}}, {}, stays(home)},
        {"downtime, at not a time", {{"to", "downtime"}, {"site", other}, {"at", "soon"}}, {}, stays(home)},
        // A page the user may not open: nothing, not even the filter.
        {"logsheet not offered",
         {{"to", "logsheet"}, {"site", other}, {"at", atText}},
         {NavId::logsheet},
         stays(home)},
        {"downtime not offered",
         {{"to", "downtime"}, {"site", other}, {"at", atText}},
         {NavId::downtime},
         stays(home)},
        {"audit not offered", {{"to", "audit"}, {"at", atText}}, {NavId::auditTrail}, stays(home)},
        // The audit page: the day of at (local), the check of code.
        {"audit with at and code",
         {{"to", "audit"}, {"at", atText}, {"code", "meter_backwards"}},
         {},
         audited(home, PerfPeriod::day, QDate(2024, 3, 4), "meter_backwards")},
        {"audit with at, the local day",
         {{"to", "audit"}, {"at", "2024-03-04T22:30:00Z"}},
         {},
         audited(home, PerfPeriod::day, QDate(2024, 3, 5))},
        {"audit with code, without at",
         {{"to", "audit"}, {"code", "meter_backwards"}},
         {},
         audited(home, PerfPeriod::week, {}, "meter_backwards")},
        {"audit without either", {{"to", "audit"}}, {}, audited(home)},
        {"audit, at not a time",
         {{"to", "audit"}, {"at", "tomorrow"}, {"code", "meter_backwards"}},
         {},
         audited(home, PerfPeriod::week, {}, "meter_backwards")},
        // Anything else: nothing.
        {"another to", {{"to", "reports"}, {"site", other}, {"at", atText}}, {}, stays(home)},
        {"no to", {{"site", other}, {"at", atText}}, {}, stays(home)},
        {"no link", {}, {}, stays(home)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registry_.clear();
        ShellController& s = shell(c.hidden);
        openNotificationTarget(linked(c.link), &registry_);
        EXPECT_EQ(s.currentDestination(), c.landed.destination);
        EXPECT_EQ(s.filter().site().code, c.landed.site);
        EXPECT_EQ(s.scrubTime(), c.landed.scrub);
        auto* audit = registry_.tryFind<AuditController>();
        ASSERT_EQ(audit != nullptr, c.landed.audit);
        if (audit) {
            EXPECT_EQ(audit->period(), c.landed.period);
            EXPECT_EQ(audit->anchor() ? std::optional(audit->anchor()->date()) : std::nullopt, c.landed.anchor);
            if (c.landed.anchor) {
                EXPECT_EQ(*audit->anchor(), Instant::localMidnight(*c.landed.anchor));
            }
            EXPECT_EQ(audit->openCode(), c.landed.openCode);
            if (c.landed.openCode) {
                EXPECT_EQ(audit->tab(), audit_figures::auditCheck(*c.landed.openCode).tab);
            }
        }
        EXPECT_TRUE(messages_.shown.isEmpty()) << "a link to a page the user may not open says nothing";
    }
}

TEST_F(NotificationTargetTest, WithoutAShellNothingHappens) {
    openNotificationTarget(linked({{"to", "audit"}, {"code", "meter_backwards"}}), &registry_);
    EXPECT_FALSE(registry_.isRegistered<AuditController>());
    EXPECT_TRUE(audits_->reads.isEmpty());
}

TEST_F(NotificationTargetTest, AnAuditLinkMakesTheControllerOnceAndKeepsIt) {
    ShellController& s = shell();
    const AppNotification day = linked({{"to", "audit"}, {"at", "2024-03-01T08:00:00Z"}, {"code", "meter_backwards"}});
    openNotificationTarget(day, &registry_);
    AuditController* made = registry_.tryFind<AuditController>();
    ASSERT_TRUE(made);
    // Made as the page's binding makes it (its first read on creation), then
    // read again for the notification's day: only that read counts.
    ASSERT_EQ(audits_->reads.size(), 2);
    EXPECT_EQ(audits_->reads.last().args, (QStringList{"2024-03-01", "2024-03-01"}));
    EXPECT_EQ(made->_generation(), 2);
    fakes::FakeAuditSource::answer(audits_->reads.first(), QList<AuditFinding>{});
    EXPECT_TRUE(made->loading()) << "the older read's answer is dropped";
    fakes::FakeAuditSource::answer(audits_->reads.last(), QList<AuditFinding>{});
    EXPECT_FALSE(made->loading());
    EXPECT_TRUE(made->loaded());

    // Kept for the rest of the run: the page's own binding and the next
    // notification find the same controller, which reads once more.
    s.goTo(NavId::dashboard);
    {
        BindingScope page(registry_);
        destinationPage(NavId::auditTrail, &registry_).binding->dependencies(page);
        page.close();
    }
    EXPECT_EQ(registry_.tryFind<AuditController>(), made);
    openNotificationTarget(linked({{"to", "audit"}}), &registry_);
    EXPECT_EQ(registry_.tryFind<AuditController>(), made);
    EXPECT_EQ(audits_->reads.size(), 3);
    EXPECT_EQ(made->period(), PerfPeriod::day) << "a link without at leaves the period and day as they were";
    EXPECT_EQ(made->anchor(), Instant::localMidnight(QDate(2024, 3, 1)));
    EXPECT_EQ(made->openCode(), "meter_backwards");
    EXPECT_EQ(s.currentDestination(), NavId::auditTrail);
}

}  // namespace
}  // namespace qrd::test
