#include "runtime/config.h"

#include <stdexcept>

#include "vestra/log.h"

namespace {

template <class T>
T clamp_and_log(std::string const& key, T value, T min, T max) {
    bool const below = value < min;
    if (!below && !(value > max)) return value;

    T const limit = below ? min : max;
    Vestra::ilog(4) << "Clamping config " << key << ": " << static_cast<float>(value) << (below ? " < " : " > ")
                    << limit << std::endl;
    return limit;
}

}  // namespace

int get_int_clamped(Vestra::BlockConfiguration const& config, std::string const& key, int min, int max) {
    return clamp_and_log(key, config.getInt(key), min, max);
}

float get_float_clamped(Vestra::BlockConfiguration const& config, std::string const& key, float min, float max) {
    return clamp_and_log(key, config.getFloat(key), min, max);
}

int checked_exposure_count(int count) {
    if (count != 1 && count != 2) throw std::runtime_error("Only supporting 1 or 2 exposures.");
    return count;
}
