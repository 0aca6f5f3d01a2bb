/*
 * Prints the state of the camera after a frame, either as a CSV row or as a line of a table. Notes
 * about scene changes collect between table rows, and the next row printed takes them all. Both
 * formats print their heading with frame 0, so a run has to start there.
 */
#include "host/report.h"

#include <cstdio>
#include <utility>

namespace Pxud {
namespace {

void print_csv_row(int frame, Camera const& camera) {
    if (frame == 0) std::puts("frame,time,gain,short_time,short_gain,median,gain_r,gain_g,gain_b,discard_short");

    auto const& [main, brief, discard_short] = camera.sensor().exposures();
    awb_gains const gains = camera.white_balance();
    std::printf("%d,%.7g,%.7g,", frame, main.time, main.gain);
    if (brief) {
        std::printf("%.7g,%.7g,", brief->time, brief->gain);
    } else {
        // Empty short_time and short_gain fields keep the row at ten columns.
        std::printf(",,");
    }
    std::printf("%.5g,%.7g,%.7g,%.7g,%s\n", camera.sensor().median(), gains.r, gains.g, gains.b,
                !brief          ? ""
                : discard_short ? "1"
                                : "0");
}

void print_exposure(sensor_exposure const& exposure) {
    std::printf("  %7.3f ms x %5.2f", exposure.time * 1e3, exposure.gain);
}

void print_table_row(int frame, Camera const& camera, std::string const& changes) {
    auto const& [main, brief, discard_short] = camera.sensor().exposures();
    if (frame == 0) {
        std::printf("second  %18s%s  median  white balance   scene\n", brief ? "long exposure" : "exposure",
                    brief ? "      short exposure" : "");
    }

    std::printf("%6.1f", static_cast<double>(frame) / kFramesPerSecond);
    print_exposure(main);
    // Tested before brief, so a discarded short exposure shows no numbers. The width of 18 matches
    // what print_exposure fills after its two spaces.
    if (discard_short) {
        std::printf("  %18s", "discarded");
    } else if (brief) {
        print_exposure(*brief);
    }
    awb_gains const gains = camera.white_balance();
    std::printf("  %6.3f  %.2f %.2f %.2f%s%s\n", camera.sensor().median(), gains.r, gains.g, gains.b,
                changes.empty() ? "" : "  ", changes.c_str());
}

}  // namespace

void Report::note(std::string const& change) {
    if (!csv_) changes_ += (changes_.empty() ? "" : "; ") + change;
}

void Report::print(int frame, Camera const& camera) {
    if (csv_) {
        print_csv_row(frame, camera);
    } else if (frame % (kFramesPerSecond / 2) == 0) {
        print_table_row(frame, camera, std::exchange(changes_, {}));
    }
}

}  // namespace Pxud
