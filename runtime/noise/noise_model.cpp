/*
 * Works out noise by way of electrons: the level above black is scaled by the conversion factor, a
 * constant and a signal-dependent variance are added, and the root is scaled back to levels. The
 * two sigma formulas share this path and differ only in their variance terms. The remaining
 * functions check a model, print it, or copy it into storage that the caller keeps alive.
 */
#include "runtime/noise/noise_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/numeric.h"

namespace {

float signal_electrons(float level, noise_data const& record) {
    // A level below black counts as no signal, which keeps a negative number out of the root. With
    // black_level 64 and conversion_factor 2, level 100 gives 72 electrons and level 50 gives 0.
    float const above_black = level - record.black_level;
    return (above_black < 0 ? 0 : above_black) * record.conversion_factor;
}

float sigma_in_levels(float variance_in_electrons, noise_data const& record) {
    // The root is in electrons, so dividing by the conversion factor, which must not be 0, gives
    // levels.
    return static_cast<float>(std::sqrt(static_cast<double>(variance_in_electrons)) / record.conversion_factor);
}

bool is_finite(noise_data const& record) {
    return all_finite({record.conversion_factor, record.read_noise, record.prnu, record.dsnu, record.black_level,
                       record.r_gain, record.g_gain, record.b_gain, record.global_gain, record.merge_gain});
}

void print_record(std::ostream& out, std::size_t index, noise_data const& record) {
    auto const item = [&](char const* name, auto value) {
        out << "noise_data[" << index << "]." << name << ": " << value << ", ";
    };
    item("conversion_factor", record.conversion_factor);
    item("read_noise", record.read_noise);
    item("max_value", record.max_value);
    item("prnu", record.prnu);
    item("dsnu", record.dsnu);
    item("black_level", record.black_level);
    item("r_gain", record.r_gain);
    item("g_gain", record.g_gain);
    item("b_gain", record.b_gain);
    item("global_gain", record.global_gain);
    item("merge_gain", record.merge_gain);
}

}  // namespace

float temporal_noise_sigma(float level, noise_data const& record) {
    // Shot noise has a variance equal to the signal in electrons. With read_noise 3 and 16
    // electrons the variance is 25, so sigma is 5 electrons, or 2.5 levels at conversion_factor 2.
    return sigma_in_levels(record.read_noise * record.read_noise + signal_electrons(level, record), record);
}

float fixed_pattern_noise_sigma(float level, noise_data const& record) {
    // prnu is not squared: the sensors are calibrated for this formula.
    return sigma_in_levels(record.dsnu * record.dsnu + signal_electrons(level, record) * record.prnu, record);
}

std::vector<float> temporal_noise_sigma(std::vector<float> const& levels, noise_data const& record) {
    std::vector<float> sigmas = levels;
    for (float& value : sigmas) value = temporal_noise_sigma(value, record);
    return sigmas;
}

std::vector<float> fixed_pattern_noise_sigma(std::vector<float> const& levels, noise_data const& record) {
    std::vector<float> sigmas = levels;
    for (float& value : sigmas) value = fixed_pattern_noise_sigma(value, record);
    return sigmas;
}

// A model without records passes, so has_required_records must be asked as well before a record is
// used.
bool is_valid(noise_properties const& model) {
    noise_blend const& blend = model.blend;
    return all_finite({blend.start, blend.stop, blend.start_weight, blend.stop_weight}) &&
           std::ranges::all_of(model.noise_data.span(), is_finite);
}

// The sign is tested and the index compared without conversion, so -1 cannot pass as a huge
// unsigned number. A single exposure with index 1 still needs two records.
bool has_required_records(noise_properties const& model) {
    std::size_t const count = model.noise_data.span().size();
    return count >= (model.blend.is_single_exposure() ? 1 : 2) && model.index_long_exposure >= 0 &&
           std::cmp_less(model.index_long_exposure, count);
}

std::ostream& operator<<(std::ostream& out, noise_properties const& model) {
    out << "blend.start: " << model.blend.start << ", blend.stop: " << model.blend.stop
        << ", blend.start_weight: " << model.blend.start_weight << ", blend.stop_weight: " << model.blend.stop_weight
        << ", blend.wb_comp_enable: " << model.blend.wb_comp_enable
        << ", index_long_exposure: " << model.index_long_exposure << ", ";
    auto const records = model.noise_data.span();
    for (std::size_t i = 0; i < records.size(); ++i) print_record(out, i, records[i]);
    return out;
}

noise_properties& copy_noise_properties(noise_properties& destination, noise_properties const& source,
                                        std::vector<noise_data>& storage) {
    auto const records = source.noise_data.span();
    storage.resize(records.size());
    // The records may already live in the storage, where copying them onto themselves is skipped.
    // The destination then points into the storage, so resizing that later can leave it dangling.
    if (records.data() != storage.data()) std::ranges::copy(records, storage.begin());
    destination = {source.blend, CountedArray<noise_data>::of(storage), source.index_long_exposure};
    return destination;
}
