#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "vestra/log.h"

/// Keeps a message that could come with every frame from flooding the log.
class LogThrottle {
public:
    /// Counts an occurrence; true for the first and then for every 256th.
    bool due() { return count_++ == 0; }

private:
    std::uint8_t count_ = 0;
};

/// Prints as "[1, 2.5, 3]".
struct FloatList {
    std::span<float const> values;

    friend std::ostream& operator<<(std::ostream& out, FloatList const& list) {
        out << '[';
        char const* separator = "";
        for (float value : list.values) {
            out << separator << value;
            separator = ", ";
        }
        return out << ']';
    }
};
