// Level catalogue text -> level entries, never more than the capacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "songdata/CatalogueReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (size_t limit : {size % 4, size_t{10}}) {
        if (parseLevelList(text, limit).size() > limit) {
            std::abort();
        }
    }
    return 0;
}
