#pragma once
// The stored enumerations. Every value is stored by its name (never by its
// position), in the backend and in the mirror alike; the names below are the
// stored names, in declaration order.
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <QString>

// GNU mode (and moc's predefined macros) define "linux" as 1; here it is a
// stored device platform name.
#ifdef linux
#undef linux
#endif

namespace qrd {

// Raised when a stored name is not a value of its enumeration.
class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

template <class E>
struct EnumTraits;  // specialised below: typeName and names

#define QRD_STORED_ENUM(Type, ...)                                               \
    enum class Type { __VA_ARGS__ };                                             \
    template <>                                                                  \
    struct EnumTraits<Type> {                                                    \
        static constexpr std::string_view typeName = #Type;                      \
        static constexpr std::string_view list = #__VA_ARGS__;                   \
    };

QRD_STORED_ENUM(UserStatus, invited, active, suspended, disabled)
QRD_STORED_ENUM(DevicePlatform, android, ios, windows, macos, linux, web, unknown)
QRD_STORED_ENUM(RoleScope, org, site)
QRD_STORED_ENUM(CrewCode, A, B, C)
QRD_STORED_ENUM(ShiftKind, day, night)
QRD_STORED_ENUM(ShiftStatus, open, in_progress, pending_approval, approved, closed)
QRD_STORED_ENUM(FactorSource, tracker, fleet, custom)
QRD_STORED_ENUM(MachineClass, excavator, adt, rdt, dozer, fel, grader, tlb, water_truck, drill, rd,
                screen, crusher, diesel_bowser, diesel_truck, ldv, other, lv, personnel_carrier,
                ambulance, mine_rescue, fire_tender, service_truck, mobile_crane, lowbed, forklift,
                telehandler, roller, tipper)
QRD_STORED_ENUM(MachineStatus, available, in_use, standby, down, retired)
QRD_STORED_ENUM(BcmMethod, bucket_factor, truck_capacity, hourly_rate, none)
QRD_STORED_ENUM(FactorBasis, per_load, per_hour)
QRD_STORED_ENUM(MeterKind, opening, interim, closing)
QRD_STORED_ENUM(MeterSource, typed, carried, not_read)
QRD_STORED_ENUM(MaterialKind, coal, waste, rehandle)
QRD_STORED_ENUM(PlanScope, both, day, night)
QRD_STORED_ENUM(TransactionKind, load, reversal, correction, stood)
QRD_STORED_ENUM(DieselMoveKind, issue, transfer, delivery)
QRD_STORED_ENUM(DowntimeCategory, engineering, diesel_filling, production, meeting, relocation,
                late_start_up, blasting, weather, dust)
QRD_STORED_ENUM(PlanCoalUnit, tonnes, bcm)
QRD_STORED_ENUM(PlanRecovery, keep, respread)

#undef QRD_STORED_ENUM

namespace detail {

constexpr std::size_t countNames(std::string_view list) {
    std::size_t n = 1;
    for (std::size_t i = 0; i < list.size(); ++i) n += (list[i] == ',') ? 1 : 0;
    return n;
}

constexpr std::string_view trimName(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// Splits the stringified value list at compile time.
template <class E>
constexpr auto splitNames() {
    constexpr std::string_view list = EnumTraits<E>::list;
    std::array<std::string_view, countNames(list)> out{};
    std::size_t idx = 0, start = 0;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == ',') {
            out[idx++] = trimName(list.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace detail

// The stored names of an enumeration, in declaration order.
template <class E>
inline constexpr auto enumNames = detail::splitNames<E>();

template <class E>
constexpr std::size_t enumCount() { return enumNames<E>.size(); }

// The stored name of a value.
template <class E>
QString enumName(E value) {
    auto n = enumNames<E>[static_cast<std::size_t>(value)];
    return QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
}

// The enumeration's text form: its type name, a full stop and the value name.
// Never stored or sent.
template <class E>
QString enumText(E value) {
    auto t = EnumTraits<E>::typeName;
    return QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size())) + QLatin1Char('.') +
           enumName(value);
}

// Exact, case-sensitive lookup of a stored name; nullopt when it is unknown.
template <class E>
std::optional<E> tryEnumByName(QStringView name) {
    const auto& names = enumNames<E>;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i].data(), static_cast<qsizetype>(names[i].size()))) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// Exact lookup that fails with "No enum value with that name".
template <class E>
E enumByName(QStringView name) {
    if (auto v = tryEnumByName<E>(name)) return *v;
    throw ArgumentError("No enum value with that name");
}

}  // namespace qrd
