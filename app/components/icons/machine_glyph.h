#pragma once
// The glyph of a machine class, and the same glyph sized for form fields.
#include "app/components/icons/app_icons.h"
#include "app/records/enums.h"

namespace qrd {

class MachineGlyph : public ConIcon {
public:
    // Without a colour the glyph takes the theme's onSurfaceVariant.
    MachineGlyph(MachineClass kind, int size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    // "assets/icons/machines/<stored name>.svg".
    static QString assetFor(MachineClass kind);

    MachineClass kind() const { return kind_; }
    void setKind(MachineClass kind);
    QColor effectiveColor() const override;

private:
    MachineClass kind_;
};

// A machine glyph at 16 px in the ambient icon colour (the widget's text
// colour), the leading glyph inside form fields.
class FieldGlyph : public MachineGlyph {
public:
    explicit FieldGlyph(MachineClass kind, QWidget* parent = nullptr);
    QColor effectiveColor() const override;
};

}  // namespace qrd
