#pragma once

#include <string>
#include <string_view>

/// A folder that goes, with all it holds, at the end of its scope.
class TempDir {
public:
    TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    ~TempDir();

    std::string const& path() const { return path_; }

    /// Creates or replaces a file in the folder, and returns its path.
    std::string write(std::string const& name, std::string_view bytes) const;

private:
    std::string path_;
};

/// Throws when the file cannot be read.
std::string read_file(std::string const& path);
