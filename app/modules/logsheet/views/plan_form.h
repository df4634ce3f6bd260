#pragma once
// The day plan form: one BCM figure per material stream of the site, for
// the day and night shifts together or one of them, filed through the
// controller's savePlan. Each field shows the figure it will file, or why
// what was typed cannot be filed; the total follows the typing. The texts
// and checks are free functions (plan_form::).
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/factors_lookup.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace qrd {

class AppTextField;
class TextController;
template <class T>
class AppSegmentedRow;

namespace plan_form {

// The text with every comma and blank removed, read as a decimal number.
std::optional<double> parse(const QString& text);
// The text that fills a field: empty for none or 0 or less, whole numbers
// without decimals, else one decimal.
QString numberText(std::optional<double> figure);

// What a field will file: nothing typed (0), a figure, or why it cannot.
struct FieldReading {
    double figure = 0;
    std::optional<QString> problem{};
    bool operator==(const FieldReading&) const = default;
};
FieldReading read(const QString& text);
// "1,200.0 BCM", or the problem.
QString besideField(const FieldReading& r);

QString header(const QDate& productionDay);
QString totalSentence(PlanScope scope, double total);

// What the capacity sentence of the form reads.
struct CapacityFacts {
    std::optional<MonthFactors> factors{};
    std::optional<double> dayCapacity{};
    int excavatorsToday = 0;
    bool fromFleet = false;
    static CapacityFacts of(LogsheetController& c);
};
QString capacitySentence(const CapacityFacts& f);

bool saveEnabled(bool saving, bool hasStreams, double total, bool filed, bool anyProblem);

}  // namespace plan_form

class PlanForm : public QWidget {
public:
    // onClose gets true once a plan was filed, false for the close button,
    // "Cancel" or Escape.
    PlanForm(LogsheetController& controller, PlanScope scope, bool sheet, std::function<void(bool)> onClose,
             QWidget* parent = nullptr);
    ~PlanForm() override;

    PlanScope scope() const { return scope_; }
    const QList<Material>& streams() const { return streams_; }
    double total() const;
    bool filed();
    bool saving() const { return saving_; }
    void changeScope(PlanScope scope);
    void save();
    AppTextField* fieldFor(const QString& materialId) const { return fields_.value(materialId); }
    QPushButton* saveButton() const { return save_; }
    QLabel* refusal() const { return refused_; }
    QWidget* firstField() const;
    static constexpr QSize kDialogMax{520, 680};

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    PlannedStreams initialFor(PlanScope scope);
    void refresh();
    void close(bool answer);

    LogsheetController& c_;
    PlanScope scope_;
    bool sheet_;
    std::function<void(bool)> onClose_;
    QList<Material> streams_;
    QHash<QString, TextController*> texts_;
    QHash<QString, AppTextField*> fields_;
    AppSegmentedRow<PlanScope>* scopeRow_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* refused_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    bool saving_ = false;
    bool closed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qrd
