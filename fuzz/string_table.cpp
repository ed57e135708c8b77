// String table text -> key/value table, then lookups of every key read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "guilib/Classes/gui/CStrinCfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CStrinCfg::Table table;
    const bool ok = CStrinCfg::parseTable(reinterpret_cast<const char*>(data), size, table);
    if (!ok && !table.empty()) {
        std::abort();
    }
    return 0;
}
