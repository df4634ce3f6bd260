/*
 * Builds a card whose layout holds a frameless scroll area around the caller's panel; the scroll
 * area takes ownership of the panel, so deleting the card deletes both.
 */
#include "app/components/common/drop_card.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/forms/field_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

SurfaceCard* dropCard(QWidget* panel, const QString& key) {
    auto* card = new SurfaceCard(&ColorScheme::surfaceContainer, 14, true);
    card->setObjectName(key);
    auto* v = new QVBoxLayout(card);
    // Keeps the scroll area off the card's outline.
    v->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppTheme::setRole(scroll, "clear");
    scroll->setWidget(panel);
    v->addWidget(scroll);
    return card;
}

}  // namespace qrd
