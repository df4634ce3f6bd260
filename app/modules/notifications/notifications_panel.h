#pragma once
// The notifications panel: the signed-in user's notifications from the
// notification service, newest first under this device's own notice, with
// a header that counts what is waiting and marks everything read. A row's
// tap closes the panel and opens the notification (the service marks it
// read, then follows its link).
//
// The panel holds no state of its own: it follows the service's list in
// place, a row built anew only when its notification or its age text
// changed, so one arriving builds one row.
//
//   showNotifications(window);   // anchored from 700 px wide, else a sheet
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "app/core/reactive/workers.h"
#include "app/data/services/notification_service.h"

class QAbstractButton;
class QIcon;
class QLabel;
class QPainter;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qrd {

class ModalSurface;
class Registry;

// The age of a notification created at createdAt, seen at now: "just now"
// under a minute (or ahead of now), "<n> min ago" under an hour, "<n> h
// ago" under twelve hours, else "Mon 5 Jan 07:04" in local time.
QString noteWhen(const QDateTime& createdAt, const QDateTime& now);

// The icons of the panel, painted in one colour.
enum class NoteGlyph { schedule, speed, factCheck, cloudOff, syncProblem, pauseCircle, notificationsNone, tune };
void paintNoteGlyph(QPainter& p, NoteGlyph glyph, const QRectF& box, const QColor& color);
QIcon noteIcon(NoteGlyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);

namespace notes_panel {

inline const QString kTitle = QStringLiteral("Notifications");
inline const QString kNothingWaiting = QStringLiteral("Nothing waiting");
inline const QString kReadAll = QStringLiteral("Mark all read");
inline const QString kSettingsTip = QStringLiteral("What to notify me about");
inline const QString kEmpty = QStringLiteral(
    "No notifications yet. You will be told here when an hour goes uncaptured, a reading is owed, a machine stops or "
    "a shift is ready to approve.");
inline const QString kDone = QStringLiteral(" \u00b7 done");

// "<n> waiting", or "Nothing waiting" at 0.
QString waitingText(int unread);

// One notification: its kind's icon, the title (with a dot while it is
// unread and urgent), the body and the age line. Unread rows read in the
// full text colour with a semi-bold title, the others muted. A click,
// Enter or Space taps it.
class _NoteRow : public QWidget {
public:
    static NoteGlyph iconOf(const QString& kind);

    _NoteRow(const AppNotification& note, const QDateTime& now, std::function<void(const AppNotification&)> onTap,
             QWidget* parent = nullptr);
    const AppNotification& note() const { return note_; }
    bool emphasised() const { return note_.isUnread(); }
    bool showsDot() const;
    QLabel* title() const { return title_; }
    QLabel* body() const { return body_; }
    QLabel* when() const { return when_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void restyle();
    void placeDot();
    AppNotification note_;
    std::function<void(const AppNotification&)> onTap_;
    QWidget* icon_;
    QWidget* dot_;
    QLabel* title_;
    QLabel* body_;
    QLabel* when_;
    bool hover_ = false;
};

}  // namespace notes_panel

class NotificationsPanel : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // clock gives the local time the rows' ages are read against (none: the
    // computer's); onTapped runs before a tapped notification is opened
    // (the opener closes the panel there).
    explicit NotificationsPanel(NotificationService& service, Clock clock = {}, std::function<void()> onTapped = {},
                                QWidget* parent = nullptr);

    void renderNow();
    // Where the keyboard starts: "Mark all read" while it is enabled, else
    // the first row (none: nothing to stop at).
    QWidget* firstStop() const;
    // The height that shows the whole list at that width.
    int heightFor(int width) const;

    // ---- for tests ----
    QLabel* waiting() const { return waiting_; }
    QPushButton* readAll() const { return readAll_; }
    QAbstractButton* settings() const { return settings_; }
    QWidget* emptyState() const { return empty_; }
    QScrollArea* list() const { return scroll_; }
    QList<notes_panel::_NoteRow*> rows() const;
    notes_panel::_NoteRow* row(const QString& id) const { return rows_.value(id); }
    // How many rows were built since the panel was made.
    int rowsBuilt() const { return built_; }

private:
    void scheduleRender();
    void render();
    void tap(const AppNotification& note);
    void changeEvent(QEvent* event) override;

    NotificationService& service_;
    Clock clock_;
    std::function<void()> onTapped_;
    Workers workers_;
    bool pending_ = false;
    QWidget* header_;
    QLabel* waiting_;
    QPushButton* readAll_;
    QAbstractButton* settings_;
    QWidget* empty_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    QHash<QString, notes_panel::_NoteRow*> rows_;
    QList<QWidget*> shown_;  // rows and dividers, in order
    QHash<QString, QWidget*> dividers_;
    int built_ = 0;
};

// Where the panel goes in a window of that size: anchored at the top right
// (16 px in from the right and bottom, 76 px from the top, at most 420 px
// wide and three quarters of the height) from 700 px wide; narrower, the
// bottom sheet's.
bool notesAnchored(const QSize& window);
QRect notesAnchorRect(const QSize& window, int contentHeight);

// Opens the panel over context's window; the surface, or null (nothing is
// shown) when no notification service is registered.
ModalSurface* showNotifications(QWidget* context, Registry* registry = nullptr, NotificationsPanel::Clock clock = {});

// Follows a notification's link through the shell of registry (none: the
// program's). "to" "logsheet" or "downtime" with a site code in "site" and an
// ISO-8601 instant in "at" shows that page at that shift and site; "to"
// "audit" opens the audit page, on the day of "at" when it has one, with the
// check of "code" open when it names one (the audit controller is registered
// for the rest of the run when none is yet). A link that names no page the
// user may open, or lacks what its page needs, does nothing.
void openNotificationTarget(const AppNotification& notification, Registry* registry = nullptr);

}  // namespace qrd
