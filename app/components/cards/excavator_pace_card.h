#pragma once
// One excavator over one hour of the shift: its fleet number, how it stands
// against its share of the plan, the material it loads, its BCM and loads,
// what it needs an hour to reach pace, its meter line, chips for a stop, a
// stand or idle trucks, and a pill per truck paired with it. Full on the
// supervisor's board, compact in the tally clerk's pair rows. The card
// computes no figure: the board hands it an ExcavatorPace. Every row keeps
// the height of its line boxes, so a card is as high loading, pending and
// with data.
//
//   auto* card = new ExcavatorPaceCard({.pace = pace, .onTap = [&] { openSheet(); }});
//   card->setPace(next);   // equal: nothing happens; else the parts it has take it
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/logsheet_rules.h"
#include "app/core/machine_window_row.h"

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace qrd {

class CardTap;
class MeterFigures;
class WrapLayout;

struct TruckChip {
    QString fleetNo{};  // the identifier while the machine list loads
    bool hauling = true;
    bool handedOver = false;
    std::optional<int> loads{};
    std::optional<double> hours{};
    bool owed = false;
    std::optional<QString> readings{};
    bool pending = false;

    // Hours compare at the tenth the pill shows.
    bool operator==(const TruckChip& other) const;
    // "DT04 · 6 · 5.5 h".
    QString label() const;
    // "TruckChip(DT04 · 6 idle handed over owed pending)".
    QString toString() const;
};
size_t qHash(const TruckChip& chip, size_t seed = 0);

struct ExcavatorPace {
    QString excavatorId{};
    QString fleetNo{};
    PlanStanding standing = PlanStanding::none;
    double bcm = 0;
    std::optional<double> target{};
    int loadsThisHour = 0;
    int loadsThisShift = 0;
    std::optional<int> loadsToPace{};
    bool paceApprox = false;
    std::optional<QString> material{};
    QStringList materials{};
    QList<TruckChip> trucks{};
    std::optional<QString> stoodReason{};
    std::optional<QString> downSince{};
    int idleTrucks = 0;
    std::optional<MachineWindowRow> meter{};
    bool pending = false;

    bool operator==(const ExcavatorPace& other) const = default;
    // "ExcavatorPace(EX01 120.5 of 300, behind)".
    QString toString() const;
};
size_t qHash(const ExcavatorPace& pace, size_t seed = 0);

struct ExcavatorPaceCardOptions {
    ExcavatorPace pace{};
    bool compact = false;
    std::function<void()> onTap{};
    bool skeleton = false;
};

class ExcavatorPaceCard : public QWidget {
    Q_OBJECT
public:
    using Options = ExcavatorPaceCardOptions;

    // The colours and the label of a standing.
    struct Look {
        QColor stripe, figure, chipFill, chipInk;
        QString label;  // empty for none
        static Look of(const QWidget* context, PlanStanding standing);
    };
    // The least height of each row, from the line boxes of the styles that
    // can stand in it.
    struct Lines {
        qreal gap = 0, head = 0, figures = 0, meter = 0, chips = 0, materialChip = 0, fleetChip = 0;
        static Lines of(const QWidget* context, bool compact);
    };

    explicit ExcavatorPaceCard(Options o, QWidget* parent = nullptr);

    // "" without loads to pace (or below 1); else "~" when approximate, the
    // loads and "/h to pace".
    static QString toPaceText(const ExcavatorPace& pace);
    // The readings and the hours of the meter line that are not "—", joined
    // by " · ".
    static QString meterWords(const MachineWindowRow& row);
    // "Coal", "Coal → Waste", "… → Waste"; the tooltip lists every name.
    static QString materialText(const ExcavatorPace& pace);
    // "DOWN", "STOOD", "2 IDLE TRUCKS" (a chip's label, in build order).
    static QStringList statusLabels(const ExcavatorPace& pace);

    const Options& options() const { return o_; }
    // Takes a new pace into the parts the card has; parts that come or go
    // are the only widgets made or dropped.
    void setPace(const ExcavatorPace& pace);
    // The surface a tap runs through (null on a skeleton or without a tap).
    CardTap* tapSurface() const { return tap_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class Pill;
    class Status;
    class Material;
    void buildFrame();
    void buildSkeleton();
    void buildFull();
    void buildCompact();
    void takeHead();
    void takeFigures();
    void takeMeter();
    void takeChips();
    QString key(const QString& part) const;

    Options o_;
    Lines lines_{};
    QWidget* body_ = nullptr;
    CardTap* tap_ = nullptr;
    QWidget* strip_ = nullptr;  // the standing's stripe
    QVBoxLayout* column_ = nullptr;
    // Head.
    QHBoxLayout* head_ = nullptr;
    QWidget* fleetSlot_ = nullptr;  // the title, the fleet chip or its placeholder
    QWidget* standing_ = nullptr;
    Material* material_ = nullptr;
    QLabel* loadsLine_ = nullptr;  // compact: "12 hr · 40 shift"
    // Figures.
    QWidget* figuresRow_ = nullptr;
    QLabel* bcm_ = nullptr;
    QLabel* loads_ = nullptr;
    QLabel* paceText_ = nullptr;
    // Meter.
    QWidget* meterRow_ = nullptr;
    MeterFigures* meter_ = nullptr;
    QLabel* meterWords_ = nullptr;
    QLabel* standingWords_ = nullptr;
    // Chips.
    QWidget* chipsRow_ = nullptr;
    WrapLayout* chipsWrap_ = nullptr;
    QMap<QString, Status*> status_;
    QList<Pill*> pills_;
};

}  // namespace qrd
