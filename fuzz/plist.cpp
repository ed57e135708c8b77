// Property-list text -> value tree, then every lenient conversion on every node.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/Plist.h"

namespace {

void visit(const engine::PlistValue& value, int depth) {
    (void)value.asString();
    (void)value.asDouble();
    (void)value.asInt();
    (void)value.asBool();
    if (depth > 200) {
        std::abort();  // the reader promises a bounded depth
    }
    if (const engine::PlistDict* dict = value.dict()) {
        for (const auto& [key, member] : *dict) {
            if (value.find(key) != &member) {
                std::abort();
            }
            visit(member, depth + 1);
        }
    } else if (const engine::PlistArray* array = value.array()) {
        for (const engine::PlistValue& item : *array) {
            visit(item, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto root = engine::parsePlist(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (root) {
        visit(*root, 0);
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
