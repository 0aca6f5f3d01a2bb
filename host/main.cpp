/*
 * Runs a simulated camera from the command line and turns the outcome into an exit status. The
 * options lead either to a list of block types or to a run, whose scene is read and checked
 * against the camera before any frame is played. A frame then takes its due scene changes, a
 * capture, a processing pass and a report, in that order. Failing blocks make the run unclean and
 * give status 1, while an exception that reaches main gives a message and status 2.
 */
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

#include "host/camera.h"
#include "host/json_file.h"
#include "host/report.h"
#include "host/temporary_folder.h"
#include "platform/environment.h"
#include "runtime/numeric.h"

namespace Pxud {
namespace {

constexpr int kRunFailed = 1;
constexpr int kBadInput = 2;

struct Options {
    bool list = false;
    std::string camera;
    std::string scene;
    std::optional<int> frames;
    std::string state;
    bool csv = false;
    std::optional<std::string> registers;
};

void define_options(CLI::App& app, Options& options) {
    auto* camera = app.add_option("camera", options.camera, "The camera file to run")->type_name("CAMERA.json");
    auto* list = app.add_flag("--list", options.list, "Print the registered block types")->excludes(camera);
    app.add_option("--scene", options.scene, "How light and settings change (default: steady daylight)")
        ->type_name("FILE");
    app.add_option("--frames", options.frames, "How many frames to run (default: until 2 s after the last change)")
        ->type_name("N")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()).description(""));
    app.add_option("--state", options.state, "Where blocks keep held values (default: a temporary folder)")
        ->type_name("DIR");
    app.add_flag("--csv", options.csv, "Print every frame, as CSV");
    app.add_option("--registers", options.registers, "Write the register file as it stands at the end, as CSV")
        ->type_name("FILE")
        ->excludes(list);
}

/// A file for the register dump, opened before the first frame so that a bad path costs no run.
class RegisterDump {
public:
    explicit RegisterDump(std::string path) : path_(std::move(path)), file_(std::fopen(path_.c_str(), "w")) {
        if (!file_) fail();
    }

    /// Throws, naming the file, when it cannot be written in full.
    void write(RegisterFile const& registers) {
        print_registers(registers, file_.get());
        bool const written = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
        // Saved at once, because the fclose below may overwrite errno.
        int const error = errno;
        // release() gives up ownership first, so the deleter cannot close the file a second time,
        // even when fail throws.
        bool const closed = std::fclose(file_.release()) == 0;
        if (!written || !closed) fail(written ? errno : error);
    }

private:
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    [[noreturn]] void fail(int error = errno) const {
        throw std::runtime_error("cannot write the registers to '" + path_ + "': " + std::strerror(error));
    }

    std::string path_;
    std::unique_ptr<std::FILE, Close> file_;
};

/// Returns whether every block ran without an exception.
bool play(Camera& camera, std::vector<SceneChange> const& scene, Options const& options) {
    std::int64_t const last_change = scene.empty() ? 0 : scene.back().frame;
    // Summed in 64 bits, so a change near the largest int cannot overflow. With the last change at
    // frame 90 the default is 90 + 60 = 150 frames, 0 to 149.
    int const frames = options.frames.value_or(saturate_cast<int>(last_change + kFramesPerSecond * std::int64_t{2}));

    Report report(options.csv);
    Lighting lighting;
    bool clean = true;
    auto change = scene.begin();
    for (int frame = 0; frame < frames; ++frame) {
        // Takes every change due at this frame; of several, the last decides the lighting, but the
        // settings of each are applied. The equality test relies on frames that never go
        // backwards, or the iterator would stick.
        for (; change != scene.end() && change->frame == frame; ++change) {
            lighting = change->lighting;
            camera.apply_settings(change->settings);
            report.note(change->description);
        }
        camera.capture(lighting);
        // process() stands on the left of &&, so it still runs after an earlier frame has failed.
        clean = camera.process() == 0 && clean;
        report.print(frame, camera);
    }
    return clean;
}

bool run_camera(Library const& library, Options const& options) {
    // Declared before the camera, so the folder is removed only after the camera is gone.
    std::optional<TemporaryFolder> temporary_state;
    std::string const state = options.state.empty() ? temporary_state.emplace().path() : options.state;
    std::error_code error;
    std::filesystem::create_directories(state, error);
    if (error) throw std::system_error(error, state);
    Vestra::set_store_root(state);

    auto const scene = options.scene.empty() ? std::vector<SceneChange>{} : read_scene(options.scene);
    Camera camera(library, options.camera);
    // Rejects bad settings before frame 0, even those of a change that --frames would cut off.
    for (SceneChange const& change : scene) within(options.scene, [&] { camera.check_settings(change.settings); });
    std::optional<RegisterDump> dump;
    // Opening truncates the file, so it waits until the camera and the scene have been accepted.
    if (options.registers) dump.emplace(*options.registers);
    bool const clean = play(camera, scene, options);
    if (dump) dump->write(camera.registers());
    return clean;
}

int run(int argc, char** argv) {
    CLI::App app("Runs the blocks of libt9-algos.so on a simulated sensor.", "pxud");
    Options options;
    define_options(app, options);
    try {
        app.parse(argc, argv);
    } catch (CLI::Success const& help) {
        // A request for help ends here with its own exit code; other parse errors are exceptions
        // that main reports.
        return app.exit(help);
    }
    if (!options.list && options.camera.empty()) throw std::runtime_error("give a camera file or --list (see --help)");

    Library const library(std::filesystem::read_symlink("/proc/self/exe").replace_filename("libt9-algos.so"));
    bool clean = true;
    if (options.list) {
        for (std::string const& type : library.registry().types()) std::puts(type.c_str());
    } else {
        clean = run_camera(library, options);
    }
    // Output is buffered, so a full disk may show only at this flush; ferror recalls earlier
    // failures.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("pxud: standard output");
        clean = false;
    }
    return clean ? 0 : kRunFailed;
}

}  // namespace
}  // namespace Pxud

int main(int argc, char** argv) {
    try {
        return Pxud::run(argc, argv);
    } catch (std::exception const& error) {
        std::fprintf(stderr, "pxud: %s\n", error.what());
        return Pxud::kBadInput;
    }
}
