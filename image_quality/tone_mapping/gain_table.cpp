#include "image_quality/tone_mapping/gain_table.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "runtime/numeric.h"

namespace {

constexpr int kFullScale = 1 << 24;

/// A stretch of a grid that ends at `end` on the 24-bit scale and has `steps` even steps to each octave.
struct Octaves {
    int end;
    int steps;
};

/// A grid from 0 to 1 that begins with `linear_steps` even steps up to `linear_end`.
constexpr ToneCurve make_grid(int linear_end, int linear_steps, std::initializer_list<Octaves> stretches) {
    ToneCurve grid{};
    std::size_t count = 1;
    int level = 0;
    auto const step_to = [&](int end, int steps) {
        int const step = (end - level) / steps;
        while (level < end) {
            level += step;
            grid[count++] = static_cast<float>(level) / kFullScale;
        }
    };

    step_to(linear_end, linear_steps);
    for (auto const& [end, steps] : stretches) {
        while (level < end) step_to(2 * level, steps);
    }
    return grid;
}

/// The levels at which the hardware reads the table's rows, for each of its axis settings.
constexpr std::array kGrids{
    make_grid(1 << 15, 16, {{1 << 18, 8}, {kFullScale, 4}}),
    make_grid(1 << 12, 16, {{kFullScale, 4}}),
    make_grid(1 << 9, 8, {{1 << 22, 4}, {kFullScale, 2}}),
};
static_assert(kGrids[0].back() == 1 && kGrids[1].back() == 1 && kGrids[2].back() == 1);

/// The positive k for which k / ln(1 + k) is `slope` (above 1), by Newton's method. It starts above the root of a
/// convex function, and so cannot slip to the other root, 0.
double solve_curve_constant(double slope) {
    double k = slope * slope;
    for (int i = 0; i < 20; ++i) k -= (k - slope * std::log1p(k)) / (1 - slope / (1 + k));
    return k;
}

/// The constant k that gives the curve ln(1 + k x) / ln(1 + k) a wanted slope at 0, for slopes from 1 to 10,000.
class CurveConstants {
public:
    CurveConstants() {
        slopes_[0] = 1;
        constants_[0] = 1e-6f;  // as good as a straight line
        for (std::size_t i = 1; i < kPoints; ++i) {
            double const slope = std::pow(10.0, 4.0 * static_cast<double>(i) / (kPoints - 1));
            slopes_[i] = static_cast<float>(slope);
            constants_[i] = static_cast<float>(solve_curve_constant(slope));
        }
    }

    float for_slope(float slope) const { return AlgoHelpers::interp(slope, slopes_, constants_); }

private:
    static constexpr std::size_t kPoints = 100;

    std::vector<float> slopes_ = std::vector<float>(kPoints);
    std::vector<float> constants_ = std::vector<float>(kPoints);
};

CurveConstants const kCurveConstants;

}  // namespace

std::uint16_t encode_gain_code(float gain) {
    constexpr int kMaxMantissa = 127;
    constexpr int kMaxExponent = 15;
    int const scaled = AlgoHelpers::clip(saturate_cast<int>(gain * 128), 0, kMaxMantissa << kMaxExponent);

    int exponent = 0;
    int mantissa = scaled;
    while (mantissa > kMaxMantissa) {
        ++exponent;
        mantissa = (scaled + (1 << (exponent - 1))) >> exponent;
    }
    return static_cast<std::uint16_t>(exponent << 7 | mantissa);
}

ToneCurve build_gain_curve(float peak, float saturation_margin, int axis) {
    ToneCurve const& grid = kGrids[axis];
    float const headroom = 1 + saturation_margin;
    float const k = kCurveConstants.for_slope(headroom * peak);
    double const log_of_white = std::log(1.0 + k);

    ToneCurve gains{};
    for (std::size_t i = 1; i < grid.size(); ++i) {
        auto const mapped = static_cast<float>(std::log(1.0 + k * grid[i]) / log_of_white);
        gains[i] = std::max(1.0f, mapped / (grid[i] * headroom));
    }
    gains[0] = gains[1];
    return gains;
}

void write_gain_table(ToneCurve const& gains, std::span<std::uint8_t, kGainTableBytes> bytes) {
    auto out = bytes.begin();
    for (float gain : gains) {
        std::uint16_t const code = encode_gain_code(gain);
        for (std::size_t column = 0; column < kToneGridPoints; ++column) {
            *out++ = static_cast<std::uint8_t>(code);
            *out++ = static_cast<std::uint8_t>(code >> 8);
        }
    }
}
