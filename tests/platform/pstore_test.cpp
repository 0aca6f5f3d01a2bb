/*
 * Checks the store that blocks keep records in, using a temporary folder as its root. Records must
 * outlive their block and come back equal, a failed write must leave the earlier record readable,
 * damaged text must throw, and no block name may lead outside the root.
 */
#include "vestra/pstore.h"

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <filesystem>

#include "platform/environment.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace {

using BlockConfiguration = Vestra::Settings;

struct IdleBlock final : Vestra::Block {
    explicit IdleBlock(std::string name) : Block(std::move(name), {}) {}
    bool process() override { return true; }
};

/// While it lives, writes fail after a few bytes, as on a full disk.
class FullDisk {
public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &before_);
        // Only the soft limit drops to 8 bytes; the hard one stays, so the destructor can raise it
        // again.
        rlimit const tiny{8, before_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    rlimit before_{};
    // SIGXFSZ would end the process. This initializer runs before the constructor's body, so the
    // signal is ignored before the limit drops and the write returns an error instead.
    sighandler_t handler_ = std::signal(SIGXFSZ, SIG_IGN);
};

class PStore : public testing::Test {
protected:
    PStore() { Vestra::set_store_root(root.path()); }
    TempDir root;
};

TEST_F(PStore, ARecordSurvivesItsBlockExactly) {
    // One third needs full double precision, 5e-324 is the smallest positive double, and plain
    // JSON has no infinity.
    BlockConfiguration const record{{"time", {1.0 / 3, 5e-324, -INFINITY}}, {"on", true}, {"mode", "hold"}, {"n", 3}};
    IdleBlock("ae").pstore().store("held", record);

    EXPECT_EQ(IdleBlock("ae").pstore().load("held"), record);
    EXPECT_THROW(IdleBlock("other").pstore().load("held"), std::exception);
}

TEST_F(PStore, AFailedStoreLeavesTheOldRecordWhole) {
    IdleBlock block("ae");
    block.pstore().store("held", {{"gain", 2}});
    {
        FullDisk const full;
        EXPECT_THROW(block.pstore().store("held", {{"gain", 3.25}}), std::system_error);
    }
    EXPECT_EQ(block.pstore().load("held").getInt("gain"), 2);
    // A single entry means the failed write left no partial file beside the record.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(block.pstore().get_path()), {}), 1);
}

TEST_F(PStore, ADamagedRecordFailsToLoad) {
    IdleBlock block("ae");
    block.pstore().store("held", {});
    for (char const* text : {"", R"({"gain": 2)", "[1]", R"({"gain": null})", R"({"gain": [1, "x"]})"}) {
        root.write("ae/held", text);
        EXPECT_THROW(block.pstore().load("held"), std::exception) << text;
    }
}

TEST_F(PStore, NoBlockNameLeavesTheRoot) {
    for (char const* name : {"..", "../x", "/x", ""}) {
        // Normalizing folds the dots first, so a name such as ../x shows its real parent.
        auto const folder = std::filesystem::path(IdleBlock(name).pstore().get_path()).lexically_normal();
        EXPECT_EQ(folder.parent_path(), root.path()) << name;
        EXPECT_TRUE(folder.has_filename()) << name;
    }
}

}  // namespace
