/*
 * Turns a tracker section into its stored name and writes it to the preferences, keeping a failed
 * write from the caller.
 */
#include "app/core/tracker_link.h"

#include <QDebug>

#include <exception>

namespace qrd {

QString trackerSectionName(TrackerSection section) {
    switch (section) {
        case TrackerSection::month: return QStringLiteral("month");
        case TrackerSection::shifts: return QStringLiteral("shifts");
        case TrackerSection::plan: return QStringLiteral("plan");
    }
    return QStringLiteral("month");
}

void writeTrackerSection(Preferences& preferences, TrackerSection section) noexcept {
    try {
        preferences.setString(QString::fromLatin1(kTrackerSectionKey), trackerSectionName(section));
    } catch (const std::exception& e) {
        qDebug().noquote() << "tracker section: could not store the choice:" << e.what();
    } catch (...) {
        qDebug().noquote() << "tracker section: could not store the choice";
    }
}

}  // namespace qrd
