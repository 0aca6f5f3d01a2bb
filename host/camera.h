#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "host/library.h"
#include "host/register_file.h"
#include "host/scene.h"
#include "host/sensor.h"
#include "platform/graph.h"
#include "platform/settings.h"
#include "types/picture.h"

namespace Pxud {

/// The blocks of a camera file in a closed loop with the simulated sensor.
///
/// Beside its own blocks, the file can connect the outputs of "sensor" and the inputs of "hardware": "exposure",
/// "discard_short", "curve" (the companding curve) and "registers". Every table input is lent a buffer.
class Camera {
public:
    /// An error names the file, and the block, key or port.
    Camera(Library const& library, std::string const& path);
    Camera(Camera const&) = delete;
    Camera& operator=(Camera const&) = delete;
    ~Camera();

    /// Throws unless each setting has an input of its name that takes its type.
    void check_settings(Vestra::Settings const& settings) const;

    /// Puts each setting on every input of its name, for the next frame.
    void apply_settings(Vestra::Settings const& settings);

    /// A frame is these two steps. `process` returns the number of blocks that threw.
    void capture(Lighting const& lighting);
    int process() { return graph_.run_pass(); }

    Sensor const& sensor() const { return *sensor_; }
    RegisterFile const& registers() const { return registers_; }
    Vestra::Graph& graph() { return graph_; }

    /// As programmed in the registers; unity until they are.
    awb_gains white_balance() const;

private:
    using Setting = std::variant<bool, int, float, std::string>;

    /// The one buffer of a table input.
    struct TableLoan {
        Vestra::InPortInternal* input;
        bool block_keeps_it;  ///< until it sends it back; other blocks get it again on every frame
        bool lent = false;
        std::vector<std::uint8_t> bytes{};
        table handle{};
    };

    void add_block(Library const& library, std::string const& type, std::string const& name,
                   Vestra::Settings const& config);
    void connect(std::string const& from, std::string const& to);
    void lend_table(std::string const& block, std::string const& input, bool block_keeps_it);
    std::vector<Vestra::InPortInternal*> inputs_named(std::string const& name) const;

    RegisterFile registers_;
    std::map<Vestra::InPortInternal*, Setting> settings_;  ///< what the inputs alias
    std::list<TableLoan> loans_;
    Vestra::Graph graph_;
    Sensor* sensor_;
    int frame_ = 0;
};

}  // namespace Pxud
