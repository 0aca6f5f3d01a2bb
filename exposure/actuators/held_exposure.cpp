// The held exposure survives the re-creation of the block in its persistent store, so that a hold stays a hold
// across a restart of the pipeline.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "exposure/actuators/exposure_actuator.h"
#include "runtime/numeric.h"
#include "runtime/persistence.h"
#include "vestra/log.h"

namespace {

// Saves the output exposures as parallel lists of times and gains, with the discard state, when
// the block is destroyed, and reads them back on request. Both directions share one record key and
// the same field names. A loaded record must pass its checks before any member changes, so a
// failed restore returns false and leaves the block's state as it was.
constexpr char const* kHoldRecord = "exp_hold";

void check_held_record(std::vector<double> const& times, std::vector<double> const& gains) {
    if (times.size() != gains.size()) {
        throw std::runtime_error("time and gain vector size mismatch (" + std::to_string(times.size()) +
                                 " != " + std::to_string(gains.size()) + ")");
    }
    if (times.empty()) throw std::runtime_error("time and gain vectors are empty");

    // Tests the value after its conversion to sensor precision, because a double can be finite and
    // positive and no longer be so as a float.
    auto const usable = [](double value) { return is_finite_positive(to_sensor_float(value)); };
    if (!std::ranges::all_of(times, usable) || !std::ranges::all_of(gains, usable)) {
        throw std::runtime_error("times and gains must be finite and positive");
    }
}

}  // namespace

ExposureActuator::~ExposureActuator() {
    // What the constructor published is no exposure the sensor settled on: it must not replace a held one.
    if (holding_ || !has_published_) return;
    // An exception that escaped a destructor would end the process.
    try {
        store_held_exposure();
    } catch (std::exception const& error) {
        Vestra::ilog(1) << error.what() << std::endl;
    }
}

void ExposureActuator::store_held_exposure() {
    std::vector<double> times;
    std::vector<double> gains;
    for (sensor_exposure const& exposure : output_exposures_) {
        times.push_back(exposure.time);
        gains.push_back(exposure.gain);
    }
    Vestra::BlockConfiguration record;
    record.set("time", times);
    record.set("gain", gains);
    record.set("discard_short", discard_short_);
    store_record(pstore(), kHoldRecord, record, "Failed to store exposure.");
}

bool ExposureActuator::restore_held_exposure() {
    std::vector<double> times;
    std::vector<double> gains;
    bool discard_short = false;
    try {
        Vestra::BlockConfiguration const record = pstore().load(kHoldRecord);
        times = record.getDoubleVector("time");
        gains = record.getDoubleVector("gain");
        discard_short = record.getBool("discard_short");
        check_held_record(times, gains);
    } catch (std::exception const& error) {
        log_failed_load(pstore(), kHoldRecord, "Failed to retrieve stored exposure.",
                        std::string("'") + error.what() + "'");
        return false;
    }

    // Must precede the publishing, which reads this member.
    discard_short_ = discard_short;
    publish_discard_short();
    // Actuators read from the back of the lists: of times 0.01 and 0.002, a single exposure takes
    // 0.002 and a pair takes both in order. A lone entry fills both places.
    set_exposures_from_vectors(times, gains, output_exposures_);
    return true;
}
