#pragma once
// Hands the splash's mark over to the title bar's mark slot: the splash starts
// the flight, the slot reports where it lies, the flight lands and finishes.
#include <QObject>
#include <QRectF>
#include <optional>

namespace qrd {

enum class LaunchPhase { idle, awaitingSlot, flight, done };

class LaunchIntro : public QObject {
    Q_OBJECT
public:
    explicit LaunchIntro(QObject* parent = nullptr) : QObject(parent) {}

    // The intro in the service registry, or null when none is registered.
    static LaunchIntro* maybe();

    LaunchPhase phase() const { return phase_; }
    std::optional<QRectF> slot() const { return slot_; }

    void awaitSlot() { setPhase(LaunchPhase::awaitingSlot); }
    // Only while awaiting a slot: remember it and start the flight.
    void land(const QRectF& rect);
    void finish() { setPhase(LaunchPhase::done); }
    bool hidesSlot() const {
        return phase_ == LaunchPhase::awaitingSlot || phase_ == LaunchPhase::flight;
    }

signals:
    void phaseChanged(qrd::LaunchPhase phase);

private:
    void setPhase(LaunchPhase p);
    LaunchPhase phase_ = LaunchPhase::idle;
    std::optional<QRectF> slot_;
};

}  // namespace qrd
