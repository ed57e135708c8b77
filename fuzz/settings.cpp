// Settings file bytes -> values, both as they come (almost always refused by the checksum) and sealed with
// a correct trailer so that the document reader is reached, and through the reader of hand-edited files.
// Whatever parses must serialize and parse back to the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/Settings.h"

namespace {

void checkRoundTrip(std::string_view bytes, bool edited = false) {
    engine::Settings::Values values;
    if (!(edited ? engine::Settings::parseEditedFile(bytes, values)
                 : engine::Settings::parseFile(bytes, values))) {
        if (!values.empty()) {
            std::abort();
        }
        return;
    }
    const std::string written = engine::Settings::serializeFile(values);
    engine::Settings::Values again;
    if (!engine::Settings::parseFile(written, again) || engine::Settings::serializeFile(again) != written) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkRoundTrip(bytes);
    checkRoundTrip(engine::Settings::sealDocument(std::string(bytes)));
    checkRoundTrip(bytes, true);
    return 0;
}
