// Compiled against the framework's headers alone: the daemon calls a block's operations through these slots, so
// their order is the framework's binary interface.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vestra/block.h"

namespace {

/// The slot in the table of virtual operations that a pointer to a virtual member names, from the pointer's layout
/// in the C++ ABI of the target; -1 if it names no virtual operation.
template <class Member>
std::ptrdiff_t slot_of(Member member) {
    struct {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } layout;
    static_assert(sizeof layout == sizeof member);
    std::memcpy(&layout, &member, sizeof layout);
#if defined(__arm__)
    // The ARM ABI marks a virtual operation in the adjustment, and keeps the table offset as it is.
    if ((layout.adjustment & 1) == 0) return -1;
    return static_cast<std::ptrdiff_t>(layout.pointer / sizeof(void*));
#else
    if ((layout.pointer & 1) == 0) return -1;
    return static_cast<std::ptrdiff_t>((layout.pointer - 1) / sizeof(void*));
#endif
}

struct Slot {
    char const* name;
    std::ptrdiff_t index;
};

}  // namespace

int main() {
    using Vestra::Block;
    // After the destructor's two entries, in this order.
    Slot const slots[] = {
        {"setup", slot_of(&Block::setup)},
        {"get_name", slot_of(&Block::get_name)},
        {"set_name", slot_of(&Block::set_name)},
        {"get_inport", slot_of(&Block::get_inport)},
        {"get_outport", slot_of(&Block::get_outport)},
        {"get_blocks", slot_of(&Block::get_blocks)},
        {"get_connections", slot_of(&Block::get_connections)},
        {"get_inports_info", slot_of(&Block::get_inports_info)},
        {"get_outports_info", slot_of(&Block::get_outports_info)},
        {"get_fdports_info", slot_of(&Block::get_fdports_info)},
        {"start", slot_of(&Block::start)},
        {"stop", slot_of(&Block::stop)},
        {"process", slot_of(&Block::process)},
        {"reconfigure", slot_of(&Block::reconfigure)},
    };
    int failed = 0;
    std::ptrdiff_t expected = 2;
    for (Slot const& slot : slots) {
        if (slot.index != expected) {
            std::printf("%s is in slot %td, not %td\n", slot.name, slot.index, expected);
            ++failed;
        }
        ++expected;
    }
    int const total = static_cast<int>(sizeof slots / sizeof slots[0]);
    std::printf("%d passed, %d failed\n", total - failed, failed);
    return failed == 0 ? 0 : 1;
}
