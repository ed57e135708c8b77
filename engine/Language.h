#pragma once
// The device's current language, asked of the host application. The numbers are stable: stored choices
// and string tables rely on them.

#include <string_view>

namespace engine {

enum class LanguageType : int {
    English = 0,
    ChineseSimplified = 1,
    ChineseTraditional = 2,
    French = 3,
    Italian = 4,
    German = 5,
    Spanish = 6,
    Dutch = 7,
    Russian = 8,
    Korean = 9,
    Japanese = 10,
    Hungarian = 11,
    Portuguese = 12,
    Arabic = 13,
    Norwegian = 14,
    Polish = 15,
    Vietnamese = 16,
};

/// Host class and methods that answer the language query (both "()Ljava/lang/String;").
inline constexpr const char* kLanguageHostClass = "com/quillarbor/engine/EngineHelper";
inline constexpr const char* kLanguageHostSignature = "()Ljava/lang/String;";

/// Maps two-letter codes (lower-case language, upper-case country) to the language; the country only
/// matters for "zh". Unknown codes are English.
LanguageType languageTypeForCodes(std::string_view language, std::string_view country);

/// Asks the host for its language code (and, for "zh" only, its country code) through the host bridge.
/// English when the host does not answer.
LanguageType getCurrentLanguage();

}  // namespace engine
