// The findings of one check on the audit page, offscreen over the audit
// controller and a source whose calls the test answers: the check card and
// its show-more button, the severity pill, a row's actions by the rights, its
// facts and note, "What it changes" with its loader, the explanation dialog
// and the restore flow with its snack bars, the keyboard, and pictures in
// both themes. The signed-in mine manager may restore at North Pit only; the
// pits' clock reads 10:40 on Thursday 5 March 2026 (UTC+2).
#include "app/modules/audit/views/audit_findings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/common/progress_ring.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"
#include "app/core/reactive/guard.h"
#include "app/data/services/auth_service.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/audit/views/refusal_preview_view.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "fakes/fake_audit_source.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "support/artefacts.h"
#include "support/fixed_tz.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using fakes::FakeAuditSource;
using namespace audit_view;

// The first widget of the type under root (the page's parts carry no meta
// object of their own, so findChild would take any widget for them).
template <class T>
T* childOf(const QWidget* root) {
    // Matches by dynamic_cast in the order findChildren gives. Root itself is not tried, and the
    // result is null when no descendant fits, so callers assert on it before use.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w)) return t;
    return nullptr;
}

// The site of a finding decides whether a row can offer Restore: SetUp grants the right for kN and
// gives kS no entry at all. The words on screen show the site's code, NPIT or SPIT, not these ids.
const QString kN = QStringLiteral("site-north");
const QString kS = QStringLiteral("site-south");

Site siteRecord(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.code = code;
    s.name = code + QStringLiteral(" pit");
    s.isActive = true;
    s.orgId = QStringLiteral("org-1");
    return s;
}

// Builds a plain finding for Wednesday 4 March, the day before the fixture's clock. The tab is
// looked up from the check's code, so the two can't disagree. The local instants are taken under
// the FixedTz that the calling test holds, which is why the expected texts can spell out day and
// time.
AuditFinding finding(const QString& key, const QString& code = QStringLiteral("meter_backwards"), bool serious = false,
                     const QString& site = kN) {
    AuditFinding f;
    f.key = key;
    f.siteId = site;
    f.code = code;
    f.tab = audit_figures::auditCheck(code).tab;
    f.severity = serious ? AuditSeverity::serious : AuditSeverity::minor;
    f.day = Instant::local(2026, 3, 4);
    f.shiftType = QStringLiteral("day");
    f.at = Instant::local(2026, 3, 4, 9);
    f.data = QJsonObject{{"machine", "EX01"}, {"opening", 1210.0}, {"closing", 1204.5}};
    return f;
}

// A refused capture of two loads by North Pit's clerk, sent late.
AuditFinding refused(const QString& key, const QString& site = kN, QJsonArray ids = {"r1", "r2"}) {
    // Starts from a serious finding and then replaces its whole data object, so the machine and
    // meter readings of finding() are gone. The ids are passed apart from the rest because they
    // are what a test varies to allow, forbid or count a restore.
    AuditFinding f = finding(key, QStringLiteral("refused_capture"), true, site);
    f.data = QJsonDocument::fromJson(R"({
        "by": "Thandi Clerk", "records": {"loads": 2}, "rows": 2, "error": "new row violates row-level security",
        "materials": ["Seam 2 coal"], "diggers": ["EX01"], "trucks": ["AD01"],
        "hours": ["2026-03-04T06:00:00Z"], "logged_first": "2026-03-04T06:10:00Z",
        "logged_last": "2026-03-04T06:20:00Z", "first": "2026-03-04T09:00:00Z"})").object();
    // The "rows" and "loads" figures stay at 2 whatever ids are given. A case with the single id
    // r1 still expects "Restore 1 row", which shows that the count is taken from the ids.
    f.data.insert("ids", ids);
    return f;
}

// Rows r1 and r2 share one hour, truck and material, each with 12 there now and 1 to add, so the
// preview must join them: "+2" late and 12 + 2 = 14 after. Row r3 is a comment with markup in it,
// to show that such text comes out letter for letter.
QList<AuditRefusedRow> previewRows() {
    QList<AuditRefusedRow> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(R"([
        {"id":"r1","table":"production_transactions","parent":"EX01 · 08:00 line","child":"AD01",
         "hour":"2026-03-04T06:00:00Z","material":"Seam 2 coal","now":12,"adds":1},
        {"id":"r2","table":"production_transactions","parent":"EX01 · 08:00 line","child":"AD01",
         "hour":"2026-03-04T06:00:00Z","material":"Seam 2 coal","now":12,"adds":1},
        {"id":"r3","table":"hour_comments","parent":"EX01 · 08:00 line","hour":"2026-03-04T06:00:00Z",
         "fields":{"comment":"Wet <img src='x.png'> ramp"}}])").array())
        out.append(v.toObject());
    return out;
}

// Keys are padded to three digits, f000, f001 and so on, so a test can name the row it expects at
// a given place. They are distinct within a list, which matters because the card is tested for
// keeping rows by key.
QList<AuditFinding> many(int n, const QString& code = QStringLiteral("meter_backwards")) {
    QList<AuditFinding> out;
    for (int i = 0; i < n; ++i) out.append(finding(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')), code));
    return out;
}

class AuditFindingsView : public ::testing::Test {
protected:
    // Declared first, so the zone is already fixed when clock_ is built as a local time below, and
    // stays fixed until the other members are gone.
    test::FixedTz tz_{"Africa/Johannesburg"};
    fakes::FakeHttpClient http_;
    Registry registry_;
    // Shell and controller both get a lambda that reads this member at the time of the call, so
    // there is one clock for the whole fixture.
    QDateTime clock_ = QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime);
    // Shared with the controller. The test keeps its own handle so that it can look at the calls
    // the source is holding and answer or fail them when it chooses.
    std::shared_ptr<FakeAuditSource> source_ = std::make_shared<FakeAuditSource>();
    // Owned by registry_. Kept here so that a test can change the user's rights after SetUp.
    AuthService* auth_ = nullptr;
    std::unique_ptr<AuditController> audit_;
    std::unique_ptr<test::ThemedWindow> window_;
    test::FakeScheduler scheduler_;
    // This and column_ belong to the widgets of the current window and are set anew by openWindow;
    // neither may be used once that window is gone.
    SnackbarHost* snackbar_ = nullptr;
    QVBoxLayout* column_ = nullptr;

    void SetUp() override {
        ShellPorts ports;
        // Without a ticking clock the time under test stands still at what clock_ says.
        ports.tickClock = false;
        ports.clock = [this] { return clock_; };
        registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        AuthSetup setup;
        setup.auth = &http_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        AppUser u;
        u.id = "user-1";
        u.email = "manager@kestrel.test";
        u.fullName = "Mia Manager";
        u.orgId = QStringLiteral("org-1");
        auth_->user = u;
        // The organisation-wide entry is present but empty, so the right to restore comes from the
        // North Pit entry alone. A finding at South Pit therefore has neither a site right nor a
        // wider one to fall back on.
        SitePermissions bySite;
        bySite.insert(kOrgWide, {});
        bySite.insert(kN, {AuditController::kRestorePermission});
        auth_->permissionsBySite = bySite;
        AuditSeams s;
        s.source = source_;
        s.registry = &registry_;
        s.clock = [this] { return clock_; };
        audit_ = std::make_unique<AuditController>(s);
        audit_->sites = QList<Site>{siteRecord(kN, "NPIT"), siteRecord(kS, "SPIT")};
        openWindow();
    }
    // The order matters. Rows and dialogs were given a reference to the controller, so the window
    // goes first. Resetting it here also removes the snack bar host before scheduler_, which would
    // otherwise be destroyed ahead of window_ because it is declared after it.
    void TearDown() override {
        window_.reset();
        audit_.reset();
    }
    // May be called again within a test, as the pictures do for each theme. The new window is made
    // before the old one is dropped, and the old one takes its cards and dialogs with it, so
    // pointers to those must not be carried over.
    void openWindow(QSize size = {900, 760}, Brightness b = Brightness::light) {
        window_ = std::make_unique<test::ThemedWindow>(size, b);
        snackbar_ = new SnackbarHost(&window_->window, scheduler_);
        auto* scroll = new QScrollArea(&window_->window);
        scroll->setWidgetResizable(true);
        auto* inner = new QWidget;
        column_ = new QVBoxLayout(inner);
        column_->setContentsMargins(20, 20, 20, 20);
        // The stretch stays the last item and takes up the spare height, so placed widgets keep
        // their natural height at the top instead of being spread over the window.
        column_->addStretch(1);
        scroll->setWidget(inner);
        auto* outer = new QVBoxLayout(&window_->window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        settle();
    }
    // The findings as a controller that read them holds them.
    void hold(QList<AuditFinding> findings) {
        // Loading makes the controller ask the source, and the held read is then answered with the
        // given list. Cards and rows get their findings separately from the test, so one that
        // files a note or restores must hold the same finding here first.
        audit_->load();
        FakeAuditSource::answer(source_->reads.last(), std::move(findings));
    }
    template <class W>
    W* place(W* w) {
        // The last index is the stretch, so inserting at count - 1 puts the widget just above it:
        // with the stretch alone that is index 0, with one widget placed it is 1. The widget then
        // belongs to the column's parent, though a test may delete it earlier.
        column_->insertWidget(column_->count() - 1, w);
        settle();
        return w;
    }
    static void settle() {
        // Several rounds are needed because handling one event can post another, such as a new
        // layout or a deleteLater. Deferred deletes are sent by name because processEvents called
        // outside a running event loop may leave them waiting.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The open dialog on top, if any.
    AppDialog* dialog() {
        // Settles first, so that a dialog just asked for has opened and one just dismissed has
        // closed. A closed dialog may still be a child of the window, which is why isOpen decides
        // and not mere presence.
        settle();
        for (AppDialog* d : window_->window.findChildren<AppDialog*>())
            if (d->isOpen()) return d;
        return nullptr;
    }
    int openDialogs() {
        settle();
        int n = 0;
        for (AppDialog* d : window_->window.findChildren<AppDialog*>()) n += d->isOpen();
        return n;
    }
    // Empty when no snack bar is showing, so a comparison fails plainly instead of reading through
    // a null pointer.
    QString snack() const { return snackbar_->current() ? snackbar_->current()->text : QString(); }
    // Places a row on its own, without a check card around it. The row is parented to the column;
    // loops that place several delete each before the next.
    _FindingRow* rowOf(const AuditFinding& f) { return place(new _FindingRow(*audit_, f, false)); }
    static QString focusName() {
        // Gives an empty string both when nothing has the focus and when the focused widget has no
        // name.
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }
    // Every text shown under the widget, in order.
    static QStringList texts(const QWidget* root) {
        // Visibility is asked relative to the window, so a label inside a closed part is left out
        // while the state of the window itself plays no role.
        QStringList out;
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->isVisibleTo(root->window()) && !l->text().isEmpty()) out << l->text();
        return out;
    }
};

// ---- pure words ---------------------------------------------------------------------

TEST(AuditFindingWordsTest, CaptionShowMoreRowsAndExplainedLines) {
    // The words are pure functions, but explainedLine writes local time, so the zone must be fixed
    // here too: 12:05 UTC is expected as 14:05.
    test::FixedTz tz("Africa/Johannesburg");
    const AuditCheck check = audit_figures::auditCheck("meter_backwards");
    // The serious count is added only when it isn't zero. An explained finding still counts in
    // both figures: two serious ones, one of them explained, read "2 found, 2 serious".
    struct {
        QList<bool> serious;
        QList<bool> explained;
        QString caption;
    } captions[] = {
        {{false, false, false}, {false, false, false}, "A closing reading below the opening. · 3 found"},
        {{true, false, false}, {false, false, false}, "A closing reading below the opening. · 3 found, 1 serious"},
        {{true, true}, {true, false}, "A closing reading below the opening. · 2 found, 2 serious"},
    };
    for (const auto& c : captions) {
        QList<AuditFinding> list;
        for (int i = 0; i < c.serious.size(); ++i) {
            AuditFinding f = finding(QString::number(i), "meter_backwards", c.serious[i]);
            if (c.explained[i]) f.note = "seen";
            list.append(f);
        }
        EXPECT_EQ(checkCaption(check, list), c.caption);
    }
    // The argument is the number of rows still hidden, not the length of the list. The label
    // offers the smaller of 20 and that number: 45 hidden gives 20 more, 5 hidden gives 5.
    EXPECT_EQ(showMoreLabel(45), "Show 20 more of 45");
    EXPECT_EQ(showMoreLabel(20), "Show 20 more of 20");
    EXPECT_EQ(showMoreLabel(5), "Show 5 more of 5");
    EXPECT_EQ(rowsWord(1), "1 row");
    EXPECT_EQ(rowsWord(0), "0 rows");
    EXPECT_EQ(rowsWord(3), "3 rows");

    // Name and time are optional on their own, and the line is built from whichever is there. The
    // steps go through note alone, name alone, both, and time without a name, so no stray "by" or
    // dot is left over.
    AuditFinding f = finding("x");
    f.note = "Pump reset";
    EXPECT_EQ(explainedLine(f), "Explained");
    f.notedBy = "Thandi";
    EXPECT_EQ(explainedLine(f), "Explained by Thandi");
    f.notedAt = Instant::utc(2026, 2, 3, 12, 5);
    EXPECT_EQ(explainedLine(f), "Explained by Thandi · Tue 3 Feb 14:05");
    f.notedBy.reset();
    EXPECT_EQ(explainedLine(f), "Explained · Tue 3 Feb 14:05");
}

// Covers both outcomes of a restore as text: the answer that came back, with its restored and
// refused counts, and the exception thrown instead. No widget is needed for either.
TEST(AuditFindingWordsTest, SnackBarWordsOfARestore) {
    // Each answer holds the restored count, the refused count and the error texts. Once something
    // is refused the sentence changes form and quotes the first error only, so the "x" of the
    // third case never shows. Without an error text it ends after "refused again".
    struct {
        const char* name;
        AuditRestore answer;
        QString message;
    } answers[] = {
        {"all restored, one", {1, 0, {}}, "Restored 1 row to the shift."},
        {"all restored, many", {3, 0, {}}, "Restored 3 rows to the shift."},
        {"some refused, with error texts", {2, 1, {"This shift is signed; nothing more can be captured into it.", "x"}},
         "Restored 2 rows; 1 refused again: This shift is signed; nothing more can be captured into it."},
        {"all refused, no error text", {0, 2, {}}, "Restored 0 rows; 2 refused again"},
    };
    for (const auto& a : answers) EXPECT_EQ(restoreMessage(a.answer), a.message) << a.name;

    // The table splits failures into two kinds. A refusal with words of its own is quoted after
    // "Not restored:", with a full stop added only if it lacks one. A lost connection, a 501 from
    // the backend or an unknown exception gives the fixed unreachable message, so "boom" never
    // reaches the user.
    struct {
        const char* name;
        std::exception_ptr failure;
        QString message;
    } failures[] = {
        {"the connection failed", std::make_exception_ptr(TransportError(TransportError::Kind::socket, "refused")),
         kNotRestoredUnreachable},
        {"the server was not reached",
         std::make_exception_ptr(UserFacingError("Server not reached", "The server could not be reached.")),
         kNotRestoredUnreachable},
        {"kept in the queue", std::make_exception_ptr(BackendError("501", "unknown internal error", 501)),
         kNotRestoredUnreachable},
        {"the backend refused it", std::make_exception_ptr(BackendError("42501", "Not allowed: org_id names a row of another organisation.", 403)),
         "Not restored: Not allowed: org_id names a row of another organisation."},
        {"the controller's re-check",
         std::make_exception_ptr(UserFacingError("Not restored", AuditController::kFindingChanged)),
         "Not restored: This finding has changed; check again before restoring."},
        {"a refusal without a full stop", std::make_exception_ptr(BackendError("42501", "permission denied", 403)),
         "Not restored: permission denied."},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")), kNotRestoredUnreachable},
    };
    for (const auto& f : failures) EXPECT_EQ(restoreFailure(f.failure), f.message) << f.name;

    EXPECT_EQ(restoreExplanation(1),
              "Puts 1 row back exactly as the device sent them, under the name of whoever captured them. A row whose "
              "shift has been signed, or that is wrong in itself, is refused again and says why.");
}

// ---- check card ---------------------------------------------------------------------

TEST_F(AuditFindingsView, CheckCardShowsTwentyRowsAndTwentyMorePerPress) {
    const QList<AuditFinding> list = many(65);
    hold(list);
    auto* card = place(new _CheckCard(*audit_, audit_figures::auditCheck("meter_backwards"), list));
    EXPECT_EQ(card->objectName(), "audit.card.meter_backwards");
    EXPECT_EQ(card->caption(), "A closing reading below the opening. · 65 found");
    // Of 65 findings 20 show at first, leaving 45. Each press adds up to 20: 40 shown leaves 25,
    // 60 leaves 5, and the last press adds just those 5.
    struct {
        int rows;
        QString more;  // empty: no button
    } steps[] = {{20, "Show 20 more of 45"}, {40, "Show 20 more of 25"}, {60, "Show 5 more of 5"}, {65, ""}};
    for (const auto& s : steps) {
        EXPECT_EQ(card->rows().size(), s.rows);
        auto* more = card->findChild<QPushButton*>("audit.more.meter_backwards");
        // The button must exist at each step, even the last; with nothing left to show it is
        // hidden, not removed.
        ASSERT_TRUE(more);
        EXPECT_EQ(more->isVisibleTo(card), !s.more.isEmpty()) << s.rows;
        if (!s.more.isEmpty()) {
            EXPECT_EQ(more->text(), s.more);
            more->click();
            settle();
        }
        // Only the last shown row goes without its rule.
        for (qsizetype i = 0; i < card->rows().size(); ++i)
            EXPECT_EQ(card->rows()[i]->last(), i == card->rows().size() - 1);
    }
    // The first rows were kept, not made again, through the presses.
    EXPECT_EQ(card->rows().first()->objectName(), "audit.finding.f000");

    // The edge of the first page: exactly 20 findings need no button, 21 need one for a single
    // row, and a short list of 3 shows whole.
    for (const auto& [n, button] : std::vector<std::pair<int, QString>>{{20, ""}, {21, "Show 1 more of 1"}, {3, ""}}) {
        auto* c = place(new _CheckCard(*audit_, audit_figures::auditCheck("meter_backwards"), many(n)));
        auto* more = c->findChild<QPushButton*>("audit.more.meter_backwards");
        EXPECT_EQ(more->isVisibleTo(c), !button.isEmpty()) << n;
        if (!button.isEmpty()) {
            EXPECT_EQ(more->text(), button);
        }
        EXPECT_EQ(c->rows().size(), std::min(n, 20));
        delete c;
    }
}

// Counts the moves and resizes a widget takes.
class GeometryWatch : public QObject {
public:
    // Totals over all the widgets the filter is installed on, so zero means that not one of them
    // was touched.
    int moves = 0, resizes = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        moves += e->type() == QEvent::Move;
        resizes += e->type() == QEvent::Resize;
        // Returning false lets the event go on to the row. Swallowing it would change the very
        // layout being measured.
        return false;
    }
};

// Checks the card's layout in three situations: rows added by a press, the list reversed, and the
// list cut short. Positions are taken relative to the card, so scrolling doesn't enter into them.
TEST_F(AuditFindingsView, CheckCardAddsRowsBelowWithoutTouchingTheRowsAbove) {
    // Compares each row with the one before it: it must be visible, have a height, and start no
    // higher than the other's lower edge. A gap between them is allowed; an overlap or a wrong
    // order is not.
    const auto topsInOrder = [](_CheckCard* card) {
        for (qsizetype i = 1; i < card->rows().size(); ++i) {
            const _FindingRow* above = card->rows()[i - 1];
            const _FindingRow* row = card->rows()[i];
            if (!row->isVisible() || row->height() <= 0) return false;
            if (row->mapTo(card, QPoint()).y() < above->mapTo(card, QPoint()).y() + above->height()) return false;
        }
        return true;
    };
    QList<AuditFinding> list = many(65);
    hold(list);
    auto* card = place(new _CheckCard(*audit_, audit_figures::auditCheck("meter_backwards"), list));
    GeometryWatch watch;
    // Installed after place() has settled, so the first layout isn't counted. Only the first
    // twenty rows are watched; those added by the press are laid out for the first time and must
    // move.
    for (_FindingRow* row : card->rows()) row->installEventFilter(&watch);
    QList<QRect> before;
    for (_FindingRow* row : card->rows()) before.append(QRect(row->mapTo(card, QPoint()), row->size()));
    card->moreButton()->click();
    settle();
    ASSERT_EQ(card->rows().size(), 40);
    EXPECT_TRUE(topsInOrder(card)) << "the new rows shown below the first, in order";
    EXPECT_EQ(watch.moves, 0) << "the rows above keep their places";
    EXPECT_EQ(watch.resizes, 0) << "and their sizes";
    for (int i = 0; i < 20; ++i) EXPECT_EQ(QRect(card->rows()[i]->mapTo(card, QPoint()), card->rows()[i]->size()), before[i]);

    // The list turned round, then cut short: the rows still stand in its order.
    card->moreButton()->click();
    settle();
    // With 60 rows already shown, the reversed list must keep that number: it starts at f064, and
    // the sixtieth row is 64 - 59, f005.
    std::reverse(list.begin(), list.end());
    card->setFindings(list);
    settle();
    ASSERT_EQ(card->rows().size(), 60);
    EXPECT_EQ(card->rows().first()->finding().key, "f064");
    EXPECT_EQ(card->rows().last()->finding().key, "f005");
    EXPECT_TRUE(topsInOrder(card));
    list = list.mid(40, 25);  // f024 down to f000
    // Fewer findings than the 60 rows shown, so the surplus rows have to go and the count falls to
    // 25.
    card->setFindings(list);
    settle();
    ASSERT_EQ(card->rows().size(), 25);
    EXPECT_EQ(card->rows().first()->finding().key, "f024");
    EXPECT_TRUE(topsInOrder(card));
    EXPECT_TRUE(card->rows().last()->last());
    // The card must shrink with its list. The last row has to end inside the card, yet less than
    // 200 pixels above its lower edge, so space left from the 60 rows would fail the second check.
    const int bottom = card->rows().last()->mapTo(card, QPoint()).y() + card->rows().last()->height();
    EXPECT_LT(bottom, card->height()) << "nothing left of the longer list below the rows";
    EXPECT_GT(bottom + 200, card->height());
}

TEST_F(AuditFindingsView, CheckCardKeepsRowsOfTheSameKeyWhenTheListChanges) {
    QList<AuditFinding> list = many(3);
    hold(list);
    auto* card = place(new _CheckCard(*audit_, audit_figures::auditCheck("meter_backwards"), list));
    // A QPointer turns null if its row is deleted, so the comparisons below fail cleanly if the
    // card made the rows anew, where a plain pointer might match a new row at the same address.
    QPointer<_FindingRow> first = card->rows()[0];
    QPointer<_FindingRow> second = card->rows()[1];
    card->rows()[1]->changes();  // none: not a refused capture
    // Two changes at once: f001 gains a note and f002 disappears. The row of f001 must therefore
    // show the note and also become the last row, without being replaced.
    list[1].note = "Seen to";
    list[1].notedBy = "Mia Manager";
    list.removeAt(2);
    card->setFindings(list);
    settle();
    ASSERT_EQ(card->rows().size(), 2);
    EXPECT_EQ(card->rows()[0], first.data());
    EXPECT_EQ(card->rows()[1], second.data()) << "the noted row is updated in place";
    EXPECT_TRUE(second->explainedBox());
    EXPECT_EQ(second->explainButton()->text(), "Edit note");
    EXPECT_TRUE(second->last());
    EXPECT_EQ(card->caption(), "A closing reading below the opening. · 2 found");
}

// Here the key itself changes. The card reuses the widget that stood at that place, so whatever
// the old finding left on it has to be replaced: names, sentence, facts, the open preview and the
// restore button.
TEST_F(AuditFindingsView, CheckCardRowsTakeNewFindingsOverInPlace) {
    const QList<AuditFinding> before{refused("a"), refused("b")};
    hold(before);
    auto* card = place(new _CheckCard(*audit_, audit_figures::auditCheck("refused_capture"), before));
    QPointer<_FindingRow> second = card->rows()[1];
    second->changes()->toggle();
    ASSERT_TRUE(second->changes()->isOpen());
    // The window moved on: other findings of the same check.
    AuditFinding other = refused("z", kS);
    other.data.insert("by", "Sam Other");
    card->setFindings({before[0], other});
    settle();
    ASSERT_EQ(card->rows().size(), 2);
    EXPECT_EQ(card->rows()[1], second.data()) << "the row is kept and shows the new finding";
    // The names of the row and its buttons are made from the finding's key and must follow it, or
    // a lookup by name would find the earlier finding.
    EXPECT_EQ(second->objectName(), "audit.finding.z");
    EXPECT_EQ(second->explainButton()->objectName(), "audit.explain.z");
    EXPECT_EQ(second->changes()->button()->objectName(), "audit.changes.z");
    EXPECT_FALSE(second->changes()->isOpen()) << "closed, as a row made anew";
    EXPECT_FALSE(second->restoreButton()) << "South Pit: the user may not restore there";
    EXPECT_TRUE(second->findChild<QLabel*>("audit.sentence")->text().startsWith("Sam Other's device"));
    EXPECT_EQ(second->facts()->facts()[0].second, "SPIT · Wed 4 Mar · Day shift");

    // A confirmation asked by the row before it took another finding over does nothing.
    hold({refused("y")});
    auto* row = rowOf(refused("y"));
    row->restoreButton()->click();
    AppDialog* d = dialog();
    ASSERT_TRUE(d);
    // The row changes from y to x while the confirmation for y is open. The widget is the same and
    // still visible, so the key has to tell them apart; the yes must restore neither y nor x.
    row->show(refused("x"), false);
    d->findChild<QPushButton*>("audit.restore.confirm")->click();
    settle();
    EXPECT_TRUE(source_->restores.isEmpty());
}

// ---- pill, actions, facts -------------------------------------------------------------

TEST_F(AuditFindingsView, PillTonesExplainedWinsOverSerious) {
    // The expected colours are read from the window's own theme, so the test ties each tone to its
    // role and not to fixed colour values.
    const auto& scheme = AppThemeContext::scheme(&window_->window);
    const auto& colours = AppThemeContext::appColors(&window_->window);
    struct {
        bool serious, explained;
        PillTone tone;
        QColor fill;
    } cases[] = {
        {true, false, PillTone::serious, scheme.errorContainer},
        {false, false, PillTone::minor, colours.warnContainer},
        {false, true, PillTone::explained, colours.goodContainer},
        {true, true, PillTone::explained, colours.goodContainer},
    };
    for (const auto& c : cases) {
        auto* pill = place(new _SeverityPill(c.serious, c.serious ? "Serious" : "Minor", c.explained));
        EXPECT_EQ(pill->tone(), c.tone);
        EXPECT_EQ(pill->fill(), c.fill);
        EXPECT_EQ(pillTone(c.serious, c.explained), c.tone);
        delete pill;
    }
    // Only the colour turns to explained. The pill goes on saying "Serious", so the note doesn't
    // hide how grave the finding is.
    AuditFinding f = finding("x", "meter_backwards", true);
    f.note = "Known";
    auto* row = rowOf(f);
    EXPECT_EQ(row->pill()->text(), "Serious");
    EXPECT_EQ(row->pill()->tone(), PillTone::explained);
}

// Restore needs three things together: a refused capture, at least one id, and the right at the
// finding's own site. The cases take these away one at a time. A note already filed doesn't count
// against it.
TEST_F(AuditFindingsView, RowActionsFollowCanRestore) {
    struct {
        const char* name;
        AuditFinding f;
        bool restore;
        QString explain;
    } cases[] = {
        {"a refused capture at North Pit", refused("a"), true, "Explain"},
        {"no ids", refused("b", kN, {}), false, "Explain"},
        {"no ids list at all", [] { AuditFinding f = refused("c"); f.data.remove("ids"); return f; }(), false, "Explain"},
        {"at South Pit, where the user lacks logsheet.approve", refused("d", kS), false, "Explain"},
        {"another check", finding("e"), false, "Explain"},
        {"explained", [] { AuditFinding f = refused("f"); f.note = "Sent again"; return f; }(), true, "Edit note"},
    };
    for (auto& c : cases) {
        // No list is held in the controller in this test, so the row must decide from its own
        // finding and the user's rights.
        auto* row = rowOf(c.f);
        EXPECT_EQ(row->restoreButton() != nullptr, c.restore) << c.name;
        EXPECT_EQ(row->explainButton()->text(), c.explain) << c.name;
        EXPECT_EQ(row->explainButton()->objectName(), "audit.explain." + c.f.key);
        if (c.restore) {
            EXPECT_EQ(row->restoreButton()->objectName(), "audit.restore." + c.f.key);
        }
        // The preview block goes by the check's code alone. A refused capture without ids, or at a
        // site where the user may not restore, still has it.
        EXPECT_EQ(row->changes() != nullptr, c.f.code == "refused_capture") << c.name << ": What it changes";
        delete row;
    }
    // The right given at South Pit later: the same row offers it once shown again.
    auto* row = rowOf(refused("g", kS));
    EXPECT_FALSE(row->restoreButton());
    // The rights are copied, extended and set again as a whole, which leaves North Pit's entry as
    // it was. The row is then shown with its own finding, so that it asks the rights anew.
    SitePermissions both = auth_->permissionsBySite();
    both.insert(kS, {AuditController::kRestorePermission});
    auth_->permissionsBySite = both;
    row->show(row->finding(), false);
    EXPECT_TRUE(row->restoreButton());
}

TEST_F(AuditFindingsView, FactsWideAndCompactAndTheExplainedBox) {
    // One row is looked at twice, in a window of 1200 and then of 520 pixels, so what is tested is
    // the switch of a living row from wide to compact and not just two ways of building one.
    window_->window.resize(1200, 760);
    auto* wide = rowOf(refused("w"));
    settle();
    ASSERT_TRUE(wide->facts());
    EXPECT_FALSE(wide->compact());
    EXPECT_FALSE(wide->facts()->compact());
    const QList<AuditFact> facts = wide->facts()->facts();
    ASSERT_GE(facts.size(), 4);
    EXPECT_EQ(facts[0], AuditFact("Shift", "NPIT · Wed 4 Mar · Day shift"));
    EXPECT_EQ(wide->facts()->valueRect(0).x(), kFactLabelWidth) << "the value beside its label's column";
    EXPECT_EQ(wide->facts()->labelRect(0).y(), wide->facts()->valueRect(0).y());
    EXPECT_GE(wide->explainButton()->mapTo(wide, QPoint()).x(), wide->width() / 2) << "the actions at the end";

    window_->window.resize(520, 760);
    settle();
    EXPECT_TRUE(wide->compact());
    EXPECT_TRUE(wide->facts()->compact());
    EXPECT_EQ(wide->facts()->valueRect(0).x(), 0);
    EXPECT_GT(wide->facts()->valueRect(0).y(), wide->facts()->labelRect(0).y()) << "the label above its value";
    // In the compact form values can take more lines, so the widget must have grown enough to hold
    // the last of them.
    EXPECT_GE(wide->facts()->height(), wide->facts()->valueRect(int(facts.size()) - 1).bottom());
    EXPECT_GT(wide->explainButton()->mapTo(wide, QPoint()).y(), wide->facts()->mapTo(wide, QPoint()).y())
        << "the actions under the content";

    // A finding without facts shows its where line alone.
    auto* plain = rowOf(finding("p"));
    // A meter finding brings no facts here, so the shift line gets a label of its own. For a
    // refused capture the same words are the first fact.
    EXPECT_FALSE(plain->facts());
    EXPECT_EQ(plain->findChild<QLabel*>("audit.where")->text(), "NPIT · Wed 4 Mar · Day shift");
    EXPECT_FALSE(plain->explainedBox());

    struct {
        std::optional<QString> by;
        std::optional<Instant> at;
        QString line;
    } boxes[] = {{std::nullopt, std::nullopt, "Explained"},
                 {"Thandi", Instant::utc(2026, 3, 4, 12, 0), "Explained by Thandi · Wed 4 Mar 14:00"}};
    for (const auto& b : boxes) {
        AuditFinding f = finding("n");
        // The tags in the note must come back unchanged from the label. The second box also checks
        // the zone: 12:00 UTC shows as 14:00.
        f.note = "Pump <b>reset</b> at 07:00";
        f.notedBy = b.by;
        f.notedAt = b.at;
        auto* row = rowOf(f);
        ASSERT_TRUE(row->explainedBox());
        EXPECT_EQ(row->explainedBox()->findChild<QLabel*>("audit.explained.by")->text(), b.line);
        EXPECT_EQ(row->explainedBox()->findChild<QLabel*>("audit.explained.note")->text(), "Pump <b>reset</b> at 07:00");
        delete row;
    }
}

// Watches how many texts the widget shapes. Layout asks for the height at many widths, so a text
// must be shaped once and then reused, by this widget and by others that show the same words.
TEST_F(AuditFindingsView, FactsShapeEachTextOnceAndBreakOnlyWhatDoesNotFit) {
    // Words no other test shows, so none of them was shaped before (the
    // shaped texts are kept for the run: a test run again in the same
    // process takes words of its own).
    static int run = 0;
    const QString tag = QStringLiteral(" (facts test %1)").arg(++run);
    const QString long_ =
        QStringLiteral("A refusal said at length by the server, of words enough to need two lines in a narrow column") +
        tag;
    const QList<AuditFact> facts{{"Sent by" + tag, "Thandi Clerk" + tag}, {"Error" + tag, long_}};
    auto* first = place(new _Facts(facts, false));
    // The yardstick for the widths below: at 1400 pixels the long text fits beside its label, so
    // the height is that of two single lines and their spaces.
    const int wide = first->heightForWidth(1400);
    EXPECT_EQ(first->shapes(), 4) << "each label and value shaped once";
    EXPECT_GT(first->labelRect(0).height(), 0);
    EXPECT_GT(wide, 2 * first->labelRect(0).height()) << "two lines of facts and their spaces";
    // At 900 the long value still fits on one line and the height stays the same; at 400 and 260
    // it has to break, so the widget grows.
    struct {
        int width;
        bool taller;  // than at 1400
    } widths[] = {{1400, false}, {900, false}, {400, true}, {260, true}};
    for (const auto& w : widths) EXPECT_EQ(first->heightForWidth(w.width) > wide, w.taller) << w.width;
    // A width asked again, and the same words in another row, shape nothing more.
    EXPECT_EQ(first->heightForWidth(400), first->heightForWidth(400));
    // Still the two labels and two values from the start: asking for other widths broke the lines
    // anew without shaping again.
    EXPECT_EQ(first->shapes(), 4);
    auto* second = place(new _Facts(facts, true));
    EXPECT_EQ(second->heightForWidth(400), second->heightForWidth(400));
    EXPECT_EQ(second->shapes(), 0) << "the texts the first row shaped";
    EXPECT_GT(second->heightForWidth(400), first->heightForWidth(400)) << "compact: each label above its value";
    // The label was shaped for the first widget already, so of the two texts in the new list only
    // the name is unknown, and the count is 1. The height is asked for first because the count is
    // read after a measurement.
    second->setFacts({{"Sent by" + tag, "Sipho Dlamini" + tag}}, true);
    second->heightForWidth(400);
    EXPECT_EQ(second->shapes(), 1) << "only the new value";
    // Drawn at a width that breaks the long value: its lines fall inside its place.
    first->resize(400, first->heightForWidth(400));
    const QImage drawn = first->grab().toImage();
    EXPECT_FALSE(drawn.isNull());
    EXPECT_TRUE(drawn.save(test::artefactPath(QStringLiteral("audit_facts_broken_light.png"))));
    EXPECT_LE(first->valueRect(1).bottom(), first->height());
}

TEST_F(AuditFindingsView, PeoplesWordsShowAsPlainText) {
    // Markup is planted in three places that people can write to: the name of who captured, the
    // note, and the comment in the preview rows. Both dialogs are then opened, so their labels are
    // swept as well.
    AuditFinding f = refused("m");
    f.data.insert("by", "<img src='/etc/passwd'>Thandi");
    f.note = "<b>bold</b>";
    hold({f});
    auto* card = place(new _CheckCard(*audit_, audit_figures::auditCheck("refused_capture"), {f}));
    card->rows()[0]->changes()->toggle();
    FakeAuditSource::answer(source_->previews.last(), previewRows());
    _explain(card->rows()[0], *audit_, f);
    _restore(card->rows()[0], *audit_, f);  // over the explanation dialog
    settle();
    int labels = 0;
    for (QLabel* l : window_->window.findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty()) continue;
        // Limits the check to labels named by the audit page and the panel header. The count below
        // guards the loop: with more than 20 labels seen, it can't pass by having matched nothing.
        if (!l->objectName().startsWith("audit.") && !l->objectName().startsWith("panelHeader.")) continue;
        ++labels;
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString() << ": " << l->text().toStdString();
    }
    EXPECT_GT(labels, 20);
    EXPECT_TRUE(texts(card).contains("<img src='/etc/passwd'>Thandi's device sent 2 loads for this shift that never "
                                     "reached it: the shift was already approved or closed, or the person may not "
                                     "capture there."));
    for (QWidget* w : window_->window.findChildren<QWidget*>())
        if (w->isVisible()) {
            EXPECT_TRUE(w->styleSheet().isEmpty()) << w->metaObject()->className();
        }
}

// ---- what it changes ---------------------------------------------------------------

TEST_F(AuditFindingsView, WhatItChangesReadsOnceAndShowsEachStateOfTheLoader) {
    // Follows one block through its life: closed with nothing read, waiting, shown, then closed
    // and opened again. A second row then takes the path of a failed read.
    const AuditFinding f = refused("r");
    hold({f});
    auto* row = rowOf(f);
    _WhatItChanges* block = row->changes();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->button()->objectName(), "audit.changes.r");
    EXPECT_EQ(block->button()->text(), "What it changes");
    EXPECT_TRUE(source_->previews.isEmpty()) << "nothing read while closed";

    block->button()->click();
    settle();
    EXPECT_EQ(block->button()->text(), "Hide what it changes");
    ASSERT_EQ(source_->previews.size(), 1);
    // The preview is asked for by the finding's ids, in their order.
    EXPECT_EQ(source_->previews[0].args, (QStringList{"r1", "r2"}));
    ASSERT_TRUE(block->loader());
    EXPECT_EQ(block->loader()->state(), _PreviewLoader::State::waiting);
    auto* skeleton = block->loader()->findChild<SkeletonBox*>();
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(skeleton->sizeHint().height(), 96);

    FakeAuditSource::answer(source_->previews[0], previewRows());
    settle();
    EXPECT_EQ(block->loader()->state(), _PreviewLoader::State::shown);
    auto* preview = childOf<RefusalPreview>(block->loader());
    ASSERT_TRUE(preview);
    // Two late loads of 1 each on top of the 12 there now: "+2" and 14.
    EXPECT_EQ(preview->findChild<QLabel*>("audit.preview.late")->text(), "+2");
    EXPECT_EQ(preview->findChild<QLabel*>("audit.preview.after")->text(), "14");
    EXPECT_EQ(preview->findChild<QLabel*>("audit.preview.text")->text(), "Comment, 08:00–09:00: \"Wet <img src='x.png'> ramp\"");

    block->button()->click();
    EXPECT_FALSE(block->isOpen());
    block->button()->click();
    settle();
    EXPECT_EQ(source_->previews.size(), 1) << "opened again, the same read";
    EXPECT_EQ(block->loader()->state(), _PreviewLoader::State::shown) << "at once, no skeleton";

    // A read that fails says so, and keeps saying so until the next load.
    const AuditFinding g = refused("s", kN, {"r9"});
    // Loads both findings afresh. The second has an id of its own, r9, so its block asks for a
    // preview that hasn't been answered yet.
    hold({f, g});
    auto* other = rowOf(g);
    other->changes()->toggle();
    FakeAuditSource::fail(source_->previews.last());
    settle();
    EXPECT_EQ(other->changes()->loader()->state(), _PreviewLoader::State::failed);
    EXPECT_EQ(other->changes()->loader()->findChild<QLabel*>("audit.preview.failed")->text(), kPreviewFailed);
    // Closed and opened again: the loader must still show the failure and not go back to waiting.
    other->changes()->toggle();
    other->changes()->toggle();
    EXPECT_EQ(other->changes()->loader()->state(), _PreviewLoader::State::failed);
}

// ---- explanation dialog -------------------------------------------------------------

TEST_F(AuditFindingsView, ExplanationDialogTitlesFieldAndRefusedNotes) {
    // Three parts: the dialog's title and starting text for a new and for an existing note, notes
    // refused before sending, and a note that fails once and is then filed.
    AuditFinding explained = finding("x");
    explained.note = "Old words";
    struct {
        AuditFinding f;
        QString title, text;
    } titles[] = {{finding("o"), kExplainOpen, ""}, {explained, kExplainEdit, "Old words"}};
    for (const auto& t : titles) {
        hold({t.f});
        auto* row = rowOf(t.f);
        row->explainButton()->click();
        auto* d = dynamic_cast<_ExplainDialog*>(dialog());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->title(), t.title);
        EXPECT_EQ(d->text().text(), t.text);
        EXPECT_EQ(d->field()->objectName(), "audit.note");
        EXPECT_EQ(d->saveButton()->objectName(), "audit.note.save");
        EXPECT_EQ(d->saveButton()->text(), "Mark explained");
        EXPECT_EQ(d->contentWidth(), kExplainWidth);
        EXPECT_TRUE(texts(d).contains(kNoteFoot));
        EXPECT_TRUE(texts(d).contains("NPIT · Wed 4 Mar · Day shift"));
        EXPECT_EQ(QApplication::focusWidget(), d->field()->editor()) << "the field takes the focus";
        // The dialog is dismissed and the row deleted before the next round, so dialog() can't
        // pick up the one from this case.
        d->dismiss();
        delete row;
        settle();
    }

    hold({finding("o")});
    auto* d = _explain(rowOf(finding("o")), *audit_, finding("o"));
    // The length is judged after trimming: "ok" has two letters, the blanks none, and " a  " one.
    // Each is too short and must be stopped in the dialog, before the source sees a call.
    for (const QString& words : {QStringLiteral("ok"), QStringLiteral("   "), QStringLiteral(" a  ")}) {
        d->text().setText(words);
        d->saveButton()->click();
        EXPECT_EQ(d->error(), kNoteTooShort) << words.toStdString();
        EXPECT_TRUE(source_->notes.isEmpty()) << "nothing sent";
        EXPECT_TRUE(d->isOpen());
        // Typing clears the error.
        QTest::keyClick(d->field()->editor(), Qt::Key_X);
        EXPECT_EQ(d->error(), std::nullopt);
    }
    d->text().setText("  Truck moved faces at 07:30  ");
    d->saveButton()->click();
    ASSERT_EQ(source_->notes.size(), 1);
    // What is sent is the finding's key, the trimmed note, the organisation and the site. The
    // field itself keeps the words as typed, blanks included, as the check after the failure
    // shows.
    EXPECT_EQ(source_->notes[0].args, (QStringList{"o", "Truck moved faces at 07:30", "org-1", kN}));
    EXPECT_TRUE(d->saving());
    EXPECT_EQ(d->saveButton()->text(), "Saving…");
    EXPECT_FALSE(d->saveButton()->isEnabled());
    EXPECT_FALSE(d->cancelButton()->isEnabled());

    // A failure keeps the words and gives the buttons back.
    FakeAuditSource::fail(source_->notes[0]);
    EXPECT_TRUE(d->isOpen());
    EXPECT_EQ(d->error(), kNoteNotSaved);
    EXPECT_EQ(d->text().text(), "  Truck moved faces at 07:30  ");
    EXPECT_FALSE(d->saving());
    EXPECT_TRUE(d->saveButton()->isEnabled());
    EXPECT_TRUE(d->cancelButton()->isEnabled());
    EXPECT_EQ(d->saveButton()->text(), "Mark explained");

    // Filed: the dialog closes and the finding carries the note.
    d->saveButton()->click();
    // Pressing again doesn't clear the old message at once, unlike typing. It gives way when the
    // second call has its outcome.
    EXPECT_EQ(d->error(), kNoteNotSaved) << "the error stays until the outcome";
    FakeAuditSource::answer(source_->notes[1]);
    settle();
    EXPECT_EQ(openDialogs(), 0);
    // The controller puts the note into the finding it holds, with no new read answered in
    // between. The name is the signed-in user's full name.
    EXPECT_EQ(audit_->findings()[0].note, "Truck moved faces at 07:30");
    EXPECT_EQ(audit_->findings()[0].notedBy, "Mia Manager");
}

// The answer to a note arrives after its dialog was closed. The controller must still take the
// outcome, and the dialog that asked must not be touched or opened again.
TEST_F(AuditFindingsView, ExplanationDialogClosedBeforeTheAnswerArrives) {
    for (const bool filed : {true, false}) {
        hold({finding("o")});
        // Held weakly because the dialog may be deleted once closed, while the call it made is
        // still waiting for its answer.
        QPointer<_ExplainDialog> d = _explain(rowOf(finding("o")), *audit_, finding("o"));
        d->text().setText("Sent from the pit office");
        d->saveButton()->click();
        // Escape closes the dialog even while the note is being saved, when its Cancel button is
        // disabled.
        QTest::keyClick(d->field()->editor(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(openDialogs(), 0);
        if (filed) FakeAuditSource::answer(source_->notes.last());
        else FakeAuditSource::fail(source_->notes.last());
        settle();
        EXPECT_EQ(openDialogs(), 0) << "nothing opens again, nothing breaks";
        // The finding carries the note only if the call went through. Each pass holds a fresh
        // finding without a note, so the first pass can't colour the second.
        EXPECT_EQ(audit_->findings()[0].note.has_value(), filed);
    }
}

// ---- restore ---------------------------------------------------------------------------

TEST_F(AuditFindingsView, RestoreConfirmationAndItsSnackBars) {
    // Each case gives the ids, the button text they lead to, a function that answers or fails the
    // held call, and the snack bar expected after it. Failures stay up for four seconds, the same
    // as successes.
    struct {
        const char* name;
        QJsonArray ids;
        QString button;
        std::function<void(FakeAuditSource::Held<AuditRestore>&)> outcome;
        QString snack;
        int seconds;
    } cases[] = {
        {"all restored, one row", {"r1"}, "Restore 1 row",
         [](auto& h) { FakeAuditSource::answer(h, AuditRestore{1, 0, {}}); }, "Restored 1 row to the shift.", 4},
        {"some refused with an error", {"r1", "r2", "r3"}, "Restore 3 rows",
         [](auto& h) { FakeAuditSource::answer(h, AuditRestore{2, 1, {"This shift is signed; nothing more can be captured into it."}}); },
         "Restored 2 rows; 1 refused again: This shift is signed; nothing more can be captured into it.", 4},
        {"some refused without an error", {"r1", "r2"}, "Restore 2 rows",
         [](auto& h) { FakeAuditSource::answer(h, AuditRestore{0, 2, {}}); }, "Restored 0 rows; 2 refused again", 4},
        {"unreachable", {"r1", "r2"}, "Restore 2 rows", [](auto& h) { FakeAuditSource::fail(h); },
         kNotRestoredUnreachable, 4},
        {"refused", {"r1", "r2"}, "Restore 2 rows",
         [](auto& h) {
             FakeAuditSource::fail(h, std::make_exception_ptr(BackendError("42501", "Restoring needs logsheet.approve.", 403)));
         },
         "Not restored: Restoring needs logsheet.approve.", 4},
    };
    for (auto& c : cases) {
        while (snackbar_->isShowing()) snackbar_->dismiss();
        // Each pass makes one restore, so the number of restores so far gives a new key per case,
        // k0 to k4, and no case meets the state of an earlier finding.
        const AuditFinding f = refused(QStringLiteral("k%1").arg(source_->restores.size()), kN, c.ids);
        hold({f});
        auto* row = rowOf(f);
        row->restoreButton()->click();
        AppDialog* d = dialog();
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->title(), "Restore to the shift");
        EXPECT_EQ(d->contentWidth(), kRestoreWidth);
        auto* ok = d->findChild<QPushButton*>("audit.restore.confirm");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->text(), c.button) << c.name;
        EXPECT_EQ(d->findChild<QLabel*>("audit.restore.text")->text(), restoreExplanation(int(c.ids.size())));
        auto* facts = childOf<_Facts>(d);
        ASSERT_TRUE(facts);
        // The facts in the dialog are compact even though the window is 900 pixels wide.
        EXPECT_TRUE(facts->compact()) << c.name;
        EXPECT_TRUE(childOf<_PreviewLoader>(d));
        ok->click();
        settle();
        ASSERT_FALSE(source_->restores.isEmpty());
        c.outcome(source_->restores.last());
        // A restore that went through reads the findings again.
        if (!source_->reads.last().done()) FakeAuditSource::answer(source_->reads.last(), QList<AuditFinding>{f});
        settle();
        EXPECT_EQ(snack(), c.snack) << c.name;
        EXPECT_EQ(snackbar_->current()->duration, std::chrono::seconds(c.seconds)) << c.name;
        delete row;
    }
}

// Three ways to end without a yes that counts: a click outside the card, Cancel, and a yes given
// when the row is no longer there. None may reach the source.
TEST_F(AuditFindingsView, RestoreAsksFirstAndDoesNothingUnlessToldYes) {
    const AuditFinding f = refused("q");
    hold({f});
    auto* row = rowOf(f);
    // Tapping outside the card dismisses the confirmation without an answer.
    row->restoreButton()->click();
    AppDialog* d = dialog();
    ASSERT_TRUE(d);
    // The layer covers the window around the card, so a point 3 pixels from its corner lies
    // outside the card and counts as a tap beside it.
    OverlayLayer* layer = d->layer();
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
    settle();
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_TRUE(source_->restores.isEmpty());

    // Cancel: nothing.
    row->restoreButton()->click();
    dialog()->findChild<QPushButton*>("audit.restore.cancel")->click();
    settle();
    EXPECT_TRUE(source_->restores.isEmpty());

    // A yes after the row that asked went away: nothing.
    row->restoreButton()->click();
    d = dialog();
    // The row is hidden, not deleted, while its confirmation stays open and its button can still
    // be pressed. The yes must then be dropped without a word, so no snack bar appears either.
    row->hide();
    d->findChild<QPushButton*>("audit.restore.confirm")->click();
    settle();
    EXPECT_TRUE(source_->restores.isEmpty());
    EXPECT_FALSE(snackbar_->isShowing());
}

// Busy lasts from the yes until the source answers. During that time the button is disabled, a
// ring shows, and a second request gets no dialog. Both success and failure have to end it, or the
// row could not be used again.
TEST_F(AuditFindingsView, RestoreIsBusyWhileItRunsAndCannotBeAskedTwice) {
    const AuditFinding f = refused("b");
    hold({f});
    auto* row = rowOf(f);
    row->restoreButton()->click();
    AppDialog* first = dialog();
    ASSERT_TRUE(first);
    // Asked again while its confirmation is open: the same one, no other.
    EXPECT_EQ(_restore(row, *audit_, f), first);
    EXPECT_EQ(openDialogs(), 1);

    first->findChild<QPushButton*>("audit.restore.confirm")->click();
    settle();
    ASSERT_EQ(source_->restores.size(), 1);
    EXPECT_FALSE(row->restoreButton()->isEnabled());
    auto* ring = row->findChild<ProgressRing*>("audit.restore.busy");
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    // Two kinds of second request are told apart: with the confirmation open _restore returns that
    // same dialog, with the call running it returns null. A caller must allow for the null.
    EXPECT_EQ(_restore(row, *audit_, f), nullptr) << "no confirmation while it runs";
    EXPECT_EQ(openDialogs(), 0);

    FakeAuditSource::answer(source_->restores[0], AuditRestore{2, 0, {}});
    // Checked before the findings are read again and without settling: the answer to the restore
    // itself ends the busy state, not the reload that follows.
    EXPECT_TRUE(row->restoreButton()->isEnabled()) << "success clears it";
    EXPECT_FALSE(row->findChild<ProgressRing*>("audit.restore.busy"));

    FakeAuditSource::answer(source_->reads.last(), QList<AuditFinding>{f});
    EXPECT_EQ(snack(), "Restored 2 rows to the shift.");
    while (snackbar_->isShowing()) snackbar_->dismiss();
    row->restoreButton()->click();
    dialog()->findChild<QPushButton*>("audit.restore.confirm")->click();
    settle();
    EXPECT_FALSE(row->restoreButton()->isEnabled());
    FakeAuditSource::fail(source_->restores[1]);
    EXPECT_TRUE(row->restoreButton()->isEnabled()) << "failure clears it";
    EXPECT_EQ(snack(), kNotRestoredUnreachable);
}

// ---- keyboard --------------------------------------------------------------------------

TEST_F(AuditFindingsView, KeyboardReachesAndPressesEveryAction) {
    // The list has 22 findings: a, b, and c00 to c19. The first 20 shown end at c17, so the loop
    // below looks for the first, second and last visible rows, and one press of the button brings
    // the remaining two.
    QList<AuditFinding> list{refused("a"), refused("b")};
    for (int i = 0; i < 20; ++i) list.append(refused(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'))));
    hold(list);
    auto* card = place(new _CheckCard(*audit_, audit_figures::auditCheck("refused_capture"), list));
    card->rows()[0]->changes()->button()->setFocus(Qt::TabFocusReason);
    QStringList reached;
    // Tabs on until a name comes round again. With 20 rows of three buttons and the show-more
    // button there are 61 named stops, well under the limit of 120, which only keeps a faulty
    // focus chain from running for ever.
    for (int i = 0; i < 120 && !reached.contains(focusName()); ++i) {
        reached << focusName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (const QString& key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c17")}) {
        EXPECT_TRUE(reached.contains("audit.explain." + key)) << key.toStdString();
        EXPECT_TRUE(reached.contains("audit.changes." + key)) << key.toStdString();
        EXPECT_TRUE(reached.contains("audit.restore." + key)) << key.toStdString();
    }
    EXPECT_TRUE(reached.contains("audit.more.refused_capture"));

    // Enter and Space press.
    auto* more = card->moreButton();
    more->setFocus();
    QTest::keyClick(more, Qt::Key_Return);
    settle();
    EXPECT_EQ(card->rows().size(), 22);
    auto* changes = card->rows()[0]->changes()->button();
    // The same button is pressed with Space and then with the keypad's Enter, so both keys must
    // toggle it: open first, then closed.
    changes->setFocus();
    QTest::keyClick(changes, Qt::Key_Space);
    EXPECT_TRUE(card->rows()[0]->changes()->isOpen());
    QTest::keyClick(changes, Qt::Key_Enter);
    EXPECT_FALSE(card->rows()[0]->changes()->isOpen());

    // The explanation dialog: Enter files, Escape closes.
    auto* explain = card->rows()[0]->explainButton();
    explain->setFocus();
    QTest::keyClick(explain, Qt::Key_Return);
    auto* d = dynamic_cast<_ExplainDialog*>(dialog());
    ASSERT_TRUE(d);
    EXPECT_EQ(QApplication::focusWidget(), d->field()->editor());
    QTest::keyClicks(d->field()->editor(), "Sent twice");
    QTest::keyClick(d->field()->editor(), Qt::Key_Return);
    ASSERT_EQ(source_->notes.size(), 1);
    // Return in the field files the note, and its call is left unanswered. The Escape after it
    // therefore closes a dialog that is still saving.
    EXPECT_EQ(source_->notes[0].args[1], "Sent twice");
    QTest::keyClick(d->field()->editor(), Qt::Key_Escape);
    EXPECT_EQ(openDialogs(), 0);

    // The confirmation: Escape says no, Enter says yes.
    auto* restore = card->rows()[1]->restoreButton();
    restore->setFocus();
    QTest::keyClick(restore, Qt::Key_Space);
    ASSERT_TRUE(dialog());
    // Keys go to whatever has the focus and not to a chosen button, so this also proves that the
    // confirmation takes the focus when it opens.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_TRUE(source_->restores.isEmpty());
    restore->setFocus();
    QTest::keyClick(restore, Qt::Key_Return);
    ASSERT_TRUE(dialog());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_EQ(source_->restores.size(), 1);
    EXPECT_EQ(source_->restores[0].args, (QStringList{"r1", "r2"}));
}

// ---- pictures ----------------------------------------------------------------------------

TEST_F(AuditFindingsView, PicturesInBothThemes) {
    // Makes three pictures for each theme: the card with an open preview, the explanation dialog
    // with an error, and the restore confirmation. The test compares none of them; they are saved
    // for a person to look at.
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        // Replaces the fixture's window, so the card, snack bar host and column of the earlier
        // theme are gone and everything below is built again.
        openWindow({900, 820}, b);
        AuditFinding noted = refused("n");
        noted.note = "Sent again from the office once the line was back.";
        noted.notedBy = "Mia Manager";
        // 07:30 UTC is 09:30 at the pits, a little before the fixture's clock of 10:40.
        noted.notedAt = Instant::utc(2026, 3, 5, 7, 30);
        const QList<AuditFinding> list{refused("r"), noted};
        hold(list);
        auto* card = place(new _CheckCard(*audit_, audit_figures::auditCheck("refused_capture"), list));
        card->rows()[0]->changes()->toggle();
        FakeAuditSource::answer(source_->previews.last(), previewRows());
        window_->grab(QStringLiteral("audit_finding_changes_%1.png").arg(theme));

        auto* d = _explain(card->rows()[1], *audit_, noted);
        // Too short on purpose: submitting it brings up the error for the picture, and nothing is
        // sent.
        d->text().setText("ok");
        d->submit();
        settle();
        window_->grab(QStringLiteral("audit_explain_error_%1.png").arg(theme));
        // The dialog has to be gone before the confirmation opens, so that the next picture shows
        // one dialog and dialog() finds the right one to dismiss.
        d->dismiss();
        settle();

        _restore(card->rows()[0], *audit_, list[0]);
        settle();
        window_->grab(QStringLiteral("audit_restore_confirm_%1.png").arg(theme));
        dialog()->dismiss();
        settle();
    }
}

}  // namespace
}  // namespace qrd
