#include "vestra/pstore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/configuration_json.h"
#include "platform/environment.h"

namespace Vestra {
namespace {

std::string& store_root() {
    static std::string root;
    return root;
}

/// A name as one path component that stays inside its folder. Different names stay different.
std::string file_name(std::string_view name) {
    std::string escaped;
    for (char c : name) {
        switch (c) {
            case '%': escaped += "%25"; break;
            case '.': escaped += "%2E"; break;
            case '/': escaped += "%2F"; break;
            default: escaped += c;
        }
    }
    return escaped.empty() ? "%" : escaped;
}

std::string record_path(std::string const& folder, std::string const& name) {
    if (folder.empty()) throw std::system_error(ENOENT, std::generic_category(), "there is no persistent store");
    return folder + '/' + file_name(name);
}

/// An open file whose operations throw `std::system_error`.
class File {
public:
    File(std::string path, int flags) : path_(std::move(path)), fd_(::open(path_.c_str(), flags | O_CLOEXEC, 0644)) {
        if (fd_ < 0) fail();
    }
    File(File const&) = delete;
    File& operator=(File const&) = delete;
    ~File() { ::close(fd_); }

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t const written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0 && errno != EINTR) fail();
            if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void sync() {
        if (::fsync(fd_) != 0) fail();
    }

private:
    [[noreturn]] void fail() const { throw std::system_error(errno, std::generic_category(), path_); }

    std::string path_;
    int fd_;
};

void sync_folder(std::string const& path) { File(path, O_RDONLY | O_DIRECTORY).sync(); }

}  // namespace

void set_store_root(std::string path) { store_root() = std::move(path); }

std::string store_folder(std::string_view block_name) {
    return store_root().empty() ? "" : store_root() + '/' + file_name(block_name);
}

PStore::PStore(std::string path) : path_(std::move(path)) {}

BlockConfiguration PStore::load(std::string const& name) const {
    std::string const path = record_path(path_, name);
    std::ifstream file(path);
    if (!file) throw std::system_error(errno, std::generic_category(), path);
    return configuration_from_json(nlohmann::ordered_json::parse(file));
}

void PStore::store(std::string const& name, BlockConfiguration const& record) {
    std::string const path = record_path(path_, name);
    std::string const temporary = path + ".new";
    std::string const text = configuration_to_json(record).dump() + '\n';

    if (std::filesystem::create_directories(path_)) sync_folder(path_ + "/..");
    try {
        File file(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
        file.write(text);
        file.sync();
        std::filesystem::rename(temporary, path);
    } catch (std::system_error const&) {
        ::unlink(temporary.c_str());
        throw;
    }
    sync_folder(path_);
}

}  // namespace Vestra
