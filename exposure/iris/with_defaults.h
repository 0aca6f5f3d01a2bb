#pragma once

#include "vestra/configuration.h"

/// `config`, with `defaults` for the keys that it lacks.
inline Vestra::BlockConfiguration with_defaults(Vestra::BlockConfiguration const& config,
                                                Vestra::BlockConfiguration defaults) {
    defaults += config;
    return defaults;
}
