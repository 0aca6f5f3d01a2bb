/*
 * Turns the tuning and a measured SNR into one register list for the sharpening unit. The
 * configuration is parsed into a Tuning when the block is built or reconfigured, and wrong list
 * lengths are logged there. A run with an SNR and a complete tuning empties the list, writes the
 * strength, the settings, three weight curves and the fixed coefficients, and publishes the
 * result. The SNR reaches just two fields, the filter weight and the first high-pass gain. The
 * completeness test must come before the writers, because they index the lists unchecked.
 */
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/debug_announcement.h"
#include "runtime/logging.h"
#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/registrars.h"

namespace {

constexpr std::size_t kHighPassGains = 4;
constexpr std::size_t kCurveKnots = 3;
constexpr std::size_t kCurveValues = 5;  // at the knots and at both ends

/// Weighs the sharpening by some property of the pixel.
struct WeightCurve {
    // The name is a key prefix: luma_weight reads luma_weight_en, luma_weight_x and luma_weight_y.
    WeightCurve(Vestra::BlockConfiguration const& config, std::string const& name)
        : en(config.getInt(name + "_en")),
          knots(config.getIntVector(name + "_x")),
          values(config.getIntVector(name + "_y")) {}

    // Longer lists pass, because write_weight_curve reads the first three knots and the first five
    // values and ignores the rest.
    bool is_complete() const { return knots.size() >= kCurveKnots && values.size() >= kCurveValues; }

    int en;
    std::vector<int> knots;
    std::vector<int> values;
};

/// A weight that follows the SNR.
struct SnrControl {
    SnrControl(Vestra::BlockConfiguration const& config, std::string const& name)
        : snrs(config.getFloatVector(name + "_snr")), weights(config.getFloatVector(name + "_weight")) {}

    float at(float snr) const { return AlgoHelpers::interp(snr, snrs, weights); }

    std::vector<float> snrs;  ///< dB
    std::vector<float> weights;
};

// Logs any difference, whereas is_complete objects only to short lists. Five high-pass gains are
// logged and the first four are used; three are logged and keep process from publishing.
void check_size(char const* key, std::size_t size, std::size_t wanted) {
    if (size != wanted) Vestra::ilog(2) << key << " size: " << size << " != " << wanted << std::endl;
}

// These lists have no prescribed length. They only have to match each other, with one weight for
// each SNR.
void check_sizes(char const* name, SnrControl const& control) {
    if (control.snrs.size() == control.weights.size()) return;
    Vestra::ilog(2) << name << "_snr size: " << control.snrs.size() << " != " << name
                    << "_weight size: " << control.weights.size() << std::endl;
}

struct Tuning {
    explicit Tuning(Vestra::BlockConfiguration const& config)
        : en(config.getInt("en")),
          impact(config.getFloat("impact")),
          bandpass(config.getInt("bandpass_en") > 0),
          hp_gain(config.getFloatVector("hp_gain")),
          edge_weight_en(config.getInt("edge_weight_en")),
          edge_weight_pregain(config.getFloat("edge_weight_pregain")),
          luma_weight(config, "luma_weight"),
          hp_weight(config, "hp_weight"),
          clamp_en(config.getInt("clamp_en")),
          clamp_lo(config.getInt("clamp_lo")),
          clamp_hi(config.getInt("clamp_hi")),
          iir_en(config.getInt("hp_iir_en")),
          iir_converge_en(config.getInt("hp_iir_converge_en")),
          iir_diff_offset(config.getInt("hp_iir_diff_offs")),
          iir_diff_gain(config.getFloat("hp_iir_diff_gain")),
          iir_min_alpha(config.getInt("hp_iir_min_alpha")),
          gain_factor(config, "ctrl_gain_map"),
          filter_weight(config, "ctrl_poi_flt") {
        // Checking in the constructor logs a bad configuration once when it is loaded, instead of
        // on every run.
        check_size("hp_gain", hp_gain.size(), kHighPassGains);
        check_size("luma_weight_x", luma_weight.knots.size(), kCurveKnots);
        check_size("luma_weight_y", luma_weight.values.size(), kCurveValues);
        check_size("hp_weight_x", hp_weight.knots.size(), kCurveKnots);
        check_size("hp_weight_y", hp_weight.values.size(), kCurveValues);
        check_sizes("ctrl_gain_map", gain_factor);
        check_sizes("ctrl_poi_flt", filter_weight);
    }

    /// Whether there is a value for every field. Lists of the wrong length are only logged.
    bool is_complete() const {
        // Covers the lists that the writers index directly. The SNR controls go to interp as whole
        // lists and are not part of this test.
        return hp_gain.size() >= kHighPassGains && luma_weight.is_complete() && hp_weight.is_complete();
    }

    int en;
    float impact;  ///< 0..1
    // True for any setting above 0. It decides three register bits, not one; see write_settings.
    bool bandpass;
    std::vector<float> hp_gain;
    int edge_weight_en;
    float edge_weight_pregain;
    WeightCurve luma_weight;
    WeightCurve hp_weight;
    int clamp_en;
    int clamp_lo;  ///< 0..64
    int clamp_hi;  ///< 0..64
    int iir_en;
    int iir_converge_en;
    int iir_diff_offset;
    float iir_diff_gain;
    int iir_min_alpha;       ///< 0..256
    SnrControl gain_factor;  ///< on the first high-pass gain only
    SnrControl filter_weight;
};

// Register 0x900b0 is filled from three places: write_strength, write_settings and kCoefficients.
// Together they cover bits 0 to 25 without overlap, so a new field there has to start at bit 26 or
// later.
constexpr Field kEnable{0x900b0, 0, 0};
constexpr Field kImpact{0x900b0, 6, 12};
constexpr Field kFilterWeight{0x900b0, 13, 19};
constexpr Field kBandpassEnable{0x900b0, 23, 23};
// The first gain sits in the lowest byte and the other three run from the top byte down, so bit
// positions do not rise with the index.
constexpr Field kHighPassGain[kHighPassGains]{{0x900a8, 0, 7}, {0x900a8, 24, 31}, {0x900a8, 16, 23}, {0x900a8, 8, 15}};
constexpr Field kEdgeWeightPregain{0x90060, 0, 9};
constexpr Field kEdgeWeightEnable{0x90060, 10, 10};
constexpr Field kLumaWeightEnable{0x90060, 11, 11};
constexpr Field kHighPassWeightEnable{0x90060, 12, 12};
constexpr Field kClampEnable{0x900a0, 0, 0};
constexpr Field kClampLo{0x900a0, 1, 7};
constexpr Field kClampHi{0x900a0, 8, 14};
constexpr Field kIirEnable{0x900b0, 24, 24};
constexpr Field kIirConvergeEnable{0x900b0, 25, 25};
constexpr Field kIirDiffOffset{0x90068, 0, 6};
constexpr Field kIirDiffGain{0x90068, 7, 18};
constexpr Field kIirMinAlpha{0x90068, 19, 27};

// The first of the three registers of each weight curve.
constexpr std::uint32_t kEdgeWeightCurve = 0x90048;
constexpr std::uint32_t kHighPassWeightCurve = 0x90070;
constexpr std::uint32_t kLumaWeightCurve = 0x90088;

// The first value belongs to the low end, the next three to the knots and the last to the high
// end. Here the weight is 0 at 8, 32 at 32 and 64 at 64, and stays at 64 for the high end.
constexpr std::array<int, kCurveKnots> kEdgeWeightKnots{8, 32, 64};
constexpr std::array<int, kCurveValues> kEdgeWeightValues{0, 0, 32, 64, 64};

// clang-format off
/// Three sets of ten filter coefficients, from the widest filter to the narrowest.
constexpr FieldValue kCoefficients[] = {
    {{0x900b0, 22, 22}, 0},
    {{0x90030, 24, 31}, 127}, {{0x90030, 16, 23}, 124}, {{0x90030, 8, 15}, 117}, {{0x90030, 0, 7}, 106},
    {{0x90038, 0, 7}, 122}, {{0x90038, 8, 15}, 114}, {{0x90038, 16, 23}, 103}, {{0x90038, 24, 31}, 108},
    {{0x90040, 0, 7}, 97}, {{0x90040, 8, 15}, 88},

    {{0x900b0, 21, 21}, 0},
    {{0x90018, 24, 31}, 127}, {{0x90018, 16, 23}, 112}, {{0x90018, 8, 15}, 77}, {{0x90018, 0, 7}, 41},
    {{0x90020, 0, 7}, 98}, {{0x90020, 8, 15}, 67}, {{0x90020, 16, 23}, 36}, {{0x90020, 24, 31}, 46},
    {{0x90028, 0, 7}, 25}, {{0x90028, 8, 15}, 13},

    {{0x900b0, 20, 20}, 0},
    {{0x90000, 24, 31}, 127}, {{0x90000, 16, 23}, 77}, {{0x90000, 8, 15}, 17}, {{0x90000, 0, 7}, 1},
    {{0x90008, 0, 7}, 47}, {{0x90008, 8, 15}, 10}, {{0x90008, 16, 23}, 1}, {{0x90008, 24, 31}, 2},
    {{0x90010, 0, 7}, 0}, {{0x90010, 8, 15}, 0},
};
// clang-format on

void write_strength(RegisterList& registers, Tuning const& tuning, float snr) {
    // Both weights are fixed point with 64 for 1.0, so 0.5 becomes 32. Their 7-bit fields could
    // hold up to 127, hence the explicit limit of 64.
    registers.add_rounded(kImpact, tuning.impact * 64, 64);
    registers.add_rounded(kFilterWeight, tuning.filter_weight.at(snr) * 64, 64);
    // Gains are in steps of 1/32. A gain of 1.5 with an SNR factor of 0.5 gives 1.5 * 32 * 0.5 =
    // 24, while the same gain in one of the other three places gives 48 at every SNR. The 8-bit
    // fields end at 255, just below a gain of 8.
    registers.add_rounded(kHighPassGain[0], tuning.hp_gain[0] * 32.0 * tuning.gain_factor.at(snr));
    for (std::size_t i = 1; i < kHighPassGains; ++i) registers.add_rounded(kHighPassGain[i], tuning.hp_gain[i] * 32);
}

void write_settings(RegisterList& registers, Tuning const& tuning) {
    registers.add_limited(kEnable, tuning.en);
    registers.add_limited(kEdgeWeightEnable, tuning.edge_weight_en);
    registers.add_limited(kLumaWeightEnable, tuning.luma_weight.en);
    registers.add_limited(kHighPassWeightEnable, tuning.hp_weight.en);

    registers.add_limited(kClampEnable, tuning.clamp_en);
    // The 7-bit fields reach 127, so the range of 0 to 64 has to be enforced here: a setting of
    // 100 is written as 64.
    registers.add(kClampLo, AlgoHelpers::clip(tuning.clamp_lo, 0, 64));
    registers.add(kClampHi, AlgoHelpers::clip(tuning.clamp_hi, 0, 64));

    registers.add_limited(kIirEnable, tuning.iir_en);
    registers.add_limited(kIirConvergeEnable, tuning.iir_converge_en);
    registers.add_limited(kIirDiffOffset, tuning.iir_diff_offset);
    // In steps of 1/16, so 1.5 becomes 24.
    registers.add_rounded(kIirDiffGain, tuning.iir_diff_gain * 16);
    // The top value of 256 is why this field has nine bits. They could hold 511, so the clip sets
    // the real limit.
    registers.add(kIirMinAlpha, AlgoHelpers::clip(tuning.iir_min_alpha, 0, 256));

    // The bandpass choice goes to bits 23 and 5, and its inverse to bit 1, so these three lines
    // must change together. With the bandpass on, bits 1 to 5 are 0, 0, 0, 0, 1; with it off they
    // are 1, 0, 0, 0, 0.
    registers.add(kBandpassEnable, tuning.bandpass);
    registers.add({0x900b0, 1, 1}, !tuning.bandpass);
    registers.add({0x900b0, 2, 2}, 0);
    registers.add({0x900b0, 3, 3}, 0);
    registers.add({0x900b0, 4, 4}, 0);
    registers.add({0x900b0, 5, 5}, tuning.bandpass);

    // In steps of 1/32, so 1.0 becomes 32 and the 10-bit field ends just below a pregain of 32.
    registers.add_rounded(kEdgeWeightPregain, tuning.edge_weight_pregain * 32);
}

// A curve takes three registers, 8 apart: the knots, then four 7-bit values, then the fifth value
// alone. For the luma curve these are 0x90088, 0x90090 and 0x90098. The caller must pass at least
// three knots and five values, since the spans are indexed without a check.
void write_weight_curve(RegisterList& registers, std::uint32_t address, std::span<int const> knots,
                        std::span<int const> values) {
    registers.add_limited({address, 0, 7}, knots[0]);
    registers.add_limited({address, 8, 15}, knots[1]);
    registers.add_limited({address, 16, 23}, knots[2]);
    registers.add_limited({address + 8, 0, 6}, values[0]);
    registers.add_limited({address + 8, 7, 13}, values[1]);
    registers.add_limited({address + 8, 14, 20}, values[2]);
    registers.add_limited({address + 8, 21, 27}, values[3]);
    registers.add_limited({address + 16, 0, 6}, values[4]);
}

/// Programs the sharpening unit, with a strength that follows the SNR so that noise is not sharpened.
class Sharpening final : public Vestra::Block {
public:
    Sharpening(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(announced(*this, config)) {}

    // Publishes nothing itself. The new tuning reaches the registers on the next run that gets an
    // SNR.
    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = Tuning(config);
    }

    bool process() override {
        float const* snr = fresh(snr_in_);
        if (!snr) return true;

        static LogThrottle invalid_snr;
        // The throttle is asked only once the SNR has proved invalid, so valid runs do not use it
        // up. Being static, it is shared by all blocks of this class.
        if (!std::isfinite(*snr) && invalid_snr.due()) Vestra::ilog(2) << "Invalid Median SNR: " << *snr << std::endl;
        if (!tuning_.is_complete()) return true;

        // The list keeps its entries between runs, so without this the old ones would be published
        // again ahead of the new.
        registers_.clear();
        write_strength(registers_, tuning_, *snr);
        write_settings(registers_, tuning_);
        // The edge curve is constant; the configuration can only switch it and set its pregain.
        // The other two curves come from the tuning, whose lengths were checked above.
        write_weight_curve(registers_, kEdgeWeightCurve, kEdgeWeightKnots, kEdgeWeightValues);
        write_weight_curve(registers_, kLumaWeightCurve, tuning_.luma_weight.knots, tuning_.luma_weight.values);
        write_weight_curve(registers_, kHighPassWeightCurve, tuning_.hp_weight.knots, tuning_.hp_weight.values);
        registers_.add(kCoefficients);
        registers_.publish(*regs_out_);
        return true;
    }

private:
    Vestra::InPort<float>* snr_in_ = make_inport<float>(*this, "snr_at_median", true);
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");

    Tuning tuning_;
    RegisterList registers_{/*flag=*/1};
};

}  // namespace

void register_sharpening(Vestra::IRegistry* registry) { registry->register_block<Sharpening>("Sharpening"); }
