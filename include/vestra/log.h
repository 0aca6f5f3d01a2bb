#pragma once

#include <ostream>
#include <sstream>

namespace Vestra {

/// Logs one message. Levels: 1 failure, 2 invalid input, 3 notice, 4 warning or trace.
[[gnu::format(printf, 2, 3)]] void logger(int level, char const* format, ...);

/// Collects one message and hands it to the logger when destroyed: `ilog(2) << "Invalid gain: " << gain;`
class ilog : private std::ostringstream {
public:
    explicit ilog(int level) : level_(level) {}
    ~ilog() override { logger(level_, "%s", str().c_str()); }

    template <class T>
    ilog& operator<<(T const& piece) {
        static_cast<std::ostream&>(*this) << piece;
        return *this;
    }

    ilog& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        manipulator(*this);
        return *this;
    }

private:
    int level_;
};

}  // namespace Vestra
