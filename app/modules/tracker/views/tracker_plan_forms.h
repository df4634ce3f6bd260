#pragma once
// The forms that change the month plan in larger steps than the cell
// editor: "Fill a range" (one figure on a range of days of a stream),
// "Spread a month total" (a month total made the stream's target and shared
// over the working days), the month-target form of one stream, and the
// dialog that copies last month into this one. Each gathers its inputs,
// converts units, shows what will happen and hands the result to a command
// of the controller; an action whose input is missing is disabled. Every
// opening starts from the defaults; everything lands as unsaved drafts.
//
//   connect(panel, &TrackerPanel::fillRequested, this, [this] { openFillDialog(this, controller); });
#include <QCheckBox>
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/tracker/tracker_math.h"

class QLabel;
class QPushButton;
class QGridLayout;

namespace qrd {

class TrackerController;
class TextController;
class AppTextField;
class TrackerFormSurface;
class FormRow;
class DayChip;
template <class T>
class SearchableDropdown;
template <class T>
class AppSegmentedRow;

void openFillDialog(QWidget* context, TrackerController& controller);
void openSpreadDialog(QWidget* context, TrackerController& controller);
void openTargetEditor(QWidget* context, TrackerController& controller, const QString& materialId);
void openCopyDialog(QWidget* context, TrackerController& controller);

// A plan form: its content, the actions it adds to the dialog or sheet it
// is shown in, the field that takes the keyboard, and its close.
class PlanFormBase : public QWidget {
    Q_OBJECT
public:
    virtual QString title() const = 0;
    // Adds the foot's actions to the surface it is shown in.
    virtual void mount(TrackerFormSurface& surface) = 0;
    // What takes the keyboard when the form opens (none: the surface's choice).
    virtual QWidget* firstFocus() const { return nullptr; }

signals:
    void closeRequested();
    void reshaped();

protected:
    PlanFormBase(TrackerController& controller, QWidget* parent);
    QPointer<TrackerController> c_;
};

// Presents a form (a dialog on the desktop, a sheet elsewhere); the builder
// is told whether it is a dialog. Completes when it closes.
QFuture<void> showForm(QWidget* context, const std::function<PlanFormBase*(bool dialog, QWidget* parent)>& builder);

// The first stream a form offers: the first shown, else the first of all.
QString firstFormStream(const TrackerController& controller);

class FillForm : public PlanFormBase {
    Q_OBJECT
public:
    FillForm(TrackerController& controller, QWidget* parent = nullptr);
    QString title() const override { return QStringLiteral("Fill a range"); }
    void mount(TrackerFormSurface& surface) override;
    QWidget* firstFocus() const override;

    const QString& stream() const { return stream_; }
    int from() const { return from_; }
    int to() const { return to_; }
    bool skipSet() const { return skipSet_; }
    TextController& bcmText() const { return *bcm_; }
    TextController& excText() const { return *exc_; }
    AppTextField* bcmField() const { return bcmField_; }
    AppTextField* excField() const { return excField_; }
    QCheckBox* skipBox() const { return skip_; }
    QPushButton* fillButton() const { return fill_; }
    QLabel* caption() const { return caption_; }
    bool canFill() const;

    void setStream(const QString& id);
    void setFrom(int day);
    void setTo(int day);
    void fromBcm(const QString& text);
    void fromExc(const QString& text);
    void apply();

private:
    void redraw();
    QString stream_;
    int from_ = 1;
    int to_ = 1;
    bool skipSet_ = false;
    TextController* bcm_;
    TextController* exc_;
    SearchableDropdown<QString>* streamBox_ = nullptr;
    SearchableDropdown<int>* fromBox_ = nullptr;
    SearchableDropdown<int>* toBox_ = nullptr;
    AppTextField* bcmField_ = nullptr;
    AppTextField* excField_ = nullptr;
    QLabel* caption_ = nullptr;
    QCheckBox* skip_ = nullptr;
    QPointer<QPushButton> fill_;
};

class SpreadForm : public PlanFormBase {
    Q_OBJECT
public:
    SpreadForm(TrackerController& controller, bool dialog, QWidget* parent = nullptr);
    QString title() const override { return QStringLiteral("Spread a month total"); }
    void mount(TrackerFormSurface& surface) override;
    QWidget* firstFocus() const override;

    const QString& stream() const { return stream_; }
    TextController& totalText() const { return *total_; }
    const QSet<int>& weekdaysOff() const { return weekdaysOff_; }
    const QSet<int>& daysOff() const { return daysOff_; }
    int shifts() const { return shifts_; }
    AppTextField* totalField() const { return totalField_; }
    QLabel* intro() const { return intro_; }
    QLabel* previewLine() const { return preview_; }
    QPushButton* spreadButton() const { return spread_; }
    QPushButton* clearButton() const { return clear_; }
    // The "Specific days off" row, whose hint counts them.
    FormRow* daysOffRow() const { return daysOffRow_; }
    QPushButton* weekdayChip(int weekday) const;
    DayChip* dayChip(int day) const;

    // The spread the typed total would make; none without a figure or a working day.
    std::optional<MonthSpread> preview() const;
    std::optional<QString> previewText() const;

    void setStream(const QString& id);
    void toggleWeekday(int weekday);
    void toggleDay(int day);
    void clearDays();
    void setShifts(int n);
    void apply();

private:
    void redraw();
    void refreshCalendar();
    QString stream_;
    bool dialog_;
    TextController* total_;
    QSet<int> weekdaysOff_;
    QSet<int> daysOff_;
    int shifts_ = 2;
    QLabel* intro_ = nullptr;
    SearchableDropdown<QString>* streamBox_ = nullptr;
    AppTextField* totalField_ = nullptr;
    QList<QPushButton*> weekdays_;
    QWidget* calendar_ = nullptr;
    QList<DayChip*> chips_;
    QPushButton* clear_ = nullptr;
    QWidget* daysRow_ = nullptr;
    FormRow* daysOffRow_ = nullptr;
    AppSegmentedRow<int>* shiftsRow_ = nullptr;
    QLabel* preview_ = nullptr;
    QPointer<QPushButton> spread_;
};

class TargetForm : public PlanFormBase {
    Q_OBJECT
public:
    TargetForm(TrackerController& controller, QString materialId, bool dialog, QWidget* parent = nullptr);
    QString title() const override;
    void mount(TrackerFormSurface& surface) override;
    QWidget* firstFocus() const override;

    const QString& id() const { return id_; }
    bool had() const { return had_; }
    const QString& opened() const { return opened_; }
    TextController& boxText() const { return *box_; }
    AppTextField* field() const { return field_; }
    QLabel* explanation() const { return explanation_; }
    QPushButton* applyButton() const { return apply_; }

    void apply();
    void usePlanTotal();

private:
    void redraw();
    QString id_;
    bool dialog_;
    bool had_ = false;
    QString opened_;
    TextController* box_;
    AppTextField* field_ = nullptr;
    QLabel* explanation_ = nullptr;
    QPointer<QPushButton> apply_;
};

}  // namespace qrd
