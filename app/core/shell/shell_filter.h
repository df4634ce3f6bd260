#pragma once
// The shell filter: which site, which stretch of time and which shift the
// shell shows, with three optional narrowings (crew, section, shift status).
// A filter never changes once built; a new one is made with copyWith.
//
//   shell.changeFilter(shell.filter().copyWith({.site = site, .section = std::nullopt}));
//   shell.changeFilter(shell.filter().copyWith({.crew = ShiftCrew::b}));   // status and section kept
#include <QMap>
#include <QString>
#include <optional>
#include <utility>

#include "app/core/reactive/observable.h"
#include "app/core/shift_pattern.h"
#include "app/core/time_range.h"

namespace qrd {

namespace shell {

// The status narrowing of the shell filter. Not the stored status of a
// shift record (whose names are snake case): the two are kept apart.
enum class ShiftStatus { open, inProgress, pendingApproval, approved, closed };

// Display labels of the filter's vocabulary.
QString label(ShiftStatus status);
QString label(RulerPeriod period);
QString label(ShiftType type);
QString label(ShiftCrew crew);

}  // namespace shell

template <>
struct EnumTraits<shell::ShiftStatus> {
    static constexpr std::string_view typeName = "ShiftStatus";
    static constexpr std::string_view list = "open, inProgress, pendingApproval, approved, closed";
};

// The narrowing controls a page may declare it does not apply.
enum class FilterControl { crew, section };

template <>
struct EnumTraits<FilterControl> {
    static constexpr std::string_view typeName = "FilterControl";
    static constexpr std::string_view list = "crew, section";
};

// Narrowing control -> the reason shown for not applying it on this page.
using FilterNotUsed = QMap<FilterControl, QString>;

// The one process-wide table through which the page on screen declares the
// narrowings it does not apply. The page replaces the whole map when it comes
// on screen and sets the empty map when it leaves; nothing edits it in place.
Observable<FilterNotUsed>& notUsedHere();

// One narrowing field of a filter change: left as it is (the default), set to
// a value, or cleared. `.crew = ShiftCrew::a` sets, `.crew = std::nullopt`
// clears, and leaving the field out keeps it.
template <class T>
class FilterField {
public:
    FilterField() = default;
    FilterField(std::nullopt_t) : kept_(false) {}
    FilterField(T value) : kept_(false), value_(std::move(value)) {}
    FilterField(std::optional<T> value) : kept_(false), value_(std::move(value)) {}
    template <class U>
        requires std::constructible_from<T, U&&> && (!std::same_as<std::remove_cvref_t<U>, T>) &&
                 (!std::same_as<std::remove_cvref_t<U>, std::optional<T>>) &&
                 (!std::same_as<std::remove_cvref_t<U>, std::nullopt_t>) &&
                 (!std::same_as<std::remove_cvref_t<U>, FilterField<T>>)
    FilterField(U&& value) : kept_(false), value_(T(std::forward<U>(value))) {}

    static FilterField keep() { return {}; }
    bool keeps() const { return kept_; }
    std::optional<T> applyTo(const std::optional<T>& current) const { return kept_ ? current : value_; }

private:
    bool kept_ = true;
    std::optional<T> value_;
};

// The fields a copyWith changes. Site, period, shift type and window cannot
// be emptied: none keeps them.
struct ShellFilterChange {
    std::optional<MineSite> site{};
    std::optional<RulerPeriod> period{};
    std::optional<ShiftType> shiftType{};
    FilterField<ShiftCrew> crew{};
    std::optional<TimeRange> window{};
    FilterField<QString> section{};
    FilterField<shell::ShiftStatus> status{};
};

class ShellFilter {
public:
    ShellFilter(MineSite site, RulerPeriod period, ShiftType shiftType, TimeRange window,
                std::optional<ShiftCrew> crew = std::nullopt, std::optional<QString> section = std::nullopt,
                std::optional<shell::ShiftStatus> status = std::nullopt);

    const MineSite& site() const { return site_; }
    RulerPeriod period() const { return period_; }
    ShiftType shiftType() const { return shiftType_; }
    const std::optional<ShiftCrew>& crew() const { return crew_; }
    const TimeRange& window() const { return window_; }
    const std::optional<QString>& section() const { return section_; }
    const std::optional<shell::ShiftStatus>& status() const { return status_; }

    // A new filter (always a change for those who watch it, even when every
    // field is the same).
    ShellFilter copyWith(const ShellFilterChange& change = {}) const;

    // How many narrowings are active on the page on screen (0 to 3): status
    // always counts, crew and section only where the page applies them.
    int narrowingHere(const FilterNotUsed& notUsed) const;
    // The narrowings of the page on screen removed; those the page does not
    // apply are kept for the pages that do. Status is always removed.
    ShellFilter clearedHere(const FilterNotUsed& notUsed) const;

    // Filters have no field-wise equality: a filter is only the same as
    // itself and its copies. Two builds with equal fields are different.
    bool isSameAs(const ShellFilter& other) const { return serial_ == other.serial_; }

    QString toString() const;

private:
    MineSite site_;
    RulerPeriod period_;
    ShiftType shiftType_;
    std::optional<ShiftCrew> crew_;
    TimeRange window_;
    std::optional<QString> section_;
    std::optional<shell::ShiftStatus> status_;
    quint64 serial_;
};

}  // namespace qrd
