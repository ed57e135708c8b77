#pragma once
// The main menu: a stage with two swinging lights, the scrolling song list and a tab bar of three tabs
// (all songs, liked songs, the menu dialog). A row's play button starts the song in a game scene pushed on
// top; its listen button toggles a preview. The home music plays while the scene is shown and pauses while
// it is covered and whenever a preview starts or stops.

#include <array>
#include <functional>
#include <set>
#include <string>

#include "app/CSceneEx.h"

namespace engine {
class Ref;
class Sprite;
}  // namespace engine
class puxUITableView;
class SongRecord;
class SongSelectItem;
class TabUiControl;

class HomeScene : public CSceneEx {
  public:
    /// Most liked songs the liked list holds; further liked songs are left out of it.
    static constexpr int kMaxLikedSongs = 300;
    /// Z-order and node name of the menu dialog.
    static constexpr int kMenuZOrder = 500;
    static constexpr const char* kMenuName = "menu";

    /// The built scene (autoreleased), its music started; null when it cannot be built.
    static HomeScene* create();
    /// Starts loading the pictures the scene shows in its first frame (the stage, the tab bar and the
    /// first rows' covers) on the texture loaders, so that building it finds them decoded. `done`, when
    /// given, runs once they are all in.
    static void preloadImages(std::function<void()> done = {});
    ~HomeScene() override;

    /// 0: the full list, 1: the liked list, 2: opens the menu dialog; other indices do nothing.
    void onTabActived(int index);
    /// Fills the list for the current list type (one more row than songs) and reloads it.
    void loadListView();
    /// The list's cell-process callback: fills the current cell, or a new one, for the current index.
    void _cellProcess(puxUITableView* table);
    /// The play buttons' check: refuses while the list is being dragged.
    bool _songItemCheck(engine::Ref* sender);
    /// Starts the row's song in a new game scene.
    void _songItemSelect(SongSelectItem* row, SongRecord* record);
    /// Starts or stops the preview of the row's song.
    void _songItemListened(SongSelectItem* row, SongRecord* record);
    void onGameResumed(engine::Ref* sender);
    void onGamePaused(engine::Ref* sender);
    void onListenNotified(engine::Ref* sender);
    /// A scan of the songs folder was merged: the list shows the catalogue as it now is, and the player
    /// hears once about files that were skipped.
    void onOwnSongsScanned();
    /// Closes the menu dialog when it is open, else ends the application.
    void onkeyBack() override;

    void onEnter() override;
    void onExit() override;

    int getListType() const { return m_listType; }
    int getLikedCount() const { return m_likedCount; }
    puxUITableView* getSongList() const { return m_songList; }
    TabUiControl* getTabBar() const { return m_tabBar; }

  protected:
    HomeScene() = default;
    bool init() override;

  private:
    void initView();
    SongSelectItem* addSongRow(engine::Node* cell, int index, SongRecord* record);
    void addEndRow(engine::Node* cell);
    /// Counts the rows of the current list (and gathers the liked songs) without reloading it.
    void fillList();
    /// The song of the current list's row `index`, or null (the end row, or out of range).
    SongRecord* recordAt(int index);
    /// Starts decoding, on the texture loaders, the covers of the rows next to `index` that are not
    /// cached yet, so that a row scrolling into view finds its cover decoded.
    void loadCoversNear(int index);

    int m_listType = 0;
    puxUITableView* m_songList = nullptr;
    TabUiControl* m_tabBar = nullptr;
    engine::Sprite* m_lightLeft = nullptr;
    engine::Sprite* m_lightRight = nullptr;
    std::array<SongRecord*, kMaxLikedSongs> m_likedList{};
    int m_likedCount = 0;
    bool m_startingSong = false;  // a song's scene is waiting for its pictures
    std::string m_pendingNotice;
    std::set<std::string> m_coversAsked;  // covers loadCoversNear has asked for
};
