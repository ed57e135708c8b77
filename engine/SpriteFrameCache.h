#pragma once
// Sprite frames by name, fed by sprite-sheet property lists ("frames" dictionary plus "metadata"). Both
// frame layouts are read: "frame"/"offset"/"rotated"/"sourceSize" strings like "{{x,y},{w,h}}", and the
// older numeric "x"/"y"/"width"/"height"/"offsetX"/"offsetY"/"originalWidth"/"originalHeight" keys.
// Malformed entries and frames that lie outside their texture are skipped; the rest of the sheet loads.

#include <map>
#include <set>
#include <string>

#include "engine/RefPtr.h"
#include "engine/SpriteFrame.h"

namespace engine {

struct PlistValue;
class Texture2D;

class SpriteFrameCache {
  public:
    /// The process-wide cache (never destroyed).
    static SpriteFrameCache& instance();

    /// Adds the frames of `plistPath` on the texture named in its metadata (relative to the plist's folder).
    /// Returns the number of frames added; 0 when the file is missing or malformed.
    int addSpriteFramesWithFile(const std::string& plistPath);
    /// Adds the frames of `plistPath` on `texture` (the sheet's image, already loaded).
    int addSpriteFramesWithFile(const std::string& plistPath, Texture2D* texture);
    /// Same, naming the texture by path (loaded through the texture cache).
    int addSpriteFramesWithFile(const std::string& plistPath, const std::string& texturePath);
    /// Adds the frames of an already parsed sheet.
    int addSpriteFramesWithDictionary(const PlistValue& sheet, Texture2D* texture);
    /// Adds (or replaces) one frame.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    /// The frame called `name`, or null.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    /// True once `plistPath` has been loaded.
    bool isSpriteFramesWithFileLoaded(const std::string& plistPath) const;
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plistPath);
    void removeSpriteFrames();
    size_t getSpriteFrameCount() const { return frames_.size(); }

  private:
    SpriteFrameCache() = default;
    ~SpriteFrameCache() = delete;
    int addFramesOfFile(const std::string& plistPath, const PlistValue& sheet, Texture2D* texture);
    int addFrames(const PlistValue& sheet, Texture2D* texture, std::set<std::string>* names);
    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    std::map<std::string, std::set<std::string>> framesOfFile_;
};

}  // namespace engine
