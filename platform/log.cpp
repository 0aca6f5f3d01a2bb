#include "vestra/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/environment.h"

namespace Vestra {
namespace {

LogSink& log_sink() {
    static LogSink sink;
    return sink;
}

void log_to_stderr(int level, std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::fprintf(stderr, "<%d> %.*s\n", level, static_cast<int>(text.size()), text.data());
}

}  // namespace

void set_log_sink(LogSink sink) { log_sink() = std::move(sink); }

void logger(int level, char const* format, ...) {
    char* text = nullptr;
    va_list arguments;
    va_start(arguments, format);
    int const length = vasprintf(&text, format, arguments);
    va_end(arguments);
    if (length < 0) return;

    std::unique_ptr<char, void (*)(void*)> const owner(text, std::free);
    if (log_sink()) {
        log_sink()(level, text);
    } else {
        log_to_stderr(level, text);
    }
}

}  // namespace Vestra
