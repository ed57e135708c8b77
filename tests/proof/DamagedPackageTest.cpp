// The damaged package: one package file at a time is deleted, emptied, cut to half its length or has
// bytes flipped through its body, and the game is launched on that package for a returning player. It
// must not crash or trip the sanitizers, and it must reach the home screen, which the back key leaves;
// or, when it cannot start at all, refuse the launch with a message instead of a silent stop.
// By default a seeded sample of HQ_DAMAGE_CASES cases (default 12, every kind of damage among them) runs;
// HQ_DAMAGE_ALL=1 runs every file with every kind of damage.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "ProofFixture.h"
#include "songdata/GameData.h"

namespace {

namespace fs = std::filesystem;

enum class Damage { Deleted, Emptied, Halved, Corrupted };
constexpr Damage kDamages[] = {Damage::Deleted, Damage::Emptied, Damage::Halved, Damage::Corrupted};

const char* nameOf(Damage damage) {
    switch (damage) {
        case Damage::Deleted:
            return "deleted";
        case Damage::Emptied:
            return "emptied";
        case Damage::Halved:
            return "halved";
        case Damage::Corrupted:
            return "corrupted";
    }
    return "?";
}

struct Case {
    fs::path file;  // relative to the package root
    Damage damage;
};

class DamagedPackageTest : public proof::ProofFixture {
  protected:
    /// Fills this test's package root with links to the built package's files, except `damaged`, which is
    /// copied and damaged (or left out).
    void buildDamagedPackage(const Case& c) {
        const fs::path built = HQ_PACKAGE_DIR;
        for (const auto& entry : fs::recursive_directory_iterator(built)) {
            if (!entry.is_regular_file())
                continue;
            const fs::path relative = fs::relative(entry.path(), built);
            const fs::path target = packageDir() / relative;
            fs::create_directories(target.parent_path());
            if (relative != c.file) {
                fs::create_symlink(entry.path(), target);
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            switch (c.damage) {
                case Damage::Deleted:
                    continue;
                case Damage::Emptied:
                    bytes.clear();
                    break;
                case Damage::Halved:
                    bytes.resize(bytes.size() / 2);
                    break;
                case Damage::Corrupted:
                    // The first bytes stay, so the file still looks like its kind; the rest is scrambled.
                    for (size_t i = std::min<size_t>(bytes.size(), 24); i < bytes.size(); i += 13)
                        bytes[i] = static_cast<char>(bytes[i] ^ 0xA5);
                    break;
            }
            std::ofstream(target, std::ios::binary) << bytes;
        }
    }

    /// Launches the game on the damaged package and checks what the player is left with.
    void play(const Case& c) {
        stop();
        start("DamagedPackage");
        buildDamagedPackage(c);
        engine::FileUtils::instance().setPackageRoot(packageDir().string());
        GameData::getInstance()->setHasGuided(true);  // a returning player: the splash leads home
        GameApplication app;
        if (!app.applicationDidFinishLaunching()) {
            EXPECT_FALSE(messageBoxes().empty() && logLines().empty()) << "the launch was refused silently";
            return;
        }
        // The splash waits for the texture loader, which needs real time on a busy machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sceneKind() != "home" && std::chrono::steady_clock::now() < deadline) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool home = sceneKind() == "home";
        ASSERT_TRUE(home) << "the game never reached the home screen; it shows " << sceneKind();
        pressKey(engine::KeyCode::Back);
        frames(2);
        EXPECT_TRUE(engine::Director::instance().hasEnded())
            << "back on the home screen did not leave the game";
    }
};

TEST_F(DamagedPackageTest, EveryKindOfDamageLeavesAGameThePlayerCanLeave) {
    const fs::path built = HQ_PACKAGE_DIR;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(built))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), built));
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no package at " << built;

    std::vector<Case> cases;
    for (const fs::path& file : files)
        for (Damage damage : kDamages)
            cases.push_back({file, damage});
    if (proof::envNumber("HQ_DAMAGE_ALL", 0) != 1) {
        // A sample: the cases in seeded order, every fourth one taking the next kind of damage in turn.
        std::mt19937 random(proof::runSeed());
        std::shuffle(cases.begin(), cases.end(), random);
        const size_t wanted = static_cast<size_t>(proof::envNumber("HQ_DAMAGE_CASES", 12));
        std::vector<Case> sample;
        for (size_t k = 0; sample.size() < wanted && k < cases.size(); ++k)
            if (cases[k].damage == kDamages[sample.size() % 4])
                sample.push_back(cases[k]);
        cases = sample;
    }
    for (const Case& c : cases) {
        // Named before it runs, so that a crash says which file did it.
        std::printf("[ damaged  ] %s %s\n", c.file.c_str(), nameOf(c.damage));
        std::fflush(stdout);
        SCOPED_TRACE(c.file.string() + " " + nameOf(c.damage));
        play(c);
        if (HasFatalFailure())
            return;
    }
    RecordProperty("cases", static_cast<int>(cases.size()));
}

}  // namespace
