#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/statistics.h"

namespace {

constexpr float kDistancePerPositionStep = 0.125f;

float path_length(std::span<motion_sample const> samples) {
    float path = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        auto const dx = static_cast<float>(samples[i].x - samples[i - 1].x);
        auto const dy = static_cast<float>(samples[i].y - samples[i - 1].y);
        path += kDistancePerPositionStep * std::sqrt(dx * dx + dy * dy);
    }
    return path;
}

float seconds_between(frame_timestamp const& from, frame_timestamp const& to) {
    // Subtracted as doubles, which cannot overflow.
    auto const seconds = static_cast<float>(static_cast<double>(to.seconds) - static_cast<double>(from.seconds));
    auto const microseconds = static_cast<float>(static_cast<double>(to.microseconds) - from.microseconds);
    return seconds + microseconds * 1e-6f;
}

/// Limits the exposure time so that camera shake does not blur a stabilised picture.
class EISExposureCompensation final : public Vestra::Block {
public:
    EISExposureCompensation(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config) {
        reconfigure(config, {});
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        motion_blur_limit_ = config.getFloat("motion_blur_limit");
    }

    bool process() override {
        if (std::string const* setting = fresh(stabiliser_in_)) {
            // Any text but "on" stops the measuring, but only "off" lifts the last limit.
            if (stabiliser_on_ && *setting == "off") limit_out_->publish(kInfinity);
            stabiliser_on_ = *setting == "on";
        }

        motion_stat const* motion = fresh(motion_in_);
        if (!stabiliser_on_ || !motion) return true;
        if (auto const limit = max_exposure_from_motion(motion->span())) limit_out_->publish(*limit);
        return true;
    }

private:
    /// Seconds; nothing when the samples cover no time.
    std::optional<float> max_exposure_from_motion(std::span<motion_sample const> samples) const {
        float const duration = samples.empty() ? 0 : seconds_between(samples.front().time, samples.back().time);
        if (duration <= 0) return std::nullopt;

        float const speed = path_length(samples) / duration;
        return speed == 0 ? kInfinity : motion_blur_limit_ / speed;
    }

    Vestra::InPort<std::string>* stabiliser_in_ = make_inport<std::string>(*this, "KIVEL_Stabilizer", true);
    Vestra::InPort<motion_stat>* motion_in_ = make_inport<motion_stat>(*this, "motion_stat_in", true);
    Vestra::OutPort<float>* limit_out_ = make_outport<float>(*this, "max_exp_out");

    float motion_blur_limit_ = 0;  ///< the distance that the picture may move during one exposure
    bool stabiliser_on_ = false;
};

}  // namespace

void register_eis_exposure_compensation(Vestra::IRegistry* registry) {
    registry->register_block<EISExposureCompensation>("EISExposureCompensation");
}
