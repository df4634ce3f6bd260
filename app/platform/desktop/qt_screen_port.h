#pragma once
// The screens as the toolkit reports them.
#include "app/platform/desktop/window_port.h"

namespace qrd {

class QtScreenPort final : public ScreenPort {
public:
    QList<DisplayArea> displays() const override;
    QPointF cursor() const override;
};

}  // namespace qrd
