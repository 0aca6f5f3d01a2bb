#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "host/camera.h"
#include "host/library.h"
#include "tests/host/pxud_run.h"

namespace {

struct EndState {
    double stops;  ///< of the main exposure
    awb_gains gains;
    std::map<Pxud::RegisterFile::Key, std::uint32_t> registers;
};

/// Runs a camera in steady light, with garbage from the statistics and the sensor over `faulty` frames.
EndState run(Pxud::Library const& library, std::string const& camera_name, std::pair<int, int> faulty) {
    Pxud::Camera camera(library, camera_file(camera_name));
    Pxud::Lighting lighting;
    for (int frame = 0; frame < 600; ++frame) {
        lighting.faulty = frame >= faulty.first && frame < faulty.second;
        // Both runs then take the same way down to the same light, which leaves each block's hysteresis at the same
        // side of its value.
        lighting.stops = frame >= 300 && frame < 420 ? 3.0f : 0.0f;
        camera.capture(lighting);
        int const failures = camera.process();
        if (!lighting.faulty) {
            EXPECT_EQ(failures, 0) << camera_name << " frame " << frame;
        }
    }
    sensor_exposure const& exposure = camera.sensor().exposures().main;
    return {std::log2(static_cast<double>(exposure.time * exposure.gain)), camera.white_balance(),
            camera.registers().words()};
}

TEST(Recovery, CamerasComeBackFromABurstOfGarbageWithoutHelp) {
    Pxud::Library const library(T9_LIBRARY);
    for (char const* camera : {"single.json", "wdr.json"}) {
        EndState const undisturbed = run(library, camera, {0, 0});
        EndState const disturbed = run(library, camera, {150, 180});

        EXPECT_NEAR(disturbed.stops, undisturbed.stops, 0.05) << camera;
        EXPECT_NEAR(disturbed.gains.r, undisturbed.gains.r, 1.0 / 128) << camera;
        EXPECT_NEAR(disturbed.gains.g, undisturbed.gains.g, 1.0 / 128) << camera;
        EXPECT_NEAR(disturbed.gains.b, undisturbed.gains.b, 1.0 / 128) << camera;
        EXPECT_EQ(disturbed.registers.size(), undisturbed.registers.size()) << camera;
        for (auto const& [key, word] : undisturbed.registers) {
            auto const found = disturbed.registers.find(key);
            ASSERT_NE(found, disturbed.registers.end()) << camera;
            // The merge's statistics take turns between the two exposures, so their source depends on the count of
            // runs; tone mapping's slow filters close in on the same values without ever quite reaching them; and
            // the companding gain may rest a code away within its hysteresis.
            std::uint32_t const turns = key == Pxud::RegisterFile::Key{0, 0x90000} ? 0xe0 : 0;
            bool const stretch =
                key.first == 1 && (key.second == 0x82100 || key.second == 0x82108 || key.second == 0x82110);
            // The black stretch magnifies where in the smoother's band the exposure rests, which depends on the path.
            double const relative = stretch ? 1e-3 : 1e-4;
            EXPECT_NEAR(found->second & ~turns, word & ~turns, std::max(1.0, relative * word))
                << camera << " register " << std::hex << key.second << " flag " << int(key.first);
        }
    }
}

}  // namespace
