#pragma once
// Some rows of a list of production rows, in the order given: the list
// itself (implicitly shared, never copied row by row) and the rows'
// positions in it. The sheet's indexes hand these out by hour and by line;
// a whole list converts to one without a copy.
//
//   TxRows hour(all, {0, 4, 7});
//   for (const ProductionTransaction& t : hour) sum += t.loads;
#include <QList>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "app/records/production_transaction.h"

namespace qrd {

class TxRows {
public:
    TxRows() = default;
    // Every row of the list, in list order.
    TxRows(QList<ProductionTransaction> rows)  // NOLINT(google-explicit-constructor): a list is its own rows
        : rows_(std::move(rows)), whole_(true) {}
    TxRows(std::initializer_list<ProductionTransaction> rows) : rows_(rows), whole_(true) {}
    // The rows at the positions, in that order.
    TxRows(QList<ProductionTransaction> rows, QList<qsizetype> at) : rows_(std::move(rows)), at_(std::move(at)) {}

    qsizetype size() const { return whole_ ? rows_.size() : at_.size(); }
    bool isEmpty() const { return size() == 0; }
    const ProductionTransaction& operator[](qsizetype i) const { return whole_ ? rows_[i] : rows_[at_[i]]; }
    const ProductionTransaction& first() const { return (*this)[0]; }
    const ProductionTransaction& last() const { return (*this)[size() - 1]; }
    // Copies of the rows, for a caller that sorts or filters them.
    QList<ProductionTransaction> toList() const {
        if (whole_) return rows_;
        QList<ProductionTransaction> out;
        out.reserve(at_.size());
        for (qsizetype i : at_) out.append(rows_[i]);
        return out;
    }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ProductionTransaction;
        using difference_type = std::ptrdiff_t;
        using pointer = const ProductionTransaction*;
        using reference = const ProductionTransaction&;
        const_iterator() = default;
        const_iterator(const TxRows* rows, qsizetype i) : rows_(rows), i_(i) {}
        reference operator*() const { return (*rows_)[i_]; }
        pointer operator->() const { return &(*rows_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++i_;
            return was;
        }
        bool operator==(const const_iterator& other) const { return i_ == other.i_; }

    private:
        const TxRows* rows_ = nullptr;
        qsizetype i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    QList<ProductionTransaction> rows_;
    QList<qsizetype> at_;
    bool whole_ = false;
};

}  // namespace qrd
