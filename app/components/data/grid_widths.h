#pragma once
// The widths a user dragged the columns of one grid to. Lives with the page
// controller that owns the grid, in memory only; every stored width bumps
// the revision, which the grid's builder watches.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace qrd {

class GridWidths : public QObject {
    Q_OBJECT
public:
    explicit GridWidths(QObject* parent = nullptr) : QObject(parent) {}

    std::optional<qreal> operator()(const QString& key) const;
    bool isEmpty() const { return widths_.isEmpty(); }
    // Stores the width (replacing an earlier one) and always answers true,
    // which lets the grid apply the width.
    bool set(const QString& key, qreal width);
    int revision() const { return revision_; }
    QStringList keys() const { return order_; }

    // Width of a column: the stored one, else `fallback`. A flexible column
    // (`flexible` set) has no width of its own while nothing is stored at all.
    std::optional<qreal> widthFor(const QString& key, qreal fallback, bool flexible = false) const;

signals:
    void revisionChanged(int revision);

private:
    QHash<QString, qreal> widths_;
    QStringList order_;
    int revision_ = 0;
};

}  // namespace qrd
