#include "engine/TextureCache.h"

#include <algorithm>
#include <atomic>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/SingletonRegistry.h"

namespace engine {

struct TextureCache::Request {
    std::string path;
    std::string key;
    Callback callback;
    bool loading = false;             // its file is to be read and decoded (main thread only)
    bool released = false;            // may complete once loaded: at once, or when its frame has come (main)
    bool takenOver = false;           // a synchronous load took its image (main thread only)
    bool withPlatform = false;        // handed to the platform's decoder (main thread only)
    Image image;                      // written by whoever decodes it, before `loaded`
    bool ok = false;                  // likewise
    std::atomic<bool> loaded{false};  // set last, with release order
};

namespace {
// Every failure is logged with the file's name and the reason: a damaged package must be traceable.
bool readImageFile(const std::string& path, std::vector<unsigned char>& data) {
    bool ok = false;
    data = FileUtils::instance().getDataFromFile(path, &ok);
    if (!ok || data.empty()) {
        log("TextureCache: cannot load %s: %s", path.c_str(), ok ? "the file is empty" : "no such file");
        return false;
    }
    return true;
}

void logUndecodable(const std::string& path) {
    log("TextureCache: cannot load %s: not a picture that can be decoded", path.c_str());
}

bool readImage(const std::string& path, Image& out) {
    std::vector<unsigned char> data;
    if (!readImageFile(path, data))
        return false;
    // Decoded straight into the renderer's layout, so that its upload copies without converting.
    if (!decodeImage(data.data(), data.size(), out, Texture2D::preferredPixelOrder())) {
        logUndecodable(path);
        return false;
    }
    return true;
}

unsigned loaderLimit() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, TextureCache::kMaxLoaders);
}

// A file's texture goes to the renderer as soon as it is made (for an asynchronous load, in a frame that
// waits for loads anyway rather than the first frame that draws it, often one that builds a scene), and
// lets go of its decoded pixels once the renderer has its copy; they come back from the file if needed.
void adopt(Texture2D* texture, const std::string& path) {
    texture->setPath(path);
    texture->setPixelSource([path](Image& out) { return readImage(path, out); });
    if (Renderer* renderer = Director::instance().getRenderer())
        renderer->prepareTexture(texture);
}
}  // namespace

TextureCache& TextureCache::instance() {
    static TextureCache* cache = [] {
        auto* made = new TextureCache;
        registerSingleton(made, "TextureCache", SingletonScope::Engine, [made] { made->reset(); });
        return made;
    }();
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
    for (const std::shared_ptr<Request>& request : pending_) {
        if (request->loading && !request->takenOver && request->key == key)
            return takeOver(*request);
    }
    Image image;
    if (!readImage(path, image))
        return nullptr;
    Texture2D* texture = Texture2D::createWithImage(std::move(image));
    if (!texture)
        return nullptr;
    adopt(texture, path);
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
        request->released = true;
        request->loaded.store(true, std::memory_order_release);
        return;
    }
    if (path.empty() || textures_.count(request->key)) {
        request->ok = !path.empty();
        request->released = true;
        request->loaded.store(true, std::memory_order_release);
        Director::instance().performInMainThread([this] { completeReady(); });
        return;
    }
    request->loading = true;
    request->released = mode_ == DecodeMode::Loaders;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        toLoad_.push_back(request);
    }
    if (mode_ != DecodeMode::MainThread) {
        addLoaderIfNeeded();
        wake_.notify_one();
    }
    if (mode_ != DecodeMode::Loaders) {
        perFrame_.push_back(request);
        scheduleFrameStep();
    }
}

void TextureCache::preload(const std::vector<std::string>& paths, std::function<void()> done) {
    if (paths.empty()) {
        if (done)
            done();
        return;
    }
    for (size_t i = 0; i + 1 < paths.size(); ++i)
        addImageAsync(paths[i], [](Texture2D*) {});  // cached: nothing more to do
    // Requests complete in order: the last one's turn comes after all the others'.
    addImageAsync(paths.back(), [done = std::move(done)](Texture2D*) {
        if (done)
            done();
    });
}

void TextureCache::setDecodeMode(DecodeMode mode) {
    const bool wasPaced = mode_ != DecodeMode::Loaders;
    const bool paced = mode != DecodeMode::Loaders;
    mode_ = mode;
    if (paced && !wasPaced) {
        for (const std::shared_ptr<Request>& request : pending_) {
            if (request->loading && !request->takenOver) {
                request->released = false;
                perFrame_.push_back(request);
            }
        }
        if (!perFrame_.empty())
            scheduleFrameStep();
    } else if (!paced && wasPaced) {
        for (const std::shared_ptr<Request>& request : perFrame_)
            request->released = true;
        perFrame_.clear();
        Director::instance().performInMainThread([this] { completeReady(); });
    }
    if (mode != DecodeMode::MainThread) {
        addLoaderIfNeeded();
        wake_.notify_all();
    }
}

void TextureCache::addLoaderIfNeeded() {
    std::lock_guard<std::mutex> lock(mutex_);
    // One more thread only while there is more waiting than idle threads to take it.
    if (loaders_.size() >= loaderLimit() || toLoad_.size() <= idleLoaders_)
        return;
    loaders_.emplace_back([this] { loaderMain(); });
}

void TextureCache::loaderMain() {
    for (;;) {
        // Not an owner: the request stays in the main thread's pending list until its image is in (a reset
        // joins the loaders first), and only that thread may drop it, since its callback may hold things
        // the main thread owns.
        Request* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++idleLoaders_;
            wake_.wait(lock, [this] { return quit_ || !toLoad_.empty(); });
            --idleLoaders_;
            if (quit_)
                return;
            request = toLoad_.front().get();
            toLoad_.pop_front();  // never the last owner (see above)
        }
        decode(*request);
        // Completes it unless it waits for its frame (completeReady leaves it then).
        Director::instance().performInMainThread([this] { completeReady(); });
    }
}

void TextureCache::decode(Request& request) {
    request.ok = readImage(request.path, request.image);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        request.loaded.store(true, std::memory_order_release);
    }
    decoded_.notify_all();
}

bool TextureCache::waitForLoaders(std::chrono::milliseconds timeout) {
    if (mode_ == DecodeMode::MainThread)
        return true;
    bool decoded = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        decoded = decoded_.wait_for(lock, timeout, [this] {
            return std::all_of(pending_.begin(), pending_.end(), [](const std::shared_ptr<Request>& request) {
                return !request->loading || request->takenOver ||
                       request->loaded.load(std::memory_order_acquire);
            });
        });
    }
    // A loader queues its completion only after it has said it is done: the next frame completes for
    // certain.
    Director::instance().performInMainThread([this] { completeReady(); });
    return decoded;
}

void TextureCache::obtainImage(Request& request) {
    if (request.withPlatform) {
        // Its pixels come back between frames, not while this waits: decode the file again here (the
        // platform's answer finds the request loaded and is dropped).
        if (!request.loaded.load(std::memory_order_acquire))
            decode(request);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto queued = std::find_if(toLoad_.begin(), toLoad_.end(),
                                         [&](const auto& waiting) { return waiting.get() == &request; });
        if (queued == toLoad_.end()) {
            // A loader has it (or is done with it).
            decoded_.wait(lock, [&] { return request.loaded.load(std::memory_order_acquire); });
            return;
        }
        toLoad_.erase(queued);  // nobody has started it: decoding here beats waiting for a loader
    }
    decode(request);
}

Texture2D* TextureCache::takeOver(Request& request) {
    obtainImage(request);
    request.takenOver = true;
    request.released = true;
    Texture2D* texture = nullptr;
    if (request.ok) {
        texture = Texture2D::createWithImage(std::move(request.image));
        if (texture) {
            adopt(texture, request.path);
            textures_[request.key] = texture;
        }
    }
    // Its callback still waits for the requests before it, and runs in a later frame as always.
    Director::instance().performInMainThread([this] { completeReady(); });
    return texture;
}

void TextureCache::scheduleFrameStep() {
    if (frameStepQueued_)
        return;
    frameStepQueued_ = true;
    const unsigned generation = generation_;
    Director::instance().performInMainThread([this, generation] { frameStep(generation); });
}

void TextureCache::frameStep(unsigned generation) {
    if (generation != generation_)
        return;  // queued before a reset
    frameStepQueued_ = false;
    // One image this frame: the first request whose image a synchronous load has not already taken.
    while (!perFrame_.empty()) {
        std::shared_ptr<Request> request = std::move(perFrame_.front());
        perFrame_.pop_front();
        if (request->takenOver)
            continue;
        if (decodesOnPlatform())
            startPlatformDecode(request);
        else
            obtainImage(*request);
        request->released = true;
        break;
    }
    completeReady();
    // The next image in the next frame's queue: this frame draws first.
    if (!perFrame_.empty())
        scheduleFrameStep();
}

void TextureCache::startPlatformDecode(const std::shared_ptr<Request>& request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        toLoad_.erase(std::remove(toLoad_.begin(), toLoad_.end(), request), toLoad_.end());
    }
    // This frame only reads the file; the platform's decoder hands the pixels back between frames.
    std::vector<unsigned char> data;
    if (!readImageFile(request->path, data)) {
        request->loaded.store(true, std::memory_order_release);
        return;
    }
    request->withPlatform = true;
    const unsigned generation = generation_;
    auto done = [this, request, generation](bool ok, Image&& image) {
        if (generation != generation_ || request->loaded.load(std::memory_order_acquire))
            return;  // reset since, or a synchronous load decoded it meanwhile
        if (!ok)
            logUndecodable(request->path);
        request->image = std::move(image);
        request->ok = ok;
        request->loaded.store(true, std::memory_order_release);
        Director::instance().performInMainThread([this] { completeReady(); });
    };
    decodeImageAsync(std::move(data), Texture2D::preferredPixelOrder(), std::move(done));
}

bool TextureCache::decodesOnPlatform() const {
    return mode_ == DecodeMode::MainThread && hasAsyncImageDecoder();
}

bool TextureCache::completionsBudgeted() const {
    if (budget_.count() <= 0)
        return false;
    return mode_ == DecodeMode::Loaders || decodesOnPlatform();
}

void TextureCache::completeReady() {
    using Clock = std::chrono::steady_clock;
    const unsigned long long frame = Director::instance().getTotalFrames();
    if (frame != windowFrame_) {
        windowFrame_ = frame;
        windowSpent_ = {};
        windowCompleted_ = 0;
    }
    const bool budgeted = completionsBudgeted();
    // Strictly in request order: a finished load waits for the requests before it.
    while (!pending_.empty() && pending_.front()->released &&
           pending_.front()->loaded.load(std::memory_order_acquire)) {
        if (budgeted && windowCompleted_ > 0) {
            const Request& next = *pending_.front();
            const size_t bytes = next.ok && !next.takenOver ? next.image.rgba.size() : 0;
            const double expectedNs = double(bytes) * uploadNsPerByte_;
            if (double(windowSpent_.count()) + expectedNs > double(budget_.count()) * 1e3) {
                scheduleContinuation();  // the rest in the next frames
                return;
            }
        }
        const Clock::time_point start = Clock::now();
        std::shared_ptr<Request> request = std::move(pending_.front());
        pending_.pop_front();
        complete(*request);
        windowSpent_ += Clock::now() - start;
        ++windowCompleted_;
    }
}

void TextureCache::complete(Request& request) {
    Texture2D* texture = getTextureForKey(request.key);
    if (!texture && request.ok && !request.takenOver) {
        const size_t bytes = request.image.rgba.size();
        const auto start = std::chrono::steady_clock::now();
        texture = Texture2D::createWithImage(std::move(request.image));
        if (texture) {
            adopt(texture, request.path);
            textures_[request.key] = texture;
        }
        // Small images say more about fixed costs than about the rate.
        constexpr size_t kRateSample = 256 * 1024;
        if (texture && bytes >= kRateSample) {
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            uploadNsPerByte_ = (uploadNsPerByte_ + took.count() / double(bytes)) / 2.0;
        }
    }
    if (request.callback)
        request.callback(texture);
}

void TextureCache::scheduleContinuation() {
    if (continuationQueued_)
        return;
    continuationQueued_ = true;
    const unsigned generation = generation_;
    const unsigned long long frame = Director::instance().getTotalFrames();
    Director::instance().performInMainThread(
        [this, generation, frame] { continueCompleting(generation, frame); });
}

void TextureCache::continueCompleting(unsigned generation, unsigned long long queuedInFrame) {
    if (generation != generation_)
        return;  // queued before a reset
    continuationQueued_ = false;
    // A stopped frame loop counts no frames; each run of the main-thread queue still completes one at least.
    if (Director::instance().getTotalFrames() == queuedInFrame) {
        windowSpent_ = {};
        windowCompleted_ = 0;
    }
    completeReady();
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

size_t TextureCache::removeUnusedTextures() {
    return std::erase_if(textures_, [](const auto& entry) {
        const Texture2D* texture = entry.second.get();
        return texture->getReferenceCount() == 1 && texture->hasPixelSource();
    });
}

void TextureCache::stopLoaders() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        toLoad_.clear();
    }
    wake_.notify_all();
    for (std::thread& loader : loaders_)
        loader.join();
    loaders_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = false;
    idleLoaders_ = 0;
}

void TextureCache::reset() {
    stopLoaders();
    perFrame_.clear();
    frameStepQueued_ = false;
    continuationQueued_ = false;
    windowFrame_ = ~0ull;
    ++generation_;
    pending_.clear();
    textures_.clear();
}

}  // namespace engine
