/*
 * Checks puxUITableView, a node that wraps a TableView and lets actions supply its cells. For each
 * cell the table needs, the wrapper sets the current index and current cell, then runs the process
 * callback with that cell as target; a callback that finds no cell has to call addCell. The
 * fixture's recording callback does this, so a test sets cellCount, calls reloadData and reads
 * visits_. Touch, size and scroll notices pass through the same wrapper.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/ActionInstant.h"
#include "engine/RefPtr.h"
#include "engine/Scene.h"
#include "guilib/Classes/gui/puxUITableView.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

using Indices = std::vector<int>;

// What the cell-process callback saw on each call.
struct Visit {
    int index;
    TableViewCell* found;   // the current cell when the callback started
    TableViewCell* target;  // the action's target
};

class PuxTableViewTest : public hqtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene_ = Scene::create();
        runScene(scene_);
        // 200 x 200 view of 200 x 50 cells, its bottom-left corner at the world origin.
        list_ = puxUITableView::create(Size(200, 200), Size(200, 50), true);
        ASSERT_NE(list_, nullptr);
        // The wrapper's anchor is its centre, so a 200 x 200 view placed at (100, 100) covers 0 to
        // 200 on both axes, and touch points can be read as view coordinates.
        list_->setPosition(100, 100);
        scene_->addChild(list_);
    }

    // A process callback that records each call and makes a cell when none is offered.
    void recordVisits() {
        process_ = CallFuncN::create([this](Node* target) {
            // Read before addCell runs, so a null here means the table had no cell to offer.
            TableViewCell* found = list_->getCurrentCell();
            visits_.push_back({list_->getCurrentIndex(), found, static_cast<TableViewCell*>(target)});
            if (found == nullptr) {
                list_->addCell();
            }
        });
        list_->setCellProcessCallback(process_);
    }
    // The distance is measured from the top of the list. With cells 50 high, 0 starts at cell 0,
    // 100 at cell 2 and 150 at cell 3.
    void scrollTo(float distance) {
        TableView* table = list_->getTableView();
        table->setContentOffset(Vec2(0, table->minContainerOffset().y + distance));
    }

    Scene* scene_ = nullptr;
    puxUITableView* list_ = nullptr;
    CallFuncN* process_ = nullptr;
    std::vector<Visit> visits_;
};

TEST_F(PuxTableViewTest, WrapperTakesTheViewSizeAndHoldsTheTableAtItsOrigin) {
    EXPECT_EQ(list_->getContentSize(), Size(200, 200));
    EXPECT_EQ(list_->getAnchorPoint(), Vec2(0.5f, 0.5f));
    ASSERT_NE(list_->getTableView(), nullptr);
    EXPECT_EQ(list_->getTableView()->getParent(), list_);
    EXPECT_EQ(list_->getTableView()->getPosition(), Vec2(0, 0));
    EXPECT_EQ(list_->getTableView()->getDirection(), ScrollView::Direction::Vertical);
    EXPECT_EQ(list_->cellSizeForTable(list_->getTableView()), Size(200, 50));

    puxUITableView* across = puxUITableView::create(Size(300, 100), Size(60, 100), false);
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(across->getTableView()->getDirection(), ScrollView::Direction::Horizontal);
}

TEST_F(PuxTableViewTest, EmptyListRunsNoProcessCallback) {
    recordVisits();
    list_->reloadData();
    EXPECT_TRUE(visits_.empty());
    EXPECT_TRUE(list_->getTableView()->getUsedIndices().empty());
}

TEST_F(PuxTableViewTest, FirstReloadOffersNoCellAndAddCellCarriesTheIndex) {
    recordVisits();
    list_->cellCount = 10;
    list_->reloadData();

    // The view shows 200 / 50 = 4 cells, and only those are asked for, not all 10.
    ASSERT_EQ(visits_.size(), 4u);
    for (size_t i = 0; i < visits_.size(); ++i) {
        EXPECT_EQ(visits_[i].index, static_cast<int>(i));
        EXPECT_EQ(visits_[i].found, nullptr);
        EXPECT_EQ(visits_[i].target, nullptr);
        TableViewCell* cell = list_->getTableView()->cellAtIndex(static_cast<int>(i));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->getIdx(), static_cast<int>(i));
        EXPECT_EQ(cell->getContentSize(), Size(200, 50));
    }

    // Scrolling by two cells hands the two that left back, as current cell and as the action's target.
    TableViewCell* top = list_->getTableView()->cellAtIndex(0);
    visits_.clear();
    scrollTo(100);
    // Cells 2 to 5 are shown now. Cells 0 and 1 are reused for 4 and 5, and which of them comes
    // first is left open, so the last check accepts either.
    ASSERT_EQ(visits_.size(), 2u);
    EXPECT_EQ(visits_[0].index, 4);
    EXPECT_NE(visits_[0].found, nullptr);
    EXPECT_EQ(visits_[0].target, visits_[0].found);
    EXPECT_TRUE(visits_[0].found == top || visits_[1].found == top);
}

TEST_F(PuxTableViewTest, WithoutProcessCallbackTheTableGetsNoCells) {
    list_->cellCount = 3;
    list_->reloadData();
    // Nothing calls addCell here, so the table asks for cells and gets none.
    EXPECT_TRUE(list_->getTableView()->getUsedIndices().empty());
}

TEST_F(PuxTableViewTest, RefreshRunsTheCallbackForEachShownCellInOrder) {
    recordVisits();
    list_->cellCount = 20;
    list_->reloadData();
    scrollTo(150);
    ASSERT_EQ(list_->getTableView()->getUsedIndices(), (Indices{3, 4, 5, 6}));
    const size_t before = list_->getTableView()->getUsedIndices().size();
    ASSERT_EQ(before, 4u);

    visits_.clear();
    list_->refreshTable();
    ASSERT_EQ(visits_.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // refreshTable offers each shown cell back at its own index, so the callback can update it
        // in place and has none to add.
        EXPECT_EQ(visits_[i].index, 3 + i);
        EXPECT_EQ(visits_[i].found, list_->getTableView()->cellAtIndex(3 + i));
        EXPECT_EQ(visits_[i].target, visits_[i].found);
    }
    EXPECT_EQ(list_->getTableView()->getUsedIndices(), (Indices{3, 4, 5, 6}));
}

TEST_F(PuxTableViewTest, TouchedCellIsStoredAndTheIndexOnlyWithACallback) {
    recordVisits();
    list_->cellCount = 10;
    list_->reloadData();
    TableView* table = list_->getTableView();

    // y counts from the bottom: 180 is 20 below the top edge, in cell 0, and 60 is 140 below it,
    // in cell 2, which spans 100 to 150.
    tap({100, 180});  // cell 0
    EXPECT_EQ(list_->getTouchedCell(), table->cellAtIndex(0));
    EXPECT_EQ(list_->getTouchedIndex(), -1);

    std::vector<Node*> targets;
    list_->setCellTouchCallback(CallFuncN::create([&](Node* target) { targets.push_back(target); }));
    tap({100, 60});  // cell 2
    EXPECT_EQ(list_->getTouchedCell(), table->cellAtIndex(2));
    EXPECT_EQ(list_->getTouchedIndex(), 2);
    EXPECT_EQ(targets, (std::vector<Node*>{table->cellAtIndex(2)}));

    list_->setCellTouchCallback(nullptr);
    tap({100, 180});
    EXPECT_EQ(list_->getTouchedCell(), table->cellAtIndex(0));
    // With the callback gone the touched cell moves on to 0 while the index keeps its old 2, so
    // the two are sure to agree only after a touch made with a callback set.
    EXPECT_EQ(list_->getTouchedIndex(), 2);
}

TEST_F(PuxTableViewTest, SizeCallbackGetsTheIndexInItsTag) {
    recordVisits();
    std::vector<int> tags;
    // Declared before it is assigned, because the lambda captures the pointer by reference and
    // reads it when it runs.
    CallFunc* sized = nullptr;
    sized = CallFunc::create([&] { tags.push_back(sized->getTag()); });
    list_->setCellSizeCallback(sized);
    list_->cellCount = 3;
    list_->reloadData();
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.front(), 0);
    for (int i = 0; i < 3; ++i) {
        // The table may ask for a size more than once, so the test looks for each index rather
        // than comparing the whole list of tags.
        EXPECT_NE(std::find(tags.begin(), tags.end(), i), tags.end()) << i;
        EXPECT_EQ(list_->tableCellSizeForIndex(list_->getTableView(), i), Size(200, 50));
    }
}

TEST_F(PuxTableViewTest, CallbacksAreRetainedUntilReplacedOrDestroyed) {
    RefPtr<CallFunc> first(CallFunc::create([] {}));
    RefPtr<CallFunc> second(CallFunc::create([] {}));
    frames(1);  // the pool lets go of both actions
    // Taken after the pool has drained, so a later difference from base comes from the wrapper's
    // holds alone.
    const unsigned base = first->getReferenceCount();
    {
        RefPtr<puxUITableView> owner(puxUITableView::create(Size(100, 100), Size(100, 10), true));
        owner->setCellProcessCallback(first.get());
        owner->setCellProcessCallback(first.get());  // the same again: no second hold
        EXPECT_EQ(first->getReferenceCount(), base + 1);
        owner->setCellProcessCallback(second.get());
        EXPECT_EQ(first->getReferenceCount(), base);
        EXPECT_EQ(owner->getCellProcessCallback(), second.get());
        owner->setCellTouchCallback(first.get());
        owner->setCellSizeCallback(first.get());
        owner->setCellShowCallback(first.get());
        // One hold for each of the three slots, although all of them hold the same action.
        EXPECT_EQ(first->getReferenceCount(), base + 3);
        frames(1);  // drains the pool: only the RefPtr keeps the wrapper now
    }
    EXPECT_EQ(first->getReferenceCount(), base);
    EXPECT_EQ(second->getReferenceCount(), base);
}

TEST_F(PuxTableViewTest, ScrollingReachesTheListenerAndTheOffsetIsKeptForTheOwner) {
    struct Listener : ScrollViewDelegate {
        int scrolls = 0;
        void scrollViewDidScroll(ScrollView*) override { ++scrolls; }
    } listener;
    recordVisits();
    list_->cellCount = 10;
    list_->reloadData();
    scrollTo(30);  // no listener yet
    list_->setScrollListener(&listener);
    scrollTo(60);
    EXPECT_EQ(listener.scrolls, 1);
    // The listener is a local of this test and the list outlives it, so it has to be unhooked
    // before it goes out of scope.
    list_->setScrollListener(nullptr);
    scrollTo(90);
    EXPECT_EQ(listener.scrolls, 1);

    EXPECT_EQ(list_->getOriginContentOffset(), Vec2(0, 0));
    list_->setOriginContentOffset(Vec2(3, -40));
    EXPECT_EQ(list_->getOriginContentOffset(), Vec2(3, -40));
}

}  // namespace
