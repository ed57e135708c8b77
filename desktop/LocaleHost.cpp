/*
 * Works out the player's language and country from the environment and offers them to the engine
 * as host methods. The constructor stores the result of fromEnvironment, which relies on parse,
 * and registerOn publishes that stored value, so later changes to the environment have no effect
 * on it. English without a country is the fallback.
 */
#include "desktop/LocaleHost.h"

#include <cctype>
#include <cstdlib>

#include "engine/HostBridge.h"
#include "engine/Language.h"

namespace desktop {

namespace {

// True for empty text as well, so callers check the length themselves.
bool allLetters(std::string_view text) {
    for (char c : text) {
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string withCase(std::string_view text, bool upper) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

LocaleHost::LocaleHost() : locale_(fromEnvironment()) {}

// "de_AT.UTF-8@euro" is cut to "de_AT" and gives de and AT; "pt-br" gives pt and BR, and "de"
// alone an empty country. "zh_Hant_TW" is refused, because everything after the first separator
// must be exactly two letters.
std::optional<Locale> LocaleHost::parse(std::string_view text) {
    // Drop the codeset and modifier: language[_territory][.codeset][@modifier].
    const size_t end = text.find_first_of(".@");
    if (end != std::string_view::npos) {
        text = text.substr(0, end);
    }
    if (text == "C" || text == "POSIX") {
        return Locale{"en", ""};
    }
    const size_t separator = text.find_first_of("_-");
    const std::string_view language = text.substr(0, separator);
    const std::string_view country =
        separator == std::string_view::npos ? std::string_view() : text.substr(separator + 1);
    if (language.size() < 2 || language.size() > 3 || !allLetters(language)) {
        return std::nullopt;
    }
    if (separator != std::string_view::npos && (country.size() != 2 || !allLetters(country))) {
        return std::nullopt;
    }
    return Locale{withCase(language, false), withCase(country, true)};
}

Locale LocaleHost::fromEnvironment() {
    // POSIX precedence for message catalogues; an empty variable counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            // The first variable that is set decides, even when it cannot be parsed: LC_ALL=12
            // with LANG=de_DE gives English, not German.
            return parse(value).value_or(Locale{"en", ""});
        }
    }
    return Locale{"en", ""};
}

void LocaleHost::registerOn(engine::HostRegistry& registry) const {
    // The lambdas capture this copy rather than the object, so they stay valid after the
    // LocaleHost is gone.
    const Locale locale = locale_;
    registry.registerMethod(
        engine::kLanguageHostClass, "getCurrentLanguage", engine::kLanguageHostSignature,
        [locale](std::span<const engine::HostValue>) -> engine::HostValue { return locale.language; });
    registry.registerMethod(
        engine::kLanguageHostClass, "getCurrentCountry", engine::kLanguageHostSignature,
        [locale](std::span<const engine::HostValue>) -> engine::HostValue { return locale.country; });
}

}  // namespace desktop
