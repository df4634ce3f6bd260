#pragma once
// The line a notice or a small card opens with, and the card it sits on:
//
//   auto* v = new QVBoxLayout(body);
//   v->addLayout(NoticeRow{.icon = flag, .text = title, .action = open}.build());
//   onPanelCard(this, body);
#include <QHBoxLayout>
#include <QWidget>

#include "app/components/common/section_card.h"

namespace qrd {

// A leading icon (none: the text starts at the edge), the text taking the
// rest of the width, and the caller's action at the end where it has one.
struct NoticeRow {
    QWidget* icon = nullptr;
    QWidget* text = nullptr;
    QWidget* action = nullptr;
    int spacing = 8;         // below 0: the style's own
    bool iconAtTop = false;  // beside text of more than one line
    QHBoxLayout* build() const;
};

// `body` on a PanelCard as the whole of `owner`, edge to edge.
PanelCard* onPanelCard(QWidget* owner, QWidget* body, PanelCardOptions o = {});

}  // namespace qrd
