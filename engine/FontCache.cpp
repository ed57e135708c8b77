/*
 * Turns a font family and a text into an open SDL_ttf font, then measures and draws the text with
 * it. resolve() has fontconfig choose a face file and notes the face's index in it; font() uses
 * that index and keeps one open font per path and size. renderText() starts with measureText(), so
 * the image has the measured size and both use the same font. The maps are used without a lock, so
 * calls belong on one thread; the background preparation touches only the fontconfig
 * configuration.
 */
#include "engine/FontCache.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <vector>

#include "engine/Log.h"
#include "engine/SingletonRegistry.h"

namespace engine {

namespace {

// Decodes UTF-8; malformed bytes come out as U+FFFD so that a bad string still measures and draws.
std::vector<uint32_t> codepoints(std::string_view text) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t cp = 0;
        // The top bits of the first byte tell how many continuation bytes follow; the rest are the
        // first bits of the character.
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // A continuation byte with no lead, or a byte from 0xF8 up, cannot start a character.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E4 B8 AD starts as 0x4, becomes 0x138 and ends
            // as U+4E2D.
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so valid text right after a cut-off sequence is kept:
            // E4 followed by "A" gives U+FFFD and "A".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// An empty `file` means that no face was found; `index` picks the face in a file that holds
// several.
struct Match {
    std::string file;
    int index = 0;
};

// The configuration and fonts every match uses: our own, loaded on first use and destroyed at exit.
// fontconfig's default configuration would instead stay until FcFini, which only the last user of
// fontconfig in the process may call.
FcConfig* fontconfig() {
    struct Owned {
        FcConfig* config = FcInitLoadConfigAndFonts();
        ~Owned() {
            if (config)
                FcConfigDestroy(config);
        }
    };
    // Initialisation of a local static is thread-safe, so a label that needs fontconfig while the
    // background load is running waits here for it instead of loading a second time.
    static Owned owned;
    return owned.config;
}

// With `requireCoverage` the characters of `needed` join the request. fontconfig returns the
// nearest font rather than an exact one, so the face may still lack some of them.
Match fontconfigMatch(const std::string& family, const std::vector<uint32_t>& needed, bool requireCoverage) {
    Match result;
    FcConfig* config = fontconfig();
    if (!config)
        return result;
    FcPattern* pattern =
        FcNameParse(reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
    if (!pattern)
        return result;
    FcCharSet* wanted = nullptr;
    if (requireCoverage) {
        wanted = FcCharSetCreate();
        for (uint32_t cp : needed)
            if (cp > 0x20)
                FcCharSetAddChar(wanted, cp);
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    }
    // Both substitutions must come before FcFontMatch: they apply the user's rules and aliases and
    // fill in the properties the pattern leaves open.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult fr = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &fr);
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            // The string belongs to the matched pattern, so it is copied before that pattern is
            // destroyed.
            result.file = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(match, FC_INDEX, 0, &result.index);
        }
        FcPatternDestroy(match);
    }
    if (wanted)
        FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return result;
}

// Gives at least one line, even for empty text, and "a\n" gives "a" and an empty line. The views
// point into `text`, which must outlive them.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        lines.push_back(
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace

FontCache& FontCache::instance() {
    static FontCache cache;
    static const bool registered =
        (registerSingleton(&cache, "FontCache", SingletonScope::Engine, [] { cache.clear(); }), true);
    (void)registered;
    return cache;
}

void FontCache::prepareInBackground() {
    // fontconfig parses its configuration and scans the font list on first use: several milliseconds,
    // more on a cold disk, which would otherwise fall into the frame that builds the first label. The
    // future of an async call waits for it when the process ends.
    static const std::future<void> loading = std::async(std::launch::async, [] { fontconfig(); });
    (void)loading;
}

FontCache::~FontCache() {
    clear();
}

// Closes the open fonts, so pointers handed out by font() are invalid afterwards. Resolved names
// and face indexes are kept, and fonts reopen on demand.
void FontCache::clear() {
    for (auto& [key, font] : fonts_)
        TTF_CloseFont(font);
    fonts_.clear();
}

std::string FontCache::resolve(const std::string& family, std::string_view text) {
    const bool isFile = family.find('/') != std::string::npos ||
                        (family.size() > 4 &&
                         (family.ends_with(".ttf") || family.ends_with(".ttc") || family.ends_with(".otf")));
    if (isFile)
        return family;
    const std::vector<uint32_t> needed = codepoints(text);
    // The empty second part marks the family's own face; fallback entries put a block number
    // there, so the two cannot clash.
    const auto key = std::make_pair(family, std::string());
    auto it = resolved_.find(key);
    if (it == resolved_.end()) {
        const Match m = fontconfigMatch(family, {}, false);
        if (m.file.empty())
            log("FontCache: fontconfig has no face for \"%s\"", family.c_str());
        it = resolved_.emplace(key, m.file).first;
        faceIndex_.emplace(m.file, m.index);
        log("FontCache: \"%s\" is %s", family.c_str(), m.file.c_str());
    }
    if (needed.empty() || it->second.empty())
        return it->second;
    // The family's face usually covers the text; otherwise pick a face per block of the first missing
    // character, so that a label changing its Chinese text does not ask fontconfig every time.
    TTF_Font* baseFont = font(it->second, 16);
    uint32_t firstMissing = 0;
    for (uint32_t cp : needed) {
        if (cp > 0x20 && (!baseFont || !TTF_GlyphIsProvided32(baseFont, cp))) {
            firstMissing = cp;
            break;
        }
    }
    if (firstMissing == 0)
        return it->second;
    // Dropping the low eight bits groups 256 characters: U+4E2D gives 0x4E, stored as "78", and
    // U+4E00 to U+4EFF share that entry.
    const auto fallbackKey = std::make_pair(family, std::to_string(firstMissing >> 8));
    auto fb = resolved_.find(fallbackKey);
    if (fb == resolved_.end()) {
        Match m = fontconfigMatch(family, needed, true);
        if (m.file.empty())
            m.file = it->second;
        faceIndex_.emplace(m.file, m.index);
        log("FontCache: \"%s\" falls back to %s for U+%04X", family.c_str(), m.file.c_str(), firstMissing);
        fb = resolved_.emplace(fallbackKey, m.file).first;
    }
    return fb->second;
}

// The cache owns the returned font, so callers must not close it. Null means an empty path, a size
// of zero or less, or a failure, which is not remembered and so is tried again next time.
TTF_Font* FontCache::font(const std::string& path, int size) {
    if (path.empty() || size <= 0)
        return nullptr;
    const auto key = std::make_pair(path, size);
    if (auto it = fonts_.find(key); it != fonts_.end())
        return it->second;
    if (!ttfReady_) {
        if (TTF_Init() != 0) {
            log("FontCache: TTF_Init failed: %s", TTF_GetError());
            return nullptr;
        }
        ttfReady_ = true;
    }
    const auto index = faceIndex_.find(path);
    TTF_Font* f = TTF_OpenFontIndex(path.c_str(), size, index == faceIndex_.end() ? 0 : index->second);
    if (!f) {
        log("FontCache: cannot open %s: %s", path.c_str(), TTF_GetError());
        return nullptr;
    }
    fonts_.emplace(key, f);
    return f;
}

bool FontCache::measureText(std::string_view text, const std::string& family, float size, int& width,
                            int& height) {
    width = height = 0;
    // Sizes are rounded to whole points, so 15.5 opens 16; anything under 0.5 becomes 0, for which
    // font() gives null.
    TTF_Font* f = font(resolve(family, text), static_cast<int>(std::lround(size)));
    if (!f || text.empty())
        return false;
    const std::vector<std::string_view> lines = splitLines(text);
    for (std::string_view line : lines) {
        int w = 0;
        int h = 0;
        // A view into the middle of the text has no terminating zero, hence the copy.
        TTF_SizeUTF8(f, std::string(line).c_str(), &w, &h);
        width = std::max(width, w);
    }
    // Line distances count between lines and the last line adds its full height: three lines with
    // a skip of 20 and a height of 18 take 58.
    height = TTF_FontLineSkip(f) * static_cast<int>(lines.size() - 1) + TTF_FontHeight(f);
    return width > 0 && height > 0;
}

bool FontCache::renderText(std::string_view text, const std::string& family, float size, TextAlignment align,
                           Image& out) {
    out = Image{};
    int width = 0;
    int height = 0;
    if (!measureText(text, family, size, width, height))
        return false;
    // measureText() has just succeeded with the same arguments, so this font is already open and
    // not null.
    TTF_Font* f = font(resolve(family, text), static_cast<int>(std::lround(size)));
    out.width = width;
    out.height = height;
    out.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    // Every pixel is white and only alpha will carry the glyph shapes, so smoothing at the edges
    // brings in no dark colour.
    for (size_t i = 0; i < out.rgba.size(); i += 4)
        out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = 255;
    const std::vector<std::string_view> lines = splitLines(text);
    const SDL_Color white{255, 255, 255, 255};
    int y = 0;
    for (std::string_view line : lines) {
        // SDL_ttf has nothing to draw for an empty line, but `y` still moves on below, which keeps
        // the blank line's space.
        if (!line.empty()) {
            SDL_Surface* rendered = TTF_RenderUTF8_Blended(f, std::string(line).c_str(), white);
            // RGBA32 means the byte order R, G, B, A on any machine, so the byte at offset 3 of a
            // pixel is its alpha.
            SDL_Surface* rgba =
                rendered ? SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
            if (rgba) {
                // In an image 100 wide, a line of 60 starts at 0, at 20 when centred and at 40
                // when aligned right.
                int x = 0;
                if (align == TextAlignment::Center)
                    x = (width - rgba->w) / 2;
                if (align == TextAlignment::Right)
                    x = width - rgba->w;
                SDL_LockSurface(rgba);
                // A rendered line can be larger than its measured size, so both loops stop at the
                // image's edges, and columns left of it are skipped.
                for (int row = 0; row < rgba->h && y + row < height; ++row) {
                    const auto* src = static_cast<const uint8_t*>(rgba->pixels) + row * rgba->pitch;
                    for (int col = 0; col < rgba->w && x + col < width; ++col) {
                        if (x + col < 0)
                            continue;
                        out.rgba[(static_cast<size_t>(y + row) * width + x + col) * 4 + 3] = src[col * 4 + 3];
                    }
                }
                SDL_UnlockSurface(rgba);
            }
            // Both surfaces are freed on each pass whether or not the steps above worked, since
            // SDL_FreeSurface accepts null.
            SDL_FreeSurface(rgba);
            SDL_FreeSurface(rendered);
        }
        y += TTF_FontLineSkip(f);
    }
    return true;
}

}  // namespace engine
