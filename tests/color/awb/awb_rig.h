#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "color/awb/awb.h"
#include "tests/support/block_rig.h"

/// An AWB block on round numbers, with a clock that stands still. Indoors it sees a grey world; its default gains are
/// 2, 1, 2; it neither smooths nor compensates for noise.
class AwbRig : public BlockRig {
public:
    explicit AwbRig(Vestra::Settings const& overrides = {}, std::string name = "awb")
        : BlockRig("AWB", round_tuning() += overrides, std::move(name)) {
        dynamic_cast<AWB&>(block()).set_pick_clock([this] { return now; });
    }

    /// Feeds statistics, by default as one row.
    AwbRig& statistics(std::vector<stat_cell> const& cells, std::optional<stat_grid> grid = {}) {
        std::vector<std::uint32_t> words;
        for (stat_cell const& cell : cells) {
            words.insert(words.end(), {cell.intensity, cell.red, cell.blue, cell.pixel_count});
        }
        stat_grid const row{static_cast<std::uint32_t>(cells.size()), 1};
        feed("stat_in", block_stat{keep(words), {}, grid.value_or(row)});
        return *this;
    }

    /// Runs one frame, a second after the last, and gives its gains.
    awb_gains frame() { return feed("frame_time_in", frame_timestamp{seconds_++, 0}).run().gains(); }

    AwbRig& mode(char const* name) { return feed("KIVEL_WhiteBalance", name); }

    template <class T>
    AwbRig& feed(std::string const& port, T const& value) {
        BlockRig::feed(port, value);
        return *this;
    }

    AwbRig& run() {
        BlockRig::run();
        return *this;
    }

    awb_gains gains() const { return fresh_output<awb_gains>("awb_gains").value(); }

    AWB::Clock::time_point now;

private:
    static Vestra::Settings round_tuning() {
        std::vector<double> const none;
        return {{"indoor.illuminants", none},
                {"indoor.wb_r", none},
                {"indoor.wb_b", none},
                {"indoor.std", none},
                {"indoor.weight", none},
                {"outdoor.illuminants", std::vector<std::string>{"D65", "D55", "3000K", "F11", "F12"}},
                {"outdoor.wb_r", {0.1875, 0.25, 0.375, 0.3125, 0.375}},
                {"outdoor.wb_b", {0.3125, 0.25, 0.1875, 0.1875, 0.125}},
                {"outdoor.std", {0.0625, 0.0625, 0.0625, 0.0625, 0.0625}},
                {"outdoor.weight", {1, 1, 1, 1, 1}},
                {"wmap_delta", 0.03125},
                {"noise_compensation_factor", 0},
                {"max_runs_per_second", 1000},
                {"wb_stat_to_file", 0},
                {"average_weight_map", {0, 1}},
                {"half_time_map", {0, 0}}};
    }

    std::int64_t seconds_ = 0;
};

inline auto AreGains(float r, float g, float b) {
    return testing::FieldsAre(testing::FloatNear(r, 1e-3f), testing::FloatNear(g, 1e-3f), testing::FloatNear(b, 1e-3f));
}

/// The gains for a light that is mostly green, given as its red and blue shares of 512.
inline auto Neutralise(float red, float blue) {
    float const green = 512 - red - blue;
    return AreGains(green / red, 1, green / blue);
}
