#pragma once
// The desktop's answer to the engine's language query: the language and country codes of the user's
// locale (LC_ALL, then LC_MESSAGES, then LANG), or of a locale given on the command line.

#include <optional>
#include <string>
#include <string_view>

namespace engine {
class HostRegistry;
}

namespace desktop {

/// A locale reduced to what the game asks for: "zh" / "CN", "en" / "" ...
struct Locale {
    std::string language;  // two or three lower-case letters
    std::string country;   // two upper-case letters, or empty
    bool operator==(const Locale&) const = default;
};

class LocaleHost {
  public:
    /// Starts from the environment's locale.
    LocaleHost();

    /// Reads "zh_CN.UTF-8", "pt-BR", "en", "de_DE@euro"; nullopt for anything else. "C" and "POSIX"
    /// are English.
    static std::optional<Locale> parse(std::string_view text);
    /// The first set one of LC_ALL, LC_MESSAGES and LANG; English when none parses.
    static Locale fromEnvironment();

    /// Answers with `locale` instead of the environment's (the --lang option).
    void setOverride(const Locale& locale) { locale_ = locale; }
    const Locale& locale() const { return locale_; }

    /// Registers getCurrentLanguage and getCurrentCountry of the engine's host helper class. The
    /// answers are the locale at the time of the call.
    void registerOn(engine::HostRegistry& registry) const;

  private:
    Locale locale_;
};

}  // namespace desktop
