#pragma once
// The tracker's questions as the program's dialogs, over the window in front.
#include "app/modules/tracker/controllers/tracker_dialogs.h"

namespace qrd {

class WindowTrackerDialogs final : public TrackerDialogs {
public:
    QFuture<bool> confirmDiscard(const DiscardQuestion& question) override;
};

}  // namespace qrd
