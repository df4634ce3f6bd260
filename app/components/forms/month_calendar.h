#pragma once
// The month calendar of the date pickers: a title with the month and year
// and buttons to the months before and after, the weekday header from
// Sunday, and six week rows holding only the days of the shown month.
// Days outside first .. last, or that the pickable test refuses, cannot be
// picked. Keyboard: the arrows move the cursor day, Page Up and Page Down
// change the month (with Shift the year), Enter or Space picks.
//
// In range selection a first pick starts a range and the second ends it
// (the two in date order); the ends are drawn in the primary colour and the
// days between tinted. Two months can stand side by side.
#include <QDate>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

namespace qrd {

class MonthCalendar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QDate selected{};
        std::optional<QDate> first{};
        std::optional<QDate> last{};
        QDate today = QDate::currentDate();
        bool rangeSelection = false;
        std::optional<QDate> rangeStart{};
        std::optional<QDate> rangeEnd{};
        // A further test a day must pass to be picked.
        std::function<bool(const QDate&)> pickable{};
        int months = 1;  // 1, or 2 side by side
    };
    explicit MonthCalendar(Params params, QWidget* parent = nullptr);

    int shownYear() const { return year_; }
    int shownMonth() const { return month_; }
    QDate cursor() const { return cursor_; }
    QString title() const;
    // The title of the shown month at that place (0: the first).
    QString titleAt(int index) const;
    void showMonth(int year, int month);
    int monthsShown() const { return params_.months; }
    // The range picked so far: a start alone, or both ends.
    std::optional<QDate> rangeStart() const { return params_.rangeStart; }
    std::optional<QDate> rangeEnd() const { return params_.rangeEnd; }
    void setRange(std::optional<QDate> start, std::optional<QDate> end);
    // Whether a day passes the bounds and the pickable test.
    bool isPickable(const QDate& day) const;
    // Picks a day as a click would; refused (false) outside the bounds or
    // outside the shown month.
    bool pick(const QDate& day);

    // Where a day of the shown month is drawn; an empty rectangle for a day
    // of another month.
    QRectF dayRect(const QDate& day) const;
    QRectF previousButtonRect() const;
    QRectF nextButtonRect() const;

    static constexpr int kHeaderHeight = 40;
    static constexpr int kWeekdayHeight = 30;
    static constexpr int kPadding = 8;

signals:
    void picked(const QDate& day);
    // In range selection, after each pick.
    void rangeChanged(std::optional<QDate> start, std::optional<QDate> end);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF gridRect(int index = 0) const;
    QRectF monthRect(int index) const;
    // The year and month shown at that place.
    QDate monthAt(int index) const;
    int indexOf(const QDate& day) const;
    void paintMonth(QPainter& p, int index);
    void moveCursor(const QDate& to);

    Params params_;
    int year_;
    int month_;
    QDate cursor_;
};

}  // namespace qrd

namespace qrd {

// The date picker dialog: the month calendar on a card with Cancel, over
// the anchor's window, under a help text when one is given. done receives
// the picked day only.
class DatePickerDialog : public QWidget {
public:
    static DatePickerDialog* open(QWidget* anchor, const QDate& initial, std::optional<QDate> first,
                                  std::optional<QDate> last, std::function<void(const QDate&)> done,
                                  const QString& helpText = {});
    MonthCalendar* calendar() const { return calendar_; }
    // The help text over the calendar; empty without one.
    QString helpText() const;
    void cancel();
    QSize sizeHint() const override { return {340, help_ ? 432 : 400}; }

private:
    DatePickerDialog(const QDate& initial, std::optional<QDate> first, std::optional<QDate> last,
                     const QString& helpText);
    MonthCalendar* calendar_;
    QLabel* help_ = nullptr;
    std::function<void(const QDate&)> done_;
};

}  // namespace qrd
