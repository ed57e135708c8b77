/*
 * Shows a long list inside a scroll view by keeping cells only for the rows in sight. reloadData
 * asks the data source for count and sizes, builds the running positions and sets the scroll
 * offset; an offset change leads to layoutVisibleCells, which recycles cells that left and asks
 * for those that came in. A cell moves between cellsUsed_, sorted by index for binary search, and
 * cellsFreed_, from which dequeueCell hands it out again. layingOut_ keeps callbacks from starting
 * a second layout, and touchedCell_ links a touch to its highlighted cell.
 */
#include "engine/TableView.h"

#include <algorithm>

#include "engine/Touch.h"

namespace engine {

TableViewCell* TableViewCell::create() {
    auto* cell = new TableViewCell();
    return autoreleaseIfInitialised(cell, cell->init());
}

TableView::TableView() = default;

TableView* TableView::create(TableViewDataSource* dataSource, const Size& viewSize, Node* container) {
    auto* table = new TableView();
    if (autoreleaseIfInitialised(table, table->initWithViewSize(viewSize, container)) == nullptr) {
        return nullptr;
    }
    table->setDataSource(dataSource);
    return table;
}

bool TableView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!ScrollView::initWithViewSize(viewSize, container)) {
        return false;
    }
    setDirection(Direction::Vertical);
    return true;
}

void TableView::setVerticalFillOrder(VerticalFillOrder order) {
    if (order == fillOrder_) {
        return;
    }
    fillOrder_ = order;
    if (loaded_) {
        reloadData();
    }
}

float TableView::distanceFromStart(const Vec2& point) const {
    if (!isVertical()) {
        return point.x;
    }
    if (fillOrder_ == VerticalFillOrder::BottomUp) {
        return point.y;
    }
    // Top-down lists start at the container's top edge, so distance runs against y: with a total
    // of 150, y = 120 lies 30 from the start.
    return (positions_.empty() ? 0.0f : positions_.back()) - point.y;
}

int TableView::indexAtDistance(float distance) const {
    const int count = cellCount();
    if (count == 0 || distance < 0.0f || distance >= positions_.back()) {
        return -1;
    }
    // Finds the last position not beyond the distance. With positions 0, 40, 100, 150, distance 40
    // gives index 1, the cell that begins there; zero-sized cells are passed over.
    const auto it = std::upper_bound(positions_.begin(), positions_.end(), distance);
    return std::clamp(static_cast<int>(it - positions_.begin()) - 1, 0, count - 1);
}

int TableView::indexFromOffset(const Vec2& point) const {
    return indexAtDistance(distanceFromStart(point));
}

Vec2 TableView::offsetFromIndex(int idx) const {
    if (idx < 0 || idx >= cellCount()) {
        return {};
    }
    const auto i = static_cast<size_t>(idx);
    if (!isVertical()) {
        return {positions_[i], 0.0f};
    }
    if (fillOrder_ == VerticalFillOrder::BottomUp) {
        return {0.0f, positions_[i]};
    }
    // The cell's lower edge, measured up from the container's bottom: with a total of 150 and a
    // first cell of 40, cell 0 sits at y = 110.
    return {0.0f, positions_.back() - positions_[i + 1]};
}

void TableView::updateCellPositions() {
    const int count = dataSource_ ? std::max(0, dataSource_->numberOfCellsInTableView(this)) : 0;
    // One entry more than there are cells, the last being the total length: sizes 40, 60, 50 give
    // 0, 40, 100, 150.
    positions_.assign(static_cast<size_t>(count) + 1, 0.0f);
    float position = 0.0f;
    for (int i = 0; i < count; ++i) {
        positions_[static_cast<size_t>(i)] = position;
        const Size size = dataSource_->tableCellSizeForIndex(this, i);
        // A negative size counts as zero, keeping the positions in ascending order as the binary
        // searches need.
        position += std::max(0.0f, isVertical() ? size.height : size.width);
    }
    positions_[static_cast<size_t>(count)] = position;
}

void TableView::updateContentSize() {
    const float total = positions_.empty() ? 0.0f : positions_.back();
    const Size& view = getViewSize();
    setContainerSize(isVertical() ? Size(view.width, total) : Size(total, view.height));
}

void TableView::reloadData() {
    if (layingOut_) {
        return;  // a data source reloading from inside a cell request: the layout under way covers it
    }
    // How far the list is scrolled from its start, kept across the reload.
    const Vec2 offset = getContentOffset();
    float scrolled = 0.0f;
    if (loaded_) {
        if (!isVertical()) {
            scrolled = -offset.x;
        } else if (fillOrder_ == VerticalFillOrder::BottomUp) {
            scrolled = -offset.y;
        } else {
            // A top-down list is at its start when y is at its minimum. If that minimum is -200
            // and y is -150, 50 has been scrolled; should the minimum become -300, the target
            // below is -250.
            scrolled = offset.y - minContainerOffset().y;
        }
    }
    unhighlight();
    while (!cellsUsed_.empty()) {
        moveCellOutOfSight(cellsUsed_.back().get());
    }
    updateCellPositions();
    updateContentSize();
    Vec2 target;
    if (!isVertical()) {
        target = Vec2(-scrolled, 0.0f);
    } else if (fillOrder_ == VerticalFillOrder::BottomUp) {
        target = Vec2(0.0f, -scrolled);
    } else {
        target = Vec2(0.0f, minContainerOffset().y + scrolled);
    }
    // Must come before the offset is set, since layoutVisibleCells does nothing while loaded_ is
    // false.
    loaded_ = true;
    setContentOffset(clampOffset(target));  // lays out the visible cells
}

bool TableView::visibleRange(int& first, int& last) const {
    const int count = cellCount();
    Node* container = getContainer();
    if (count == 0 || !container) {
        return false;
    }
    const Size& view = getViewSize();
    const Vec2 offset = getContentOffset();
    // Dividing by the scale turns view points into container points; a scale of zero counts as 1
    // to avoid dividing by it.
    const float sx = container->getScaleX() != 0.0f ? container->getScaleX() : 1.0f;
    const float sy = container->getScaleY() != 0.0f ? container->getScaleY() : 1.0f;
    const Vec2 low(-offset.x / sx, -offset.y / sy);
    const Vec2 high((view.width - offset.x) / sx, (view.height - offset.y) / sy);
    const float a = distanceFromStart(low);
    const float b = distanceFromStart(high);
    const float start = std::min(a, b);
    const float end = std::max(a, b);
    // Cell i shows when [p(i), p(i+1)) meets [start, end).
    first = static_cast<int>(std::upper_bound(positions_.begin() + 1, positions_.end(), start) -
                             (positions_.begin() + 1));
    // With positions 0, 40, 100, 150 and a view from 40 to 100, the search above gives first = 1
    // and this one 2 - 1 = 1, so only cell 1 shows.
    last = static_cast<int>(std::lower_bound(positions_.begin(), positions_.end() - 1, end) -
                            positions_.begin()) -
           1;
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    return first <= last;
}

void TableView::layoutVisibleCells() {
    if (layingOut_ || !loaded_) {
        return;
    }
    // Data source and delegate calls below may scroll or reload; the flag makes such nested
    // layouts return at once.
    layingOut_ = true;
    int first = 0;
    int last = -1;
    const bool any = dataSource_ && visibleRange(first, last);
    // Recycle first, so that the cells coming into sight can reuse those that left.
    for (size_t i = cellsUsed_.size(); i-- > 0;) {
        // Delegate calls made while recycling can shrink the list by more than one cell, so the
        // index is checked again.
        if (i >= cellsUsed_.size()) {
            continue;
        }
        const int idx = cellsUsed_[i]->getIdx();
        if (!any || idx < first || idx > last) {
            moveCellOutOfSight(cellsUsed_[i].get());
        }
    }
    if (any) {
        for (int idx = first; idx <= last; ++idx) {
            // A cell already in place stays and is not requested again; a null answer leaves the
            // row empty.
            if (!cellAtIndex(idx)) {
                if (TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx)) {
                    placeCell(idx, cell);
                }
            }
        }
    }
    layingOut_ = false;
}

void TableView::updateCellAtIndex(int idx) {
    int first = 0;
    int last = -1;
    if (!dataSource_ || layingOut_ || !visibleRange(first, last) || idx < first || idx > last) {
        return;
    }
    layingOut_ = true;
    // The old cell goes to the back of cellsFreed_, where dequeueCell takes from, so the data
    // source can refill the same one. Sizes are not asked for again; a changed size needs
    // reloadData.
    if (TableViewCell* old = cellAtIndex(idx)) {
        moveCellOutOfSight(old);
    }
    if (TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx)) {
        placeCell(idx, cell);
    }
    layingOut_ = false;
}

void TableView::placeCell(int idx, TableViewCell* cell) {
    RefPtr<TableViewCell> keep(cell);
    // A data source may hand back a cell without dequeuing it, or one still shown elsewhere.
    cellsFreed_.erase(std::remove(cellsFreed_.begin(), cellsFreed_.end(), keep), cellsFreed_.end());
    // The cell must leave the sorted list before setIdx changes the index that the order rests on.
    cellsUsed_.erase(std::remove(cellsUsed_.begin(), cellsUsed_.end(), keep), cellsUsed_.end());
    if (TableViewCell* other = cellAtIndex(idx)) {
        moveCellOutOfSight(other);
    }
    cell->setIdx(idx);
    cell->setIgnoreAnchorPointForPosition(false);
    cell->setAnchorPoint(Vec2(0, 0));
    cell->setPosition(offsetFromIndex(idx));
    Node* container = getContainer();
    if (cell->getParent() != container) {
        if (cell->getParent()) {
            cell->removeFromParentAndCleanup(false);
        }
        container->addChild(cell);
    }
    const auto at = std::lower_bound(cellsUsed_.begin(), cellsUsed_.end(), idx,
                                     [](const RefPtr<TableViewCell>& c, int i) { return c->getIdx() < i; });
    cellsUsed_.insert(at, keep);
}

void TableView::moveCellOutOfSight(TableViewCell* cell) {
    // The pointer may come from the list entry erased below, so this reference keeps the cell
    // alive. The delegate is told first, while the cell still has its index and parent.
    RefPtr<TableViewCell> keep(cell);
    if (tableDelegate_) {
        tableDelegate_->tableCellWillRecycle(this, cell);
    }
    if (touchedCell_ == keep) {
        unhighlight();
    }
    cellsUsed_.erase(std::remove(cellsUsed_.begin(), cellsUsed_.end(), keep), cellsUsed_.end());
    // A second entry would let dequeueCell hand out one cell for two rows.
    if (std::find(cellsFreed_.begin(), cellsFreed_.end(), keep) == cellsFreed_.end()) {
        cellsFreed_.push_back(keep);
    }
    cell->reset();
    // Without cleanup: the cell's actions and schedules pause and resume when it is shown again.
    if (cell->getParent() == getContainer()) {
        getContainer()->removeChild(cell, false);
    }
}

TableViewCell* TableView::dequeueCell() {
    if (cellsFreed_.empty()) {
        return nullptr;
    }
    RefPtr<TableViewCell> cell = cellsFreed_.back();
    cellsFreed_.pop_back();
    // The list's reference has just been given up; the autoreleased one keeps the cell alive long
    // enough for the caller to return it to the table.
    cell->retain();
    cell->autorelease();
    return cell.get();
}

TableViewCell* TableView::cellAtIndex(int idx) const {
    const auto at = std::lower_bound(cellsUsed_.begin(), cellsUsed_.end(), idx,
                                     [](const RefPtr<TableViewCell>& c, int i) { return c->getIdx() < i; });
    return at != cellsUsed_.end() && (*at)->getIdx() == idx ? at->get() : nullptr;
}

std::vector<int> TableView::getUsedIndices() const {
    std::vector<int> indices;
    indices.reserve(cellsUsed_.size());
    for (const auto& cell : cellsUsed_) {
        indices.push_back(cell->getIdx());
    }
    return indices;
}

void TableView::onContentOffsetChanged() {
    layoutVisibleCells();
    ScrollView::onContentOffsetChanged();
}

bool TableView::onTouchBegan(Touch* touch) {
    if (!ScrollView::onTouchBegan(touch)) {
        return false;
    }
    const int idx = indexFromOffset(getContainer()->convertToNodeSpace(touch->getLocation()));
    if (TableViewCell* cell = cellAtIndex(idx)) {
        touchedCell_ = cell;
        if (tableDelegate_) {
            tableDelegate_->tableCellHighlight(this, cell);
        }
    }
    return true;
}

void TableView::onTouchMoved(Touch* touch) {
    ScrollView::onTouchMoved(touch);
    // A drag clears touchedCell_, so onTouchEnded will find no cell to report.
    if (touchedCell_ && isTouchMoved()) {
        unhighlight();
    }
}

void TableView::onTouchEnded(Touch* touch) {
    // Read before the base class handles the end of the touch.
    const bool tap = isTap() && isWorldPointInView(touch->getLocation());
    RefPtr<TableViewCell> cell = touchedCell_;
    if (cell && tableDelegate_) {
        tableDelegate_->tableCellUnhighlight(this, cell.get());
    }
    touchedCell_ = nullptr;
    ScrollView::onTouchEnded(touch);
    if (tap && cell && cell->getIdx() >= 0 && tableDelegate_) {
        // The delegate may release the table in response; this reference holds it until the call
        // returns.
        RefPtr<TableView> keepAlive(this);
        tableDelegate_->tableCellTouched(this, cell.get());
    }
}

void TableView::onTouchCancelled(Touch* touch) {
    unhighlight();
    ScrollView::onTouchCancelled(touch);
}

void TableView::unhighlight() {
    RefPtr<TableViewCell> cell = touchedCell_;
    // Cleared before the delegate is called, so a nested call finds no cell and the unhighlight is
    // reported once.
    touchedCell_ = nullptr;
    if (cell && tableDelegate_) {
        tableDelegate_->tableCellUnhighlight(this, cell.get());
    }
}

}  // namespace engine
