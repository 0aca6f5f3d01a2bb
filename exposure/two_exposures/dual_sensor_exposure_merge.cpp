#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/exposure.h"

namespace {

/// Passes the two sensor exposures on. While the short one is discarded, both outputs carry one combined exposure.
class DualSensorExposureMerge final : public Vestra::Block {
public:
    using Block::Block;

    bool process() override {
        if (bool const* discard = discard_short_in_->data()) discard_short_ = *discard;
        if (discard_short_) {
            publish_combined();
        } else {
            if (sensor_exposure const* exposure = fresh(short_in_)) short_out_->publish(*exposure);
            if (sensor_exposure const* exposure = fresh(long_in_)) long_out_->publish(*exposure);
        }
        return true;
    }

private:
    void publish_combined() {
        sensor_exposure const* short_exposure = short_in_->data();
        sensor_exposure const* long_exposure = long_in_->data();
        if (!short_exposure || !long_exposure) return;

        sensor_exposure const combined(short_exposure->time + long_exposure->time, long_exposure->gain);
        short_out_->publish(combined);
        long_out_->publish(combined);
    }

    Vestra::InPort<bool>* discard_short_in_ = make_inport<bool>(*this, "discard_short_in", true);
    Vestra::InPort<sensor_exposure>* short_in_ = make_inport<sensor_exposure>(*this, "sensor_exposure_short_in", true);
    Vestra::InPort<sensor_exposure>* long_in_ = make_inport<sensor_exposure>(*this, "sensor_exposure_long_in", true);
    Vestra::OutPort<sensor_exposure>* short_out_ = make_outport<sensor_exposure>(*this, "sensor_exposure_short_out");
    Vestra::OutPort<sensor_exposure>* long_out_ = make_outport<sensor_exposure>(*this, "sensor_exposure_long_out");

    bool discard_short_ = false;
};

}  // namespace

void register_dual_sensor_exposure_merge(Vestra::IRegistry* registry) {
    registry->register_block<DualSensorExposureMerge>("DualSensorExposureMerge");
}
