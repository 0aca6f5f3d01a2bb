/*
 * Runs programs through the shell with their output caught in files of a temporary folder, and
 * turns the daemon's CSV into rows of numbers. `play` writes the scene to a file and calls
 * `run_pxud`, which puts the daemon's path and any emulator in front and hands over to
 * `run_program`; then `split` cuts the text into lines and cells.
 */
#include "tests/host/pxud_run.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace {

std::string shell_quoted(std::string const& word) {
    // A single quote closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'. The space at the end keeps the "2>" in `run_program` from joining the file name
    // before it.
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? "'\\''" : std::string(1, c);
    return quoted + "' ";
}

}  // namespace

Outcome run_program(std::vector<std::string> const& words) {
    TempDir const folder;
    std::string const out = folder.path() + "/out";
    std::string const err = folder.path() + "/err";
    std::string command;
    for (std::string const& word : words) command += shell_quoted(word);
    int const status = std::system((command + '>' + shell_quoted(out) + "2>" + shell_quoted(err)).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

Outcome run_pxud(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), T9_PXUD);
    // Goes in after the daemon's path so that it ends up before it.
    if (std::string const emulator = T9_EMULATOR; !emulator.empty()) arguments.insert(arguments.begin(), emulator);
    return run_program(arguments);
}

std::string camera_file(std::string const& name) { return name.starts_with('/') ? name : T9_CAMERAS_DIR "/" + name; }

std::vector<Row> play(std::string const& camera, std::string const& scene, int frames, std::string const& state) {
    TempDir const folder;
    std::vector<std::string> arguments{
        camera_file(camera), "--csv", "--scene", folder.write("scene.json", scene), "--frames", std::to_string(frames)};
    if (!state.empty()) arguments.insert(arguments.end(), {"--state", state});
    Outcome const outcome = run_pxud(arguments);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");

    auto const lines = split(outcome.out, '\n');
    auto const columns = split(lines.at(0), ',');
    std::vector<Row> rows;
    for (int frame = 0; frame < frames; ++frame) {
        // `split` drops an empty last piece; with one more comma, "1,2," still gives three cells.
        auto const cells = split(lines.at(frame + 1) + ',', ',');
        Row& row = rows.emplace_back();
        for (std::size_t i = 0; i < columns.size(); ++i)
            row[columns[i]] = cells.at(i).empty() ? NAN : std::stod(cells[i]);
    }
    return rows;
}

std::vector<std::string> split(std::string const& text, char separator) {
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    for (std::string piece; std::getline(stream, piece, separator);) pieces.push_back(piece);
    return pieces;
}
