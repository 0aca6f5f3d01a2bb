/*
 * Turns the black and white levels of a single exposure into integer codes, then derives a
 * register list and a noise record from those same codes and publishes both. A run without sensor
 * data publishes nothing. The configuration contributes only the noise floors, so a
 * reconfiguration shows in the next noise record and leaves the register values unchanged.
 */
#include <string>

#include "image_quality/raw/raw_input.h"
#include "runtime/debug_announcement.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"

namespace {

using namespace raw_input;

/// For a camera with one exposure: programs the black-level subtraction and publishes the sensor's noise model.
class BlackLevel final : public Vestra::Block {
public:
    BlackLevel(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), floors_(announced(*this, config)) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        floors_ = NoiseFloors(config);
    }

    bool process() override {
        sensor_raw_properties const* sensor = raw_properties_in_->data();
        if (!sensor) return true;

        // The model uses the rounded codes that also go to the hardware, so its range matches the
        // subtraction: a black level of 63.6 becomes 64, and with a white level of 1023 max_value
        // is 959.
        std::uint16_t const black = black_code(*sensor);
        auto const white = saturate_cast<std::uint16_t>(sensor->white_level);
        build_registers(black, white);
        record_ = noise_record(*sensor, floors_, white - black, /*merge_gain=*/1);

        // The message points at record_, which is a member so that it outlives this call. The next
        // run overwrites it.
        noise_out_->publish({no_blend(/*wb_comp_enable=*/0), {1, &record_}, /*index_long_exposure=*/0});
        registers_.publish(*regs_out_);
        return true;
    }

private:
    void build_registers(std::uint16_t black, std::uint16_t white) {
        // The list is reused, so entries of the previous run must go first.
        registers_.clear();
        registers_.add(kMergeMode, 0);
        add_black_level(registers_, black);
        registers_.add(kFixedSetup);
        registers_.add(kGain, kUnityGain);
        registers_.add(kStatisticsSource, 2);
        add_unused_table_points(registers_);
        registers_.add(table_input(kBlackPoint), black);
        registers_.add(table_output(kBlackPoint), 0);
        registers_.add(table_input(kWhitePoint), white);
        registers_.add(table_output(kWhitePoint), kWhiteOutput);
    }

    Vestra::InPort<sensor_raw_properties>* raw_properties_in_ =
        make_inport<sensor_raw_properties>(*this, "raw_properties_in", true);
    Vestra::OutPort<noise_properties>* noise_out_ = make_outport<noise_properties>(*this, "noise_properties_out");
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");

    NoiseFloors floors_;
    RegisterList registers_{/*flag=*/0};
    noise_data record_;  ///< of the published model
};

}  // namespace

void register_black_level(Vestra::IRegistry* registry) { registry->register_block<BlackLevel>("BlackLevel"); }
