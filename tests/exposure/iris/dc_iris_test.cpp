/*
 * Checks the block that turns the wanted and the applied exposure into a drive level between 0 and
 * 1, where 1 is open. The level depends on their distance in log2 and on the setting P.
 */
#include <cmath>

#include "tests/support/block_rig.h"

namespace {

sensor_exposure const kApplied{1.f / 64, 4};  // -4 in log2

TEST(DCIris, TheLevelFallsWithTheWantedShareOfTheAppliedExposure) {
    // The results fit 1 - P * (1 - 2^(wanted - applied)), held within 0 to 1. For P 0.5 and wanted
    // -6 that is 1 - 0.5 * 0.75 = 0.625.
    for (auto [p, wanted, applied, level] : {std::tuple{1.f, -4.f, kApplied, 1.f},
                                             {1.f, -5.f, kApplied, 0.5f},
                                             {0.5f, -6.f, kApplied, 0.625f},
                                             {3.f, -5.f, kApplied, 0.f},
                                             {1.f, -3.f, kApplied, 1.f},
                                             {1.f, NAN, kApplied, 1.f},
                                             {0.f, -4.f, sensor_exposure{}, 1.f}}) {
        BlockRig rig("DCIrisControl", {{"P", p}});
        rig.feed("current_exposure", applied).feed("exp_log2_in", wanted).run();
        EXPECT_EQ(rig.fresh_output<float>("f_number_out"), level) << p << ' ' << wanted;
    }
}

TEST(DCIris, StartsOpenAndDrivesOnlyWithBothExposuresAndNoTextButYes) {
    BlockRig rig("DCIrisControl", {{"P", 1}});
    EXPECT_EQ(rig.fresh_output<float>("f_number_out"), 1);
    EXPECT_FALSE(rig.feed("exp_log2_in", -5.f).feed("KIVEL_IrisEnabled", "on").run().published("f_number_out"));
    // The text "on" does not enable the drive, so the level stays 1 although the exposures ask for
    // 0.5.
    EXPECT_EQ(rig.feed("current_exposure", kApplied).run().fresh_output<float>("f_number_out"), 1);
    EXPECT_EQ(rig.feed("KIVEL_IrisEnabled", "yes").run().fresh_output<float>("f_number_out"), 0.5f);
}

}  // namespace
