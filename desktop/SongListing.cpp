/*
 * Fills the song catalogue from the songs folder and reads it back as text or by ID, all through
 * the one shared SongRecordManager.
 */
#include "desktop/SongListing.h"

#include "guilib/Classes/gui/CSingleton.h"
#include "songdata/OwnSongsFolder.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"

namespace desktop {

void loadAllSongs() {
    OwnSongsFolder::instance().scanNow();
    // The sort follows the scan so that the order also covers the songs just found.
    CSingleton<SongRecordManager>::getInstance()->sortByIndex();
}

std::string songListing() {
    SongRecordManager* catalogue = CSingleton<SongRecordManager>::getInstance();
    std::string out;
    for (int i = 0; i < catalogue->getRecordCount(); ++i) {
        SongRecord* record = catalogue->getRecords()[i];
        out += std::to_string(record->getID()) + "\t" + std::to_string(record->getLevel()) + "\t" +
               record->getDisplayName() + "\n";
    }
    return out;
}

bool hasSong(int id) {
    return CSingleton<SongRecordManager>::getInstance()->getRecord(id) != nullptr;
}

}  // namespace desktop
