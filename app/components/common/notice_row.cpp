/*
 * Lays out a notice line from whichever of its three parts are set, and puts a body on a card that
 * fills its owner.
 */
#include "app/components/common/notice_row.h"

#include <QVBoxLayout>

namespace qrd {

QHBoxLayout* NoticeRow::build() const {
    // Made without a parent, so the caller must add it to a layout.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) row->setSpacing(spacing);
    if (icon) row->addWidget(icon, 0, iconAtTop ? Qt::AlignTop : Qt::Alignment());
    if (text) row->addWidget(text, 1);
    if (action) row->addWidget(action);
    return row;
}

PanelCard* onPanelCard(QWidget* owner, QWidget* body, PanelCardOptions o) {
    auto* root = new QVBoxLayout(owner);
    root->setContentsMargins(0, 0, 0, 0);
    auto* card = new PanelCard(body, std::move(o));
    root->addWidget(card);
    return card;
}

}  // namespace qrd
