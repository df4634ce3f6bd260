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

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qrd {

class ThinBar;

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

// One stream of the card: its label and tag, the bar (with a day plan) and
// the detail line; a new row of figures goes in in place.
class PlanCardRow : public QWidget {
    Q_OBJECT
public:
    explicit PlanCardRow(const PlanRow& row, QWidget* parent = nullptr);
    void take(const PlanRow& row);
    const PlanRow& row() const { return row_; }

private:
    void placeTag();
    void placeBar();
    PlanRow row_;
    QLabel* label_ = nullptr;
    QWidget* tag_ = nullptr;
    QVBoxLayout* barSlot_ = nullptr;
    ThinBar* bar_ = nullptr;
    QLabel* detail_ = nullptr;
    QHBoxLayout* line_ = nullptr;
};

class PlanCard : public QWidget {
    Q_OBJECT
public:
    using Options = PlanCardOptions;
    static inline const QString kEmpty = QStringLiteral("Nothing filed and nothing hauled yet today.");
    explicit PlanCard(Options o, QWidget* parent = nullptr);
    const Options& options() const { return o_; }
    // New streams: as many as before are taken in place, row by row;
    // another number makes the rows anew.
    void setRows(const QList<PlanRow>& rows);
    void setCaption(const QString& caption);
    QList<PlanCardRow*> rows() const { return rows_; }

private:
    void buildRows();
    Options o_;
    QVBoxLayout* rowsSlot_ = nullptr;
    QWidget* rowsBody_ = nullptr;
    QList<PlanCardRow*> rows_;
    QLabel* caption_ = nullptr;
};

}  // namespace qrd
