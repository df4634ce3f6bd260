#pragma once
// Some of the controller's stops, held as their places in its list of stops
// rather than as copies: read like a list (size, [], first, a range for),
// and copied into a list of their own only where a caller asks for one.
//
//   for (const Downtime& stop : c.stopsInWindow()) ...
//   QList<Downtime> mine = c.openStops();   // the copy, when one is wanted
//
// A StopRefs reads the list it was made over: it is good until that list
// changes (the controller makes its lists again whenever it does).
#include <QList>
#include <iterator>

#include "app/records/downtime.h"

namespace qrd {

class StopRefs {
public:
    StopRefs() = default;
    StopRefs(const QList<Downtime>* base, QList<qsizetype> places) : base_(base), places_(std::move(places)) {}

    qsizetype size() const { return places_.size(); }
    bool isEmpty() const { return places_.isEmpty(); }
    const Downtime& operator[](qsizetype i) const { return (*base_)[places_[i]]; }
    const Downtime& at(qsizetype i) const { return (*this)[i]; }
    const Downtime& first() const { return (*this)[0]; }
    const Downtime& last() const { return (*this)[size() - 1]; }
    // The places in the list it was made over, in this list's order.
    const QList<qsizetype>& places() const { return places_; }
    const QList<Downtime>* base() const { return base_; }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Downtime;
        using difference_type = qsizetype;
        using pointer = const Downtime*;
        using reference = const Downtime&;
        const_iterator() = default;
        const_iterator(const StopRefs* refs, qsizetype i) : refs_(refs), i_(i) {}
        reference operator*() const { return (*refs_)[i_]; }
        pointer operator->() const { return &(*refs_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++i_;
            return was;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_ && refs_ == o.refs_; }

    private:
        const StopRefs* refs_ = nullptr;
        qsizetype i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The stops kept by `keep`, in this order.
    template <class Keep>
    StopRefs kept(Keep keep) const {
        QList<qsizetype> out;
        out.reserve(places_.size());
        for (qsizetype p : places_) {
            if (keep((*base_)[p])) out.append(p);
        }
        return StopRefs(base_, std::move(out));
    }

    QList<Downtime> toList() const {
        QList<Downtime> out;
        out.reserve(places_.size());
        for (qsizetype p : places_) out.append((*base_)[p]);
        return out;
    }
    operator QList<Downtime>() const { return toList(); }

    friend bool operator==(const StopRefs& a, const QList<Downtime>& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i])) return false;
        }
        return true;
    }

private:
    const QList<Downtime>* base_ = nullptr;
    QList<qsizetype> places_;
};

}  // namespace qrd
