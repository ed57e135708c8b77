#include "engine/TextureCache.h"

#include <algorithm>
#include <atomic>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

struct TextureCache::Request {
    std::string path;
    std::string key;
    Callback callback;
    bool loading = false;             // handed to the loader thread (main thread only)
    Image image;                      // written by the loader thread before `loaded`
    bool ok = false;                  // likewise
    std::atomic<bool> loaded{false};  // set last, with release order
};

namespace {
// Every failure is logged with the file's name and the reason: a damaged package must be traceable.
bool readImage(const std::string& path, Image& out) {
    bool ok = false;
    const std::vector<unsigned char> data = FileUtils::instance().getDataFromFile(path, &ok);
    if (!ok || data.empty()) {
        log("TextureCache: cannot load %s: %s", path.c_str(), ok ? "the file is empty" : "no such file");
        return false;
    }
    if (!decodeImage(data.data(), data.size(), out)) {
        log("TextureCache: cannot load %s: not a picture that can be decoded", path.c_str());
        return false;
    }
    return true;
}
}  // namespace

TextureCache& TextureCache::instance() {
    static TextureCache* cache = new TextureCache;
    return *cache;
}

std::string TextureCache::keyFor(const std::string& path) const {
    const std::string full = FileUtils::instance().fullPathForFilename(path);
    return full.empty() ? path : full;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    if (path.empty())
        return nullptr;
    const std::string key = keyFor(path);
    if (Texture2D* cached = getTextureForKey(key))
        return cached;
    Image image;
    if (!readImage(path, image))
        return nullptr;
    Texture2D* texture = Texture2D::createWithImage(std::move(image));
    if (!texture)
        return nullptr;
    texture->setPath(path);
    textures_[key] = texture;
    return texture;
}

Texture2D* TextureCache::addImage(Image&& image, const std::string& key) {
    Texture2D* texture = Texture2D::createWithImage(std::move(image));
    if (!texture)
        return nullptr;
    texture->setPath(key);
    textures_[key] = texture;
    return texture;
}

void TextureCache::addImageAsync(const std::string& path, Callback callback) {
    auto request = std::make_shared<Request>();
    request->path = path;
    request->key = keyFor(path);
    request->callback = std::move(callback);
    // A second request for a path still loading waits for the first: requests complete in order, so the
    // texture is cached (or has failed) by the time this one's turn comes.
    const bool following = std::any_of(pending_.begin(), pending_.end(), [&](const auto& earlier) {
        return earlier->loading && earlier->key == request->key;
    });
    pending_.push_back(request);
    if (following) {
        request->loaded.store(true, std::memory_order_release);
        return;
    }
    if (path.empty() || textures_.count(request->key)) {
        request->ok = !path.empty();
        request->loaded.store(true, std::memory_order_release);
        Director::instance().performInMainThread([this] { completeReady(); });
        return;
    }
    request->loading = true;
    if (decodeOnMainThread_) {
        toLoad_.push_back(request);
        if (!mainThreadDecodeQueued_) {
            mainThreadDecodeQueued_ = true;
            Director::instance().performInMainThread([this] { decodeNextOnMainThread(); });
        }
        return;
    }
    ensureLoader();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        toLoad_.push_back(request);
    }
    wake_.notify_one();
}

void TextureCache::ensureLoader() {
    if (loader_.joinable())
        return;
    quit_ = false;
    loader_ = std::thread([this] { loaderMain(); });
}

void TextureCache::loaderMain() {
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !toLoad_.empty(); });
            if (quit_)
                return;
            request = std::move(toLoad_.front());
            toLoad_.pop_front();
        }
        request->ok = readImage(request->path, request->image);
        request->loaded.store(true, std::memory_order_release);
        Director::instance().performInMainThread([this] { completeReady(); });
    }
}

void TextureCache::decodeNextOnMainThread() {
    mainThreadDecodeQueued_ = false;
    if (toLoad_.empty())
        return;
    std::shared_ptr<Request> request = std::move(toLoad_.front());
    toLoad_.pop_front();
    request->ok = readImage(request->path, request->image);
    request->loaded.store(true, std::memory_order_release);
    completeReady();
    if (!toLoad_.empty()) {
        // The next image in the next frame's queue: this frame draws first.
        mainThreadDecodeQueued_ = true;
        Director::instance().performInMainThread([this] { decodeNextOnMainThread(); });
    }
}

void TextureCache::completeReady() {
    // Strictly in request order: a finished load waits for the requests before it.
    while (!pending_.empty() && pending_.front()->loaded.load(std::memory_order_acquire)) {
        std::shared_ptr<Request> request = std::move(pending_.front());
        pending_.pop_front();
        Texture2D* texture = getTextureForKey(request->key);
        if (!texture && request->ok) {
            texture = Texture2D::createWithImage(std::move(request->image));
            if (texture) {
                texture->setPath(request->path);
                textures_[request->key] = texture;
            }
        }
        if (request->callback)
            request->callback(texture);
    }
}

Texture2D* TextureCache::getTextureForKey(const std::string& path) const {
    auto it = textures_.find(path);
    if (it == textures_.end())
        it = textures_.find(keyFor(path));
    return it == textures_.end() ? nullptr : it->second.get();
}

void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
        if (it->second.get() == texture) {
            textures_.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& path) {
    if (textures_.erase(path) == 0)
        textures_.erase(keyFor(path));
}

void TextureCache::removeAllTextures() {
    textures_.clear();
}

void TextureCache::stopLoader() {
    if (!loader_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        toLoad_.clear();
    }
    wake_.notify_all();
    loader_.join();
}

void TextureCache::reset() {
    stopLoader();
    toLoad_.clear();
    mainThreadDecodeQueued_ = false;
    pending_.clear();
    textures_.clear();
}

}  // namespace engine
