#include <cmath>
#include <stdexcept>
#include <string>

#include "runtime/logging.h"
#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "runtime/short_table.h"
#include "vestra/debug_data.h"
#include "vestra/log.h"

// Exposures here are base-2 logarithms of time x gain (stops), so rates are stops per second.

namespace {

/// Shared by every smoother: a broken analyzer tends to break all of them at once.
LogThrottle invalid_exposures;

/// A first-order filter whose weight comes from the time since the last run.
struct Filter {
    float half_time = 0;  ///< seconds, with the user's responsiveness applied
    float weight = 1;     ///< of the new value, 0..1
    float value = 0;

    float step(float input) {
        value = low_pass(value, input, weight);
        return value;
    }
};

/// Limits how fast the filter's output may move. It compares against its last input, not its last output, so a
/// value held back in one run comes through whole in the next if the filter stays there. Callers rely on that.
struct RateLimiter {
    float min_rate = 0;   ///< stops per second; a fall is negative
    float max_rate = 0;   ///< stops per second
    float time_step = 0;  ///< seconds
    float previous = 0;

    float step(float input) {
        float limited = previous;
        if (time_step > 0) {
            limited += AlgoHelpers::clipf((input - previous) / time_step, min_rate, max_rate) * time_step;
        }
        previous = input;
        return std::isfinite(limited) ? limited : input;
    }
};

/// Ignores movements smaller than its width: it moves only when pushed past an edge.
struct HysteresisBand {
    float upper = 0;
    float lower = 0;
    float width = 0;
    float weight = 0;  ///< where the output sits: 0 at the lower edge, 1 at the upper

    void reset(float limit, float place) {
        upper = limit * 0.5f;
        lower = -(limit * 0.5f);
        width = limit;
        weight = place;
    }

    void follow(float value) {
        if (value > upper) {
            upper = value;
            lower = value - width;
        } else if (value < lower) {
            lower = value;
            upper = value + width;
        }
    }

    /// Puts the band where its output is `value`.
    void place_at(float value) {
        lower = value - weight * width;
        upper = lower + width;
    }

    float output() const { return weight * upper + (1 - weight) * lower; }
};

/// Turns the frame-by-frame wanted exposure into a steady one: a filter, a limit on the rate of change and a band
/// that ignores small movements. Runs on each frame timestamp; new exposures alone do not start it.
class AESmoother final : public Vestra::Block {
public:
    AESmoother(std::string name, Vestra::BlockConfiguration const& config) : Block(std::move(name), config) {
        debug_data().register_block(*this, config, {});
        reconfigure(config, {});
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = Tuning(config);
        filter_ = Filter{tuning_.half_time, filter_.weight, 0};
        band_.reset(tuning_.hysteresis_limit, tuning_.hysteresis_weight);
        limiter_ = RateLimiter{tuning_.min_rate, tuning_.max_rate, limiter_.time_step, 0};
        timer_ = AlgoHelpers::TimestampTimer(kInfinity);
        restarting_ = true;
    }

    bool process() override {
        if (int const* responsiveness = fresh(responsiveness_in_)) apply_responsiveness(*responsiveness);
        latch(pause_in_, paused_);

        frame_timestamp const* frame = fresh(frame_in_);
        float const* wanted = exposure_in_->data();
        if (!frame || paused_ || !wanted) return true;

        float const exposure = *wanted;
        exposure_in_->reset(true);
        if (!std::isfinite(exposure)) {
            // Skipped before the timer ticks, so that the next good frame's step spans this one too.
            if (invalid_exposures.due()) {
                Vestra::ilog(2) << "Invalid exposure value: " << static_cast<double>(exposure) << std::endl;
            }
            return true;
        }
        if (!tick(timer_, *frame)) return true;

        update_filter_coefficients();
        float const limited = limiter_.step(filter_.step(exposure));
        output_->publish(smoothed(exposure, limited));
        return true;
    }

private:
    struct Tuning {
        Tuning() = default;
        explicit Tuning(Vestra::BlockConfiguration const& config);  // reads, checks, throws
        float half_time = 0;                                        ///< seconds, at neutral responsiveness
        float hysteresis_limit = 0;                                 ///< stops
        float hysteresis_weight = 0;                                ///< 0..1
        float min_rate = 0;                                         ///< stops per second
        float max_rate = 0;                                         ///< stops per second
        float max_responsiveness_multiplier = 1;
    };

    /// 0 makes the filter M times slower, 50 leaves it, 100 makes it M times faster.
    void apply_responsiveness(int responsiveness) {
        float const m = tuning_.max_responsiveness_multiplier;
        float const multiplier =
            responsiveness_.interp(static_cast<float>(responsiveness), {0, 50, 100}, {m, 1, 1 / m});
        filter_.half_time = tuning_.half_time * multiplier;
    }

    void update_filter_coefficients() {
        limiter_.time_step = static_cast<float>(timer_.get_delta_time()) / 1e6f;
        filter_.weight = AlgoHelpers::clipf(timer_.get_alpha(filter_.half_time), 0, 1);
    }

    float smoothed(float exposure, float limited) {
        if (!restarting_) {
            band_.follow(limited);
            return band_.output();
        }
        // The first output is the input itself, and the first after a reconfiguration is where the filter starts.
        // The band is placed around it, so that the output then moves only toward the target and does not jump by
        // part of the band's width at the next frame.
        float const output = has_published_ ? limited : exposure;
        band_.place_at(output);
        restarting_ = false;
        has_published_ = true;
        return output;
    }

    Vestra::InPort<float>* exposure_in_ = make_inport<float>(*this, "exp_log2_in", false);
    Vestra::InPort<int>* responsiveness_in_ = make_inport<int>(*this, "KIVEL_Responsiveness", true);
    Vestra::InPort<frame_timestamp>* frame_in_ = make_inport<frame_timestamp>(*this, "frame_time_in", true);
    Vestra::InPort<bool>* pause_in_ = make_inport<bool>(*this, "pause_ae", true);
    Vestra::OutPort<float>* output_ = make_outport<float>(*this, "filtered_exposure_log2");

    Tuning tuning_;
    Filter filter_;
    HysteresisBand band_;
    RateLimiter limiter_;
    AlgoHelpers::TimestampTimer timer_{kInfinity};
    ShortTable responsiveness_;  ///< the filter's speed over the setting
    bool has_published_ = false;
    bool restarting_ = true;
    bool paused_ = false;
};

AESmoother::Tuning::Tuning(Vestra::BlockConfiguration const& config)
    : half_time(config.getFloat("half_time_iir")),
      hysteresis_limit(config.getFloat("hysteresis_limit")),
      hysteresis_weight(config.getFloat("hysteresis_weight")) {
    if (hysteresis_weight > 1.0f || hysteresis_weight < 0.0f) {
        throw std::invalid_argument("Hysteresis weight must be between 0.0 and 1.0");
    }
    min_rate = config.getFloat("smoother_min_rate");
    max_rate = config.getFloat("smoother_max_rate");
    max_responsiveness_multiplier = config.getFloat("max_responsiveness_multiplier");
}

}  // namespace

void register_ae_smoother(Vestra::IRegistry* registry) { registry->register_block<AESmoother>("AESmoother"); }
