/*
 * Computes a proportional iris level from the ratio of wanted to applied exposure and publishes it
 * on each `process` that has both inputs. The ratio is taken from the latest values, whether or
 * not they are new. Without a usable ratio, or when disabled, the iris goes fully open.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "exposure/iris/with_defaults.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/exposure.h"

namespace {

Vestra::BlockConfiguration const kDefaults{{"P", 1.0}};

constexpr float kFullyOpen = 1;

/// Drives a DC iris with a level of 0..1, which falls as the wanted exposure falls below the one that the sensor has.
class DCIrisControl final : public Vestra::Block {
public:
    DCIrisControl(std::string name, Vestra::BlockConfiguration const& config) : Block(std::move(name), config) {
        reconfigure(config, {});
        // Gives readers a level before the first `process` has its inputs.
        level_out_->publish(kFullyOpen);
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        Vestra::BlockConfiguration const merged = with_defaults(config, kDefaults);
        register_for_debugging_once(*this, debug_registered_, merged, kDefaults);
        proportional_gain_ = merged.getFloat("P");
    }

    bool process() override {
        sensor_exposure const* applied = applied_in_->data();
        float const* wanted_log2 = wanted_in_->data();
        if (!applied || !wanted_log2) return true;

        // Until a setting arrives the control counts as enabled; after that, any text but "yes"
        // opens the iris fully.
        bool const enabled = !enabled_in_->data() || *enabled_in_->data() == "yes";
        level_out_->publish(enabled ? drive_level(std::pow(2.0f, *wanted_log2) / applied->exposure()) : kFullyOpen);
        return true;
    }

private:
    float drive_level(float wanted_over_applied) const {
        // Equals 1 + P * (ratio - 1): at half the applied exposure, P = 1 gives 0.5 and P = 2
        // gives 0.
        float const level = 1 + wanted_over_applied * proportional_gain_ - proportional_gain_;
        // A ratio of 0 / 0 is NaN, which `std::clamp` would pass through, so it is caught first.
        return std::isnan(level) ? kFullyOpen : std::clamp(level, 0.0f, kFullyOpen);
    }

    Vestra::InPort<std::string>* enabled_in_ = make_inport<std::string>(*this, "KIVEL_IrisEnabled", true);
    Vestra::InPort<sensor_exposure>* applied_in_ = make_inport<sensor_exposure>(*this, "current_exposure", true);
    Vestra::InPort<float>* wanted_in_ = make_inport<float>(*this, "exp_log2_in", true);
    Vestra::OutPort<float>* level_out_ = make_outport<float>(*this, "f_number_out");

    float proportional_gain_ = 0;
    bool debug_registered_ = false;
};

}  // namespace

void register_dc_iris_control(Vestra::IRegistry* registry) { registry->register_block<DCIrisControl>("DCIrisControl"); }
