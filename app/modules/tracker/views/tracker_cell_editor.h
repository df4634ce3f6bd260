#pragma once
// The cell editor of the plan grid: one stream on one day of the month, its
// figure in the stream's shown unit (tonnes or BCM) or in excavator-days, an
// optional note, and where the figure goes (the day, the day to the month's
// end, or a range of days); it also resets a derived cell to its rule and
// clears the stream to the month's end. "Apply & next day" goes straight on
// to the stream's next open day, so a planner types a month day by day.
// Everything it does is an unsaved draft of the controller's.
//
//   openCellEditor(grid, controller, {4, burdenId});   // a dialog on the desktop, a sheet elsewhere
//
// A text that is no figure ("1.2.3") is named under its field and applies
// nothing; a text with a comma or a blank shows the figure it files
// ("Reads as 125 t").
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/modules/tracker/tracker_math.h"

class QLabel;
class QPushButton;

namespace qrd {

class TrackerController;
class TextController;
class AppTextField;
template <class T>
class SearchableDropdown;

// Where an applied figure goes: this day, this day and every later day of
// the month, or a range of days.
enum class ApplyTo { day, toEnd, range };
// "_ApplyTo.day", "_ApplyTo.toEnd", "_ApplyTo.range".
QString applyToText(ApplyTo value);

// Opens the editor on the cell, and again on the next open cell for as long
// as the planner leaves each one with "Apply & next day" and `context` stays
// shown. A signed day, no site or no right to edit opens nothing.
void openCellEditor(QWidget* context, TrackerController& controller, const CellKey& cell);
// One editor: completes with the next cell ("Apply & next day"), or none.
QFuture<std::optional<CellKey>> showCellEditor(QWidget* context, TrackerController& controller, const CellKey& cell);
// The stream's first day after the cell's that is not signed; none on the
// month's last day or when every later day is signed.
std::optional<CellKey> nextOpenCell(const TrackerController& controller, const CellKey& cell);
// The line under a figure field about the month's excavator-day rate.
QString excCaption(const TrackerController& controller, const QString& materialId, std::optional<double> per);
// A figure as a text field is filled with it ("1200", "12.5", "3.33").
QString plain(double x);

class CellEditor : public QWidget {
    Q_OBJECT
public:
    CellEditor(TrackerController& controller, CellKey cell, bool desktop, QWidget* parent = nullptr);
    ~CellEditor() override;

    const CellKey& cell() const { return k_; }
    bool desktop() const { return desktop_; }
    std::optional<double> per() const { return per_; }
    const QString& unit() const { return unit_; }
    // The value text the editor opened with.
    const QString& opened() const { return opened_; }
    TextController& bcmText() const { return *bcm_; }
    TextController& excText() const { return *exc_; }
    TextController& noteText() const { return *note_; }
    ApplyTo applyTo() const { return applyTo_; }
    int from() const { return from_; }
    int to() const { return to_; }
    const std::optional<CellKey>& next() const { return next_; }

    // The note may be typed: a filed whole-day row, or a figure above 0 typed.
    bool noteOpen() const;
    // A range that leaves out the cell's own day.
    bool rangeMissesDay() const;
    // Both figure fields read as figures (or are empty): Apply may run.
    bool canApply() const;

    // What the fields' changes run: the other field follows (a set that is
    // no change of that field), then the editor is redrawn.
    void fromBcm(const QString& text);
    void fromExc(const QString& text);
    void setApplyTo(ApplyTo value);
    void setFrom(int day);
    void setTo(int day);

    // Applies and closes, with the next cell when `next`.
    void save(bool next = false);
    // Applies and goes on, when there is a next open day.
    void saveAndNext();
    // Enter in the value field: on and on the desktop, else apply.
    void valueEntered();
    void resetToRule();
    void clearToMonthEnd();
    void cancel();

    AppTextField* bcmField() const { return bcmField_; }
    AppTextField* excField() const { return excField_; }
    AppTextField* noteField() const { return noteField_; }
    QPushButton* choice(ApplyTo value) const;
    SearchableDropdown<int>* fromBox() const { return fromBox_; }
    SearchableDropdown<int>* toBox() const { return toBox_; }
    QLabel* noteStays() const { return noteStays_; }
    QLabel* caption() const { return caption_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* clearButton() const { return clear_; }
    // The head row (title and close button), which the dialog or sheet places.
    QWidget* head() const { return head_; }
    // The foot's buttons, which the dialog or sheet makes: enabled with canApply.
    void setFoot(QPushButton* next, QPushButton* apply);

signals:
    // Once: closed with the next cell, or none.
    void finished(std::optional<CellKey> next);
    // The content grew or shrank (a part came or went).
    void reshaped();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    void finish(std::optional<CellKey> next);
    std::optional<double> typed() const;

    QPointer<TrackerController> c_;
    CellKey k_;
    bool desktop_;
    std::optional<double> per_;
    QString unit_;
    QString opened_;
    TextController* bcm_;
    TextController* exc_;
    TextController* note_;
    ApplyTo applyTo_ = ApplyTo::day;
    int from_ = 1;
    int to_ = 1;
    std::optional<CellKey> next_;
    bool finished_ = false;

    QWidget* head_ = nullptr;
    AppTextField* bcmField_ = nullptr;
    AppTextField* excField_ = nullptr;
    AppTextField* noteField_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* choices_[3] = {nullptr, nullptr, nullptr};
    QWidget* range_ = nullptr;
    SearchableDropdown<int>* fromBox_ = nullptr;
    SearchableDropdown<int>* toBox_ = nullptr;
    QLabel* noteStays_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPointer<QPushButton> nextButton_;
    QPointer<QPushButton> applyButton_;
    bool noteWasOpen_ = false;
};

}  // namespace qrd
