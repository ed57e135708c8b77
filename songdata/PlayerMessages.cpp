/*
 * Turns a problem into a log line carrying the technical detail and a toast in the player's
 * language. The callers pass the reason or the file names; the texts are looked up by key, and
 * placeholders such as "files" must match those in the translated strings. Problems with saved
 * progress are shown as a toast only, chosen from the settings' own load report.
 */
#include "songdata/PlayerMessages.h"

#include "engine/Log.h"
#include "engine/Settings.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "platform/CPlatformDelegate.h"
#include "songdata/SongRecord.h"

namespace {

void toast(const std::string& text) {
    CPlatformDelegate::getInstance()->doAlert(text.c_str());
}

}  // namespace

void tellSongCannotBePlayed(SongRecord* record, const std::string& why) {
    // Without a record there is no ID or path to log, yet the player still gets the same toast.
    if (record != nullptr) {
        engine::log("Song %d cannot be played (%s): %s", record->getID(), record->getMIDIFilePath().c_str(),
                    why.c_str());
    } else {
        engine::log("Song cannot be played: %s", why.c_str());
    }
    toast(getLocalString("song_load_failed"));
}

void tellGameFilesDamaged(const std::string& which) {
    engine::log("Damaged or missing game files: %s", which.c_str());
    toast(getLocalStringWith("game_files_damaged", {{"files", which}}));
}

void tellSavedProgressProblem() {
    const engine::Settings::LoadReport report = engine::Settings::instance().loadReport();
    switch (report.state) {
        case engine::Settings::LoadState::Unreadable:
            toast(getLocalStringWith("progress_unreadable", {{"reason", report.reason}}));
            break;
        case engine::Settings::LoadState::Damaged:
            toast(getLocalStringWith("progress_damaged", {{"file", report.keptCopy}}));
            break;
        default:
            break;
    }
}
