#pragma once
// Where a truck's load factor comes from. TruckFactorLine sits in a truck
// row: the figure its loads are booked at, a short origin tag under it, the
// sentence as its tooltip; a tap (or Enter) opens the factor chain, a dialog
// that states the figure, says whether the line keeps an older one, and
// lists every candidate figure with the one the sheet used ticked. Nothing
// here writes. The texts come from factor_words.h.
//
//   auto* line = new TruckFactorLine({.controller = controller, .unitId = unit.id, .truck = row.truck,
//                                     .material = group.material, .captured = row.line.factor});
#include <QFuture>
#include <QWidget>
#include <optional>

#include "app/modules/logsheet/views/factor_words.h"

class QLabel;

namespace qrd {

class LogsheetController;

// One rung of the chain: a tick when it is the figure used, the label
// (faint without a figure), its note, and the figure at the right.
class ChainRung : public QWidget {
public:
    static constexpr int kFigureWidth = 76;
    ChainRung(const QString& label, const std::optional<QString>& note, std::optional<double> figure, bool used,
              QWidget* parent = nullptr);
    bool used() const { return used_; }
    QString figureText() const;

private:
    bool used_;
    QLabel* figure_ = nullptr;
};

// What the chain dialog shows, read once when it opens.
struct FactorChainFacts {
    Machine truck{};
    std::optional<Material> material{};
    QString siteCode{};
    Instant day{};  // the focused window's day
    FactorWords words{};
    QList<FactorStep> steps{};

    static FactorChainFacts of(LogsheetController& controller, std::optional<double> captured,
                               const std::optional<Material>& material, const Machine& truck);
    // "What NPIT-AD03's loads are booked at".
    QString title() const;
    // "NPIT · Coal seam 2 · 5 Mar", or "no material yet" in the middle.
    QString scopeLine() const;
};

// The dialog's content.
class FactorChainBody : public QWidget {
public:
    static inline const QString kClosing = QStringLiteral(
        "The first figure on the list is the one the sheet used. A line keeps the figure it was created with, so "
        "filing a new one never restates loads already captured. Figures are changed in Settings › Fleet, never "
        "here.");
    explicit FactorChainBody(const FactorChainFacts& facts, QWidget* parent = nullptr);
    QList<ChainRung*> rungs() const { return rungs_; }

private:
    QList<ChainRung*> rungs_;
};

namespace logsheet_factor {

// The factor chain of a truck's loads over context's window; completes
// when it is closed.
QFuture<void> showFactorChain(QWidget* context, LogsheetController& controller, std::optional<double> captured,
                              const std::optional<Material>& material, const Machine& truck);

}  // namespace logsheet_factor

// The factor line of a truck row, keyed "logsheet.factor.<unit>.<truck>".
class TruckFactorLine : public QWidget {
public:
    struct Params {
        LogsheetController* controller = nullptr;
        QString unitId{};
        Machine truck{};
        std::optional<Material> material{};
        std::optional<double> captured{};  // the factor the truck's line was created with
        // The figure and its tag side by side in small type, for a grid row
        // that has no room for two more lines.
        bool oneLine = false;
    };
    explicit TruckFactorLine(Params params, QWidget* parent = nullptr);

    const FactorWords& words() const { return words_; }
    QString figureText() const;
    QString tagText() const;
    // Opens the factor chain.
    void open();
    // The times the figure was read from the controller.
    int reads() const { return reads_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // The figure's words again when what they are read from moved: the
    // factor rows of this truck (its class's and its own), the site or the day.
    void follow();
    // The signature of this truck's factor rows.
    QString ownRows() const;

    Params params_;
    FactorWords words_;
    qint64 tableChanges_ = 0;
    qint64 rowsReadAt_ = -1;  // tableChanges_ when ownRows_ was taken
    QString ownRows_;
    QString shownFor_;
    int reads_ = 0;
    QLabel* figure_;
    QLabel* tag_;
};

}  // namespace qrd
