#include "engine/SingletonRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestHost.h"

using namespace engine;

namespace {

// Three singletons of the test's own; their resets write their names into `resets`. They stay registered
// for the rest of the process, so everything they touch is static.
int a, b, c;
std::vector<std::string> resets;

void make(const int& key, const std::string& name, SingletonScope scope = SingletonScope::Engine) {
    registerSingleton(&key, name, scope, [name] { resets.push_back(name); });
}

class SingletonRegistryTest : public hqtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        resets.clear();
    }
    void TearDown() override {
        // Plain resets again, whatever a test made them do.
        make(a, "a");
        make(b, "b");
        make(c, "c");
        EngineTest::TearDown();
    }
};

}  // namespace

TEST_F(SingletonRegistryTest, ResetsRunNewestFirstAndOneMadeAgainCountsAsNewest) {
    make(a, "a");
    make(b, "b");
    make(c, "c");
    resetSingletons();
    EXPECT_EQ(resets, (std::vector<std::string>{"c", "b", "a"}));

    resets.clear();
    make(a, "a");  // released and made again: now the newest, and listed once
    resetSingletons();
    EXPECT_EQ(resets, (std::vector<std::string>{"a", "c", "b"}));
    const std::vector<std::string> names = registeredSingletons();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(SingletonRegistryTest, OneMadeAgainWhileOthersResetIsResetToo) {
    // b's reset stands for a destructor that asks for `a` after a was released: a is made again.
    make(a, "a");
    registerSingleton(&b, "b", SingletonScope::Engine, [] {
        resets.push_back("b");
        make(a, "a");
    });
    resetSingletons();
    std::erase(resets, "c");  // made by an earlier test's tear-down, or not
    EXPECT_EQ(resets, (std::vector<std::string>{"b", "a", "a"}));
}

TEST_F(SingletonRegistryTest, AnApplicationRestartResetsOnlyTheApplicationsSingletons) {
    make(a, "engine's", SingletonScope::Engine);
    make(b, "game's", SingletonScope::Application);
    resetSingletons(SingletonScope::Application);
    EXPECT_EQ(resets, std::vector<std::string>{"game's"});
}
