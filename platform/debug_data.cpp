#include "vestra/debug_data.h"

DebugData& debug_data() {
    static DebugData data;
    return data;
}

template <class T>
T& DebugData::slot(std::string_view name) {
    auto entry = values_.find(name);
    if (entry == values_.end()) entry = values_.emplace(name, T{}).first;
    T* held = std::get_if<T>(&entry->second);
    return held ? *held : entry->second.emplace<T>();
}

void DebugData::register_block(Vestra::Block const& block, Vestra::BlockConfiguration const& config,
                               Vestra::BlockConfiguration const& defaults) {
    blocks_[block.get_name()] = {config, defaults};
}

void DebugData::set(std::string_view name, std::string const& value) { slot<std::string>(name) = value; }
void DebugData::set(std::string_view name, int value) { slot<int>(name) = value; }
void DebugData::set(std::string_view name, float value) { slot<float>(name) = value; }
void DebugData::set(std::string_view name, bool value) { slot<bool>(name) = value; }

void DebugData::set(std::string_view name, std::vector<int> const& value) {
    slot<std::vector<int>>(name).assign(value.begin(), value.end());
}

void DebugData::set(std::string_view name, std::vector<std::vector<int>> const& value) {
    slot<std::vector<std::vector<int>>>(name) = value;
}

void DebugData::set(std::string_view name, std::vector<float> const& value) {
    slot<std::vector<float>>(name).assign(value.begin(), value.end());
}

void DebugData::erase(std::string_view name) {
    if (auto const entry = values_.find(name); entry != values_.end()) values_.erase(entry);
}
