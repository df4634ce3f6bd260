#pragma once
// "Machines from last shift": the previous shift's last-hour pairs that are
// not on this shift yet, one block per loading unit with its trucks as
// chips. The clerk unticks what is not working now; the flow adds the rest
// to the selected hour with LogsheetController::addLastShiftPairs.
//
//   logsheet_widgets::fire(button, logsheet_widgets::sameLineUpFlow(button, c, c.lastShiftPairsMissing()));
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/records/logsheet_line.h"

class QCheckBox;
class QPushButton;

namespace qrd {

class LogsheetController;

namespace same_lineup {

// The pair key: unit id, ":", truck id.
QString pairKey(const LogsheetLine& line);
// The offered lines whose key is not unticked, in the offered order.
QList<LogsheetLine> ticked(const QList<LogsheetLine>& lines, const QSet<QString>& off);
// "Add 2 loading units, 3 trucks to 10:00 – 11:00"; "Nothing ticked" with none.
QString addLabel(const QList<LogsheetLine>& ticked, const QString& hourHead);
// The unit block's subtitle: the material's name (else "material"), then
// " · block <block>" when the block is not empty.
QString unitSubtitle(const std::optional<QString>& materialName, const std::optional<QString>& block);
// The unit ids in the order each first appears.
QStringList unitsInOrder(const QList<LogsheetLine>& lines);

}  // namespace same_lineup

// The dialog's content: the lead line, the unit blocks and the add button's
// state, all following the unticked keys.
class SameLineUpDialog : public QWidget {
public:
    SameLineUpDialog(LogsheetController& controller, QList<LogsheetLine> lines, QPushButton* add,
                     QWidget* parent = nullptr);

    const QSet<QString>& off() const { return off_; }
    QList<LogsheetLine> tickedLines() const { return same_lineup::ticked(lines_, off_); }
    void setUnit(const QString& unitId, bool on);
    void setPair(const QString& key, bool on);

private:
    void refresh();

    QList<LogsheetLine> lines_;
    QSet<QString> off_;
    QString hourHead_;
    QPushButton* add_;
    QList<std::pair<QString, QCheckBox*>> unitBoxes_;
    QList<std::pair<QString, QPushButton*>> chips_;
    bool refreshing_ = false;
};

namespace logsheet_widgets {

// The dialog over context's window: the ticked lines on Add, nothing on
// Cancel or dismissal.
QFuture<std::optional<QList<LogsheetLine>>> askSameLineUp(QWidget* context, LogsheetController& c,
                                                          const QList<LogsheetLine>& lines);
// The dialog, then addLastShiftPairs with the ticked lines when any are.
QFuture<void> sameLineUpFlow(QWidget* context, LogsheetController& c, const QList<LogsheetLine>& pairs);

}  // namespace logsheet_widgets
}  // namespace qrd
