#pragma once
// The page of one machine: what it is, what it carries and how its BCM is
// counted, its service record, its own BCM figures (haulers and dozers) and
// where it sits in the register, with the doors "Edit" and "Hours for this
// machine". It shows FleetController's viewed machine and holds no state:
// the sections are made once and change in place when the machine does.
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/core/reactive/workers.h"
#include "app/modules/fleet/fleet_texts.h"
#include "app/records/machine.h"
#include "app/records/site.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qrd {

class AuthService;
class FleetController;
class KeyValueRow;
class MachineFactorsPanel;
class MachineGlyph;
class PanelCard;

// The page's parts, kept apart from the other pages' parts of the same names.
namespace machine_page {

// A card of label-and-value rows, kept by key: the values change in place
// and the rows are made again only when the set of rows does.
class _Rows : public QWidget {
public:
    explicit _Rows(QWidget* parent = nullptr);
    void show(const QList<fleet_texts::DetailRow>& rows);
    // The row's value as shown; none when the row is not there.
    std::optional<QString> valueOf(const QString& key) const;
    QStringList keys() const { return keys_; }

private:
    QVBoxLayout* column_;
    QStringList keys_;
    QHash<QString, KeyValueRow*> rows_;
};

class _Header : public QWidget {
public:
    _Header(FleetController& controller, AuthService* auth, QWidget* parent = nullptr);
    void show(const Machine& machine);
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    QPushButton* edit() const { return edit_; }
    QPushButton* hours() const { return hours_; }
    QStringList chips() const { return chipsKey_; }
    QWidget* chipRow() const { return chipRow_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    FleetController& controller_;
    AuthService* auth_;
    QString machineId_;
    MachineGlyph* glyph_;
    QLabel* title_;
    QLabel* subtitle_;
    QPushButton* edit_;
    QPushButton* hours_;
    QWidget* chipRow_;
    QStringList chipsKey_;
};

class _Identity : public QWidget {
public:
    explicit _Identity(QWidget* parent = nullptr);
    void show(const Machine& machine);
    _Rows* rows() const { return rows_; }

private:
    _Rows* rows_;
};

class _Carries : public QWidget {
public:
    explicit _Carries(QWidget* parent = nullptr);
    void show(const Machine& machine, CaptureShape shape);
    _Rows* rows() const { return rows_; }
    QLabel* caption() const { return caption_; }

private:
    _Rows* rows_;
    QLabel* caption_ = nullptr;
};

class _Service : public QWidget {
public:
    explicit _Service(QWidget* parent = nullptr);
    void show(const Machine& machine);
    _Rows* rows() const { return rows_; }

private:
    _Rows* rows_;
};

class _Record : public QWidget {
public:
    explicit _Record(QWidget* parent = nullptr);
    void show(const Machine& machine, const std::optional<Site>& site);
    _Rows* rows() const { return rows_; }

private:
    _Rows* rows_;
};

class _Body : public QWidget {
public:
    _Body(FleetController& controller, AuthService* auth, QWidget* parent = nullptr);
    void show(const Machine& machine);
    _Header* header() const { return header_; }
    _Identity* identity() const { return identity_; }
    _Carries* carries() const { return carries_; }
    _Service* service() const { return service_; }
    _Record* record() const { return record_; }
    // The card holding the factors panel; shown for haulers and dozers.
    QWidget* factorsCard() const { return factorsCard_; }
    MachineFactorsPanel* factors() const { return factors_; }

private:
    FleetController& controller_;
    _Header* header_;
    _Identity* identity_;
    _Carries* carries_;
    _Service* service_;
    QWidget* factorsCard_;
    QVBoxLayout* factorsHolder_;
    MachineFactorsPanel* factors_ = nullptr;
    _Record* record_;
};

}  // namespace machine_page

class MachineDetailView : public QWidget {
public:
    explicit MachineDetailView(FleetController& controller, AuthService* auth = nullptr, QWidget* parent = nullptr);
    void renderNow();
    // Whether the page shows "No machine chosen".
    bool showsEmpty() const;
    machine_page::_Body* body() const { return body_; }
    QScrollArea* scroll() const { return scroll_; }

private:
    void scheduleRender();
    void render();

    FleetController& controller_;
    Workers workers_;
    QStackedLayout* pages_;
    QWidget* empty_;
    QScrollArea* scroll_;
    machine_page::_Body* body_;
    bool pending_ = false;
};

}  // namespace qrd
