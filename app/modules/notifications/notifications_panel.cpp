/*
 * Shows the user's notifications and takes them to the page a notification points at.
 * showNotifications() puts one NotificationsPanel either in a surface anchored at the top right
 * or, in a narrow window, in a sheet. The panel draws from the service's items: a change queues a
 * single render(), which reuses the rows that still match and replaces the others. A tap on a row
 * closes the surface first and then hands the notification to the service.
 * openNotificationTarget() reads a notification's link and steers the shell to the logsheet, the
 * downtime page or the audit trail.
 */
#include "app/modules/notifications/notifications_panel.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/common/app_dialog.h"
#include "app/components/common/cached_height_label.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/ledger.h"
#include "app/components/common/modal_sheet.h"
#include "app/components/common/modal_surface.h"
#include "app/components/common/small_controls.h"
#include "app/components/forms/field_parts.h"
#include "app/core/instant.h"
#include "app/core/reactive/registry.h"
#include "app/modules/audit/bindings/audit_binding.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/notifications/notification_settings_dialog.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shell/views/shell_page_catalogue.h"
#include "app/theme/app_theme.h"

namespace qrd {

// Turns an age into words, with whole units rounded down: 59 seconds is "just now", 119 seconds is
// "1 min ago" and 11 h 59 min is "11 h ago". From 12 hours on the local weekday, day, month and
// time are shown instead. A creation time ahead of now gives a negative age and also reads "just
// now", so clocks that differ a little do no harm to the text.
QString noteWhen(const QDateTime& createdAt, const QDateTime& now) {
    const qint64 micros = createdAt.msecsTo(now) * 1000;
    const qint64 minutes = micros / 60'000'000;
    if (minutes < 1) return QStringLiteral("just now");
    if (minutes < 60) return QStringLiteral("%1 min ago").arg(minutes);
    const qint64 hours = micros / 3'600'000'000;
    if (hours < 12) return QStringLiteral("%1 h ago").arg(hours);
    // The names are fixed in English and do not follow the system's locale. Qt counts weekdays
    // from 1 for Monday and months from 1 for January, hence the minus one at both lookups.
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = createdAt.toLocalTime();
    const QDate d = local.date();
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(kDays[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QLatin1String(kMonths[d.month() - 1]))
        .arg(local.time().toString(QStringLiteral("HH:mm")));
}

// Draws a glyph with strokes in a unit square, so one set of coordinates serves any size. The
// painter's pen, brush and hints are saved and restored, which lets the cases below change them
// freely.
void paintNoteGlyph(QPainter& p, NoteGlyph glyph, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // Maps the unit square onto the largest square centred in the box. For a 20 by 20 box at the
    // origin, at(0.5, 0.5) is (10, 10) and at(0.12, 0.12) is (2.4, 2.4). In a box that is not
    // square the glyph stays centred and is not stretched.
    auto at = [&](qreal x, qreal y) { return QPointF(c.x() + (x - 0.5) * s, c.y() + (y - 0.5) * s); };
    QPen pen(color, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(at(0.12, 0.12), at(0.88, 0.88));
    switch (glyph) {
        case NoteGlyph::schedule:
            p.drawEllipse(ring);
            p.drawLine(at(0.5, 0.28), at(0.5, 0.52));
            p.drawLine(at(0.5, 0.52), at(0.66, 0.64));
            break;
        case NoteGlyph::speed:
            // QPainter counts arcs in sixteenths of a degree, anticlockwise from three o'clock.
            // This one starts at 200 degrees at the lower left and runs 220 degrees clockwise over
            // the top, leaving the dial open at the bottom.
            p.drawArc(QRectF(at(0.1, 0.18), at(0.9, 0.98)), 200 * 16, -220 * 16);
            p.drawLine(at(0.5, 0.58), at(0.68, 0.36));
            // The hub is filled without a pen; a stroke around it would add half the pen's width
            // to its radius.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(at(0.5, 0.58), s * 0.07, s * 0.07);
            break;
        case NoteGlyph::factCheck: {
            p.drawRoundedRect(QRectF(at(0.1, 0.18), at(0.9, 0.82)), s * 0.08, s * 0.08);
            p.drawLine(at(0.24, 0.38), at(0.46, 0.38));
            p.drawLine(at(0.24, 0.6), at(0.46, 0.6));
            QPainterPath tick;
            tick.moveTo(at(0.56, 0.5));
            tick.lineTo(at(0.64, 0.58));
            tick.lineTo(at(0.78, 0.42));
            p.drawPath(tick);
            break;
        }
        case NoteGlyph::cloudOff: {
            QPainterPath cloud;
            cloud.moveTo(at(0.26, 0.78));
            // QPainterPath takes its arc angles in whole degrees, unlike drawArc. The three arcs
            // run clockwise round the left, the top and the right of the cloud. arcTo joins them
            // with straight lines where they do not meet, and closing the path draws the base.
            cloud.arcTo(QRectF(at(0.06, 0.46), at(0.38, 0.78)), 270, -180);
            cloud.arcTo(QRectF(at(0.24, 0.22), at(0.7, 0.68)), 160, -130);
            cloud.arcTo(QRectF(at(0.58, 0.44), at(0.92, 0.78)), 90, -180);
            cloud.closeSubpath();
            p.drawPath(cloud);
            p.drawLine(at(0.12, 0.14), at(0.88, 0.9));
            break;
        }
        case NoteGlyph::syncProblem:
            // Two arcs of 130 degrees, from 30 to 160 and from 210 to 340, leave two gaps of 50
            // degrees in the ring.
            p.drawArc(ring, 30 * 16, 130 * 16);
            p.drawArc(ring, 210 * 16, 130 * 16);
            p.drawLine(at(0.5, 0.34), at(0.5, 0.56));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(at(0.5, 0.68), s * 0.05, s * 0.05);
            break;
        case NoteGlyph::pauseCircle:
            p.drawEllipse(ring);
            p.drawLine(at(0.42, 0.36), at(0.42, 0.64));
            p.drawLine(at(0.58, 0.36), at(0.58, 0.64));
            break;
        case NoteGlyph::tune:
            for (int i = 0; i < 3; ++i) {
                // The three lines lie at 0.22, 0.50 and 0.78; the middle one has its knob on the
                // left and the outer two on the right.
                const qreal y = 0.22 + 0.28 * i;
                const qreal knob = i == 1 ? 0.32 : 0.66;
                p.drawLine(at(0.12, y), at(0.88, y));
                p.setBrush(color);
                p.drawEllipse(at(knob, y), s * 0.08, s * 0.08);
                p.setBrush(Qt::NoBrush);
            }
            break;
        case NoteGlyph::notificationsNone: {
            QPainterPath bell;
            bell.moveTo(at(0.2, 0.74));
            bell.lineTo(at(0.8, 0.74));
            bell.lineTo(at(0.72, 0.62));
            bell.lineTo(at(0.72, 0.44));
            // The dome runs from the right side over the top to the left. It starts at (0.72,
            // 0.38), so arcTo first draws the short piece up from (0.72, 0.44).
            bell.arcTo(QRectF(at(0.28, 0.16), at(0.72, 0.6)), 0, 180);
            bell.lineTo(at(0.28, 0.62));
            bell.closeSubpath();
            p.drawPath(bell);
            p.drawLine(at(0.44, 0.86), at(0.56, 0.86));
            break;
        }
    }
    p.restore();
}

// The pixmap is made in device pixels but painted in logical ones: size 17 at a ratio of 2 gives
// 34 by 34 pixels, while the glyph is still drawn into a 17 by 17 box. Colour and ratio are fixed
// in the result, so a change of theme needs a new icon.
QIcon noteIcon(NoteGlyph glyph, int size, const QColor& color, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintNoteGlyph(p, glyph, QRectF(0, 0, size, size), color);
    // The painter has to let go of the pixmap before the icon takes it over.
    p.end();
    return QIcon(pixmap);
}

namespace notes_panel {

QString waitingText(int unread) {
    return unread > 0 ? QStringLiteral("%1 waiting").arg(unread) : kNothingWaiting;
}

namespace {

// The kind's icon in the row's colour, read from the theme at paint time.
class NoteIcon final : public QWidget {
public:
    NoteIcon(NoteGlyph glyph, int size, QWidget* parent) : QWidget(parent), glyph_(glyph) {
        setFixedSize(size, size);
        // The mouse passes through to the row beneath, which handles the press as a whole.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setMuted(bool muted) {
        if (muted_ == muted) return;
        muted_ = muted;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const ColorScheme& s = AppThemeContext::scheme(this);
        paintNoteGlyph(p, glyph_, QRectF(rect()), muted_ ? s.onSurfaceVariant : s.onSurface);
    }

private:
    NoteGlyph glyph_;
    bool muted_ = false;
};

// The urgent mark after an unread title: an 8 px dot in the error colour.
class UrgentDot final : public QWidget {
public:
    explicit UrgentDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppThemeContext::scheme(this).error);
        p.drawEllipse(QRectF(rect()));
    }
};

// A wrapping label remembers its height for a width: a change to the list
// lays out every row again, and a plain label would lay its text out anew
// each time.
QLabel* plainLabel(const QString& text, bool wrap) {
    auto* l = wrap ? new CachedHeightLabel(text) : new QLabel(text);
    // The backend's words are records, never markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    return l;
}

}  // namespace

// Known codes are matched exactly, and every code that begins with "stop_" shares one glyph. A
// kind not listed here gets the bell, so a new one from the server still shows an icon.
NoteGlyph _NoteRow::iconOf(const QString& kind) {
    if (kind == QLatin1String("missing_hour")) return NoteGlyph::schedule;
    if (kind == QLatin1String("readings_opening") || kind == QLatin1String("readings_closing")) return NoteGlyph::speed;
    if (kind == QLatin1String("ready_for_approval")) return NoteGlyph::factCheck;
    if (kind == QLatin1String("refused_capture")) return NoteGlyph::cloudOff;
    if (kind == QLatin1String("not_sending")) return NoteGlyph::syncProblem;
    if (kind.startsWith(QLatin1String("stop_"))) return NoteGlyph::pauseCircle;
    return NoteGlyph::notificationsNone;
}

_NoteRow::_NoteRow(const AppNotification& note, const QDateTime& now,
                   std::function<void(const AppNotification&)> onTap, QWidget* parent)
    : QWidget(parent), note_(note), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("notes.item.") + note.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(note.title);
    icon_ = new NoteIcon(iconOf(note.kind), 20, this);
    title_ = plainLabel(note.title, true);
    title_->setObjectName(QStringLiteral("notes.item.title"));
    dot_ = new UrgentDot(this);
    body_ = plainLabel(note.body, true);
    body_->setObjectName(QStringLiteral("notes.item.body"));
    // render() builds the same text to decide whether a row may stay. If the two expressions
    // differed, rows would be rebuilt at each pass.
    when_ = plainLabel(noteWhen(note.createdAt, now) + (note.resolvedAt ? kDone : QString()), false);
    when_->setObjectName(QStringLiteral("notes.item.when"));
    for (QLabel* l : {title_, body_, when_}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    dot_->setVisible(showsDot());
    // The title takes the width, less room for the dot, which follows the
    // end of its first line (placeDot).
    title_->setContentsMargins(0, 0, 14, 0);
    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    text->addWidget(title_);
    text->addWidget(body_);
    text->addWidget(when_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    // Comes last, since it needs the icon, the labels and the dot to exist.
    restyle();
}

bool _NoteRow::showsDot() const { return note_.urgent && note_.isUnread(); }

// Puts the dot 6 px after the title's first line, centred on that line's height. A title 120 px
// long with 300 px of room gets it at 126. One that wraps, say 500 px long, is cut to the room and
// gets it at 306, so the 8 px dot ends at 314, just inside the 14 px right margin.
void _NoteRow::placeDot() {
    if (!showsDot()) return;
    const QFontMetrics fm = title_->fontMetrics();
    const int room = std::max(0, title_->contentsRect().width());
    const int line = std::min(fm.horizontalAdvance(title_->text()), room);
    const QPoint at = title_->mapTo(this, QPoint(line + 6, (fm.height() - dot_->height()) / 2));
    dot_->move(at);
    dot_->raise();
}

void _NoteRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The room for the title changes with the row's width, and the dot lies outside the layout, so
    // it has to be moved by hand.
    placeDot();
}

// Sets ink, weight and icon for an emphasised or a quiet row; the time keeps the quiet colour in
// both. It runs at construction and again when the theme changes, because the labels hold the
// colours they were given.
void _NoteRow::restyle() {
    const AppThemeData& t = AppThemeContext::of(this);
    const bool strong = emphasised();
    const QColor ink = strong ? t.scheme.onSurface : t.scheme.onSurfaceVariant;
    TextStyle title = t.textTheme.bodyMedium;
    title.weight = strong ? 600 : 400;
    AppTheme::styleText(title_, title.withColor(ink), ink);
    AppTheme::styleText(body_, t.textTheme.bodySmall.withColor(ink), ink);
    AppTheme::styleText(when_, t.textTheme.labelSmall, t.scheme.onSurfaceVariant);
    // The cast relies on the constructor, which puts a NoteIcon there.
    static_cast<NoteIcon*>(icon_)->setMuted(!strong);
    // A different weight or font changes the title's width, and with it the dot's place.
    placeDot();
}

// Focus tints the row at 0.1 and wins over hover at 0.05; with neither, nothing is painted and the
// surface shows through.
void _NoteRow::paintEvent(QPaintEvent*) {
    if (!hover_ && !hasFocus()) return;
    QPainter p(this);
    QColor tint = AppThemeContext::scheme(this).onSurface;
    tint.setAlphaF(hasFocus() ? 0.1 : 0.05);
    p.fillRect(rect(), tint);
}

// The row acts on release, and only if the pointer is still over it, so a press can be called off
// by dragging away. The tap closes the panel this row sits in, which is why the event is accepted
// first and nothing follows the call.
void _NoteRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        if (onTap_) onTap_(note_);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void _NoteRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // With a modifier held the key is not a tap and goes on to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (onTap_) onTap_(note_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void _NoteRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(event);
}

void _NoteRow::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QWidget::enterEvent(event);
}

void _NoteRow::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QWidget::leaveEvent(event);
}

}  // namespace notes_panel

using namespace notes_panel;

// ---- panel ----------------------------------------------------------------------------

NotificationsPanel::NotificationsPanel(NotificationService& service, Clock clock, std::function<void()> onTapped,
                                       QWidget* parent)
    : QWidget(parent),
      service_(service),
      clock_(std::move(clock)),
      onTapped_(std::move(onTapped)),
      workers_(Scheduler::system(), QStringLiteral("notifications panel")) {
    setObjectName(QStringLiteral("notes.panel"));
    const AppThemeData& t = AppThemeContext::of(this);

    auto* title = new QLabel(kTitle);
    title->setObjectName(QStringLiteral("notes.title"));
    AppTheme::styleText(title, t.textTheme.titleMedium, t.scheme.onSurface);
    waiting_ = new QLabel;
    waiting_->setObjectName(QStringLiteral("notes.waiting"));
    AppTheme::styleText(waiting_, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    readAll_ = new QPushButton(kReadAll);
    readAll_->setObjectName(QStringLiteral("notes.readall"));
    readAll_->setProperty("variant", QStringLiteral("text"));
    readAll_->setAutoDefault(true);
    // The rows are not touched here; they follow when the service's items change.
    connect(readAll_, &QPushButton::clicked, this, [this] { service_.markAllRead(); });
    auto* settings = new RoundIconButton(QIcon(), {}, kSettingsTip);
    settings_ = settings;
    settings_->setObjectName(QStringLiteral("notes.settings"));
    settings_->setAccessibleName(kSettingsTip);
    settings_->setFocusPolicy(Qt::StrongFocus);
    // This icon is a finished pixmap, unlike NoteIcon, which reads the theme while painting.
    // changeEvent() therefore has to make it anew.
    settings_->setIcon(noteIcon(NoteGlyph::tune, 17, t.scheme.onSurfaceVariant, devicePixelRatioF()));
    // Enter presses either header button, as Space does.
    pressOnEnter(readAll_);
    pressOnEnter(settings_);
    // The dialog opens over the panel; once it closes the keyboard is back
    // on the settings button, in the panel still open beneath.
    connect(settings_, &QAbstractButton::clicked, this, [this] {
        AppDialog* dialog = openNotificationSettings(this, service_);
        QPointer<QAbstractButton> back = settings_;
        connect(dialog, &ModalSurface::closed, this, [back] {
            if (back && back->isVisible()) back->setFocus(Qt::OtherFocusReason);
        });
    });
    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(2);
    heading->addWidget(title);
    heading->addWidget(waiting_);
    header_ = new QWidget;
    auto* header = new QHBoxLayout(header_);
    header->setContentsMargins(16, 14, 8, 10);
    header->setSpacing(4);
    header->addLayout(heading, 1);
    header->addWidget(readAll_, 0, Qt::AlignVCenter);
    header->addWidget(settings_, 0, Qt::AlignVCenter);

    // The empty state: the bell over its sentence, centred.
    empty_ = new QWidget;
    empty_->setObjectName(QStringLiteral("notes.empty"));
    auto* bell = new NoteIcon(NoteGlyph::notificationsNone, 32, empty_);
    bell->setMuted(true);
    auto* emptyText = plainLabel(kEmpty, true);
    emptyText->setObjectName(QStringLiteral("notes.empty.text"));
    emptyText->setAlignment(Qt::AlignHCenter);
    AppTheme::styleText(emptyText, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(24, 32, 24, 32);
    emptyColumn->setSpacing(10);
    emptyColumn->addWidget(bell, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText);

    // The rows, in a list that scrolls within the panel's height.
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("notes.list"));
    // The list takes the width of the viewport, so long titles wrap instead of running out of
    // sight.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from the header to the rows, not to the list around them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    auto* rows = new QWidget;
    column_ = new QVBoxLayout(rows);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The stretch stays last and keeps a short list at the top; render() inserts its widgets in
    // front of it.
    column_->addStretch(1);
    scroll_->setWidget(rows);
    // QScrollArea::setWidget() turns the background fill on, so this has to come after it. Without
    // the fill the surface's own colour shows behind the rows.
    rows->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(header_);
    outer->addWidget(makeDivider());
    outer->addWidget(empty_);
    outer->addWidget(scroll_, 1);

    workers_.everAll({service_.items.signal()}, [this] { scheduleRender(); });
    // The first pass is direct, so that heightFor() and firstStop() have their answers as soon as
    // the panel exists. It must follow the layout code: empty_ and scroll_ shown without a parent
    // would become windows of their own.
    render();
}

void NotificationsPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        settings_->setIcon(
            noteIcon(NoteGlyph::tune, 17, AppThemeContext::scheme(this).onSurfaceVariant, devicePixelRatioF()));
    QWidget::changeEvent(event);
}

// shown_ holds rows and dividers in turn, and the cast picks out the rows.
QList<_NoteRow*> NotificationsPanel::rows() const {
    QList<_NoteRow*> out;
    for (QWidget* w : shown_)
        if (auto* r = dynamic_cast<_NoteRow*>(w)) out << r;
    return out;
}

// Adds the header, one pixel for the divider and the body at the given width: a header of 60 and a
// body of 200 make 261. The body is chosen by shown_ and not by visibility, so the answer also
// holds before the panel is on screen.
int NotificationsPanel::heightFor(int width) const {
    QWidget* body = shown_.isEmpty() ? empty_ : scroll_->widget();
    const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
    return header_->sizeHint().height() + 1 + bodyHeight;
}

// The widget that gets the keyboard on opening: "read all" while something is unread, otherwise
// the first row. With an empty list it is null, and the callers focus the surface itself.
QWidget* NotificationsPanel::firstStop() const {
    if (readAll_->isEnabled()) return readAll_;
    const QList<_NoteRow*> shown = rows();
    return shown.isEmpty() ? nullptr : shown.first();
}

// Several changes in one turn of the event loop lead to one render, since pending_ stays set until
// render() clears it. The call is queued on the panel, so Qt drops it if the panel is destroyed
// first.
void NotificationsPanel::scheduleRender() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

// Renders without waiting for the queue. A pass that is already queued still runs later.
void NotificationsPanel::renderNow() { render(); }

void NotificationsPanel::tap(const AppNotification& note) {
    // The panel closes first, so the user lands on the notification's page.
    const AppNotification kept = note;
    // onTapped_ may destroy the panel, and the row that owns the note with it. The copy and the
    // local reference let open() run without touching either.
    NotificationService& service = service_;
    if (onTapped_) onTapped_();
    service.open(kept);
}

// Brings header, empty state and rows in line with the service. Rows and dividers still wanted
// move from the old maps to new ones; what is left in the old maps is removed. Ages are worked out
// only here, so a text such as "5 min ago" stands until the next pass.
void NotificationsPanel::render() {
    pending_ = false;
    const QList<AppNotification>& items = service_.items();
    const int unread = service_.unread();
    const QString waiting = waitingText(unread);
    if (waiting_->text() != waiting) waiting_->setText(waiting);
    readAll_->setEnabled(unread > 0);
    empty_->setVisible(items.isEmpty());
    scroll_->setVisible(!items.isEmpty());

    // Rows by id: one whose notification or age text is unchanged stays.
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
    QHash<QString, _NoteRow*> kept;
    QHash<QString, QWidget*> keptDividers;
    QList<QWidget*> order;
    for (const AppNotification& n : items) {
        _NoteRow* row = rows_.take(n.id);
        const QString when = noteWhen(n.createdAt, now) + (n.resolvedAt ? kDone : QString());
        // An equal notification can still need a new row when its age text has moved on, for
        // example from "5 min ago" to "6 min ago".
        if (row && (!(row->note() == n) || row->when()->text() != when)) {
            // Deletion waits for the event loop, because the row may be in the middle of handling
            // an event. Hiding it at once takes it out of the layout's reckoning meanwhile.
            row->hide();
            row->deleteLater();
            row = nullptr;
        }
        if (!row) {
            row = new _NoteRow(n, now, [this](const AppNotification& tapped) { tap(tapped); });
            ++built_;
        }
        kept.insert(n.id, row);
        // A divider belongs to the row below it and is kept under that row's id. Items a, b, c
        // give a, divider b, b, divider c, c. If a goes, b comes first, its divider is not taken
        // over, and the loop over dividers_ below removes it.
        if (!order.isEmpty()) {
            QWidget* divider = dividers_.take(n.id);
            if (!divider) divider = makeDivider();
            order << divider;
            keptDividers.insert(n.id, divider);
        }
        order << row;
    }
    // What is gone goes; a first row keeps no divider above it.
    for (_NoteRow* gone : std::as_const(rows_)) {
        gone->hide();
        gone->deleteLater();
    }
    rows_ = std::move(kept);
    for (QWidget* gone : std::as_const(dividers_)) {
        gone->hide();
        gone->deleteLater();
    }
    dividers_ = std::move(keptDividers);
    // Compares the widgets themselves, so a pass that kept them all in the same order leaves the
    // layout alone.
    if (order != shown_) {
        for (int i = 0; i < order.size(); ++i) {
            // The places before i are already settled, so a widget that is not at i can only be
            // further back or not in the layout yet. Those waiting for deletion are pushed behind
            // the new order.
            if (column_->indexOf(order[i]) == i) continue;
            column_->insertWidget(i, order[i]);
        }
        // A layout leaves hidden widgets out of its size, and new ones count as hidden until
        // shown, so heightFor() would otherwise come out too small.
        for (QWidget* w : order) w->show();
        shown_ = order;
    }
}

// ---- opening --------------------------------------------------------------------------

bool notesAnchored(const QSize& window) { return window.width() >= 700; }

// Gives the panel's place, 16 px from the right edge and 76 px from the top. In a window of 1000
// by 800 with 900 px of content the width is 420, the height is cut to 600, which is three
// quarters, and x is 564. In a window 300 high the 16 px gap at the bottom is the tighter limit:
// 208 instead of 225.
QRect notesAnchorRect(const QSize& window, int contentHeight) {
    const int width = std::max(0, std::min(420, window.width() - 32));
    // The floor of zero keeps the upper bound valid for std::clamp in a very low window.
    const int most = std::max(0, std::min(int(std::floor(window.height() * 0.75)), window.height() - 76 - 16));
    const int height = std::clamp(contentHeight, 0, most);
    return {window.width() - 16 - width, 76, width, height};
}

namespace {

// The panel anchored at the window's top right, on the raised surface.
class AnchoredNotes final : public ModalSurface {
public:
    AnchoredNotes(QWidget* context, NotificationService& service, NotificationsPanel::Clock clock)
        : ModalSurface(context) {
        setObjectName(QStringLiteral("notes.anchored"));
        panel_ = new NotificationsPanel(service, std::move(clock), [this] { dismiss(); }, this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 4, 0, 4);
        column->addWidget(panel_);
    }
    void open() {
        QPointer<NotificationsPanel> panel = panel_;
        // As tall as the list at the panel's width, up to the limits.
        auto place = [this, panel](const QSize& window) {
            // The width has to be known before the height can be asked for, so the rectangle is
            // worked out twice. The layout's margins of 4 px above and below are added, and a
            // panel 300 high needs 308.
            const int width = notesAnchorRect(window, 0).width();
            const QMargins m = layout()->contentsMargins();
            return notesAnchorRect(window, panel ? panel->heightFor(width) + m.top() + m.bottom() : 0);
        };
        QWidget* focus = panel_->firstStop();
        attach(OverlayLayer::open(parentWidget(), this, place, OverlayLayer::Options{false, true, OverlayLayer::Shadow{16}}),
               focus ? focus : this);
    }
    NotificationsPanel* panel() const { return panel_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppThemeContext::scheme(this).surfaceContainer);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }

private:
    NotificationsPanel* panel_;
};

}  // namespace

// Opens the notifications over the context's window and returns the surface. Returns null, with
// nothing opened, if there is no context or the service is not registered. A null registry means
// the program's own.
ModalSurface* showNotifications(QWidget* context, Registry* registry, NotificationsPanel::Clock clock) {
    Registry& r = registry ? *registry : Registry::instance();
    auto* service = r.tryFind<NotificationService>();
    if (!service || !context) return nullptr;
    QWidget* window = context->window();
    // A window 700 px wide gets the anchored panel, one of 699 the sheet.
    if (notesAnchored(window->size())) {
        auto* anchored = new AnchoredNotes(window, *service, std::move(clock));
        anchored->open();
        return anchored;
    }
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    // The sheet is made before the panel, because the panel's tap handler needs it to dismiss; the
    // panel then goes into the holder the sheet already has.
    auto* sheet = new ModalSheet(holder, window, ModalSheet::Options{0.8, false, true, 0});
    auto* panel = new NotificationsPanel(*service, std::move(clock), [sheet] { sheet->dismiss(); });
    column->addWidget(panel);
    QWidget* focus = panel->firstStop();
    sheet->open(focus ? focus : sheet);
    return sheet;
}

namespace {

// A link's value when it is text with something in it.
std::optional<QString> linkText(const QVariantMap& link, const QString& key) {
    const QVariant v = link.value(key);
    // A missing key gives an invalid variant and is turned away here along with numbers and other
    // types. Text made only of spaces counts as missing too.
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = v.toString().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The audit page's controller; registered for the rest of the run as the
// page's own binding registers it (the program's clock and source) when the
// page has not been opened yet.
AuditController& auditOf(Registry& registry) {
    if (auto* found = registry.tryFind<AuditController>()) return *found;
    std::shared_ptr<PageBinding> binding = destinationPage(NavId::auditTrail, &registry).binding;
    if (!binding) binding = std::make_shared<AuditBinding>();
    BindingScope scope(registry);
    binding->dependencies(scope);
    // Relies on the binding's dependencies() having registered the controller just before.
    return registry.find<AuditController>();
}

}  // namespace

// Follows a notification's link to its page. The logsheet and the downtime page need both a site
// and a readable time, while the audit trail can do without either. Nothing happens if there is no
// shell, the target is absent or unknown, or the shell does not show that page.
void openNotificationTarget(const AppNotification& notification, Registry* registry) {
    Registry& r = registry ? *registry : Registry::instance();
    auto* shell = r.tryFind<ShellController>();
    if (!shell) return;
    const QVariantMap& link = notification.link;
    const std::optional<QString> to = linkText(link, QStringLiteral("to"));
    const std::optional<QString> site = linkText(link, QStringLiteral("site"));
    std::optional<QDateTime> at;
    // The time is turned into local time, as the audit branch takes its day from it. Text that
    // cannot be parsed leaves it empty, just as if the link had none.
    if (const auto text = linkText(link, QStringLiteral("at")))
        if (const auto instant = Instant::parseIso(*text)) at = instant->toLocal().toQDateTime();
    if (!to) return;
    if (*to == QLatin1String("logsheet") && site && at && shell->isVisible(NavId::logsheet)) {
        shell->showLogsheetFor(*at, *site);
    } else if (*to == QLatin1String("downtime") && site && at && shell->isVisible(NavId::downtime)) {
        shell->showDowntimeFor(*at, *site);
    } else if (*to == QLatin1String("audit") && shell->isVisible(NavId::auditTrail)) {
        AuditController& audit = auditOf(r);
        // The audit page is set to the single day of the link: 14:35 local becomes that day's
        // midnight. Without a time it keeps the period it had. Period, anchor and check are all
        // set before load(), and the shell changes page last.
        if (at) {
            audit.period = PerfPeriod::day;
            audit.anchor = Instant::localMidnight(at->date());
        }
        if (const auto code = linkText(link, QStringLiteral("code"))) audit.openCheck(*code);
        audit.load();
        shell->goTo(NavId::auditTrail);
    }
}

}  // namespace qrd
