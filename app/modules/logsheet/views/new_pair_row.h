#pragma once
// The row under the cards that puts a loading unit on the hour: the idle
// unit (or how many stand idle), "Add <fleet>" / "Add loading unit", and
// "Same machines as last shift (…)" while last shift's line-up is not all
// on this shift. Both buttons start their flows through the row's flows.
//
//   auto* row = new NewPairRow({.controller = &c, .idle = idle, .flows = lineupFlows, .form = FormFactor::desktop});
#include <QFrame>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/core/breakpoints.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

class QPushButton;

namespace qrd {

// The flows the row starts; each answers once it is over.
struct LineupFlows {
    // Puts a loading unit on the selected hour: the given one preselected,
    // or a pick among the site's.
    std::function<QFuture<void>(QWidget*, LogsheetController&, const std::optional<Machine>&)> startExcavator{};
    // The same line-up dialog over these pairs, then its command.
    std::function<QFuture<void>(QWidget*, LogsheetController&, const QList<LogsheetLine>&)> sameLineUp{};
};

namespace new_pair_row {

// "Same machines as last shift (2 loading units, 3 trucks)": distinct units and trucks.
QString sameLabel(const QList<LogsheetLine>& pairs);
// "last captured 08:00 – 09:00", or "nothing captured this shift".
QString lastCaptured(const std::optional<Instant>& lastHour);
// "3 idle at NPIT".
QString idleLine(int idle, const QString& siteCode);

}  // namespace new_pair_row

class NewPairRow : public QFrame {
public:
    struct Params {
        LogsheetController* controller = nullptr;
        QList<Machine> idle{};
        LineupFlows flows{};
        // None: the form of the window the row is shown in.
        std::optional<FormFactor> form{};
    };
    explicit NewPairRow(Params params, QWidget* parent = nullptr);

    QPushButton* addButton() const { return add_; }
    QPushButton* sameButton() const { return same_; }  // null when not offered
    bool compact() const { return compact_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build(FormFactor form);

    Params params_;
    bool built_ = false;
    bool compact_ = false;
    QPushButton* add_ = nullptr;
    QPushButton* same_ = nullptr;
};

}  // namespace qrd
