#pragma once
// A source of the mine manager board's figures that a test fills in as
// values, with the shell's destinations and the session's permissions it
// sets, recording every tap the board hands back. `changed()` tells the
// board to run again, as the scope controller does after a refresh.
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "app/modules/dashboard/views/boards/mine_manager_figures.h"

namespace qrd::fakes {

class FakeMineManagerSource final : public MineManagerSource {
public:
    MineManagerFigures f;
    Observable<Instant> clockRx;
    // The destinations the shell offers; every one unless told.
    std::optional<QSet<NavId>> destinations{};
    // The session's permissions; none: no session service.
    std::optional<QSet<QString>> permissions{};
    bool sync = true;

    // What the board asked and did.
    QList<NavId> asked{};
    QList<std::optional<MaterialKind>> streamsRead{};
    QList<MachinesView> viewsRead{};
    mutable int reads = 0;
    QList<DashboardFilter> applied{};
    QList<std::pair<Instant, QString>> logsheets{};
    QList<NavId> wentTo{};
    int shiftsShown = 0;
    int reportsShown = 0;
    int syncs = 0;

    MineManagerFigures figures(std::optional<MaterialKind> stream, MachinesView view) const override {
        ++reads;
        auto* self = const_cast<FakeMineManagerSource*>(this);
        self->streamsRead << stream;
        self->viewsRead << view;
        if (!f.loading) return f;
        // While loading only the frame, as the scope controller answers.
        MineManagerFigures frame;
        frame.loading = true;
        frame.filter = f.filter;
        frame.section = f.section;
        frame.window = f.window;
        frame.spec = f.spec;
        frame.windowDays = f.windowDays;
        frame.live = f.live;
        frame.siteCode = f.siteCode;
        frame.now = f.now;
        frame.hourNow = f.hourNow;
        return frame;
    }
    const Observable<Instant>* clock() const override { return &clockRx; }
    bool canOpen(NavId id) const override {
        const_cast<FakeMineManagerSource*>(this)->asked << id;
        return !destinations || destinations->contains(id);
    }
    std::optional<bool> can(const QString& permission) const override {
        if (!permissions) return std::nullopt;
        return permissions->contains(permission);
    }
    bool hasSync() const override { return sync; }
    void apply(const DashboardFilter& filter) override { applied << filter; }
    void showLogsheetFor(const Instant& hour, const QString& siteCode) override { logsheets << std::pair(hour, siteCode); }
    void goTo(NavId id) override { wentTo << id; }
    void showShifts() override { ++shiftsShown; }
    void showReport() override { ++reportsShown; }
    void syncNow() override { ++syncs; }

    // The figures moved: the board runs again on the next turn.
    void tell() { emit changed(); }
};

}  // namespace qrd::fakes
