#pragma once

#include <string>
#include <string_view>

#include "host/temporary_folder.h"

class TempDir : public Pxud::TemporaryFolder {
public:
    /// Creates or replaces a file in the folder, and returns its path.
    std::string write(std::string const& name, std::string_view bytes) const;
};

/// Throws when the file cannot be read.
std::string read_file(std::string const& path);
