#pragma once
// The body of the board's "Coal / Waste / Rehandle" card: one block per
// material kind with its PLAN, ACTUAL, VAR and % side by side, a word for how
// it stands, an achievement gauge and an optional note; a skeleton of the
// three kinds while the board loads. The board computes every figure.
//
//   auto* rows = new KindRows({.rows = {{.label = "Coal", .plan = 1200, .actual = 1140, ...}}});
//   rows->setRows(next);   // same kinds: in place
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/core/logsheet_rules.h"
#include "app/theme/app_tokens.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qrd {

struct KindRow {
    QString label{};
    std::optional<double> plan{};
    double actual = 0;
    std::optional<double> variance{};
    std::optional<double> percent{};
    PlanStanding standing = PlanStanding::none;
    std::optional<QString> note{};

    // "KindRow(Coal 1140 of 1200, close)"; "of null" without a plan.
    QString toString() const;
    bool operator==(const KindRow&) const = default;
};
size_t qHash(const KindRow& row, size_t seed = 0);

namespace kind_rows {

// The variance and the percent count only with a plan.
std::optional<double> countedVariance(const KindRow& row);
std::optional<double> countedPercent(const KindRow& row);
// The standing word and gauge show when a percent counts and the standing is not none.
bool standingShown(const KindRow& row);
// "on plan", "close", "behind"; empty for none.
QString standingWord(PlanStanding standing);
// Success, on-warning-container, error, muted.
QColor standingColour(PlanStanding standing, const ColorScheme& scheme, const AppColors& colours);
// The figures as shown: "—" for one that does not count.
QString planText(const KindRow& row);
QString percentText(const KindRow& row);

}  // namespace kind_rows

class AchievementGauge;
class KindLine;

struct KindRowsOptions {
    QList<KindRow> rows{};
    bool loading = false;
};

class KindRows : public QWidget {
    Q_OBJECT
public:
    using Options = KindRowsOptions;
    static inline const QStringList kSkeletonKinds{QStringLiteral("Coal"), QStringLiteral("Waste"),
                                                   QStringLiteral("Rehandle")};
    explicit KindRows(Options o = {}, QWidget* parent = nullptr);

    const QList<KindRow>& rows() const { return o_.rows; }
    bool loading() const { return o_.loading; }
    // New rows: the same number of kinds is taken in place, line by line;
    // another number makes the lines anew.
    void setRows(const QList<KindRow>& rows);
    void setLoading(bool loading);
    // The lines shown (none in the skeleton).
    QList<KindLine*> lines() const { return lines_; }

private:
    void build();
    Options o_;
    QWidget* body_ = nullptr;
    QList<KindLine*> lines_;
};

// One kind (shown by KindRows).
class KindLine : public QWidget {
    Q_OBJECT
public:
    explicit KindLine(const KindRow& row, QWidget* parent = nullptr);
    void take(const KindRow& row);
    const KindRow& row() const { return row_; }

private:
    void placeParts();
    KindRow row_;
    QLabel* label_ = nullptr;
    QLabel* word_ = nullptr;
    QLabel* plan_ = nullptr;
    QLabel* actual_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* note_ = nullptr;
    QVBoxLayout* varSlot_ = nullptr;
    QVBoxLayout* gaugeSlot_ = nullptr;
    QVBoxLayout* noteSlot_ = nullptr;
    QHBoxLayout* head_ = nullptr;
    QWidget* var_ = nullptr;  // a variance cell, or the "—" label
    QWidget* varFit_ = nullptr;  // holds var_, scaled down to its column
    AchievementGauge* gauge_ = nullptr;
};

// The divider between two kinds: a hairline in a space 21 high.
class KindDivider : public QWidget {
    Q_OBJECT
public:
    explicit KindDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace qrd
