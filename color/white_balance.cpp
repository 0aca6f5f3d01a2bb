/*
 * Picks one set of colour gains per run and sends it down two paths: a register list rebuilt each
 * time, and a copy of the incoming noise model whose records carry the same gains. Both the
 * configuration and the latched input must allow colour, otherwise the unity set is used. The
 * registers go out first and do not wait for a noise model.
 */
#include <string>
#include <vector>

#include "runtime/logging.h"
#include "runtime/noise/noise_model.h"
#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/registrars.h"
#include "types/picture.h"

namespace {

/// Applies white-balance gains to the pipeline, and stamps them into the noise model so that the noise curves
/// describe the balanced signal. With colour off the gains are unity.
class WhiteBalance final : public Vestra::Block {
public:
    WhiteBalance(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), colour_allowed_(config.getInt("enable") != 0) {}

    bool process() override {
        latch(color_enabled_, colour_wanted_);
        awb_gains const* gains = colour_allowed_ && colour_wanted_ ? awb_gains_->data() : &kUnityGains;
        // Null only when colour is on and the port holds no gains; the run then publishes nothing.
        if (!gains) return true;

        registers_.clear();
        add_gain_registers(registers_, *gains);
        registers_.publish(*regs_out_);

        if (noise_properties const* model = data_of(noise_in_)) publish_stamped(*model, *gains);
        return true;
    }

private:
    void publish_stamped(noise_properties const& model, awb_gains const& gains) {
        static LogThrottle invalid_model;
        // Validity is tested first, so only invalid models consult the throttle, which all
        // instances share.
        if (!is_valid(model) && invalid_model.due()) {
            Vestra::ilog(2) << "Invalid Noise Properties - " << model << std::endl;
        }

        copy_noise_properties(noise_out_->value(), model, records_);
        // Stamping must fall between the copy and the publication, so that readers get records
        // matching the registers.
        for (noise_data& record : records_) {
            record.r_gain = gains.r;
            record.g_gain = gains.g;
            record.b_gain = gains.b;
            record.global_gain = 1;
        }
        noise_out_->publish();
    }

    Vestra::InPort<bool>* color_enabled_ = make_inport<bool>(*this, "color_enabled", true);
    Vestra::InPort<awb_gains>* awb_gains_ = make_inport<awb_gains>(*this, "awb_gains", true);
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");
    Vestra::InPort<noise_properties>* noise_in_ = make_inport<noise_properties>(*this, "noise_properties", true);
    Vestra::OutPort<noise_properties>* noise_out_ = make_outport<noise_properties>(*this, "noise_properties_out");

    bool const colour_allowed_;
    // Starts true, so the configuration alone decides until the input says otherwise.
    bool colour_wanted_ = true;
    RegisterList registers_{/*flag=*/0};
    std::vector<noise_data> records_;  ///< of the published model
};

}  // namespace

void register_white_balance(Vestra::IRegistry* registry) { registry->register_block<WhiteBalance>("WhiteBalance"); }
