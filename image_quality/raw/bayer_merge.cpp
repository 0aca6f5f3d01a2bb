#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "image_quality/raw/raw_input.h"
#include "runtime/debug_announcement.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/exposure.h"
#include "vestra/log.h"

namespace {

using namespace raw_input;
using AlgoHelpers::clipf;

constexpr FieldValue kMergeSetup[] = {{kMergeMode, 1}, {{0x82014, 16, 18}, 2}, {{0x82004, 5, 7}, 2}};

constexpr Field kExposureFactor{0x90008, 6, 28};
constexpr float kUnityFactor = 1024;
constexpr FieldValue kUnusedFactors[] = {{{0x9000c, 6, 28}, 0}, {{0x90010, 6, 28}, 0}};

// The merge curve has four knees, each a level of the long exposure and a weight.
constexpr std::size_t kKnees = 4;
constexpr std::uint32_t kTopLevel = 0xfff;
constexpr std::uint32_t kFullWeight = 128;
constexpr std::uint32_t kHalfWeight = 64;

constexpr Field knee_level(std::size_t knee) { return Field{0x90020, 0, 11}.in_bank(knee, 4); }
constexpr Field knee_weight(std::size_t knee) { return Field{0x90020, 12, 19}.in_bank(knee, 4); }

struct Tuning {
    explicit Tuning(Vestra::BlockConfiguration const& config)
        : merge_point(clipf(config.getFloat("merge_point"), 0, 1)),
          merge_width(clipf(config.getFloat("merge_width"), 0, 1)),
          wb_comp_enable(AlgoHelpers::clip(config.getInt("wb_comp_enable"), 0, 1)),
          floors(config),
          blend{merge_point - merge_width, merge_point, 0, 1, wb_comp_enable} {
        if (config.getInt("fuzz_blend_enable") == 0) return;
        blend.start = merge_point - clipf(config.getFloat("fuzz_blend_width"), 0, 1);
        blend.start_weight = clipf(config.getFloat("fuzz_blend_start_weight"), 0, 1);
        blend.stop_weight = clipf(config.getFloat("fuzz_blend_stop_weight"), blend.start_weight, 1);
    }

    float merge_point;  ///< where the hardware's zone ends, as a fraction of the long exposure's white level
    float merge_width;
    int wb_comp_enable;
    NoiseFloors floors;
    noise_blend blend;  ///< the zone that the noise model sees, which can be made softer than the hardware's
};

/// The levels above black of both exposures, and the factor that makes their ranges meet.
struct Ranges {
    float of_short;
    float of_long;
    float factor;  ///< can be below 1
};

/// The hardware has one black level for both exposures: the long one's. Nothing if no factor can be formed.
std::optional<Ranges> ranges_of(sensor_raw_properties const& short_raw, sensor_raw_properties const& long_raw,
                                float exposure_factor) {
    float const of_short = static_cast<float>(short_raw.white_level) - long_raw.black_level;
    float const of_long = static_cast<float>(long_raw.white_level) - long_raw.black_level;
    float const factor = of_long * exposure_factor / of_short;
    if (of_short <= 0 || !std::isfinite(factor)) return std::nullopt;
    return Ranges{of_short, of_long, factor};
}

/// Programs the merge of a short and a long exposure, and publishes the noise model of the pair. The variants differ
/// only in what they do while the short exposure is discarded.
class BayerMerge : public Vestra::Block {
public:
    BayerMerge(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(announced(*this, config)) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = Tuning(config);
    }

    bool process() override {
        sensor_raw_properties const* short_raw = raw_short_in_->data();
        sensor_raw_properties const* long_raw = raw_long_in_->data();
        float const* exposure_factor = exposure_factor_in_->data();
        if (!short_raw || !long_raw || !exposure_factor) return true;
        if (bool const* discard = discard_short_in_->data()) discard_short_ = *discard;

        std::optional<Ranges> const ranges = ranges_of(*short_raw, *long_raw, *exposure_factor);
        if (!ranges) return true;
        if (ranges->factor <= 0.95) Vestra::ilog(4) << "WARNING: EF was less than 1.0: ef = " << ranges->factor;
        float const merge_gain = std::max(ranges->factor, 1.0f);

        // The short exposure's maximum follows the factor even below 1.
        auto const short_max = saturate_cast<std::int32_t>(ranges->of_short * ranges->factor);
        short_record() = noise_record(*short_raw, tuning_.floors, short_max, merge_gain);
        long_record() = noise_record(*long_raw, tuning_.floors, saturate_cast<std::int32_t>(ranges->of_long), 1);

        registers_.clear();
        add_common_registers(black_code(*long_raw), merge_gain);
        if (discard_short_) {
            program_variant_registers(registers_);
        } else {
            stat_from_short_ = !stat_from_short_;
            add_merge_zone(static_cast<float>(long_raw->white_level), ranges->of_long);
            add_statistics_source(black_code(*long_raw), (stat_from_short_ ? short_raw : long_raw)->white_level);
        }

        stat_from_short_out_->publish(stat_from_short_ && !discard_short_);
        noise_out_->publish({discard_short_ ? no_blend(tuning_.wb_comp_enable) : tuning_.blend,
                             CountedArray<noise_data>::of(records_), kLong});
        registers_.publish(*regs_out_);
        return true;
    }

protected:
    /// Appends the registers for a discarded short exposure, and adapts the noise records to match.
    virtual void program_variant_registers(RegisterList& registers) = 0;

    /// The same weight at every level, and statistics from 0 to `white`.
    static void add_flat_merge(RegisterList& registers, std::uint32_t weight, std::uint32_t gain, std::int32_t white) {
        for (std::size_t knee = 0; knee < kKnees; ++knee) {
            registers.add(knee_level(knee), kTopLevel);
            registers.add(knee_weight(knee), weight);
        }
        registers.add(kGain, gain);
        registers.add(table_input(kBlackPoint), 0);
        registers.add(table_input(kWhitePoint), white);
        registers.add(kStatisticsSource, 1);
    }

    noise_data& short_record() { return records_[kShort]; }
    noise_data& long_record() { return records_[kLong]; }

    void scale_read_noise(float factor) {
        for (noise_data& record : records_) record.read_noise *= factor;
    }

private:
    static constexpr int kShort = 0;
    static constexpr int kLong = 1;

    void add_common_registers(std::uint16_t black, float merge_gain) {
        registers_.add(kMergeSetup);
        add_black_level(registers_, black);
        registers_.add(kExposureFactor, round_cast<std::uint32_t>(merge_gain * kUnityFactor));  // not limited
        registers_.add(kUnusedFactors);
        registers_.add(kFixedSetup);
        add_unused_table_points(registers_);
        registers_.add(table_output(kBlackPoint), 0);
        registers_.add(table_output(kWhitePoint), kWhiteOutput);
    }

    void add_merge_zone(float long_white, float long_range) {
        auto const start = round_cast<std::uint32_t>((tuning_.merge_point - tuning_.merge_width) * long_white);
        auto const stop = std::min(round_cast<std::uint32_t>(tuning_.merge_point * long_white),
                                   saturate_cast<std::uint32_t>(long_range));

        // The levels are limited to the sensor's range, not to their fields.
        registers_.add(knee_level(0), stop == 0 ? start : std::min(start, stop - 1));
        registers_.add(knee_level(1), stop);
        registers_.add(knee_level(2), kTopLevel);
        registers_.add(knee_level(3), kTopLevel);
        for (std::size_t knee = 0; knee < kKnees; ++knee) {
            registers_.add(knee_weight(knee), knee == 0 ? kFullWeight : 0);
        }
        registers_.add(kGain, kUnityGain);
    }

    void add_statistics_source(std::uint16_t black, std::int32_t white) {
        registers_.add(table_input(kBlackPoint), black);
        registers_.add(table_input(kWhitePoint), saturate_cast<std::uint32_t>(white));
        registers_.add(kStatisticsSource, stat_from_short_ ? 3 : 2);
    }

    Vestra::InPort<sensor_raw_properties>* raw_short_in_ =
        make_inport<sensor_raw_properties>(*this, "raw_properties_short_in", true);
    Vestra::InPort<sensor_raw_properties>* raw_long_in_ =
        make_inport<sensor_raw_properties>(*this, "raw_properties_long_in", true);
    Vestra::InPort<float>* exposure_factor_in_ = make_inport<float>(*this, "exposure_factor_in", true);
    Vestra::InPort<bool>* discard_short_in_ = make_inport<bool>(*this, "discard_short_in", true);
    Vestra::OutPort<noise_properties>* noise_out_ = make_outport<noise_properties>(*this, "noise_properties_out");
    Vestra::OutPort<bool>* stat_from_short_out_ = make_outport<bool>(*this, "stat_from_short_out");
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");

    Tuning tuning_;
    bool discard_short_ = false;
    bool stat_from_short_ = false;  ///< the statistics take turns between the exposures, on merging runs only
    RegisterList registers_{/*flag=*/0};
    std::array<noise_data, 2> records_{};  ///< of the published model
};

class BayerMergeDual final : public BayerMerge {
public:
    using BayerMerge::BayerMerge;

private:
    void program_variant_registers(RegisterList& registers) override {
        auto const divided = [](std::int32_t level, float divisor) {
            return round_cast<std::int32_t>(static_cast<float>(level) / divisor);
        };

        if (std::optional<float> const ratio = small_time_ratio()) {
            short_record().max_value = divided(short_record().max_value, 1 + *ratio);
            // From the short exposure's new maximum, not from the long one's own.
            long_record().max_value = divided(short_record().max_value, 1 + *ratio);
            add_flat_merge(registers, kFullWeight, kUnityGain, short_record().max_value);
        } else {
            scale_read_noise(1.4142135f);  // two readouts are summed
            add_flat_merge(registers, kHalfWeight, 2 * kUnityGain, divided(short_record().max_value, 2));
        }
    }

    /// The short exposure's time over the long one's, if it is known and at most a quarter.
    std::optional<float> small_time_ratio() const {
        sensor_exposure const* short_exposure = exposure_short_in_->data();
        sensor_exposure const* long_exposure = exposure_long_in_->data();
        if (!short_exposure || !long_exposure) return std::nullopt;
        float const ratio = short_exposure->time / long_exposure->time;
        return ratio >= 0 && ratio <= 0.25f ? std::optional(ratio) : std::nullopt;
    }

    Vestra::InPort<sensor_exposure>* exposure_short_in_ =
        make_inport<sensor_exposure>(*this, "sensor_exposure_short_in", true);
    Vestra::InPort<sensor_exposure>* exposure_long_in_ =
        make_inport<sensor_exposure>(*this, "sensor_exposure_long_in", true);
};

class BayerMergeDOL final : public BayerMerge {
public:
    using BayerMerge::BayerMerge;

private:
    void program_variant_registers(RegisterList& registers) override {
        add_flat_merge(registers, kFullWeight, kUnityGain, short_record().max_value);
    }
};

class BayerMergeSimultaneous final : public BayerMerge {
public:
    using BayerMerge::BayerMerge;

private:
    void program_variant_registers(RegisterList& registers) override {
        add_flat_merge(registers, kHalfWeight, kUnityGain, short_record().max_value);
        scale_read_noise(0.70710677f);  // two readouts are averaged
    }
};

}  // namespace

void register_bayer_merge(Vestra::IRegistry* registry) {
    registry->register_block<BayerMergeDual>("BayerMergeDual");
    registry->register_block<BayerMergeDOL>("BayerMergeDOL");
    registry->register_block<BayerMergeSimultaneous>("BayerMergeSimultaneous");
}
