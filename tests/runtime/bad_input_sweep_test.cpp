// Every registered block type, fed the worst its ports and its configuration can carry. A block may refuse a
// configuration by throwing; while running it may throw only the few errors listed below, and it must never crash,
// hang or draw a sanitizer report.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "tests/support/block_rig.h"

namespace {

using BlockConfiguration = Vestra::Settings;

// What is wrong with a value. `kGood` is a plausible value, the others each break it in one way where the datatype
// allows; a datatype that cannot be broken in some way carries a good value for it.
enum class Bad {
    kGood,
    kNoData,  // triggered without data
    kNaN,
    kInfinity,
    kZero,
    kNegative,
    kExtreme,     // the largest and smallest numbers of the type
    kEmpty,       // empty lists and counted arrays
    kOddLength,   // lists of one, three or some other unusual length
    kMismatched,  // lists of unequal lengths inside one record, a grid that does not fit its data
    kShortTable,
    kNullTable,
    kNullArray,  // counted arrays and tables with a count above 0 and no elements
    kRepeatedTime,
    kBackwardTime,
};

// kGood is left out, so a loop over these 14 kinds asks for something bad each time. A datatype
// without a meaning for the kind still gets its good value.
constexpr Bad kAllBad[] = {Bad::kNoData,    Bad::kNaN,       Bad::kInfinity,     Bad::kZero,        Bad::kNegative,
                           Bad::kExtreme,   Bad::kEmpty,     Bad::kOddLength,    Bad::kMismatched,  Bad::kShortTable,
                           Bad::kNullTable, Bad::kNullArray, Bad::kRepeatedTime, Bad::kBackwardTime};

char const* name_of(Bad bad) {
    switch (bad) {
        case Bad::kGood: return "good";
        case Bad::kNoData: return "no data";
        case Bad::kNaN: return "NaN";
        case Bad::kInfinity: return "infinity";
        case Bad::kZero: return "zero";
        case Bad::kNegative: return "negative";
        case Bad::kExtreme: return "extreme";
        case Bad::kEmpty: return "empty";
        case Bad::kOddLength: return "odd length";
        case Bad::kMismatched: return "mismatched";
        case Bad::kShortTable: return "short table";
        case Bad::kNullTable: return "null table";
        case Bad::kNullArray: return "null array";
        case Bad::kRepeatedTime: return "repeated time";
        case Bad::kBackwardTime: return "backward time";
    }
    // The switch has no default, which lets the compiler point out a kind without a name. This
    // line serves only a value outside the enum.
    return "?";
}

// Under the ARM build's emulator every pass costs many times more; fewer passes still reach each case.
#if defined(__arm__)
constexpr int kPassesPerKind = 3;
constexpr int kConfigurationPasses = 1;
#else
// What is broken depends on the frame modulo 2 and modulo 3. Six passes in a row meet each pairing
// of the two once; three passes meet each remainder and both parities, but not each pairing.
constexpr int kPassesPerKind = 6;
// Lower than the passes per kind, because these passes are repeated for each spoilt variant of a
// configuration, and a configuration yields at least one variant per key.
constexpr int kConfigurationPasses = 3;
#endif

constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t kUintMax = std::numeric_limits<std::uint32_t>::max();

/// Builds the values of one pass: what is wrong with them, and the frame they belong to.
struct Maker {
    // Held by reference, like the port name below: a Maker is built for one port of one pass and
    // must not outlive that call.
    BlockRig& rig;
    std::string const& port;
    Bad bad;
    int frame;  // counts up over the whole sweep of a block
    table good_table;

    // Kinds with two extremes use this to alternate between them, such as plus and minus infinity.
    bool odd() const { return frame % 2 != 0; }

    /// Field `index` of a record is broken on two passes in three, each field in its own turn, so that every field
    /// meets the bad value both beside good fields and beside bad ones.
    bool breaks(int index) const { return (index + frame) % 3 != 0; }

    // Gives `good` or its broken form. Kinds that mean nothing for a single float, such as kEmpty
    // or kRepeatedTime, end in the default and leave it good, so a caller can pass any kind on
    // without checking it.
    float number(float good, int index = 0) const {
        // With index 0, frame 3 keeps the good value, frames 4 and 5 break it, and frame 6 is good
        // again. Index 1 is good on frames 2 and 5 instead.
        if (!breaks(index)) return good;
        switch (bad) {
            case Bad::kNaN: return kNaN;
            case Bad::kInfinity: return odd() ? kInf : -kInf;
            case Bad::kZero: return 0;
            // The extra 1 keeps a good value of 0 from staying 0: 0 becomes -1, and 2 becomes -3.
            case Bad::kNegative: return -good - 1;
            // denorm_min is the smallest float above zero, so it passes a test for zero, yet 1
            // divided by it overflows to infinity.
            case Bad::kExtreme: return odd() ? kFloatMax : std::numeric_limits<float>::denorm_min();
            default: return good;
        }
    }

    // Integers have no NaN or infinity, so those two kinds leave the good value here.
    std::int32_t integer(std::int32_t good, int index = 0) const {
        if (!breaks(index)) return good;
        switch (bad) {
            case Bad::kZero: return 0;
            case Bad::kNegative: return -good - 1;
            case Bad::kExtreme: return odd() ? kIntMax : kIntMin;
            default: return good;
        }
    }

    // For unsigned fields. There is no negative value to give, and kExtreme is the maximum on odd
    // and even frames alike, since the smallest value is what kZero already gives.
    std::uint32_t count(std::uint32_t good, int index = 0) const {
        if (!breaks(index)) return good;
        switch (bad) {
            case Bad::kZero: return 0;
            case Bad::kExtreme: return kUintMax;
            default: return good;
        }
    }

    std::int16_t small(std::int16_t good, int index = 0) const {
        if (!breaks(index)) return good;
        switch (bad) {
            case Bad::kZero: return 0;
            // Arithmetic on a 16-bit value is done in int, hence the cast back. A good value that
            // is itself negative turns positive: -20 becomes 19.
            case Bad::kNegative: return static_cast<std::int16_t>(-good - 1);
            case Bad::kExtreme:
                return odd() ? std::numeric_limits<std::int16_t>::max() : std::numeric_limits<std::int16_t>::min();
            default: return good;
        }
    }

    /// The number of elements of a list whose good length is `good`.
    std::size_t length(std::size_t good) const {
        switch (bad) {
            case Bad::kEmpty: return 0;
            case Bad::kOddLength:
                // For a good length of 8 this gives 1, 3 and 9 in turn: too short for a curve,
                // shorter than expected, and one element too many.
                return std::array<std::size_t, 3>{1, 3, good + 1}[static_cast<std::size_t>(frame % 3)];
            default: return good;
        }
    }

    /// A list of `good` elements, `element(i)` each, at the length that `bad` asks for.
    template <class T, class Element>
    std::vector<T> list(std::size_t good, Element element, int index = 0) const {
        // Lists of one record take different indexes, so kMismatched shortens some and not others.
        // With indexes 0 and 1, the lengths differ on two frames in three, and on the third both
        // are one short. `good` must be at least 1, because good - 1 is unsigned and would wrap.
        std::size_t const n = bad == Bad::kMismatched && breaks(index) ? good - 1 : length(good);
        std::vector<T> values;
        // A list longer than `good` repeats the last valid position, so `element` never sees an
        // index outside its range. Three elements with a good length of 2 are built from positions
        // 0, 1 and 1.
        for (std::size_t i = 0; i < n; ++i) values.push_back(element(std::min(i, good - 1)));
        return values;
    }

    /// Floats rising from `from` to `to` over `good` points, each broken as `bad` asks.
    std::vector<float> ramp(std::size_t good, float from, float to, int index = 0) const {
        // `index` is used twice: to decide whether this list is shortened under kMismatched, and
        // to shift which of its points are broken.
        return list<float>(
            good,
            [&](std::size_t i) {
                // `good` must be at least 2, or this divides by zero. With 5 points from 0 to 1
                // the steps are 0, 0.25, 0.5, 0.75 and 1.
                float const x = from + (to - from) * static_cast<float>(i) / static_cast<float>(good - 1);
                // Each third point stays good, so a block meets bad points between good ones
                // rather than a list that is bad throughout.
                return number(x, static_cast<int>(i) + index);
            },
            index);
    }

    // A counted array is a count and a pointer, so the elements are moved into the rig instead of
    // staying in a local that ends here. For kNullArray they are dropped and only their count
    // remains, raised to at least 1 so that it still promises an element.
    template <class T>
    CountedArray<T> counted(std::vector<T> elements) const {
        if (bad == Bad::kNullArray)
            return {static_cast<std::uint32_t>(std::max<std::size_t>(elements.size(), 1)), nullptr};
        return rig.keep(std::move(elements));
    }

    frame_timestamp timestamp() const {
        switch (bad) {
            // The same time on each frame, so a block that divides by the time since the last
            // frame meets zero.
            case Bad::kRepeatedTime: return frame_time(1000);
            // Steps back by 7 with each frame: frame 10 gives 99930 and frame 11 gives 99923.
            case Bad::kBackwardTime: return frame_time(100'000 - frame * 7);
            case Bad::kZero: return {};
            case Bad::kNegative: return {-1, -400'000};
            case Bad::kExtreme:
                // Both parts sit at a limit of their type, where a difference or a sum of two
                // times no longer fits.
                return odd() ? frame_timestamp{std::numeric_limits<std::int64_t>::max(), kIntMax}
                             : frame_timestamp{std::numeric_limits<std::int64_t>::min(), kIntMin};
            default: return frame_time(frame);
        }
    }
};

// The values of each datatype. Each gives a good value where `bad` has no meaning for it.

template <class T>
std::optional<T> make(Maker const& m);

template <>
std::optional<bool> make(Maker const& m) {
    // False under kGood; for the other kinds it changes with each frame.
    return m.bad != Bad::kGood && m.odd();  // a flag that flaps
}

template <>
std::optional<int> make(Maker const& m) {
    // A single value has index 0, so it stays good on frames that divide by 3.
    return m.integer(1);
}

template <>
std::optional<float> make(Maker const& m) {
    return m.number(1.0f);
}

/// Text inputs are settings. The good ones walk through the modes that blocks know, a few frames each, so that the
/// other inputs meet each mode; a setting that no block knows is bad.
template <>
std::optional<std::string> make(Maker const& m) {
    static constexpr char const* kModes[] = {
        "auto",          "on",           "yes",    "custom",      "manual",       "hold",
        "flickerfree50", "spot",         "upper",  "auto_indoor", "fixed_indoor", "flickerreduced60",
        "linear",        "equalization", "center", "include",     "off",          "disabled"};
    switch (m.bad) {
        case Bad::kEmpty:
        case Bad::kZero: return "";
        case Bad::kExtreme: return std::string(5000, 'x');
        case Bad::kOddLength: return "no such setting";
        // Frames 0 to 3 give the first mode, 4 to 7 the second, and so on. The 18 modes take 72
        // frames, after which the walk starts over.
        default: return kModes[static_cast<std::size_t>(m.frame / 4) % std::size(kModes)];
    }
}

template <>
std::optional<workpackage_id> make(Maker const& m) {
    // The id has its own repeats and steps back, in line with what timestamp() does for times.
    // Otherwise it follows the frame, so good ids rise by one with each pass.
    if (m.bad == Bad::kRepeatedTime) return workpackage_id{7};
    if (m.bad == Bad::kBackwardTime) return workpackage_id{1000 - m.frame};
    return workpackage_id{m.integer(m.frame)};
}

template <>
std::optional<frame_timestamp> make(Maker const& m) {
    return m.timestamp();
}

template <>
std::optional<floatvec_type> make(Maker const& m) {
    // Velocities go with the two tracked objects of a bounding box; other lists are cumulative histograms.
    if (m.port.find("velocity") != std::string::npos) return m.ramp(2, 0.5f, 3.0f);
    return m.ramp(32, 0.0f, 1.0f);
}

template <>
std::optional<floatvec> make(Maker const& m) {
    return floatvec{m.ramp(8, 60.0f, 70.0f)};
}

template <>
std::optional<intvec> make(Maker const& m) {
    // The index serves twice: it makes the good values differ, from 1000 to 1007, and it spreads
    // the broken ones over the list.
    return intvec{
        m.list<std::int32_t>(8, [&](std::size_t i) { return m.integer(1000 + static_cast<int>(i), int(i)); })};
}

// Time and gain take neighbouring indexes, so on two frames in three one of them is broken beside
// a good other.
sensor_exposure exposure(Maker const& m, int index = 0) { return {m.number(0.01f, index), m.number(2.0f, index + 1)}; }

template <>
std::optional<sensor_exposure> make(Maker const& m) {
    return exposure(m);
}

template <>
std::optional<sensor_exposure_array> make(Maker const& m) {
    // Element i starts at index i, so the gain of the first exposure and the time of the second
    // are broken together.
    return m.counted(m.list<sensor_exposure>(2, [&](std::size_t i) { return exposure(m, static_cast<int>(i)); }));
}

template <>
std::optional<exp_curve> make(Maker const& m) {
    // The indexes 0 and 1 let kMismatched shorten the times without the gains or the other way
    // round. That is the input for which the exposure blocks may raise the unequal-length error in
    // kAllowedErrors.
    exp_curve curve{m.ramp(4, 1e-4f, 0.033f, 0), m.ramp(4, 1.0f, 16.0f, 1), m.number(50.0f, 2), false, false};
    curve.suppress_flicker = m.bad != Bad::kGood && m.odd();
    if (m.bad == Bad::kZero) curve.suppress_flicker = true;  // with no flicker frequency
    return curve;
}

template <>
std::optional<f_number_range> make(Maker const& m) {
    return f_number_range{m.number(1.4f, 0), m.number(2.0f, 1), m.number(4.0f, 2), m.number(16.0f, 3)};
}

template <>
std::optional<f_number> make(Maker const& m) {
    return f_number{m.number(2.8f)};
}

sensor_raw_properties raw_properties(Maker const& m) {
    return {m.number(2.0f, 0),  m.number(3.0f, 1), m.integer(4095, 2),
            m.number(0.01f, 3), m.number(1.0f, 4), m.number(64.0f, 5)};
}

template <>
std::optional<sensor_raw_properties> make(Maker const& m) {
    return raw_properties(m);
}

template <>
std::optional<noise_properties> make(Maker const& m) {
    noise_blend blend{noise_blend::kSingleExposure, 0, 0, 0, 0};
    // Odd frames describe a blend and come with two records; even frames carry the single-exposure
    // constant and one record. A block that keeps state for one form therefore has to cope with
    // the other on the next pass.
    if (m.odd()) blend = {m.number(0.5f, 0), m.number(0.8f, 1), m.number(0.2f, 2), m.number(0.9f, 3), 0};
    auto const record = [&](std::size_t i) {
        int const at = static_cast<int>(i);
        return noise_data{m.number(2.0f, at),      m.number(3.0f, at + 1), m.integer(4095, at + 2),
                          m.number(0.01f, at + 3), m.number(1.0f, at + 4), m.number(64.0f, at + 5),
                          m.number(1.5f, at + 6),  m.number(1.0f, at + 7), m.number(2.0f, at + 8),
                          m.number(1.0f, at + 9),  m.number(1.0f, at)};
    };
    std::size_t const records = m.odd() ? 2 : 1;
    // On an even frame there is one record, and kMismatched can take that away too, which leaves
    // the blend without noise data.
    noise_properties properties{blend, m.counted(m.list<noise_data>(records, record)), 0};
    // The good index is the last record, 1 of two or 0 of one. An index of 5 lies past the end in
    // both cases, and under kNegative it becomes -2 or -1.
    properties.index_long_exposure = m.bad == Bad::kMismatched ? 5 : m.integer(records == 2 ? 1 : 0, 3);
    return properties;
}

template <>
std::optional<weber_curve> make(Maker const& m) {
    return weber_curve{m.ramp(5, 0.0f, 4095.0f, 0), m.ramp(5, 0.0f, 2047.0f, 1)};
}

template <>
std::optional<snr_raw> make(Maker const& m) {
    return snr_raw{m.ramp(8, 1.0f, 4095.0f, 0), m.ramp(8, 0.5f, 20.0f, 1), m.ramp(8, 2.0f, 60.0f, 2),
                   m.integer(4095, 3), m.integer(64, 4)};
}

// The caller starts the three channels at 0, 1 and 2, so under kMismatched the list that keeps its
// full length is a different one in each channel.
snr_curve noise_curve(Maker const& m, int index) {
    return {m.ramp(20, 1.0f, 2047.0f, index), m.ramp(20, 0.5f, 4.0f, index + 1), m.ramp(20, 1.0f, 8.0f, index + 2)};
}

template <>
std::optional<snr_rgb> make(Maker const& m) {
    return snr_rgb{noise_curve(m, 0), noise_curve(m, 1), noise_curve(m, 2)};
}

template <>
std::optional<awb_gains> make(Maker const& m) {
    return awb_gains{m.number(1.8f, 0), m.number(1.0f, 1), m.number(1.5f, 2)};
}

template <>
std::optional<ca_data> make(Maker const& m) {
    return ca_data{m.ramp(5, 0.0f, 1.0f, 0), m.ramp(5, 0.0f, 1.0f, 1), m.ramp(5, 0.0f, 2.0f, 2),
                   m.ramp(5, 0.0f, -2.0f, 3)};
}

template <>
std::optional<defog_map> make(Maker const& m) {
    return defog_map{m.ramp(4, 0.0f, 1.0f, 0), m.ramp(4, 0.1f, 0.9f, 1)};
}

template <>
std::optional<histogram> make(Maker const& m) {
    // list() takes one more away on two frames in three, so a mismatched histogram has 2046 or
    // 2047 bins and never the full 2048.
    std::size_t const bins = m.bad == Bad::kMismatched ? 2047 : 2048;
    return histogram{m.counted(m.list<std::uint32_t>(bins, [&](std::size_t i) {
        // Good data has a peak of 900 at each 256th bin, eight in all, over a floor of 0 to 6.
        // Under kExtreme most bins hold the 32-bit maximum, so a 32-bit sum over them overflows.
        std::uint32_t const good = i % 256 == 0 ? 900 : static_cast<std::uint32_t>(i % 7);
        return m.count(good, static_cast<int>(i));
    }))};
}

stat_grid grid(Maker const& m, std::uint32_t width, std::uint32_t height) {
    // The width no longer agrees with the data: 100 by 6 claims 600 cells where the words cover
    // 48, and a width of 0 claims none while the area is still 3200 wide.
    if (m.bad == Bad::kMismatched) return {m.odd() ? 100U : 0U, height, 16, {0, 0, 3200, 192}};
    return {m.count(width, 0),
            m.count(height, 1),
            m.count(16, 2),
            {m.integer(0, 3), m.integer(0, 4), m.count(width * 32, 5), m.count(height * 32, 6)}};
}

template <>
std::optional<block_stat> make(Maker const& m) {
    constexpr std::uint32_t kWidth = 8, kHeight = 6;
    std::size_t words = std::size_t{kWidth} * kHeight * block_stat::kWordsPerCell;
    // The words are not built by list(), so the odd lengths are chosen here. One word, five words
    // and one word short of the full number each break off where a reader expects more.
    if (m.bad == Bad::kOddLength) words = std::array<std::size_t, 3>{1, 5, words - 1}[std::size_t(m.frame % 3)];
    if (m.bad == Bad::kEmpty) words = 0;
    std::vector<std::uint32_t> values;
    for (std::size_t i = 0; i < words; ++i) {
        // The four values repeat through the words; count() then breaks them by their position in
        // the whole array.
        std::uint32_t const good[] = {1000, 170, 170, 64};
        values.push_back(m.count(good[i % 4], static_cast<int>(i)));
    }
    return block_stat{m.counted(std::move(values)), {}, grid(m, kWidth, kHeight)};
}

template <>
std::optional<af_grid> make(Maker const& m) {
    auto const cells = m.list<std::array<std::uint32_t, 3>>(12, [&](std::size_t i) {
        return std::array<std::uint32_t, 3>{m.count(100, int(i)), m.count(200, int(i) + 1), m.count(300, int(i) + 2)};
    });
    // The 12 cells match 4 by 3. The two sizes have their own indexes, so kZero and kExtreme can
    // spoil one while the other and the cells stay as they were.
    return af_grid{m.counted(cells), m.count(4, 0), m.count(3, 1), {0, 0, m.count(400, 2), m.count(300, 3)}};
}

template <>
std::optional<weight_map> make(Maker const& m) {
    weight_map map{m.count(8, 0), m.count(6, 1), m.integer(32, 2),
                   m.list<std::uint8_t>(48, [](std::size_t) { return std::uint8_t{128}; })};
    // With a height of 6, a width of 9 asks for 54 weights and a width of 7 for 42. The list holds
    // 48, or 47 when list() has shortened it, so the map is too small in one case and too large in
    // the other.
    if (m.bad == Bad::kMismatched) map.width = m.odd() ? 9 : 7;
    return map;
}

template <>
std::optional<motion_stat> make(Maker const& m) {
    std::int32_t step = 5000;  // microseconds between samples
    // Under kExtreme the microseconds may already be at the top of their type, and adding a step
    // would overflow here in the test, before a block had seen the value.
    if (m.bad == Bad::kRepeatedTime || m.bad == Bad::kExtreme) step = 0;
    if (m.bad == Bad::kBackwardTime) step = -5000;
    return m.counted(m.list<motion_sample>(4, [&](std::size_t i) {
        int const at = static_cast<int>(i);
        frame_timestamp time = m.timestamp();
        // Samples lie at 0, 5000, 10000 and 15000 microseconds after the frame's time; with the
        // negative step the last one is the earliest.
        time.microseconds += step * at;
        return motion_sample{time, m.small(static_cast<std::int16_t>(10 * at), at), m.small(-20, at + 1),
                             m.small(5, at + 2)};
    }));
}

template <>
std::optional<bounding_box> make(Maker const& m) {
    return m.counted(m.list<object_box>(2, [&](std::size_t i) {
        int const at = static_cast<int>(i);
        return object_box{m.number(0.1f, at), m.number(0.2f, at + 1), m.number(0.3f, at + 2), m.number(0.4f, at + 3)};
    }));
}

template <>
std::optional<trfm_coord_stat> make(Maker const& m) {
    // Two outlines side by side, from x = 0 to 960 and from 960 to 1920, both 1080 high. Each
    // corner coordinate has its own index, so a broken one bends the outline instead of moving it
    // as a whole.
    return m.counted(m.list<sensor_outline>(2, [&](std::size_t i) {
        auto const x0 = static_cast<std::int16_t>(i * 960);
        return sensor_outline{corner_point{m.small(x0, 0), m.small(0, 1)},
                              corner_point{m.small(static_cast<std::int16_t>(x0 + 960), 2), m.small(0, 3)},
                              corner_point{m.small(static_cast<std::int16_t>(x0 + 960), 4), m.small(1080, 5)},
                              corner_point{m.small(x0, 6), m.small(1080, 7)}};
    }));
}

RegisterField record(Maker const& m, std::size_t i) {
    int const at = static_cast<int>(i);
    // Good addresses lie 4 apart: 0x1000, 0x1004 and 0x1008.
    RegisterField field{m.count(0x1000 + 4 * static_cast<std::uint32_t>(i), at), m.count(5, at + 1), 0, 7, 1};
    // This replaces the whole field and does not wait for its turn, so under kExtreme each record
    // in the list is bad.
    if (m.bad == Bad::kExtreme) field = {kUintMax, kUintMax, 200, 3, 255};  // bits out of order and out of the word
    return field;
}

template <>
std::optional<reglist> make(Maker const& m) {
    return m.list<RegisterField>(3, [&](std::size_t i) { return record(m, i); });
}

template <>
std::optional<pxu_reglist> make(Maker const& m) {
    // Same records as above, but behind a count and a pointer, so this form can also arrive with a
    // count and no elements.
    return m.counted(m.list<RegisterField>(3, [&](std::size_t i) { return record(m, i); }));
}

template <>
std::optional<table> make(Maker const& m) {
    switch (m.bad) {
        // Sizes from 1 to 79 in steps of 13, changing with each frame and repeating after seven.
        case Bad::kShortTable: return m.rig.new_table(static_cast<std::uint32_t>(1 + m.frame % 7 * 13));
        // Both forms of a null pointer: one that admits to being empty and one that claims 65536.
        // kNullArray below claims the full good size instead.
        case Bad::kNullTable: return table{m.odd() ? 0U : 65536U, nullptr};
        case Bad::kNullArray: return table{m.good_table.size, nullptr};
        case Bad::kZero: return m.rig.new_table(0);
        default: return m.good_table;
    }
}

template <>
std::optional<sequence_tnf> make(Maker const& m) {
    return sequence_tnf{m.integer(1, 0), m.integer(2, 1), m.integer(3, 2), m.integer(4, 3)};
}

template <>
std::optional<datatype_af_registers> make(Maker const& m) {
    datatype_af_registers settings;
    for (std::size_t i = 0; i < settings.values.size(); ++i) settings.values[i] = m.integer(10, static_cast<int>(i));
    for (std::size_t i = 0; i < settings.lists.size(); ++i) {
        // The index is i + j, so neighbouring lists are broken at different places.
        settings.lists[i] = m.list<std::int32_t>(4, [&](std::size_t j) { return m.integer(3, int(i + j)); });
    }
    return settings;
}

using Feeder = void (*)(Maker const&, std::string const& port);

// Pairs a datatype's name with a function that makes and feeds its value. The lambda captures
// nothing, so it converts to a plain function pointer. make() has no general definition, so
// listing a type without its own values here does not build.
template <class T>
std::pair<std::string_view const, Feeder> feeder() {
    return {kDatatype<T>, [](Maker const& m, std::string const& port) {
                // Missing data is a matter of the port and not of the type, so it is dealt with
                // here and make() is never asked for it.
                if (m.bad == Bad::kNoData) {
                    m.rig.withdraw(port);
                } else if (std::optional<T> const value = make<T>(m)) {
                    m.rig.feed(port, *value);
                }
            }};
}

// Looks up the feeder by the datatype name that a port reports. The map is built on the first call
// and shared by the tests; an input whose type is not in it fails the sweep, so a new datatype has
// to be added here.
std::map<std::string_view, Feeder> const& feeders() {
    static std::map<std::string_view, Feeder> const all{
        feeder<bool>(),
        feeder<int>(),
        feeder<float>(),
        feeder<std::string>(),
        feeder<workpackage_id>(),
        feeder<frame_timestamp>(),
        feeder<floatvec_type>(),
        feeder<floatvec>(),
        feeder<intvec>(),
        feeder<sensor_exposure>(),
        feeder<sensor_exposure_array>(),
        feeder<exp_curve>(),
        feeder<f_number_range>(),
        feeder<f_number>(),
        feeder<sensor_raw_properties>(),
        feeder<noise_properties>(),
        feeder<weber_curve>(),
        feeder<snr_raw>(),
        feeder<snr_rgb>(),
        feeder<awb_gains>(),
        feeder<ca_data>(),
        feeder<defog_map>(),
        feeder<histogram>(),
        feeder<block_stat>(),
        feeder<af_grid>(),
        feeder<weight_map>(),
        feeder<motion_stat>(),
        feeder<bounding_box>(),
        feeder<trfm_coord_stat>(),
        feeder<reglist>(),
        feeder<pxu_reglist>(),
        feeder<table>(),
        feeder<sequence_tnf>(),
        feeder<datatype_af_registers>(),
    };
    return all;
}

// Whether a published value holds a NaN. Infinity is a value here: "no limit", for one.

bool nan(float value) { return std::isnan(value); }
// Takes whole lists as well as temporary arrays of fields; such an array lives until the end of
// the expression that calls this.
bool nan(std::span<float const> values) {
    return std::ranges::any_of(values, [](float v) { return std::isnan(v); });
}

// Only declared, like make(): a type put into nan_checks() without its own test does not build.
template <class T>
bool holds_nan(T const& value);

template <>
bool holds_nan(float const& value) {
    return nan(value);
}
template <>
bool holds_nan(floatvec_type const& value) {
    return nan(value);
}
template <>
bool holds_nan(sensor_exposure const& value) {
    return nan(value.time) || nan(value.gain);
}
template <>
bool holds_nan(sensor_exposure_array const& value) {
    return std::ranges::any_of(value.span(), [](sensor_exposure const& e) { return holds_nan(e); });
}
template <>
bool holds_nan(exp_curve const& value) {
    return nan(value.times) || nan(value.gains) || nan(value.flicker_frequency);
}
template <>
bool holds_nan(exposure_info const& value) {
    return nan(std::array{value.min_exposure_time, value.max_exposure_time, value.frame_time, value.min_gain,
                          value.max_gain, value.sensor_max_gain, value.flicker_frequency});
}
template <>
bool holds_nan(f_number const& value) {
    return nan(value.value);
}
template <>
bool holds_nan(awb_gains const& value) {
    return nan(std::array{value.r, value.g, value.b});
}
template <>
bool holds_nan(sensor_raw_properties const& value) {
    // The integer field of the record cannot hold a NaN and is left out.
    return nan(std::array{value.conversion_factor, value.read_noise, value.prnu, value.dsnu, value.black_level});
}
template <>
bool holds_nan(noise_properties const& value) {
    noise_blend const& blend = value.blend;
    return nan(std::array{blend.start, blend.stop, blend.start_weight, blend.stop_weight}) ||
           std::ranges::any_of(value.noise_data.span(), [](noise_data const& d) {
               return nan(std::array{d.conversion_factor, d.read_noise, d.prnu, d.dsnu, d.black_level, d.r_gain,
                                     d.g_gain, d.b_gain, d.global_gain, d.merge_gain});
           });
}
template <>
bool holds_nan(weber_curve const& value) {
    return nan(value.x) || nan(value.y);
}
template <>
bool holds_nan(defog_map const& value) {
    return nan(value.x) || nan(value.y);
}
template <>
bool holds_nan(snr_raw const& value) {
    return nan(value.signal) || nan(value.fpn) || nan(value.temporal);
}
template <>
bool holds_nan(snr_rgb const& value) {
    // Pointers to the three channels spare a copy of their lists.
    return std::ranges::any_of(std::array{&value.r, &value.g, &value.b}, [](snr_curve const* curve) {
        return nan(curve->signal) || nan(curve->fpn) || nan(curve->temporal);
    });
}
template <>
bool holds_nan(bounding_box const& value) {
    return std::ranges::any_of(value.span(), [](object_box const& box) { return nan(box); });
}

using NanCheck = bool (*)(void const*);

// An output hands its data over as void, so the cast is right only when the port's datatype is T.
// Looking the check up by the same kDatatype<T> name is what ties the two together.
template <class T>
std::pair<std::string_view const, NanCheck> nan_check() {
    return {kDatatype<T>, [](void const* value) { return holds_nan(*static_cast<T const*>(value)); }};
}

/// The output types that carry floats.
std::map<std::string_view, NanCheck> const& nan_checks() {
    // An output type missing from this map is skipped by recovery() without a failure, so a new
    // type that can hold a NaN has to be added by hand.
    static std::map<std::string_view, NanCheck> const all{
        nan_check<float>(),
        nan_check<floatvec_type>(),
        nan_check<sensor_exposure>(),
        nan_check<exp_curve>(),
        nan_check<sensor_exposure_array>(),
        nan_check<exposure_info>(),
        nan_check<f_number>(),
        nan_check<awb_gains>(),
        nan_check<sensor_raw_properties>(),
        nan_check<noise_properties>(),
        nan_check<weber_curve>(),
        nan_check<defog_map>(),
        nan_check<snr_raw>(),
        nan_check<snr_rgb>(),
        nan_check<bounding_box>(),
    };
    return all;
}

/// Errors that a block raises on purpose while running, each for input that it cannot work with. The message is
/// matched at its start, since some end in a number.
struct AllowedError {
    std::string_view type;
    std::string_view message;
    std::string_view reason;
};

constexpr std::string_view kUnequalCurve = "Time and gain vectors in exposure curve must be of same length.";

constexpr AllowedError kAllowedErrors[] = {
    {"SingleExposureActuator", kUnequalCurve, "a curve of unequal lists is refused before anything changes"},
    {"DualExposureActuator", kUnequalCurve, "as above"},
    {"DOLExposureActuator", kUnequalCurve, "as above"},
    {"SimultaneousExposureActuator", kUnequalCurve, "as above"},
    {"AEExpCurveMotionComp", kUnequalCurve, "as above"},
    {"AEWdrAnalyzer", "No histogram stored", "the exposure factor has no cost without a cumulative histogram"},
};

bool allowed(std::string const& type, std::string_view message) {
    return std::ranges::any_of(kAllowedErrors, [&](AllowedError const& error) {
        // The type must match exactly, so the same message from another block still fails. An
        // empty message would be the start of any text and so allow every error, which is why it
        // is refused.
        return error.type == type && !error.message.empty() && message.starts_with(error.message);
    });
}

/// Drives one block through bad input, pass after pass, and fails on any error that it may not raise.
class Sweep {
public:
    // The good table is made once, with size 1 << 20, and given to the table inputs on each pass.
    // The rig is kept by reference and must outlive the sweep.
    Sweep(std::string type, BlockRig& rig) : type_(std::move(type)), rig_(rig), good_table_(rig.new_table(1 << 20)) {}

    /// One pass: every input gets a value that `bad_of` chooses for it, then the block runs.
    template <class Choice>
    void pass(Choice bad_of, std::string const& what) {
        // The inputs are asked for anew on each pass, so a block that has been given another
        // configuration is fed by the ports it has now.
        for (auto const& port : rig_.block().get_inports_info()) {
            auto const found = feeders().find(port.datatype);
            // A failed assertion leaves this pass only: the block does not run and the frame does
            // not advance, but the caller's loop goes on.
            ASSERT_NE(found, feeders().end()) << type_ << '.' << port.name << ": no values for " << port.datatype;
            // bad_of is called once for each port. The mixed passes rely on that, since their
            // choice moves on to the next kind with each call.
            found->second(Maker{rig_, port.name, bad_of(port.name), frame_, good_table_}, port.name);
        }
        // Counted before the run, so a pass in which the block throws still uses up its frame and
        // the next one gets new values.
        ++frame_;
        run(what);
    }

    void passes(int count, Bad bad, std::string const& what) {
        for (int i = 0; i < count; ++i) pass([bad](std::string const&) { return bad; }, what);
    }

    /// Passes of good input, after which nothing that the block publishes may hold a NaN: a bad value must not have
    /// stayed in its state.
    void recovery(int count, std::string const& what) {
        for (int i = 0; i < count; ++i) {
            // One pass at a time, so that the outputs are looked at after each. Even the first
            // good pass after bad input has to come out without a NaN.
            passes(1, Bad::kGood, what);
            for (auto const& port : rig_.block().get_outports_info()) {
                auto const check = nan_checks().find(port.datatype);
                void const* value = rig_.block().get_outport(port.name)->get_data();
                // An output that was not published in this run may still hold a value from an
                // earlier, bad pass, so it is not judged.
                if (check == nan_checks().end() || !rig_.published(port.name) || !value) continue;
                EXPECT_FALSE(check->second(value)) << type_ << '.' << port.name << " published a NaN on " << what;
            }
        }
    }

    // Runs the block and turns an error that is not allowed into a test failure instead of letting
    // it out, so the remaining kinds are still tried on the same block.
    void run(std::string const& what) {
        try {
            rig_.run();
            for (auto const& port : rig_.block().get_outports_info())
                if (rig_.published(port.name)) {
                    // Counts the run once, however many outputs it published, under the label of
                    // the pass.
                    ++published_[what];
                    break;
                }
        } catch (std::exception const& error) {
            // The error is caught by reference, so typeid names the type that was really thrown.
            EXPECT_TRUE(allowed(type_, error.what()))
                << type_ << " threw " << typeid(error).name() << " \"" << error.what() << "\" on " << what;
        } catch (...) {
            ADD_FAILURE() << type_ << " threw something that is not a std::exception on " << what;
        }
    }

    // With COVER set in the environment, prints for each label how many runs published something.
    // For example, [NaN]=6 means that six passes labelled NaN gave output; a label without an
    // entry means the block stayed silent there, so little was tested.
    ~Sweep() {
        std::string line = "COVER " + type_ + ":";
        for (auto& [k, v] : published_) line += " [" + k + "]=" + std::to_string(v);
        if (getenv("COVER")) printf("%s\n", line.c_str());
    }
    std::map<std::string, int> published_;

private:
    std::string type_;
    BlockRig& rig_;
    table good_table_;
    // Never set back, so good times and ids keep rising from one kind to the next, with a gap
    // where bad passes lay between.
    int frame_ = 0;
};

/// Storage consumers find their producer by id; the sweep gives them one.
std::optional<std::string> producer_of(std::string const& type) {
    // The order matters: a name ending in StoreRetrieve also ends in Retrieve, and the first match
    // ends the search, so the longer ending has to come first.
    for (auto const& [consumer, producer] :
         {std::pair{"StoreRetrieve", ""}, {"Retrieve", "Store"}, {"FifoOut", "FifoIn"}}) {
        if (type.ends_with(consumer)) {
            if (!*producer) return std::nullopt;
            // The part before the ending is kept: a type named XFifoOut would get XFifoIn.
            return type.substr(0, type.size() - std::string_view(consumer).size()) + producer;
        }
    }
    return std::nullopt;
}

/// A block type, and a configuration over that of cameras/tuning.json that gives it another set of ports.
struct Form {
    std::string type;
    BlockConfiguration overrides;
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    std::string name;

    // GoogleTest finds this by the argument's type and prints the name instead of the whole form.
    friend void PrintTo(Form const& form, std::ostream* out) { *out << form.name; }
};

/// Every registered type as tuned, and the forms for more than one exposure or sensor of those that have them.
std::vector<Form> forms() {
    std::vector<Form> const others{
        {"AFRegisterConfig", {{"num_exposures", 2}}, "AFRegisterConfig_TwoExposures"},
        {"DigitalGain",
         {{"nbr_exposures", 2},
          {"swap_exposures", false},
          {"extra_gain_limit_long", 2.0},
          {"extra_gain_limit_short", 4.0}},
         "DigitalGain_TwoExposures"},
        {"NoiseFilter", {{"nbr_exposures", 2}}, "NoiseFilter_TwoExposures"},
        {"SNRAtMedian", {{"nbr_exposures", 2}}, "SNRAtMedian_TwoExposures"},
        {"RegMerge", {{"nbr_inputs", 5}}, "RegMerge_FiveInputs"},
        {"StitchWB", {{"nbr_sensors", 4}}, "StitchWB_FourSensors"},
        {"StitchWBAnalyzer", {{"nbr_sensors", 4}}, "StitchWBAnalyzer_FourSensors"},
    };
    // Taken from the registry, so a newly registered block is swept without a change here.
    std::vector<std::string> const& types = library_registry().types();
    std::vector<Form> all;
    all.reserve(types.size() + others.size());
    for (std::string const& type : types) all.push_back({type, {}, type});
    // A special form is kept only if its type is registered in this build; otherwise its rig could
    // not be made.
    std::ranges::copy_if(others, std::back_inserter(all),
                         [&](Form const& form) { return std::ranges::count(types, form.type) > 0; });
    return all;
}

/// The block's configuration, with a producer made for it where it needs one.
class Subject {
public:
    // Starts from the tuned settings and lays the form's overrides on top, so a key given in both
    // takes the form's value.
    explicit Subject(Form const& form) : config(default_tuning(form.type)) {
        config += form.overrides;
        if (auto const producer_type = producer_of(form.type)) {
            producer.emplace(*producer_type, BlockConfiguration{}, "producer");
            // The consumer finds its producer by this number, so the producer has to exist and
            // report its id before a consumer is created from the configuration.
            config.set("block_id", producer->block().setup({}).getInt("block_id"));
        }
    }

    // A member, so that the producer lives as long as the subject. The tests declare the subject
    // before their rigs, which therefore end first.
    std::optional<BlockRig> producer;
    BlockConfiguration config;
};

class BadInput : public testing::TestWithParam<Form> {};

TEST_P(BadInput, NeitherCrashesNorThrowsUnlessOnPurpose) {
    std::string const& type = GetParam().type;
    Subject const subject(GetParam());
    // The rig comes before the sweep because the sweep refers to it, also in its destructor.
    BlockRig rig = BlockRig::with_configuration(type, subject.config);
    Sweep sweep(type, rig);

    // The good passes come first, so a block that publishes a NaN on its own is reported under
    // this label and not blamed on bad input.
    sweep.recovery(kPassesPerKind, "good input");
    for (Bad const bad : kAllBad) {
        sweep.passes(kPassesPerKind, bad, name_of(bad));
        // The same block goes through the whole list, so what one kind leaves in its state is
        // still there for the good passes and then for the next kind.
        sweep.recovery(2, std::string("good input after ") + name_of(bad));
    }

    // Every input broken in its own way, the ways changing from pass to pass.
    std::size_t turn = 0;
    for (int i = 0; i < 2 * kPassesPerKind; ++i) {
        // The turn moves on with each input and not with each pass. A block with three inputs gets
        // no data, NaN and infinity on the first pass, then zero, negative and extreme on the
        // second.
        sweep.pass([&](std::string const&) { return kAllBad[turn++ % std::size(kAllBad)]; }, "mixed bad input");
    }
    sweep.recovery(2, "good input after mixed bad input");

    // One input broken at a time, all kinds in turn, the others good.
    for (auto const& port : rig.block().get_inports_info()) {
        for (Bad const bad : kAllBad) {
            // The label joins port and kind, so a failure names the one input that was bad.
            sweep.pass([&](std::string const& name) { return name == port.name ? bad : Bad::kGood; },
                       port.name + ' ' + name_of(bad));
        }
    }
}

// A counted array whose count is above 0 but whose pointer is null must read as no data, whichever block reads it.

template <class T>
bool dangles(CountedArray<T> const& array) {
    return array.count > 0 && !array.data;
}

using DanglingCheck = bool (*)(void const*);

// An unchecked cast: the caller must have matched the datatype name first, as the map below does
// by its keys.
template <class T>
T const& as(void const* value) {
    return *static_cast<T const*>(value);
}

/// The datatypes that hold a counted array, each with the test for a count without elements.
std::map<std::string_view, DanglingCheck> const& dangling_checks() {
    static std::map<std::string_view, DanglingCheck> const all{
        {kDatatype<histogram>, [](void const* v) { return dangles(as<histogram>(v).bins); }},
        {kDatatype<block_stat>, [](void const* v) { return dangles(as<block_stat>(v).words); }},
        {kDatatype<af_grid>, [](void const* v) { return dangles(as<af_grid>(v).cells); }},
        {kDatatype<noise_properties>, [](void const* v) { return dangles(as<noise_properties>(v).noise_data); }},
        {kDatatype<sensor_exposure_array>, [](void const* v) { return dangles(as<sensor_exposure_array>(v)); }},
        {kDatatype<pxu_reglist>, [](void const* v) { return dangles(as<pxu_reglist>(v)); }},
        {kDatatype<motion_stat>, [](void const* v) { return dangles(as<motion_stat>(v)); }},
        {kDatatype<bounding_box>, [](void const* v) { return dangles(as<bounding_box>(v)); }},
        {kDatatype<trfm_coord_stat>, [](void const* v) { return dangles(as<trfm_coord_stat>(v)); }},
        {kDatatype<table>, [](void const* v) { return as<table>(v).size > 0 && !as<table>(v).data; }},
    };
    return all;
}

/// What a reader of the output finds after a run. A value with a dangling array is no data; numbers are spelt out.
std::string seen_on(BlockRig const& rig, Vestra::PortInfo const& port) {
    // Tested before the data is read, because an output keeps its older value and that would pass
    // for a result of this run.
    if (!rig.published(port.name)) return "nothing new";
    void const* value = rig.block().get_outport(port.name)->get_data();
    auto const check = dangling_checks().find(port.datatype);
    // A null pointer and a count without elements give the same text, so the twins may differ in
    // which of the two they publish.
    if (!value || (check != dangling_checks().end() && check->second(value))) return "no data";

    std::ostringstream text;
    // Nine significant digits tell any two floats apart, so equal text means equal numbers. A NaN
    // also matches itself as text, which it would not as a number.
    text.precision(9);
    if (port.datatype == kDatatype<float>) {
        text << *static_cast<float const*>(value);
    } else if (port.datatype == kDatatype<floatvec_type>) {
        for (float const v : *static_cast<floatvec_type const*>(value)) text << v << ' ';
    } else {
        // For other types only the presence of a value is compared, not its contents.
        text << "a value";
    }
    return text.str();
}

/// Two twins of one block: one gets the dangling arrays, the other no data in their place.
class Twins {
public:
    explicit Twins(Subject const& subject, std::string const& type)
        : with_nulls_(BlockRig::with_configuration(type, subject.config, "with_nulls")),
          without_data_(BlockRig::with_configuration(type, subject.config, "without_data")) {
        // Both twins have the same type and configuration and so the same ports; asking one is
        // enough.
        for (auto const& port : with_nulls_.block().get_inports_info()) {
            if (dangling_checks().contains(port.datatype)) counted_.push_back(port.name);
        }
    }

    std::vector<std::string> const& counted() const { return counted_; }

    /// Every input good but those in `nulled`; then both run, and each output must read the same in both.
    void pass(std::vector<std::string> const& nulled, std::string const& what) {
        // Both are fed with the same frame, so their good inputs are alike and only the nulled
        // ones differ. The frame moves on after the second feed for that reason.
        feed(with_nulls_, nulled, Bad::kNullArray);
        feed(without_data_, nulled, Bad::kNoData);
        ++frame_;
        for (BlockRig* rig : {&with_nulls_, &without_data_}) {
            // Each twin has its own try, so both run even if the first throws. The list of allowed
            // errors does not apply here: an exception is a failure.
            try {
                rig->run();
            } catch (std::exception const& error) {
                ADD_FAILURE() << rig->block().get_name() << " threw \"" << error.what() << "\" on " << what;
            }
        }
        for (auto const& port : with_nulls_.block().get_outports_info()) {
            EXPECT_EQ(seen_on(with_nulls_, port), seen_on(without_data_, port)) << port.name << " on " << what;
        }
    }

private:
    void feed(BlockRig& rig, std::vector<std::string> const& nulled, Bad bad) {
        table const good_table = rig.new_table(1 << 20);
        for (auto const& port : rig.block().get_inports_info()) {
            Bad const how = std::ranges::count(nulled, port.name) > 0 ? bad : Bad::kGood;
            // at() throws for a datatype without a feeder, and as this lies outside the try in
            // pass(), it ends the test.
            feeders().at(port.datatype)(Maker{rig, port.name, how, frame_, good_table}, port.name);
        }
    }

    BlockRig with_nulls_;
    BlockRig without_data_;
    std::vector<std::string> counted_;
    int frame_ = 0;
};

TEST(NullCountedArray, ReadsAsNoDataInEveryBlock) {
    for (Form const& form : forms()) {
        SCOPED_TRACE(form.name);
        Subject const subject(form);
        if (subject.producer) continue;  // a storage consumer: no counted arrays, and its producer takes one only
        Twins twins(subject, form.type);
        if (twins.counted().empty()) continue;

        // With nothing nulled the twins must already agree; if they do not, the cause is not the
        // null array.
        for (int i = 0; i < kConfigurationPasses; ++i) twins.pass({}, "good input");
        for (std::string const& port : twins.counted()) {
            for (int i = 0; i < kConfigurationPasses; ++i) twins.pass({port}, "a null " + port);
            // The good pass afterwards shows whether the null left something behind in one twin
            // that missing data did not leave in the other.
            twins.pass({}, "good input after a null " + port);
        }
        for (int i = 0; i < kConfigurationPasses; ++i) twins.pass(twins.counted(), "every counted input null");
    }
}

/// The ways of spoiling one key: missing, and for its type emptied, cut short, zero, negative or NaN.
std::vector<std::pair<std::string, BlockConfiguration>> spoilt(BlockConfiguration const& config) {
    // Each variant is a full copy of the configuration with one key changed, paired with a label
    // for messages. A number gives four variants, a bool or a one-key removal only the missing
    // one, and a list of four doubles six: missing, empty, cut short, and filled with 0, -1 or
    // NaN.
    std::vector<std::pair<std::string, BlockConfiguration>> variants;
    auto const add = [&](std::string const& key, std::string const& how, BlockConfiguration::Value value) {
        BlockConfiguration changed = config;
        changed.set(key, std::move(value));
        variants.emplace_back(key + ' ' + how, std::move(changed));
    };
    for (BlockConfiguration::Entry const& entry : config.entries()) {
        std::string const& key = entry.key;
        BlockConfiguration without = config;
        without.erase(key);
        variants.emplace_back(key + " missing", std::move(without));

        // The branch is picked by the type the entry holds, so a key is spoilt within its own type
        // and the reader's type check alone does not stop the value.
        std::visit(
            [&]<class T>(T const& held) {
                if constexpr (std::is_same_v<T, double>) {
                    add(key, "zero", 0.0);
                    // At least 1 in size: 0.25 becomes -1 and 40 becomes -40. A held value that is
                    // already negative keeps its sign.
                    add(key, "negative", -std::max(1.0, std::abs(held)));
                    add(key, "NaN", std::nan(""));
                } else if constexpr (std::is_same_v<T, std::string>) {
                    add(key, "empty", "");
                } else if constexpr (!std::is_same_v<T, bool>) {
                    add(key, "empty", T{});
                    // Half the length, rounded down, so five elements become two. A single element
                    // would be cut to none, which the line above already covers.
                    if (held.size() > 1) add(key, "cut short", T(held.begin(), held.begin() + held.size() / 2));
                    if constexpr (std::is_same_v<T, std::vector<double>>) {
                        for (auto const& [how, number] :
                             {std::pair{"zero", 0.0}, {"negative", -1.0}, {"NaN", std::nan("")}}) {
                            // The length is kept, so a check on the number of elements passes and
                            // the values themselves are put to use. The parentheses matter: with
                            // braces this would be a list of two numbers.
                            add(key, std::string("all ") + how, T(held.size(), number));
                        }
                    }
                }
            },
            entry.value.held);
    }
    return variants;
}

class BadConfiguration : public testing::TestWithParam<Form> {};

TEST_P(BadConfiguration, IsRefusedOrRunsWithoutCrashing) {
    std::string const& type = GetParam().type;
    Subject const subject(GetParam());
    // One block is reconfigured through the whole loop, while the rig inside the loop is new for
    // each variant. The two show different paths: a bad start, and a bad change to a block that
    // already has state.
    BlockRig healthy = BlockRig::with_configuration(type, subject.config, "healthy");
    Sweep healthy_sweep(type, healthy);
    auto const good = [](std::string const&) { return Bad::kGood; };

    for (auto const& [what, config] : spoilt(subject.config)) {
        try {
            BlockRig rig = BlockRig::with_configuration(type, config);
            Sweep sweep(type, rig);
            // These are plain passes without the NaN check, since a NaN written in the
            // configuration may well reach an output.
            for (int i = 0; i < kConfigurationPasses; ++i) sweep.pass(good, "created with " + what);
            // Spoilt settings and bad input together. An error raised while running is caught
            // inside the sweep and still judged there, so the catch below does not hide it.
            sweep.passes(1, Bad::kNaN, "NaN input, created with " + what);
        } catch (std::exception const&) {
            // refused when created: the block never existed
        }

        try {
            healthy.replace_configuration(config);
        } catch (std::exception const&) {
            // refused: the block goes on as it was
        }
        // Runs in either case: on the new settings if they were taken, on the earlier ones if they
        // were refused.
        for (int i = 0; i < kConfigurationPasses; ++i) healthy_sweep.pass(good, "reconfigured with " + what);
        try {
            // Back to the tuned settings before the next variant, so each spoilt key is tried from
            // the same configuration. This must always be accepted, as the block was created with
            // it.
            healthy.replace_configuration(subject.config);
        } catch (std::exception const& error) {
            ADD_FAILURE() << type << " refused its own tuning after " << what << ": " << error.what();
        }
        // Here the NaN check applies again: one good pass on the tuned settings has to be free of
        // what the spoilt ones brought in.
        healthy_sweep.recovery(1, "its own tuning after " + what);
    }
}

std::string test_name(testing::TestParamInfo<Form> const& info) { return info.param.name; }

// Each form becomes a test of its own, so a failure names its form and a single one can be run
// with a filter.
INSTANTIATE_TEST_SUITE_P(EveryType, BadInput, testing::ValuesIn(forms()), test_name);
INSTANTIATE_TEST_SUITE_P(EveryType, BadConfiguration, testing::ValuesIn(forms()), test_name);

}  // namespace
