/*
 * Simulates a pool of short-lived particles and draws them as one batch of triangles. Setup runs
 * from the file through the parsed dictionary to the initialiser that takes a particle count, and
 * bad input makes it return false. After that, update emits, moves and retires particles in the
 * node's own coordinates, and draw turns the live ones into quads. emitterOrigin links the two:
 * its value is stored in a particle at birth and compared with the current one when drawing, which
 * is how the node's movement is undone for free and relative particles.
 */
#include "engine/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Base64.h"
#include "engine/FileUtils.h"
#include "engine/Inflate.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {

// No particle image is that big: larger inflated data is refused as a decompression bomb.
constexpr size_t kMaxInflatedBytes = 64u << 20;

// A uniform number in [-1, 1).
float randomMinus1To1() {
    return random01() * 2.0f - 1.0f;
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

float number(const PlistDict& d, const char* key, float fallback) {
    auto it = d.find(key);
    return it == d.end() ? fallback : static_cast<float>(it->second.asDouble(fallback));
}

// Each channel is looked up and falls back by itself: the prefix "startColor" reads startColorRed,
// startColorGreen and so on, and a file that leaves out just the alpha keeps its other three
// values.
Color4F color(const PlistDict& d, const char* prefix, Color4F fallback) {
    const std::string p = prefix;
    return {number(d, (p + "Red").c_str(), fallback.r), number(d, (p + "Green").c_str(), fallback.g),
            number(d, (p + "Blue").c_str(), fallback.b), number(d, (p + "Alpha").c_str(), fallback.a)};
}

// GL blend factor numbers as particle files store them.
BlendFactor glFactor(int gl, BlendFactor fallback) {
    switch (gl) {
        case 0:
            return BlendFactor::Zero;
        case 1:
            return BlendFactor::One;
        case 0x300:
            return BlendFactor::SrcColor;
        case 0x301:
            return BlendFactor::OneMinusSrcColor;
        case 0x302:
            return BlendFactor::SrcAlpha;
        case 0x303:
            return BlendFactor::OneMinusSrcAlpha;
        case 0x306:
            return BlendFactor::DstColor;
        case 0x307:
            return BlendFactor::OneMinusDstColor;
        default:
            return fallback;
    }
}

// Decodes base64, inflates the bytes if they look compressed, decodes the image and caches it
// under the key. A failure in the decoding steps gives null, which the caller treats as having no
// texture.
Texture2D* embeddedTexture(const std::string& base64, const std::string& key) {
    std::string bytes;
    if (!decodeBase64(base64, bytes) || bytes.empty())
        return nullptr;
    // The leading bytes decide: 1F 8B starts a gzip stream and 78 is the usual first byte of a
    // zlib stream. Anything else goes to the image decoder as it is.
    const bool compressed =
        bytes.size() > 2 &&
        ((static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B) ||
         static_cast<unsigned char>(bytes[0]) == 0x78);
    std::string image = bytes;
    if (compressed) {
        image.clear();
        if (!inflateData(bytes, image, kMaxInflatedBytes))
            return nullptr;
    }
    Image decoded;
    if (!decodeImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(), decoded))
        return nullptr;
    return TextureCache::instance().addImage(std::move(decoded), key);
}

}  // namespace

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    auto* system = new ParticleSystem();
    return autoreleaseIfInitialised(system, system->initWithFile(plistFile));
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int count) {
    auto* system = new ParticleSystem();
    return autoreleaseIfInitialised(system, system->initWithTotalParticles(count));
}

bool ParticleSystem::initWithTotalParticles(int count) {
    if (!Node::init() || count <= 0)
        return false;
    setTotalParticles(count);
    // This rate keeps the pool just full: 100 particles living 2 seconds need 50 per second. A
    // life of zero would divide by zero, so the count itself serves as the rate.
    emissionRate_ = life_ > 0 ? count / life_ : static_cast<float>(count);
    setAnchorPoint({0.5f, 0.5f});
    scheduleUpdate();
    return true;
}

void ParticleSystem::setTotalParticles(int count) {
    totalParticles_ = std::max(0, count);
    // With the room reserved up front, emitting up to the limit does not reallocate the pool.
    // Lowering the limit below the live count drops particles from the end at once.
    particles_.reserve(static_cast<size_t>(totalParticles_));
    if (static_cast<int>(particles_.size()) > totalParticles_)
        particles_.resize(static_cast<size_t>(totalParticles_));
}

bool ParticleSystem::initWithFile(const std::string& plistFile) {
    const std::string text = FileUtils::instance().getStringFromFile(plistFile);
    if (text.empty()) {
        log("ParticleSystem: %s not found", plistFile.c_str());
        return false;
    }
    std::string error;
    const std::optional<PlistValue> root = parsePlist(text, &error);
    if (!root || !root->dict()) {
        log("ParticleSystem: %s is not a particle description: %s", plistFile.c_str(), error.c_str());
        return false;
    }
    // The directory keeps its trailing slash so that a texture name can simply be appended:
    // "fx/fire.plist" gives "fx/", and a bare file name gives an empty directory.
    const size_t slash = plistFile.find_last_of('/');
    const std::string directory = slash == std::string::npos ? std::string() : plistFile.substr(0, slash + 1);
    return initWithDictionary(*root->dict(), directory);
}

bool ParticleSystem::initWithDictionary(const PlistDict& d, const std::string& directory) {
    const int maxParticles = static_cast<int>(number(d, "maxParticles", 0));
    // A missing key reads as 0 and is refused here as well, before anything in the system is
    // changed.
    if (maxParticles <= 0 || maxParticles > 100000) {
        log("ParticleSystem: maxParticles %d is out of range", maxParticles);
        return false;
    }
    life_ = std::max(0.0f, number(d, "particleLifespan", 1));
    if (!initWithTotalParticles(maxParticles))
        return false;
    // Type 1 is radial; any other number, or none, means gravity.
    mode_ = static_cast<int>(number(d, "emitterType", 0)) == 1 ? Mode::Radial : Mode::Gravity;
    duration_ = number(d, "duration", kDurationInfinity);
    lifeVar_ = number(d, "particleLifespanVariance", 0);
    // Older files leave the rate out: as many particles per second as keeps the pool full.
    const float defaultRate = life_ > 0 ? maxParticles / life_ : static_cast<float>(maxParticles);
    emissionRate_ = std::max(0.0f, number(d, "emissionRate", defaultRate));
    angle_ = number(d, "angle", 90);
    angleVar_ = number(d, "angleVariance", 0);
    speed_ = number(d, "speed", 0);
    speedVar_ = number(d, "speedVariance", 0);
    gravity_ = {number(d, "gravityx", 0), number(d, "gravityy", 0)};
    radialAccel_ = number(d, "radialAcceleration", 0);
    radialAccelVar_ = number(d, "radialAccelVariance", 0);
    tangentialAccel_ = number(d, "tangentialAcceleration", 0);
    tangentialAccelVar_ = number(d, "tangentialAccelVariance", 0);
    startSize_ = number(d, "startParticleSize", 8);
    startSizeVar_ = number(d, "startParticleSizeVariance", 0);
    endSize_ = number(d, "finishParticleSize", kStartSizeEqualToEndSize);
    endSizeVar_ = number(d, "finishParticleSizeVariance", 0);
    startSpin_ = number(d, "rotationStart", 0);
    startSpinVar_ = number(d, "rotationStartVariance", 0);
    // The default is the start spin read just above, so these two lines must stay in order. A file
    // without an end rotation then gives particles that do not turn, variances aside.
    endSpin_ = number(d, "rotationEnd", startSpin_);
    endSpinVar_ = number(d, "rotationEndVariance", 0);
    // The larger radius is where a particle starts and the smaller is where it ends, so with the
    // usual values radial particles spiral inwards.
    startRadius_ = number(d, "maxRadius", 0);
    startRadiusVar_ = number(d, "maxRadiusVariance", 0);
    endRadius_ = number(d, "minRadius", 0);
    endRadiusVar_ = number(d, "minRadiusVariance", 0);
    rotatePerSecond_ = number(d, "rotatePerSecond", 0);
    rotatePerSecondVar_ = number(d, "rotatePerSecondVariance", 0);
    startColor_ = color(d, "startColor", {1, 1, 1, 1});
    startColorVar_ = color(d, "startColorVariance", {0, 0, 0, 0});
    endColor_ = color(d, "finishColor", {1, 1, 1, 0});
    endColorVar_ = color(d, "finishColorVariance", {0, 0, 0, 0});
    posVar_ = {number(d, "sourcePositionVariancex", 0), number(d, "sourcePositionVariancey", 0)};
    const int positionType = static_cast<int>(number(d, "positionType", 0));
    positionType_ = positionType == 1   ? PositionType::Relative
                    : positionType == 2 ? PositionType::Grouped
                                        : PositionType::Free;
    blend_ = {
        glFactor(static_cast<int>(number(d, "blendFuncSource", 0x302)), BlendFactor::SrcAlpha),
        glFactor(static_cast<int>(number(d, "blendFuncDestination", 0x303)), BlendFactor::OneMinusSrcAlpha)};

    // The texture is sought in three places: the named file next to the description, the same name
    // as given, and last the image data embedded in the description.
    const PlistValue* file = nullptr;
    if (auto it = d.find("textureFileName"); it != d.end())
        file = &it->second;
    const std::string textureName = file ? file->asString() : std::string();
    if (!textureName.empty()) {
        const std::string path =
            FileUtils::isAbsolutePath(textureName) ? textureName : directory + textureName;
        if (FileUtils::instance().isFileExist(path))
            texture_ = TextureCache::instance().addImage(path);
        else if (FileUtils::instance().isFileExist(textureName))
            texture_ = TextureCache::instance().addImage(textureName);
    }
    if (!texture_) {
        if (auto it = d.find("textureImageData"); it != d.end()) {
            // The suffix keeps the embedded image apart from a cached file of the same name: "fx/"
            // and "fire.png" give "fx/fire.png#embedded".
            const std::string key =
                directory + (textureName.empty() ? "particle-texture" : textureName) + "#embedded";
            texture_ = embeddedTexture(it->second.asString(), key);
        }
    }
    // A missing texture is logged but does not fail the setup, since draw has a substitute.
    if (!texture_ && !textureName.empty())
        log("ParticleSystem: texture %s not found; particles show a round dot", textureName.c_str());
    return true;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::resetSystem() {
    active_ = true;
    elapsed_ = 0;
    emitCounter_ = 0;
    particles_.clear();
}

// Also called by update when the duration runs out. The particles are left alone, and update keeps
// moving them while the system is inactive.
void ParticleSystem::stopSystem() {
    active_ = false;
    elapsed_ = duration_;
    emitCounter_ = 0;
}

// Gives the emitter's place in the space its position type needs: world space for free, the
// parent's space for relative, and zero for grouped, which needs no correction. emit and draw
// subtract values from this method, so the two are comparable only while the type stays the same.
Vec2 ParticleSystem::emitterOrigin() const {
    if (positionType_ == PositionType::Free)
        return convertToWorldSpace({0, 0});
    if (positionType_ == PositionType::Relative)
        return getPosition();
    return {};
}

void ParticleSystem::emit() {
    Particle p;
    p.timeToLive = std::max(0.0f, life_ + lifeVar_ * randomMinus1To1());
    // Must come before the rates below, which divide by the time to live. With a life of 1 and a
    // variance of 2, some draws land at zero and emit nothing.
    if (p.timeToLive <= 0)
        return;
    // Emission point: the anchor point of the node's (usually empty) content, plus the variance.
    const Size cs = getContentSize();
    const Vec2 anchor = getAnchorPoint();
    p.pos = {cs.width * anchor.x + posVar_.x * randomMinus1To1(),
             cs.height * anchor.y + posVar_.y * randomMinus1To1()};
    p.startPos = emitterOrigin();

    const auto vary = [](const Color4F& base, const Color4F& var) {
        return Color4F{
            clamp01(base.r + var.r * randomMinus1To1()), clamp01(base.g + var.g * randomMinus1To1()),
            clamp01(base.b + var.b * randomMinus1To1()), clamp01(base.a + var.a * randomMinus1To1())};
    };
    const Color4F start = vary(startColor_, startColorVar_);
    const Color4F end = vary(endColor_, endColorVar_);
    p.color = start;
    // Changes are stored per second: alpha going from 1 to 0 over 2 seconds gives -0.5, which
    // update multiplies by dt.
    p.deltaColor = {(end.r - start.r) / p.timeToLive, (end.g - start.g) / p.timeToLive,
                    (end.b - start.b) / p.timeToLive, (end.a - start.a) / p.timeToLive};

    const float startSize = std::max(0.0f, startSize_ + startSizeVar_ * randomMinus1To1());
    p.size = startSize;
    // The marker is compared before any variance is applied. When it matches, deltaSize keeps its
    // default of 0 and the size stays constant.
    if (endSize_ != kStartSizeEqualToEndSize) {
        const float endSize = std::max(0.0f, endSize_ + endSizeVar_ * randomMinus1To1());
        p.deltaSize = (endSize - startSize) / p.timeToLive;
    }
    const float startSpin = startSpin_ + startSpinVar_ * randomMinus1To1();
    const float endSpin = endSpin_ + endSpinVar_ * randomMinus1To1();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / p.timeToLive;

    // Angles are configured in degrees and used in radians; 90 degrees points along positive y.
    const float a = degToRad(angle_ + angleVar_ * randomMinus1To1());
    if (mode_ == Mode::Gravity) {
        const float s = speed_ + speedVar_ * randomMinus1To1();
        p.dir = {std::cos(a) * s, std::sin(a) * s};
        p.radialAccel = radialAccel_ + radialAccelVar_ * randomMinus1To1();
        p.tangentialAccel = tangentialAccel_ + tangentialAccelVar_ * randomMinus1To1();
    } else {
        // The emission position set earlier does not matter in this mode: update replaces it with
        // a point on the circle in the same step, so the position variance has no effect.
        const float startRadius = startRadius_ + startRadiusVar_ * randomMinus1To1();
        const float endRadius = endRadius_ + endRadiusVar_ * randomMinus1To1();
        p.radius = startRadius;
        p.deltaRadius = (endRadius - startRadius) / p.timeToLive;
        p.angle = a;
        // The field holds radians per second in spite of its name, because update adds it to an
        // angle in radians.
        p.degreesPerSecond = degToRad(rotatePerSecond_ + rotatePerSecondVar_ * randomMinus1To1());
    }
    particles_.push_back(p);
}

void ParticleSystem::update(float dt) {
    if (dt < 0)
        return;
    // A rate of zero would divide by zero below. Skipping the block also stops the elapsed time,
    // so the duration does not run out while the rate is zero.
    if (active_ && emissionRate_ > 0) {
        const float rate = 1.0f / emissionRate_;
        // Time is saved up only while there is room. Otherwise a full pool would build up a
        // backlog and release it as a burst once particles die.
        if (static_cast<int>(particles_.size()) < totalParticles_)
            emitCounter_ += dt;
        // The remainder carries over to the next step. At 50 per second the interval is 0.02, so a
        // step of 0.05 emits two particles and keeps 0.01. The interval is used up even when emit
        // creates nothing, which guarantees that the loop ends.
        while (static_cast<int>(particles_.size()) < totalParticles_ && emitCounter_ > rate) {
            emit();
            emitCounter_ -= rate;
        }
        elapsed_ += dt;
        if (duration_ != kDurationInfinity && duration_ < elapsed_)
            stopSystem();
    }

    const Size cs = getContentSize();
    const Vec2 center{cs.width * getAnchorPoint().x, cs.height * getAnchorPoint().y};
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // Fills the gap with the last particle instead of shifting the rest. The index is not
            // advanced, because the particle moved here has not been updated yet: when B of A, B,
            // C dies, C takes its place and is handled next. The pool is therefore not kept in
            // order of age.
            particles_[i] = particles_.back();
            particles_.pop_back();
            continue;
        }
        if (mode_ == Mode::Gravity) {
            Vec2 radial;
            const Vec2 offset = p.pos - center;
            // A particle exactly at the centre has no outward direction. Dividing by its zero
            // length would spoil its position, so just gravity acts on it.
            if (offset.x != 0 || offset.y != 0)
                radial = offset / offset.length();
            // The outward direction turned by a quarter: (1, 0) becomes (0, 1).
            const Vec2 tangential{-radial.y, radial.x};
            const Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + gravity_;
            // Velocity is updated first and the position then uses the new velocity; swapping the
            // two lines would change every path slightly.
            p.dir += accel * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // The minus signs put angle 0 on the negative x side: with radius 10 the particle sits
            // 10 to the left of the centre.
            p.pos = center + Vec2{-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius};
        }
        p.color = {p.color.r + p.deltaColor.r * dt, p.color.g + p.deltaColor.g * dt,
                   p.color.b + p.deltaColor.b * dt, p.color.a + p.deltaColor.a * dt};
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
    // Kept as the last step so that no member is used after the node has left its parent.
    if (autoRemoveOnFinish_ && isFinished() && getParent())
        removeFromParent();
}

// Asks the cache on each call instead of keeping a pointer, so the dot is simply built again if
// the cache no longer holds it.
Texture2D* ParticleSystem::defaultTexture() {
    static const std::string key = "#engine/particle-dot";
    if (Texture2D* cached = TextureCache::instance().getTextureForKey(key))
        return cached;
    Image dot;
    dot.width = dot.height = 32;
    dot.rgba.resize(32 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Distances are measured from pixel centres and scaled so that 1 is the edge of the
            // circle: column 0 gives -0.96875 and column 16 gives 0.03125. Beyond the edge the
            // falloff is clamped to 0.
            const float dx = (x + 0.5f - 16) / 16;
            const float dy = (y + 0.5f - 16) / 16;
            const float falloff = clamp01(1.0f - std::sqrt(dx * dx + dy * dy));
            uint8_t* px = &dot.rgba[(y * 32 + x) * 4];
            px[0] = px[1] = px[2] = 255;
            // Squaring softens the rim: halfway out the falloff is 0.5 and the alpha 63. The
            // colour stays white so that the particle's own colour shows unchanged.
            px[3] = static_cast<uint8_t>(255 * falloff * falloff);
        }
    }
    return TextureCache::instance().addImage(std::move(dot), key);
}

void ParticleSystem::draw(Renderer& renderer, const AffineTransform& world) {
    if (particles_.empty())
        return;
    Texture2D* texture = texture_ ? texture_.get() : defaultTexture();
    const float opacity = getDisplayedOpacity() / 255.0f;
    const Color3B tint = getDisplayedColor();
    const Vec2 origin = emitterOrigin();
    // Free and relative particles stay where they were emitted: shift them by how far the emitter moved.
    AffineTransform toWorld = world;
    const AffineTransform inverse = world.inverted();
    // 16383 quads use 65532 vertices, so the highest index, 65531, still fits. Particles past that
    // number live on but are not drawn.
    const size_t count = std::min(particles_.size(), size_t{16383});  // uint16 indices, four per quad
    vertices_.resize(count * 4);
    indices_.resize(count * 6);
    for (size_t i = 0; i < count; ++i) {
        const Particle& p = particles_[i];
        Vec2 pos = p.pos;
        if (positionType_ == PositionType::Free) {
            // Both points are in world space and are taken back to local space, where their
            // difference cancels the node's movement. A particle emitted with the node at x 100
            // gets -30 once the node is at 130, and the world transform brings it back to 100.
            const Vec2 moved = inverse.apply(p.startPos) - inverse.apply(origin);
            pos += moved;
        } else if (positionType_ == PositionType::Relative) {
            // Both values are positions within the parent, so the node's own movement is undone
            // while the parent's still carries the particles along.
            pos += p.startPos - origin;
        }
        const float half = p.size * 0.5f;
        // The sign is flipped so that a positive rotation turns the quad clockwise when y points
        // up.
        const float r = -degToRad(p.rotation);
        const float c = std::cos(r);
        const float s = std::sin(r);
        const Vec2 corners[4] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        const Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        // The tint already runs from 0 to 255, so a channel from 0 to 1 times the tint is a byte
        // value. Clamping comes first because update lets the colours run unclamped, and an
        // out-of-range float must not be cast to a byte.
        const Color4B col{static_cast<uint8_t>(clamp01(p.color.r) * tint.r),
                          static_cast<uint8_t>(clamp01(p.color.g) * tint.g),
                          static_cast<uint8_t>(clamp01(p.color.b) * tint.b),
                          static_cast<uint8_t>(clamp01(p.color.a) * opacity * 255.0f)};
        for (int k = 0; k < 4; ++k) {
            const Vec2 local{pos.x + corners[k].x * c - corners[k].y * s,
                             pos.y + corners[k].x * s + corners[k].y * c};
            vertices_[i * 4 + k] = {toWorld.apply(local), uvs[k], col};
        }
        // Two triangles share the diagonal between corners 0 and 2: the third quad has base 8 and
        // indices 8, 9, 10 and 8, 10, 11.
        const auto base = static_cast<uint16_t>(i * 4);
        const uint16_t quad[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                  base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)};
        std::copy(quad, quad + 6, indices_.begin() + static_cast<long>(i * 6));
    }
    renderer.drawTriangles(texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                           static_cast<int>(indices_.size()), blend_);
}

}  // namespace engine
