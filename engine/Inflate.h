#pragma once
// Inflating compressed data held in memory (a particle system's embedded image).

#include <cstddef>
#include <string>

namespace engine {

/// Inflates a whole gzip or zlib stream (the header tells which) into `out`. False on damaged or truncated
/// data, or when the result would exceed `limit` bytes.
bool inflateData(const std::string& in, std::string& out, size_t limit);

}  // namespace engine
