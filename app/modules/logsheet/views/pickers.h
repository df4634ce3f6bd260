#pragma once
// The logsheet's pickers: the machine picker (a searchable list of
// MachineChoice rows under two headings), the pick-then-read picker (the
// machine picker, then the meter pad for a machine that owes its opening
// reading) and the material picker (today's streams first, the rest by
// kind); and their openers, a dialog on the desktop and a bottom sheet
// elsewhere. The rules they draw are in picker_rules.h.
//
// Keyboard: the search field has the focus in a dialog; Down and Up mark
// the next or previous row that can be picked (tagged rows are skipped),
// Enter picks the marked row, Escape closes with no answer.
//
//   logsheet_pickers::pickMachineAndHours(this, controller,
//       {{.choices = truckChoicesFor(controller, unitId), .emptyText = pickers::kTrucksEmpty,
//         .keyPrefix = "logsheet.truck", .subtitle = "NPIT · 07:00 – 08:00", .title = "Add a truck under EX01"}})
//       .then(this, [](std::optional<MachineAndReading> answer) { ... });
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/forms/text_controller.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/modules/logsheet/views/picker_rules.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace qrd {

class AppTextField;

// ---- the machine picker ----------------------------------------------------------

// What a machine picker lists and says.
struct PickMachineArgs {
    QList<MachineChoice> choices{};
    QString emptyText{};
    QString keyPrefix{};
    std::optional<QString> subtitle{};
    QString title{};
    QString inPlayHeading = pickers::kInPlayHeading;
    QString restHeading = pickers::kRestHeading;
};

// The same, and whether the pick-then-read picker asks for the block and
// starts on the pad for a machine.
struct PickAndReadArgs {
    PickMachineArgs pick{};
    bool askBlock = false;
    std::optional<Machine> initialPick{};
};

class MachinePicker : public QWidget {
    Q_OBJECT
public:
    struct Params {
        PickMachineArgs list{};
        bool asSheet = false;
        // Called with a picked machine; without it a pick closes the picker
        // with the machine.
        std::function<void(const Machine&)> onPick{};
        QWidget* extraField = nullptr;  // shown under the header
    };
    // Called once: with the machine, or with nothing on close.
    using Done = std::function<void(std::optional<Machine>)>;

    MachinePicker(Params params, Done done, QWidget* parent = nullptr);

    const QList<PickerRow>& rows() const { return rows_; }
    std::optional<int> marked() const { return marked_; }
    std::optional<Machine> markedMachine() const;
    QLineEdit* search() const { return search_; }
    QString headerText() const;
    // The sentence of an empty list; empty while rows show.
    QString emptyLine() const;
    // The widget of a row (the list rebuilds on every search change).
    QWidget* rowWidget(int index) const { return rowWidgets_.value(index); }

    // A pickable machine: the pick callback, else the answer.
    void pick(const Machine& machine);
    // Closes with no answer.
    void close();
    // Marks the next (+1) or previous (-1) pickable row.
    void step(int direction);
    void setSearch(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void rebuildList();
    void mark(std::optional<int> index);

    Params params_;
    Done done_;
    bool finished_ = false;
    bool focused_ = false;
    TextController searchText_;
    QLabel* count_ = nullptr;
    AppTextField* searchField_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* clear_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QList<PickerRow> rows_;
    QList<QWidget*> rowWidgets_;
    QLabel* empty_ = nullptr;
    std::optional<int> marked_;
};

// ---- pick, then read ------------------------------------------------------------

class PickThenRead : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<MachineAndReading>)>;
    static constexpr int kSwapMs = 260;
    static constexpr double kSwapSlide = 0.12;  // of the width

    PickThenRead(PickAndReadArgs args, bool asSheet, LogsheetController& controller, Done done,
                 QWidget* parent = nullptr, Instant now = Instant::currentUtc());
    ~PickThenRead() override;

    // The machine whose reading is being taken; none while the list shows.
    const std::optional<Machine>& picked() const { return picked_; }
    MachinePicker* list() const { return list_; }
    MeterPadStep* reading() const { return reading_; }
    // The block field's text; none without a block field.
    std::optional<QString> blockText() const;
    TextController* blockController() { return args_.askBlock ? &block_ : nullptr; }
    bool swapping() const;

    void pickMachine(const Machine& machine);
    void back();
    void cancel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* blockField();
    QWidget* buildList();
    QWidget* buildReading(const Machine& machine);
    void swapTo(QWidget* step, bool forward);
    void place();
    void finish(std::optional<MachineAndReading> answer);

    PickAndReadArgs args_;
    bool asSheet_;
    LogsheetController& controller_;
    Done done_;
    Instant now_;
    bool finished_ = false;
    std::optional<Machine> picked_;
    TextController block_;
    QPointer<QWidget> current_;
    QPointer<QWidget> outgoing_;
    QPointer<MachinePicker> list_;
    QPointer<MeterPadStep> reading_;
    QVariantAnimation* swap_ = nullptr;
    bool forward_ = true;
    double progress_ = 1;
};

// ---- the material picker ---------------------------------------------------------

class MaterialPicker : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QList<Material> materials{};
        QSet<QString> streamIds{};
        std::optional<Material> current{};
    };
    using Done = std::function<void(std::optional<Material>)>;

    MaterialPicker(Params params, Done done, QWidget* parent = nullptr);

    const QList<MaterialSection>& sections() const { return sections_; }
    AppTextField* searchField() const { return searchField_; }  // null at 8 materials or fewer
    QString emptyLine() const;
    void setQuery(const QString& query);
    void pick(const Material& material);
    void close();

private:
    void rebuildList();

    Params params_;
    Done done_;
    bool finished_ = false;
    QString query_;
    TextController searchText_;
    AppTextField* searchField_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QList<MaterialSection> sections_;
    QLabel* empty_ = nullptr;
};

// ---- the openers -----------------------------------------------------------------------

namespace logsheet_pickers {

// The machine picker over context's window: a dialog at most 480 × 560 on
// the desktop, else a sheet at 72 % of the height. Nothing when closed.
QFuture<std::optional<Machine>> pickMachine(QWidget* context, PickMachineArgs args);
// The loading-unit picker: "No loading unit at this site." under "logsheet.excavator".
QFuture<std::optional<Machine>> pickExcavator(QWidget* context, QList<MachineChoice> choices, const QString& title,
                                              std::optional<QString> subtitle = std::nullopt);
// The pick-then-read picker: a dialog at most 480 × 620, else a sheet at 86 %.
QFuture<std::optional<MachineAndReading>> pickMachineAndHours(QWidget* context, LogsheetController& controller,
                                                              PickAndReadArgs args,
                                                              Instant now = Instant::currentUtc());
// The material picker: a dialog at most 420 wide and 80 % of the height.
QFuture<std::optional<Material>> pickMaterial(QWidget* context, MaterialPicker::Params params);

}  // namespace logsheet_pickers

// The trucks a loading unit may take in the selected hour: every hauler of
// the site not already under the unit; one under another unit is in play
// with "Under <unit> this hour", a free one without an opening reading on
// the shift carries "No opening hours".
QList<MachineChoice> truckChoicesFor(LogsheetController& controller, const QString& unitId);

}  // namespace qrd
