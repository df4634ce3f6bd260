#pragma once
// The person page: who one person is and where they are posted, the roles
// they hold with the means to give and remove one, and site by site every
// permission of the table below with where it comes from and a switch for a
// permission of their own. It shows UsersController's viewed person; every
// write is the controller's. A manager also sees a section for each site
// they manage that the person does not reach yet.
//
// The sections are kept by key and updated in place: a change redraws only
// what it touched, and the keyboard stays where it was. The only state of
// the page is the roles section's pick, lost when the page closes.
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "app/core/reactive/workers.h"
#include "app/records/app_user.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace qrd {

class AuthService;
class PermissionSwitch;
class UsersController;
struct PersonalGrant;
struct Site;
template <class T>
class SearchableDropdown;

namespace user_detail_view {

struct PermissionLine {
    QString code;
    QString label;
};
// The twelve permissions a person's page shows and switches, in order.
const QList<PermissionLine>& permissions();

inline const QString kNoPerson = QStringLiteral("No person chosen");
inline const QString kPersonCaption = QStringLiteral("Who they are and where they work.");
inline const QString kRolesCaption =
    QStringLiteral("A role brings a set of permissions at a site, or across the organisation.");
inline const QString kNewSite = QStringLiteral("Nothing here yet. Switch a permission on to start.");
inline const QString kKnownSite = QStringLiteral(
    "On from a role cannot be switched off here: change the role. A permission switched on here is theirs alone.");
inline const QString kNoRoleYet = QStringLiteral("No role yet.");
inline const QString kRemoveRole = QStringLiteral("Remove this role");
inline const QString kGrantedToThem = QStringLiteral("Granted to them");
inline const QString kOff = QStringLiteral("Off");

// "Crew B · primary", "No crew".
QString postingText(const std::optional<QString>& crew, bool primary);
// "Mine Manager · all sites", "Tally Clerk · NPIT".
QString grantLine(const QString& roleName, const std::optional<QString>& siteCode);
// The second line of a permission row: "From A, B", "Granted to them" or "Off".
QString sourceLine(const QStringList& fromRoles, bool granted);

}  // namespace user_detail_view

class _Header : public QWidget {
public:
    _Header(const UsersController& controller, const AppUser& person, QWidget* parent = nullptr);
};

class _Refusal : public QWidget {
public:
    explicit _Refusal(const QString& message, QWidget* parent = nullptr);
    QLabel* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* text_;
};

class _Postings : public QWidget {
public:
    _Postings(const UsersController& controller, const AppUser& person, QWidget* parent = nullptr);
    // 2026-03-05 10:40
    static QString _when(const QDateTime& time);
};

// One permission at one site: its label, where it comes from, its switch.
class _PermissionRow : public QWidget {
public:
    struct State {
        QStringList fromRoles;
        std::optional<QString> grantId;  // the personal grant, if any
        bool editable = false;
        bool busy = false;
        bool operator==(const State&) const = default;
    };
    _PermissionRow(const QString& label, std::function<void()> grant, std::function<void()> revoke,
                   QWidget* parent = nullptr);
    void show(const State& state);
    const State& state() const { return state_; }
    PermissionSwitch* toggle() const { return switch_; }
    QLabel* second() const { return second_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    QLabel* label_;
    QLabel* second_;
    PermissionSwitch* switch_;
    std::function<void()> grant_, revoke_;
    State state_;
    bool shown_ = false;
};

class _AccessAt : public QWidget {
public:
    _AccessAt(UsersController& controller, AuthService* auth, const QString& personId, const Site& site, bool isNew,
              QWidget* parent = nullptr);
    void refresh();
    _PermissionRow* row(const QString& permission) const { return rows_.value(permission); }

private:
    UsersController& controller_;
    AuthService* auth_;
    QString personId_;
    QString siteId_;
    QHash<QString, _PermissionRow*> rows_;
};

// The roles section and its pick (role code and site id).
class _RolesState : public QWidget {
public:
    _RolesState(UsersController& controller, AuthService* auth, const QString& personId, QWidget* parent = nullptr);
    void refresh();

    const QString& pickedRole() const { return pickedRole_; }
    const QString& pickedSite() const { return pickedSite_; }
    void pickRole(const QString& code);
    void pickSite(const QString& siteId);
    void addRole();

    SearchableDropdown<QString>* rolePick() const { return rolePick_; }
    SearchableDropdown<QString>* sitePick() const { return sitePick_; }
    QPushButton* addButton() const { return add_; }
    QWidget* pickers() const { return pickers_; }
    QList<QLabel*> lines() const;
    QList<QToolButton*> removeButtons() const;

private:
    UsersController& controller_;
    AuthService* auth_;
    QString personId_;
    QString pickedRole_;
    QString pickedSite_;
    QVBoxLayout* lines_;
    QString linesKey_;
    QLabel* noRole_;
    QWidget* pickers_;
    SearchableDropdown<QString>* rolePick_;
    QWidget* siteBox_;
    SearchableDropdown<QString>* sitePick_;
    QPushButton* add_;
    QString optionsKey_;
};

class UserDetailView : public QWidget {
public:
    explicit UserDetailView(UsersController& controller, AuthService* auth = nullptr, QWidget* parent = nullptr);

    void renderNow();
    bool showsNoPerson() const;
    QScrollArea* list() const { return list_; }
    _RolesState* roles() const;
    _AccessAt* accessAt(const QString& siteId) const;
    // The section keys in the order they stand ("header", "refusal",
    // "postings", "roles", "access.<site id>", "access.new.<site id>").
    QStringList sectionKeys() const;
    QWidget* section(const QString& key) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRender();
    void render();
    // Where a section is made: inside the page, so it takes the page's theme.
    QWidget* sectionParent() const;

    struct Placed {
        QString key;
        QString signature;
        QPointer<QWidget> widget;
    };

    UsersController& controller_;
    AuthService* auth_;
    Workers workers_;
    QStackedLayout* pages_;
    QWidget* empty_;
    QScrollArea* list_;
    QVBoxLayout* column_;
    QList<Placed> placed_;
    bool pending_ = false;
};

}  // namespace qrd
