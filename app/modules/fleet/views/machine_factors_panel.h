#pragma once
// The machine's own BCM figures, on the machine page of a hauler or a dozer.
// A hauler holds one line per grain of per-load figure (anything else, a
// material kind, a single material), each keeping the class figure or a
// custom figure, standing or just for today; a dozer holds its BCM an hour;
// any other machine gets one sentence. A per-load figure saved is offered
// for restating the running shift's loads captured on the old figure. The
// panel is read-only for whoever may not manage figures at the site.
//
//   auto* panel = new MachineFactorsPanel(fleet, machine);
//   panel->setMachine(changed);     // a line whose figures changed opens again from them
#include <QDate>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/forms/text_controller.h"
#include "app/modules/fleet/restatement.h"
#include "app/records/machine.h"
#include "app/records/machine_factor.h"
#include "app/records/material.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qrd {

class AppTextField;
class FleetController;
class Scheduler;
template <class T>
class SearchableDropdown;

// What a per-load figure applies to: a material, a material kind, or
// neither (the machine's default).
struct FactorGrain {
    std::optional<QString> materialId;
    std::optional<MaterialKind> materialKind;

    static FactorGrain of(const MachineFactor& row) { return {row.materialId, row.materialKind}; }
    // "default", "kind_<kind>", "mat_<material id>"; a row carrying both is
    // keyed by its material.
    QString slug() const;
    // The kind the grain is titled, sorted and matched to a class figure by:
    // its own kind, else its material's.
    std::optional<MaterialKind> kindWith(const std::optional<Material>& material) const;
    bool operator==(const FactorGrain&) const = default;
};
size_t qHash(const FactorGrain& grain, size_t seed = 0);

// The panel's rules, over plain values.
namespace factors_panel {

inline const QString kReadOnly = QStringLiteral("Changing these figures needs masterdata.manage at this site.");
inline const QString kPerLoadProblem = QStringLiteral("BCM a load is a number above zero, such as 20.");
inline const QString kPerHourProblem = QStringLiteral("BCM an hour is a number above zero, such as 180.");
inline const QString kNothingRestated = QStringLiteral(
    "Nothing was restated: those loads are already on the new figure, or that shift has been sent up since you "
    "looked.");

// The first open row of the grain without effective dates.
std::optional<MachineFactor> standingOf(const QList<MachineFactor>& rows, const FactorGrain& grain);
// The first open dated row of the grain that covers the local day.
std::optional<MachineFactor> todayOf(const QList<MachineFactor>& rows, const FactorGrain& grain, QDate day);
// The lines' grains: those of the rows and the added ones, one per slug,
// kinds first (a row carrying a material and a kind among them), then
// materials, then the default, each group by slug.
QList<FactorGrain> grainsOf(const QList<MachineFactor>& rows, const QList<FactorGrain>& added);
// "Anything else", "All coal", the material's name, or "Material".
QString titleOf(const FactorGrain& grain, const std::optional<Material>& material);
// The stored figure as a field opens with it: the shortest text that reads
// back as the figure, never fewer than one decimal (18.0, 18.75).
QString fieldText(double figure);
// The trimmed text read as a number; none when empty or unreadable.
std::optional<double> typedFigure(const QString& text);
// Whether the text is something other than a number above zero.
bool isBadFigure(const QString& text);
// 3 Feb.
QString dayText(QDate day);
// "fleet.factor.<slug>.<id>:<figure>|<id>:<figure>", "null" for a row absent.
QString lineKey(const QString& slug, const std::optional<MachineFactor>& standing,
                const std::optional<MachineFactor>& today);
QString perHourKey(const std::optional<MachineFactor>& row);
// The sentence of a machine that carries no figure of its own.
QString notPricedText(const Machine& machine);
// "4 loads", "1 load".
QString loadsText(qint64 loads);
// The restatement's outcome sentence.
QString outcomeText(const Restated& outcome);
// The reason prompt's lead before a restatement: "4 loads · 80.0 → 85.3 BCM".
QString restateLead(const QList<RestateLine>& lines);

}  // namespace factors_panel

using factors_panel::standingOf;
using factors_panel::todayOf;

// A read-only value box in the style of a field, 46 high, under its label.
class _Readout : public QWidget {
public:
    _Readout(const QString& label, const QString& value, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;

private:
    QLabel* value_;
};

// The "Just for today (<day>)" chip.
class _TodayToggle : public QPushButton {
public:
    _TodayToggle(const QString& day, bool on, QWidget* parent = nullptr);
};

// The tinted row with today's figure and, when it may, "End it".
class _TodayRow : public QWidget {
public:
    _TodayRow(const QString& text, std::function<void()> onEnd, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    QPushButton* endButton() const { return end_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_;
    QPushButton* end_ = nullptr;
};

// The controller's message with its close button.
class _Notice : public QWidget {
public:
    _Notice(const QString& text, std::function<void()> onDismiss, QWidget* parent = nullptr);
    QString text() const { return text_; }

private:
    QString text_;
};

// What a grain line and the per-hour line share: the mode choice, the field
// or the read-only box, the button, the caption and the line's problem.
// The parts a line shows only in some states (the field in Custom mode, the
// read-only box out of it, the button while it has a label, the problem
// while the typed figure is bad, the grain line's chip) are each made the
// first time they show, in their place; their accessors answer null until
// then. What is typed lives in `value()`, apart from the field.
class _FigureLine : public QWidget {
public:
    QString key() const { return key_; }
    bool custom() const { return custom_; }
    TextController& value() { return value_; }
    SearchableDropdown<QString>* mode() const { return mode_; }
    AppTextField* field() const { return field_; }
    _Readout* readout() const { return readout_; }
    QPushButton* button() const { return button_; }
    QLabel* caption() const { return caption_; }
    // The line's problem with the typed text; hidden when there is none.
    QLabel* problem() const { return problem_; }
    void setCustom(bool custom);
    // The controls Tab stops on in the line, in the order they stand.
    QList<QWidget*> tabStops() const;

protected:
    struct Look {
        QString key;
        QString slug;          // the controls' key part
        QString title;
        QString fieldLabel;    // "BCM a load"
        QString fallbackMode;  // "Class figure" or "Machine rate"
        QString fallbackValue; // what the read-only box shows in that mode
        QString problemText;
        bool manage = true;
        bool custom = false;
        std::optional<double> stored;  // the figure the field opens with
    };
    _FigureLine(Look look, QWidget* parent);
    // Puts the controls row and the caption into the line; `below` stands
    // under the caption.
    void build(const QString& caption, QWidget* below = nullptr);
    // Puts a part made by the line's own kind between the field and the
    // button (the grain line's chip).
    void placeExtra(QWidget* extra);
    // A part's object name: "fleet.factor.<slug>" and the part's own suffix.
    QString partKey(QStringView part) const;
    // A control Tab stops on was made after the line was built.
    virtual void controlMade() {}
    // The button's label and whether it shows, after any change.
    virtual std::optional<QString> buttonLabel() const = 0;
    virtual void press() = 0;
    // The line's own parts after any change.
    virtual void refreshParts() {}
    void refresh();
    // The line as it opens again over the same rows with other figures: the
    // mode, the typed text and the key start again from `stored`.
    void restart(const QString& key, std::optional<double> stored);
    // New words around the same figures (a class figure, a material, a site
    // or the machine's own rate changed): the title, the caption and the
    // read-only box change in place; what is typed stays.
    void retext(const QString& title, const QString& caption, const QString& fallbackValue);

    Look look_;
    QString key_;
    bool custom_;
    TextController value_;
    SearchableDropdown<QString>* mode_ = nullptr;
    AppTextField* field_ = nullptr;
    _Readout* readout_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* problem_ = nullptr;

private:
    // Each made the first time it shows.
    void makeField();
    void makeReadout();
    void makeButton();
    void makeProblem();
    // A part made late, in its place in the controls row.
    void placeControl(QWidget* part, int place, Qt::Alignment alignment);

    QVBoxLayout* column_ = nullptr;
    QHBoxLayout* controls_ = nullptr;
    bool built_ = false;
    bool madeLate_ = false;  // a control made after building, not yet in the Tab chain
};

class MachineFactorsPanel;

// One grain's line.
class _GrainLine : public _FigureLine {
public:
    _GrainLine(MachineFactorsPanel& panel, const FactorGrain& grain, const QList<MachineFactor>& rows, QDate day,
               QWidget* parent = nullptr);
    // Opens the line again from `rows` in place when they hold the same
    // standing and today rows (by id) for the same day, only another figure;
    // false when the line must be built afresh.
    bool refill(const QList<MachineFactor>& rows, QDate day);
    // The title, caption and class figure worked out again from the
    // controller's materials, class figures and sites, changed in place.
    void retext();
    const FactorGrain& grain() const { return grain_; }
    const std::optional<MachineFactor>& standing() const { return standing_; }
    const std::optional<MachineFactor>& today() const { return today_; }
    bool justForToday() const { return justForToday_; }
    // Made the first time the line is in Custom mode.
    _TodayToggle* toggle() const { return toggle_; }
    _TodayRow* todayRow() const { return todayRow_; }
    // "Save", or "Use class figure", as the line stands.
    void save();
    void useClassFigure();
    void endToday();

protected:
    std::optional<QString> buttonLabel() const override;
    void press() override;
    void refreshParts() override;
    void controlMade() override;

private:
    QString todayText() const;

    MachineFactorsPanel& panel_;
    FactorGrain grain_;
    QDate day_;
    std::optional<MachineFactor> standing_;
    std::optional<MachineFactor> today_;
    bool justForToday_;
    _TodayToggle* toggle_ = nullptr;
    _TodayRow* todayRow_ = nullptr;
};

// The dozer's BCM an hour.
class _PerHourLine : public _FigureLine {
public:
    _PerHourLine(MachineFactorsPanel& panel, const std::optional<MachineFactor>& row, QWidget* parent = nullptr);
    const std::optional<MachineFactor>& row() const { return row_; }
    // As for a grain line: in place while the row is the same one.
    bool refill(const std::optional<MachineFactor>& row);
    // The caption and machine rate from the panel's machine record again.
    void retext();
    void save();
    void useMachineRate();

protected:
    std::optional<QString> buttonLabel() const override;
    void press() override;
    void controlMade() override;

private:
    MachineFactorsPanel& panel_;
    std::optional<MachineFactor> row_;
};

class MachineFactorsPanel : public QWidget {
public:
    // scheduler: where the reason prompt's field is released (none: the real one).
    MachineFactorsPanel(FleetController& controller, const Machine& machine, QWidget* parent = nullptr,
                        Scheduler* scheduler = nullptr);
    // Another machine, or the same one changed.
    void setMachine(const Machine& machine);
    const Machine& machine() const { return machine_; }
    FleetController& controller() const { return controller_; }
    Scheduler& scheduler() const;
    bool manage() const { return manage_; }
    void renderNow();

    // The lines in order (grain lines, or the one per-hour line).
    QList<_GrainLine*> lines() const;
    _GrainLine* line(const QString& slug) const;
    _PerHourLine* perHour() const { return perHour_; }
    _Notice* notice() const { return notice_; }
    QPushButton* addButton() const { return add_; }
    QLabel* sentence() const { return sentence_; }
    // Made when the panel is first read-only.
    QLabel* readOnlyNote() const { return readOnly_; }
    const QList<FactorGrain>& added() const { return added_; }
    // "Add a material": the picker, then the picked grain's line.
    void addGrain();
    // The future of the flow a save or an end started last, for tests.
    QFuture<void> lastFlow() const { return lastFlow_; }
    void setLastFlow(QFuture<void> flow) { lastFlow_ = flow; }
    // A line made a control after it was built: Tab meets it in its place.
    void lineControlMade();

private:
    void scheduleRender();
    // The parts again, then the Tab chain when a line made a control meanwhile.
    void render();
    void renderParts();
    void renderNotice();
    void renderPerLoad();
    void renderPerHour();
    // Tab goes through the notice, the lines in their order and "Add a
    // material", lines built afresh included (a widget made later would
    // otherwise come last in the window's chain).
    void orderTabs();

    FleetController& controller_;
    Machine machine_;
    Scheduler* scheduler_;
    bool manage_ = false;
    bool pending_ = false;
    bool rendering_ = false;
    bool retab_ = false;  // a control made while rendering: the Tab chain is walked after
    QLabel* sentence_;
    QLabel* readOnly_ = nullptr;
    QVBoxLayout* noticeHolder_;
    _Notice* notice_ = nullptr;
    QPointer<_Notice> noticeTabbed_;  // the notice the tab chain was last walked with
    QString noticeText_;
    QVBoxLayout* linesHolder_;
    QHash<QString, _GrainLine*> lines_;  // by slug
    QStringList order_;
    _PerHourLine* perHour_ = nullptr;
    QPushButton* add_;
    QList<FactorGrain> added_;
    QFuture<void> lastFlow_;
    QString shownKind_;
};

// The grain picked in "A figure for <fleet number>", or none when cancelled.
QFuture<std::optional<FactorGrain>> pickGrain(QWidget* context, const Machine& machine,
                                              const QList<Material>& materials, const QList<FactorGrain>& taken);

// The reason typed (trimmed, never empty), or none when cancelled. The
// field's text is released 400 ms after the dialog closes, on `scheduler`.
QFuture<std::optional<QString>> askFactorReason(QWidget* context, const QString& action, const QString& hint,
                                                const QString& lead, const QString& title,
                                                Scheduler* scheduler = nullptr);

// After a per-load figure was saved: the running shift's loads on the old
// figure, the confirmation, the reason and the restatement, its outcome in
// the controller's message. Stops quietly when the page went after the
// preview or after the confirmation.
QFuture<void> offerRestate(QWidget* context, FleetController& controller, const QString& machineFactorId,
                           const Machine& machine, Scheduler* scheduler = nullptr);

// Yes to restate the preview's loads, no to leave them.
QFuture<bool> confirmRestate(QWidget* context, const Machine& machine,
                             const std::function<QString(const QString&)>& materialName,
                             const QList<RestateLine>& lines);

using restatement::totalBcmAfter;
using restatement::totalBcmBefore;
using restatement::totalLoads;

}  // namespace qrd
