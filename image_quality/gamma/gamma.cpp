#include "image_quality/gamma/gamma.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "runtime/debug_announcement.h"
#include "runtime/registrars.h"

namespace {

constexpr Field kEnable{0x82688, 0, 0};
constexpr FieldValue kFixedControls[] = {{{0x82688, 1, 1}, 1}};
constexpr Field kOffset{0x82688, 2, 14};
constexpr Field kGain{0x82688, 15, 23};
constexpr Field kKnotPosition{0x82690, 0, 11};
constexpr Field kKnotValue{0x82690, 12, 19};
constexpr std::uint32_t kKnotStride = 4;

constexpr std::uint32_t kMaxOffset = 200;
constexpr float kInputTop = 4095;
constexpr float kOutputTop = 255;
constexpr float kSnrHalfTime = 1;  // seconds

/// The sRGB function is a straight line up to here, so it needs no knot below.
constexpr float kSrgbToe = 0.0031308f;

float srgb(float level) {
    return static_cast<float>(level <= kSrgbToe ? level * 12.92 : 1.055 * std::pow(level, 0.416666657f) - 0.055);
}

void set_identity(defog_map& map) {
    map.x = {0, 1};
    map.y = {0, 1};
}

bool is_well_formed(defog_map const& map) {
    return !map.x.empty() && map.x.size() == map.y.size() && all_finite(map.x) && all_finite(map.y);
}

/// The inputs between a map's flat start and its flat end. No knot is spent outside them.
struct WorkingRange {
    float low;
    float high;

    float toe() const { return std::min(low + kSrgbToe, high); }

    /// Whether knots can be spaced geometrically over it. The map of an all-white picture has no range at all.
    bool has_room() const { return low < high && toe() > 0; }
};

WorkingRange working_range(defog_map const& map) {
    std::size_t first = 0;
    while (first + 1 < map.y.size() && map.y[first + 1] == map.y.front()) ++first;
    std::size_t last = map.y.size() - 1;
    while (last > 0 && map.y[last - 1] == map.y.back()) --last;
    return {map.x[first], map.x[last]};
}

}  // namespace

Gamma::Tuning::Tuning(Vestra::BlockConfiguration const& config)
    : enable(config.getInt("en")),
      exponent(config.getFloat("gamma_exp")),
      srgb(config.getInt("sRGB") != 0),
      offsets(config.getFloatVector("offset_offs")),
      offset_snrs(config.getFloatVector("offset_snrs")) {}

Gamma::Gamma(std::string name, Vestra::BlockConfiguration const& config)
    : Block(std::move(name), config), tuning_(announced(*this, config)) {
    set_identity(key_points_);
}

void Gamma::reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) {
    tuning_ = Tuning(config);
}

bool Gamma::process() {
    if (float const* snr = fresh(snr_in_); snr && std::isfinite(*snr)) snr_ = *snr;
    if (defog_map const* map = fresh(defog_map_in_); map && is_well_formed(*map)) {
        key_points_ = *map;
        if (!working_range(key_points_).has_room()) set_identity(key_points_);
    }

    frame_timestamp const* frame = fresh(frame_time_in_);
    if (!frame) return true;

    smoothed_snr_ = low_pass(smoothed_snr_, snr_, timer_.get_alpha(kSnrHalfTime));
    push_gamma_registers(compute_curve());
    registers_.publish(*regs_out_);
    tick(timer_, *frame);  // last, so the filter goes by the time step of the frame before
    return true;
}

/// The start of the range, geometric steps from the toe to its end, and the end once more.
Gamma::Knots Gamma::place_knots(float low, float high) {
    WorkingRange const range{low, high};
    std::vector<float> const& steps =
        knot_steps_.logspace(std::log10(range.toe()), std::log10(range.high), kKnots - 2, 10);
    Knots positions{range.low};
    std::ranges::copy(steps, positions.begin() + 1);
    positions.back() = steps.back();
    return positions;
}

Gamma::Curve Gamma::compute_curve() {
    WorkingRange const range = working_range(key_points_);
    Curve curve{place_knots(range.low, range.high), {}};
    knot_inputs_.assign(curve.positions.begin(), curve.positions.end() - 1);
    AlgoHelpers::interp(knot_inputs_, key_points_.x, key_points_.y, defogged_, /*extrapolate=*/false);
    std::ranges::transform(defogged_, curve.values.begin(), [this](float level) {
        return tuning_.srgb ? srgb(level) : std::pow(level, tuning_.exponent);
    });
    curve.values.back() = 1;
    return curve;
}

void Gamma::push_gamma_registers(Curve const& curve) {
    float const offset = AlgoHelpers::interp(smoothed_snr_, tuning_.offset_snrs, tuning_.offsets);
    float const gain = kInputTop / (offset + kInputTop);

    registers_.clear();
    registers_.add_limited(kEnable, tuning_.enable);
    registers_.add(kFixedControls);
    registers_.add_rounded(kOffset, offset, kMaxOffset);
    registers_.add_rounded(kGain, 0.5 + gain * 128.0);  // unity gives 129, and the tunings are made for that
    for (std::size_t i = 0; i < kKnots; ++i) {
        registers_.add_rounded(kKnotPosition.in_bank(i, kKnotStride), curve.positions[i] * kInputTop);
        registers_.add_rounded(kKnotValue.in_bank(i, kKnotStride), curve.values[i] * kOutputTop);
    }
}

void register_gamma(Vestra::IRegistry* registry) { registry->register_block<Gamma>("Gamma"); }
