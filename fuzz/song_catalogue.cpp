// Song catalogue text -> song entries; every entry must respect the capacities it was read under.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "songdata/CatalogueReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t capacity = size % 8;  // small capacities reach the overflow path
    for (size_t limit : {capacity, size_t{300}}) {
        const auto songs = parseSongList(text, limit);
        if (songs.size() > limit) {
            std::abort();
        }
        for (const SongEntry& song : songs) {
            if (song.starsGrade.size() > static_cast<size_t>(SongEntry::kMaxStarsGrades)) {
                std::abort();
            }
        }
    }
    return 0;
}
