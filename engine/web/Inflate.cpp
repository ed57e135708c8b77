// Inflating in the browser build, where zlib is absent: stb_image's inflater, which reads zlib streams and
// raw deflate; a gzip member's header is skipped here.
#include "engine/Inflate.h"

#include <cstdlib>

#include <stb/stb_image.h>

namespace engine {
namespace {

// The offset of a gzip member's deflate data, or 0 when the header is damaged.
size_t gzipDataOffset(const std::string& in) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
    if (in.size() < 18 || byte(0) != 0x1F || byte(1) != 0x8B || byte(2) != 8)
        return 0;
    const unsigned flags = byte(3);
    size_t at = 10;
    if (flags & 4) {  // extra field
        if (at + 2 > in.size())
            return 0;
        at += 2 + (byte(at) | byte(at + 1) << 8);
    }
    for (unsigned flag : {8u, 16u}) {  // file name, comment: zero-terminated
        if (flags & flag) {
            while (at < in.size() && in[at] != '\0')
                ++at;
            ++at;
        }
    }
    if (flags & 2)  // header checksum
        at += 2;
    return at < in.size() ? at : 0;
}

}  // namespace

bool inflateData(const std::string& in, std::string& out, size_t limit) {
    out.clear();
    const bool gzip = in.size() > 2 && static_cast<unsigned char>(in[0]) == 0x1F;
    const size_t offset = gzip ? gzipDataOffset(in) : 0;
    if (gzip && offset == 0)
        return false;
    int length = 0;
    char* data = stbi_zlib_decode_malloc_guesssize_headerflag(
        in.data() + offset, static_cast<int>(in.size() - offset), 16384, &length, gzip ? 0 : 1);
    if (!data)
        return false;
    const bool fits = static_cast<size_t>(length) <= limit;
    if (fits)
        out.assign(data, static_cast<size_t>(length));
    std::free(data);
    return fits;
}

}  // namespace engine
