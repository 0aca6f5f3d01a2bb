#pragma once

#include "vestra/block.h"
#include "vestra/configuration.h"
#include "vestra/debug_data.h"

/// `config`, with `defaults` for the keys that it lacks.
inline Vestra::BlockConfiguration with_defaults(Vestra::BlockConfiguration const& config,
                                                Vestra::BlockConfiguration defaults) {
    defaults += config;
    return defaults;
}

/// Announces `block` for debugging with the configuration of its first `reconfigure`, before that reads a key, so that
/// a block whose configuration is refused is announced too. Later configurations are not announced.
inline void register_for_debugging_once(Vestra::Block const& block, bool& registered,
                                        Vestra::BlockConfiguration const& config,
                                        Vestra::BlockConfiguration const& defaults) {
    if (registered) return;
    debug_data().register_block(block, config, defaults);
    registered = true;
}
