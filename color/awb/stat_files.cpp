#include "color/awb/stat_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>

namespace {

/// The last element is followed by a separator too, which the readers of these files expect.
void write_list(std::ostream& out, std::string_view label, auto const& elements) {
    out << label << ": [";
    for (auto const& element : elements) out << element << ", ";
    out << "]\n";
}

bool write_all(int descriptor, std::string_view text) {
    while (!text.empty()) {
        ssize_t const written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;  // a full device may also answer with 0
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

/// Anyone can plant a link in /tmp, so this never opens what is already there.
bool write_new_file(std::string const& path, std::string_view text) {
    ::unlink(path.c_str());
    int const descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) return false;
    bool const complete = write_all(descriptor, text);
    return ::close(descriptor) == 0 && complete;
}

void replace_file(std::string const& path, std::string_view text) {
    std::string const temporary = path + ".tmp";
    if (write_new_file(temporary, text) && std::rename(temporary.c_str(), path.c_str()) == 0) return;
    std::perror("Error renaming file");
    ::unlink(temporary.c_str());
}

}  // namespace

std::string wb_stat_path(std::string block_name, std::string_view suffix) {
    std::ranges::replace(block_name, '/', '_');
    return "/tmp/" + block_name.append(suffix);
}

void write_stat_file(std::string const& path, WhiteBalanceReport const& report) {
    std::ostringstream out;
    out << "r_coord:    " << report.smoothed.r << '\n'
        << "b_coord:    " << report.smoothed.b << '\n'
        << "gw_r_coord: " << report.grey_world.r << '\n'
        << "gw_b_coord: " << report.grey_world.b << '\n'
        << "width:      " << report.grid.width << '\n'
        << "height:     " << report.grid.height << '\n'
        << "wb_mode:    " << report.mode << '\n'
        << "shape_r:    " << report.map.columns() << '\n'
        << "shape_b:    " << report.map.rows() << '\n';
    write_list(out, "wmap", report.map.values());
    replace_file(path, out.str());
}

void write_names_file(std::string const& path, LightSourceSet const& lights) {
    std::ostringstream out;
    write_list(out, "wb_r_light", lights.wb_r);
    write_list(out, "wb_b_light", lights.wb_b);
    write_list(out, "std", lights.std);
    write_list(out, "weight", lights.weight);
    write_list(out, "names", lights.names);
    replace_file(path, out.str());
}
