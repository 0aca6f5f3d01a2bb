/*
 * Writes and reads whole files in binary mode, throwing when one cannot be written or opened.
 */
#include "tests/support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

std::string TempDir::write(std::string const& name, std::string_view bytes) const {
    std::string file = path() + '/' + name;
    // Flushing inside the condition lets a failed write show in the stream state.
    if (!(std::ofstream(file, std::ios::binary) << bytes << std::flush))
        throw std::runtime_error("cannot write " + file);
    return file;
}

std::string read_file(std::string const& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), {}};
}
