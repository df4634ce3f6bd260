#pragma once
// The card a filter drop-down shows its panel on: the container
// surface with an outline-variant border and 14 px corners, the panel in a
// vertical scroll inside it (no horizontal scroll), clear behind.
//
//   auto* card = dropCard(panel, QStringLiteral("downtime.filters.menu"));
//   OverlayLayer::open(button, card, place);
#include <QString>

class QWidget;

namespace qrd {

class SurfaceCard;

SurfaceCard* dropCard(QWidget* panel, const QString& key);

}  // namespace qrd
