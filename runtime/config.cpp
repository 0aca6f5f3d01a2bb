#include "runtime/config.h"

#include <optional>
#include <stdexcept>

#include "runtime/numeric.h"
#include "vestra/log.h"

namespace {

/// The limit that `value` lies beyond, with a line in the log, or nothing when it lies within them.
template <class Limit>
std::optional<Limit> limit_beyond(std::string const& key, float value, Limit min, Limit max) {
    bool const below = value < static_cast<float>(min);
    if (!below && !(value > static_cast<float>(max))) return std::nullopt;

    Limit const limit = below ? min : max;
    Vestra::ilog(4) << "Clamping config " << key << ": " << value << (below ? " < " : " > ") << limit << std::endl;
    return limit;
}

}  // namespace

int get_int_clamped(Vestra::BlockConfiguration const& config, std::string const& key, int min, int max) {
    // Compared and returned as a float: beyond 2^24 the value read comes back rounded.
    float const value = static_cast<float>(config.getInt(key));
    return limit_beyond(key, value, min, max).value_or(saturate_cast<int>(value));
}

float get_float_clamped(Vestra::BlockConfiguration const& config, std::string const& key, float min, float max) {
    float const value = config.getFloat(key);
    return limit_beyond(key, value, min, max).value_or(value);
}

int checked_exposure_count(int count) {
    if (count != 1 && count != 2) throw std::runtime_error("Only supporting 1 or 2 exposures.");
    return count;
}
