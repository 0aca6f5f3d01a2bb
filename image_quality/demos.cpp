/*
 * Turns an SNR value and red, green and blue noise curves into a register list for the demosaicing
 * hardware. A run first checks that both inputs hold data and that the curves can be thinned. It
 * then refills the list with the settings, the curves cut to the hardware's knot count and a
 * minimum, and publishes it. The SNR acts through two tables in the tuning: one gives a gain on
 * the noise, the other that minimum. The thinning relies on the earlier check and does not repeat
 * it.
 */
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/debug_announcement.h"
#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/registrars.h"
#include "types/noise.h"
#include "vestra/log.h"

namespace {

using AlgoHelpers::clip;
using AlgoHelpers::clip_vec;
using AlgoHelpers::clipf;

constexpr std::size_t kKnotCount = 13;

constexpr Field kBlackAndWhite{0x8c000, 3, 3};
constexpr Field kEdgeRatioLow{0x8c010, 0, 10};  // 256 is unity
constexpr Field kEdgeRatioHigh{0x8c010, 11, 21};
constexpr Field kFeatureEnable{0x8c008, 0, 0};
constexpr Field kFeatureScaleLow{0x8c008, 1, 5};  // 16 is unity
constexpr Field kFeatureScaleHigh{0x8c008, 6, 12};
constexpr Field kFeatureSigma{0x8c000, 0, 2};
constexpr Field kFeatureMinimum{0x8c008, 23, 30};  // 255 is unity

// Shares one register with kBlackAndWhite and kFeatureSigma. The five fields together cover bits 0
// to 30 without overlap, so widening one would run into its neighbour.
constexpr FieldValue kFixedProgram[] = {{{0x8c000, 20, 30}, 2047}, {{0x8c000, 4, 12}, 64}, {{0x8c000, 13, 19}, 0}};

// The noise model: a bank for each of red, green and blue, in which the knots lie a word apart.
constexpr Field kSignalBanks[] = {{0x8c028, 0, 10}, {0x8c090, 0, 10}, {0x8c0f8, 0, 10}};
constexpr Field kNoiseBanks[] = {{0x8c160, 0, 10}, {0x8c1c8, 0, 10}, {0x8c230, 0, 10}};

/// A noise curve with as many points as the hardware has knots. The storage is reused from run to run.
class ThinnedCurve {
public:
    /// Drops, one at a time, the point whose noise differs least from that of the point before it.
    void assign(snr_curve const& curve) {
        signal_ = curve.signal;
        noise_ = curve.temporal;
        // Needs at least one point, since the size is unsigned and 0 - 1 would wrap around.
        // can_be_thinned() guarantees kKnotCount points or more.
        steps_.resize(noise_.size() - 1);
        for (std::size_t i = 0; i < steps_.size(); ++i) measure_step(i);

        while (noise_.size() > kKnotCount) {
            std::size_t const flattest = AlgoHelpers::get_index_of_smallest(steps_);
            auto const at = static_cast<std::ptrdiff_t>(flattest);
            // Step i joins points i and i + 1, and the later one goes, so the first point of the
            // curve always survives.
            signal_.erase(signal_.begin() + at + 1);
            noise_.erase(noise_.begin() + at + 1);
            steps_.erase(steps_.begin() + at);
            // The step that moved into this place still measures from the dropped point. With
            // noise 1, 2, 2.1, 4 the steps are 1, 0.1, 1.9; dropping 2.1 leaves 1, 1.9, and the
            // last becomes 4 - 2 = 2. Small differences thus add up along a slow ramp instead of
            // being lost. If the last point was dropped, no step follows it.
            if (flattest < steps_.size()) measure_step(flattest);
        }
    }

    float signal(std::size_t knot) const { return signal_[knot]; }
    float noise(std::size_t knot) const { return noise_[knot]; }

private:
    void measure_step(std::size_t i) { steps_[i] = std::abs(noise_[i + 1] - noise_[i]); }

    std::vector<float> signal_;
    std::vector<float> noise_;
    std::vector<float> steps_;  ///< from each point to the next
};

/// Whether all colours have the same number of points, and enough of them.
bool can_be_thinned(snr_rgb const& curves) {
    // Red's signal sets the count that all six vectors must match. Exactly kKnotCount points will
    // do, and assign() then drops none.
    std::size_t const points = curves.r.signal.size();
    auto const complete = [points](snr_curve const& curve) {
        return curve.signal.size() == points && curve.temporal.size() == points;
    };
    return points >= kKnotCount && complete(curves.r) && complete(curves.g) && complete(curves.b);
}

/// Tunes the demosaicing to the noise of the picture, so that it does not take noise for detail.
class Demos final : public Vestra::Block {
public:
    Demos(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(announced(*this, config)) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        // Publishes nothing by itself; the new values reach the registers with the next run that
        // gets past the input checks.
        tuning_ = Tuning(config);
    }

    bool process() override {
        float const* snr = snr_at_median_->data();
        snr_rgb const* curves = snr_in_->data();
        // Without usable inputs the run still returns true, but leaves the register list and the
        // output as they were.
        if (!snr || !curves || !can_be_thinned(*curves)) return true;

        registers_.clear();
        add_settings();
        add_noise_model(*curves, AlgoHelpers::interp(*snr, tuning_.snrs, tuning_.noise_gains));
        // The table's entries are clipped to 0..1, which matches the field's scale: 0.2 gives 51.
        registers_.add_rounded(kFeatureMinimum, 255 * AlgoHelpers::interp(*snr, tuning_.snrs, tuning_.minima));
        registers_.publish(*regs_out_);
        return true;
    }

private:
    struct Tuning {
        explicit Tuning(Vestra::BlockConfiguration const& config)
            : snrs(clip_vec(config.getFloatVector("feature_op_snr_map"), -100, 100)),
              minima(clip_vec(config.getFloatVector("feature_op_min_map"), 0, 1)),
              noise_gains(clip_vec(config.getFloatVector("feature_op_noise_gain_map"), 1, 1000)) {
            if (minima.size() != snrs.size() || noise_gains.size() != snrs.size()) {
                Vestra::ilog(1) << "Missmatch in feature_op_  snr_map, min_map and noise_gain_map lengths."
                                << std::endl;
            }
            bw_mode_en = clip(config.getInt("bw_mode_en"), 0, 1);
            edge_ratio_lo = clipf(config.getFloat("edge_ratio_lo"), 0, 8);
            edge_ratio_hi = clipf(config.getFloat("edge_ratio_hi"), 0, 8);
            feature_op_en = clip(config.getInt("feature_op_en"), 0, 1);
            feature_op_scale_lo = clipf(config.getFloat("feature_op_scale_lo"), 0, 2);
            feature_op_scale_hi = clipf(config.getFloat("feature_op_scale_hi"), 0, 8);
            feature_op_sigma_sel = clip(config.getInt("feature_op_sigma_sel"), 1, 5);
        }

        std::vector<float> snrs;  ///< dB at the median, ascending: the abscissae of the next two
        std::vector<float> minima;
        std::vector<float> noise_gains;
        int bw_mode_en;
        float edge_ratio_lo;
        float edge_ratio_hi;
        int feature_op_en;
        float feature_op_scale_lo;
        float feature_op_scale_hi;
        int feature_op_sigma_sel;
    };

    void add_settings() {
        registers_.add(kBlackAndWhite, tuning_.bw_mode_en);
        // Ratios become fixed point with 8 fractional bits, so 1.5 is written as 384. The feature
        // scales below have 4, so 1.5 there gives 24.
        registers_.add_rounded(kEdgeRatioLow, 256 * tuning_.edge_ratio_lo);
        registers_.add_rounded(kEdgeRatioHigh, 256 * tuning_.edge_ratio_hi);
        registers_.add(kFeatureEnable, tuning_.feature_op_en);
        registers_.add_rounded(kFeatureScaleLow, 16 * tuning_.feature_op_scale_lo);
        registers_.add_rounded(kFeatureScaleHigh, 16 * tuning_.feature_op_scale_hi);
        registers_.add(kFeatureSigma, tuning_.feature_op_sigma_sel);
        registers_.add(kFixedProgram);
    }

    void add_noise_model(snr_rgb const& curves, float noise_gain) {
        // Each colour is thinned by its own noise, so the same knot can lie at a different signal
        // level in each, hence a signal bank per colour.
        thinned_[0].assign(curves.r);
        thinned_[1].assign(curves.g);
        thinned_[2].assign(curves.b);
        for (std::size_t knot = 0; knot < kKnotCount; ++knot) {
            for (std::size_t colour = 0; colour < thinned_.size(); ++colour) {
                ThinnedCurve const& curve = thinned_[colour];
                registers_.add_rounded(kSignalBanks[colour].in_bank(knot, 4), curve.signal(knot));
                // The gain applies to the noise alone, not to the signal level. Applying it after
                // the thinning does not affect which points are kept, as a common positive factor
                // would scale all steps alike.
                registers_.add_rounded(kNoiseBanks[colour].in_bank(knot, 4), noise_gain * curve.noise(knot));
            }
        }
    }

    Vestra::InPort<float>* snr_at_median_ = make_inport<float>(*this, "snr_at_median", true);
    Vestra::InPort<snr_rgb>* snr_in_ = make_inport<snr_rgb>(*this, "snr_in", true);
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");

    Tuning tuning_;
    std::array<ThinnedCurve, 3> thinned_;  ///< red, green, blue
    RegisterList registers_{/*flag=*/0};
};

}  // namespace

void register_demos(Vestra::IRegistry* registry) { registry->register_block<Demos>("Demos"); }
