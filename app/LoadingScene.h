#pragma once
// The first scene: a splash picture on white while the four sprite sheets load in the background; once
// all four have reported, their frames are registered and the player moves on.

#include "app/CSceneEx.h"

namespace engine {
class Texture2D;
}

class LoadingScene : public CSceneEx {
  public:
    static LoadingScene* create();

    /// Shows the splash and starts loading the sheets; every entry starts the count again.
    void onEnter() override;
    /// One sheet's texture has loaded (null when it could not); the fourth registers the frames.
    void loadedCallback(engine::Texture2D* texture);
    /// Moves the player on from the splash.
    void startGame();

    /// Textures reported since the scene last entered the stage.
    int getLoadedCount() const { return loadedCount; }

  protected:
    LoadingScene() = default;

  private:
    int loadedCount = 0;
};
