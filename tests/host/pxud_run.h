#pragma once

#include <map>
#include <string>
#include <vector>

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

/// Runs a program of this machine's.
Outcome run_program(std::vector<std::string> const& words);

/// Runs the daemon, under the emulator in a cross build.
Outcome run_pxud(std::vector<std::string> arguments);

/// One of the project's cameras by its file name, or any camera by its absolute path.
std::string camera_file(std::string const& name);

/// A row of the CSV output by column; an empty cell is NaN.
using Row = std::map<std::string, double>;

/// Plays a scene, given as JSON text, on a camera as `camera_file` finds it. Expects a clean run.
std::vector<Row> play(std::string const& camera, std::string const& scene, int frames, std::string const& state = "");

std::vector<std::string> split(std::string const& text, char separator);
