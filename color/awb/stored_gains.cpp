#include "color/awb/stored_gains.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

#include "runtime/persistence.h"

namespace {

constexpr char const* kGainsKey = "gains";

/// Whether a stored number is still finite and positive as a float.
bool is_usable_gain(double gain) {
    return gain > 0 && gain <= std::numeric_limits<float>::max() && static_cast<float>(gain) > 0;
}

}  // namespace

std::optional<awb_gains> load_gains(Vestra::PStore const& store, std::string const& name) {
    try {
        std::vector<double> const gains = store.load(name).getDoubleVector(kGainsKey);
        if (gains.size() != 3 || !std::ranges::all_of(gains, is_usable_gain)) return std::nullopt;
        return awb_gains{static_cast<float>(gains[0]), static_cast<float>(gains[1]), static_cast<float>(gains[2])};
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

bool store_gains(Vestra::PStore& store, std::string const& name, awb_gains const& gains) {
    Vestra::BlockConfiguration record;
    record.set(kGainsKey, std::vector<double>{gains.r, gains.g, gains.b});
    return store_record(store, name, record, "Failed to store gains.");
}
