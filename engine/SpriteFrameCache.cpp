/*
 * Loads sprite sheets into a map from frame name to frame. A file goes through plist parsing and
 * texture lookup to addFrames, which reads each entry, checks it against the texture and stores
 * it; addFramesOfFile also records which names came from which file, so that they can be removed
 * together. Sheets given as dictionaries and frames added singly take no part in that record. The
 * reading helpers signal bad input by returning false, which makes addFrames log and skip that
 * entry while the rest go on.
 */
#include "engine/SpriteFrameCache.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/Log.h"
#include "engine/Plist.h"
#include "engine/SingletonRegistry.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {

// The numbers of a "{{x,y},{w,h}}" or "{x,y}" string, in order.
std::vector<float> numbersIn(const std::string& text) {
    // Braces, commas, spaces and tabs only separate, so "{{2,4},{30,16}}" gives 2, 4, 30, 16. Any
    // other character makes the result empty, which then fails the callers' count checks.
    std::vector<float> numbers;
    const char* p = text.c_str();
    while (*p) {
        if (*p == '-' || *p == '+' || *p == '.' || (*p >= '0' && *p <= '9')) {
            char* end = nullptr;
            const float value = std::strtof(p, &end);
            // strtof consumed nothing, as for a lone "-"; going on would loop here forever.
            if (end == p)
                return {};
            // Catches "-inf" and overflow such as "1e99".
            if (!std::isfinite(value))
                return {};
            numbers.push_back(value);
            p = end;
        } else if (*p == '{' || *p == '}' || *p == ',' || *p == ' ' || *p == '\t') {
            ++p;
        } else {
            return {};
        }
    }
    return numbers;
}

bool readRect(const PlistValue* value, Rect& out) {
    if (!value)
        return false;
    const std::vector<float> n = numbersIn(value->asString());
    if (n.size() != 4)
        return false;
    out = {n[0], n[1], n[2], n[3]};
    return true;
}

bool readPair(const PlistValue* value, float& a, float& b) {
    if (!value)
        return false;
    const std::vector<float> n = numbersIn(value->asString());
    if (n.size() != 2)
        return false;
    a = n[0];
    b = n[1];
    return true;
}

bool readNumber(const PlistValue* value, float& out) {
    if (!value)
        return false;
    const double v = value->asDouble(std::nan(""));
    if (!std::isfinite(v))
        return false;
    out = static_cast<float>(v);
    return true;
}

struct FrameData {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size original;
};

// Reads one entry of the "frames" dictionary in either layout; false when it is malformed.
bool readFrame(const PlistValue& entry, FrameData& out) {
    if (!entry.isDict())
        return false;
    if (entry.find("frame") || entry.find("textureRect")) {
        // "frame" wins when both keys are present, and it decides the names of the other keys read
        // in this branch.
        const bool modern = entry.find("frame") != nullptr;
        if (!readRect(entry.find(modern ? "frame" : "textureRect"), out.rect))
            return false;
        const PlistValue* rotated = entry.find(modern ? "rotated" : "textureRotated");
        out.rotated = rotated && rotated->asBool();
        // A missing offset means centred and a missing source size means untrimmed, but one that
        // is present and unreadable rejects the entry.
        out.offset = {};
        if (const PlistValue* offset = entry.find(modern ? "offset" : "spriteOffset"))
            if (!readPair(offset, out.offset.x, out.offset.y))
                return false;
        out.original = out.rect.size;
        if (const PlistValue* source = entry.find(modern ? "sourceSize" : "spriteSourceSize"))
            if (!readPair(source, out.original.width, out.original.height))
                return false;
        return true;
    }
    if (!readNumber(entry.find("x"), out.rect.origin.x) || !readNumber(entry.find("y"), out.rect.origin.y) ||
        !readNumber(entry.find("width"), out.rect.size.width) ||
        !readNumber(entry.find("height"), out.rect.size.height))
        return false;
    out.rotated = false;
    out.offset = {};
    // These keys are optional: readNumber leaves its output alone on failure, so the default set
    // just before stands.
    readNumber(entry.find("offsetX"), out.offset.x);
    readNumber(entry.find("offsetY"), out.offset.y);
    out.original = out.rect.size;
    readNumber(entry.find("originalWidth"), out.original.width);
    readNumber(entry.find("originalHeight"), out.original.height);
    // Sizes are taken by magnitude: an original width of -64 becomes 64 and passes insideTexture's
    // test for positive sizes.
    out.original = {std::fabs(out.original.width), std::fabs(out.original.height)};
    return true;
}

bool insideTexture(const FrameData& frame, const Texture2D& texture) {
    // A rotated frame occupies its height across and its width down.
    const float w = frame.rotated ? frame.rect.size.height : frame.rect.size.width;
    const float h = frame.rotated ? frame.rect.size.width : frame.rect.size.height;
    // A frame may touch the texture's far edge. A rotated 60x40 frame at (100, 0) covers 40 across
    // and 60 down, so the texture must be at least 140 pixels wide and 60 high.
    return frame.rect.size.width > 0 && frame.rect.size.height > 0 && frame.rect.origin.x >= 0 &&
           frame.rect.origin.y >= 0 && frame.rect.origin.x + w <= texture.getPixelsWide() &&
           frame.rect.origin.y + h <= texture.getPixelsHigh() && frame.original.width > 0 &&
           frame.original.height > 0;
}

std::string directoryOf(const std::string& path) {
    // Keeps the slash so that a file name can be appended: "ui/menu.plist" gives "ui/", and a bare
    // "menu.plist" gives an empty string.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

SpriteFrameCache& SpriteFrameCache::instance() {
    // The static initialiser runs once. The registered callback empties the cache instead of
    // deleting it, so references handed out stay valid afterwards.
    static SpriteFrameCache* cache = [] {
        auto* made = new SpriteFrameCache;
        registerSingleton(made, "SpriteFrameCache", SingletonScope::Engine,
                          [made] { made->removeSpriteFrames(); });
        return made;
    }();
    return *cache;
}

int SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistPath) {
    std::string error;
    std::optional<PlistValue> sheet = loadPlist(plistPath, &error);
    if (!sheet || !sheet->isDict()) {
        log("Sprite sheet %s: cannot be read: %s", plistPath.c_str(),
            sheet ? "not a dictionary" : error.c_str());
        return 0;
    }
    std::string textureName;
    if (const PlistValue* metadata = sheet->find("metadata")) {
        if (const PlistValue* name = metadata->find("textureFileName"))
            textureName = name->asString();
        // Consulted only if textureFileName is absent or empty.
        if (const PlistValue* name = metadata->find("realTextureFileName"))
            if (textureName.empty())
                textureName = name->asString();
    }
    std::string texturePath;
    if (!textureName.empty()) {
        texturePath = directoryOf(plistPath) + textureName;
    } else {
        // Without a name in the metadata the texture is sought beside the sheet: "ui/menu.plist"
        // leads to "ui/menu.png".
        const size_t dot = plistPath.find_last_of('.');
        texturePath = (dot == std::string::npos ? plistPath : plistPath.substr(0, dot)) + ".png";
    }
    Texture2D* texture = TextureCache::instance().addImage(texturePath);
    if (!texture) {
        log("Sprite sheet %s: cannot load texture %s", plistPath.c_str(), texturePath.c_str());
        return 0;
    }
    return addFramesOfFile(plistPath, *sheet, texture);
}

int SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistPath, Texture2D* texture) {
    if (!texture)
        return 0;
    std::string error;
    std::optional<PlistValue> sheet = loadPlist(plistPath, &error);
    if (!sheet) {
        log("Sprite sheet %s: cannot be read: %s", plistPath.c_str(), error.c_str());
        return 0;
    }
    const int added = addFramesOfFile(plistPath, *sheet, texture);
    if (added == 0)
        log("Sprite sheet %s: no frames", plistPath.c_str());
    return added;
}

int SpriteFrameCache::addFramesOfFile(const std::string& plistPath, const PlistValue& sheet,
                                      Texture2D* texture) {
    std::set<std::string> names;
    const int added = addFrames(sheet, texture, &names);
    // Merging keeps the names from an earlier load of the same file, so removal covers both.
    framesOfFile_[plistPath].insert(names.begin(), names.end());
    return added;
}

int SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistPath, const std::string& texturePath) {
    return addSpriteFramesWithFile(plistPath, TextureCache::instance().addImage(texturePath));
}

int SpriteFrameCache::addSpriteFramesWithDictionary(const PlistValue& sheet, Texture2D* texture) {
    return addFrames(sheet, texture, nullptr);
}

int SpriteFrameCache::addFrames(const PlistValue& sheet, Texture2D* texture, std::set<std::string>* names) {
    if (!texture)
        return 0;
    const PlistValue* frames = sheet.find("frames");
    const PlistDict* dict = frames ? frames->dict() : nullptr;
    if (!dict)
        return 0;
    int added = 0;
    for (const auto& [name, entry] : *dict) {
        FrameData data;
        if (!readFrame(entry, data) || !insideTexture(data, *texture)) {
            log("Sprite sheet: frame %s skipped", name.c_str());
            continue;
        }
        SpriteFrame* frame =
            SpriteFrame::createWithTexture(texture, data.rect, data.rotated, data.offset, data.original);
        if (!frame)
            continue;
        // A name already present gets the new frame; sprites showing the old one keep their look,
        // as they copied its values.
        frames_[name] = frame;
        if (names)
            names->insert(name);
        ++added;
    }
    return added;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (frame)
        frames_[name] = frame;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    // The cache keeps its own reference; a caller that stores the pointer must retain it to
    // outlast a removal.
    return it == frames_.end() ? nullptr : it->second.get();
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plistPath) const {
    return framesOfFile_.count(plistPath) != 0;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    // The name stays in its file's set, so the file still counts as loaded.
    frames_.erase(name);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plistPath) {
    auto it = framesOfFile_.find(plistPath);
    if (it == framesOfFile_.end())
        return;
    // Names already removed one by one make no difference, as erasing an absent key does nothing.
    // The set is read here, so the file's entry can go only after the loop.
    for (const std::string& name : it->second)
        frames_.erase(name);
    framesOfFile_.erase(it);
}

void SpriteFrameCache::removeSpriteFrames() {
    frames_.clear();
    framesOfFile_.clear();
}

}  // namespace engine
