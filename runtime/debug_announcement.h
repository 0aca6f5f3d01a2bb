#pragma once

#include "vestra/block.h"
#include "vestra/configuration.h"
#include "vestra/debug_data.h"

/// Announces `block` for debugging, with its configuration and no defaults, and gives the configuration back. A block
/// that reads its keys in a member initialiser reads them from the result, after its ports: so it is announced before
/// it reads a key, and a configuration that it refuses is seen with it.
inline Vestra::BlockConfiguration const& announced(Vestra::Block const& block,
                                                   Vestra::BlockConfiguration const& config) {
    debug_data().register_block(block, config, {});
    return config;
}
