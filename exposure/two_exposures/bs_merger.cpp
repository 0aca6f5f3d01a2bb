#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/statistics.h"
#include "vestra/log.h"

namespace {

/// Block statistics in storage of their own: whole cells and the grid, without the daemon's integers.
class OwnedBlockStat {
public:
    void assign(block_stat const& source) {
        auto const cells = source.words.span().first(source.cell_count() * block_stat::kWordsPerCell);
        words_.assign(cells.begin(), cells.end());
        record_.words = CountedArray<std::uint32_t>::of(words_);
        record_.grid = source.grid;
    }

    void set_cell(std::size_t index, stat_cell const& cell) {
        std::uint32_t* words = &words_[index * block_stat::kWordsPerCell];
        words[0] = cell.intensity;
        words[1] = cell.red;
        words[2] = cell.blue;
        words[3] = cell.pixel_count;
    }

    block_stat const& record() const { return record_; }

private:
    block_stat record_;
    std::vector<std::uint32_t> words_;
};

/// Combines the block statistics of two exposures: each cell comes from the exposure that counted more pixels there.
/// While the short exposure is discarded, the long one's statistics pass through.
class BSMerger final : public Vestra::Block {
public:
    using Block::Block;

    bool process() override {
        block_stat const* long_stat = data_of(long_in_);
        if (bool const* discard = discard_short_in_->data(); discard && *discard) {
            if (long_stat && (long_in_->is_triggered() || long_stat != merged_out_->get_data())) {
                merged_out_->publish(long_stat);
            }
            return true;
        }

        if (long_stat) long_copy_.assign(*long_stat);
        if (block_stat const* short_stat = fresh(short_in_)) publish_merged(long_copy_.record(), *short_stat);
        return true;
    }

private:
    void publish_merged(block_stat const& long_stat, block_stat const& short_stat) {
        std::size_t const cell_count = short_stat.cell_count();
        if (long_stat.grid != short_stat.grid || long_stat.cell_count() < cell_count) {
            Vestra::ilog(2) << "Long and short block stat sizes don't match." << std::endl;
            merged_out_->publish(&short_stat);
            return;
        }

        merged_.assign(short_stat);
        for (std::size_t i = 0; i < cell_count; ++i) {
            stat_cell const long_cell = long_stat.cell(i);
            if (long_cell.pixel_count >= short_stat.cell(i).pixel_count) merged_.set_cell(i, long_cell);
        }
        merged_out_->publish(&merged_.record());
    }

    Vestra::InPort<bool>* discard_short_in_ = make_inport<bool>(*this, "discard_short", true);
    Vestra::InPort<block_stat>* short_in_ = make_inport<block_stat>(*this, "bs_short", true);
    Vestra::InPort<block_stat>* long_in_ = make_inport<block_stat>(*this, "bs_long", true);
    Vestra::OutPort<block_stat const*>* merged_out_ = make_outport<block_stat const*>(*this, "bs_merged");

    OwnedBlockStat long_copy_;  ///< the input may hold no data by the time the short statistics arrive
    OwnedBlockStat merged_;
};

}  // namespace

void register_bs_merger(Vestra::IRegistry* registry) { registry->register_block<BSMerger>("BSMerger"); }
