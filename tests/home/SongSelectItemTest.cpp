/*
 * Builds rows of the song list in a headless scene and checks what they show, how they answer
 * touches and what they store. The fixture starts a scene and takes the song record manager; a
 * test then edits records, passes them to make() and reads the row's parts back. A row shows its
 * record as it stood when the row was built or last given to updateView(), so the tests set fields
 * before either call. Playback and saved results go through shared singletons and the settings,
 * which is why some tests stop the song or restart the game in between.
 */
#include "home/SongSelectItem.h"

#include <algorithm>
#include <set>
#include <vector>

#include "HomeFixture.h"
#include "engine/Director.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/LabelAtlas.h"
#include "engine/NotificationCenter.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "game/StarsView.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "guilib/Classes/gui/MySprite.h"
#include "home/LikeButton.h"
#include "midi/MidiSongsManager.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"

using engine::Vec2;

namespace {

class SongSelectItemTest : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        loadSheets();
        scene_ = engine::Scene::create();
        runScene(scene_);
        songs_ = CSingleton<SongRecordManager>::getInstance();
        // Each test begins with the manager in index order, whatever order it held before.
        songs_->sortByIndex();
    }
    // Rows built in the same test all land on the same spot, so the tests that tap a button build
    // only one. The row has to be in the running scene before it can be touched.
    SongSelectItem* make(SongRecord* record, SongSelectItem::CheckCallback check = {}) {
        SongSelectItem* row = SongSelectItem::create(record, std::move(check));
        EXPECT_NE(row, nullptr);
        row->setPosition(360, 640);
        scene_->addChild(row);
        return row;
    }
    // Gives null unless the holder has exactly one child. After updateView() this also proves that
    // the old stars were removed and not merely covered by the new ones.
    StarsView* starsOf(SongSelectItem* row) {
        const auto& children = row->getStarsHolder()->getChildren();
        return children.size() == 1 ? dynamic_cast<StarsView*>(children.front()) : nullptr;
    }

    engine::Scene* scene_ = nullptr;
    SongRecordManager* songs_ = nullptr;
};

TEST_F(SongSelectItemTest, RowShowsTheRecordWithItsPartsInPlace) {
    SongRecord* song = record(0);
    ASSERT_NE(song, nullptr);
    // The title joins the index and the display name: 7 and "Canon" give "7. Canon". Both are set
    // here because the row reads them while it is being built.
    song->setIndex(7);
    song->setDisplayName("Canon");
    song->setBestStars(5);
    song->setIsLiked(true);
    SongSelectItem* row = make(song);

    EXPECT_EQ(row->getRecord(), song);
    EXPECT_TRUE(showsFrame(row, "song/item_bg_bottom.png"));
    const engine::Size size = row->getContentSize();
    const float w = size.width, h = size.height;
    ASSERT_NE(row->getTitle(), nullptr);
    EXPECT_EQ(row->getTitle()->getString(), "7. Canon");
    EXPECT_EQ(row->getTitle()->getSystemFontName(), "Verdana");
    EXPECT_FLOAT_EQ(row->getTitle()->getSystemFontSize(), 33);
    EXPECT_EQ(row->getTitle()->getAnchorPoint(), Vec2(0, 0.5f));
    EXPECT_NEAR(row->getTitle()->getPositionX(), 0.033f * w, 1e-3);
    EXPECT_NEAR(row->getTitle()->getPositionY(), 0.7f * h, 1e-3);
    ASSERT_NE(row->getLevelNumber(), nullptr);
    EXPECT_EQ(row->getLevelNumber()->getString(), std::to_string(song->getLevel()));
    EXPECT_TRUE(showsFrame(row->getLevelNumber()->getParent(), "song/lv.png"));

    // Anchored at its top middle and placed at y = h, the cover hangs from the upper edge of the
    // row.
    EXPECT_EQ(row->getIcon()->getAnchorPoint(), Vec2(0.5f, 1.0f));
    EXPECT_EQ(row->getIcon()->getPosition(), Vec2(0.5f * w, h));
    EXPECT_GT(row->getIcon()->getContentSize().width, 0.0f);  // the cover image loaded

    // The positions are fractions of the row's size. All four parts are anchored at their centres,
    // so each fraction says where the middle of the part lies.
    const struct {
        engine::Node* node;
        float x, y;
    } placed[] = {{row->getLikeButton(), 0.9f, 0.7f},
                  {row->getStarsHolder(), 0.32f, 0.23f},
                  {row->getPlayButton(), 0.816f, 0.23f},
                  {row->getListenButton(), 0.63f, 0.23f}};
    for (const auto& p : placed) {
        ASSERT_NE(p.node, nullptr);
        EXPECT_NEAR(p.node->getPositionX(), p.x * w, 1e-3);
        EXPECT_NEAR(p.node->getPositionY(), p.y * h, 1e-3);
        EXPECT_EQ(p.node->getAnchorPoint(), Vec2(0.5f, 0.5f));
    }
    EXPECT_TRUE(showsFrame(row->getLikeButton(), "song/like_enable.png"));
    EXPECT_TRUE(showsFrame(row->getListenButton(), "song/listen_1.png"));
    // A width of 0.29 centred on 0.32 makes the holder span 0.175 to 0.465 of the row, which
    // leaves room before the listen button centred on 0.63.
    EXPECT_EQ(row->getStarsHolder()->getContentSize(), engine::Size(0.29f * w, 2 * h));
    StarsView* stars = starsOf(row);
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->getStarsCount(), 5);
    EXPECT_EQ(stars->getCrownIconStr(), "song/crown_enable.png");
    EXPECT_NE(stars->getIcon(0), nullptr);  // built at once, without the pop-in
}

TEST_F(SongSelectItemTest, LongTitlesShrinkToStayClearOfTheHeart) {
    SongRecord* song = record(0);
    song->setDisplayName("Canon");
    SongSelectItem* row = make(song);
    EXPECT_FLOAT_EQ(row->getTitle()->getScale(), 1.0f);

    SongRecord* other = record(1);
    other->setDisplayName("In the Hall of the Mountain King, with a Very Long Subtitle");
    row->updateView(other);
    engine::Label* title = row->getTitle();
    EXPECT_LT(title->getScale(), 1.0f);
    // The title is anchored at its left edge, so its right edge is the position plus the whole
    // scaled width. The heart is anchored at its centre, so only half its width is taken off.
    const float titleRight = title->getPositionX() + title->getContentSize().width * title->getScale();
    const float heartLeft =
        row->getLikeButton()->getPositionX() - row->getLikeButton()->getContentSize().width / 2;
    EXPECT_LE(titleRight, heartLeft);

    // Going back to the short name must bring back the full scale. A row that only ever shrank its
    // title would keep the small size after being reused.
    row->updateView(song);
    EXPECT_FLOAT_EQ(row->getTitle()->getScale(), 1.0f);
}

TEST_F(SongSelectItemTest, TheBestScoreShowsAfterARestartBetweenTheStarsAndTheListenButton) {
    SongRecord* song = record(0);
    ASSERT_NE(song, nullptr);
    // The id is what finds the same song again after the restart; the record pointer taken here is
    // not used beyond it.
    const int id = song->getID();
    SongSelectItem* fresh = make(song);
    EXPECT_EQ(fresh->getBestScoreLabel(), nullptr);  // never played: nothing shows

    // A two-digit and a nine-digit score test both ends of the fitting. The second is the higher,
    // so it is a new best as well.
    for (int best : {87, 123456789}) {
        SCOPED_TRACE(best);
        CSingleton<SongRecordManager>::getInstance()->saveBestResult(id, best, 2);
        // The sheets, the scene and the record are all fetched anew after the restart, so the
        // score on the label has to come from what was stored, not from an object still in memory.
        restart();
        loadSheets();
        scene_ = engine::Scene::create();
        runScene(scene_);
        SongRecord* again = CSingleton<SongRecordManager>::getInstance()->getRecord(id);
        ASSERT_NE(again, nullptr);
        SongSelectItem* row = make(again);
        engine::Label* label = row->getBestScoreLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->getString(),
                  getLocalStringWith("row_best_score", {{"score", std::to_string(best)}}));
        // The comparison above takes both sides from the same text table and would pass even if
        // the text lost its number. This one looks for the number itself on a line of its own,
        // such as "\n87".
        EXPECT_NE(label->getString().find("\n" + std::to_string(best)), std::string::npos);
        // Within the gap, whatever the number's length.
        const float half = 0.5f * label->getContentSize().width * label->getScaleX();
        StarsView* stars = starsOf(row);
        ASSERT_NE(stars, nullptr);
        // The edge is measured from the stars themselves, taken as centred on the holder, and not
        // from the holder's wider layout box.
        const float starsRight = row->getStarsHolder()->getPositionX() + 0.5f * stars->getContentSize().width;
        const float listenLeft =
            row->getListenButton()->getPositionX() - 0.5f * row->getListenButton()->getContentSize().width;
        EXPECT_GE(label->getPositionX() - half, starsRight);
        EXPECT_LE(label->getPositionX() + half, listenLeft);
        // The buttons are centred at 0.23 of the row's height. A label centred on that line stays
        // above the bottom edge as long as half its height is no more than that.
        EXPECT_LE(0.5f * label->getContentSize().height * label->getScaleY(),
                  0.23f * row->getContentSize().height);
    }
    // A row reused for a song never played hides the label.
    SongSelectItem* row = make(record(0));
    // The first record has a stored score by now, so its row has built the label. Switching to an
    // unplayed song keeps the label and hides it, whereas a row built for an unplayed song has
    // none at all.
    row->updateView(record(1));
    ASSERT_NE(row->getBestScoreLabel(), nullptr);
    EXPECT_FALSE(row->getBestScoreLabel()->isVisible());
}

// The cover's motif keeps beside the title, so the white title reads on every row: under the title (as
// the row lays it out, in either language) the picture stays dim.
TEST_F(SongSelectItemTest, EveryCoverStaysDimUnderItsTitle) {
    // Without this guard an empty record list would let the loop below pass without looking at a
    // single cover.
    ASSERT_GT(songs_->getRecordCount(), 20);
    for (int i = 0; i < songs_->getRecordCount(); ++i) {
        SongRecord* song = songs_->getRecords()[i];
        engine::Image cover;
        if (!engine::loadImage(song->getIcon(), cover)) {
            continue;  // a player's own song shows no packaged cover
        }
        SCOPED_TRACE(song->getIcon());
        SongSelectItem* row = make(song);
        engine::Label* title = row->getTitle();
        const engine::Size size = row->getContentSize();
        // Title positions are used directly as pixel positions below. That holds only while the
        // cover is exactly as wide as the row.
        ASSERT_EQ(cover.width, static_cast<int>(size.width));
        const int left = static_cast<int>(title->getPositionX());
        const int right =
            static_cast<int>(title->getPositionX() + title->getContentSize().width * title->getScaleX());
        // The band reaches 20 above and below the middle of the title. With a cover 200 high and a
        // title at y = 140, it runs from image row 40 down to row 80.
        const int top =
            cover.height - static_cast<int>(title->getPositionY() + 20);  // image rows run downwards
        const int bottom = cover.height - static_cast<int>(title->getPositionY() - 20);
        int brightest = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                // Pixels lie row after row with four bytes each, so the pixel number is multiplied
                // by 4 to reach its red byte.
                const uint8_t* p = &cover.rgba[(static_cast<size_t>(y) * cover.width + x) * 4];
                // Brightness as a weighted sum of red, green and blue in whole numbers. The
                // weights add up to 1000, so white gives 255, while pure green gives 149 and just
                // passes.
                brightest = std::max(brightest, (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
            }
        }
        // The limit is on the brightest single pixel, not on the average, so one light speck under
        // the title is enough to fail.
        EXPECT_LT(brightest, 150);
        // Removed at once, so that rows do not pile up in the scene while the loop goes through
        // the whole list.
        row->removeFromParent();
    }
}

TEST_F(SongSelectItemTest, HeartTogglesSavesAndClicksOnlyWhenLiking) {
    SongRecord* song = record(2);
    song->setIsLiked(false);
    SongSelectItem* row = make(song);
    LikeButton* heart = row->getLikeButton();
    const std::string key = "song_record_" + std::to_string(song->getID());
    // Forgets the sounds made so far, so that the next count covers only the tap that follows.
    takeSounds();

    tap(centreOf(heart));
    EXPECT_TRUE(heart->getIsLike());
    EXPECT_TRUE(showsFrame(heart, "song/like_enable.png"));
    EXPECT_TRUE(song->getIsLiked());
    // Copied before the second tap, because that tap writes to the same key.
    const std::string liked = engine::Settings::instance().getString(key);
    EXPECT_EQ(clickCount(), 1);

    takeSounds();
    tap(centreOf(heart));
    EXPECT_FALSE(heart->getIsLike());
    EXPECT_TRUE(showsFrame(heart, "song/like_disable.png"));
    EXPECT_FALSE(song->getIsLiked());
    EXPECT_EQ(clickCount(), 0);
    const std::string unliked = engine::Settings::instance().getString(key);

    // The stored record differs only in the favourite mark.
    SongRecord probe;
    // One probe takes both strings in turn. The second has to clear a mark that is already set,
    // which a record fresh from its constructor could not show.
    SongRecordManager::applySavedRecord(&probe, liked);
    EXPECT_TRUE(probe.getIsLiked());
    SongRecordManager::applySavedRecord(&probe, unliked);
    EXPECT_FALSE(probe.getIsLiked());
}

TEST_F(SongSelectItemTest, SlidingOffTheHeartChangesNothing) {
    SongRecord* song = record(1);
    song->setIsLiked(false);
    SongSelectItem* row = make(song);
    LikeButton* heart = row->getLikeButton();
    const Vec2 at = centreOf(heart);
    takeSounds();

    touchBegan(0, at);
    // Sliding 200 to the right takes the finger off the heart, and that alone cancels the touch.
    touchMoved(0, at + Vec2(200, 0));
    touchMoved(0, at);  // back in before lifting: still cancelled
    touchEnded(0, at);
    EXPECT_FALSE(heart->getIsLike());
    EXPECT_TRUE(showsFrame(heart, "song/like_disable.png"));
    EXPECT_FALSE(song->getIsLiked());
    EXPECT_EQ(clickCount(), 0);

    // A hidden heart takes no touch.
    heart->setVisible(false);
    tap(at);
    EXPECT_FALSE(heart->getIsLike());
}

TEST_F(SongSelectItemTest, ListenButtonAnimatesWhileItsSongIsPreviewed) {
    SongSelectItem* row = make(record(0));
    SongSelectItem* other = make(record(1));
    // Both rows listen for the same notification, so each has to compare the playing song with its
    // own record before it moves.
    row->addListenNotification();
    other->addListenNotification();
    MySprite* listen = row->getListenButton();

    ASSERT_EQ(songs_->loadSongMIDI(record(0)->getID()), 1);
    CSingleton<MidiSongsManager>::getInstance()->playSong();
    // Starting the song is not enough for the row: it looks at the player when "listen" is posted,
    // so the test posts it here. Stopping posts it by itself.
    engine::Director::instance().getNotificationCenter().postNotification("listen");

    // Frame 2 for the first 0.3 s, then 1, then 2 again (the animation starts on its first frame).
    std::vector<bool> second;
    // Each pass lasts 0.3 s and looks in its middle, at 0.15, 0.45, 0.75 and 1.05 s. That keeps
    // the checks away from the moments when the frame changes.
    for (int i = 0; i < 4; ++i) {
        step(0.15);
        second.push_back(showsFrame(listen, "song/listen_2.png"));
        EXPECT_TRUE(second.back() || showsFrame(listen, "song/listen_1.png"));
        step(0.15);
    }
    // Only the alternation is checked: the first and third looks agree and the second differs.
    // Which frame comes first is left open.
    EXPECT_NE(second[0], second[1]);
    EXPECT_NE(second[1], second[2]);
    EXPECT_EQ(second[0], second[2]);
    EXPECT_EQ(other->getListenButton()->getNumberOfRunningActions(), 0u);

    CSingleton<MidiSongsManager>::getInstance()->stopSong();  // posts "listen"
    EXPECT_TRUE(showsFrame(listen, "song/listen_1.png"));
    // Another second passes to show that no leftover action turns the frame again.
    step(1.0);
    EXPECT_TRUE(showsFrame(listen, "song/listen_1.png"));
    EXPECT_EQ(listen->getNumberOfRunningActions(), 0u);
}

TEST_F(SongSelectItemTest, RowThatDoesNotObserveListenStandsStill) {
    SongSelectItem* row = make(record(0));
    ASSERT_EQ(songs_->loadSongMIDI(record(0)->getID()), 1);
    CSingleton<MidiSongsManager>::getInstance()->playSong();
    engine::Director::instance().getNotificationCenter().postNotification("listen");
    step(0.5);
    EXPECT_EQ(row->getListenButton()->getNumberOfRunningActions(), 0u);
    // The player is shared, so the song is stopped before the test ends.
    CSingleton<MidiSongsManager>::getInstance()->stopSong();
}

TEST_F(SongSelectItemTest, ButtonsReportTheRowAndRecordAndUpdateViewNullSilencesThem) {
    SongRecord* song = record(3);
    // The check captures this flag by reference, so changing it later changes the answer of a row
    // that is already built.
    bool allow = false;
    SongSelectItem* row = make(song, [&](engine::Ref*) { return allow; });
    std::vector<std::pair<SongSelectItem*, SongRecord*>> selected, listened;
    row->setSongSelectCallback([&](SongSelectItem* r, SongRecord* rec) { selected.emplace_back(r, rec); });
    row->setSongListenCallback([&](SongSelectItem* r, SongRecord* rec) { listened.emplace_back(r, rec); });

    tap(centreOf(row->getPlayButton()));  // refused by the check
    // A little time passes before the lists are read, so a callback put off to a later frame would
    // be counted too.
    step(0.1);
    EXPECT_TRUE(selected.empty());
    allow = true;
    tap(centreOf(row->getPlayButton()));
    tap(centreOf(row->getListenButton()));
    step(0.1);
    // Comparing whole lists catches a callback that fires twice as well as one with the wrong row
    // or record.
    EXPECT_EQ(selected, (std::vector<std::pair<SongSelectItem*, SongRecord*>>{{row, song}}));
    EXPECT_EQ(listened, (std::vector<std::pair<SongSelectItem*, SongRecord*>>{{row, song}}));

    const std::string title = row->getTitle()->getString();
    // A null record takes away what the buttons act on but leaves the last picture: title and
    // stars stay as they were. The callbacks are still set, so the silence below comes from the
    // missing record.
    row->updateView(nullptr);
    EXPECT_EQ(row->getRecord(), nullptr);
    EXPECT_EQ(row->getTitle()->getString(), title);
    EXPECT_NE(starsOf(row), nullptr);
    tap(centreOf(row->getPlayButton()));
    tap(centreOf(row->getListenButton()));
    tap(centreOf(row->getLikeButton()));  // toggles the picture but has no record to save
    step(0.1);
    EXPECT_EQ(selected.size(), 1u);
    EXPECT_EQ(listened.size(), 1u);
}

TEST_F(SongSelectItemTest, UpdateViewRepaintsForAnotherRecord) {
    SongRecord* first = record(0);
    SongRecord* second = record(5);
    first->setIsLiked(false);
    second->setIsLiked(true);
    second->setBestStars(2);
    SongSelectItem* row = make(first);
    // Kept only to compare addresses. The sprite is replaced by updateView(), so this pointer is
    // not followed afterwards.
    engine::Sprite* sparkle = row->getSparkle();
    const engine::Size iconSize = row->getIcon()->getContentSize();

    row->updateView(second);
    EXPECT_EQ(row->getRecord(), second);
    EXPECT_EQ(row->getTitle()->getString(),
              std::to_string(second->getIndex()) + ". " + second->getDisplayName());
    EXPECT_EQ(row->getLevelNumber()->getString(), std::to_string(second->getLevel()));
    EXPECT_TRUE(showsFrame(row->getLikeButton(), "song/like_enable.png"));
    ASSERT_NE(starsOf(row), nullptr);
    EXPECT_EQ(starsOf(row)->getStarsCount(), 2);
    EXPECT_EQ(row->getIcon()->getContentSize(), iconSize);
    // A new sparkle cycle replaced the old sprite.
    EXPECT_NE(row->getSparkle(), nullptr);
    EXPECT_NE(row->getSparkle(), sparkle);
    int sparkles = 0;
    for (engine::Node* child : row->getChildren()) {
        // A match adds 1 and anything else adds 0. A total of one shows that the old sprite left
        // the row when the new one came.
        sparkles += child->getName() == "side_sparkling.png";
    }
    EXPECT_EQ(sparkles, 1);
}

TEST_F(SongSelectItemTest, SparkleWaitsOneToTwentySecondsAndOneShowsAtATime) {
    // A fixed seed repeats the same waits and edges on each run, so the counts at the end do not
    // depend on luck.
    engine::seedRandom(12345);
    SongSelectItem* row = make(record(0));
    std::set<int> edges;
    int cycles = 0;
    engine::Sprite* current = row->getSparkle();
    double createdAt = now();
    bool shown = false;
    // 4000 passes of 0.1 s make 400 s, which leaves 20 s for each of the twenty cycles asked for
    // below.
    for (int i = 0; i < 10 * 400; ++i) {
        step(0.1, 10);
        int sparkles = 0;
        for (engine::Node* child : row->getChildren()) {
            sparkles += child->getName() == "side_sparkling.png";
        }
        ASSERT_EQ(sparkles, 1);
        // A changed pointer marks the start of a new cycle. The sprite that went must have been
        // visible at some time, or the cycle was cut short.
        if (row->getSparkle() != current) {
            EXPECT_TRUE(shown);
            current = row->getSparkle();
            createdAt = now();
            shown = false;
            ++cycles;
            edges.insert(row->getSparkleEdge());
        }
        // The wait ends when the opacity first rises above zero, and the flag makes sure it is
        // measured once for each sprite.
        if (!shown && current->getOpacity() > 0) {
            shown = true;
            const double wait = now() - createdAt;
            EXPECT_GE(wait, 1.0);
            // The sprite is looked at only every 0.1 s, so its appearance can be noticed late; the
            // extra 0.2 allows for that.
            EXPECT_LE(wait, 20.2);
        }
    }
    EXPECT_GE(cycles, 20);
    // The set drops repeats, so a size of four means that four different edges came up.
    EXPECT_EQ(edges.size(), 4u);
}

}  // namespace
