#pragma once

#include "types/picture.h"

/// The user's red and blue balances run from 0 to 100.
inline constexpr int kNeutralBalance = 50;

/// The factor, 1/8 to 8, that a balance applies to its gain. The steps are finest around neutral.
float balance_to_factor(int balance);

/// The nearest balance for a factor.
int factor_to_balance(float factor);

/// `base` with its red and blue gains scaled by the factors of the balances, then divided by the smallest gain.
awb_gains balanced_gains(awb_gains const& base, int red, int blue);

/// Whether `balanced_gains` of `base`, whose gains are finite and positive, is finite for every pair of balances.
bool balances_finitely(awb_gains const& base);
