/*
 * Feeds arbitrary bytes to the color LUT loader through a temporary file and traps when a loaded
 * table breaks its rules: one ratio per mapping record, in ascending order.
 * `std::invalid_argument` counts as a proper rejection, while another exception type escapes and
 * ends the run.
 */
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "color/correction/color_lut_file.h"

// The table is mapped from a file, so each input is written to one first.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // Built once per process; the process id keeps parallel fuzzers off each other's file.
    static std::string const path = [] {
        char const* folder = std::getenv("TMPDIR");
        return std::string(folder ? folder : "/tmp") + "/color-lut-fuzz-" + std::to_string(getpid());
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) __builtin_trap();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) __builtin_trap();
    // Closing flushes the buffered bytes, so the loader sees the whole input.
    std::fclose(file);
    try {
        ColorLutFile const lut = load_color_lut_file(path);
        if (lut.ratios.size() != lut.mapping.records().size()) __builtin_trap();
        for (std::size_t i = 1; i < lut.ratios.size(); ++i) {
            // The negated comparison also traps on NaN, which `>` would let through. Equal
            // neighbors are allowed.
            if (!(lut.ratios[i - 1] <= lut.ratios[i])) __builtin_trap();
        }
    } catch (std::invalid_argument const&) {
    }
    std::remove(path.c_str());
    return 0;
}
