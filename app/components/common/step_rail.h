#pragma once
// A vertical checklist of the steps of a procedure: a state mark, a title,
// an optional detail and optional controls per step.
#include <QList>
#include <QString>
#include <QWidget>

namespace qrd {

enum class StepMark { done, owed, waiting, taken, optional, info };

struct StepRailItem {
    QString id;
    StepMark mark = StepMark::info;
    QString title;
    QString detail;
    QWidget* extra = nullptr;     // under the title, e.g. a countdown
    QWidget* trailing = nullptr;  // on the title line, e.g. a "Set" button
    QList<QWidget*> children;
    bool current = false;
};

class StepNode : public QWidget {
    Q_OBJECT
public:
    explicit StepNode(StepMark mark, QWidget* parent = nullptr);
    StepMark mark() const { return mark_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StepMark mark_;
};

class StepRailRow : public QWidget {
    Q_OBJECT
public:
    StepRailRow(const StepRailItem& item, bool last, const QString& keyPrefix, QWidget* parent = nullptr);
    bool hasConnector() const { return !last_; }
    // The connector line behind the row, in the row's coordinates.
    QRectF connectorRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool last_;
    int m_;
};

class StepRail : public QWidget {
    Q_OBJECT
public:
    StepRail(const QList<StepRailItem>& items, const QString& keyPrefix, QWidget* parent = nullptr);
};

}  // namespace qrd
