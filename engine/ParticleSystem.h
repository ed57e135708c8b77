#pragma once
// A particle system read from a .plist (the usual particle-designer layout), in gravity or radial mode.
// Particles are emitted at the node's position (plus the position variance), live for their lifespan and
// change speed, size, colour and rotation along the way; all of them draw as one batch of textured quads
// with the system's blend function. docs/architecture.md lists the keys read.

#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Plist.h"
#include "engine/RefPtr.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"

namespace engine {

class ParticleSystem : public Node {
  public:
    enum class Mode { Gravity, Radial };
    /// Free: particles stay where they were emitted when the system moves; Relative: they move with the
    /// node's parent; Grouped: they move with the node.
    enum class PositionType { Free, Relative, Grouped };
    /// The duration of a system that never stops emitting.
    static constexpr float kDurationInfinity = -1.0f;
    /// A finish size equal to this keeps each particle at its start size.
    static constexpr float kStartSizeEqualToEndSize = -1.0f;

    /// A system described by the .plist file `plistFile` (a package or absolute path); null when the file
    /// is missing or not a particle description.
    static ParticleSystem* create(const std::string& plistFile);
    /// An empty system with room for `count` particles, to be configured by hand.
    static ParticleSystem* createWithTotalParticles(int count);

    bool initWithFile(const std::string& plistFile);
    /// Reads the description; `directory` is where relative texture file names are found.
    bool initWithDictionary(const PlistDict& dict, const std::string& directory);
    bool initWithTotalParticles(int count);

    void update(float dt) override;
    void draw(Renderer& renderer, const AffineTransform& world) override;
    void onEnter() override;

    /// Starts emitting again from the beginning, dropping live particles.
    void resetSystem();
    /// Stops emitting; live particles finish their lives.
    void stopSystem();
    /// True while emitting.
    bool isActive() const { return active_; }
    /// Live particles.
    int getParticleCount() const { return static_cast<int>(particles_.size()); }
    /// True when the system stopped and its last particle died.
    bool isFinished() const { return !active_ && particles_.empty(); }
    /// Removes the node from its parent once finished.
    void setAutoRemoveOnFinish(bool remove) { autoRemoveOnFinish_ = remove; }

    Mode getEmitterMode() const { return mode_; }
    void setEmitterMode(Mode mode) { mode_ = mode; }
    PositionType getPositionType() const { return positionType_; }
    void setPositionType(PositionType type) { positionType_ = type; }
    int getTotalParticles() const { return totalParticles_; }
    void setTotalParticles(int count);
    float getDuration() const { return duration_; }
    void setDuration(float seconds) { duration_ = seconds; }
    float getEmissionRate() const { return emissionRate_; }
    void setEmissionRate(float perSecond) { emissionRate_ = perSecond; }
    float getLife() const { return life_; }
    void setLife(float seconds) { life_ = seconds; }
    float getLifeVar() const { return lifeVar_; }
    void setLifeVar(float seconds) { lifeVar_ = seconds; }
    float getAngle() const { return angle_; }
    void setAngle(float degrees) { angle_ = degrees; }
    float getAngleVar() const { return angleVar_; }
    void setAngleVar(float degrees) { angleVar_ = degrees; }
    float getSpeed() const { return speed_; }
    void setSpeed(float pointsPerSecond) { speed_ = pointsPerSecond; }
    float getSpeedVar() const { return speedVar_; }
    void setSpeedVar(float pointsPerSecond) { speedVar_ = pointsPerSecond; }
    const Vec2& getGravity() const { return gravity_; }
    void setGravity(const Vec2& gravity) { gravity_ = gravity; }
    float getRadialAccel() const { return radialAccel_; }
    void setRadialAccel(float accel) { radialAccel_ = accel; }
    float getTangentialAccel() const { return tangentialAccel_; }
    void setTangentialAccel(float accel) { tangentialAccel_ = accel; }
    float getStartSize() const { return startSize_; }
    void setStartSize(float size) { startSize_ = size; }
    float getStartSizeVar() const { return startSizeVar_; }
    void setStartSizeVar(float size) { startSizeVar_ = size; }
    float getEndSize() const { return endSize_; }
    void setEndSize(float size) { endSize_ = size; }
    float getEndSizeVar() const { return endSizeVar_; }
    void setEndSizeVar(float size) { endSizeVar_ = size; }
    const Color4F& getStartColor() const { return startColor_; }
    void setStartColor(const Color4F& color) { startColor_ = color; }
    const Color4F& getStartColorVar() const { return startColorVar_; }
    void setStartColorVar(const Color4F& color) { startColorVar_ = color; }
    const Color4F& getEndColor() const { return endColor_; }
    void setEndColor(const Color4F& color) { endColor_ = color; }
    const Color4F& getEndColorVar() const { return endColorVar_; }
    void setEndColorVar(const Color4F& color) { endColorVar_ = color; }
    const Vec2& getPosVar() const { return posVar_; }
    void setPosVar(const Vec2& variance) { posVar_ = variance; }

    Texture2D* getTexture() const { return texture_.get(); }
    /// The image every particle shows; null shows a soft round dot.
    void setTexture(Texture2D* texture) { texture_ = texture; }
    const BlendFunc& getBlendFunc() const { return blend_; }
    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }

  protected:
    ParticleSystem() = default;

  private:
    struct Particle {
        Vec2 pos;
        Vec2 startPos;  // the emitter's origin when emitted (free and relative modes)
        Color4F color;
        Color4F deltaColor;
        float size = 0;
        float deltaSize = 0;
        float rotation = 0;
        float deltaRotation = 0;
        float timeToLive = 0;
        Vec2 dir;               // gravity mode: velocity
        float radialAccel = 0;  // gravity mode
        float tangentialAccel = 0;
        float angle = 0;  // radial mode: around the emitter, radians
        float degreesPerSecond = 0;
        float radius = 0;
        float deltaRadius = 0;
    };
    void emit();
    Vec2 emitterOrigin() const;
    static Texture2D* defaultTexture();

    Mode mode_ = Mode::Gravity;
    PositionType positionType_ = PositionType::Free;
    int totalParticles_ = 0;
    float duration_ = kDurationInfinity;
    float emissionRate_ = 0;
    float life_ = 1, lifeVar_ = 0;
    float angle_ = 90, angleVar_ = 0;
    float speed_ = 0, speedVar_ = 0;
    Vec2 gravity_;
    float radialAccel_ = 0, radialAccelVar_ = 0;
    float tangentialAccel_ = 0, tangentialAccelVar_ = 0;
    float startSize_ = 8, startSizeVar_ = 0;
    float endSize_ = kStartSizeEqualToEndSize, endSizeVar_ = 0;
    float startSpin_ = 0, startSpinVar_ = 0, endSpin_ = 0, endSpinVar_ = 0;
    float startRadius_ = 0, startRadiusVar_ = 0, endRadius_ = 0, endRadiusVar_ = 0;
    float rotatePerSecond_ = 0, rotatePerSecondVar_ = 0;
    Color4F startColor_, startColorVar_{0, 0, 0, 0}, endColor_, endColorVar_{0, 0, 0, 0};
    Vec2 posVar_;

    RefPtr<Texture2D> texture_;
    BlendFunc blend_ = BlendFunc::alpha();
    std::vector<Particle> particles_;
    bool active_ = true;
    bool autoRemoveOnFinish_ = false;
    float elapsed_ = 0;
    float emitCounter_ = 0;
    std::vector<Vertex> vertices_;
    std::vector<uint16_t> indices_;
};

}  // namespace engine
