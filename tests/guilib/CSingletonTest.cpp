#include "guilib/Classes/gui/CSingleton.h"

#include <gtest/gtest.h>

#include "support/TestHost.h"

namespace {

// A managed class nobody outside this test knows of.
struct Jukebox {
    static inline int alive = 0;
    Jukebox() { ++alive; }
    ~Jukebox() { --alive; }
};

class CSingletonTest : public hqtest::EngineTest {};

}  // namespace

TEST_F(CSingletonTest, AnInstanceMadeInATestIsGoneAtTheNextStartWithoutTheHostNamingIt) {
    Jukebox* first = CSingleton<Jukebox>::getInstance();
    EXPECT_EQ(CSingleton<Jukebox>::getInstance(), first);
    EXPECT_EQ(Jukebox::alive, 1);
    stop();
    start("second");
    EXPECT_EQ(CSingleton<Jukebox>::peekInstance(), nullptr);
    EXPECT_EQ(Jukebox::alive, 0);

    // Released by hand and made again: the host's reset destroys the new one, once.
    CSingleton<Jukebox>::releaseInstance();
    CSingleton<Jukebox>::getInstance();
    hqtest::resetEngine();
    EXPECT_EQ(CSingleton<Jukebox>::peekInstance(), nullptr);
    EXPECT_EQ(Jukebox::alive, 0);
}
