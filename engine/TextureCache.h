#pragma once
// Textures by path. Synchronous loads read and decode on the caller's thread; asynchronous loads read
// (through FileUtils, so the decode hook runs there) and decode on a small pool of loader threads, then
// make the texture and run the callback on the main thread (Director::performInMainThread), in request
// order. Textures stay cached (retained) until removed. A synchronous load of a path that an asynchronous
// request is still loading takes that request's image (decoding it at once when no loader has started it)
// instead of decoding the file a second time.
//
// Two modes complete asynchronous loads one image per frame, in request order, so that what a frame shows
// never depends on how fast the machine is: `MainThread` decodes on the main thread (where there are no
// threads: the browser build without shared memory; where the platform has an asynchronous decoder of its
// own, hasAsyncImageDecoder, the main thread only reads one file a frame and the image completes when its
// pixels come back, so there the pace is the decoder's), `PacedLoaders` lets the pool decode ahead and the
// main thread wait for an image whose frame has come (fixed-step headless runs: the frames of
// `MainThread`, the time of the pool). A request's frame is the first frame after the one before it
// completed; requests that find their texture cached (or a synchronous load took their image) take no
// frame of their own.
//
// Where completion is the machine's pace (`Loaders`, and `MainThread` with the platform's decoder), each
// frame completes only what fits in a budget of main-thread time (setCompletionBudget): making the
// texture, handing it to the renderer (the upload) and running its callback. The first ready request of
// a frame always completes, however long it takes, so nothing waits for ever; after it, a request
// completes when the time spent so far plus its upload's expected time (its bytes at the rate measured
// on the uploads before it) stays within the budget. The rest waits for the next frames, still strictly
// in request order. A screen's worth of large images that finish decoding together thus spreads over a
// few frames instead of stalling one. The paced modes keep their one image a frame and no budget, so
// that their frames stay the same on every machine.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Image.h"
#include "engine/RefPtr.h"
#include "engine/Texture2D.h"

namespace engine {

class TextureCache {
  public:
    /// Called on the main thread with the texture, or null when the file could not be read or decoded.
    using Callback = std::function<void(Texture2D*)>;

    /// Where asynchronous loads decode and when they complete (see the top of this file).
    enum class DecodeMode {
        Loaders,       // on the loader pool, each completing in the first frame after it is decoded
        MainThread,    // on the main thread, one image a frame
        PacedLoaders,  // on the loader pool, completing one image a frame as MainThread does
    };
    /// Loader threads at most (fewer on a machine with fewer cores).
    static constexpr unsigned kMaxLoaders = 4;

    /// The process-wide cache (never destroyed, so no texture outlives the renderer at exit).
    static TextureCache& instance();

    /// The texture of `path` (a package path or an absolute one), loaded now if not cached; null on failure.
    Texture2D* addImage(const std::string& path);
    /// Caches an already decoded image under `key` (replacing what was there) and returns its texture.
    Texture2D* addImage(Image&& image, const std::string& key);
    /// Loads `path` on a loader thread; `callback` runs on the main thread in request order. A cached
    /// path completes on the next frame. A texture made by such a load is handed to the director's
    /// renderer at once (Renderer::prepareTexture), so that its first draw uploads nothing.
    void addImageAsync(const std::string& path, Callback callback);
    /// Loads `paths` ahead of the scene that shows them (asynchronously, each cached for whoever asks for
    /// it next); `done`, when given, runs once all of them are in, loaded or failed (at once when `paths`
    /// is empty).
    void preload(const std::vector<std::string>& paths, std::function<void()> done = {});
    /// The cached texture of `path`, or null.
    Texture2D* getTextureForKey(const std::string& path) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& path);
    /// Drops every cached texture (those still used by sprites live on).
    void removeAllTextures();
    /// Drops the cached textures that nothing else holds and that can be loaded again from their file;
    /// returns how many. Textures made from memory stay (they have no file to come back from), and so
    /// do loads still pending. Call it where nothing loaded ahead waits unused in the cache: it goes too.
    size_t removeUnusedTextures();
    /// Textures cached now.
    size_t getTextureCount() const { return textures_.size(); }
    /// Requests whose callback has not run yet.
    size_t getPendingAsyncCount() const { return pending_.size(); }
    /// Chooses the mode. Requests not completed yet follow it too: loads asked for before a fixed-step run
    /// knew it was one still complete on its frames.
    void setDecodeMode(DecodeMode mode);
    DecodeMode decodeMode() const { return mode_; }
    /// How much main-thread time the completions of one frame may take where the budget applies (see the
    /// top of this file); zero or less completes everything ready at once. Default kDefaultCompletionBudget.
    void setCompletionBudget(std::chrono::microseconds budget) { budget_ = budget; }
    std::chrono::microseconds completionBudget() const { return budget_; }
    static constexpr std::chrono::microseconds kDefaultCompletionBudget{4000};
    /// Whether completions are held to the budget in the mode chosen now.
    bool completionsBudgeted() const;
    /// MainThread when true, Loaders when false.
    void setDecodeOnMainThread(bool mainThread) {
        setDecodeMode(mainThread ? DecodeMode::MainThread : DecodeMode::Loaders);
    }
    bool decodesOnMainThread() const { return mode_ == DecodeMode::MainThread; }
    /// Whether asynchronous loads decode in the platform's decoder (MainThread with hasAsyncImageDecoder),
    /// their pixels arriving only between frames: a synchronous load of one still in flight then decodes
    /// the file again on the main thread, so a scene is best built once its pictures are in.
    bool decodesOnPlatform() const;
    /// Blocks until every pending request the loader pool decodes has its image (or has failed); false
    /// when `timeout` passed first. For tests and benches that want the completions' frames to depend on
    /// the budget alone, not on how fast the loaders were; the game never waits. Returns at once in
    /// MainThread mode, where the frames decode.
    bool waitForLoaders(std::chrono::milliseconds timeout);
    /// Loader threads running now (they start as requests need them and stay until reset).
    size_t getLoaderCount() const { return loaders_.size(); }
    /// Waits for the loader threads to finish, drops pending callbacks and every texture (test resets, exit).
    void reset();

  private:
    struct Request;
    TextureCache() = default;
    ~TextureCache() = delete;
    std::string keyFor(const std::string& path) const;
    void addLoaderIfNeeded();
    void loaderMain();
    void decode(Request& request);
    void obtainImage(Request& request);
    Texture2D* takeOver(Request& request);
    void completeReady();
    void complete(Request& request);
    void scheduleContinuation();
    void continueCompleting(unsigned generation, unsigned long long queuedInFrame);
    void stopLoaders();
    void scheduleFrameStep();
    void frameStep(unsigned generation);
    void startPlatformDecode(const std::shared_ptr<Request>& request);

    std::map<std::string, RefPtr<Texture2D>> textures_;
    std::deque<std::shared_ptr<Request>> pending_;   // main thread: in request order
    std::deque<std::shared_ptr<Request>> perFrame_;  // main thread: requests waiting for their frame
    std::mutex mutex_;
    std::condition_variable wake_;                 // loaders: work or quit
    std::condition_variable decoded_;              // the main thread: a request's image is ready
    std::deque<std::shared_ptr<Request>> toLoad_;  // guarded by mutex_: not started by anyone yet
    std::vector<std::thread> loaders_;
    size_t idleLoaders_ = 0;  // guarded by mutex_
    bool quit_ = false;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    DecodeMode mode_ = DecodeMode::MainThread;
#else
    DecodeMode mode_ = DecodeMode::Loaders;
#endif
    bool frameStepQueued_ = false;
    unsigned generation_ = 0;  // a reset makes frame steps queued before it do nothing
    // The completion budget (main thread only). The window is the frame whose completions are counted.
    std::chrono::microseconds budget_ = kDefaultCompletionBudget;
    unsigned long long windowFrame_ = ~0ull;
    std::chrono::nanoseconds windowSpent_{0};
    size_t windowCompleted_ = 0;
    double uploadNsPerByte_ = 1.0;  // measured on large uploads; a guess of about 1 ms a megabyte at first
    bool continuationQueued_ = false;
};

}  // namespace engine
