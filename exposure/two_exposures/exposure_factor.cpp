#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/exposure.h"

namespace {

/// Publishes the long exposure divided by the short one. Nothing is checked: readers must expect infinity and NaN.
class ExposureFactor final : public Vestra::Block {
public:
    using Block::Block;

    bool process() override {
        sensor_exposure const* short_exposure = short_in_->data();
        sensor_exposure const* long_exposure = long_in_->data();
        if (short_exposure && long_exposure) {
            factor_out_->publish(long_exposure->exposure() / short_exposure->exposure());
        }
        return true;
    }

private:
    Vestra::InPort<sensor_exposure>* short_in_ = make_inport<sensor_exposure>(*this, "exposure_short_in", true);
    Vestra::InPort<sensor_exposure>* long_in_ = make_inport<sensor_exposure>(*this, "exposure_long_in", true);
    Vestra::OutPort<float>* factor_out_ = make_outport<float>(*this, "exposure_factor_out");
};

}  // namespace

void register_exposure_factor(Vestra::IRegistry* registry) {
    registry->register_block<ExposureFactor>("ExposureFactor");
}
