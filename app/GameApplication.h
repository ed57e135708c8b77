#pragma once
// The one application object of the process: wires the resource decoding into the file utilities,
// chooses the search paths and the design resolution, starts the first scene, and pauses and resumes the
// game when the application loses and regains the screen.

#include "engine/Application.h"

class GameApplication : public engine::Application {
  public:
    /// Seeds the random generators with the current time.
    GameApplication();
    /// Releases the string table and ends sound playback.
    ~GameApplication() override;

    /// The package's decoding and the search paths (the player's language first); the launch does it too.
    static void setUpFiles();
    /// Sets up the files and starts loading the sprite sheets, before the host opens its window: opening
    /// one can take a good part of the start, and the loads need no drawing surface. The host answers the
    /// language first. Optional; the loading scene asks for the sheets either way.
    static void prepareLoading();

    /// 8 bits per colour channel and alpha, 24-bit depth, 8-bit stencil.
    engine::SurfaceAttributes getSurfaceAttributes() const override;
    /// The launch sequence; always succeeds.
    bool applicationDidFinishLaunching() override;
    /// Stops the frame loop, then posts "pause".
    void applicationDidEnterBackground() override;
    /// Restarts the frame loop; "resume" follows one second later (GameData::delayResumeGame).
    void applicationWillEnterForeground() override;
};
