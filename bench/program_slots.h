#pragma once
// The program-wide slots a benchmark fixture fills (the one repository, the
// registry's shell controller) hold one fixture at a time. A fixture takes
// them with the way to drop itself; the fixture that held them before is
// dropped first. Without this, a second fixture would find the repository
// already configured (and fill the first one's mirror) and fail to register
// its shell controller.
//
//   bench::takeProgramSlots([] { delete theFixture; theFixture = nullptr; });
//   theFixture = new Fixture;
#include <QCoreApplication>
#include <functional>
#include <utility>

namespace qrd::bench {

namespace detail {
inline std::function<void()>& slotHolder() {
    static std::function<void()> drop;
    return drop;
}
}  // namespace detail

// Drops the fixture holding the slots, if any, and records `drop` for the
// next one (and for the application's end, before static destruction).
inline void takeProgramSlots(std::function<void()> drop) {
    static bool atExit = false;
    if (!atExit) {
        atExit = true;
        qAddPostRoutine([] {
            if (auto last = std::exchange(detail::slotHolder(), {})) last();
        });
    }
    if (auto previous = std::exchange(detail::slotHolder(), {})) previous();
    detail::slotHolder() = std::move(drop);
}

// The fixture held in `slot` (a pointer that outlives the run), made on first
// use; it holds the program's slots until another fixture takes them.
template <class T>
T& heldFixture(T*& slot) {
    if (!slot) {
        takeProgramSlots([&slot] {
            delete slot;
            slot = nullptr;
        });
        slot = new T;
    }
    return *slot;
}

}  // namespace qrd::bench
