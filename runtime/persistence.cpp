/*
 * Turns a failed store into a false result and a report of two log entries, and words a similar
 * report for loads that failed elsewhere.
 */
#include "runtime/persistence.h"

#include <system_error>

#include "vestra/log.h"

void log_store_failure(std::string_view summary, std::string_view detail) {
    Vestra::ilog(1) << summary << std::endl;
    Vestra::ilog(4) << detail << std::endl;
}

bool store_record(Vestra::PStore& store, std::string const& name, Vestra::BlockConfiguration const& record,
                  std::string_view summary) {
    // Only std::system_error is handled here; an exception of another type reaches the caller, so
    // false does not cover every failure.
    try {
        store.store(name, record);
        return true;
    } catch (std::system_error const& error) {
        log_store_failure(summary, "Failed to save file '" + name + "' in pstore '" + store.get_path() + "' reason '" +
                                       error.what() + "'");
        return false;
    }
}

void log_failed_load(Vestra::PStore const& store, std::string const& name, std::string_view summary,
                     std::string const& reason) {
    log_store_failure(summary,
                      "Failed to load file '" + name + "' in pstore '" + store.get_path() + "' reason: " + reason);
}
