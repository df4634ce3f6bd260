#pragma once
// A pit's diesel tanks in the site editor: the open tanks in code order, each
// with its capacity, "Add a tank" and each tank's edit and end buttons for
// whoever holds masterdata.manage at the pit, and the controller's error.
// The add or edit dialog shows a code clash while it is typed; the end
// dialog asks a reason, or shows why the tank cannot be ended this shift.
// The panel follows the controller's tank lists and changes only the rows
// whose tank changed.
//
//   auto* tanks = new SiteTanksPanel(sites, north, editor);    // key "sites.tanks"
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/forms/text_controller.h"
#include "app/modules/sites/views/site_view_parts.h"
#include "app/records/diesel_tank.h"
#include "app/records/site.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qrd {

class AppTextField;
class SitesController;

namespace site_tanks_panel {

// What the add or edit dialog answers.
struct _TankDraft {
    QString code;
    QString name;
    std::optional<double> capacityL;
    bool operator==(const _TankDraft&) const = default;
};

// One open tank: its code and name, its capacity, and for whoever may
// change the list the edit and end buttons, which act on the tank the row
// shows now.
class _TankRow : public QWidget {
public:
    _TankRow(const DieselTank& tank, bool mayManage, std::function<void(const DieselTank&)> onEdit,
             std::function<void(const DieselTank&)> onEnd, QWidget* parent = nullptr);
    static QString keyOf(const DieselTank& tank, bool mayManage);
    QString key() const { return key_; }
    bool mayManage() const { return edit_ != nullptr; }
    const DieselTank& tank() const { return tank_; }
    // The same tank changed: its texts in place.
    void setTank(const DieselTank& tank);
    // "T1 · North Pit main tank" over "60,000 L".
    QString titleText() const;
    QString capacityText() const;
    QAbstractButton* editButton() const { return edit_; }
    QAbstractButton* endButton() const { return end_; }

private:
    DieselTank tank_;
    QString key_;
    site_parts::TwoLines* texts_;
    QAbstractButton* edit_ = nullptr;
    QAbstractButton* end_ = nullptr;
};

// The add or edit dialog's content: code, name and capacity, each with its
// own error.
class _TankDialog : public QWidget {
public:
    _TankDialog(const Site& site, const std::optional<DieselTank>& editing, SitesController& controller,
                QWidget* parent = nullptr);
    // The checks; the draft when all pass, else none with the errors shown.
    std::optional<_TankDraft> submit();

    AppTextField* codeField() const { return code_; }
    AppTextField* nameField() const { return name_; }
    AppTextField* capacityField() const { return cap_; }
    TextController& codeText() { return codeText_; }
    TextController& nameText() { return nameText_; }
    TextController& capacityText() { return capText_; }

    // "Add a diesel tank" or "Edit tank"; the draft when saved.
    static QFuture<std::optional<_TankDraft>> ask(QWidget* context, SitesController& controller, const Site& site,
                                                  const std::optional<DieselTank>& editing);

private:
    void refit();

    Site site_;
    std::optional<DieselTank> editing_;
    QPointer<SitesController> controller_;
    TextController codeText_;
    TextController nameText_;
    TextController capText_;
    AppTextField* code_;
    AppTextField* name_;
    AppTextField* cap_;
};

// The end dialog's content: a reason, or the block and nothing to end with.
class _EndDialog : public QWidget {
public:
    _EndDialog(const DieselTank& tank, const std::optional<QString>& blocked, QWidget* parent = nullptr);
    // The trimmed reason, or none with the reason's error shown.
    std::optional<QString> submit();
    AppTextField* reasonField() const { return reason_; }
    TextController& reasonText() { return reasonText_; }
    bool blocked() const { return blocked_; }

    // "End <code>": the reason when ended, none when cancelled or closed.
    static QFuture<std::optional<QString>> ask(QWidget* context, const DieselTank& tank,
                                               const std::optional<QString>& blocked);

private:
    bool blocked_;
    TextController reasonText_;
    AppTextField* reason_ = nullptr;
};

QFuture<void> _edit(QWidget* context, SitesController& controller, const Site& site,
                    const std::optional<DieselTank>& tank);
QFuture<void> _end(QWidget* context, SitesController& controller, const Site& site, const DieselTank& tank);

}  // namespace site_tanks_panel

class SiteTanksPanel : public QWidget {
public:
    SiteTanksPanel(SitesController& controller, const Site& site, QWidget* parent = nullptr);

    void setOnParts(std::function<void()> onParts) { onParts_ = std::move(onParts); }
    void renderNow();

    const Site& site() const { return site_; }
    QLabel* none() const { return none_; }
    QPushButton* addButton() const { return add_; }
    QLabel* noPermission() const { return noPermission_; }
    QLabel* error() const { return error_; }
    QList<site_tanks_panel::_TankRow*> rows() const;
    site_tanks_panel::_TankRow* row(const QString& id) const { return rows_.value(id); }
    QFuture<void> lastFlow() const { return lastFlow_; }

    static inline const QString kLine = QStringLiteral(
        "Fixed tanks with a pump, like the diesel bay. Each one gets its own diesel sheet every shift. Bowsers are "
        "fleet machines and are managed in Fleet.");

private:
    void scheduleRender();
    void render();

    SitesController& controller_;
    Site site_;
    bool pending_ = false;
    QLabel* none_;
    QVBoxLayout* rowsHolder_;
    QHash<QString, site_tanks_panel::_TankRow*> rows_;
    QStringList order_;
    QPushButton* add_;
    QLabel* noPermission_;
    QLabel* error_;
    std::function<void()> onParts_;
    QFuture<void> lastFlow_;
};

}  // namespace qrd
