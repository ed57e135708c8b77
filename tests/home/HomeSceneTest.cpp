/*
 * Drives the home scene with taps, keys, scrolling and scene changes on a headless host, and
 * checks its list, tabs, previews, music and game start. Tests change the catalogue first and then
 * create the scene with show(), because the row count is expected to be right at once. Results are
 * read back from the table cells, the alert texts and the sound requests; the sound requests pile
 * up until taken, the alerts stay for the whole test. The last fixture adds a folder of own songs,
 * whose scan has to be waited for with scanned().
 */
#include "home/HomeScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HomeFixture.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/NotificationCenter.h"
#include "engine/Scene.h"
#include "engine/TableView.h"
#include "engine/TextureCache.h"
#include "game/GameScene.h"
#include "game/StarsView.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "guilib/Classes/gui/MySprite.h"
#include "guilib/Classes/gui/puxUITableView.h"
#include "home/LikeButton.h"
#include "home/SongSelectItem.h"
#include "home/TabUiControl.h"
#include "midi/MidiSongsManager.h"
#include "songdata/GameData.h"
#include "songdata/OwnSongsFolder.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"
#include "support/SmfWriter.h"

using engine::Vec2;

namespace {

class HomeSceneTest : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        loadSheets();
        // Borrowed from the singleton and never released here. The pointer is good only while that
        // singleton lives, so a test that calls restart() has to fetch it again.
        songs_ = CSingleton<SongRecordManager>::getInstance();
    }
    HomeScene* show() {
        HomeScene* home = HomeScene::create();
        EXPECT_NE(home, nullptr);
        runScene(home);
        return home;
    }
    engine::TableView* table(HomeScene* home) { return home->getSongList()->getTableView(); }
    engine::TableViewCell* cell(HomeScene* home, int i) { return table(home)->cellAtIndex(i); }
    // Null when there is no cell for the row or when the cell holds no "song" child, as in the end
    // row, so callers check the result before using it.
    SongSelectItem* row(HomeScene* home, int i) {
        engine::TableViewCell* c = cell(home, i);
        return c ? dynamic_cast<SongSelectItem*>(c->getChildByName("song")) : nullptr;
    }
    // Scrolls the list so that row `i` is at the top.
    void scrollToRow(HomeScene* home, int i) {
        engine::TableView* t = table(home);
        const float rowHeight = home->getSongList()->getCellSize().height;
        // The minimum offset shows the list from row 0, and each row height added moves one more
        // row out at the top. In a window 1280 high a row is 0.14 * 1280 = 179.2 high, so row 20
        // adds 3584. The index is not checked against the row count.
        t->setContentOffset(Vec2(0, t->minContainerOffset().y + rowHeight * static_cast<float>(i)));
    }
    void tapTab(HomeScene* home, int index) {
        const STabBtnData* tab = home->getTabBar()->getTab(index);
        // A failed assertion returns from this helper only: the test is marked as failed, but the
        // caller runs on. The same holds for growCatalogue().
        ASSERT_NE(tab, nullptr);
        tap(centreOf(tab->button));
    }
    // A running action on the listen button is what tells a row being previewed from the others.
    bool animates(SongSelectItem* r) { return r->getListenButton()->getNumberOfRunningActions() > 0; }
    MidiSongsManager* player() { return CSingleton<MidiSongsManager>::getInstance(); }
    // Adds songs to the catalogue until it holds `count` (copies of the first song's file), with the
    // first cover, or with the packaged covers in turn when `ownCovers`.
    void growCatalogue(int count, bool ownCovers = false) {
        std::string json = "{\"song_list\":[";
        // Starts at the present count, so only the songs still lacking are written. A `count`
        // below the present size adds nothing and fails the assertion at the end.
        for (int i = songs_->getRecordCount(); i < count; ++i) {
            // The text ends in '[' only before the first entry, so commas stand between the
            // objects and not in front of them.
            json += (json.back() == '[' ? "" : ",");
            // For i = 30 this writes index 31 and id 530, and with `ownCovers` the cover 30 % 27 +
            // 1 = 4; the covers repeat after 27 songs.
            json += "{\"index\":" + std::to_string(i + 1) + ",\"id\":" + std::to_string(500 + i) +
                    ",\"midi\":\"songs/01_twinkle.mid\",\"nameEN\":\"Extra " + std::to_string(i) +
                    "\",\"nameCN\":\"x\",\"icon\":\"img/song_icon/cover_" +
                    std::to_string(ownCovers ? i % 27 + 1 : 1) +
                    ".png\",\"speed\":3.0,\"level\":1,\"starsGrade\":[3]}";
        }
        songs_->readSongs(json + "]}");
        ASSERT_EQ(songs_->getRecordCount(), count);
    }

    SongRecordManager* songs_ = nullptr;
};

TEST_F(HomeSceneTest, SceneIsBuiltWithMusicListAndTabs) {
    // Drops whatever was requested during set-up, so the music request found below comes from the
    // scene.
    takeSounds();
    HomeScene* home = show();
    const engine::Size win = engine::Director::instance().getWinSize();
    EXPECT_TRUE(GameData::getInstance()->getIsHomeSceneLoaded());
    std::vector<std::string> sounds = takeSounds();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "music music/home.mp3 loop=1"), sounds.end());

    puxUITableView* list = home->getSongList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getViewSize(), engine::Size(0.98f * win.width, 0.95f * win.height));
    EXPECT_EQ(list->getCellSize(), engine::Size(0.97f * win.width, 0.14f * win.height));
    EXPECT_EQ(list->getAnchorPoint(), Vec2(0.5f, 0.0f));
    EXPECT_EQ(list->getPosition(), Vec2(0.5f * win.width, 0));
    EXPECT_EQ(home->getListType(), 0);

    TabUiControl* tabs = home->getTabBar();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->getContentSize(), engine::Size(643, 123));
    EXPECT_EQ(tabs->getPosition(), Vec2(0.5f * win.width, 5));
    EXPECT_EQ(tabs->getLocalZOrder(), 2);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(tabs->getTab(i), nullptr);
        ASSERT_NE(tabs->getTab(i)->button, nullptr) << i;
    }

    // Two lights swinging from the top corners, behind the list.
    int lights = 0;
    // Each light turns 35 degrees in ten seconds and comes back in the next ten: from 15 to -20,
    // or from -15 to 20. The steps move both lights, so by the time the second one is read it has
    // made a full swing of 20 seconds and is at its start angle again.
    for (engine::Node* child : home->getChildren()) {
        if (child->getName() == "img/home_light.png") {
            ++lights;
            EXPECT_EQ(child->getLocalZOrder(), -1);
            EXPECT_FLOAT_EQ(child->getPositionY(), win.height);
            EXPECT_EQ(child->getNumberOfRunningActions(), 1u);
            const float start = child->getRotation();
            EXPECT_FLOAT_EQ(std::abs(start), 15.0f);
            step(10.0, 10);
            EXPECT_NEAR(child->getRotation(), start + (start > 0 ? -35.0f : 35.0f), 0.5f);
            step(10.0, 10);
            EXPECT_NEAR(child->getRotation(), start, 0.5f);
        }
    }
    EXPECT_EQ(lights, 2);
}

TEST_F(HomeSceneTest, FullListHasOneRowMoreThanSongsAndEndsWithTheCaption) {
    growCatalogue(40);
    HomeScene* home = show();
    EXPECT_EQ(home->getSongList()->cellCount, 41u);

    SongSelectItem* first = row(home, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getRecord(), songs_->getRecords()[0]);
    EXPECT_EQ(first->getTag(), 0);
    EXPECT_EQ(first->getAnchorPoint(), Vec2(0.5f, 1.0f));

    // The songs take rows 0 to 39, so row 40 is the one that holds the caption.
    scrollToRow(home, 40);
    home->getSongList()->refreshTable();
    engine::TableViewCell* end = cell(home, 40);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->getChildByName("song"), nullptr);
    engine::Node* content = end->getChildByName("content");
    ASSERT_NE(content, nullptr);
    ASSERT_EQ(content->getChildrenCount(), 1u);
    auto* caption = dynamic_cast<engine::Label*>(content->getChildren().front());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getString(), getLocalString("more_songs"));
    EXPECT_EQ(caption->getSystemFontName(), "Verdana");
    EXPECT_FLOAT_EQ(caption->getSystemFontSize(), 40);

    // Every shown song row carries its index as tag and its catalogue record.
    for (int i : table(home)->getUsedIndices()) {
        // The end row can be among the used ones and has no song item, so it is left out of the
        // check.
        if (i < 40) {
            ASSERT_NE(row(home, i), nullptr) << i;
            EXPECT_EQ(row(home, i)->getTag(), i);
            EXPECT_EQ(row(home, i)->getRecord(), songs_->getRecords()[i]);
        }
    }

    // Scrolling back reuses cells: the end row's content goes, song rows come back.
    scrollToRow(home, 0);
    // No index test is needed here: with row 0 at the top, the end row is far below the view.
    for (int i : table(home)->getUsedIndices()) {
        EXPECT_EQ(cell(home, i)->getChildByName("content"), nullptr) << i;
        ASSERT_NE(row(home, i), nullptr) << i;
        EXPECT_EQ(row(home, i)->getRecord(), songs_->getRecords()[i]);
    }
}

TEST_F(HomeSceneTest, TheCoversOfTheRowsNextToTheShownOnesLoadAheadOfTheScroll) {
    // Covers in turn, because with one cover shared by the added songs a single load would make
    // them all count as cached.
    growCatalogue(40, true);
    HomeScene* home = show();
    engine::TextureCache& textures = engine::TextureCache::instance();
    // Looks the cover up by its key without asking for a load, so the check itself does not put
    // anything into the cache.
    const auto cached = [&](int i) {
        return textures.getTextureForKey(songs_->getRecords()[i]->getIcon()) != nullptr;
    };
    // Waits in two stages: first for the loaders to finish, then for frames to bring the pending
    // count down to zero. At most 50 frames are run, and the last assertion reports a load that is
    // still pending instead of looping for ever.
    const auto settle = [&] {
        ASSERT_TRUE(textures.waitForLoaders(std::chrono::seconds(120)));
        for (int left = 50; left > 0 && textures.getPendingAsyncCount() > 0; --left)
            frames(1);
        ASSERT_EQ(textures.getPendingAsyncCount(), 0u);
    };
    // The bound fits the 40 songs. At the last step, top = 27, a view 0.95 * 1280 = 1216 high over
    // rows of 179.2 reaches into row 33, so last + 6 below is 39, the final record. A larger bound
    // needs a larger catalogue.
    for (int top = 0; top < 30; top += 3) {
        SCOPED_TRACE(top);
        scrollToRow(home, top);
        frames(1);
        settle();
        const auto used = table(home)->getUsedIndices();
        const std::vector<int> shown(used.begin(), used.end());
        ASSERT_FALSE(shown.empty());
        const int last = *std::max_element(shown.begin(), shown.end());
        // The next two rows' covers are in before they scroll in.
        for (const int next : {last + 1, last + 2})
            EXPECT_TRUE(cached(next)) << next;
        // Not the whole list's: a cover of no row near the view stays on disk.
        const int far = last + 6;
        // The far row may share its cover with a row that has been shown or loaded ahead, and then
        // finding it cached is right. Added song 39, for example, has cover 39 % 27 + 1 = 13, the
        // same as an added song 12 would. The search starts at row 0 because covers from earlier
        // steps may still be in the cache.
        bool seen = false;
        for (int i = 0; i <= last + 2; ++i)
            seen = seen || songs_->getRecords()[i]->getIcon() == songs_->getRecords()[far]->getIcon();
        if (!seen) {
            EXPECT_FALSE(cached(far)) << far;
        }
    }
}

TEST_F(HomeSceneTest, LikedListShowsLikedSongsInCatalogueOrderOrTheMessage) {
    // Sorted before the records are picked by position, so that positions in `all` match the order
    // in which the rows are expected.
    songs_->sortByIndex();
    SongRecord** all = songs_->getRecords();
    // Liked out of order on purpose: the rows have to come out as 1, 4, 9, which shows that the
    // catalogue decides the order and not the moment of liking.
    for (int i : {9, 1, 4}) {
        all[i]->setIsLiked(true);
    }
    HomeScene* home = show();
    tapTab(home, 1);
    EXPECT_EQ(home->getListType(), 1);
    EXPECT_EQ(home->getLikedCount(), 3);
    // Three liked songs and the end row.
    EXPECT_EQ(home->getSongList()->cellCount, 4u);
    EXPECT_EQ(row(home, 0)->getRecord(), all[1]);
    EXPECT_EQ(row(home, 1)->getRecord(), all[4]);
    EXPECT_EQ(row(home, 2)->getRecord(), all[9]);
    // The end row shows nothing: no song, and no caption on whatever content it holds.
    ASSERT_NE(cell(home, 3), nullptr);
    EXPECT_EQ(cell(home, 3)->getChildByName("song"), nullptr);
    if (engine::Node* content = cell(home, 3)->getChildByName("content")) {
        EXPECT_EQ(content->getChildrenCount(), 0u);
    }
    EXPECT_TRUE(alerts().empty());

    // Back to the full list: the recycled cells show the catalogue again.
    tapTab(home, 0);
    EXPECT_EQ(home->getSongList()->cellCount, static_cast<unsigned>(songs_->getRecordCount() + 1));
    EXPECT_EQ(row(home, 1)->getRecord(), all[1]);
    EXPECT_EQ(row(home, 3)->getRecord(), all[3]);

    // The full list is on show while the likes are taken back, so the next tap on the liked tab
    // has to find the change by itself.
    for (int i : {9, 1, 4}) {
        all[i]->setIsLiked(false);
    }
    tapTab(home, 1);
    tapTab(home, 1);  // again while shown: reloaded, the message again
    // With no liked song only the end row is left.
    EXPECT_EQ(home->getSongList()->cellCount, 1u);
    // Reading the alerts does not clear them, and none had been shown up to the check above, so
    // two texts stand for the two taps.
    EXPECT_EQ(alerts(), (std::vector<std::string>(2, getLocalString("no_song_marked"))));
}

TEST_F(HomeSceneTest, BackKeyClosesTheMenuOrEndsTheApplication) {
    HomeScene* home = show();
    tapTab(home, 2);
    engine::Node* menu = home->getChildByName("menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getLocalZOrder(), 500);
    // The third tab only opens the menu; the list behind it keeps its type.
    EXPECT_EQ(home->getListType(), 0);

    pressKey(engine::KeyCode::Back);
    // The result is looked at one frame after the key, which gives the closing time to take
    // effect. The same is done for the second press below.
    frames(1);
    EXPECT_EQ(home->getChildByName("menu"), nullptr);
    EXPECT_FALSE(engine::Director::instance().hasEnded());
    EXPECT_EQ(engine::Director::instance().getRunningScene(), home);

    pressKey(engine::KeyCode::Back);
    frames(1);
    EXPECT_TRUE(engine::Director::instance().hasEnded());
}

TEST_F(HomeSceneTest, PreviewOfAThenBLeavesOnlyBAnimatedAndASecondTapStopsIt) {
    songs_->sortByIndex();
    HomeScene* home = show();
    SongSelectItem* a = row(home, 0);
    SongSelectItem* b = row(home, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    tap(centreOf(a->getListenButton()));
    step(0.1);
    EXPECT_TRUE(player()->getIsSongPlaying());
    // The catalogue remembers the preview by song id and not by row, so the check goes through the
    // row's record.
    EXPECT_EQ(songs_->getListeningSongId(), a->getRecord()->getID());
    EXPECT_TRUE(animates(a));
    EXPECT_FALSE(animates(b));

    tap(centreOf(b->getListenButton()));
    step(0.1);
    EXPECT_TRUE(player()->getIsSongPlaying());
    EXPECT_EQ(songs_->getListeningSongId(), b->getRecord()->getID());
    EXPECT_FALSE(animates(a));
    EXPECT_TRUE(animates(b));
    // Having no running action is not enough: an animation stopped halfway would leave whichever
    // picture it had reached, so the frame of the stopped row is checked too.
    EXPECT_TRUE(showsFrame(a->getListenButton(), "song/listen_1.png"));

    tap(centreOf(b->getListenButton()));
    step(0.1);
    EXPECT_FALSE(player()->getIsSongPlaying());
    EXPECT_FALSE(animates(a));
    EXPECT_FALSE(animates(b));
}

TEST_F(HomeSceneTest, MusicPausesForPreviewsAndWhileCoveredAndFollowsPauseOnlyWhenActive) {
    HomeScene* home = show();
    engine::NotificationCenter& centre = engine::Director::instance().getNotificationCenter();
    // Takes the pending requests, drops the effects and keeps the first two words of the rest.
    // "music music/home.mp3 loop=1" is cut at the second blank to "music music/home.mp3". In
    // "pause" the inner find gives npos, npos + 1 wraps to 0, the outer find gives npos again, and
    // the whole word is kept.
    auto musicEvents = [this] {
        std::vector<std::string> out;
        for (const std::string& s : takeSounds()) {
            if (s.rfind("effect", 0) != 0) {
                out.push_back(s.substr(0, s.find(' ', s.find(' ') + 1)));
            }
        }
        return out;
    };
    // Called only to throw away the requests made while the scene was starting.
    musicEvents();
    centre.postNotification("pause");
    centre.postNotification("resume");
    EXPECT_EQ(musicEvents(), (std::vector<std::string>{"pause", "resume"}));

    // No "resume" is posted after this, so the music is already paused when the scene gets
    // covered.
    centre.postNotification("listen");
    EXPECT_EQ(musicEvents(), (std::vector<std::string>{"pause"}));

    // Covered by another scene: paused, the preview stopped, and "resume" leaves the music alone.
    engine::Director::instance().pushScene(engine::Scene::create());
    frames(1);
    EXPECT_FALSE(home->getIsActive());
    // Being covered may lead to several requests; only the last one, which decides the state of
    // the music, is fixed here.
    std::vector<std::string> covered = musicEvents();
    EXPECT_FALSE(covered.empty());
    EXPECT_EQ(covered.back(), "pause");
    centre.postNotification("resume");
    EXPECT_TRUE(musicEvents().empty());
    engine::Director::instance().popScene();
    frames(1);
    EXPECT_TRUE(home->getIsActive());
    std::vector<std::string> back = musicEvents();
    // Asserted and not just expected, because front() must not be called on an empty vector.
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front(), "resume");
}

TEST_F(HomeSceneTest, PlayButtonStartsTheSongUnlessTheListIsBeingDragged) {
    growCatalogue(40);
    HomeScene* home = show();
    engine::Director& director = engine::Director::instance();

    // A finger drags the list; another presses a play button: refused.
    const Vec2 dragAt(360, 300);
    // Touch 1 stays down through the tap below, which uses touch 2, so the list still counts as
    // dragged when the button is released.
    touchBegan(1, dragAt);
    touchMoved(1, dragAt + Vec2(0, 60));
    ASSERT_TRUE(table(home)->isTouchMoved());
    SongSelectItem* pressed = row(home, 1);
    ASSERT_NE(pressed, nullptr);
    tap(centreOf(pressed->getPlayButton()), 2);
    step(0.1);
    EXPECT_EQ(director.getRunningScene(), home);

    // Rows made for recycled cells refuse it too.
    touchEnded(1, dragAt + Vec2(0, 60));
    // Gives the list time to come to rest after the finger lifts; movement still under way could
    // change the offset that is set next.
    step(3.0);
    scrollToRow(home, 20);
    // Looks for a used song row from 10 on. The view holds about seven rows, so such a row was not
    // on screen at the start. If none is found the value stays -1 and the assertion stops the test
    // before it is used as an index.
    int recycled = -1;
    for (int i : table(home)->getUsedIndices()) {
        if (i < 40 && row(home, i) && row(home, i)->getTag() == i && i >= 10) {
            recycled = i;
            break;
        }
    }
    ASSERT_GE(recycled, 0);
    touchBegan(1, dragAt);
    touchMoved(1, dragAt + Vec2(0, 60));
    tap(centreOf(row(home, recycled)->getPlayButton()), 2);
    step(0.1);
    EXPECT_EQ(director.getRunningScene(), home);
    touchEnded(1, dragAt + Vec2(0, 60));
    step(3.0);

    // Without a drag the song loads and its game scene goes on top with the record.
    int shown = table(home)->getUsedIndices()[1];
    SongSelectItem* chosen = row(home, shown);
    ASSERT_NE(chosen, nullptr);
    // Emptied so that clickCount(), which reads the requests without taking them, counts only this
    // tap.
    takeSounds();
    tap(centreOf(chosen->getPlayButton()));
    step(0.1);
    auto* game = dynamic_cast<GameScene*>(director.getRunningScene());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getSongRecord(), chosen->getRecord());
    EXPECT_EQ(songs_->getCurSongID(), chosen->getRecord()->getID());
    EXPECT_GE(clickCount(), 1);
}

// A song whose file is missing, does not parse or offers no tile is not started: the player is told on
// the home scene in their language, the reason is logged, and the list stays.
TEST_F(HomeSceneTest, ASongThatCannotBePlayedIsToldAndTheListStays) {
    namespace smf = hqtest::smf;
    // Returns the full path, which goes into the "midi" field of the catalogue, so the song is
    // looked for in the test's own folder.
    auto write = [&](const std::string& name, const smf::Bytes& bytes) {
        const std::filesystem::path path = tempDir() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    };
    // A piano piece: it parses, but no track is a string track, so there is no melody to make tiles of.
    smf::Track piano;
    // Times count from the event before: each note lasts 480 ticks, and the second starts where
    // the first ends.
    piano.tempo(0, 500000).program(0, 0, 0).on(0, 0, 60).off(480, 0, 60).on(0, 0, 64).off(480, 0, 64).end();
    // Three different failures: a file that was never written, a header that announces 6 bytes of
    // data and holds 2, and the piano piece. Entry i gets the id 700 + i, by which its log line is
    // found below.
    const std::string files[] = {
        (tempDir() / "missing.mid").string(),
        write("broken.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}),
        write("piano.mid", smf::file(1, 480, {piano})),
    };
    const int first = songs_->getRecordCount();
    std::string json = "{\"song_list\":[";
    for (int i = 0; i < 3; ++i) {
        json += std::string(i ? "," : "") + "{\"index\":" + std::to_string(first + i + 1) +
                ",\"id\":" + std::to_string(700 + i) + ",\"midi\":\"" + files[i] +
                "\",\"nameEN\":\"Bad\",\"nameCN\":\"x\",\"icon\":\"img/song_icon/cover_1.png\",\"speed\":3.0,"
                "\"level\":1,\"starsGrade\":[3]}";
    }
    songs_->readSongs(json + "]}");
    ASSERT_EQ(songs_->getRecordCount(), first + 3);

    HomeScene* home = show();
    // The added songs come last, in rows first to first + 2, and have to be scrolled into view
    // before row() can find them.
    scrollToRow(home, first);
    frames(1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i]);
        SongSelectItem* bad = row(home, first + i);
        ASSERT_NE(bad, nullptr);
        tap(centreOf(bad->getPlayButton()));
        step(0.1);
        EXPECT_EQ(engine::Director::instance().getRunningScene(), home);
        // Alerts add up over the loop, so after song i there are i + 1 of them: one for each
        // refused tap.
        EXPECT_EQ(alerts().size(), static_cast<size_t>(i + 1));
        EXPECT_TRUE(logContains("Song " + std::to_string(700 + i) + " cannot be played"));
    }
    EXPECT_EQ(alerts(), std::vector<std::string>(3, getLocalString("song_load_failed")));
    // The text has to differ from its key; otherwise the comparison above could pass with the bare
    // key on both sides.
    EXPECT_STRNE(getLocalString("song_load_failed"), "song_load_failed");
}

TEST_F(HomeSceneTest, ReturningFromAGameRefreshesStarsAndHeartsWithoutReloading) {
    songs_->sortByIndex();
    HomeScene* home = show();
    SongSelectItem* first = row(home, 0);
    ASSERT_NE(first, nullptr);
    // Cell, row and used indices are remembered so that the comparisons after the return can show
    // that the same objects are still in place and the table was not rebuilt.
    engine::TableViewCell* firstCell = cell(home, 0);
    const std::vector<int> shownBefore = table(home)->getUsedIndices();
    SongRecord* record = first->getRecord();
    // Known starting values, so the four stars and the heart seen later can only come from the
    // changes made while the scene was covered.
    record->setBestStars(0);
    record->setIsLiked(false);

    engine::Director::instance().pushScene(engine::Scene::create());
    frames(1);
    record->setBestStars(4);
    record->setIsLiked(true);
    engine::Director::instance().popScene();
    frames(1);

    EXPECT_EQ(cell(home, 0), firstCell);
    EXPECT_EQ(row(home, 0), first);
    EXPECT_EQ(table(home)->getUsedIndices(), shownBefore);
    // Fetched from the holder only now, so the check works whether the refresh changes the old
    // stars view or puts in a new one.
    auto* stars = dynamic_cast<StarsView*>(first->getStarsHolder()->getChildren().front());
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->getStarsCount(), 4);
    EXPECT_TRUE(showsFrame(first->getLikeButton(), "song/like_enable.png"));
}

}  // namespace

// The songs folder: the home scene appears at once, its list fills in after the packaged songs when the
// scan ends, skipped files are told once, and a file added while the game runs comes in the next time the
// scene is shown.
class HomeOwnSongsTest : public HomeSceneTest {
  protected:
    // The folder has to exist already: a file stream does not create directories, and a failed
    // open would write nothing without any error here.
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(folder() / name, std::ios::binary) << bytes;
    }
    std::filesystem::path folder() { return tempDir() / "songs"; }
    std::string packagedSong() {
        // Read in binary, as put() writes, so that no newline conversion changes the MIDI data.
        std::ifstream in(std::filesystem::path(HQ_PACKAGE_DIR) / "songs/05_row.mid", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool scanned() {
        // Waits for the background work first and then runs on until the folder no longer reports
        // a scan. Gives false if that does not happen, so callers assert on it.
        OwnSongsFolder::instance().join();
        return runUntil([] { return !OwnSongsFolder::instance().isScanning(); });
    }
};

TEST_F(HomeOwnSongsTest, OwnSongsFillInAfterThePackagedOnesAndSkippedFilesAreToldOnce) {
    std::filesystem::create_directories(folder());
    // Set before the scene is created, so that the scan it starts looks here.
    OwnSongsFolder::instance().setDirectory(folder().string());
    put("mine.mid", packagedSong());
    put("broken.mid", "MThd");
    const int packaged = songs_->getRecordCount();
    HomeScene* home = show();
    EXPECT_EQ(home->getSongList()->cellCount,
              static_cast<unsigned>(packaged + 1));  // not waiting for the scan
    ASSERT_TRUE(scanned());
    // The packaged songs, the one own song that could be read, and the end row; the broken file
    // gets no row.
    EXPECT_EQ(home->getSongList()->cellCount, static_cast<unsigned>(packaged + 2));
    SongRecord* mine = songs_->getRecords()[packaged];
    EXPECT_TRUE(SongRecordManager::isOwnSongId(mine->getID()));
    // The title does not come from the file name, which is mine.mid.
    EXPECT_EQ(mine->getDisplayName(), "Row, Row, Row Your Boat");
    std::vector<std::string> told = alerts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("broken.mid (not a MIDI file)"), std::string::npos) << told[0];

    // Shown again with a new file: it comes in; the skipped file is not told again.
    put("second.midi", packagedSong() + "x");  // other bytes, same music
    // Another scene runs in between, so the home scene is really left before it is shown again.
    runScene(engine::Scene::create());
    frames(2);
    runScene(show());
    ASSERT_TRUE(scanned());
    // The first own song is found by this scan too and must not be added twice: only mine.mid and
    // second.midi come on top of the packaged ones.
    EXPECT_EQ(songs_->getRecordCount(), packaged + 2);
    EXPECT_EQ(alerts().size(), 1u);
}
