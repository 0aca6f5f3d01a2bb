/*
 * Builds a runnable camera from a JSON description and steps it frame by frame. The constructor
 * fills the graph with the sensor, a hardware sink and the described blocks, wires them, applies
 * the initial settings and starts them. After that, `capture` feeds the sensor and the table
 * inputs, a graph pass runs the blocks, and the sink's callbacks carry exposure, curve and
 * register writes back to the sensor and the register file. Inputs point into `settings_` and
 * `loans_`, so those containers must keep their elements in place and outlive the graph.
 */
#include "host/camera.h"

#include <filesystem>
#include <functional>

#include "host/json_file.h"
#include "platform/framework_access.h"

namespace Pxud {
namespace {

/// More than any of the pipeline's tables needs.
constexpr std::uint32_t kTableBytes = 256 * 1024;

// Compares datatype names at run time. The casts of untyped port data in `add_block` rely on this
// check.
template <class T>
bool carries(Vestra::Port const& port) {
    return Vestra::FrameworkAccess::datatype_name(port) == kDatatype<T>;
}

/// A block of the daemon's that hands what arrives on its inputs to callbacks.
class Sink final : public Vestra::Block {
public:
    explicit Sink(std::string name) : Block(std::move(name), {}) {}

    // Wraps the typed port and its callback in an untyped reader, so one list can serve inputs of
    // different types. `process` calls the readers in the order in which they were added.
    template <class T>
    void add(std::string const& name, std::function<void(T const&)> callback) {
        readers_.emplace_back([port = make_inport<T>(*this, name, true), callback = std::move(callback)] {
            if (T const* value = fresh(port)) callback(*value);
        });
    }

    bool process() override {
        for (auto const& read : readers_) read();
        return true;
    }

private:
    std::vector<std::function<void()>> readers_;
};

/// Brings a tuning block's register list into the form that `RegMerge` and the hardware take.
class ListCopy final : public Vestra::Block {
public:
    explicit ListCopy(std::string name) : Block(std::move(name), {}) {}

    bool process() override {
        if (pxu_reglist const* list = fresh(in_)) {
            out_->value().assign(list->span().begin(), list->span().end());
            out_->publish();
        }
        return true;
    }

private:
    Vestra::InPort<pxu_reglist>* in_ = make_inport<pxu_reglist>(*this, "in", true);
    Vestra::OutPort<reglist>* out_ = make_outport<reglist>(*this, "out");
};

// The callbacks keep references to both arguments, which must therefore outlive the sink.
std::unique_ptr<Sink> make_hardware(Sensor& sensor, RegisterFile& registers) {
    auto hardware = std::make_unique<Sink>("hardware");
    hardware->add<sensor_exposure_array>("exposure", [&sensor](auto const& list) { sensor.request(list); });
    hardware->add<bool>("discard_short", [&sensor](bool discard) { sensor.request_discard_short(discard); });
    hardware->add<weber_curve>("curve", [&sensor](auto const& curve) { sensor.set_curve(curve); });
    hardware->add<reglist>("registers", [&registers](auto const& writes) { registers.apply(writes); });
    return hardware;
}

// The input's datatype, not the setting, decides how the value is read, and so which alternative
// of the variant is held.
std::variant<bool, int, float, std::string> read_setting(Vestra::Settings const& settings, std::string const& name,
                                                         Vestra::Port const& input) {
    if (carries<bool>(input)) return settings.getBool(name);
    if (carries<int>(input)) return settings.getInt(name);
    if (carries<float>(input)) return settings.getFloat(name);
    if (carries<std::string>(input)) return settings.getString(name);
    throw std::runtime_error("input '" + name + "' cannot take a setting");
}

// For "rigs/front.json" this reads "rigs/tuning.json". Without such a file the empty object gives
// each block type an empty configuration.
Json read_tuning_beside(std::string const& camera_path) {
    auto const path = std::filesystem::path(camera_path).replace_filename("tuning.json");
    return std::filesystem::exists(path) ? read_json_file(path) : Json::object();
}

bool is_connection(Json const& json) {
    return json.is_array() && json.size() == 2 && json[0].is_string() && json[1].is_string();
}

}  // namespace

Camera::Camera(Library const& library, std::string const& path)
    : sensor_(static_cast<Sensor*>(&graph_.add(std::make_unique<Sensor>()))) {
    graph_.add(make_hardware(*sensor_, registers_));
    Json const camera = read_json_file(path);
    Json const tuning = read_tuning_beside(path);

    within(path, [&] {
        check_keys(camera, {"blocks", "connections", "settings"});
        // Blocks come first because connections and settings look up their ports. Nested `within`
        // calls build messages such as "front.json: block 'awb': key 'type' must be a text".
        for (Json const& block : list_at(camera, "blocks")) {
            std::string const name = within("a block", [&] { return text_at(block, "name"); });
            within("block '" + name + "'", [&] {
                check_keys(block, {"name", "type", "config"});
                std::string const type = text_at(block, "type");
                // Tuning is looked up by type, so blocks of the same type share it; the block's
                // own configuration is then added to it.
                auto config = within("tuning.json", [&] { return configuration_at(tuning, type); });
                add_block(library, type, name, config += configuration_at(block, "config"));
            });
        }
        for (Json const& connection : list_at(camera, "connections")) {
            if (!is_connection(connection)) throw std::runtime_error(connection.dump() + " is not a pair of ports");
            connect(connection[0].get<std::string>(), connection[1].get<std::string>());
        }
        apply_settings(configuration_at(camera, "settings"));
    });
    // Starting comes last, so an error in the file leaves no block started. That matters because
    // the destructor, which stops them, does not run when the constructor throws.
    for (auto const& block : graph_.containers()) block->start();
}

Camera::~Camera() {
    for (auto const& block : graph_.containers()) block->stop();
}

void Camera::add_block(Library const& library, std::string const& type, std::string const& name,
                       Vestra::Settings const& config) {
    Vestra::Container& block = graph_.add(library.registry().create(type, name, config));
    block.setup(config);

    for (Vestra::PortInfo const& port : block.get_inports_info()) {
        if (port.datatype == kDatatype<table>) lend_table(name, port.name, config.getBool("cache_qtables", false));
    }

    // What a constructor publishes may be replaced in the first pass, before anyone has read it.
    for (Vestra::PortInfo const& port : block.get_outports_info()) {
        Vestra::OutPortInternal const& output = *block.get_outport(port.name);
        if (!output.get_data()) continue;
        if (carries<pxu_reglist>(output)) {
            registers_.apply(static_cast<pxu_reglist const*>(output.get_data())->span());
        } else if (carries<sensor_exposure_array>(output)) {
            sensor_->start_with(*static_cast<sensor_exposure_array const*>(output.get_data()));
        }
    }
}

// A `pxu_reglist` output cannot feed a `reglist` input directly, so that one pairing gets a
// `ListCopy` in between, named after both ports. Other pairs go to the graph as they are.
void Camera::connect(std::string const& from, std::string const& to) {
    if (!carries<pxu_reglist>(graph_.output(from)) || !carries<reglist>(graph_.input(to))) {
        return graph_.connect(from, to);
    }
    std::string const copy = from + " as " + to;
    graph_.add(std::make_unique<ListCopy>(copy));
    graph_.connect(from, copy + ".in");
    graph_.connect(copy + ".out", to);
}

// The table "lut_in" of block "ltm" is expected back on "ltm.lut_out". An input name without "_in"
// makes `replace` throw `std::out_of_range`.
void Camera::lend_table(std::string const& block, std::string const& input, bool block_keeps_it) {
    // The sink's callback below keeps a reference to this loan, which stays valid as more are
    // added because `loans_` is a list.
    TableLoan& loan = loans_.emplace_back(TableLoan{&graph_.input(block + '.' + input), block_keeps_it});
    loan.bytes.resize(kTableBytes);
    // Taken after the resize, since the handle points into the vector; resizing it again could
    // leave the handle dangling.
    loan.handle = {kTableBytes, loan.bytes.data()};

    // A buffer comes back on the output that is named like its input.
    std::string const output = block + '.' + std::string(input).replace(input.find("_in"), 3, "_out");
    auto sink = std::make_unique<Sink>("reader of " + output);
    // Only the arrival counts; the returned handle itself is ignored.
    sink->add<table>("in", [&loan](table const&) { loan.lent = false; });
    graph_.connect(output, graph_.add(std::move(sink)).get_name() + ".in");
}

std::vector<Vestra::InPortInternal*> Camera::inputs_named(std::string const& name) const {
    std::vector<Vestra::InPortInternal*> inputs;
    for (auto const& block : graph_.containers()) {
        if (auto* input = block->get_inport(name)) inputs.push_back(input);
    }
    if (inputs.empty()) throw std::runtime_error("no block has an input for the setting '" + name + "'");
    return inputs;
}

// Reads each value just for the exception it may throw and changes nothing, so a whole set can be
// checked before it is applied.
void Camera::check_settings(Vestra::Settings const& settings) const {
    for (auto const& setting : settings.entries()) {
        for (auto const* input : inputs_named(setting.key)) read_setting(settings, setting.key, *input);
    }
}

void Camera::apply_settings(Vestra::Settings const& settings) {
    for (auto const& setting : settings.entries()) {
        for (auto* input : inputs_named(setting.key)) {
            // The input is handed the address of the value inside this map entry. Entries of a
            // `std::map` do not move, so the address survives later insertions. An error partway
            // leaves the earlier settings applied.
            Setting const& held = settings_[input] = read_setting(settings, setting.key, *input);
            Vestra::FrameworkAccess::deliver(*input,
                                             std::visit([](auto const& value) -> void const* { return &value; }, held));
        }
    }
}

void Camera::capture(Lighting const& lighting) {
    sensor_->capture(frame_++, lighting);
    // A block that keeps its table gets it once, and again on the first capture after the sink has
    // cleared `lent`. For other blocks `lent` stays false, so delivery repeats on each frame.
    for (TableLoan& loan : loans_) {
        if (!loan.lent) Vestra::FrameworkAccess::deliver(*loan.input, &loan.handle);
        loan.lent = loan.block_keeps_it;
    }
}

awb_gains Camera::white_balance() const {
    static constexpr std::uint32_t kUnity = 128;
    auto const gain = [this](std::uint32_t address) {
        // The registers count in steps of 1/128: a raw 192 reads as 1.5, and a register without a
        // value as 128 / 128 = 1.
        return static_cast<float>(registers_.read(0, address, 0, 9).value_or(kUnity)) / kUnity;
    };
    return {gain(0x8219c), gain(0x821a4), gain(0x821b4)};
}

}  // namespace Pxud
