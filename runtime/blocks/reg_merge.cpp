/*
 * Concatenates the register lists of a configurable number of inputs into one output list, built
 * anew on each run.
 */
#include <string>
#include <vector>

#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/hardware.h"

namespace {

/// Joins register lists in the order of its inputs. Every input that holds a list contributes, new or not.
class RegMerge final : public Vestra::Block {
public:
    RegMerge(std::string name, Vestra::BlockConfiguration const& config) : Block(std::move(name), config) {
        int const count = config.getInt("nbr_inputs");
        // Port names count from zero: an nbr_inputs of 2 makes regs0_in and regs1_in.
        for (int i = 0; i < count; ++i) {
            inputs_.push_back(make_inport<reglist>(*this, "regs" + std::to_string(i) + "_in", true));
        }
    }

    bool process() override {
        // The list is built inside the output port, so the previous run's records must go first or
        // they would pile up.
        reglist& merged = regs_out_->value();
        merged.clear();
        for (auto const* input : inputs_) {
            if (reglist const* records = input->data()) merged.insert(merged.end(), records->begin(), records->end());
        }
        // Goes out even when no input holds a list; the result is then empty.
        regs_out_->publish();
        return true;
    }

private:
    Vestra::OutPort<reglist>* regs_out_ = make_outport<reglist>(*this, "regs_out");
    std::vector<Vestra::InPort<reglist>*> inputs_;
};

}  // namespace

void register_reg_merge(Vestra::IRegistry* registry) { registry->register_block<RegMerge>("RegMerge"); }
