#pragma once
// The plan card: per material stream the day plan, this shift's share and
// what was hauled, with the button that files or edits the day's plan. The
// caller builds the rows; the card only lays them out. The texts and the
// progress of a row are free functions.
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace qrd {

// One stream of the plan card.
struct PlanRow {
    QString label{};
    QString kind{};  // the material kind as stored: "coal", "waste", "rehandle"
    double dayPlan = 0;
    double shiftPlan = 0;
    double shiftHauled = 0;
    double otherShiftHauled = 0;  // kept in the row; the card does not show it
    std::optional<double> stillToHaul{};
    bool operator==(const PlanRow&) const = default;
};
size_t qHash(const PlanRow& row, size_t seed = 0);

namespace plan_card {
// The tag beside the stream: its kind, with " · no plan" without a day plan.
QString tagText(const PlanRow& row);
// The line under the stream's bar.
QString detailText(const PlanRow& row);
// The bar's value (0..1) and whether it is drawn in the success colour.
double progressOf(const PlanRow& row);
bool progressMet(const PlanRow& row);
}  // namespace plan_card

struct PlanCardOptions {
    QString title{};
    QList<PlanRow> rows{};
    bool canPlan = false;
    bool planFiled = false;
    std::function<void()> onEdit{};
    std::function<void()> onSet{};
    QString caption{};
};

class PlanCard : public QWidget {
    Q_OBJECT
public:
    using Options = PlanCardOptions;
    static inline const QString kEmpty = QStringLiteral("Nothing filed and nothing hauled yet today.");
    explicit PlanCard(Options o, QWidget* parent = nullptr);
    const Options& options() const { return o_; }

private:
    Options o_;
};

}  // namespace qrd
