#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace Pxud {

/// A folder that goes, with all it holds, at the end of its scope.
class TemporaryFolder {
public:
    TemporaryFolder() : path_(std::filesystem::temp_directory_path() / "pxud-XXXXXX") {
        if (!mkdtemp(path_.data())) throw std::system_error(errno, std::generic_category(), path_);
    }

    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;

    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::string const& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace Pxud
