#include <optional>
#include <string>
#include <vector>

#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/exposure.h"

namespace {

/// Forwards the actuator's exposures and discard-short flag to the sensor or, while "control" is true, freezes them
/// so that the sensor keeps what it was sent last. It freezes only once both have been sent at least once.
class PauseAE final : public Vestra::Block {
public:
    using Block::Block;

    bool process() override {
        latch(control_in_, paused_);
        bool const* discard_short = fresh(discard_short_in_);

        if (paused_ && exposure_forwarded_ && discard_forwarded_) {
            // The actuator sends the flag only when it changes: keep the change for when the pause ends.
            if (discard_short) held_discard_short_ = *discard_short;
            return true;
        }

        if (sensor_exposure_array const* exposures = fresh(exposures_in_)) {
            std::span<sensor_exposure const> const elements = exposures->span();
            forwarded_.assign(elements.begin(), elements.end());  // keeps its storage
            exposures_out_->publish(sensor_exposure_array::of(forwarded_));
            exposure_forwarded_ = true;
            if (forwarded_.size() == 1) discard_forwarded_ = true;  // a single exposure has no flag to wait for
        }

        if (discard_short) held_discard_short_ = *discard_short;
        if (held_discard_short_) {
            discard_short_out_->publish(*held_discard_short_);
            discard_forwarded_ = true;
            held_discard_short_.reset();
        }
        return true;
    }

private:
    Vestra::InPort<sensor_exposure_array>* exposures_in_ = make_inport<sensor_exposure_array>(*this, "in", true);
    Vestra::InPort<bool>* discard_short_in_ = make_inport<bool>(*this, "discard_short_in", true);
    Vestra::InPort<bool>* control_in_ = make_inport<bool>(*this, "control", true);
    Vestra::OutPort<sensor_exposure_array>* exposures_out_ = make_outport<sensor_exposure_array>(*this, "out");
    Vestra::OutPort<bool>* discard_short_out_ = make_outport<bool>(*this, "discard_short_out");

    bool exposure_forwarded_ = false;
    bool discard_forwarded_ = false;
    bool paused_ = false;
    std::vector<sensor_exposure> forwarded_;
    std::optional<bool> held_discard_short_;  // a flag that arrived while frozen
};

}  // namespace

void register_pause_ae(Vestra::IRegistry* registry) { registry->register_block<PauseAE>("PauseAE"); }
