// The notifications panel over a notification service fed by a fake source:
// the age text, the icons, the rows' emphasis, the header and "Mark all
// read", rows kept in place as the list changes, a tap that closes the
// panel and opens the notification, and where the panel opens.
#include "app/modules/notifications/notifications_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <algorithm>

#include "app/components/common/modal_sheet.h"
#include "app/components/forms/field_parts.h"
#include "app/modules/notifications/notification_settings_dialog.h"
#include "app/core/reactive/registry.h"
#include "fakes/fake_scheduler.h"
#include "support/fixed_tz.h"
#include "support/themed_window.h"

namespace qrd::test {
namespace {

using namespace notes_panel;

// Drives the panel widget end to end without a backend or a running clock. A test hands rows to
// the fake source, which answers inside the call. The service held in the fixture's registry takes
// them in, and the panel redraws once posted events have run. The same fixed instant goes to the
// service and to the panel, so age texts are exact. Rows are normally served before the panel
// opens; serving again while it is open exercises the update path. Two tests at the top need no
// window and check the age text and icon functions directly.
class FakeSource final : public NotificationSource {
public:
    // Answers before returning, with whatever rows holds at that moment and an empty error, so a
    // test never waits for a read.
    void recent(const QString&, Answer<QList<AppNotification>> done) override { done(rows, {}); }
    void mutes(const QString&, Answer<QSet<QString>> done) override { done({}, {}); }
    // Keeps a single listener. Whether one is set also tells serve() if the service is already
    // following someone.
    std::function<void()> listen(const QString&, std::function<void()> fn) override {
        onChange = fn;
        // The returned function unsubscribes by clearing the listener. It captures this, so the
        // source has to outlive whoever holds it.
        return [this] { onChange = {}; };
    }
    // Only records the ids and reports success with an empty string. The rows are left as they
    // were, so a note that turns read afterwards does so through the service and not through this
    // source.
    void markRead(const QStringList& ids, const QDateTime&, std::function<void(QString)> done) override {
        marked += ids;
        done({});
    }
    void setMuted(const QString&, const QString&, bool, std::function<void(QString)> done) override { done({}); }
    QList<AppNotification> rows;
    std::function<void()> onChange;
    QStringList marked;
};

// Without a time zone argument this is local time, so ages counted back from it do not depend on
// the machine's zone.
const QDateTime kNow(QDate(2026, 3, 5), QTime(9, 30));

// Builds a note relative to kNow. The defaults give an unread, ordinary, unresolved one from 5
// minutes ago, which is why most rows read "5 min ago".
AppNotification note(const QString& id, const QString& kind, const QString& title, bool read = false,
                     bool urgent = false, bool resolved = false, int minutesAgo = 5) {
    AppNotification n;
    n.id = id;
    n.kind = kind;
    n.title = title;
    n.body = "Body of " + title;
    n.urgent = urgent;
    n.createdAt = kNow.addSecs(-60 * minutesAgo);
    // Unread and unresolved are expressed by leaving the timestamp unset; there is no separate
    // flag for either.
    if (read) n.readAt = kNow.addSecs(-60);
    if (resolved) n.resolvedAt = kNow.addSecs(-30);
    return n;
}

class NotificationsPanelTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the registry and the service in it go before the
    // source and the scheduler the service was built on. Keep these two declared first.
    FakeScheduler sched_;
    FakeSource source_;
    Registry registry_;
    // Not owned: it points at the service inside registry_ and is valid as long as the registry
    // keeps it.
    NotificationService* service_ = nullptr;
    std::unique_ptr<ThemedWindow> window_;

    void SetUp() override {
        service_ = &registry_.put<NotificationService>(
            std::make_unique<NotificationService>(source_, nullptr, sched_, [] { return kNow; }));
    }
    // Drops the window, and the panel in it, while the service the panel watches is still alive.
    void TearDown() override { window_.reset(); }

    // The first call has no listener yet, so it makes the service follow user "u1". Later calls
    // swap the rows and fire the listener, as a change at the source would.
    void serve(const QList<AppNotification>& rows) {
        source_.rows = rows;
        if (source_.onChange) source_.onChange();
        else service_->follow(QString("u1"));
    }
    // Returns null when no surface was shown, so callers assert on it. The pointer belongs to
    // window_ and dies with it; a further call replaces the window and invalidates the earlier
    // panel.
    NotificationsPanel* openPanel(QSize size = {900, 760}, Brightness b = Brightness::light) {
        window_ = std::make_unique<ThemedWindow>(size, b);
        ModalSurface* surface = showNotifications(&window_->window, &registry_, [] { return kNow; });
        settle();
        return surface ? surface->findChild<NotificationsPanel*>() : nullptr;
    }
    // Runs the events already posted, in a few passes and without waiting for time to pass. Call
    // it after each change or input, before looking at the widgets.
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
};

TEST(NoteWhen, EachEdgeReadsAsItShould) {
    // The date form prints local time, so the zone is pinned to UTC+2; on a machine in another
    // zone the expected texts would differ.
    FixedTz tz("Africa/Johannesburg");
    // Monday 5 January 2026, 07:04 local (05:04 UTC).
    const QDateTime created(QDate(2026, 1, 5), QTime(5, 4), Qt::UTC);
    // Each pair sits on either side of a limit, and units are cut off, not rounded: 3599 s is
    // still "59 min ago", 43140 s is "11 h ago", and 43200 s, exactly 12 hours, switches to the
    // date. A creation time ahead of now reads as "just now".
    struct Case {
        qint64 secondsLater;
        const char* text;
    } cases[] = {
        {-3600, "just now"},     // ahead of now
        {0, "just now"},
        {59, "just now"},
        {60, "1 min ago"},
        {59 * 60 + 59, "59 min ago"},
        {3600, "1 h ago"},
        {11 * 3600 + 59 * 60, "11 h ago"},
        {12 * 3600, "Mon 5 Jan 07:04"},
        {9 * 86400, "Mon 5 Jan 07:04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteWhen(created, created.addSecs(c.secondsLater)), QString::fromLatin1(c.text)) << c.secondsLater;
    // The day of the month without a leading zero, the time with them.
    const QDateTime sunday(QDate(2026, 3, 1), QTime(21, 0), Qt::UTC);  // 23:00 local
    // One day is 86400 s, past the 12 hour limit, so the date form is used.
    EXPECT_EQ(noteWhen(sunday, sunday.addDays(1)), "Sun 1 Mar 23:00");
}

TEST(NoteRowIcon, EachKindHasItsIcon) {
    // Any code starting with "stop_" is expected to get the pause icon, even an unknown one; other
    // unknown codes and the empty string fall back to the plain bell.
    struct Case {
        const char* kind;
        NoteGlyph glyph;
    } cases[] = {
        {"missing_hour", NoteGlyph::schedule},
        {"refused_capture", NoteGlyph::cloudOff},
        {"readings_opening", NoteGlyph::speed},
        {"readings_closing", NoteGlyph::speed},
        {"ready_for_approval", NoteGlyph::factCheck},
        {"stop_whole_pit", NoteGlyph::pauseCircle},
        {"stop_long", NoteGlyph::pauseCircle},
        {"stop_engineering", NoteGlyph::pauseCircle},
        {"stop_open_at_end", NoteGlyph::pauseCircle},
        {"stop_somewhere_else", NoteGlyph::pauseCircle},  // not in the catalogue
        {"not_sending", NoteGlyph::syncProblem},
        {"something_new", NoteGlyph::notificationsNone},
        {"", NoteGlyph::notificationsNone},
    };
    for (const Case& c : cases) EXPECT_EQ(_NoteRow::iconOf(QString::fromLatin1(c.kind)), c.glyph) << c.kind;
    // Every kind of the catalogue is covered above.
    for (const NotificationKind& k : NotificationKind::all())
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                [&](const Case& c) { return k.code == QLatin1String(c.kind); }))
            << k.code.toStdString();
}

TEST_F(NotificationsPanelTest, RowsAreEmphasisedWhileUnreadAndShowTheDotOnlyWhileUnreadAndUrgent) {
    serve({note("a", "stop_long", "Unread urgent", false, true), note("b", "stop_long", "Unread"),
           note("c", "stop_long", "Read urgent", true, true), note("d", "stop_long", "Resolved urgent", false, true, true),
           note("e", "stop_long", "Read and resolved", true, false, true)});
    NotificationsPanel* panel = openPanel();
    ASSERT_TRUE(panel);
    // The rule behind the table: a row is emphasised when neither read nor resolved, and the dot
    // needs urgency on top of that. Row d is unread and urgent, yet being resolved takes away
    // both.
    struct Case {
        const char* id;
        bool emphasised, dot, done;
    } cases[] = {{"a", true, true, false},
                 {"b", true, false, false},
                 {"c", false, false, false},
                 {"d", false, false, true},
                 {"e", false, false, true}};
    // Colours are compared with the scheme in force for this panel, so the test holds no colour
    // values of its own.
    const ColorScheme& s = AppThemeContext::scheme(panel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        _NoteRow* row = panel->row(QString::fromLatin1(c.id));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->objectName(), QStringLiteral("notes.item.") + c.id);
        EXPECT_EQ(row->emphasised(), c.emphasised);
        EXPECT_EQ(row->showsDot(), c.dot);
        EXPECT_EQ(row->title()->font().weight(), c.emphasised ? QFont::DemiBold : QFont::Normal);
        EXPECT_EQ(row->title()->palette().color(QPalette::WindowText), c.emphasised ? s.onSurface : s.onSurfaceVariant);
        EXPECT_EQ(row->body()->palette().color(QPalette::WindowText), c.emphasised ? s.onSurface : s.onSurfaceVariant);
        // The age stays in the muted colour on every row; only title and body follow the emphasis.
        EXPECT_EQ(row->when()->palette().color(QPalette::WindowText), s.onSurfaceVariant);
        EXPECT_EQ(row->when()->text(), c.done ? "5 min ago \u00b7 done" : "5 min ago");
    }
    // The service's order: the rows one under the other as it lists them.
    QStringList ids;
    for (_NoteRow* r : panel->rows()) ids << r->note().id;
    EXPECT_EQ(ids, (QStringList{"a", "b", "c", "d", "e"}));
    // A resolved notification is not waiting.
    EXPECT_EQ(panel->waiting()->text(), "2 waiting");
}

TEST_F(NotificationsPanelTest, TheHeaderCountsWhatIsWaitingAndMarkAllReadLeavesTheDevicesNoticeUnread) {
    serve({note("r", "stop_long", "Read", true)});
    NotificationsPanel* panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->waiting()->text(), "Nothing waiting");
    // With nothing waiting there is nothing to mark, so the button is disabled.
    EXPECT_FALSE(panel->readAll()->isEnabled());
    EXPECT_EQ(panel->readAll()->text(), "Mark all read");
    EXPECT_EQ(panel->readAll()->objectName(), "notes.readall");
    EXPECT_EQ(panel->rows().size(), 1);  // read ones stay listed

    // The panel is already open, so this goes through the listener and must refresh the header as
    // well as the rows.
    serve({note("n1", "missing_hour", "One"), note("n2", "stop_long", "Two"), note("r", "stop_long", "Read", true)});
    // The device's own notice is put straight into the service's list because the source does not
    // hold it. The header then counts it with n1 and n2, giving 3; r is read.
    service_->items.mutate([](QList<AppNotification>& list) {
        AppNotification own = note(NotificationService::kNotSendingId, "not_sending", "This device is not sending");
        list.prepend(own);
    });
    settle();
    EXPECT_EQ(panel->waiting()->text(), "3 waiting");
    EXPECT_TRUE(panel->readAll()->isEnabled());
    QTest::mouseClick(panel->readAll(), Qt::LeftButton);
    settle();
    // Neither r, already read, nor the device's own notice is sent to the source.
    EXPECT_EQ(source_.marked, (QStringList{"n1", "n2"}));
    EXPECT_EQ(panel->waiting()->text(), "1 waiting");
    // The one left waiting is the device's own notice, and the button stays enabled as long as the
    // count is not zero.
    EXPECT_TRUE(panel->readAll()->isEnabled());
    EXPECT_TRUE(panel->row(NotificationService::kNotSendingId)->emphasised());
    EXPECT_FALSE(panel->row("n1")->emphasised());
}

TEST_F(NotificationsPanelTest, AnEmptyListShowsTheEmptyStateAndTextsStayPlain) {
    // Nothing has been served, so the service follows no one and its list is empty.
    NotificationsPanel* panel = openPanel();
    ASSERT_TRUE(panel);
    // isVisibleTo asks whether the widget would show if the panel did, so the result does not
    // depend on the window being on screen.
    EXPECT_TRUE(panel->emptyState()->isVisibleTo(panel));
    EXPECT_FALSE(panel->list()->isVisibleTo(panel));
    auto* text = panel->emptyState()->findChild<QLabel*>("notes.empty.text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), kEmpty);

    // The backend's words are shown as written, never as markup.
    const QString markup = "<b>Bold</b> <img src=\"/etc/passwd\">";
    AppNotification n = note("m", "stop_long", markup);
    n.body = "<a href=\"x\">link</a>";
    serve({n});
    settle();
    EXPECT_FALSE(panel->emptyState()->isVisibleTo(panel));
    _NoteRow* row = panel->row("m");
    ASSERT_TRUE(row);
    // QLabel's default format guesses, and would render text like this as rich text. Every label
    // in the row is checked, so one added later must set the plain format too.
    for (QLabel* l : row->findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
    EXPECT_EQ(row->title()->text(), markup);
}

TEST_F(NotificationsPanelTest, AChangedListBuildsOnlyTheRowsWhoseNotificationChanged) {
    QList<AppNotification> rows;
    for (int i = 0; i < 6; ++i) rows << note(QString("n%1").arg(i), "stop_long", QString("Stop %1").arg(i));
    serve(rows);
    NotificationsPanel* panel = openPanel();
    ASSERT_TRUE(panel);
    // rowsBuilt() is a running total and never goes down, so the later checks read it as a
    // difference: 6, then 7, then 8.
    ASSERT_EQ(panel->rowsBuilt(), 6);
    // Keeps the widget pointers themselves, to tell a row that was kept from one rebuilt with the
    // same content.
    QList<_NoteRow*> before = panel->rows();

    // One arriving on top builds one row; the others stay as they are.
    rows.prepend(note("new", "missing_hour", "An hour with nothing captured", false, true, false, 0));
    serve(rows);
    settle();
    EXPECT_EQ(panel->rowsBuilt(), 7);
    QList<_NoteRow*> after = panel->rows();
    ASSERT_EQ(after.size(), 7);
    EXPECT_EQ(after.first()->note().id, "new");
    // Compares pointers: the six old rows must be the same widgets, moved down by one.
    EXPECT_EQ(after.mid(1), before);
    EXPECT_EQ(after.first()->when()->text(), "just now");

    // One read builds that row again; one gone takes its row away.
    rows[3].readAt = kNow;
    // After the prepend the list is new, n0 to n5, so index 3 is n2, now read, and index 5 is n4,
    // removed here. Only n2 needs building again, which takes the total from 7 to 8.
    rows.removeAt(5);
    serve(rows);
    settle();
    EXPECT_EQ(panel->rowsBuilt(), 8);
    after = panel->rows();
    ASSERT_EQ(after.size(), 6);
    EXPECT_FALSE(after[3]->emphasised());
    QStringList ids;
    for (_NoteRow* r : after) ids << r->note().id;
    EXPECT_EQ(ids, (QStringList{"new", "n0", "n1", "n2", "n3", "n5"}));
}

TEST_F(NotificationsPanelTest, ATapClosesThePanelAndOpensTheNotification) {
    serve({note("a", "stop_long", "A stop"), note("b", "ready_for_approval", "Ready")});
    QList<QString> opened;
    // Starts as true so that the later check fails if the callback never ran, not only if the
    // panel was still open.
    bool openWhileShown = true;
    window_ = std::make_unique<ThemedWindow>(QSize(1000, 760));
    ModalSurface* surface = showNotifications(&window_->window, &registry_, [] { return kNow; });
    ASSERT_TRUE(surface);
    // The surface may be deleted once it closes. QPointer turns null then, so the checks accept
    // either a deleted or a closed surface.
    QPointer<ModalSurface> watched(surface);
    service_->onOpen = [&](const AppNotification& n) {
        opened << n.id;
        openWhileShown = watched && watched->isOpen();
    };
    settle();
    NotificationsPanel* panel = surface->findChild<NotificationsPanel*>();
    ASSERT_TRUE(panel);
    // The keyboard starts on "Mark all read"; Tab reaches the settings and
    // each row, Enter opens one.
    EXPECT_TRUE(panel->readAll()->hasFocus());
    // Each key goes to whatever holds the focus at that moment, so the steps follow the real tab
    // order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), panel->settings());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), panel->row("a"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), panel->row("b"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(opened, QList<QString>{"b"});
    EXPECT_FALSE(openWhileShown) << "the panel closes before the notification opens";
    EXPECT_TRUE(!watched || watched->isClosed());
    // Opening a notification also marks it read at the source, and only that one.
    EXPECT_EQ(source_.marked, QStringList{"b"});

    // A click does the same.
    surface = showNotifications(&window_->window, &registry_, [] { return kNow; });
    watched = surface;
    settle();
    panel = surface->findChild<NotificationsPanel*>();
    QTest::mouseClick(panel->row("a"), Qt::LeftButton);
    settle();
    EXPECT_EQ(opened, (QList<QString>{"b", "a"}));
    EXPECT_TRUE(!watched || watched->isClosed());
}

TEST_F(NotificationsPanelTest, FromSevenHundredWideThePanelIsAnchoredElseABottomSheet) {
    for (int i = 0; i < 12; ++i) source_.rows << note(QString("n%1").arg(i), "stop_long", QString("Stop %1").arg(i));
    serve(source_.rows);
    struct Case {
        QSize window;
        bool anchored;
    } cases[] = {{{1440, 900}, true}, {{700, 760}, true}, {{699, 760}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width());
        window_ = std::make_unique<ThemedWindow>(c.window);
        ModalSurface* surface = showNotifications(&window_->window, &registry_, [] { return kNow; });
        ASSERT_TRUE(surface);
        settle();
        EXPECT_EQ(notesAnchored(c.window), c.anchored);
        // The two forms are told apart by type: only the bottom sheet is a ModalSheet.
        EXPECT_EQ(qobject_cast<ModalSheet*>(surface) != nullptr, !c.anchored);
        const QRect shown(surface->mapTo(&window_->window, QPoint(0, 0)), surface->size());
        if (c.anchored) {
            // QRect::right() is left + width - 1, hence the + 1 to get the true edge; the same
            // goes for bottom() below.
            EXPECT_EQ(shown.right() + 1, c.window.width() - 16);
            EXPECT_EQ(shown.top(), 76);
            // Both anchored windows give 420, as even the 700 wide one leaves 668 between its
            // margins.
            EXPECT_EQ(shown.width(), std::min(420, c.window.width() - 32));
            EXPECT_LE(shown.height(), int(c.window.height() * 0.75));
            EXPECT_LE(shown.bottom() + 1, c.window.height() - 16);
        } else {
            EXPECT_EQ(shown.width(), c.window.width());
            // For the 699 by 760 window that is 608 high, flush with the bottom edge.
            EXPECT_EQ(shown.height(), int(c.window.height() * 0.8));
            EXPECT_EQ(shown.bottom() + 1, c.window.height());
        }
        EXPECT_EQ(surface->findChild<NotificationsPanel*>()->objectName(), "notes.panel");
        // Closes the surface and lets that finish before the next round replaces the window it
        // sits in.
        surface->dismiss();
        settle();
    }
    // The anchored rectangle's limits.
    EXPECT_EQ(notesAnchorRect({1440, 900}, 2000), QRect(1440 - 16 - 420, 76, 420, 675));
    EXPECT_EQ(notesAnchorRect({1440, 900}, 300), QRect(1440 - 16 - 420, 76, 420, 300));
    // In a low window the bottom margin is the tighter limit: three quarters of 300 is 225, but
    // below the top at 76 and above the margin of 16 only 208 remain.
    EXPECT_EQ(notesAnchorRect({700, 300}, 2000), QRect(700 - 16 - 420, 76, 420, 300 - 76 - 16));
}

TEST_F(NotificationsPanelTest, TheSettingsButtonOpensTheDialogOverThePanel) {
    serve({note("a", "stop_long", "A stop")});
    window_ = std::make_unique<ThemedWindow>(QSize(1000, 760));
    ModalSurface* surface = showNotifications(&window_->window, &registry_, [] { return kNow; });
    QPointer<ModalSurface> watched(surface);
    settle();
    NotificationsPanel* panel = surface->findChild<NotificationsPanel*>();
    ASSERT_TRUE(panel);
    QAbstractButton* settings = panel->settings();
    EXPECT_EQ(settings->objectName(), "notes.settings");
    EXPECT_EQ(settings->toolTip(), "What to notify me about");
    // Tab order: "Mark all read", the settings, then the rows.
    EXPECT_TRUE(panel->readAll()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), settings);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), panel->row("a"));
    QTest::mouseClick(settings, Qt::LeftButton);
    settle();
    // Searched from the window, as the dialog is an overlay of its own and not a child to look for
    // inside the panel.
    auto* dialog = window_->window.findChild<NotificationSettingsDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(watched && watched->isOpen()) << "the panel stays open beneath the dialog";
    EXPECT_EQ(OverlayLayer::topmost(&window_->window), OverlayLayer::of(dialog)) << "the dialog is over the panel";

    // Escape closes the dialog and gives the keyboard back to the settings
    // button, so a second Escape closes the panel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    // Passes whether the closed dialog has been deleted or is merely hidden.
    EXPECT_FALSE(window_->window.findChild<NotificationSettingsDialog*>() &&
                 window_->window.findChild<NotificationSettingsDialog*>()->isVisible());
    EXPECT_TRUE(watched && watched->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), settings);
    // Enter on the settings button opens it again, as Space does.
    QTest::keyClick(settings, Qt::Key_Return);
    settle();
    // The first dialog may still be in the tree, hidden, so all of them are listed and one visible
    // is enough.
    const auto shown = window_->window.findChildren<NotificationSettingsDialog*>();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](auto* d) { return d->isVisible(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    // The focus must be back on the button before the next Escape, which is then meant for the
    // panel.
    EXPECT_EQ(QApplication::focusWidget(), settings);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(!watched || watched->isClosed());
}

TEST_F(NotificationsPanelTest, WithoutTheServiceNothingIsShown) {
    // A registry without the service, used in place of the fixture's own, which has one.
    Registry empty;
    ThemedWindow window;
    EXPECT_EQ(showNotifications(&window.window, &empty), nullptr);
    // A null result must also leave no half-built panel behind in the window.
    EXPECT_TRUE(window.window.findChildren<NotificationsPanel*>().isEmpty());
}

// Makes no comparisons itself; it writes four images, each tone in the anchored and the sheet
// form, for looking at.
TEST_F(NotificationsPanelTest, Screenshots) {
    // The ages cover each form of the text: 3 and 45 minutes, 200 minutes as "3 h ago", and 900
    // minutes, or 15 hours, as a date followed by the done mark.
    serve({note("a", "missing_hour", "Hour 07:00 has nothing captured", false, true, false, 3),
           note("b", "stop_long", "EX01 down over 30 minutes", false, false, false, 45),
           note("c", "ready_for_approval", "Day shift at NPIT ready for approval", true, false, false, 200),
           note("d", "readings_closing", "Closing meter readings owed", false, false, true, 900)});
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? "light" : "dark";
        openPanel({1440, 900}, b);
        window_->grab("notifications_anchored_" + tone + ".png");
        openPanel({699, 900}, b);
        window_->grab("notifications_sheet_" + tone + ".png");
    }
}

}  // namespace
}  // namespace qrd::test
