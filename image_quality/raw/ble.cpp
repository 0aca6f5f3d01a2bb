#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"

namespace {

constexpr int kUnreliable = -1;
constexpr std::size_t kHistoryLength = 10;
constexpr float kStabilityThreshold = 0.01f;  // standard deviation of the exposure ratio
constexpr float kMinRatio = 1.5f;
constexpr double kMaxDisagreement = 0.01;  // between the median and the mean estimate, relative

/// Solves long - black = ratio * (short - black).
float black_level_of(float long_value, float short_value, float ratio) {
    return (ratio * short_value - long_value) / (ratio - 1);
}

float mean(std::span<float const> values) {
    return static_cast<float>(std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size()));
}

/// Sorts `values`, of which there must be at least one.
float median(std::span<float> values) {
    std::sort(values.begin(), values.end());
    std::size_t const middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) * 0.5f;
}

/// Estimates the sensor's black level from the optical-black statistics of two exposures. Publishes -1 whenever the
/// estimate cannot be trusted.
class BLE final : public Vestra::Block {
public:
    BLE(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), sat_thresh_(config.getInt("sat_thresh")) {}

    bool process() override {
        floatvec const* long_stat = long_ob_stat_in_->data();
        floatvec const* short_stat = short_ob_stat_in_->data();
        float const* short_time = exp_time_short_in_->data();
        float const* long_time = exp_time_long_in_->data();
        if (!long_stat || !short_stat || !short_time || !long_time) return true;

        float const ratio = *long_time / *short_time;
        bool const stable = track_ratio(ratio);
        int const estimate = stable ? estimate_black_level(long_stat->values, short_stat->values, ratio) : kUnreliable;
        black_est_->publish(static_cast<float>(estimate));
        return true;
    }

private:
    /// Enters the ratio in the history, and returns whether it has been stable.
    bool track_ratio(float ratio) {
        if (!std::isfinite(ratio)) return false;
        if (ratio_history_.size() == kHistoryLength) ratio_history_.erase(ratio_history_.begin());
        ratio_history_.push_back(ratio);
        return AlgoHelpers::standdev(ratio_history_) < kStabilityThreshold;
    }

    int estimate_black_level(std::span<float const> long_values, std::span<float const> short_values, float ratio) {
        if (ratio < kMinRatio || short_values.size() < long_values.size()) return kUnreliable;
        if (!all_finite(long_values) || !all_finite(short_values)) return kUnreliable;

        estimates_.clear();
        for (std::size_t i = 0; i < long_values.size(); ++i) {
            if (long_values[i] < static_cast<float>(sat_thresh_)) {
                estimates_.push_back(black_level_of(long_values[i], short_values[i], ratio));
            }
        }
        if (estimates_.empty()) return kUnreliable;

        float const by_median = median(estimates_);
        float const by_mean = black_level_of(mean(long_values), mean(short_values), ratio);
        float const sum = by_median + by_mean;
        // Two estimates of 0 agree: their quotient is NaN, which passes.
        if (!std::isfinite(sum) || std::abs(by_median / by_mean - 1) > kMaxDisagreement) return kUnreliable;
        return saturate_cast<int>(sum * 0.5);
    }

    Vestra::InPort<floatvec>* short_ob_stat_in_ = make_inport<floatvec>(*this, "short_ob_stat_in", true);
    Vestra::InPort<floatvec>* long_ob_stat_in_ = make_inport<floatvec>(*this, "long_ob_stat_in", true);
    // These two only start a run.
    Vestra::InPort<intvec>* short_tnf_stat_in_ = make_inport<intvec>(*this, "short_tnf_stat_in", true);
    Vestra::InPort<intvec>* long_tnf_stat_in_ = make_inport<intvec>(*this, "long_tnf_stat_in", true);
    Vestra::InPort<float>* exp_time_short_in_ = make_inport<float>(*this, "exp_time_short_in", true);
    Vestra::InPort<float>* exp_time_long_in_ = make_inport<float>(*this, "exp_time_long_in", true);
    Vestra::OutPort<float>* black_est_ = make_outport<float>(*this, "black_est");

    int const sat_thresh_;              ///< long values from here up stay out of the median
    std::vector<float> ratio_history_;  ///< oldest first
    std::vector<float> estimates_;      ///< scratch
};

}  // namespace

void register_ble(Vestra::IRegistry* registry) { registry->register_block<BLE>("BLE"); }
