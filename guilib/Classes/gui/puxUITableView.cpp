/*
 * Answers the engine table's questions from a few stored fields and passes the real work to
 * callbacks. For a cell request it records the recycled cell and the index, runs the process
 * callback, and returns whatever m_currentCell then holds; addCell() is how a callback puts a new
 * cell there. refreshTable() sets the same two fields for cells already shown, so one callback
 * serves both paths. Callbacks run synchronously and must read these fields during the call, since
 * the next cell overwrites them.
 */
#include "guilib/Classes/gui/puxUITableView.h"

#include "engine/Ref.h"

namespace {

// Runs a stored callback for `target`, kept alive should the callback replace itself.
void runFor(engine::ActionInstant* action, engine::Node* target) {
    // The extra reference covers the whole run: a callback that installs a successor makes its
    // setter release this action while it is still executing.
    action->retain();
    action->setTarget(target);
    action->execute();
    action->release();
}

}  // namespace

puxUITableView* puxUITableView::create(const engine::Size& viewSize, const engine::Size& cellSize,
                                       bool vertical) {
    auto* view = new puxUITableView();
    return engine::autoreleaseIfInitialised(view, view->initWithSizes(viewSize, cellSize, vertical));
}

puxUITableView::~puxUITableView() {
    if (m_tableView != nullptr) {
        // The table view may outlive this node for a moment (an action or the pool may hold it).
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    engine::safeRelease(m_cellTouchCallback);
    engine::safeRelease(m_cellProcessCallback);
    engine::safeRelease(m_cellSizeCallback);
    engine::safeRelease(m_cellShowCallback);
}

bool puxUITableView::initWithSizes(const engine::Size& viewSize, const engine::Size& cellSize,
                                   bool vertical) {
    if (!engine::Node::init()) {
        return false;
    }
    // The sizes are stored before the table view is created with this object as its data source,
    // so a size request would already get the real values.
    m_viewSize = viewSize;
    m_cellSize = cellSize;
    m_tableView = engine::TableView::create(this, viewSize);
    if (m_tableView == nullptr) {
        return false;
    }
    m_tableView->setDirection(vertical ? engine::ScrollView::Direction::Vertical
                                       : engine::ScrollView::Direction::Horizontal);
    m_tableView->setVerticalFillOrder(engine::TableView::VerticalFillOrder::TopDown);
    m_tableView->setDelegate(this);
    m_tableView->setPosition(0.0f, 0.0f);
    m_tableView->setContentOffset(engine::Vec2(0.0f, 0.0f));
    setContentSize(viewSize);
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    addChild(m_tableView);
    return true;
}

// Returns null if there is no recycled cell and the callback did not call addCell(), or if no
// callback is set.
engine::TableViewCell* puxUITableView::tableCellAtIndex(engine::TableView* table, int idx) {
    engine::TableViewCell* cell = table != nullptr ? table->dequeueCell() : nullptr;
    m_currentCell = cell;
    m_currentIndex = idx;
    if (m_cellProcessCallback != nullptr) {
        runFor(m_cellProcessCallback, cell);
    }
    return m_currentCell;
}

engine::Size puxUITableView::tableCellSizeForIndex(engine::TableView* /*table*/, int idx) {
    if (m_cellSizeCallback != nullptr) {
        // With no cell to pass, the target is null and the tag carries the index. The callback
        // cannot change the answer, which is m_cellSize either way.
        m_cellSizeCallback->setTag(idx);
        runFor(m_cellSizeCallback, nullptr);
    }
    return m_cellSize;
}

int puxUITableView::numberOfCellsInTableView(engine::TableView* /*table*/) {
    return static_cast<int>(cellCount);
}

void puxUITableView::scrollViewDidScroll(engine::ScrollView* view) {
    if (m_scrollListener != nullptr) {
        m_scrollListener->scrollViewDidScroll(view);
    }
}

void puxUITableView::scrollViewDidZoom(engine::ScrollView* /*view*/) {}

void puxUITableView::tableCellTouched(engine::TableView* /*table*/, engine::TableViewCell* cell) {
    m_touchedCell = cell;
    if (m_cellTouchCallback != nullptr) {
        // The index is stored before the callback runs so that it can read it, and it is updated
        // only when a callback is set. A null cell gives -1.
        m_touchedIndex = cell != nullptr ? cell->getIdx() : -1;
        runFor(m_cellTouchCallback, cell);
    }
}

engine::Size puxUITableView::cellSizeForTable(engine::TableView* /*table*/) {
    return m_cellSize;
}

// The setters go through replaceRetained(), which keeps the wrapper's own reference; the
// destructor gives back the last one.
void puxUITableView::setCellTouchCallback(engine::ActionInstant* action) {
    engine::replaceRetained(m_cellTouchCallback, action);
}

void puxUITableView::setCellProcessCallback(engine::ActionInstant* action) {
    engine::replaceRetained(m_cellProcessCallback, action);
}

void puxUITableView::setCellSizeCallback(engine::ActionInstant* action) {
    engine::replaceRetained(m_cellSizeCallback, action);
}

void puxUITableView::setCellShowCallback(engine::ActionInstant* action) {
    engine::replaceRetained(m_cellShowCallback, action);
}

void puxUITableView::reloadData() {
    if (m_tableView != nullptr) {
        m_tableView->reloadData();
    }
}

engine::TableViewCell* puxUITableView::addCell() {
    engine::TableViewCell* cell = engine::TableViewCell::create();
    if (cell == nullptr) {
        return nullptr;
    }
    cell->setIdx(m_currentIndex);
    cell->setContentSize(m_cellSize);
    // This assignment is what makes tableCellAtIndex() return the new cell to the table.
    m_currentCell = cell;
    return cell;
}

void puxUITableView::refreshTable() {
    if (m_tableView == nullptr) {
        return;
    }
    for (int idx : m_tableView->getUsedIndices()) {
        engine::TableViewCell* cell = m_tableView->cellAtIndex(idx);
        if (cell == nullptr) {
            continue;  // an earlier callback changed the list
        }
        // Here the current cell is already filled, so a process callback takes its reuse path
        // instead of calling addCell().
        m_currentCell = cell;
        m_currentIndex = idx;
        if (m_cellProcessCallback != nullptr) {
            runFor(m_cellProcessCallback, cell);
        }
    }
}
