#pragma once
// The profile page: who the user is, their three editable details with the
// save button while they differ, the organisation and sites, the devices
// where they are signed in, and the password change and sign-out. While the
// first load runs and no device is known, a placeholder of the page's shape
// stands in. Each part is made again only when what it shows changed.
#include <QDateTime>
#include <QScrollArea>
#include <functional>

#include "app/components/common/ledger.h"
#include "app/core/reactive/workers.h"
#include "app/modules/profile/profile_rules.h"

class QVBoxLayout;

namespace qrd {

class AuthButton;
class AuthField;
class ProfileController;
class TagChip;

namespace profile_page {

inline const QString kDetails = QStringLiteral("Your details");
inline const QString kOrganisation = QStringLiteral("Organisation & sites");
inline const QString kDevices = QStringLiteral("Your devices");
inline const QString kDevicesSubtitle =
    QStringLiteral("Everywhere you are signed in. Signing a device out ends that sign-in immediately.");
inline const QString kNoDevices = QStringLiteral("No other device is signed in.");
inline const QString kSecurity = QStringLiteral("Security");
inline const QString kSecuritySubtitle = QStringLiteral("Change your password, or sign out of this device.");
inline const QString kAdminNote =
    QStringLiteral("Your work email and account status are set by an Administrator.");
inline const QString kOrgWideSubtitle = QStringLiteral("Your role covers every site in the organisation.");
inline const QString kPostedSubtitle = QStringLiteral("You are posted to the sites listed below.");

// The page's shape while it loads: the identity card, then the four
// sections with their titles and placeholder facts (3, 3, 2 and 2).
class _Skeleton : public QWidget {
public:
    explicit _Skeleton(QWidget* parent = nullptr);
    // The placeholder fact rows of each section, in order.
    QList<int> rowsPerSection() const { return rows_; }
    QStringList titles() const { return titles_; }

private:
    QList<int> rows_;
    QStringList titles_;
};

class _Identity : public LedgerIdentity {
public:
    _Identity(const QString& name, const QString& role);
    static QString _initials(const QString& name) { return profile_rules::initials(name); }
};

struct DetailsParts {
    QWidget* body = nullptr;
    AuthField* fullName = nullptr;
    AuthField* employeeNo = nullptr;
    AuthField* phone = nullptr;
    AuthButton* save = nullptr;
    QWidget* facts = nullptr;
    static DetailsParts build(ProfileController& controller, bool desktop);
};

// The three editors, the save button while the form differs, and the
// read-only e-mail and status.
class _Details : public LedgerSection {
public:
    _Details(ProfileController& controller, bool desktop);
    AuthField* fullName() const { return fullName_; }
    AuthField* employeeNo() const { return employeeNo_; }
    AuthField* phone() const { return phone_; }
    AuthButton* save() const { return save_; }
    void render();

private:
    _Details(ProfileController& controller, DetailsParts parts);
    ProfileController& c_;
    AuthField* fullName_ = nullptr;
    AuthField* employeeNo_ = nullptr;
    AuthField* phone_ = nullptr;
    AuthButton* save_ = nullptr;
    QWidget* facts_ = nullptr;
    QString factsKey_;
};

struct OrganisationFacts {
    bool orgWide = false;
    QString organisation;
    QString roles;
    QString crew;
    QString sites;
    QString permissions;
    bool operator==(const OrganisationFacts&) const = default;
    static OrganisationFacts of(const ProfileController& controller);
};

class _Organisation : public LedgerSection {
public:
    explicit _Organisation(const OrganisationFacts& facts);
};

struct DeviceLine {
    QString id;
    QString title;
    QString detail;
    bool thisDevice = false;
    bool revoking = false;
    bool operator==(const DeviceLine&) const = default;
};

class _DeviceRow : public QWidget {
public:
    _DeviceRow(const DeviceLine& line, bool last, std::function<void()> onRevoke);
    static QString _seen(const std::optional<Instant>& lastSeenAt, const QDateTime& now) {
        return profile_rules::seen(lastSeenAt, now);
    }
};

class _Devices : public LedgerSection {
public:
    _Devices(const QList<DeviceLine>& lines, std::function<void(const QString& id)> onRevoke);
};

class _Security : public LedgerSection {
public:
    _Security(ProfileController& controller, bool desktop);
};

}  // namespace profile_page

class ProfileView : public QScrollArea {
public:
    explicit ProfileView(ProfileController& controller, QWidget* parent = nullptr);

    // The part under each key ("skeleton", "identity", "notice", "details",
    // "organisation", "devices", "security"), none when not shown.
    QWidget* part(const QString& key) const;
    // Makes every part that changed again (the watchers call it).
    void render();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Part {
        QString name;
        QWidget* widget = nullptr;
        QString key;
    };
    // Puts a fresh widget in place of the part when its key moved; none
    // (a null build) hides the part.
    void place(Part& part, const QString& key, const std::function<QWidget*()>& build);
    QList<profile_page::DeviceLine> deviceLines() const;

    ProfileController& c_;
    Workers workers_;
    QWidget* content_;
    QVBoxLayout* column_;
    QList<Part> parts_;
    bool desktop_ = true;
};

}  // namespace qrd
