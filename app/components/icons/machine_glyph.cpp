/*
 * Builds each glyph as a ConIcon whose asset path comes from the machine class; the two glyph
 * types differ in where their colour comes from.
 */
#include "app/components/icons/machine_glyph.h"

#include "app/theme/app_tokens.h"

namespace qrd {

MachineGlyph::MachineGlyph(MachineClass kind, int size, std::optional<QColor> color, QWidget* parent)
    : ConIcon(assetFor(kind), size, std::move(color), parent), kind_(kind) {}

QString MachineGlyph::assetFor(MachineClass kind) {
    return QStringLiteral("assets/icons/machines/") + enumName(kind) + QStringLiteral(".svg");
}

// kind_ and the asset path change together, so kind() keeps matching the picture.
void MachineGlyph::setKind(MachineClass kind) {
    kind_ = kind;
    setAsset(assetFor(kind));
}

QColor MachineGlyph::effectiveColor() const {
    return color_.value_or(AppThemeContext::scheme(this).onSurfaceVariant);
}

FieldGlyph::FieldGlyph(MachineClass kind, QWidget* parent) : MachineGlyph(kind, 16, std::nullopt, parent) {}

// Leaves color_ out, so setColor does not change this result.
QColor FieldGlyph::effectiveColor() const { return palette().color(QPalette::WindowText); }

}  // namespace qrd
