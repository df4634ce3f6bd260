#pragma once
// The kit's bare boxes: a row or a column without margins or spacing, the
// parts placed with explicit gaps.
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace qrd {

inline QHBoxLayout* tightRow(QWidget* host, int left = 0, int right = 0) {
    auto* h = new QHBoxLayout(host);
    h->setContentsMargins(left, 0, right, 0);
    h->setSpacing(0);
    return h;
}

inline QVBoxLayout* tightColumn(QWidget* host) {
    auto* v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    return v;
}

}  // namespace qrd
