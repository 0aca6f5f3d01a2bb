#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/picture.h"
#include "types/statistics.h"

namespace {

/// The map that leaves the picture as it is.
constexpr std::array<float, 2> kIdentity{0, 1};

/// A histogram as running sums. They never fall, so most questions take a search instead of another pass.
class CumulativeHistogram {
public:
    /// There must be at least one bin.
    void assign(std::span<std::uint32_t const> bins) {
        pixels_.resize(bins.size());
        moments_.resize(bins.size());
        float pixels = 0;
        float moment = 0;
        for (std::size_t i = 0; i < bins.size(); ++i) {
            pixels_[i] = pixels += static_cast<float>(bins[i]);
            // Exact before it is rounded once; beyond 32 bits in a saturated 4K frame.
            moments_[i] = moment += static_cast<float>(std::uint64_t{i} * bins[i]);
        }
    }

    float total() const { return pixels_.back(); }
    float mean() const { return moments_.back() / total(); }

    /// The first bin that cutting `cut` pixels off the dark end does not use up, or else the last.
    std::ptrdiff_t first_bin_left(float cut) const {
        return std::upper_bound(pixels_.begin(), pixels_.end() - 1, cut) - pixels_.begin();
    }

    /// The last bin that cutting `cut` pixels off the bright end does not use up, or else the first.
    std::ptrdiff_t last_bin_left(float cut) const {
        auto const more_above = [&](float up_to_here) { return total() - up_to_here > cut; };
        return std::partition_point(pixels_.begin(), pixels_.end() - 1, more_above) - pixels_.begin();
    }

    /// The first bin after which a split gives the largest variance between the two classes; 0 if none has two.
    std::ptrdiff_t otsu_threshold() {
        std::ptrdiff_t const first = first_bin_left(0);
        std::ptrdiff_t const last = last_bin_left(0);
        if (first >= last) return 0;

        auto const variance_between = [all = total(), moment = moments_.back()](float dark, float dark_moment) {
            float const bright = all - dark;
            float const distance = dark_moment / dark - (moment - dark_moment) / bright;
            return dark * bright * (distance * distance);
        };
        variances_.resize(pixels_.size());
        auto const end = std::transform(pixels_.begin() + first, pixels_.begin() + last, moments_.begin() + first,
                                        variances_.begin(), variance_between);
        return first + (std::max_element(variances_.begin(), end) - variances_.begin());
    }

private:
    std::vector<float> pixels_;     ///< in each bin and those below it
    std::vector<float> moments_;    ///< the sum of the bin numbers of those pixels
    std::vector<float> variances_;  ///< kept for its storage only
};

/// Whether Sarle's bimodality coefficient exceeds 5/9, that of a flat histogram.
bool is_bimodal(std::span<std::uint32_t const> bins, float total, float mean) {
    float m2 = 0;
    float m3 = 0;
    float m4 = 0;
    float index = 0;
    for (std::uint32_t count : bins) {
        float const distance = index++ - mean;
        float const squares = static_cast<float>(count) * distance * distance;
        m2 += squares;
        m3 += squares * distance;
        m4 += squares * distance * distance;
    }
    if (m2 == 0) return false;

    m2 /= total;
    m3 /= total;
    m4 /= total;
    float const skew_squared = m3 * m3 / (m2 * m2 * m2);
    float const kurtosis = m4 / (m2 * m2);
    return (skew_squared + 1) / kurtosis > 0.5555556f;
}

/// As shares of the signal range.
struct HazeLevels {
    float black;
    float mid;
    float white;
};

/// `sums` are those of the `bins`, of which there are at least two, with at least one pixel.
HazeLevels find_levels(std::span<std::uint32_t const> bins, CumulativeHistogram& sums, int effect) {
    auto const bin_count = static_cast<float>(bins.size());
    auto const level_of = [&](std::ptrdiff_t bin) { return static_cast<float>(bin) / (bin_count - 1); };

    float const cut = AlgoHelpers::remap(static_cast<float>(effect), 0, 100, 0.001f, 0.05f) * sums.total();
    float const black = level_of(sums.first_bin_left(cut));
    float const white = std::max(level_of(sums.last_bin_left(cut)), std::min(black + level_of(1), 1.0f));

    bool const split = effect >= 50 || is_bimodal(bins, sums.total(), sums.mean());
    if (!split) return {black, black, white};
    return {black, AlgoHelpers::clipf(level_of(sums.otsu_threshold()), black, white - 1 / bin_count), white};
}

struct KeyPoints {
    std::array<float, 5> x;
    std::array<float, 5> y;
};

/// A curve that is 0 up to black, has slope 1 from there to mid, and rises to the top at white if its slope allows.
KeyPoints key_points(HazeLevels const& levels) {
    constexpr float kMaxSlope = 10;
    auto [black, mid, white] = levels;
    float const at_mid = mid - black;
    float const min_width = (1 - at_mid) / kMaxSlope;
    float top = 1;
    if (white - mid < min_width) {
        white = std::min(mid + min_width, 1.0f);
        if (white == 1) top = at_mid + kMaxSlope * (1 - mid);
    }
    return {{0, black, mid, white, 1}, {0, 0, at_mid, top, top}};
}

/// Finds a contrast stretch for hazy pictures, as key points that the gamma block works into its curve.
class Defog final : public Vestra::Block {
public:
    Defog(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(config) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = Tuning(config);
        timer_ = AlgoHelpers::TimestampTimer(tuning_.max_runs_per_second);
    }

    bool process() override {
        latch_settings();

        histogram const* picture = fresh(stat_in_);
        frame_timestamp const* frame = fresh(frame_time_in_);
        if (!enabled_ || !picture || !frame || !tick(timer_, *frame)) return true;

        std::span<std::uint32_t const> const bins = picture->bins.span();
        if (bins.size() < 2) return true;
        sums_.assign(bins);
        if (sums_.total() == 0) return true;

        KeyPoints const& smoothed = smooth(key_points(find_levels(bins, sums_, effect_)));
        publish(smoothed.x, smoothed.y);
        return true;
    }

private:
    struct Tuning {
        explicit Tuning(Vestra::BlockConfiguration const& config)
            : max_runs_per_second(config.getFloat("max_runs_per_second")),
              half_time(config.getFloat("half_time_key_point")) {}

        float max_runs_per_second;
        float half_time;  ///< seconds
    };

    /// A setting restarts the smoothing, so that the user sees its effect at once.
    void latch_settings() {
        if (std::string const* setting = fresh(switch_in_)) {
            bool const on = *setting == "on";
            if (enabled_ && !on) publish(kIdentity, kIdentity);
            enabled_ = on;
            smoothed_.reset();
        }
        if (latch(effect_in_, effect_)) smoothed_.reset();
    }

    KeyPoints const& smooth(KeyPoints const& points) {
        if (!smoothed_) return smoothed_.emplace(points);

        float const alpha = timer_.get_alpha(tuning_.half_time);
        for (std::size_t i = 0; i < points.x.size(); ++i) {
            smoothed_->x[i] = low_pass(smoothed_->x[i], points.x[i], alpha);
            smoothed_->y[i] = low_pass(smoothed_->y[i], points.y[i], alpha);
        }
        return *smoothed_;
    }

    void publish(std::span<float const> x, std::span<float const> y) {
        map_out_->value().x.assign(x.begin(), x.end());
        map_out_->value().y.assign(y.begin(), y.end());
        map_out_->publish();
    }

    Vestra::InPort<histogram>* stat_in_ = make_inport<histogram>(*this, "stat_in", true);
    Vestra::InPort<std::string>* switch_in_ = make_inport<std::string>(*this, "KIVEL_Defog", true);
    Vestra::InPort<int>* effect_in_ = make_inport<int>(*this, "KIVEL_DefogEffect", true);
    Vestra::InPort<frame_timestamp>* frame_time_in_ = make_inport<frame_timestamp>(*this, "frame_time_in", true);
    Vestra::OutPort<defog_map>* map_out_ = make_outport<defog_map>(*this, "defog_map");

    Tuning tuning_;
    AlgoHelpers::TimestampTimer timer_{tuning_.max_runs_per_second};
    bool enabled_ = false;
    int effect_ = 50;  ///< 0..100
    CumulativeHistogram sums_;
    std::optional<KeyPoints> smoothed_;
};

}  // namespace

void register_defog(Vestra::IRegistry* registry) { registry->register_block<Defog>("Defog"); }
