#pragma once
// The first scene: a splash picture on white while the four sprite sheets load in the background; once
// all four have reported, their frames are registered and the player moves on (in the browser, once the
// next scene's pictures are in as well; see isReady).

#include <string>
#include <vector>

#include "app/CSceneEx.h"
#include "engine/RefPtr.h"

namespace engine {
class Sprite;
class Texture2D;
}  // namespace engine
class MIDISong;

class LoadingScene : public CSceneEx {
  public:
    /// The song a first-time player is taught with.
    static constexpr const char* kTutorialSong = "songs/tutorial.mid";

    static LoadingScene* create();
    /// Starts loading the splash picture and the four sheets ahead of the scene (which then takes them
    /// as they are: its own requests follow these); the search paths must be set.
    static void prefetchImages();
    ~LoadingScene() override;

    /// Shows the splash and starts loading the sheets; every entry starts the count again.
    void onEnter() override;
    /// Lets go of the splash picture.
    void onExit() override;
    /// One sheet's texture has loaded (null when it could not); the fourth registers the frames.
    void loadedCallback(engine::Texture2D* texture);
    /// Moves the player on from the splash: a player who has been guided (or whose tutorial song cannot be
    /// read or parsed, or whose sheets are damaged) gets the home scene in place of this one; everybody else
    /// the tutorial, pushed on top. Damaged or missing game files are named to the player in a toast.
    void startGame();

    /// Textures reported since the scene last entered the stage.
    int getLoadedCount() const { return loadedCount; }
    /// The sheets are in (their frames registered) and, where pictures decode off the main thread only
    /// between frames (the browser), so are the next scene's own pictures: the player may move on.
    bool isReady() const;

  protected:
    LoadingScene() = default;

  private:
    /// The home scene in place of this one, telling the player about damaged files first.
    void goHome();

    /// Moves on once ready (see isReady).
    void startWhenReady();

    int loadedCount = 0;
    bool waitsForPreloads = false;  // the next scene's pictures are waited for (see isReady)
    bool preloaded = false;         // they are in
    bool movedOn = false;           // startGame has run since the last entry
    unsigned entries = 0;           // entries to the stage, so that a late answer of an earlier one is known
    std::vector<std::string> damagedFiles;  // game files that were missing or did not load
    bool toldAboutProgress = false;         // a settings file that could not be loaded is named once
    engine::RefPtr<MIDISong> tutorialSong;  // kept while the tutorial may still play it
    engine::Sprite* splash = nullptr;       // the splash picture while on the stage (a child)
};
