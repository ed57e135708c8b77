#pragma once
// System fonts: a family name ("Verdana") resolves through fontconfig to an installed face, falling back
// to a face that covers the text (a CJK face for Chinese); text renders to a white image whose alpha is
// the glyph coverage, so labels tint it with their colour without rendering again.

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "engine/Image.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

enum class TextAlignment { Left, Center, Right };

class FontCache {
  public:
    static FontCache& instance();

    /// Loads the system's font configuration and font list on a thread of its own (once; at once in the
    /// browser, which has its own fonts), so that the first label made does not wait for it.
    static void prepareInBackground();

    /// The font file fontconfig picks for `family` that covers every character of `text`; empty when
    /// fontconfig finds no face at all. A path to a font file is taken as it is.
    std::string resolve(const std::string& family, std::string_view text = {});

    /// Renders `text` (UTF-8, '\n' separates lines) in `family` at `size` pixels, lines aligned within
    /// the widest. White pixels, coverage in alpha. False (and an empty image) when no face or empty text.
    bool renderText(std::string_view text, const std::string& family, float size, TextAlignment align,
                    Image& out);

    /// Width and height `renderText` would produce.
    bool measureText(std::string_view text, const std::string& family, float size, int& width, int& height);

    /// Closes every open face (tests, shutdown).
    void clear();

  private:
    FontCache() = default;
    ~FontCache();
    TTF_Font* font(const std::string& path, int size);

    bool ttfReady_ = false;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::map<std::pair<std::string, std::string>, std::string> resolved_;  // (family, block) -> file
    std::map<std::string, int> faceIndex_;                                 // face within a collection file
};

}  // namespace engine
