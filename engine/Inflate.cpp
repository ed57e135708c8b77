/*
 * Unpacks a compressed string through a fixed buffer, piece by piece, until zlib reports the end
 * of the stream or an error.
 */
#include "engine/Inflate.h"

#include <zlib.h>

namespace engine {

bool inflateData(const std::string& in, std::string& out, size_t limit) {
    out.clear();
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK)  // +32: gzip or zlib header, detected
        return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    char buffer[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - zs.avail_out);
        // Checked after each piece, so `out` passes the limit by at most one buffer; on failure it
        // keeps what was unpacked.
        if (out.size() > limit)
            rc = Z_DATA_ERROR;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

}  // namespace engine
