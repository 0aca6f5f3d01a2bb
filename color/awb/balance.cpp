#include "color/awb/balance.h"

#include <cmath>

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
