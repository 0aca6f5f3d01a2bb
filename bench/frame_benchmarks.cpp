// Time and heap allocations per frame: of each camera, and of its costliest blocks on their own.
//
// Every camera runs with defog on and the colour correction working through a lookup table, so that every block does
// its full work.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/heap_allocations.h"
#include "color/correction/color_lut_file.h"
#include "host/camera.h"
#include "host/library.h"
#include "host/temporary_folder.h"
#include "platform/environment.h"
#include "platform/framework_access.h"
#include "types/basic.h"
#include "types/hardware.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int kWarmUpFrames = 150;  // the exposure and the white balance have settled by then
constexpr std::int32_t kFrameMicroseconds = 1'000'000 / 30;

/// Reads a whole file; throws when it cannot.
Json read_json(std::string const& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read " + path);
    return Json::parse(file);
}

void write_file(std::string const& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

/// A lookup table for three white balances: neutral in its highlights, a little warmer and darker below them.
std::string color_lut_file() {
    std::string bytes;
    for (float const ratio : {0.6f, 1.0f, 1.6f}) {
        auto record = std::make_unique<ColorLutRecord>();
        record->ratio = ratio;
        std::size_t i = 0;
        for (int const blue : kColorLutLevels) {
            for (int const green : kColorLutLevels) {
                for (int const red : kColorLutLevels) {
                    for (int const level : {red, green, blue}) {
                        record->highlight[i] = static_cast<float>(level);
                        record->base[i] = 0.9f * static_cast<float>(level) + 8 * ratio;
                        ++i;
                    }
                }
            }
        }
        // The file is the records' bytes as they lie in memory, which is little-endian here.
        bytes.append(static_cast<char const*>(static_cast<void const*>(record.get())), sizeof(ColorLutRecord));
    }
    return bytes;
}

/// A camera of cameras/, in a folder of its own with its tuning and a lookup table for its colour correction.
class BenchCamera {
public:
    explicit BenchCamera(std::string const& camera_file) {
        std::string const lut = folder_.path() + "/color_lut.bin";
        write_file(lut, color_lut_file());
        write_file(folder_.path() + "/tuning.json", read_json(T9_CAMERAS_DIR "/tuning.json").dump());

        Json camera = read_json(T9_CAMERAS_DIR "/" + camera_file);
        for (Json& block : camera.at("blocks")) {
            if (block.at("type") == "ColorCorrection") {
                block["config"]["lut_en"] = 1;
                block["config"]["filename"] = lut;
            }
        }
        std::string const path = folder_.path() + "/" + camera_file;
        write_file(path, camera.dump());

        Vestra::set_store_root(folder_.path());
        camera_ = std::make_unique<Pxud::Camera>(library(), path);
        Vestra::Settings settings;
        settings.set("KIVEL_Defog", std::string("on"));
        camera_->apply_settings(settings);
        for (int frame = 0; frame < kWarmUpFrames; ++frame) this->frame();
    }

    /// Returns the number of blocks that threw.
    int frame() {
        camera_->capture(lighting_);
        return camera_->process();
    }

    void capture() { camera_->capture(lighting_); }
    int process() { return camera_->process(); }
    Pxud::Camera& camera() { return *camera_; }

private:
    static Pxud::Library const& library() {
        static Pxud::Library const loaded(T9_LIBRARY);
        return loaded;
    }

    Pxud::TemporaryFolder folder_;
    std::unique_ptr<Pxud::Camera> camera_;
    Pxud::Lighting lighting_;
};

/// Runs one block of a warmed-up camera again and again on the inputs of its last frame, with the time moving on.
///
/// Settings are not sent again. A table buffer goes back to the block once it has sent it on, as the daemon does.
class BlockLoop {
public:
    explicit BlockLoop(Vestra::Container& block) : members_(block.get_blocks()) {
        for (auto const& info : block.get_inports_info()) {
            Vestra::InPortInternal* input = block.get_inport(info.name);
            if (info.name.starts_with("KIVEL_")) continue;
            if (info.datatype == kDatatype<frame_timestamp>) {
                if (auto const* time = static_cast<frame_timestamp const*>(input->get_data())) now_ = *time;
                clocks_.push_back(input);
            } else if (info.datatype == kDatatype<table>) {
                std::string const output = info.name.substr(0, info.name.rfind("_in")) + "_out";
                tables_.push_back({input, block.get_outport(output), input->get_data()});
            } else if (input->get_data()) {
                inputs_.push_back(input);
            }
        }
        for (auto const& info : block.get_outports_info()) outputs_.push_back(block.get_outport(info.name));
    }

    void run() {
        now_.microseconds += kFrameMicroseconds;
        if (now_.microseconds >= 1'000'000) {
            now_.microseconds -= 1'000'000;
            ++now_.seconds;
        }
        for (Vestra::InPortInternal* clock : clocks_) Vestra::FrameworkAccess::deliver(*clock, &now_);
        for (Vestra::InPortInternal* input : inputs_) Vestra::FrameworkAccess::deliver(*input, input->get_data());
        for (Table& buffer : tables_) {
            if (buffer.returned && buffer.handle) Vestra::FrameworkAccess::deliver(*buffer.input, buffer.handle);
        }
        for (Vestra::OutPortInternal* output : outputs_) output->reset(true);
        for (Vestra::Block* member : members_) Vestra::FrameworkAccess::run_if_triggered(*member);
        for (Table& buffer : tables_) buffer.returned = !buffer.output || buffer.output->is_triggered();
    }

private:
    struct Table {
        Vestra::InPortInternal* input;
        Vestra::OutPortInternal* output;
        void const* handle;
        bool returned = true;
    };

    std::vector<Vestra::Block*> members_;
    std::vector<Vestra::InPortInternal*> clocks_;
    std::vector<Vestra::InPortInternal*> inputs_;
    std::vector<Table> tables_;
    std::vector<Vestra::OutPortInternal*> outputs_;
    frame_timestamp now_;
};

void count_allocations(benchmark::State& state, std::uint64_t count) {
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
}

void camera_frame(benchmark::State& state, std::string const& camera_file) {
    BenchCamera bench(camera_file);
    std::uint64_t counted = 0;
    while (state.KeepRunning()) {
        state.PauseTiming();  // the simulated sensor is not the library's cost
        bench.capture();
        std::uint64_t const before = heap_allocations();
        state.ResumeTiming();
        int const failures = bench.process();
        counted += heap_allocations() - before;
        if (failures != 0) state.SkipWithError("a block threw");
    }
    count_allocations(state, counted);
}

void block_frame(benchmark::State& state, std::string const& camera_file, std::string const& block_name) {
    BenchCamera bench(camera_file);
    BlockLoop block(bench.camera().graph().block(block_name));
    for (int frame = 0; frame < 10; ++frame) block.run();  // the table buffers settle into their round
    std::uint64_t const before = heap_allocations();
    while (state.KeepRunning()) block.run();
    count_allocations(state, heap_allocations() - before);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // The costliest blocks, as callgrind ranks them.
    std::vector<std::string> const blocks{"snr_curves", "tone_mapping", "color", "awb",     "noise_filter",
                                          "hist",       "defog",        "weber", "demosaic"};
    for (std::string const camera : {"single.json", "wdr.json"}) {
        benchmark::RegisterBenchmark(("camera/" + camera).c_str(), camera_frame, camera)->Unit(benchmark::kMicrosecond);
        for (std::string const& block : blocks) {
            std::string name = "block/";
            name.append(camera).append(1, '/').append(block);
            benchmark::RegisterBenchmark(name.c_str(), block_frame, camera, block)->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
