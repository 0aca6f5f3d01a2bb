#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The datatype string of a port that carries `T`. The letters before the slash spell the value's layout, which the
/// daemon relies on: never reorder the members of a port type.
template <class T>
inline constexpr std::string_view kDatatype{};

/// An output that forwards by address carries the type itself.
template <class T>
inline constexpr std::string_view kDatatype<T const*> = kDatatype<T>;

/// A count and a pointer. The writer keeps the elements until its next run; a reader copies what it keeps.
template <class T>
struct CountedArray {
    std::uint32_t count = 0;
    T const* data = nullptr;

    static CountedArray of(std::span<T const> elements) {
        return {static_cast<std::uint32_t>(elements.size()), elements.data()};
    }

    std::span<T const> span() const { return {data, data ? count : 0}; }
};

/// False for a count without elements: a writer's fault, which readers take for no data (an empty array is data).
template <class T>
bool holds_data(CountedArray<T> const& array) {
    return array.data || array.count == 0;
}

template <>
inline constexpr std::string_view kDatatype<bool> = "/prefix/well-known.b/bool";
template <>
inline constexpr std::string_view kDatatype<int> = "/prefix/well-known.i/int";
template <>
inline constexpr std::string_view kDatatype<float> = "/prefix/well-known.f/float";
template <>
inline constexpr std::string_view kDatatype<std::string> = "/prefix/well-known.s/string";

using floatvec_type = std::vector<float>;
template <>
inline constexpr std::string_view kDatatype<floatvec_type> = "/prefix/well-known.vf/floatvec_type";

struct floatvec {
    std::vector<float> values{};
};
template <>
inline constexpr std::string_view kDatatype<floatvec> = "floatvec";

struct intvec {
    std::vector<std::int32_t> values{};
};
template <>
inline constexpr std::string_view kDatatype<intvec> = "intvec";

/// Tags the data of one unit of pipeline work.
struct workpackage_id {
    std::int32_t id = 0;
};
template <>
inline constexpr std::string_view kDatatype<workpackage_id> = "/prefix/well-known.i/workpackage_id";

struct frame_timestamp {
    std::int64_t seconds = 0;
    std::int32_t microseconds = 0;
};
template <>
inline constexpr std::string_view kDatatype<frame_timestamp> = "/prefix/well-known.xi/frame_timestamp";
