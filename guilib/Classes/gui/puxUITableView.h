#pragma once
// A plain node that owns an engine table view and serves as its data source and delegate, so that a
// screen fills a list by configuring callbacks instead of subclassing. The callbacks are instant actions,
// retained by the wrapper; before running one the wrapper stores the cell concerned as the action's
// target (the size callback gets the cell index in the action's tag instead). Code run by a callback
// reads the cell and index it works on from getCurrentCell() / the current index.

#include "engine/Action.h"
#include "engine/ActionInstant.h"
#include "engine/Node.h"
#include "engine/TableView.h"

class puxUITableView : public engine::Node,
                       public engine::TableViewDataSource,
                       public engine::TableViewDelegate {
  public:
    /// A wrapper of content size `viewSize` (anchor at its centre) holding a table view of `viewSize`
    /// whose cells are `cellSize`, scrolling vertically or horizontally, filled from the top down
    /// (autoreleased); null on failure.
    static puxUITableView* create(const engine::Size& viewSize, const engine::Size& cellSize, bool vertical);
    ~puxUITableView() override;

    /// Number of cells; set it, then call reloadData().
    unsigned int cellCount = 0;

    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, int idx) override;
    engine::Size tableCellSizeForIndex(engine::TableView* table, int idx) override;
    int numberOfCellsInTableView(engine::TableView* table) override;
    /// Forwarded to the scroll listener when one is set.
    void scrollViewDidScroll(engine::ScrollView* view) override;
    void scrollViewDidZoom(engine::ScrollView* view) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;
    engine::Size cellSizeForTable(engine::TableView* table) override;

    /// Runs after a touched cell was stored (as getTouchedCell / getTouchedIndex), the cell as its target.
    virtual engine::ActionInstant* getCellTouchCallback() { return m_cellTouchCallback; }
    virtual void setCellTouchCallback(engine::ActionInstant* action);
    /// Fills the cell at the current index: getCurrentCell(), or a new one from addCell() when that is
    /// null. Set it before the first reload.
    virtual engine::ActionInstant* getCellProcessCallback() { return m_cellProcessCallback; }
    virtual void setCellProcessCallback(engine::ActionInstant* action);
    /// Told each time the table asks for a cell's size, the index in the action's tag. Every cell is
    /// still the cell size.
    virtual engine::ActionInstant* getCellSizeCallback() { return m_cellSizeCallback; }
    virtual void setCellSizeCallback(engine::ActionInstant* action);
    /// Held for owners that want one; the wrapper never runs it.
    virtual engine::ActionInstant* getCellShowCallback() { return m_cellShowCallback; }
    virtual void setCellShowCallback(engine::ActionInstant* action);
    /// A point the owner keeps here; the wrapper does not use it.
    virtual engine::Vec2 getOriginContentOffset() { return m_originContentOffset; }
    virtual void setOriginContentOffset(engine::Vec2 offset) { m_originContentOffset = offset; }

    /// Asks the table view for the count, sizes and visible cells again.
    void reloadData();
    /// A new empty cell of the cell size for the current index, made the current cell (autoreleased).
    engine::TableViewCell* addCell();
    /// Runs the cell-process callback for every cell shown now, in ascending index order, without
    /// reloading.
    void refreshTable();

    /// The cell being processed, or null when the table had no recycled cell to offer.
    engine::TableViewCell* getCurrentCell() const { return m_currentCell; }
    int getCurrentIndex() const { return m_currentIndex; }
    engine::TableViewCell* getTouchedCell() const { return m_touchedCell; }
    int getTouchedIndex() const { return m_touchedIndex; }
    const engine::Size& getCellSize() const { return m_cellSize; }
    const engine::Size& getViewSize() const { return m_viewSize; }
    engine::TableView* getTableView() const { return m_tableView; }
    /// Receives the scroll notifications; not retained, so clear it before it goes away.
    void setScrollListener(engine::ScrollViewDelegate* listener) { m_scrollListener = listener; }
    engine::ScrollViewDelegate* getScrollListener() const { return m_scrollListener; }

  protected:
    puxUITableView() = default;
    bool initWithSizes(const engine::Size& viewSize, const engine::Size& cellSize, bool vertical);

  private:
    int m_currentIndex = 0;
    engine::TableViewCell* m_currentCell = nullptr;
    engine::Size m_cellSize;
    engine::Size m_viewSize;
    engine::TableViewCell* m_touchedCell = nullptr;
    int m_touchedIndex = -1;
    engine::Vec2 m_originContentOffset;
    engine::TableView* m_tableView = nullptr;  // child of the wrapper
    engine::ScrollViewDelegate* m_scrollListener = nullptr;
    engine::ActionInstant* m_cellTouchCallback = nullptr;
    engine::ActionInstant* m_cellProcessCallback = nullptr;
    engine::ActionInstant* m_cellSizeCallback = nullptr;
    engine::ActionInstant* m_cellShowCallback = nullptr;
};
