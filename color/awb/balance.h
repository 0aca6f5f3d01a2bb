#pragma once

/// The user's red and blue balances run from 0 to 100.
inline constexpr int kNeutralBalance = 50;

/// The factor, 1/8 to 8, that a balance applies to its gain. The steps are finest around neutral.
float balance_to_factor(int balance);

/// The nearest balance for a factor.
int factor_to_balance(float factor);
