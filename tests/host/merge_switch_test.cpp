#include <gtest/gtest.h>

#include <cmath>

#include "host/camera.h"
#include "host/library.h"
#include "tests/host/pxud_run.h"

namespace {

// The stand-in sensor's raw range above black, and its white on the raw scale.
constexpr float kRange = 4095 - 64;
constexpr std::uint32_t kWhite = 4095;

/// The white of the picture that the sensor delivers, above black: a merged one clips where the short exposure does.
float white_of(Pxud::Exposures const& exposures) {
    if (!exposures.brief || exposures.discard_short) return kRange;
    return kRange * exposures.main.exposure() / exposures.brief->exposure();
}

TEST(TwoExposureCamera, EveryFrameMergesAndCompandsThePictureThatTheSensorDelivers) {
    Pxud::Library const library(T9_LIBRARY);
    Pxud::Camera camera(library, camera_file("wdr.json"));
    Pxud::Lighting lighting;
    auto const field = [&camera](std::uint32_t address, int first, int last) {
        return camera.registers().read(0, address, first, last).value_or(~0u);
    };

    int switches = 0;
    bool was_discarding = false;
    for (int frame = 0; frame < 480; ++frame) {
        lighting.stops = frame / 60 % 2 == 0 ? 0 : -4;  // dim enough to discard the short exposure
        camera.capture(lighting);
        ASSERT_EQ(camera.process(), 0) << frame;
        if (frame < 2) continue;  // until the first statistics have gone through

        Pxud::Exposures const& delivered = camera.sensor().exposures();
        ASSERT_TRUE(delivered.brief);
        bool const discarding = delivered.discard_short;
        switches += discarding != was_discarding;
        was_discarding = discarding;

        SCOPED_TRACE(testing::Message() << "frame " << frame << (discarding ? ", discarding" : ", merging"));
        weber_curve const& curve = camera.sensor().curve();
        ASSERT_FALSE(curve.x.empty());
        float const white = white_of(delivered);
        EXPECT_NEAR(curve.x.back(), white, 1e-4 * white + 1);  // the merge's white is a whole level
        EXPECT_EQ(curve.y.back(), 2047);

        // The merge programs the hardware for what it gets: statistics from the long exposure alone, at a factor of
        // 1, or else the factor in force and statistics that alternate between the two exposures.
        std::uint32_t const mode = field(0x90000, 5, 7);
        if (discarding) {
            EXPECT_EQ(mode, 1u);
            EXPECT_EQ(field(0x90008, 6, 28), 1024u);
            EXPECT_EQ(field(0x84130, 0, 24), static_cast<std::uint32_t>(kRange));
        } else {
            EXPECT_TRUE(mode == 2 || mode == 3) << mode;
            float const factor = delivered.main.exposure() / delivered.brief->exposure();
            EXPECT_NEAR(field(0x90008, 6, 28), factor * 1024, 1);
            EXPECT_EQ(field(0x84130, 0, 24), kWhite);
        }
    }
    EXPECT_GE(switches, 6);  // the scene put both directions to the test, several times
}

}  // namespace
