/*
 * Runs the home screen: a list of songs, three tabs and the moves to preview or play a song.
 * fillList() sets how many cells there are, reloadData() makes the table ask for them, and
 * _cellProcess() fills each from recordAt(), which hides whether the full or the liked list is
 * showing. Rows refer to records by position, so after the records change they must be sorted,
 * refilled and reloaded in that order. Notifications bring in pause, resume, previews and finished
 * folder scans; onEnter() and onExit() start and stop the sound around other scenes.
 */
#include "home/HomeScene.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/GameConfig.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/NotificationCenter.h"
#include "engine/RefPtr.h"
#include "engine/Sprite.h"
#include "engine/TableView.h"
#include "engine/TextureCache.h"
#include "game/GameScene.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "guilib/Classes/gui/puxUITableView.h"
#include "home/MenuLayer.h"
#include "home/SkippedSongsNotice.h"
#include "home/SongSelectItem.h"
#include "home/TabUiControl.h"
#include "midi/MidiSongsManager.h"
#include "platform/CPlatformDelegate.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"
#include "songdata/OwnSongsFolder.h"
#include "songdata/PlayerMessages.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"

namespace {

// Names under which _cellProcess() finds what a recycled cell carries: a song row or the end row.
const char* const kSongChild = "song";
const char* const kContentChild = "content";

SongRecordManager* records() {
    return CSingleton<SongRecordManager>::getInstance();
}
MidiSongsManager* player() {
    return CSingleton<MidiSongsManager>::getInstance();
}
engine::NotificationCenter& notifications() {
    return engine::Director::instance().getNotificationCenter();
}

// Pictures of one tab. The order of kTabs matches the cases in onTabActived(): all songs, liked
// songs, menu.
struct TabLook {
    const char* normal;
    const char* pressed;
    const char* icon;
    const char* caption;
};
// The list's height and a row's, as shares of the design height.
constexpr float kListHeightShare = 0.95f;
constexpr float kRowHeightShare = 0.14f;

constexpr TabLook kTabs[3] = {
    {"img/button/home_tab_left.png", "img/button/home_tab_left_pressed.png", "tab_icon_music.png",
     "home_tab_label_music.png"},
    {"img/button/home_tab_center.png", "img/button/home_tab_center_pressed.png", "tab_icon_like.png",
     "home_tab_label_like.png"},
    {"img/button/home_tab_right.png", "img/button/home_tab_right_pressed.png", "tab_icon_menu.png",
     "home_tab_label_menu.png"},
};

// Returns null if the button itself cannot be made. The icon and caption need no such test because
// pux_CreateSprite() falls back to an empty sprite.
engine::Button* makeTabButton(const TabLook& look) {
    engine::Button* button = engine::Button::create(look.normal, look.pressed);
    if (button == nullptr) {
        return nullptr;
    }
    const engine::Size size = button->getContentSize();
    engine::Sprite* icon = pux_CreateSprite(look.icon);
    icon->setPosition(0.5f * size.width, 0.66f * size.height);
    button->addChild(icon);
    engine::Sprite* caption = pux_CreateSprite(look.caption);
    caption->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
    caption->setPosition(0.5f * size.width, 0.02f * size.height);
    button->addChild(caption);
    return button;
}

}  // namespace

HomeScene* HomeScene::create() {
    auto* scene = new HomeScene();
    return engine::autoreleaseIfInitialised(scene, scene->init());
}

// Collects the pictures the first view of the scene needs and hands them to the texture cache
// together with `done`. It uses no member of a scene, so it can do its work before one is built.
void HomeScene::preloadImages(std::function<void()> done) {
    std::vector<std::string> images = {"img/game_bg_0.png", "img/home_light.png",
                                       // every row's level digits and play button
                                       "img/number/song_item_lv.png", "img/button/song_play.png"};
    for (const TabLook& look : kTabs) {
        images.emplace_back(look.normal);
        images.emplace_back(look.pressed);
    }
    // The covers of the rows the list shows first, in the order it shows them.
    SongRecordManager* songs = records();
    // Sorting first makes record i the one shown in row i, as initView() sorts the same way.
    songs->sortByIndex();
    // 0.95 / 0.14 is about 6.8, rounded up to 7 because the last row shows in part. With fewer
    // records, only those are taken.
    const int rows =
        std::min(songs->getRecordCount(), static_cast<int>(std::ceil(kListHeightShare / kRowHeightShare)));
    for (int i = 0; i < rows; ++i) {
        if (SongRecord* record = songs->getRecords()[i]; record != nullptr && !record->getIcon().empty()) {
            images.push_back(record->getIcon());
        }
    }
    engine::TextureCache::instance().preload(images, std::move(done));
}

// The observers capture a bare `this`, so they must be gone before the scene is.
HomeScene::~HomeScene() {
    engine::NotificationCenter& centre = notifications();
    centre.removeObserver(this, "resume");
    centre.removeObserver(this, "pause");
    centre.removeObserver(this, "listen");
    centre.removeObserver(this, OwnSongsFolder::kScannedNotification);
}

bool HomeScene::init() {
    if (!CSceneEx::init()) {
        return false;
    }
    GameData::getInstance()->setIsHomeSceneLoaded(true);
    Audio::getInstance()->playMusic("music/home.mp3", true);
    engine::NotificationCenter& centre = notifications();
    centre.addObserver(
        this, [this](engine::Ref* sender) { onGameResumed(sender); }, "resume");
    centre.addObserver(
        this, [this](engine::Ref* sender) { onGamePaused(sender); }, "pause");
    centre.addObserver(
        this, [this](engine::Ref* sender) { onListenNotified(sender); }, "listen");
    centre.addObserver(
        this, [this](engine::Ref*) { onOwnSongsScanned(); }, OwnSongsFolder::kScannedNotification);
    initView();
    // initView() returns early without a list, and this turns that into a failed creation. A
    // missing tab bar does not fail it.
    return m_songList != nullptr;
}

void HomeScene::initView() {
    const engine::Size win = engine::Director::instance().getWinSize();
    m_listType = 0;

    engine::Sprite* background = pux_CreateSprite("img/game_bg_0.png");
    background->setScale(GameConfig::getInstance()->getBgScale());
    background->setPosition(0.5f * win.width, 0.5f * win.height);
    addChild(background, -1);

    m_lightLeft = pux_CreateSprite("img/home_light.png");
    m_lightLeft->setAnchorPoint(engine::Vec2(0.03f, 0.92f));
    m_lightLeft->setPosition(-0.1f * win.width, win.height);
    m_lightLeft->setRotation(15.0f);
    // Each light swings about a point near its top edge: from 15 degrees by -35 to -20 in 10 s,
    // then back to 15, a loop of 20 s. The right light mirrors this from -15 to 20 and back.
    m_lightLeft->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::RotateBy::create(10.0f, -35.0f), engine::RotateBy::create(10.0f, 35.0f))));
    addChild(m_lightLeft, -1);

    m_lightRight = pux_CreateSprite("img/home_light.png");
    m_lightRight->setFlippedX(true);
    m_lightRight->setAnchorPoint(engine::Vec2(0.97f, 0.92f));
    m_lightRight->setPosition(1.1f * win.width, win.height);
    m_lightRight->setRotation(-15.0f);
    m_lightRight->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::RotateBy::create(10.0f, 35.0f), engine::RotateBy::create(10.0f, -35.0f))));
    addChild(m_lightRight, -1);

    m_songList = puxUITableView::create(engine::Size(0.98f * win.width, kListHeightShare * win.height),
                                        engine::Size(0.97f * win.width, kRowHeightShare * win.height), true);
    if (m_songList == nullptr) {
        return;
    }
    // Replaces the centre anchor that the wrapper sets for itself, so that the list stands on the
    // bottom edge of the screen.
    m_songList->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
    m_songList->setPosition(0.5f * win.width, 0.0f);
    puxUITableView* list = m_songList;
    // The list holds the action and the scene holds the list, so the scene outlives every call.
    m_songList->setCellProcessCallback(engine::CallFunc::create([this, list] { _cellProcess(list); }));
    addChild(m_songList);

    // The rows read records by position, so the order must be settled before the first load.
    records()->sortByIndex();
    loadListView();

    auto* tabs = new STabBtnData[3];
    for (int i = 0; i < 3; ++i) {
        tabs[i].button = makeTabButton(kTabs[i]);
    }
    m_tabBar = TabUiControl::create(tabs, 3, 643, 123, true, nullptr, nullptr);
    if (m_tabBar != nullptr) {
        m_tabBar->m_tabCallback = [this](int index) { onTabActived(index); };
        m_tabBar->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
        m_tabBar->setPosition(0.5f * win.width, 5.0f);
        addChild(m_tabBar, 2);
    }
}

// Tabs 0 and 1 choose the list. Tab 2 only lays the menu over it and leaves m_listType alone; the
// name given to the menu is what onkeyBack() looks for.
void HomeScene::onTabActived(int index) {
    switch (index) {
        case 0:
        case 1:
            m_listType = index;
            loadListView();
            break;
        case 2:
            if (MenuLayer* menu = MenuLayer::create()) {
                menu->setName(kMenuName);
                addChild(menu, kMenuZOrder);
            }
            break;
        default:
            break;
    }
}

void HomeScene::loadListView() {
    fillList();
    // The count is tested only for the liked list, for which fillList() has just renewed it. The
    // list is reloaded even after the alert, so the old rows do not stay.
    if (m_listType != 0 && m_likedCount == 0) {
        CPlatformDelegate::getInstance()->doAlert(getLocalString("no_song_marked"));
    }
    m_songList->reloadData();
}

// Sets the cell count to the number of songs plus one for the end row: 10 songs give 11 cells,
// with the end row at index 10. It does not reload the table; the caller does.
void HomeScene::fillList() {
    SongRecordManager* songs = records();
    if (m_listType == 0) {
        m_songList->cellCount = static_cast<unsigned>(songs->getRecordCount() + 1);
        return;
    }
    // Copies pointers to the liked records, at most kMaxLikedSongs, in list order. The full list
    // returns before this point and leaves old entries in place, which does no harm: recordAt()
    // reads them only for list type 1, and switching to that list refills them first.
    m_likedCount = 0;
    m_likedList.fill(nullptr);
    SongRecord** all = songs->getRecords();
    for (int i = 0; i < songs->getRecordCount() && m_likedCount < kMaxLikedSongs; ++i) {
        if (all[i] != nullptr && all[i]->getIsLiked()) {
            m_likedList[static_cast<size_t>(m_likedCount++)] = all[i];
        }
    }
    m_songList->cellCount = static_cast<unsigned>(m_likedCount + 1);
}

// Handles the end of a folder scan. The list is rebuilt only if something changed, while the
// notice about skipped songs is given either way.
void HomeScene::onOwnSongsScanned() {
    const SongsFolderScan& scan = OwnSongsFolder::instance().lastScan();
    if (scan.changed && m_songList != nullptr) {
        records()->sortByIndex();
        fillList();  // the rows point at records the merge may have dropped
        m_songList->reloadData();
    }
    const std::string notice = skippedSongsNotice(scan.newlySkipped);
    if (notice.empty()) {
        return;
    }
    // An alert is shown only while this scene is on stage; otherwise the text waits in
    // m_pendingNotice for onEnter().
    if (isRunning()) {
        CPlatformDelegate::getInstance()->doAlert(notice.c_str());
    } else {
        m_pendingNotice = notice;  // told when the player is back on this scene
    }
}

// Builds a song row and hangs it from the top centre of the cell. The name lets _cellProcess()
// find the row again when the cell is recycled. Returns null, with the cell left as it was, if the
// row cannot be made.
SongSelectItem* HomeScene::addSongRow(engine::Node* cell, int index, SongRecord* record) {
    SongSelectItem* row =
        SongSelectItem::create(record, [this](engine::Ref* sender) { return _songItemCheck(sender); });
    if (row == nullptr) {
        return nullptr;
    }
    const engine::Size cellSize = m_songList->getCellSize();
    row->setTag(index);
    row->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
    row->setPosition(0.5f * cellSize.width, cellSize.height);
    row->setSongSelectCallback([this](SongSelectItem* r, SongRecord* rec) { _songItemSelect(r, rec); });
    row->setSongListenCallback([this](SongSelectItem* r, SongRecord* rec) { _songItemListened(r, rec); });
    row->setName(kSongChild);
    cell->addChild(row);
    return row;
}

void HomeScene::addEndRow(engine::Node* cell) {
    const engine::Size win = engine::Director::instance().getWinSize();
    const engine::Size cellSize = m_songList->getCellSize();
    engine::Sprite* content = engine::Sprite::create();
    // At 0.156 of the screen height this is taller than the 0.14 of a cell. Being anchored at the
    // top, it reaches 0.016 of the height below the cell.
    const engine::Size size(0.925f * win.width, 0.156f * win.height);
    content->setContentSize(size);
    content->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
    content->setPosition(0.5f * cellSize.width, cellSize.height);
    content->setName(kContentChild);
    // Only an end row built while the full list shows gets the caption.
    if (m_listType == 0) {
        if (engine::Label* caption =
                engine::Label::createWithSystemFont(getLocalString("more_songs"), "Verdana", 40)) {
            caption->setColor(engine::Color3B{255, 255, 255});
            caption->setPosition(0.5f * size.width, 0.85f * size.height);
            content->addChild(caption);
        }
    }
    cell->addChild(content);
}

// Fills the table's current cell. It is reached both when the table asks for a cell and from
// refreshTable(), so it must cope with no cell, with a recycled one that held another kind of row,
// and with one that already shows the right song.
void HomeScene::_cellProcess(puxUITableView* table) {
    if (table == nullptr) {
        return;
    }
    const int index = table->getCurrentIndex();
    const int recordCount = records()->getRecordCount();
    SongRecord* record = recordAt(index);
    // Asked for on each cell, so the covers of the next rows are on their way before those rows
    // appear.
    loadCoversNear(index);

    engine::TableViewCell* cell = table->getCurrentCell();
    if (cell == nullptr) {
        cell = table->addCell();
        if (cell == nullptr) {
            return;
        }
        if (index < recordCount) {
            if (record != nullptr) {
                addSongRow(cell, index, record);
            }
        } else {
            addEndRow(cell);
        }
        return;
    }

    // A recycled cell may come from any position, so its kind is decided anew. With 10 songs in
    // the full list, index 9 is a song and index 10 the end row; the liked list uses its own
    // count.
    const bool songRow = m_listType == 0 ? index < recordCount : index < m_likedCount;
    if (songRow && record != nullptr) {
        cell->removeChildByName(kContentChild);
        // An existing row is given the new record instead of being rebuilt; the cast yields null
        // when the cell has no song row, and then one is added.
        if (auto* row = dynamic_cast<SongSelectItem*>(cell->getChildByName(kSongChild))) {
            row->setTag(index);
            row->updateView(record);
        } else {
            addSongRow(cell, index, record);
        }
        return;
    }
    // The end row replaces any song row, but one that is already there is kept.
    cell->removeChildByName(kSongChild);
    if (cell->getChildByName(kContentChild) == nullptr) {
        addEndRow(cell);
    }
}

// Maps a row index to its record in the list now showing. Indices outside the list, the end row's
// included, give null, so callers may ask beyond either end.
SongRecord* HomeScene::recordAt(int index) {
    if (m_listType == 1) {
        return index >= 0 && index < m_likedCount ? m_likedList[static_cast<size_t>(index)] : nullptr;
    }
    SongRecordManager* songs = records();
    return index >= 0 && index < songs->getRecordCount() ? songs->getRecords()[index] : nullptr;
}

// Requests the covers of neighbouring rows in the background, the rows below first. Near the ends
// some neighbours do not exist: index 0 also asks for -1 and -2, for which recordAt() returns
// null.
void HomeScene::loadCoversNear(int index) {
    // Two rows either way: a drag or a glide brings in about a row every few frames.
    engine::TextureCache& textures = engine::TextureCache::instance();
    for (const int near : {index + 1, index + 2, index - 1, index - 2}) {
        SongRecord* record = recordAt(near);
        if (record == nullptr || record->getIcon().empty()) {
            continue;
        }
        const std::string& icon = record->getIcon();
        // The name enters m_coversAsked only if the texture is not cached yet. While it stays in
        // the set the cover is not requested again, which prevents repeated requests during
        // loading.
        if (textures.getTextureForKey(icon) == nullptr && m_coversAsked.insert(icon).second) {
            textures.addImageAsync(icon, [](engine::Texture2D*) {});  // cached for the row: no more to do
        }
    }
}

// Lets a row accept a tap only if the table view does not report a moved touch, so that a drag of
// the list does not count as choosing a song.
bool HomeScene::_songItemCheck(engine::Ref* /*sender*/) {
    return m_songList == nullptr || !m_songList->getTableView()->isTouchMoved();
}

// Opens the game for the chosen song. A running preview is stopped before the new song is loaded,
// and a load result of 0 means failure: the player is told and no scene is opened.
void HomeScene::_songItemSelect(SongSelectItem* /*row*/, SongRecord* record) {
    if (m_startingSong) {
        return;
    }
    Audio::getInstance()->playClickEffect();
    MidiSongsManager* songs = player();
    if (songs->getIsSongPlaying()) {
        songs->stopSong();
    }
    if (record == nullptr) {
        return;
    }
    if (records()->loadSongMIDI(record->getID()) == 0) {
        tellSongCannotBePlayed(record, kUnplayableReason);
        return;
    }
    // Shared by the immediate and the delayed path. The game scene is pushed, not swapped in, so
    // this scene stays beneath it and gets onEnter() again on return.
    auto start = [record] {
        if (GameScene* game = GameScene::create()) {
            game->setSongRecord(record);
            engine::Director::instance().pushScene(game);
        }
    };
    if (!engine::TextureCache::instance().decodesOnPlatform()) {
        start();
        return;
    }
    // Where pictures decode between frames (the browser), the song's scene would decode its background
    // in its first frame: it is built once they are in, a few frames on. Another tap meanwhile waits.
    m_startingSong = true;
    // The reference keeps this scene alive until the pictures are in, since the callback uses its
    // members.
    engine::RefPtr<HomeScene> self(this);
    GameScene::preloadImages([self, start] {
        // Cleared whether or not the game starts, or later taps would go on being ignored.
        self->m_startingSong = false;
        // If this scene is no longer the active one by then, the song is not opened over whatever
        // replaced it.
        if (self->getIsActive()) {
            start();
        }
    });
}

// Toggles a preview. Tapping the song that is playing stops it; tapping another stops the current
// one, then loads and plays the new one. If loading fails nothing plays, and the row is left
// unchanged.
void HomeScene::_songItemListened(SongSelectItem* row, SongRecord* record) {
    if (record == nullptr) {
        return;
    }
    MidiSongsManager* songs = player();
    // Both tests are needed: the current song id tells which song is loaded, not whether it is
    // sounding.
    const bool previewing = songs->getIsSongPlaying() && records()->getCurSongID() == record->getID();
    if (previewing) {
        songs->stopSong();
        if (row != nullptr) {
            row->updateView(record);
        }
    } else {
        if (songs->getIsSongPlaying()) {
            songs->stopSong();
        }
        if (records()->loadSongMIDI(record->getID()) != 0) {
            songs->playSong();
            if (row != nullptr) {
                row->addListenNotification();
                row->updateView(record);
            }
        }
    }
    // Posted after the player has been started or stopped, so observers see the new state. This
    // scene observes it too and pauses the background music in onListenNotified().
    notifications().postNotification("listen");
}

// The observers stay registered while another scene is on top, so this and onGamePaused() act only
// if this scene is the active one.
void HomeScene::onGameResumed(engine::Ref* /*sender*/) {
    if (getIsActive()) {
        Audio::getInstance()->resumeBackgroundMusic();
    }
}

void HomeScene::onGamePaused(engine::Ref* /*sender*/) {
    if (getIsActive()) {
        Audio::getInstance()->pauseBackgroundMusic();
    }
}

void HomeScene::onListenNotified(engine::Ref* /*sender*/) {
    Audio::getInstance()->pauseBackgroundMusic();
}

// The back key first closes an open menu; only without one does it end the scene.
void HomeScene::onkeyBack() {
    if (engine::Node* menu = getChildByName(kMenuName)) {
        removeChild(menu);
        return;
    }
    end();
}

// Runs on the first showing and on each return from a pushed scene, so whatever may have changed
// meanwhile is brought up to date here.
void HomeScene::onEnter() {
    CSceneEx::onEnter();
    Audio::getInstance()->resumeBackgroundMusic();
    CPlatformDelegate::getInstance()->setBannerVisible(false);
    if (m_songList != nullptr && m_songList->cellCount > 0) {
        // Updates the visible rows in place; a reload is not needed because the number of cells
        // has not changed.
        m_songList->refreshTable();
    }
    // Songs added, changed or removed in the songs folder since the last look come in when the scan ends.
    OwnSongsFolder::instance().requestScan();
    // Shows the notice that onOwnSongsScanned() kept, then clears it so that it is told once.
    if (!m_pendingNotice.empty()) {
        CPlatformDelegate::getInstance()->doAlert(m_pendingNotice.c_str());
        m_pendingNotice.clear();
    }
}

// Stops a preview that may be playing, so it does not sound on into the next scene, and pauses the
// music that onEnter() resumes.
void HomeScene::onExit() {
    player()->stopSong();
    Audio::getInstance()->pauseBackgroundMusic();
    CSceneEx::onExit();
}
