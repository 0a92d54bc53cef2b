// The demo host's model browser: rows built from the geometry manager's product trees in one pass (a hash from
// shape ID to row), check boxes that show and hide whole assemblies, and selection synced with the viewer.
#include "model_browser.h"

#include "demo_guard.h"

#include <host/standard.h>
#include <vistora/vistora.h>

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QSet>
#include <QSignalBlocker>

#include <vector>

namespace morvela::demo {

// Rows are built at once from the current trees and rebuilt whole on every product_trees_changed.
ModelBrowser::ModelBrowser(InMemoryGeometryManager* geometry, Vistora* viewer, QWidget* parent)
    : QTreeWidget(parent), geometry_(geometry), viewer_(viewer) {
    setObjectName(QStringLiteral("model_browser"));
    setColumnCount(1);
    // The dock's title names the pane; one column needs no header of its own.
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Every row is one line of text: the view need not measure ten thousand rows one by one.
    setUniformRowHeights(true);
    // A double-click fits the view to the row rather than opening or closing it.
    setExpandsOnDoubleClick(false);

    // Every handler runs inside run_guarded, so a thrown exception does not leave the slot.
    connect(geometry_, &InMemoryGeometryManager::product_trees_changed, this,
            [this] { run_guarded("ModelBrowser: product_trees_changed", [&] { rebuild(); }); });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        run_guarded("ModelBrowser: itemChanged", [&] { on_item_changed(item, column); });
    });
    connect(this, &QTreeWidget::itemSelectionChanged, this,
            [this] { run_guarded("ModelBrowser: itemSelectionChanged", [&] { on_rows_selected(); }); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        run_guarded("ModelBrowser: itemDoubleClicked", [&] { on_item_double_clicked(item); });
    });
    rebuild();
}

// Builds a detached row recursively and returns it with part_count set to the number of parts
// beneath; an assembly holding two parts and a sub-assembly of three reads "Name (5)".
QTreeWidgetItem* ModelBrowser::build_item(const ProductNode& node, int& part_count) {
    // Rows are filled in before they join the widget, so that filling them in signals nothing.
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    if (node.kind == ProductNodeKind::PART) {
        item->setText(0, node.name);
        item->setData(0, SHAPE_ID_ROLE, node.shape_id);
        if (node.name != node.shape_id) item->setToolTip(0, node.shape_id);
        // A part's check box starts from the viewer's current visibility, so a rebuild keeps
        // hidden shapes unchecked.
        item->setCheckState(0, viewer_->is_shape_visible(node.shape_id) ? Qt::Checked : Qt::Unchecked);
        // The hash from shape ID to row lets show_selection find a row in one lookup; a repeated
        // ID keeps only its last row.
        items_.insert(node.shape_id, item);
        part_count = 1;
        return item;
    }
    QList<QTreeWidgetItem*> children;
    children.reserve(node.children.size());
    int count = 0;
    for (const ProductNode& child : node.children) {
        int child_count = 0;
        children.append(build_item(child, child_count));
        count += child_count;
    }
    item->addChildren(children);
    item->setText(0, QStringLiteral("%1 (%2)").arg(node.name).arg(count));
    // Set only after the children are attached, since state_from_children reads them.
    item->setCheckState(0, state_from_children(item));
    part_count = count;
    return item;
}

// The flag and the blocker end with the inner block, so clearing and refilling the tree never
// reach the viewer; the earlier selection is then put back by ID, dropping IDs that no longer have
// a row.
void ModelBrowser::rebuild() {
    {
        const QScopedValueRollback<bool> syncing(syncing_, true);
        const QSignalBlocker blocker(this);
        clear();
        items_.clear();
        QList<QTreeWidgetItem*> roots;
        for (const ProductTree& tree : geometry_->product_trees()) {
            int count = 0;
            QTreeWidgetItem* root = build_item(tree.root, count);
            root->setToolTip(0, tree.path);
            roots.append(root);
        }
        addTopLevelItems(roots);
        // Each file opens down to its first row of several entries: a file's product and its sub-assemblies show.
        for (QTreeWidgetItem* row : roots) {
            row->setExpanded(true);
            // A file root whose only child is an assembly opens that too, and so on down until a
            // row has several children or its single child is a part.
            while (row->childCount() == 1 && row->child(0)->childCount() > 0) {
                row = row->child(0);
                row->setExpanded(true);
            }
        }
    }
    show_selection(selected_ids_);
}

// Children are pushed last to first so the first child pops first, giving row order: A(p1, B(p2,
// p3)) yields p1, p2, p3; assembly rows carry no ID and add nothing.
QStringList ModelBrowser::shape_ids_of(const QTreeWidgetItem* item) {
    QStringList ids;
    if (item == nullptr) return ids;
    // Depth first, in the rows' order, without recursion.
    std::vector<const QTreeWidgetItem*> stack{item};
    while (!stack.empty()) {
        const QTreeWidgetItem* at = stack.back();
        stack.pop_back();
        const QString id = at->data(0, SHAPE_ID_ROLE).toString();
        if (!id.isEmpty()) ids.append(id);
        for (int i = at->childCount() - 1; i >= 0; --i) stack.push_back(at->child(i));
    }
    return ids;
}

// Replaces the whole selection with the rows of these IDs, skipping IDs without a row, and opens
// their ancestors so the rows can be seen.
void ModelBrowser::show_selection(const QStringList& shape_ids) {
    const QScopedValueRollback<bool> syncing(syncing_, true);
    const QSignalBlocker blocker(this);
    QItemSelection selection;
    QTreeWidgetItem* first = nullptr;
    QStringList shown;
    for (const QString& id : shape_ids) {
        QTreeWidgetItem* item = items_.value(id, nullptr);
        if (item == nullptr) continue;
        for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
            if (!parent->isExpanded()) parent->setExpanded(true);
        }
        const QModelIndex index = indexFromItem(item);
        selection.select(index, index);
        shown.append(id);
        if (first == nullptr) first = item;
    }
    // With no rows found, ClearAndSelect leaves nothing selected.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (first != nullptr) {
        // NoUpdate moves the current row without changing the selection.
        selectionModel()->setCurrentIndex(indexFromItem(first), QItemSelectionModel::NoUpdate);
        scrollToItem(first);
    }
    selected_ids_ = shown;
}

void ModelBrowser::on_rows_selected() {
    // Changes made by show_selection and rebuild are not sent back to the viewer.
    if (syncing_) return;
    QStringList ids;
    // Selecting an assembly and one of its parts would list the part twice; the set keeps each ID
    // once, in first-seen order.
    QSet<QString> seen;
    for (const QTreeWidgetItem* item : selectedItems()) {
        for (const QString& id : shape_ids_of(item)) {
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }
    }
    selected_ids_ = ids;
    viewer_->select_shapes(ids);
    emit shapes_selected(ids);
}

void ModelBrowser::on_item_changed(QTreeWidgetItem* item, int column) {
    if (syncing_ || column != 0 || item == nullptr) return;
    // Any state other than Unchecked counts as Checked, so a partly checked assembly becomes fully
    // checked.
    const Qt::CheckState state = item->checkState(0) == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
    {
        const QScopedValueRollback<bool> syncing(syncing_, true);
        const QSignalBlocker blocker(this);
        item->setCheckState(0, state);
        set_subtree_state(item, state);
        update_ancestors(item);
    }
    const bool visible = state == Qt::Checked;
    const QStringList ids = shape_ids_of(item);
    // Visibility is set one call per part beneath the row.
    for (const QString& id : ids) viewer_->set_shape_visibility(id, visible);
    emit visibility_changed(ids, visible);
}

void ModelBrowser::on_item_double_clicked(QTreeWidgetItem* item) {
    const QStringList ids = shape_ids_of(item);
    // An assembly with no parts beneath it does nothing.
    if (!ids.isEmpty()) viewer_->fit_shapes(ids);
}

// Walks only the descendants, not the row itself, and writes only the states that differ.
void ModelBrowser::set_subtree_state(QTreeWidgetItem* item, Qt::CheckState state) {
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < item->childCount(); ++i) stack.push_back(item->child(i));
    while (!stack.empty()) {
        QTreeWidgetItem* at = stack.back();
        stack.pop_back();
        if (at->checkState(0) != state) at->setCheckState(0, state);
        for (int i = 0; i < at->childCount(); ++i) stack.push_back(at->child(i));
    }
}

// A partly checked child or a mix of children gives PartiallyChecked; all unchecked gives
// Unchecked; otherwise, including no children at all, Checked.
Qt::CheckState ModelBrowser::state_from_children(const QTreeWidgetItem* item) {
    bool any_checked = false;
    bool any_unchecked = false;
    for (int i = 0; i < item->childCount(); ++i) {
        switch (item->child(i)->checkState(0)) {
        case Qt::Checked:
            any_checked = true;
            break;
        case Qt::Unchecked:
            any_unchecked = true;
            break;
        case Qt::PartiallyChecked:
            return Qt::PartiallyChecked;
        }
        if (any_checked && any_unchecked) return Qt::PartiallyChecked;
    }
    return any_unchecked ? Qt::Unchecked : Qt::Checked;
}

void ModelBrowser::update_ancestors(QTreeWidgetItem* item) {
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
        const Qt::CheckState state = state_from_children(parent);
        // Once an ancestor is unchanged, the ones above it are too, since their children did not
        // change.
        if (parent->checkState(0) == state) break;
        parent->setCheckState(0, state);
    }
}

}  // namespace morvela::demo
