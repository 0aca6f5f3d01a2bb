#include <string>
#include <vector>

#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/registrars.h"
#include "types/picture.h"

namespace {

/// Applies white-balance gains per sensor of a stitched camera: each sensor's gains go to the gain registers of its
/// own pipeline.
class StitchWB final : public Vestra::Block {
public:
    StitchWB(std::string name, Vestra::BlockConfiguration const& config) : Block(std::move(name), config) {
        int const sensors = config.getInt("nbr_sensors");
        for (int i = 0; i < sensors; ++i) {
            std::string const index = std::to_string(i);
            Sensor& sensor = sensors_.emplace_back();
            sensor.regs_out = make_outport<pxu_reglist>(*this, "regs_s" + index + "_out");
            sensor.gains_in = make_inport<awb_gains>(*this, "s" + index + "_gains_in", true);
        }
    }

    /// Every sensor's list goes out when any sensor's gains arrive; a sensor without gains gets unity.
    bool process() override {
        for (Sensor& sensor : sensors_) {
            awb_gains const* gains = sensor.gains_in->data();
            sensor.registers.clear();
            add_gain_registers(sensor.registers, gains ? *gains : kUnityGains);
            sensor.registers.publish(*sensor.regs_out);
        }
        return true;
    }

private:
    struct Sensor {
        Vestra::OutPort<pxu_reglist>* regs_out = nullptr;
        Vestra::InPort<awb_gains>* gains_in = nullptr;
        RegisterList registers{/*flag=*/0};
    };

    std::vector<Sensor> sensors_;
};

}  // namespace

void register_stitch_wb(Vestra::IRegistry* registry) { registry->register_block<StitchWB>("StitchWB"); }
