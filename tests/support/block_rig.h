#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tuning.h"
#include "types/exposure.h"
#include "types/hardware.h"
#include "types/noise.h"
#include "types/picture.h"
#include "types/statistics.h"
#include "vestra/block.h"

/// All block types of the library.
Vestra::Registry const& library_registry();

/// The timestamp of a frame at 30 frames per second.
frame_timestamp frame_time(int frame);

void PrintTo(RegisterField const& record, std::ostream* out);
void PrintTo(sensor_exposure const& exposure, std::ostream* out);
void PrintTo(awb_gains const& gains, std::ostream* out);

/// Drives one block as the daemon would: by its registered name and through its ports. The block has a persistent
/// store of its own. A port that does not exist, or has another datatype, throws `std::logic_error`.
class BlockRig {
public:
    /// The block's configuration is that of cameras/tuning.json with `overrides` merged over it.
    explicit BlockRig(std::string type, Vestra::Settings const& overrides = {}, std::string name = "block");

    /// A block whose configuration is `config` alone, with nothing from cameras/tuning.json.
    static BlockRig with_configuration(std::string type, Vestra::Settings config, std::string name = "block");

    /// Puts a copy of `value` on an input, as new data.
    template <class T>
    BlockRig& feed(std::string const& port, T const& value) {
        Vestra::InPortInternal& input = inport(port, kDatatype<T>);
        std::shared_ptr<void>& held = fed_[port];
        if (!held) held = std::make_shared<T>();
        *static_cast<T*>(held.get()) = value;
        Vestra::FrameworkAccess::deliver(input, held.get());
        return *this;
    }

    BlockRig& feed(std::string const& port, char const* text) { return feed(port, std::string(text)); }

    /// Triggers an input without data, as a multiplexer can.
    BlockRig& withdraw(std::string const& port);

    /// Keeps the elements of a counted array alive: `rig.feed("hist_in", histogram{rig.keep(bins)})`.
    template <class T>
    CountedArray<T> keep(std::vector<T> elements) {
        auto const held = std::make_shared<std::vector<T>>(std::move(elements));
        kept_.push_back(held);
        return CountedArray<T>::of(*held);
    }

    /// A table buffer that lives as long as the rig.
    table new_table(std::uint32_t size, std::uint8_t fill = 0);

    /// One pass: runs the block if a triggering input has new data. Exceptions reach the caller.
    BlockRig& run();

    /// Whether the last `run` published on the port, or a construction or reconfiguration has since.
    bool published(std::string const& port) const { return outport(port).is_triggered(); }

    /// The value that an output holds, new or not. Throws when it holds no data.
    template <class T>
    T const& output(std::string const& port) const {
        return *static_cast<T const*>(output_data(port, kDatatype<T>));
    }

    /// The value if it was `published`.
    template <class T>
    std::optional<T> fresh_output(std::string const& port) const {
        return published(port) ? std::optional(output<T>(port)) : std::nullopt;
    }

    /// The records of the register list that an output holds.
    std::vector<RegisterField> registers(std::string const& port = "regs_out") const;

    /// The value of the last record for exactly these bits; nothing when the list has none.
    std::optional<std::uint32_t> field(std::string const& port, std::uint32_t address, int first, int last) const;

    /// Merges `overrides` over the configuration in force, which stays in force if the block throws.
    void reconfigure(Vestra::Settings const& overrides);

    /// Reconfigures the block to exactly `config`, which stays in force only if the block takes it.
    void replace_configuration(Vestra::Settings const& config);

    /// Destroys the block. Its store stays.
    void destroy() { block_.reset(); }

    /// Destroys the block and creates it again, on the same store and with nothing on its inputs.
    void recreate();

    /// The block's store, also while the block is destroyed.
    Vestra::PStore store() const;

    /// Makes every store and load fail from now on.
    void break_store();

    /// The ports in order, as "name:type" with the last part of the datatype string. An input that does not trigger
    /// is "(name:type)".
    std::vector<std::string> inputs() const;
    std::vector<std::string> outputs() const;

    Vestra::Container& block() const { return *block_; }

private:
    struct Exactly {};
    BlockRig(std::string type, Vestra::Settings config, std::string name, Exactly);

    Vestra::InPortInternal& inport(std::string const& port, std::optional<std::string_view> datatype) const;
    Vestra::OutPortInternal& outport(std::string const& port) const;
    void const* output_data(std::string const& port, std::string_view datatype) const;

    std::string type_;
    std::string name_;
    Vestra::Settings config_;
    TempDir store_root_;
    std::map<std::string, std::shared_ptr<void>> fed_;
    std::vector<std::shared_ptr<void>> kept_;
    std::unique_ptr<Vestra::Container> block_;

    void reconfigure_block(Vestra::Settings const& config, Vestra::Settings const& previous);
};
