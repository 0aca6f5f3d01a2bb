/*
 * Builds one registered block from a configuration, puts values on its inputs, runs it and reads
 * its outputs back. Port access goes through inport and outport, which turn an unknown name into
 * an exception, and output_data checks the datatype before its untyped pointer is cast to a value.
 * The configuration in force is kept in config_, from which recreate builds the block again. The
 * store root is set by a free function rather than per block, so it is set again before a block is
 * created or the store opened.
 */
#include "tests/support/block_rig.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/environment.h"

namespace {

void check_datatype(Vestra::Port const& port, std::string_view datatype) {
    if (Vestra::FrameworkAccess::datatype_name(port) != datatype) {
        throw std::logic_error(port.get_name() + " carries " + Vestra::FrameworkAccess::datatype_name(port) + ", not " +
                               std::string(datatype));
    }
}

std::string describe(Vestra::PortInfo const& port) {
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole datatype is kept;
    // "a/b" becomes "b".
    return port.name + ':' + port.datatype.substr(port.datatype.rfind('/') + 1);
}

}  // namespace

Vestra::Registry const& library_registry() {
    static Vestra::Registry const registry = [] {
        Vestra::Registry filled;
        lib_register_cpp(&filled);
        return filled;
    }();
    return registry;
}

// Multiplying before dividing keeps the fraction: frame 31 gives {1, 33333}, the second part in
// millionths of a second, rounded down.
frame_timestamp frame_time(int frame) { return {frame / 30, frame % 30 * 1'000'000 / 30}; }

// The unary plus makes char-sized fields print as numbers, and std::dec is needed because std::hex
// stays set on the stream.
void PrintTo(RegisterField const& record, std::ostream* out) {
    *out << "0x" << std::hex << record.address << std::dec << '[' << +record.first_bit << ".." << +record.last_bit
         << "]=" << record.value << " flag " << +record.flag;
}

void PrintTo(sensor_exposure const& exposure, std::ostream* out) { *out << exposure.time << " s x " << exposure.gain; }
void PrintTo(awb_gains const& gains, std::ostream* out) { *out << gains.r << '/' << gains.g << '/' << gains.b; }

// type_ is declared before config_ and so is set first; default_tuning reads the member because
// the parameter has been moved from.
BlockRig::BlockRig(std::string type, Vestra::Settings const& overrides, std::string name)
    : type_(std::move(type)), name_(std::move(name)), config_(default_tuning(type_)) {
    config_ += overrides;
    recreate();
}

BlockRig::BlockRig(std::string type, Vestra::Settings config, std::string name, Exactly)
    : type_(std::move(type)), name_(std::move(name)), config_(std::move(config)) {
    recreate();
}

BlockRig BlockRig::with_configuration(std::string type, Vestra::Settings config, std::string name) {
    return {std::move(type), std::move(config), std::move(name), Exactly{}};
}

BlockRig& BlockRig::withdraw(std::string const& port) {
    Vestra::FrameworkAccess::deliver(inport(port, std::nullopt), nullptr);
    return *this;
}

table BlockRig::new_table(std::uint32_t size, std::uint8_t fill) {
    auto const bytes = std::make_shared<std::vector<std::uint8_t>>(size, fill);
    // Shared ownership in kept_ keeps the returned pointer valid after this function ends.
    kept_.push_back(bytes);
    return {size, bytes->data()};
}

BlockRig& BlockRig::run() {
    // Outputs are reset before any member runs, so a port triggered afterwards was published by
    // this pass.
    for (auto const& port : block_->get_outports_info()) outport(port.name).reset(true);
    for (Vestra::Block* member : block_->get_blocks()) Vestra::FrameworkAccess::run_if_triggered(*member);
    return *this;
}

std::vector<RegisterField> BlockRig::registers(std::string const& port) const {
    auto const records = output<pxu_reglist>(port).span();
    return {records.begin(), records.end()};
}

std::optional<std::uint32_t> BlockRig::field(std::string const& port, std::uint32_t address, int first,
                                             int last) const {
    std::optional<std::uint32_t> value;
    for (RegisterField const& record : output<pxu_reglist>(port).span()) {
        // The loop goes on after a match, so a later record for the same bits wins; a range that
        // merely overlaps does not count.
        if (record.address == address && record.first_bit == first && record.last_bit == last) value = record.value;
    }
    return value;
}

// A group of blocks takes no new settings.
void BlockRig::reconfigure_block(Vestra::Settings const& config, Vestra::Settings const& previous) {
    // For a group or a destroyed block the cast gives null and nothing is called, yet the callers
    // still store the new configuration for the next recreate.
    if (auto* block = dynamic_cast<Vestra::Block*>(block_.get())) block->reconfigure(config, previous);
}

void BlockRig::reconfigure(Vestra::Settings const& overrides) {
    Vestra::Settings next = config_;
    next += overrides;
    reconfigure_block(next, config_);
    config_ = next;
}

void BlockRig::replace_configuration(Vestra::Settings const& config) {
    reconfigure_block(config, config_);
    config_ = config;
}

void BlockRig::recreate() {
    // The old block's destructor must finish with the store before its successor is built on it.
    // If create throws, the rig has no block.
    destroy();
    Vestra::set_store_root(store_root_.path());
    block_ = library_registry().create(type_, name_, config_);
}

Vestra::PStore BlockRig::store() const {
    Vestra::set_store_root(store_root_.path());
    return Vestra::FrameworkAccess::make_pstore(Vestra::store_folder(name_));
}

void BlockRig::break_store() {
    // A file in the folder's place stops root too, which permissions would not.
    std::string const folder = store().get_path();
    std::filesystem::remove_all(folder);
    std::ofstream const obstacle(folder);
}

std::vector<std::string> BlockRig::inputs() const {
    std::vector<std::string> ports;
    for (auto const& port : block_->get_inports_info()) {
        ports.push_back(port.triggering ? describe(port) : '(' + describe(port) + ')');
    }
    return ports;
}

std::vector<std::string> BlockRig::outputs() const {
    std::vector<std::string> ports;
    for (auto const& port : block_->get_outports_info()) ports.push_back(describe(port));
    return ports;
}

Vestra::InPortInternal& BlockRig::inport(std::string const& port, std::optional<std::string_view> datatype) const {
    Vestra::InPortInternal* input = block_->get_inport(port);
    if (!input) throw std::logic_error(type_ + " has no input " + port);
    if (datatype) check_datatype(*input, *datatype);
    return *input;
}

Vestra::OutPortInternal& BlockRig::outport(std::string const& port) const {
    Vestra::OutPortInternal* found = block_->get_outport(port);
    if (!found) throw std::logic_error(type_ + " has no output " + port);
    return *found;
}

void const* BlockRig::output_data(std::string const& port, std::string_view datatype) const {
    check_datatype(outport(port), datatype);
    void const* data = outport(port).get_data();
    if (!data) throw std::logic_error(port + " holds no data");
    return data;
}
