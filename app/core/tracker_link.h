#pragma once
// Remembers which section of the production plan tracker was opened last, so
// the tracker opens there again.
#include <QString>

#include "app/core/preferences.h"

namespace qrd {

enum class TrackerSection { month, shifts, plan };

inline constexpr const char* kTrackerSectionKey = "tracker.section";

// The stored name of a section ("month", "shifts", "plan").
QString trackerSectionName(TrackerSection section);

// Stores the section's name under "tracker.section". A store that fails is
// ignored: a page never fails because the choice cannot be remembered.
void writeTrackerSection(Preferences& preferences, TrackerSection section) noexcept;

}  // namespace qrd
