#pragma once
// The machine editor: a new machine in three steps (what it is, which one it
// is, what it carries), each checked before the next, a new truck's first
// BCM a load filed with it; an existing machine on one page with all three
// parts, its BCM calculation method and its factors panel. It edits the
// fleet controller's draft, so a rebuilt page loses nothing typed; the page
// is built once and shows, hides and refills its parts in place.
//
// Keyboard: Tab walks the fields of the step shown, then Cancel, Back and
// Next or the save button; Enter moves on (saves on the last step); Escape
// leaves without saving.
#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/reactive/workers.h"
#include "app/modules/fleet/machine_editor_rules.h"
#include "app/records/machine.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace qrd {

class AppTextField;
class AuthService;
class FleetController;
class MachineDraft;
class MachineFactorsPanel;
class SuggestingField;
class TextController;
template <class T>
class SearchableDropdown;

// The page's parts, kept apart from the other pages' parts of the same names.
namespace machine_editor_page {

// One step of a new machine, with the words its bar shows.
struct _Step {
    machine_editor::Step step;
    QString title;
    QString subtitle;
    static QList<_Step> all();
};

// The progress of a new machine: three equal segments, those up to the
// current one in the primary colour; under them the step's title in
// capitals and its subtitle, muted.
class _StepBar : public QWidget {
public:
    _StepBar(QList<_Step> steps, int current, QWidget* parent = nullptr);
    void setCurrent(int current);
    int current() const { return current_; }
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }

private:
    class Segments;
    QList<_Step> steps_;
    int current_ = 0;
    Segments* segments_;
    QLabel* title_;
    QLabel* subtitle_;
};

// A size chooser over a text field: a choice of the sizes with "Other..."
// last (choosing mode), or the plain field (typing mode), each made when it
// is first shown (chooser() and field() are null until then). It opens typing
// when the field holds a size that is not offered as written; "Other..."
// empties the field and types. Typing lasts while the field is shown.
class _SizeField : public QWidget {
public:
    _SizeField(const QString& key, const QString& label, TextController* text, QList<double> sizes,
               std::function<void()> onChange, const QString& unit, QWidget* parent = nullptr);
    bool typing() const { return typing_; }
    SearchableDropdown<QString>* chooser() const { return chooser_; }
    AppTextField* field() const { return field_; }
    // Follows the text (a size picked elsewhere shows as chosen).
    void sync();
    // Shown again after it was hidden: the mode is decided afresh.
    void reopen();

    static inline const QString kOtherValue = QStringLiteral("__other");

private:
    void setTyping(bool typing);
    // Each mode is made the first time it is shown (null until then).
    void makeChooser();
    void makeField();
    QString key_;
    QString label_;
    QString unit_;
    QPointer<TextController> text_;
    QList<double> sizes_;
    std::function<void()> onChange_;
    bool typing_ = false;
    SearchableDropdown<QString>* chooser_ = nullptr;
    AppTextField* field_ = nullptr;
};

}  // namespace machine_editor_page

// What the page knows beside the draft: the fleet controller and the
// machine it edits (taken once, none for a new machine), with the values
// derived from them.
class _MachineEditorState {
public:
    _MachineEditorState(FleetController& controller, MachineDraft& draft);
    FleetController& controller() const { return controller_; }
    MachineDraft& draft() const { return draft_; }
    const std::optional<Machine>& existing() const { return existing_; }

    bool _isNew() const { return !existing_.has_value(); }
    CaptureShape _shape() const;
    PricedBy _priced() const;
    BcmMethod _method() const;
    // Whether the part of a step is shown: every part of an existing
    // machine, only the current step's of a new one.
    bool _at(machine_editor::Step step) const;
    bool _onLastStep() const;
    std::optional<double> _num(const TextController& field) const;

    std::optional<QString> _stepProblem() const;
    std::optional<QString> _validate() const;

    // The fields that only some machines, classes or methods ask for, and
    // whether each is shown now.
    struct Shown {
        bool otherType = false, registration = false;
        bool bucket = false, tray = false, load = false, rate = false, tank = false, speeds = false;
        bool bucketPair = false, truckPair = false, hourlyRate = false;
    };
    Shown _shown() const;

private:
    FleetController& controller_;
    MachineDraft& draft_;
    std::optional<Machine> existing_;
};

class MachineEditorView : public QWidget {
public:
    static constexpr int kMaxWidth = 620;

    MachineEditorView(FleetController& controller, AuthService* auth = nullptr, QWidget* parent = nullptr);
    ~MachineEditorView() override;

    // ---- the actions ----
    void next();
    void back();
    void cancel();
    // Checks, writes the machine and, for a new truck, its first figure.
    void save();
    // The save flow started last (tests wait on it).
    QFuture<void> lastSave() const { return lastSave_; }

    void renderNow();
    const _MachineEditorState& state() const { return *state_; }
    MachineDraft* draft() const;

    // ---- for tests ----
    // The fields only some machines, classes or methods ask for are made
    // when first shown: their accessors (suggesting, sizeField) answer null
    // until then.
    QLabel* title() const { return title_; }
    machine_editor_page::_StepBar* stepBar() const { return stepBar_; }
    QScrollArea* body() const { return scroll_; }
    // Made when there is first a problem.
    QLabel* problem() const { return problem_; }
    // A new machine's alone, as are Back and Next.
    QLabel* note() const { return note_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* saveButton() const { return save_; }
    SearchableDropdown<QString>* siteChoice() const { return site_; }
    SearchableDropdown<MachineClass>* classChoice() const { return class_; }
    SearchableDropdown<MachineStatus>* statusChoice() const { return status_; }
    SearchableDropdown<BcmMethod>* methodChoice() const { return method_; }
    SuggestingField* suggesting(const QString& key) const;
    machine_editor_page::_SizeField* sizeField(const QString& key) const;
    MachineFactorsPanel* factorsPanel() const { return factors_; }
    // The fields, buttons and choices the Tab key walks, in its order.
    QList<QWidget*> tabWalk() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The page opens with the keyboard on its first field.
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildWhat();
    QWidget* buildWhich();
    QWidget* buildCarries();
    QWidget* buildMethod();
    QWidget* buildClosing();
    // Makes the fields shown that are not made yet; true when it made one.
    bool makeShown(const _MachineEditorState::Shown& shown);
    int madeCount() const;
    void orderTabStops();
    void scheduleRender();
    void render();
    void setProblem(std::optional<QString> problem);
    void makeProblem();
    void stepTo(int step);
    void focusFirst();
    bool live() const;

    FleetController& controller_;
    AuthService* auth_;
    QPointer<QObject> draftOwner_;
    MachineDraft* draft_ = nullptr;
    std::unique_ptr<_MachineEditorState> state_;
    Workers workers_;
    bool pending_ = false;
    int shownStep_ = -1;
    bool focused_ = false;
    QFuture<void> lastSave_;

    QLabel* title_ = nullptr;
    machine_editor_page::_StepBar* stepBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* what_ = nullptr;
    QWidget* which_ = nullptr;
    QWidget* carries_ = nullptr;
    QWidget* methodPart_ = nullptr;
    QWidget* closing_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* save_ = nullptr;

    SearchableDropdown<QString>* site_ = nullptr;
    SearchableDropdown<MachineClass>* class_ = nullptr;
    AppTextField* otherType_ = nullptr;
    AppTextField* registration_ = nullptr;
    SuggestingField* make_ = nullptr;
    SuggestingField* model_ = nullptr;
    SuggestingField* engineMake_ = nullptr;
    SuggestingField* engineModel_ = nullptr;
    machine_editor_page::_SizeField* bucket_ = nullptr;
    machine_editor_page::_SizeField* tray_ = nullptr;
    machine_editor_page::_SizeField* tank_ = nullptr;
    SuggestingField* load_ = nullptr;
    SuggestingField* rate_ = nullptr;
    QWidget* speeds_ = nullptr;
    SuggestingField* contractor_ = nullptr;
    SearchableDropdown<MachineStatus>* status_ = nullptr;
    SearchableDropdown<BcmMethod>* method_ = nullptr;
    QWidget* bucketPair_ = nullptr;
    QWidget* truckPair_ = nullptr;
    SuggestingField* methodRate_ = nullptr;
    MachineFactorsPanel* factors_ = nullptr;
    QStringList sitesKey_;
    int ordered_ = 0;
};

}  // namespace qrd
