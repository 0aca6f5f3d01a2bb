#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "color/correction/color_lut_blend.h"
#include "color/correction/color_lut_file.h"
#include "runtime/debug_announcement.h"
#include "runtime/logging.h"
#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/registrars.h"
#include "runtime/table_queue.h"

namespace {

/// A colour-correction matrix, row by row. The configuration has them on a scale of 1, the hardware of `kCcmScale`.
using Ccm = std::array<float, 9>;

constexpr float kCcmScale = 64;
constexpr Ccm kIdentityCcm{1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr Ccm kGreyCcm{19, 37, 8, 19, 37, 8, 19, 37, 8};  ///< luma in every channel, on `kCcmScale`

constexpr Field kEnable{0x825d0, 0, 0};
constexpr FieldValue kFixedControl{{0x825d0, 3, 3}, 0};
constexpr Field kLutBypass{0x825d0, 2, 2};
constexpr std::array<Field, 3> kCcmColumns{{{0x825d8, 0, 9}, {0x825d8, 10, 19}, {0x825d8, 20, 29}}};
constexpr std::uint32_t kCcmRowStride = 8;
constexpr std::array<FieldValue, 6> kFixedProgram{{
    {{0x825f0, 0, 9}, 128},
    {{0x825f0, 10, 19}, 128},
    {{0x825f0, 20, 29}, 128},
    {{0x82680, 0, 8}, 256},
    {{0x82678, 0, 11}, 0},
    {{0x82678, 12, 24}, 0},
}};
constexpr Field kLutWeight{0x825f8, 0, 7};  ///< the table's share against the matrix
constexpr std::size_t kLutWeightCount = 16;
constexpr std::uint32_t kLutWeightStride = 4;
constexpr std::uint32_t kFullLutWeight = 128;

/// The two neighbours of a ratio in a list; beyond an end, both are that end.
struct Bracket {
    std::size_t lower;
    std::size_t upper;
    float lower_weight;
};

/// `ratios` must not be empty. It should ascend, but in any order the result stays inside it.
Bracket bracket_rb_ratio(float ratio, std::span<float const> ratios) {
    std::size_t const last = ratios.size() - 1;
    if (!(ratio > ratios.front())) return {0, 0, 0};
    if (!(ratio < ratios.back())) return {last, last, 0};

    auto const above = std::upper_bound(ratios.begin(), ratios.end(), ratio);
    auto const upper = static_cast<std::size_t>(above - ratios.begin());
    float const weight = AlgoHelpers::remap(ratio, ratios[upper - 1], ratios[upper], 1, 0);
    return {upper - 1, upper, std::isnan(weight) ? 0 : weight};  // a neighbour may be infinite
}

/// Mixes two configured matrices and fades the mix toward grey. The result is in whole units of `kCcmScale`.
Ccm blend_ccm(Ccm const& lower, Ccm const& upper, float lower_weight, float colour_weight) {
    Ccm m{};
    for (std::size_t k = 0; k < m.size(); ++k) {
        float const mixed = (1 - lower_weight) * upper[k] + lower_weight * lower[k];
        m[k] = std::round(kGreyCcm[k] * (1 - colour_weight) + kCcmScale * colour_weight * mixed);
    }

    // Grey stays grey only if every row sums to exactly one.
    m[0] = kCcmScale - m[1] - m[2];
    m[4] = kCcmScale - m[3] - m[5];
    m[8] = kCcmScale - m[6] - m[7];
    return m;
}

/// Values at points, under two keys.
struct Curve {
    float at(float x) const { return AlgoHelpers::interp(x, points, values); }

    std::vector<float> points;
    std::vector<float> values;
};

Curve read_curve(Vestra::BlockConfiguration const& config, std::string const& points_key,
                 std::string const& values_key) {
    Curve curve{config.getFloatVector(points_key), config.getFloatVector(values_key)};
    if (curve.points.empty()) {
        throw std::invalid_argument("Invalid configuration: " + points_key + " must have at least one element.");
    }
    if (curve.values.size() != curve.points.size()) {
        throw std::invalid_argument("Invalid configuration: " + values_key + " must have same number of elements as " +
                                    points_key + ".");
    }
    return curve;
}

struct LutTuning {
    explicit LutTuning(Vestra::BlockConfiguration const& config)
        : file(load_color_lut_file(config.getString("filename"))) {
        Curve const local = read_curve(config, "luminance_map", "local_color_weights");
        grid = local_color_weight_grid(local.points, local.values);
        highlight_weight = read_curve(config, "snr_map", "highlight_lut_weights");
    }

    ColorLutFile file;
    std::vector<std::uint8_t> grid;
    Curve highlight_weight;  ///< over the SNR in dB
};

/// Matrices by the ratio of blue to red gain, in the order of the configuration.
struct CcmList {
    std::vector<float> ratios;
    std::vector<Ccm> matrices;
};

/// Each key is "ccms." and its ratio.
CcmList read_ccms(Vestra::BlockConfiguration const& config) {
    constexpr std::string_view kGroup = "ccms";
    CcmList list;
    for (std::string const& key : config.iterate(kGroup)) {
        list.ratios.push_back(std::stof(key.substr(kGroup.size() + 1)));
        std::vector<float> const values = config.getFloatVector(key);
        if (values.size() != Ccm().size()) throw std::invalid_argument("All CCMs must have 9 elements.");
        std::ranges::copy(values, list.matrices.emplace_back().begin());
    }
    return list;
}

/// Programs the colour correction for the light that the white balance has found, as a matrix or as a 3D lookup
/// table. Colour fades to grey as the picture gets noisy.
class ColorCorrection final : public Vestra::Block {
public:
    ColorCorrection(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(announced(*this, config)) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = Tuning(config);
        timer_ = AlgoHelpers::TimestampTimer(tuning_.max_runs_per_second);
    }

    bool process() override {
        buffers_.receive(lut_in_, tuning_.cache_buffers);
        latch(color_enabled_, colour_on_);
        if (!colour_on_) {
            push_ccm_registers(/*enable=*/true, kGreyCcm, std::nullopt);
            return true;
        }
        if (tuning_.lut && buffers_.empty()) return true;

        float const* snr = snr_in_->data();
        if (!snr) return true;
        log_if_invalid(*snr);

        awb_gains const* gains = gains_in_->data();
        frame_timestamp const* frame = fresh(frame_time_in_);
        if (!gains || !frame || !tick(timer_, *frame)) return true;
        log_if_invalid(*gains);

        follow_snr(*snr);
        float const ratio = gains->b / gains->r;
        if (std::isnan(ratio)) return true;

        if (tuning_.lut) {
            correct_by_table(*tuning_.lut, ratio, *snr);
        } else {
            correct_by_matrix(ratio);
        }
        return true;
    }

private:
    struct Tuning {
        explicit Tuning(Vestra::BlockConfiguration const& config);

        bool cache_buffers;
        bool enable;
        float max_runs_per_second;
        float half_time;               ///< of the colour weight, seconds
        Curve colour_weight;           ///< over the SNR in dB
        std::optional<LutTuning> lut;  ///< without it the matrices are used
        CcmList ccms;                  ///< never empty
    };

    static void log_if_invalid(float snr) {
        static LogThrottle throttle;
        if (!std::isfinite(snr) && throttle.due()) {
            Vestra::ilog(2) << "Invalid value of snr_at_median: " << snr << std::endl;
        }
    }

    static void log_if_invalid(awb_gains const& gains) {
        static LogThrottle throttle;
        bool const valid = all_finite({gains.r, gains.b}) && gains.r >= 1 && gains.b >= 1;
        if (!valid && throttle.due()) {
            Vestra::ilog(2) << "Invalid wb gains - awb.b: " << gains.b << " awb.r " << gains.r << std::endl;
        }
    }

    /// An infinite SNR stands for an end of the curve, but NaN says nothing.
    void follow_snr(float snr) {
        if (std::isnan(snr)) return;
        colour_weight_ = low_pass(colour_weight_, tuning_.colour_weight.at(snr), timer_.get_alpha(tuning_.half_time));
    }

    void correct_by_matrix(float ratio) {
        auto const [lower, upper, lower_weight] = bracket_rb_ratio(ratio, tuning_.ccms.ratios);
        auto const& matrices = tuning_.ccms.matrices;
        push_ccm_registers(tuning_.enable, blend_ccm(matrices[lower], matrices[upper], lower_weight, colour_weight_),
                           std::nullopt);
    }

    /// Here the hardware does the fading, between the table and a grey matrix.
    void correct_by_table(LutTuning const& lut, float ratio, float snr) {
        auto const buffer = buffers_.take(kPackedColorLutSize, get_name());
        if (!buffer) return;

        auto const [lower, upper, lower_weight] = bracket_rb_ratio(ratio, lut.file.ratios);
        float const highlight_weight = 1 - AlgoHelpers::clipf(1 - lut.highlight_weight.at(snr), 0, 1);
        blend_color_lut(buffer->bytes().first<kPackedColorLutSize>(),
                        {lut.file.mapping.at(lower), lut.file.mapping.at(upper), lower_weight, highlight_weight},
                        std::span(lut.grid).first<kColorLutNodes>());
        lut_out_->publish(*buffer);
        push_ccm_registers(tuning_.enable, kGreyCcm, colour_weight_);
    }

    /// Without a `lut_weight` the table is bypassed.
    void push_ccm_registers(bool enable, Ccm const& ccm, std::optional<float> lut_weight) {
        registers_.clear();
        registers_.add(kEnable, enable);
        registers_.add(kFixedControl.field, kFixedControl.value);
        registers_.add(kLutBypass, !lut_weight);
        for (std::size_t k = 0; k < ccm.size(); ++k) {
            // Signed, and not masked to the field.
            registers_.add(kCcmColumns[k % 3].in_bank(k / 3, kCcmRowStride), round_cast<std::int32_t>(ccm[k]));
        }
        registers_.add(kFixedProgram);
        for (std::size_t i = 0; i < kLutWeightCount; ++i) {
            registers_.add_rounded(kLutWeight.in_bank(i, kLutWeightStride), lut_weight.value_or(0) * kFullLutWeight,
                                   kFullLutWeight);
        }
        registers_.publish(*regs_out_);
    }

    Vestra::InPort<awb_gains>* gains_in_ = make_inport<awb_gains>(*this, "awb_gains", true);
    Vestra::InPort<float>* snr_in_ = make_inport<float>(*this, "snr_at_median", true);
    Vestra::InPort<table>* lut_in_ = make_inport<table>(*this, "lut_in", true);
    Vestra::InPort<bool>* color_enabled_ = make_inport<bool>(*this, "color_enabled", true);
    Vestra::InPort<frame_timestamp>* frame_time_in_ = make_inport<frame_timestamp>(*this, "frame_time_in", true);
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");
    Vestra::OutPort<table>* lut_out_ = make_outport<table>(*this, "lut_out");

    Tuning tuning_;
    AlgoHelpers::TimestampTimer timer_{tuning_.max_runs_per_second};
    TableQueue buffers_;
    bool colour_on_ = true;
    float colour_weight_ = 1;  ///< 0 is grey
    RegisterList registers_{/*flag=*/1};
};

ColorCorrection::Tuning::Tuning(Vestra::BlockConfiguration const& config)
    : cache_buffers(config.getBool("cache_qtables")), enable(config.getInt("enable") > 0) {
    bool const use_lut = config.getInt("lut_en") > 0 && enable;
    bool const use_unity = config.getBool("debug.use_unity_ccm");
    max_runs_per_second = config.getFloat("max_runs_per_second");
    half_time = config.getFloat("half_time_color_weight");
    colour_weight = read_curve(config, "snr_map", "global_color_weights");
    if (use_lut) lut.emplace(config);

    if (!use_unity) ccms = read_ccms(config);
    if (!ccms.matrices.empty()) return;
    if (!use_unity && enable && !use_lut) {
        Vestra::ilog(2) << "Configured to use CCM, but no CCMs were found. Using unity CCM";
    }
    Vestra::ilog(4) << "Using unity CCM." << std::endl;
    ccms = {{0.5f, 4.0f}, {kIdentityCcm, kIdentityCcm}};
}

}  // namespace

void register_color_correction(Vestra::IRegistry* registry) {
    registry->register_block<ColorCorrection>("ColorCorrection");
}
