#pragma once
// The names of the program's routes, in one place: the start, the sign-in
// flow, the shell, the design specimen, the end-of-shift meter round and the
// performance board presented full screen.
// The route table (app/routes/app_routes.h), the sign-in screens, the
// splash boot and sign-in links all name their routes from here.
#include <QString>
#include <optional>

namespace qrd {

struct Routes {
    static inline const QString splash = QStringLiteral("/splash");
    static inline const QString shell = QStringLiteral("/");
    static inline const QString specimen = QStringLiteral("/specimen");
    static inline const QString signIn = QStringLiteral("/auth/sign-in");
    static inline const QString forgotPassword = QStringLiteral("/auth/forgot-password");
    static inline const QString otp = QStringLiteral("/auth/otp");
    static inline const QString changePassword = QStringLiteral("/auth/change-password");
    static inline const QString closeMeters = QStringLiteral("/close-meters/:id");
    // The performance board filling the screen for a wall display.
    static inline const QString performancePresent = QStringLiteral("/performance/present");

    // The argument of the change-password route in forced mode.
    static inline const QString forced = QStringLiteral("forced");

    // "/close-meters/" followed by the shift id as it stands (not encoded).
    static QString closeMetersOf(const QString& id) { return QStringLiteral("/close-meters/") + id; }
    // The shift id of such a path (possibly empty); nothing for any other path.
    static std::optional<QString> closeMetersShiftOf(const QString& path) {
        static const QString prefix = closeMetersOf(QString());
        if (!path.startsWith(prefix)) return std::nullopt;
        return path.mid(prefix.size());
    }
};

}  // namespace qrd
