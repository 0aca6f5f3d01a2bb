#include <array>
#include <cstdint>
#include <string>

#include "runtime/debug_announcement.h"
#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/registrars.h"
#include "types/picture.h"

namespace {

constexpr Field kEnable{0x94000, 0, 0};
constexpr Field kRedCentreX{0x94008, 0, 14};
constexpr Field kRedCentreY{0x94008, 15, 29};
constexpr Field kBlueCentreX{0x94010, 0, 14};
constexpr Field kBlueCentreY{0x94010, 15, 29};

/// The radial tables: each point a radius and the shift there, for the two corrected channels.
constexpr std::size_t kTablePoints = 17;
constexpr std::uint32_t kTableStride = 4;
constexpr Field kPositions1{0x94018, 0, 13};
constexpr Field kShifts1{0x940a0, 0, 11};
constexpr Field kPositions0{0x94128, 0, 13};
constexpr Field kShifts0{0x941b0, 0, 11};

constexpr float kShiftScale = 128;  ///< seven fractional bits

/// A signed value in a two's-complement field of `bits` bits, limited to its range.
std::uint32_t twos_complement(std::int32_t value, int bits) {
    std::int32_t const high = (1 << (bits - 1)) - 1;
    auto const limited = static_cast<std::uint32_t>(AlgoHelpers::clip(value, -high - 1, high));
    return limited & ((1U << bits) - 1);
}

/// Programs the correction of lateral chromatic aberration: where the red and the blue optical centres lie and, with
/// new lens data, how far each channel is shifted along the radius.
class CAScaler final : public Vestra::Block {
public:
    CAScaler(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(announced(*this, config)) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = Tuning(config);
    }

    bool process() override {
        registers_.clear();
        registers_.add(kEnable, AlgoHelpers::clip(tuning_.en, 0, 1));
        registers_.add(kRedCentreX, centre(tuning_.width, tuning_.offs_oc_rx));
        registers_.add(kRedCentreY, centre(tuning_.height, tuning_.offs_oc_ry));
        registers_.add(kBlueCentreX, centre(tuning_.width, tuning_.offs_oc_bx));
        registers_.add(kBlueCentreY, centre(tuning_.height, tuning_.offs_oc_by));
        if (ca_data const* lens = fresh(ca_data_in_); lens && has_whole_tables(*lens)) add_tables(*lens);
        registers_.publish(*regs_out_);
        return true;
    }

private:
    struct Tuning {
        explicit Tuning(Vestra::BlockConfiguration const& config)
            : width(config.getInt("width")),
              height(config.getInt("height")),
              en(config.getInt("en")),
              offs_oc_rx(config.getFloat("offs_oc_rx")),
              offs_oc_ry(config.getFloat("offs_oc_ry")),
              offs_oc_bx(config.getFloat("offs_oc_bx")),
              offs_oc_by(config.getFloat("offs_oc_by")),
              pixel_pitch(config.getFloat("pixel_pitch")) {}

        std::int32_t width;   ///< pixels
        std::int32_t height;  ///< pixels
        std::int32_t en;
        float offs_oc_rx;  ///< of the optical centre from the picture's centre, pixels
        float offs_oc_ry;
        float offs_oc_bx;
        float offs_oc_by;
        float pixel_pitch;  ///< in units a thousand times those of the lens data (mm for data in µm)
    };

    static std::uint32_t centre(std::int32_t size, float offset) {
        std::int32_t const half = size / 2;  // truncated, as the hardware counts
        return twos_complement(saturate_cast<std::int32_t>(static_cast<float>(half) + offset), 15);
    }

    /// Tables shorter than the hardware's are not sent.
    static bool has_whole_tables(ca_data const& lens) {
        return lens.c0.size() >= kTablePoints && lens.c1.size() >= kTablePoints && lens.c2.size() >= kTablePoints &&
               lens.c3.size() >= kTablePoints;
    }

    void add_tables(ca_data const& lens) {
        float const unit = tuning_.pixel_pitch * 1000;
        auto const shift = [unit](float value) {
            return twos_complement(round_cast<std::int32_t>(value / unit * kShiftScale), 12);
        };
        for (std::size_t k = 0; k < kTablePoints; ++k) {
            registers_.add_rounded(kPositions1.in_bank(k, kTableStride), lens.c1[k] / unit);
            registers_.add(kShifts1.in_bank(k, kTableStride), shift(lens.c3[k]));
            registers_.add_rounded(kPositions0.in_bank(k, kTableStride), lens.c0[k] / unit);
            registers_.add(kShifts0.in_bank(k, kTableStride), shift(lens.c2[k]));
        }
    }

    Vestra::InPort<ca_data>* ca_data_in_ = make_inport<ca_data>(*this, "ca_data_in", true);
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");
    Tuning tuning_;
    RegisterList registers_{/*flag=*/0};
};

}  // namespace

void register_ca_scaler(Vestra::IRegistry* registry) { registry->register_block<CAScaler>("CAScaler"); }
