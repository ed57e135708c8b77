/*
 * Asks the host application for its language code and maps it to a LanguageType. A failed look-up
 * travels through as an empty string, which matches no code and so ends as English.
 */
#include "engine/Language.h"

#include <array>
#include <string>
#include <utility>

#include "engine/HostBridge.h"

namespace engine {

namespace {

// Chinese is absent because it also needs the country and is handled before this table is
// searched.
constexpr std::array<std::pair<std::string_view, LanguageType>, 15> kLanguages{{
    {"en", LanguageType::English},
    {"fr", LanguageType::French},
    {"it", LanguageType::Italian},
    {"de", LanguageType::German},
    {"es", LanguageType::Spanish},
    {"nl", LanguageType::Dutch},
    {"ru", LanguageType::Russian},
    {"ko", LanguageType::Korean},
    {"ja", LanguageType::Japanese},
    {"hu", LanguageType::Hungarian},
    {"pt", LanguageType::Portuguese},
    {"ar", LanguageType::Arabic},
    {"nb", LanguageType::Norwegian},
    {"pl", LanguageType::Polish},
    {"vi", LanguageType::Vietnamese},
}};

// Looks the method up, calls it and releases the look-up, all on the calling thread. The release
// is owed only after a successful look-up, so the early return skips it.
std::string askHost(const char* method) {
    HostBridge& bridge = HostBridge::instance();
    HostMethodInfo info;
    if (!bridge.getStaticMethodInfo(info, kLanguageHostClass, method, kLanguageHostSignature)) {
        return {};
    }
    std::string answer = bridge.callStaticStringMethod(info);
    bridge.deleteLocalRef(info);
    return answer;
}

}  // namespace

LanguageType languageTypeForCodes(std::string_view language, std::string_view country) {
    // "zh" with "CN" gives ChineseSimplified and with "TW" gives ChineseTraditional; an empty or
    // unlisted country gives English. Codes are compared exactly, so "ZH" would not match.
    if (language == "zh") {
        if (country == "CN") {
            return LanguageType::ChineseSimplified;
        }
        if (country == "TW" || country == "HK" || country == "SG" || country == "MO") {
            return LanguageType::ChineseTraditional;
        }
        return LanguageType::English;
    }
    for (const auto& [code, type] : kLanguages) {
        if (code == language) {
            return type;
        }
    }
    return LanguageType::English;
}

LanguageType getCurrentLanguage() {
    const std::string language = askHost("getCurrentLanguage");
    // The country is only needed to tell the two Chinese scripts apart.
    const std::string country = language == "zh" ? askHost("getCurrentCountry") : std::string();
    return languageTypeForCodes(language, country);
}

}  // namespace engine
