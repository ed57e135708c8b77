#pragma once
// A scrolling list of cells made on demand: the data source says how many cells there are, how big each
// is and makes (or refills) the cell at an index; cells that scroll out of sight are kept for reuse
// (dequeueCell). Vertical lists fill from the top by default. A tap on a cell is reported to the delegate.

#include <vector>

#include "engine/RefPtr.h"
#include "engine/ScrollView.h"

namespace engine {

class TableView;

/// One row (or column) of a table view. Its index is -1 while it waits for reuse.
class TableViewCell : public Node {
  public:
    /// An empty cell (autoreleased), or null.
    static TableViewCell* create();
    int getIdx() const { return idx_; }
    void setIdx(int idx) { idx_ = idx; }
    /// Forgets the index (the table view calls it when the cell goes out of use).
    void reset() { idx_ = -1; }

  protected:
    TableViewCell() = default;

  private:
    int idx_ = -1;
};

/// Supplies the cells; not retained by the table view.
class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    /// The size of the cell at `idx`; by default every cell has cellSizeForTable().
    virtual Size tableCellSizeForIndex(TableView* table, int idx) { return cellSizeForTable(table); }
    virtual Size cellSizeForTable(TableView* table) { return {}; }
    /// The cell to show at `idx`: a dequeued one refilled, or a new one. Null leaves the place empty.
    virtual TableViewCell* tableCellAtIndex(TableView* table, int idx) = 0;
    virtual int numberOfCellsInTableView(TableView* table) = 0;
};

/// Told about taps and scrolling; not retained by the table view.
class TableViewDelegate : public ScrollViewDelegate {
  public:
    /// A tap (not a drag) landed on `cell`.
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) = 0;
    /// A finger went down on `cell` (and lifted or started dragging: unhighlight).
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell) {}
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell) {}
    /// `cell` is about to go out of use.
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell) {}
};

class TableView : public ScrollView {
  public:
    enum class VerticalFillOrder { TopDown, BottomUp };

    /// A vertical table of `viewSize` asking `dataSource` for cells (autoreleased), or null. The cells come
    /// with the first reloadData().
    static TableView* create(TableViewDataSource* dataSource, const Size& viewSize,
                             Node* container = nullptr);
    bool initWithViewSize(const Size& viewSize, Node* container = nullptr) override;

    void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
    TableViewDataSource* getDataSource() const { return dataSource_; }
    /// Taps and scroll notifications go to this delegate (it is also the scroll view's delegate).
    void setDelegate(TableViewDelegate* delegate) {
        tableDelegate_ = delegate;
        ScrollView::setDelegate(delegate);
    }
    TableViewDelegate* getDelegate() const { return tableDelegate_; }
    void setVerticalFillOrder(VerticalFillOrder order);
    VerticalFillOrder getVerticalFillOrder() const { return fillOrder_; }

    /// Asks the data source again for the count, the sizes and the visible cells. Every cell in use goes
    /// back for reuse first. The first reload shows the start of the list (the top, for a top-down list);
    /// later ones keep the distance scrolled from the start, within the new limits.
    void reloadData();
    /// A cell waiting for reuse (autoreleased, index -1), or null when there is none.
    TableViewCell* dequeueCell();
    /// The cell in use at `idx`, or null when that index is not shown.
    TableViewCell* cellAtIndex(int idx) const;
    /// Asks the data source for the cell at `idx` again (when it is shown).
    void updateCellAtIndex(int idx);
    /// The indices that have cells now, ascending.
    std::vector<int> getUsedIndices() const;
    /// Number of cells waiting for reuse.
    size_t getFreeCellCount() const { return cellsFreed_.size(); }

    /// The container offset (bottom-left corner) of the cell at `idx`.
    Vec2 offsetFromIndex(int idx) const;
    /// The index of the cell under a point in container coordinates, or -1.
    int indexFromOffset(const Vec2& point) const;

  protected:
    TableView();
    void onContentOffsetChanged() override;
    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;

  private:
    bool isVertical() const { return getDirection() != Direction::Horizontal; }
    void updateCellPositions();
    void updateContentSize();
    void layoutVisibleCells();
    /// The first and last index with any part in the view; false when none is.
    bool visibleRange(int& first, int& last) const;
    int cellCount() const { return positions_.empty() ? 0 : static_cast<int>(positions_.size()) - 1; }
    void moveCellOutOfSight(TableViewCell* cell);
    void placeCell(int idx, TableViewCell* cell);
    /// Distance from the start of the list to a container point along the scroll axis.
    float distanceFromStart(const Vec2& point) const;
    int indexAtDistance(float distance) const;
    void unhighlight();

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    VerticalFillOrder fillOrder_ = VerticalFillOrder::TopDown;
    std::vector<float> positions_;  // start of each cell along the axis, plus the total at the end
    std::vector<RefPtr<TableViewCell>> cellsUsed_;  // sorted by index
    std::vector<RefPtr<TableViewCell>> cellsFreed_;
    RefPtr<TableViewCell> touchedCell_;
    bool loaded_ = false;
    bool layingOut_ = false;
};

}  // namespace engine
