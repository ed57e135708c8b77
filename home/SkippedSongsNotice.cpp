/*
 * Turns the list of skipped files into one localized message that names only the first few.
 */
#include "home/SkippedSongsNotice.h"

#include "guilib/Classes/gui/CStrinCfg.h"

namespace {

constexpr size_t kNamed = 3;

}  // namespace

std::string skippedSongsNotice(const std::vector<SkippedSongFile>& skipped) {
    if (skipped.empty()) {
        return {};
    }
    std::string files;
    for (size_t i = 0; i < skipped.size() && i < kNamed; ++i) {
        files += (i == 0 ? "" : ", ") + skipped[i].fileName + " (" + skipped[i].reason + ")";
    }
    // With five files, three are named, the ellipsis follows and the count still says 5.
    if (skipped.size() > kNamed) {
        files += ", …";
    }
    return getLocalStringWith("skipped_songs", {{"count", std::to_string(skipped.size())}, {"files", files}});
}
