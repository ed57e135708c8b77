#pragma once
// Textures by path. Synchronous loads read and decode on the caller's thread; asynchronous loads read
// (through FileUtils, so the decode hook runs there) and decode on a loader thread, then make the texture
// and run the callback on the main thread (Director::performInMainThread), in request order. Textures
// stay cached (retained) until removed.
//
// Where there are no threads (the browser build without shared memory) asynchronous loads decode on the
// main thread instead, one image per frame from the frame's main-thread queue, so a scene loading several
// sheets keeps drawing between them. Tests can choose that mode anywhere.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/Image.h"
#include "engine/RefPtr.h"
#include "engine/Texture2D.h"

namespace engine {

class TextureCache {
  public:
    /// Called on the main thread with the texture, or null when the file could not be read or decoded.
    using Callback = std::function<void(Texture2D*)>;

    /// The process-wide cache (never destroyed, so no texture outlives the renderer at exit).
    static TextureCache& instance();

    /// The texture of `path` (a package path or an absolute one), loaded now if not cached; null on failure.
    Texture2D* addImage(const std::string& path);
    /// Caches an already decoded image under `key` (replacing what was there) and returns its texture.
    Texture2D* addImage(Image&& image, const std::string& key);
    /// Loads `path` on the loader thread; `callback` runs on the main thread in request order. A cached
    /// path completes on the next frame.
    void addImageAsync(const std::string& path, Callback callback);
    /// The cached texture of `path`, or null.
    Texture2D* getTextureForKey(const std::string& path) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& path);
    /// Drops every cached texture (those still used by sprites live on).
    void removeAllTextures();
    /// Textures cached now.
    size_t getTextureCount() const { return textures_.size(); }
    /// Requests whose callback has not run yet.
    size_t getPendingAsyncCount() const { return pending_.size(); }
    /// Decode asynchronous loads on the main thread, one per frame, instead of on the loader thread.
    void setDecodeOnMainThread(bool mainThread) { decodeOnMainThread_ = mainThread; }
    bool decodesOnMainThread() const { return decodeOnMainThread_; }
    /// Waits for the loader thread to finish, drops pending callbacks and every texture (test resets, exit).
    void reset();

  private:
    struct Request;
    TextureCache() = default;
    ~TextureCache() = delete;
    std::string keyFor(const std::string& path) const;
    void ensureLoader();
    void loaderMain();
    void completeReady();
    void stopLoader();
    void decodeNextOnMainThread();

    std::map<std::string, RefPtr<Texture2D>> textures_;
    std::deque<std::shared_ptr<Request>> pending_;  // main thread: in request order
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Request>> toLoad_;  // guarded by mutex_
    std::thread loader_;
    bool quit_ = false;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    bool decodeOnMainThread_ = true;
#else
    bool decodeOnMainThread_ = false;
#endif
    bool mainThreadDecodeQueued_ = false;
};

}  // namespace engine
