/*
 * Checks how LocaleHost reads a locale name, which environment variable it takes the name from,
 * and how the result answers the engine's language query through the host bridge. Parsing is
 * tested on plain strings. The other tests share a fixture that clears the three locale variables
 * first and restores them afterwards, so the machine's own settings do not decide the result.
 */
#include "desktop/LocaleHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/HostBridge.h"
#include "engine/Language.h"

namespace {

using desktop::Locale;
using desktop::LocaleHost;

TEST(LocaleHostTest, ParsesLocaleNames) {
    struct Case {
        const char* text;
        std::optional<Locale> expected;
    };
    // The encoding after a dot and the modifier after @ are dropped, and case is normalised, so
    // "ZH_tw" becomes zh and TW. C and POSIX count as English. A separator must be followed by a
    // country made of letters: "zh_" and "zh_C1" fail, while plain "en" passes.
    const Case cases[] = {
        {"zh_CN.UTF-8", Locale{"zh", "CN"}},
        {"de_DE@euro", Locale{"de", "DE"}},
        {"pt-BR", Locale{"pt", "BR"}},
        {"en", Locale{"en", ""}},
        {"ZH_tw", Locale{"zh", "TW"}},
        {"ast_ES.UTF-8", Locale{"ast", "ES"}},
        {"C", Locale{"en", ""}},
        {"POSIX", Locale{"en", ""}},
        {"C.UTF-8", Locale{"en", ""}},
        {"", std::nullopt},
        {"e", std::nullopt},
        {"zh_", std::nullopt},
        {"zh_C1", std::nullopt},
        {"english", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocaleHost::parse(c.text), c.expected) << '"' << c.text << '"';
    }
}

class LocaleEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // An unset variable is kept as nullopt, apart from an empty one, so that TearDown can
            // unset it again instead of leaving it empty.
            saved_.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        // saved_ was filled in the order of kNames, so the same index fits both.
        for (size_t i = 0; i < kNames.size(); ++i) {
            saved_[i] ? setenv(kNames[i], saved_[i]->c_str(), 1) : unsetenv(kNames[i]);
        }
    }
    static constexpr std::array<const char*, 3> kNames{"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, PrecedenceIsLcAllThenLcMessagesThenLang) {
    EXPECT_EQ(LocaleHost::fromEnvironment(), (Locale{"en", ""}));
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(LocaleHost::fromEnvironment(), (Locale{"fr", "FR"}));
    setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
    EXPECT_EQ(LocaleHost::fromEnvironment(), (Locale{"ja", "JP"}));
    setenv("LC_ALL", "", 1);  // empty counts as unset
    EXPECT_EQ(LocaleHost::fromEnvironment(), (Locale{"ja", "JP"}));
    setenv("LC_ALL", "zh_HK.UTF-8", 1);
    EXPECT_EQ(LocaleHost::fromEnvironment(), (Locale{"zh", "HK"}));
    setenv("LC_ALL", "garbage!", 1);  // set but unreadable: English, not a fall-through
    EXPECT_EQ(LocaleHost::fromEnvironment(), (Locale{"en", ""}));
}

TEST_F(LocaleEnvironment, AnswersTheEngineLanguageQuery) {
    setenv("LANG", "zh_SG.UTF-8", 1);
    struct Case {
        std::optional<Locale> override;
        engine::LanguageType expected;
    };
    // Without an override the zh_SG set above decides, and it answers ChineseTraditional; zh with
    // CN gives ChineseSimplified. The other overrides show that setOverride() wins over the
    // environment.
    const Case cases[] = {
        {std::nullopt, engine::LanguageType::ChineseTraditional},
        {Locale{"zh", "CN"}, engine::LanguageType::ChineseSimplified},
        {Locale{"en", ""}, engine::LanguageType::English},
        {Locale{"vi", "VN"}, engine::LanguageType::Vietnamese},
    };
    for (const Case& c : cases) {
        LocaleHost host;
        if (c.override) {
            host.setOverride(*c.override);
        }
        auto registry = std::make_unique<engine::HostRegistry>();
        host.registerOn(*registry);
        engine::HostBridge::instance().setBackend(std::move(registry));
        EXPECT_EQ(engine::getCurrentLanguage(), c.expected);
    }
    // The bridge outlives the test, so the last registry is taken out of it here.
    engine::HostBridge::instance().setBackend(nullptr);
}

}  // namespace
