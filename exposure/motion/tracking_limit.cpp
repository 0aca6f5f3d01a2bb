#include <algorithm>
#include <string>
#include <vector>

#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/statistics.h"
#include "vestra/debug_data.h"

namespace {

float largest_velocity(floatvec_type const& velocities) {
    return velocities.empty() ? 0 : *std::ranges::max_element(velocities);
}

/// Sorts out the tracked objects that are too fast to be worth a shorter exposure.
class TrakelPostProcess final : public Vestra::Block {
public:
    TrakelPostProcess(std::string name, Vestra::BlockConfiguration const& config) : Block(std::move(name), config) {
        reconfigure(config, {});
        debug_data().register_block(*this, config, {});
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        speed_limit_ = config.getFloat("speed_limit");
    }

    bool process() override {
        floatvec_type const* velocities = fresh(velocities_in_);
        bounding_box const* boxes = fresh(boxes_in_);
        if (!velocities || !boxes || boxes->span().size() < velocities->size()) return true;
        debug_data().set("max_velocity_unfiltered", largest_velocity(*velocities));

        floatvec_type& valid_velocities = velocities_out_->value();
        valid_velocities.clear();
        valid_boxes_.clear();
        invalid_boxes_.clear();
        for (std::size_t i = 0; i < velocities->size(); ++i) {
            if ((*velocities)[i] >= speed_limit_) {
                invalid_boxes_.push_back(boxes->span()[i]);
            } else {
                valid_velocities.push_back((*velocities)[i]);
                valid_boxes_.push_back(boxes->span()[i]);
            }
        }

        velocities_out_->publish();
        valid_out_->publish(bounding_box::of(valid_boxes_));
        invalid_out_->publish(bounding_box::of(invalid_boxes_));
        return true;
    }

private:
    Vestra::InPort<floatvec_type>* velocities_in_ = make_inport<floatvec_type>(*this, "velocity_in", true);
    Vestra::InPort<bounding_box>* boxes_in_ = make_inport<bounding_box>(*this, "bounding_box_in", true);
    Vestra::OutPort<floatvec_type>* velocities_out_ = make_outport<floatvec_type>(*this, "limited_velocity_out");
    Vestra::OutPort<bounding_box>* valid_out_ = make_outport<bounding_box>(*this, "bounding_box_valid_out");
    Vestra::OutPort<bounding_box>* invalid_out_ = make_outport<bounding_box>(*this, "bounding_box_invalid_out");

    float speed_limit_ = 0;
    std::vector<object_box> valid_boxes_;
    std::vector<object_box> invalid_boxes_;
};

/// Limits the exposure time so that the fastest tracked object is not blurred.
class TrakelExposureCompensation final : public Vestra::Block {
public:
    TrakelExposureCompensation(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config) {
        reconfigure(config, {});
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        motion_blur_limit_ = config.getFloat("motion_blur_limit");
    }

    bool process() override {
        floatvec_type const* velocities = fresh(velocities_in_);
        if (!velocities) return true;

        float const velocity = largest_velocity(*velocities);
        limit_out_->publish(velocity == 0 ? kInfinity : motion_blur_limit_ / velocity);
        debug_data().set("max_velocity", velocity);
        return true;
    }

private:
    Vestra::InPort<floatvec_type>* velocities_in_ = make_inport<floatvec_type>(*this, "trakel_velocity_in", true);
    Vestra::OutPort<float>* limit_out_ = make_outport<float>(*this, "max_exp_out");

    float motion_blur_limit_ = 0;  ///< the distance that an object may move during one exposure
};

}  // namespace

void register_trakel_post_process(Vestra::IRegistry* registry) {
    registry->register_block<TrakelPostProcess>("TrakelPostProcess");
}

void register_trakel_exposure_compensation(Vestra::IRegistry* registry) {
    registry->register_block<TrakelExposureCompensation>("TrakelExposureCompensation");
}
