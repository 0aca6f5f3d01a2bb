#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/statistics.h"
#include "vestra/algo_helpers.h"

namespace {

/// Fills the cumulative histogram and its cumulative first moment over the bin centres (i + 0.5) / n, one entry per
/// bin. Both keep their storage when the bin count stays.
void accumulate(std::span<std::uint32_t const> bins, std::vector<float>& cum, std::vector<float>& moment) {
    cum.resize(bins.size());
    moment.resize(bins.size());
    auto const n = static_cast<float>(bins.size());
    float count = 0;
    float weighted = 0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        auto const bin = static_cast<float>(bins[i]);
        float const centre = (static_cast<float>(i) + 0.5f) / n;
        count += bin;
        weighted += bin * centre;
        cum[i] = count;
        moment[i] = weighted;
    }
}

/// The level below which half of the pixels lie, on the scale where bin i covers i / n to (i + 1) / n.
///
/// Between bin centres the level is interpolated, and the interpolation starts from the first bin of the run of
/// empty bins below the one that crosses the half: a lone full bin k > 0 gives (k + 1) / 2n, not its centre. The
/// exposure tunings are made for that. No bins give infinity.
float median_from_cum_hist(std::span<float const> cum) {
    auto const n = static_cast<float>(cum.size());
    auto const centre = [n](std::size_t i) { return (static_cast<float>(i) + 0.5f) / n; };
    if (cum.empty()) return 0.5f / n;

    float const half = cum.back() * 0.5f;
    auto const above = std::upper_bound(cum.begin(), cum.end(), half);
    if (above == cum.end() || above == cum.begin()) return centre(0);

    auto const hi = static_cast<std::size_t>(above - cum.begin());
    std::size_t lo = hi - 1;
    while (lo > 0 && cum[lo - 1] == cum[lo]) --lo;
    return AlgoHelpers::remap(half, cum[lo], cum[hi], centre(lo), centre(hi));
}

/// Derives from the luminance histogram what the exposure blocks work on: its cumulative form, its cumulative first
/// moment and its median.
class HistCalculations final : public Vestra::Block {
public:
    using Block::Block;

    bool process() override {
        histogram const* hist = fresh(hist_in_);
        if (!hist) return true;

        accumulate(hist->bins.span(), cum_hist_, x_cum_hist_);
        // Assigning into the ports' values reuses their storage as well.
        cum_hist_out_->publish(cum_hist_);
        x_cum_hist_out_->publish(x_cum_hist_);
        median_out_->publish(median_from_cum_hist(cum_hist_));
        return true;
    }

private:
    Vestra::InPort<histogram>* hist_in_ = make_inport<histogram>(*this, "hist_in", true);
    Vestra::OutPort<floatvec_type>* cum_hist_out_ = make_outport<floatvec_type>(*this, "cum_hist_out");
    Vestra::OutPort<floatvec_type>* x_cum_hist_out_ = make_outport<floatvec_type>(*this, "x_cum_hist_out");
    Vestra::OutPort<float>* median_out_ = make_outport<float>(*this, "hist_median_out");
    std::vector<float> cum_hist_;
    std::vector<float> x_cum_hist_;
};

}  // namespace

void register_hist_calculations(Vestra::IRegistry* registry) {
    registry->register_block<HistCalculations>("HistCalculations");
}
