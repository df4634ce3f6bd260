#pragma once
// The rows of a unit's hour grid: the head row, one folded row per earlier
// material of the hour, one row per truck, the all-trucks row and, when the
// shift spans two material kinds or more, one row per kind.
#include <QList>

#include "app/modules/logsheet/views/hour_cells.h"
#include "app/modules/logsheet/views/logsheet_grid.h"

namespace qrd {

// The key of what a part of the card shows: its facts, each written out and
// joined. Two parts with the same key look and act the same.
class PartKey {
public:
    PartKey& operator<<(const QString& v);
    PartKey& operator<<(const char* v) { return *this << QString::fromUtf8(v); }
    PartKey& operator<<(bool v);
    PartKey& operator<<(int v);
    PartKey& operator<<(qint64 v);
    PartKey& operator<<(double v);
    PartKey& operator<<(const Instant& v);
    PartKey& operator<<(const HourLine& v);
    template <class T>
    PartKey& operator<<(const std::optional<T>& v) {
        if (!v) return *this << QStringLiteral("~");
        return *this << *v;
    }
    operator QString() const { return text_; }

private:
    QString text_;
};

// What every row of one card is built from.
struct CardGridInputs {
    CellContext cell;
    ExcavatorGroup group;
    QList<Instant> hours;
    Instant selected;
    int focus = -1;  // the selected hour's column
    bool mayCapture = false;
    const GridMetrics* metrics = nullptr;
};

GridRow headRow(const CardGridInputs& in);
QList<GridRow> foldedRows(const CardGridInputs& in);
GridRow truckRow(const CardGridInputs& in, const Machine& truck);
GridRow allTrucksRow(const CardGridInputs& in);
QList<GridRow> kindRows(const CardGridInputs& in);

// "Until 07:42" when the material's last load fell in the hour, else "Earlier".
QString foldedLabel(const std::optional<Instant>& lastAt, const Instant& hour);

}  // namespace qrd
