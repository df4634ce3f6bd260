#pragma once
// One entry of a chart's key: a swatch, 5 px, and the label in the detail
// style and the muted colour. Three swatches, each of one colour: a bar with
// rounded top corners, two short dashes and a diamond on the warning tint.
//
//   row->addWidget(new ChartKey(new ChartKeyBar(colours.good), "On plan"));
//   row->addWidget(new ChartKey({ChartKeyEntry::Swatch::dash, scheme.onSurfaceVariant, "Plan"}));
#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace qrd {

// A key entry as a value (what the charts' rules hand out).
struct ChartKeyEntry {
    enum class Swatch { bar, dash, diamond };
    Swatch swatch = Swatch::bar;
    QColor colour{};
    QString label{};
    bool operator==(const ChartKeyEntry&) const = default;
};

// The swatches: a self-painted box of one colour, taken anew in place.
class ChartKeySwatch : public QWidget {
    Q_OBJECT
public:
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);

protected:
    ChartKeySwatch(const QColor& colour, QSize size, QWidget* parent);
    QColor paintedColour() const;

private:
    QColor colour_;
};

// A bar 8 wide and 10 high, its top corners rounded (radius 2).
class ChartKeyBar : public ChartKeySwatch {
    Q_OBJECT
public:
    explicit ChartKeyBar(const QColor& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// Two dashes 5 wide and 2 high, 3 apart.
class ChartKeyDash : public ChartKeySwatch {
    Q_OBJECT
public:
    explicit ChartKeyDash(const QColor& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A 7 by 7 square turned by 45 degrees, filled with the warning container
// colour and outlined 1.5 wide in its colour.
class ChartKeyDiamond : public ChartKeySwatch {
    Q_OBJECT
public:
    explicit ChartKeyDiamond(const QColor& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

class ChartKey : public QWidget {
    Q_OBJECT
public:
    // The key takes the swatch.
    ChartKey(ChartKeySwatch* swatch, const QString& label, QWidget* parent = nullptr);
    explicit ChartKey(const ChartKeyEntry& entry, QWidget* parent = nullptr);

    ChartKeySwatch* swatch() const { return swatch_; }
    QString label() const;
    ChartKeyEntry entry() const { return entry_; }
    // A new label or colour in place (the swatch's kind stays).
    void setLabel(const QString& label);
    void setColour(const QColor& colour);

    static ChartKeySwatch* swatchFor(ChartKeyEntry::Swatch kind, const QColor& colour);

private:
    ChartKeySwatch* swatch_;
    QLabel* label_;
    ChartKeyEntry entry_;
};

}  // namespace qrd
