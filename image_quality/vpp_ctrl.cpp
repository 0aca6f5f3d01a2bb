#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/registrars.h"
#include "runtime/spacing.h"
#include "runtime/user_setting.h"

namespace {

using AlgoHelpers::interp;

/// Every curve of the stage has 8-bit knots over the levels 0 to 256, evenly spread: 0, 16, ..., 256.
constexpr int kKnotCount = 17;
constexpr int kKnotSpacing = 16;
constexpr int kFullScale = 256;
using Curve = std::array<std::uint8_t, kKnotCount>;
using Levels = std::array<float, kKnotCount>;

/// The levels of the knots, as the framework spaces them.
Levels knot_levels() { return fixed_size<kKnotCount>(AlgoHelpers::linspace(0, kFullScale, kKnotCount, true)); }

constexpr Field kChromaCompensation{0x8049c, 31, 31};
constexpr Field kRecoveryMidLevel{0x8049c, 1, 8};
constexpr Field kSharpeningGain{0x804fc, 0, 9};                         // 64 is unity
constexpr Field kColourGains[] = {{0x803ac, 4, 9}, {0x803ac, 10, 15}};  // 16 is unity
constexpr Field kCurvesMode{0x803ac, 2, 3};

// The first knot of each curve; the others follow a word apart.
constexpr Field kRecoveryCurve{0x804a0, 0, 7};
constexpr Field kToneCurve{0x803b8, 0, 7};
constexpr Field kColourCurves[] = {{0x803fc, 0, 7}, {0x80440, 0, 7}};

constexpr FieldValue kSharpeningProgram[] = {
    {{0x804f0, 0, 0}, 1},    {{0x804f0, 25, 31}, 32}, {{0x804f0, 2, 2}, 0},   {{0x804f0, 3, 9}, 44},
    {{0x804f0, 10, 16}, 44}, {{0x804fc, 10, 16}, 64}, {{0x804f0, 17, 17}, 1}, {{0x804f0, 18, 24}, 1},
    {{0x804f4, 0, 4}, 31},   {{0x804f4, 5, 9}, 19},   {{0x804f4, 10, 14}, 4}, {{0x804f4, 15, 19}, 11},
    {{0x804f4, 20, 24}, 3},  {{0x804f4, 25, 29}, 1},
};

std::vector<float> const kSettingRange{0, 100};
std::vector<float> const kRecoverySlopes{0, -1};

float recovery_slope(int setting) { return interp(static_cast<float>(setting), kSettingRange, kRecoverySlopes); }

/// Samples a function of the level.
Curve sample(Levels const& levels, auto const& function) {
    Curve curve{};
    for (int i = 0; i < kKnotCount; ++i) curve[i] = round_cast<std::uint8_t>(function(levels[i]));
    return curve;
}

/// Two lines through the mid level. The highlight line begins at the knot of the mid level's sixteenth, the last that
/// is not above it.
Curve recovery_curve(Levels const& levels, int mid_level, float shadow_slope, float highlight_slope) {
    auto const mid = static_cast<float>(mid_level);
    int const highlight_start = mid_level / kKnotSpacing;
    Curve curve{};
    for (int i = 0; i < kKnotCount; ++i) {
        float const slope = i < highlight_start ? shadow_slope : highlight_slope;
        curve[i] = round_cast<std::uint8_t>(mid * (1 - slope) + slope * levels[i]);
    }
    return curve;
}

/// The levels themselves, truncated.
Curve identity_curve(Levels const& levels) {
    Curve curve{};
    for (int i = 0; i < kKnotCount; ++i) curve[i] = saturate_cast<std::uint8_t>(levels[i]);
    return curve;
}

/// Scales colour around the neutral level 128. A gain above 1 flattens both ends instead of clipping.
Curve colour_curve(Levels const& levels, float gain) {
    if (gain < 1) {
        std::vector<float> const ends{0, 256};
        std::vector<float> const scaled{128 - 128 * gain, 128 + 128 * gain};
        return sample(levels, [&](float level) { return interp(level, ends, scaled); });
    }
    double const inset = 64 * (1 - 1.0 / gain);
    std::vector<float> const turns{0.0f, static_cast<float>(64 + inset), static_cast<float>(192 - inset), 256.0f};
    std::vector<float> const flattened{0, 64, 192, 256};
    return sample(levels, [&](float level) { return interp(level, turns, flattened); });
}

/// The tone curve is drawn through a point at every level, 0 to 256, and the knots sample it straight between points.
constexpr int kTonePoints = kFullScale + 1;

/// The points 0, `step`, ..., 256 `step`.
std::vector<float> tone_levels(float step) {
    std::vector<float> levels(kTonePoints);
    for (int j = 0; j < kTonePoints; ++j) levels[j] = static_cast<float>(j) * step;
    return levels;
}

struct TonePoints {
    std::vector<float> levels = tone_levels(1.0f / kFullScale);  ///< 0 to 1
    std::vector<float> values = levels;                          ///< 0 to 1 while drawn, then 0 to 256
    std::vector<float> scaled_levels = tone_levels(1);
};

/// A line of slope `contrast` through mid grey. A positive `brightness` raises its bottom end, and a negative one
/// lowers its top end.
Curve tone_curve(Levels const& knots, TonePoints& points, float contrast, float brightness) {
    std::vector<float> const& x = points.levels;
    std::vector<float>& y = points.values;
    double const offset = 0.5 - 0.5 * contrast;
    for (int j = 0; j < kTonePoints; ++j) y[j] = static_cast<float>(contrast * x[j] + offset);

    if (brightness < 0) {
        // The line turns about the first point that is not black, so that what was black stays black.
        auto const black =
            std::min<std::size_t>(std::ranges::count_if(y, [](float value) { return value <= 0; }), kTonePoints - 1);
        float const slope = (brightness + y.back() - y[black]) / (x.back() - x[black]);
        float const bottom = contrast < 1 ? y.front() : y[black] - slope * x[black];
        for (std::size_t j = 0; j < y.size(); ++j) y[j] = contrast >= 1 && j < black ? 0 : bottom + slope * x[j];
    } else {
        double const bottom = brightness + offset;
        double const slope = (y.back() - bottom) / x.back();
        for (int j = 0; j < kTonePoints; ++j) y[j] = static_cast<float>(bottom + slope * x[j]);
    }

    for (float& value : y) value = AlgoHelpers::clipf(value, 0, 1) * kFullScale;
    return sample(knots, [&](float level) { return interp(level, points.scaled_levels, y); });
}

/// Turns the user's picture settings into the program of the picture-control stage.
class VPPCtrl final : public Vestra::Block {
public:
    VPPCtrl(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(config), levels_(knot_levels()) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = Tuning(config);
    }

    bool process() override {
        latch(sharpness_in_, sharpness_);
        latch(colour_level_in_, colour_level_);
        latch(contrast_in_, contrast_);
        latch(brightness_in_, brightness_);
        latch(shadow_recovery_in_, shadow_recovery_);
        latch(highlight_recovery_in_, highlight_recovery_);

        registers_.clear();
        registers_.add({0x8049c, 25, 30}, 16);
        registers_.add(kChromaCompensation, tuning_.chroma_comp_en);
        add_recovery();
        add_sharpening();
        add_colour();
        add_tone();
        registers_.publish(*regs_out_);
        return true;
    }

private:
    struct Tuning {
        explicit Tuning(Vestra::BlockConfiguration const& config)
            : chroma_comp_en(AlgoHelpers::clip(config.getInt("chroma_comp_en"), 0, 1)),
              cm_mid(AlgoHelpers::clip(config.getInt("cm_mid"), 0, 255)),
              curves_mode(AlgoHelpers::clip(config.getInt("curves_mode"), 0, 3)) {}

        /// Otherwise the gains carry the colour level, and the colour curves the tone curve.
        bool curves_carry_colour() const { return curves_mode != 0; }

        int chroma_comp_en;
        int cm_mid;  ///< the level between shadows and highlights
        int curves_mode;
    };

    void add_recovery() {
        registers_.add(kRecoveryMidLevel, tuning_.cm_mid);
        registers_.add({0x8049c, 9, 16}, 255);
        Curve const curve = recovery_curve(levels_, tuning_.cm_mid, recovery_slope(shadow_recovery_),
                                           recovery_slope(highlight_recovery_));
        for (int i = 0; i < kKnotCount; ++i) registers_.add(kRecoveryCurve.in_bank(i, 4), curve[i]);
    }

    void add_sharpening() {
        registers_.add_rounded(kSharpeningGain, 64 * from_setting(sharpness_, 0, 1, 3));
        registers_.add(kSharpeningProgram);
    }

    void add_colour() {
        float const gain = from_setting(colour_level_, 0, 1, 2);
        if (tuning_.curves_carry_colour()) {
            add_colour_curves(colour_curve(levels_, gain));
            add_colour_gains(1);
        } else {
            add_colour_gains(gain);
            add_colour_curves(identity_curve(levels_));  // the tone curve overwrites them later in the list
        }
    }

    void add_tone() {
        Curve const curve = tone_curve(levels_, tone_points_, from_setting(contrast_, 0.5f, 1, 2),
                                       from_setting(brightness_, -0.45f, 0, 0.45f));
        for (int i = 0; i < kKnotCount; ++i) {
            registers_.add(kToneCurve.in_bank(i, 4), curve[i]);
            if (!tuning_.curves_carry_colour()) add_colour_knot(i, curve[i]);
        }
        registers_.add({0x803ac, 1, 1}, 1);
        registers_.add(kCurvesMode, tuning_.curves_mode);
    }

    void add_colour_gains(float gain) {
        for (Field field : kColourGains) registers_.add_rounded(field, 16 * gain);
    }

    void add_colour_curves(Curve const& curve) {
        for (int i = 0; i < kKnotCount; ++i) add_colour_knot(i, curve[i]);
    }

    void add_colour_knot(int index, std::uint8_t value) {
        for (Field first : kColourCurves) registers_.add(first.in_bank(index, 4), value);
    }

    Vestra::InPort<int>* sharpness_in_ = make_inport<int>(*this, "KIVEL_SHARPNESS", true);
    Vestra::InPort<int>* colour_level_in_ = make_inport<int>(*this, "KIVEL_COLORLEVEL", true);
    Vestra::InPort<int>* contrast_in_ = make_inport<int>(*this, "KIVEL_CONTRAST", true);
    Vestra::InPort<int>* brightness_in_ = make_inport<int>(*this, "KIVEL_BRIGHTNESS", true);
    Vestra::InPort<int>* shadow_recovery_in_ = make_inport<int>(*this, "KIVEL_SHADOW_RECOVERY", true);
    Vestra::InPort<int>* highlight_recovery_in_ = make_inport<int>(*this, "KIVEL_HIGHLIGHT_RECOVERY", true);
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");

    Tuning tuning_;
    Levels levels_;  ///< of the knots
    TonePoints tone_points_;
    int sharpness_ = 50;
    int colour_level_ = 50;
    int contrast_ = 50;
    int brightness_ = 50;
    int shadow_recovery_ = 0;
    int highlight_recovery_ = 0;
    RegisterList registers_{/*flag=*/2};
};

}  // namespace

void register_vpp_ctrl(Vestra::IRegistry* registry) { registry->register_block<VPPCtrl>("VPPCtrl"); }
