#pragma once

#include <string>
#include <string_view>

#include "color/awb/chroma_weight_map.h"
#include "color/awb/light_sources.h"
#include "types/statistics.h"

// Text files in which the white-balance analysis shows its state to tuning tools. A file is replaced whole or not at
// all; a failure is reported on standard error.

/// What an analysis found, and what it worked with.
struct WhiteBalanceReport {
    Chromaticity smoothed;
    Chromaticity grey_world;
    stat_grid grid;
    std::string_view mode;
    ChromaWeightMap const& map;
};

/// The path in /tmp of one of a block's files, whatever the block's name holds.
std::string wb_stat_path(std::string block_name, std::string_view suffix);

void write_stat_file(std::string const& path, WhiteBalanceReport const& report);
void write_names_file(std::string const& path, LightSourceSet const& lights);
