/*
 * Drives a 200-point-square table over a list that by default has 100 cells of 50 points, and
 * checks which cells it requests, shows, recycles and reports as tapped. Source serves as both
 * data source and delegate and records the calls, so a test reloads, scrolls or touches, steps
 * frames where motion takes time, then compares those records with the table's own state.
 * Distances are counted from the top of the list, where the content offset is at its minimum, 200
 * - 5000 = -4800. The fixture leaves the table unloaded, so a test calls reloadData before it
 * expects cells.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/Scene.h"
#include "engine/TableView.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

// Cells of 50 points, made or reused on request; every request and tap recorded.
class Source : public TableViewDataSource, public TableViewDelegate {
  public:
    // Tests that change the count or the cell size call reloadData afterwards, so that the table
    // lays itself out again.
    int count = 100;
    Size cellSize{200, 50};
    std::vector<int> asked;
    std::vector<int> touched;
    int created = 0;
    int reused = 0;
    int scrolls = 0;

    Size cellSizeForTable(TableView*) override { return cellSize; }
    TableViewCell* tableCellAtIndex(TableView* table, int idx) override {
        asked.push_back(idx);
        // The table's pool is asked first and a cell is made only when it has none, so created
        // tells how many cells the table has ever needed and reused how many requests the pool
        // served.
        TableViewCell* cell = table->dequeueCell();
        if (cell) {
            // A pooled cell has lost its old index. The table assigns the new one after this
            // method returns, which is why nothing here sets it.
            EXPECT_EQ(cell->getIdx(), -1);
            ++reused;
        } else {
            cell = TableViewCell::create();
            ++created;
        }
        return cell;
    }
    int numberOfCellsInTableView(TableView*) override { return count; }
    void tableCellTouched(TableView*, TableViewCell* cell) override { touched.push_back(cell->getIdx()); }
    void scrollViewDidScroll(ScrollView*) override { ++scrolls; }
};

class TableViewTest : public hqtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene_ = Scene::create();
        runScene(scene_);
        // No reload here: the first test needs to see that creation alone requests no cells, and
        // the horizontal test sets its direction before the first layout.
        table_ = TableView::create(&source_, Size(200, 200));
        table_->setDelegate(&source_);
        scene_->addChild(table_);
    }
    void TearDown() override {
        // The table was given the bare address of source_. Both links are cut before the base
        // class takes the engine down, so nothing that happens to the table then can call back
        // into source_.
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
        EngineTest::TearDown();
    }
    // How far the list is scrolled down from its top.
    float scrolled() const { return table_->getContentOffset().y - table_->minContainerOffset().y; }
    // Jumps without animation, so the cells for the new place can be checked at once, with no
    // frame in between.
    void scrollTo(float distance) {
        table_->setContentOffset(Vec2(0, table_->minContainerOffset().y + distance));
    }
    // Finds a shown cell's top edge in world space, or -1 for an index that has no cell. A shown
    // cell reaches into the view, so its top lies above 0 and can't be mistaken for -1. The fixed
    // height of 50 makes this fit only for the vertical layout.
    float worldTop(int idx) const {
        TableViewCell* cell = table_->cellAtIndex(idx);
        return cell ? cell->convertToWorldSpace(Vec2(0, 50)).y : -1.0f;
    }

    Source source_;
    Scene* scene_ = nullptr;
    TableView* table_ = nullptr;
};

using Indices = std::vector<int>;

TEST_F(TableViewTest, FirstReloadShowsTheTopAndAsksOnlyForVisibleCells) {
    EXPECT_TRUE(source_.asked.empty());  // nothing before the first reload
    table_->reloadData();
    // The view holds 200 / 50 = 4 cells. Cell 4 would begin exactly at the lower edge, and
    // touching the edge does not count as visible.
    EXPECT_EQ(source_.asked, (Indices{0, 1, 2, 3}));
    EXPECT_EQ(table_->getUsedIndices(), (Indices{0, 1, 2, 3}));
    EXPECT_EQ(source_.created, 4);
    EXPECT_EQ(table_->getContainerSize(), Size(200, 5000));
    EXPECT_FLOAT_EQ(worldTop(0), 200.0f);
    EXPECT_FLOAT_EQ(worldTop(3), 50.0f);
    EXPECT_EQ(table_->cellAtIndex(4), nullptr);
    EXPECT_EQ(table_->cellAtIndex(0)->getIdx(), 0);
}

TEST_F(TableViewTest, ScrollingRecyclesCellsThatLeftForThoseThatCame) {
    table_->reloadData();
    // The cells are remembered by address, to prove later that the same objects come back under
    // new indices.
    const std::set<TableViewCell*> leaving = {table_->cellAtIndex(0), table_->cellAtIndex(1)};
    source_.asked.clear();

    // The view now spans 100 to 300 of the list: cells 0 and 1 end at or before 100, while 4 and 5
    // fill the last 100 points. Cells 2 and 3 stay and are not requested again.
    scrollTo(100);
    EXPECT_EQ(source_.asked, (Indices{4, 5}));
    EXPECT_EQ(source_.reused, 2);
    EXPECT_EQ(source_.created, 4);
    EXPECT_EQ((std::set<TableViewCell*>{table_->cellAtIndex(4), table_->cellAtIndex(5)}), leaving);
    EXPECT_EQ(table_->getUsedIndices(), (Indices{2, 3, 4, 5}));
    EXPECT_FLOAT_EQ(worldTop(2), 200.0f);

    // A part of a cell is enough to show it.
    source_.asked.clear();
    // From 125 to 325 the view cuts through cell 2 (100 to 150) and cell 6 (300 to 350), so five
    // cells show at once and a fifth has to be made.
    scrollTo(125);
    EXPECT_EQ(table_->getUsedIndices(), (Indices{2, 3, 4, 5, 6}));
    EXPECT_EQ(source_.asked, (Indices{6}));
    EXPECT_EQ(source_.created, 5);

    // Far away: every cell is reused, none made.
    scrollTo(3000);
    EXPECT_EQ(table_->getUsedIndices(), (Indices{60, 61, 62, 63}));
    EXPECT_EQ(source_.created, 5);
    // Five cells went back to the pool and four were taken out again.
    EXPECT_EQ(table_->getFreeCellCount(), 1u);
}

TEST_F(TableViewTest, ReloadReusesEveryCellAndKeepsTheScrolledDistance) {
    table_->reloadData();
    scrollTo(100);
    source_.asked.clear();
    source_.count = 10;
    // With ten cells the content is 500 high and its minimum offset changes from -4800 to -300.
    // Keeping the raw offset would move the list, so it is the distance from the top that must
    // survive.
    table_->reloadData();
    EXPECT_EQ(source_.asked, (Indices{2, 3, 4, 5}));
    EXPECT_EQ(source_.created, 4);
    EXPECT_FLOAT_EQ(scrolled(), 100.0f);
    EXPECT_FLOAT_EQ(worldTop(2), 200.0f);

    // Scrolled past the new end: brought back to the last full view.
    scrollTo(300);
    source_.count = 6;
    table_->reloadData();
    // Six cells are 300 high in a view of 200, which leaves 100 as the furthest scroll.
    EXPECT_FLOAT_EQ(scrolled(), 100.0f);
    EXPECT_EQ(table_->getUsedIndices(), (Indices{2, 3, 4, 5}));

    // Shorter than the view: the cells sit at the top.
    source_.count = 3;
    table_->reloadData();
    EXPECT_EQ(table_->getUsedIndices(), (Indices{0, 1, 2}));
    EXPECT_FLOAT_EQ(worldTop(0), 200.0f);

    source_.asked.clear();
    source_.count = 0;
    table_->reloadData();
    EXPECT_TRUE(source_.asked.empty());
    EXPECT_TRUE(table_->getUsedIndices().empty());
    // The four cells made at the start are all in the pool: emptying the list gives cells back and
    // does not destroy them.
    EXPECT_EQ(table_->getFreeCellCount(), 4u);
}

TEST_F(TableViewTest, UpdateCellAtIndexAsksAgainOnlyForShownCells) {
    table_->reloadData();
    source_.asked.clear();
    table_->updateCellAtIndex(2);
    // Index 50 exists but is not shown and -1 is no index at all; both must pass without a
    // request.
    table_->updateCellAtIndex(50);
    table_->updateCellAtIndex(-1);
    EXPECT_EQ(source_.asked, (Indices{2}));
    EXPECT_EQ(source_.reused, 1);  // the cell it had
    EXPECT_EQ(table_->getUsedIndices(), (Indices{0, 1, 2, 3}));
}

TEST_F(TableViewTest, ATapTouchesTheCellAndADragDoesNot) {
    table_->reloadData();
    tap({100, 180});  // 20 below the top: cell 0
    // 140 below the top: 140 / 50 = 2.8, which is cell 2.
    tap({100, 60});   // cell 2
    EXPECT_EQ(source_.touched, (Indices{0, 2}));
    EXPECT_FALSE(table_->isTouchMoved());

    touchBegan(1, {100, 100});
    touchMoved(1, {100, 105});  // within the threshold: still a tap, nothing moves
    EXPECT_FALSE(table_->isTouchMoved());
    EXPECT_FLOAT_EQ(scrolled(), 0.0f);
    touchMoved(1, {100, 140});
    EXPECT_TRUE(table_->isTouchMoved());
    EXPECT_TRUE(table_->isDragging());
    // The drag counts from the last position inside the threshold, 140 - 105 = 35, and not from
    // where the finger came down. Moving the finger up scrolls down the list.
    EXPECT_FLOAT_EQ(scrolled(), 35.0f);
    EXPECT_GT(source_.scrolls, 0);
    touchEnded(1, {100, 140});
    EXPECT_FALSE(table_->isTouchMoved());
    EXPECT_FALSE(table_->isDragging());
    EXPECT_EQ(source_.touched, (Indices{0, 2}));
}

TEST_F(TableViewTest, ReleasedDragGlidesWithFrictionAndStopsWithinTheLimits) {
    table_->reloadData();
    touchBegan(1, {100, 40});
    for (int y = 60; y <= 160; y += 20) {
        touchMoved(1, {100, static_cast<float>(y)});
        // A frame between moves gives the drag a speed: 20 points a frame, or 1200 a second at 60
        // frames.
        frames(1);
    }
    const float atRelease = scrolled();
    touchEnded(1, {100, 160});
    EXPECT_TRUE(table_->isScrolling());
    frames(10);
    const float early = scrolled() - atRelease;
    frames(10);
    const float later = scrolled() - atRelease - early;
    EXPECT_GT(early, 0.0f);
    EXPECT_GT(later, 0.0f);
    EXPECT_LT(later, early);  // slowing down
    step(5.0);
    EXPECT_FALSE(table_->isScrolling());
    EXPECT_GT(scrolled(), atRelease + 100.0f);
    EXPECT_GE(scrolled(), 0.0f);
    // The furthest scroll is the content height less the view, 5000 - 200.
    EXPECT_LE(scrolled(), 4800.0f);
    // The cells shown follow the offset.
    const int top = static_cast<int>(scrolled() / 50.0f);
    EXPECT_EQ(table_->getUsedIndices().front(), top);
}

TEST_F(TableViewTest, PulledPastTheEdgeItSpringsBackUnlessBouncingIsOff) {
    table_->reloadData();
    touchBegan(1, {100, 150});
    touchMoved(1, {100, 100});
    touchMoved(1, {100, 50});
    EXPECT_LT(scrolled(), 0.0f);  // past the top
    frames(10);                   // hold still, so no glide
    touchEnded(1, {100, 50});
    step(1.0);
    EXPECT_FLOAT_EQ(scrolled(), 0.0f);
    EXPECT_EQ(table_->getUsedIndices(), (Indices{0, 1, 2, 3}));

    // Without bouncing the same pull is held at the edge while the finger is still down, and not
    // just brought back after release.
    table_->setBounceable(false);
    touchBegan(1, {100, 150});
    touchMoved(1, {100, 100});
    EXPECT_FLOAT_EQ(scrolled(), 0.0f);
    touchEnded(1, {100, 100});
}

TEST_F(TableViewTest, ATouchThatStopsAGlideIsNoTap) {
    table_->reloadData();
    touchBegan(1, {100, 20});
    touchMoved(1, {100, 120});
    touchEnded(1, {100, 190});
    frames(3);
    ASSERT_TRUE(table_->isScrolling());
    // This touch lands on a moving list, so it is spent on stopping it and no cell hears of it.
    tap({100, 100});
    EXPECT_TRUE(source_.touched.empty());
    EXPECT_FALSE(table_->isScrolling());
    tap({100, 100});  // the list is still now
    EXPECT_EQ(source_.touched.size(), 1u);
}

TEST_F(TableViewTest, ASecondFingerPassesByWhileTheFirstDrags) {
    table_->reloadData();
    int behind = 0;
    countTouchesBehind(behind, 10);
    touchBegan(1, {100, 50});
    touchMoved(1, {100, 120});
    touchBegan(2, {100, 150});
    // The table already follows finger 1, so it leaves finger 2 to the listener behind it although
    // the touch lies inside the view.
    EXPECT_EQ(behind, 1);
    EXPECT_TRUE(table_->isTouchMoved());  // what a row's button asks before taking the second finger
    touchEnded(2, {100, 150});
    touchEnded(1, {100, 120});
    tap({100, 190});  // in the view: the table's
    tap({100, 250});  // above the view: passes by
    EXPECT_EQ(behind, 2);
}

TEST_F(TableViewTest, HorizontalTablesLayCellsOutFromTheLeft) {
    source_.cellSize = Size(50, 200);
    table_->setDirection(ScrollView::Direction::Horizontal);
    table_->reloadData();
    EXPECT_EQ(table_->getUsedIndices(), (Indices{0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table_->cellAtIndex(i)->getPosition(), Vec2(50.0f * static_cast<float>(i), 0)) << i;
    }
    touchBegan(1, {150, 100});
    touchMoved(1, {50, 100});
    touchEnded(1, {50, 100});
    step(3.0);
    // The finger itself moved the list 100 to the left; anything beyond that was added by the
    // glide.
    EXPECT_LT(table_->getContentOffset().x, -100.0f);
    EXPECT_EQ(table_->getContentOffset().y, 0.0f);
}

TEST_F(TableViewTest, ContentIsClippedToTheView) {
    table_->reloadData();
    frames(1);
    EXPECT_EQ(renderer().clips(), 1);
    // Each clip that was opened has to be closed again, or it would also cut off whatever is drawn
    // after the table.
    EXPECT_EQ(renderer().openClips(), 0);
    table_->setClippingToBounds(false);
    frames(1);
    EXPECT_EQ(renderer().clips(), 0);
}

TEST_F(TableViewTest, AnimatedOffsetArrivesExactly) {
    table_->reloadData();
    const Vec2 target(0, table_->minContainerOffset().y + 400);
    table_->setContentOffset(target, true);
    EXPECT_TRUE(table_->isScrolling());
    step(0.5);
    EXPECT_FALSE(table_->isScrolling());
    // Compared exactly: the animation has to end on the target itself and not on a rounded sum of
    // its steps. 400 / 50 puts cell 8 at the top.
    EXPECT_EQ(table_->getContentOffset(), target);
    EXPECT_EQ(table_->getUsedIndices(), (Indices{8, 9, 10, 11}));
}

}  // namespace
