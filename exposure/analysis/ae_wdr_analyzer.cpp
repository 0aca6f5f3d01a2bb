#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/exposure.h"

namespace {

constexpr float kSixtiethOfASecond = 0.0166666675f;
constexpr std::size_t kSearchPasses = 4;

/// The costs evaluated in one search, by exposure factor, in ascending order of factor. A search evaluates at most
/// 11 + 3 * 3 factors, so this never takes memory from the heap.
class CostTable {
public:
    std::optional<float> find(float factor) const {
        auto const* entry = lower_bound(factor);
        return entry != end() && entry->first == factor ? std::optional(entry->second) : std::nullopt;
    }

    /// A factor that is already there keeps its cost; beyond the capacity nothing is kept.
    void insert(float factor, float cost) {
        auto* entry = lower_bound(factor);
        if ((entry != end() && entry->first == factor) || size_ == entries_.size()) return;
        std::move_backward(entry, end(), end() + 1);
        *entry = {factor, cost};
        ++size_;
    }

    std::span<std::pair<float, float> const> entries() const { return {entries_.data(), size_}; }

private:
    std::pair<float, float> const* end() const { return entries_.data() + size_; }
    std::pair<float, float>* end() { return entries_.data() + size_; }
    std::pair<float, float> const* lower_bound(float factor) const {
        return std::lower_bound(entries_.data(), end(), factor,
                                [](auto const& entry, float key) { return entry.first < key; });
    }
    std::pair<float, float>* lower_bound(float factor) {
        return entries_.data() + (std::as_const(*this).lower_bound(factor) - entries_.data());
    }

    std::array<std::pair<float, float>, 24> entries_{};
    std::size_t size_ = 0;
};

/// Chooses how many times longer than the short exposure the long one is, from the short exposure's histogram. A
/// larger factor lifts the long exposure's shadows, but hands more pixels to the short exposure, which is noisier
/// and where merge artifacts grow with the long exposure time.
class AEWdrAnalyzer final : public Vestra::Block {
public:
    AEWdrAnalyzer(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config),
          noise_dip_cost_(config.getFloat("noise_dip_cost")),
          artifact_cost_(config.getFloat("artifact_cost")),
          artifact_cost_per_sixtieth_(config.getFloat("time_dependent_artifact_cost") / kSixtiethOfASecond) {}

    bool process() override {
        sensor_exposure const* applied = fresh(short_exposure_in_);
        // A time that is not a duration would spoil every later cost.
        if (applied && std::isfinite(applied->time) && applied->time >= 0) short_time_ = applied->time;

        floatvec_type const* cum = fresh(cum_in_);
        floatvec_type const* moment = fresh(x_cum_in_);
        if (!cum || !moment) return true;
        // The cost reads both at the same indices.
        if (!cum->empty() && cum->size() != moment->size()) return true;
        ef_log2_out_->publish(std::log2(search_exposure_factor(*cum, *moment)));
        return true;
    }

private:
    /// Bins above this one saturate in the long exposure and are taken from the short one. Past 2^24 bins the float
    /// of the last index can round up beyond it, hence the limit.
    static std::size_t switch_index(float factor, std::size_t bins) {
        return std::min(round_cast<std::size_t>(static_cast<float>(bins - 1) / factor), bins - 1);
    }

    float artifact_cost_term(float factor, floatvec_type const& cum) const {
        std::size_t const s = switch_index(factor, cum.size());
        float const long_time = factor * short_time_;
        return (cum.back() - cum[s]) * (artifact_cost_ + long_time * artifact_cost_per_sixtieth_);
    }

    float exposure_factor_cost(float factor, floatvec_type const& cum, floatvec_type const& moment) const {
        if (cum.empty()) throw std::runtime_error("No histogram stored");
        std::size_t const s = switch_index(factor, cum.size());
        std::size_t const last = cum.size() - 1;
        // The headroom that the pixels kept from the long exposure leave, and that of those taken from the short one.
        float const shadows = cum[s] - factor * moment[s];
        float const noise_dip = (cum[last] - cum[s]) * noise_dip_cost_ - noise_dip_cost_ * (moment[last] - moment[s]);
        return (shadows + noise_dip) + artifact_cost_term(factor, cum);
    }

    /// Four passes, each narrowing the window to the neighbours of the cheapest factor within it. Of equal costs the
    /// lowest factor wins; in the first pass the window excludes 1 and 144.
    float search_exposure_factor(floatvec_type const& cum, floatvec_type const& moment) const {
        std::array<float, 11> first_candidates{1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144};
        std::vector<float> candidates;
        std::span<float const> pending = first_candidates;
        float lo = 2;
        float hi = 110;
        CostTable costs;
        for (std::size_t pass = 0; pass < kSearchPasses; ++pass) {
            for (float factor : pending) {
                if (!costs.find(factor)) costs.insert(factor, exposure_factor_cost(factor, cum, moment));
            }
            auto const entries = costs.entries();
            auto best = entries.end();
            for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
                if (entry->first < lo || entry->first > hi) continue;
                if (best == entries.end() || entry->second < best->second) best = entry;
            }
            if (best == entries.end()) break;  // cannot happen: the window always holds a key
            lo = best == entries.begin() ? best->first : std::prev(best)->first;
            hi = std::next(best) == entries.end() ? best->first : std::next(best)->first;
            candidates = AlgoHelpers::linspace(lo, hi, 5, true);
            pending = candidates;
        }
        return (lo + hi) * 0.5f;
    }

    Vestra::InPort<sensor_exposure>* short_exposure_in_ =
        make_inport<sensor_exposure>(*this, "sensor_short_exposure_in", true);
    Vestra::InPort<floatvec_type>* cum_in_ = make_inport<floatvec_type>(*this, "cum_hist_in", true);
    Vestra::InPort<floatvec_type>* x_cum_in_ = make_inport<floatvec_type>(*this, "x_cum_hist_in", true);
    Vestra::OutPort<float>* ef_log2_out_ = make_outport<float>(*this, "ef_log2_out");
    float short_time_ = 0;  ///< seconds
    float noise_dip_cost_;
    float artifact_cost_;
    float artifact_cost_per_sixtieth_;  ///< per 1/60 s of long exposure time
};

}  // namespace

void register_ae_wdr_analyzer(Vestra::IRegistry* registry) { registry->register_block<AEWdrAnalyzer>("AEWdrAnalyzer"); }
