/*
 * Shows one month, or two side by side, and turns clicks and keys into a picked day or range; the
 * lower part wraps that calendar in a dialog that reports one day. The first shown month is kept
 * as year_ and month_, and monthAt and indexOf translate between it, a place and a day. Painting
 * and mouse hits both take their geometry from the same rectangles, so a click lands on the cell
 * that is drawn. Mouse and keyboard meet in pick, which checks the day, updates the range and
 * emits the signals. The dialog answers picked by dismissing its layer first and calling its
 * callback afterwards.
 */
#include "app/components/forms/month_calendar.h"

#include <QKeyEvent>
#include <algorithm>
#include <QMouseEvent>
#include <QLocale>
#include <QPainter>

#include "app/components/forms/field_icons.h"
#include "app/components/forms/form_rules.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {
// The month must be 1 to 12, as it indexes the table less one; the names stay English whatever the
// locale.
QString monthName(int month) {
    static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    return QString::fromLatin1(names[month - 1]);
}
}  // namespace

MonthCalendar::MonthCalendar(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    // Widths are divided by this count and the loops run up to it, so it is held to 1 or 2; 0
    // would divide by zero in monthRect.
    params_.months = std::clamp(params_.months, 1, 2);
    // Without a valid selected day the calendar opens on today's month, and the keyboard cursor
    // starts on that same day.
    const QDate start = params_.selected.isValid() ? params_.selected : params_.today;
    year_ = start.year();
    month_ = start.month();
    cursor_ = start;
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("calendar"));
}

QString MonthCalendar::title() const { return titleAt(0); }

QString MonthCalendar::titleAt(int index) const {
    const QDate m = monthAt(index);
    return monthName(m.month()) + QLatin1Char(' ') + QString::number(m.year());
}

// Counting from day 1 lets the year carry without any day being shortened: December 2025 with
// index 1 gives 1 January 2026.
QDate MonthCalendar::monthAt(int index) const { return QDate(year_, month_, 1).addMonths(index); }

// Gives the place of the month holding the day, 0 or 1, or -1 for an invalid day or one in a month
// not shown. pick, dayRect, showMonth and moveCursor rely on the -1.
int MonthCalendar::indexOf(const QDate& day) const {
    if (!day.isValid()) return -1;
    for (int i = 0; i < params_.months; ++i) {
        const QDate m = monthAt(i);
        if (day.year() == m.year() && day.month() == m.month()) return i;
    }
    return -1;
}

bool MonthCalendar::isPickable(const QDate& day) const {
    // The bounds come first, so the caller's test is not asked about a day outside them; without a
    // test the bounds alone decide.
    return forms::dayPickable(day, params_.first, params_.last) && (!params_.pickable || params_.pickable(day));
}

// Replaces both ends as given, without ordering them and without emitting rangeChanged, so a
// caller can set the range from a handler of that signal without looping.
void MonthCalendar::setRange(std::optional<QDate> start, std::optional<QDate> end) {
    params_.rangeStart = start;
    params_.rangeEnd = end;
    update();
}

void MonthCalendar::showMonth(int year, int month) {
    year_ = year;
    month_ = month;
    // The new month is stored before this test, so the cursor stays where it is if its day is
    // still visible. Otherwise it keeps its day number, cut to the month's length: from 31 January
    // to February 2026 it lands on the 28th.
    if (indexOf(cursor_) < 0) {
        const QDate first(year, month, 1);
        cursor_ = QDate(year, month, std::min(cursor_.day(), first.daysInMonth()));
    }
    update();
}

// Mouse and keyboard picks both end here. A refused day changes nothing and emits nothing. Outside
// range selection no state is stored, the day is just reported through picked.
bool MonthCalendar::pick(const QDate& day) {
    if (indexOf(day) < 0) return false;
    if (!isPickable(day)) return false;
    if (params_.rangeSelection) {
        auto& start = params_.rangeStart;
        auto& end = params_.rangeEnd;
        // With no start yet, or with a finished range, the pick begins a new range and drops the
        // old end.
        if (!start || end) {
            start = day;
            end.reset();
        } else if (day < *start) {
            // An earlier second day becomes the start, keeping the ends in order: 10 and then 5
            // gives 5 to 10. The old start has to be copied to the end before it is overwritten.
            end = *start;
            start = day;
        } else {
            // The start day picked again also comes here and makes a range of one day.
            end = day;
        }
        update();
        // The range is already stored when this goes out, and picked follows it, so handlers of
        // both signals read the new ends.
        emit rangeChanged(start, end);
    }
    emit picked(day);
    return true;
}

QRectF MonthCalendar::monthRect(int index) const {
    const double w = double(width()) / params_.months;
    return {index * w, 0, w, double(height())};
}

QRectF MonthCalendar::gridRect(int index) const {
    const QRectF m = monthRect(index);
    // The grid starts below the padding, header and weekday row, 8 + 40 + 30 = 78. At a height of
    // 320 that leaves 320 - 78 - 8 = 234 px, or 39 px for each of the six weeks.
    const double top = kPadding + kHeaderHeight + kWeekdayHeight;
    return {m.left() + kPadding, top, m.width() - 2.0 * kPadding, height() - top - kPadding};
}

// Looks the day up in the month grid and returns its cell. Blank cells hold 0 and so never equal a
// day number. A day outside the shown months gives an empty rectangle, which contains no point.
QRectF MonthCalendar::dayRect(const QDate& day) const {
    const int index = indexOf(day);
    if (index < 0) return {};
    const QDate m = monthAt(index);
    const forms::MonthGrid grid = forms::monthGrid(m.year(), m.month());
    const QRectF g = gridRect(index);
    const double cw = g.width() / 7, ch = g.height() / 6;
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            if (grid[r][c] == day.day()) return {g.left() + c * cw, g.top() + r * ch, cw, ch};
        }
    }
    return {};
}

QRectF MonthCalendar::previousButtonRect() const {
    // Both buttons sit at the right of the whole widget, not of each month. At a width of 340 this
    // one spans 260 to 292 and the next one 296 to 328, centred in the 40 px header.
    return {width() - kPadding - 72.0, double(kPadding) + 4, 32, 32};
}
QRectF MonthCalendar::nextButtonRect() const { return {width() - kPadding - 36.0, double(kPadding) + 4, 32, 32}; }

void MonthCalendar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& t = AppThemeContext::of(this);
    const ColorScheme& s = t.scheme;
    p.fillRect(rect(), s.surfaceContainerHigh);
    paintFieldIcon(p, FieldIcon::chevronLeft, previousButtonRect().adjusted(6, 6, -6, -6), s.onSurfaceVariant);
    paintFieldIcon(p, FieldIcon::chevronRight, nextButtonRect().adjusted(6, 6, -6, -6), s.onSurfaceVariant);
    for (int i = 0; i < params_.months; ++i) paintMonth(p, i);
}

void MonthCalendar::paintMonth(QPainter& p, int index) {
    const AppThemeData& t = AppThemeContext::of(this);
    const ColorScheme& s = t.scheme;
    const QRectF m = monthRect(index);
    // The last month's title stops 96 px before the right edge to stay clear of the two buttons,
    // which begin 80 px before it.
    const bool last = index == params_.months - 1;
    Paint::text(p, QRectF(m.left() + kPadding + 8, kPadding + (kHeaderHeight - t.textTheme.titleSmall.lineHeight) / 2,
                          m.width() - 2 * kPadding - (last ? 96 : 8), t.textTheme.titleSmall.lineHeight),
                titleAt(index), t.textTheme.titleSmall, s.onSurface);

    TextStyle weekday = t.text.sectionLabel;
    weekday.size = 11;
    const QRectF g = gridRect(index);
    const double cw = g.width() / 7, ch = g.height() / 6;
    const QStringList names = forms::weekdayHeader();
    for (int c = 0; c < 7; ++c) {
        const QRectF cell(g.left() + c * cw, kPadding + kHeaderHeight + (kWeekdayHeight - weekday.lineHeight) / 2, cw,
                          weekday.lineHeight);
        Paint::text(p, cell, names[c], weekday, s.onSurfaceVariant, Qt::AlignHCenter);
    }

    const QDate shown = monthAt(index);
    const forms::MonthGrid grid = forms::monthGrid(shown.year(), shown.month());
    const TextStyle body = t.textTheme.bodyMedium;
    const auto& rs = params_.rangeStart;
    const auto& re = params_.rangeEnd;
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            const int d = grid[r][c];
            // Cells before the first and after the last day of the month stay empty.
            if (d == 0) continue;
            const QDate day(shown.year(), shown.month(), d);
            const QRectF cell(g.left() + c * cw, g.top() + r * ch, cw, ch);
            // The circle fits the smaller side of the cell with 2 px to spare: a cell of 46 by 39
            // gives a radius of 17.5.
            const double radius = std::min(cw, ch) / 2 - 2;
            const QRectF circle(cell.center().x() - radius, cell.center().y() - radius, 2 * radius, 2 * radius);
            const bool pickable = isPickable(day);
            // A start without an end is already marked. In range selection params_.selected is
            // ignored, and the days between need both ends.
            const bool end = params_.rangeSelection && ((rs && day == *rs) || (re && day == *re));
            const bool between = params_.rangeSelection && rs && re && *rs < day && day < *re;
            const bool selected = params_.rangeSelection ? end : day == params_.selected;
            const bool today = day == params_.today;
            TextStyle style = body;
            QColor color = s.onSurface;
            if (between) {
                p.setPen(Qt::NoPen);
                p.setBrush(Paint::withOpacity(s.onSurface, 0.14));
                // The band takes the full cell width but just the circle's height, so the tints of
                // neighbouring days join into one strip.
                p.drawRect(QRectF(cell.left(), circle.top(), cell.width(), circle.height()));
            }
            // Selection goes before today, so a selected today shows the filled circle and not the
            // outline.
            if (selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(s.primary);
                p.drawEllipse(circle);
                color = s.onPrimary;
            } else if (today) {
                p.setPen(QPen(s.outline, 1));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(circle);
                style.weight = 600;
            }
            // The cursor ring shows only with focus and lies 1 px outside the circle, leaving a
            // selected day's fill visible under it.
            if (day == cursor_ && hasFocus()) {
                p.setPen(QPen(s.primary, 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(circle.adjusted(-1, -1, 1, 1));
            }
            // Set last, so a day that cannot be picked is muted even when it is selected.
            if (!pickable) color = Paint::withOpacity(s.onSurface, 0.38);
            const QRectF line(cell.left(), cell.center().y() - style.lineHeight / 2, cell.width(), style.lineHeight);
            Paint::text(p, line, QString::number(d), style, color, Qt::AlignHCenter);
        }
    }
}

void MonthCalendar::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QPointF at = event->position();
    if (previousButtonRect().contains(at)) {
        // The buttons step one month even when two are shown, so the months overlap from one step
        // to the next.
        const QDate prev = QDate(year_, month_, 1).addMonths(-1);
        showMonth(prev.year(), prev.month());
        return;
    }
    if (nextButtonRect().contains(at)) {
        const QDate next = QDate(year_, month_, 1).addMonths(1);
        showMonth(next.year(), next.month());
        return;
    }
    for (int i = 0; i < params_.months; ++i) {
        const QDate first = monthAt(i);
        for (int d = 1; d <= first.daysInMonth(); ++d) {
            const QDate day(first.year(), first.month(), d);
            // Asking dayRect ties the hit test to the painted cells; a press on a blank cell or
            // the header text matches no day and does nothing.
            if (dayRect(day).contains(at)) {
                pick(day);
                return;
            }
        }
    }
}

// The view follows only when the target is not shown, and its month then becomes the first one:
// with March and April shown, going to 1 May shows May and June. The cursor may leave the bounds,
// since pick does the refusing.
void MonthCalendar::moveCursor(const QDate& to) {
    cursor_ = to;
    if (indexOf(to) < 0) {
        year_ = to.year();
        month_ = to.month();
    }
    update();
}

void MonthCalendar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: moveCursor(cursor_.addDays(-1)); break;
    case Qt::Key_Right: moveCursor(cursor_.addDays(1)); break;
    case Qt::Key_Up: moveCursor(cursor_.addDays(-7)); break;
    case Qt::Key_Down: moveCursor(cursor_.addDays(7)); break;
    // addMonths shortens the day where needed: Page Up on 31 March 2026 gives 28 February, and
    // Page Down from there gives 28 March, not the 31st.
    case Qt::Key_PageUp: moveCursor(cursor_.addMonths(event->modifiers() & Qt::ShiftModifier ? -12 : -1)); break;
    case Qt::Key_PageDown: moveCursor(cursor_.addMonths(event->modifiers() & Qt::ShiftModifier ? 12 : 1)); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: pick(cursor_); break;
    // Returns before the accept below, so that keys the calendar does not use, such as Escape, can
    // travel on to the parent widgets.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace qrd

#include <QLabel>
#include <QPushButton>

#include "app/components/common/layout_builders.h"
#include "app/components/forms/field_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

DatePickerDialog::DatePickerDialog(const QDate& initial, std::optional<QDate> first, std::optional<QDate> last,
                                   const QString& helpText)
    : calendar_(new MonthCalendar({initial, first, last})) {
    setObjectName(QStringLiteral("date_picker"));
    auto* card = new SurfaceCard(&ColorScheme::surfaceContainerHigh, 16, false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("date_picker.cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
    if (!helpText.isEmpty()) {
        const AppThemeData& t = AppThemeContext::of(this);
        help_ = new QLabel(helpText);
        help_->setObjectName(QStringLiteral("date_picker.help"));
        help_->setTextFormat(Qt::PlainText);
        AppTheme::styleText(help_, t.textTheme.labelLarge, t.scheme.onSurfaceVariant);
    }
    card->setLayout(Column{If(help_ != nullptr, [&] { return Row{help_}.margins(20, 16, 20, 0); }), Flex{calendar_, 1},
                           Row{Stretch{}, cancel}.margins(12, 0, 12, 12)}
                        .build());
    setLayout(Column{card}.build());
    setAttribute(Qt::WA_TranslucentBackground);
    connect(calendar_, &MonthCalendar::picked, this, [this](const QDate& day) {
        // The callback moves into a local and the member is emptied before the layer goes. The
        // call then does not depend on the dialog's member, and a second pick finds nothing to
        // call.
        auto done = std::move(done_);
        done_ = nullptr;
        if (auto* layer = OverlayLayer::of(this)) layer->dismiss();
        if (done) callBack("date picker", done, day);
    });
}

QString DatePickerDialog::helpText() const { return help_ ? help_->text() : QString(); }

DatePickerDialog* DatePickerDialog::open(QWidget* anchor, const QDate& initial, std::optional<QDate> first,
                                         std::optional<QDate> last, std::function<void(const QDate&)> done,
                                         const QString& helpText) {
    auto* dialog = new DatePickerDialog(initial, first, last, helpText);
    // The callback is in place before the dialog is opened. Focus goes to the calendar once it is
    // in the overlay, so the arrow keys work without a click.
    dialog->done_ = std::move(done);
    OverlayLayer::openDialog(anchor, dialog);
    dialog->calendar_->setFocus(Qt::PopupFocusReason);
    return dialog;
}

void DatePickerDialog::cancel() {
    // Dropping the callback first guarantees that a cancelled dialog reports no day.
    done_ = nullptr;
    if (auto* layer = OverlayLayer::of(this)) layer->dismiss();
}

}  // namespace qrd
