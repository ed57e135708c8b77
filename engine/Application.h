#pragma once
// The application object the host drives: one per process, made by the game and found through
// getInstance(). The host asks for the drawing-surface attributes, calls applicationDidFinishLaunching()
// once, and the background/foreground hooks as the application loses and regains the screen.

namespace engine {

/// Bits per channel of the drawing surface, and of its depth and stencil buffers.
struct SurfaceAttributes {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
};

class Application {
  public:
    /// The application made last (null before one exists).
    static Application* getInstance();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application();

    /// The surface the game needs; the default is 8-bit RGBA with 24-bit depth and an 8-bit stencil.
    virtual SurfaceAttributes getSurfaceAttributes() const { return {}; }
    /// Set up and start the first scene; false makes the host quit.
    virtual bool applicationDidFinishLaunching() = 0;
    /// The application lost the screen (the host stops the frame loop first or after, as it documents).
    virtual void applicationDidEnterBackground() = 0;
    /// The application got the screen back.
    virtual void applicationWillEnterForeground() = 0;

  protected:
    Application();
};

}  // namespace engine
