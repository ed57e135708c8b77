/*
 * Checks how language and country codes become a LanguageType, first through the mapping alone and
 * then through getCurrentLanguage and isChinese, which depend on the host behind the shared
 * HostBridge. installHost puts a scripted recording host in place and calledMethods reads back the
 * queries it received, so both the answer and the calls behind it can be checked.
 */
#include "engine/Language.h"

#include <gtest/gtest.h>

#include "engine/HostBridge.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "support/game/GameTestSupport.h"

namespace {

using engine::LanguageType;

TEST(LanguageTest, CodesMapToTheLanguageTable) {
    struct Case {
        const char* language;
        const char* country;
        int expected;
    };
    // The country counts only for zh: CN gives 1, TW, HK, SG and MO give 2, and the other
    // countries tried, or none, give 0. Case matters, so zh/cn and EN also give 0.
    const Case cases[] = {
        {"en", "US", 0},  {"zh", "CN", 1}, {"zh", "TW", 2}, {"zh", "HK", 2}, {"zh", "SG", 2}, {"zh", "MO", 2},
        {"zh", "", 0},    {"zh", "US", 0}, {"zh", "cn", 0}, {"fr", "", 3},   {"it", "", 4},   {"de", "AT", 5},
        {"es", "", 6},    {"nl", "", 7},   {"ru", "", 8},   {"ko", "", 9},   {"ja", "", 10},  {"hu", "", 11},
        {"pt", "BR", 12}, {"ar", "", 13},  {"nb", "", 14},  {"pl", "", 15},  {"vi", "", 16},  {"no", "", 0},
        {"sv", "", 0},    {"", "", 0},     {"EN", "", 0},   {"fr", "CN", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(engine::languageTypeForCodes(c.language, c.country)), c.expected)
            << c.language << "/" << c.country;
    }
}

// Installs a recording host that answers the language query with the given codes.
engine::RecordingHost& installHost(const std::string& language, const std::string& country) {
    auto host = std::make_unique<engine::RecordingHost>();
    // Taken before the move, which leaves host empty. The bridge owns the object from then on, so
    // read the reference before installing another host.
    engine::RecordingHost& ref = *host;
    hqtest::answerLanguageQuery(ref, language, country);
    engine::HostBridge::instance().setBackend(std::move(host));
    return ref;
}

std::vector<std::string> calledMethods(const engine::RecordingHost& host) {
    std::vector<std::string> names;
    for (const auto& call : host.calls()) {
        EXPECT_EQ(call.classPath, "com/quillarbor/engine/EngineHelper");
        EXPECT_EQ(call.signature, "()Ljava/lang/String;");
        EXPECT_TRUE(call.args.empty());
        names.push_back(call.name);
    }
    return names;
}

class LanguageQueryTest : public ::testing::Test {
  protected:
    void TearDown() override { engine::HostBridge::instance().setBackend(nullptr); }
};

TEST_F(LanguageQueryTest, AsksForTheCountryOnlyForChinese) {
    engine::RecordingHost& zh = installHost("zh", "SG");
    EXPECT_EQ(engine::getCurrentLanguage(), LanguageType::ChineseTraditional);
    EXPECT_EQ(calledMethods(zh), (std::vector<std::string>{"getCurrentLanguage", "getCurrentCountry"}));

    // CN is on offer here, yet it must be neither asked for nor able to change the German result.
    engine::RecordingHost& de = installHost("de", "CN");
    EXPECT_EQ(engine::getCurrentLanguage(), LanguageType::German);
    EXPECT_EQ(calledMethods(de), (std::vector<std::string>{"getCurrentLanguage"}));
}

TEST_F(LanguageQueryTest, ChineseWithoutAKnownCountryIsEnglish) {
    for (const char* country : {"", "US", "XX"}) {
        installHost("zh", country);
        EXPECT_EQ(engine::getCurrentLanguage(), LanguageType::English) << country;
        EXPECT_FALSE(isChinese());
    }
    // Both Chinese variants count, and the answer must follow the new host instead of staying at
    // the loop's English.
    installHost("zh", "CN");
    EXPECT_TRUE(isChinese());
    installHost("zh", "TW");
    EXPECT_TRUE(isChinese());
}

TEST_F(LanguageQueryTest, NoHostMeansEnglish) {
    engine::HostBridge::instance().setBackend(nullptr);
    EXPECT_EQ(engine::getCurrentLanguage(), LanguageType::English);
    EXPECT_FALSE(isChinese());
}

}  // namespace
