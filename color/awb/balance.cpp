#include "color/awb/balance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "runtime/numeric.h"

namespace {

constexpr int kMaxBalance = 100;
constexpr float kMaxFactor = 8;

// A balance at x, from -1 to 1, raises `kMaxFactor` to 0.9 x^2 + 0.1 |x|, with the sign of x.
constexpr double kSquare = 0.9;
constexpr double kLinear = 0.1;

}  // namespace

float balance_to_factor(int balance) {
    double const x = static_cast<double>(AlgoHelpers::clip(balance, 0, kMaxBalance)) / kNeutralBalance - 1;
    double const exponent = std::copysign(kSquare * x * x + kLinear * std::abs(x), x);
    return static_cast<float>(std::pow(kMaxFactor, exponent));
}

int factor_to_balance(float factor) {
    double const exponent = std::log(AlgoHelpers::clipf(factor, 1 / kMaxFactor, kMaxFactor)) / std::log(kMaxFactor);
    double const root = std::sqrt(kLinear * kLinear + 4 * kSquare * std::abs(exponent));
    double const x = std::copysign((root - kLinear) / (2 * kSquare), exponent);
    return AlgoHelpers::clip(round_cast<int>(kNeutralBalance + kNeutralBalance * x), 0, kMaxBalance);
}

awb_gains balanced_gains(awb_gains const& base, int red, int blue) {
    float const r = balance_to_factor(red) * base.r;
    float const b = balance_to_factor(blue) * base.b;
    float const smallest = std::min({r, base.g, b});
    return {r / smallest, base.g / smallest, b / smallest};
}

bool balances_finitely(awb_gains const& base) {
    // Each gain grows with its own factor and with the fall of the others', and rounding keeps that order. So red is
    // largest at red 100 and blue 0, blue the other way round, and green with both at 0.
    constexpr std::array<std::pair<int, int>, 3> kExtremes{{{kMaxBalance, 0}, {0, kMaxBalance}, {0, 0}}};
    return std::ranges::all_of(kExtremes, [&](auto const& balances) {
        awb_gains const gains = balanced_gains(base, balances.first, balances.second);
        return all_finite({gains.r, gains.g, gains.b});
    });
}
