// Product trees: the parts beneath a node, the way down to one, and dropping removed parts.
#include <host/standard/product_tree.h>

namespace morvela {
namespace {

// Parts are collected depth first, the order that add_imported numbers them in. Parts without a
// shape ID are skipped.
void collect_shape_ids(const ProductNode& node, QStringList& ids) {
    if (node.kind == ProductNodeKind::PART) {
        if (!node.shape_id.isEmpty()) {
            ids.append(node.shape_id);
        }
        return;
    }
    for (const ProductNode& child : node.children) {
        collect_shape_ids(child, ids);
    }
}

// path holds child indices and is popped again on each failed branch. A part in the second child
// of the first child gives [0, 1], and a root that is itself the part gives an empty path.
bool find_path(const ProductNode& node, const QString& shape_id, QList<int>& path) {
    if (node.kind == ProductNodeKind::PART) {
        return node.shape_id == shape_id;
    }
    for (int i = 0; i < node.children.size(); ++i) {
        path.append(i);
        if (find_path(node.children.at(i), shape_id, path)) {
            return true;
        }
        path.removeLast();
    }
    return false;
}

}  // namespace

QStringList ProductNode::shape_ids() const {
    QStringList ids;
    collect_shape_ids(*this, ids);
    return ids;
}

// Every part is counted, including those without a shape ID, which shape_ids leaves out.
int ProductNode::part_count() const {
    if (kind == ProductNodeKind::PART) {
        return 1;
    }
    int count = 0;
    for (const ProductNode& child : children) {
        count += child.part_count();
    }
    return count;
}

std::optional<QList<int>> ProductNode::path_to(const QString& shape_id) const {
    QList<int> path;
    // An empty ID is refused so that it never matches a part without a shape.
    if (shape_id.isEmpty() || !find_path(*this, shape_id, path)) {
        return std::nullopt;
    }
    return path;
}

// Children are walked backwards so removeAt does not skip any. An assembly emptied by this removal
// goes too, but one that was already empty stays, since nothing was removed from it. The node
// passed in is never removed itself.
bool remove_parts(ProductNode& node, const QSet<QString>& shape_ids) {
    bool removed = false;
    for (int i = node.children.size() - 1; i >= 0; --i) {
        ProductNode& child = node.children[i];
        if (child.kind == ProductNodeKind::PART) {
            if (shape_ids.contains(child.shape_id)) {
                node.children.removeAt(i);
                removed = true;
            }
        } else if (remove_parts(child, shape_ids)) {
            removed = true;
            if (child.children.isEmpty()) {
                node.children.removeAt(i);
            }
        }
    }
    return removed;
}

}  // namespace morvela
