// The structure of an imported product: assemblies and parts by name, each part instance with the shape ID it
// became. Read-only values: the widgets stay ID-based, a host reads the tree to show, hide, select or fit groups.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvela {

//! What a node of a product tree is: an ASSEMBLY (holds other nodes) or a PART instance (one shape).
enum class ProductNodeKind { ASSEMBLY, PART };

//! One node of a product tree: an assembly instance with the nodes it holds, or a part instance.
struct ProductNode {
    //!@{
    //! The product's name (an instance's own name where the product has none); its kind; what an assembly holds,
    //! in the file's order; for a part, the ID of the shape it became.
    QString name;
    ProductNodeKind kind = ProductNodeKind::PART;
    QList<ProductNode> children;
    QString shape_id;
    //!@}

    //! The shape IDs of every part at or below this node, in the file's order.
    QStringList shape_ids() const;
    //! How many parts lie at or below this node (1 for a part).
    int part_count() const;
    //! The indices of the children to follow from this node down to the part of the shape ID, or none.
    std::optional<QList<int>> path_to(const QString& shape_id) const;

    friend bool operator==(const ProductNode& a, const ProductNode& b) {
        return a.name == b.name && a.kind == b.kind && a.shape_id == b.shape_id && a.children == b.children;
    }
    friend bool operator!=(const ProductNode& a, const ProductNode& b) { return !(a == b); }
};

//! The structure of one imported file: its path and a root ASSEMBLY node, named after the file, that holds the
//! file's top-level products.
struct ProductTree {
    //!@{
    //! The file read, and its structure.
    QString path;
    ProductNode root;
    //!@}

    friend bool operator==(const ProductTree& a, const ProductTree& b) { return a.path == b.path && a.root == b.root; }
    friend bool operator!=(const ProductTree& a, const ProductTree& b) { return !(a == b); }
};

//! Drops the parts of the IDs from the tree and every assembly left empty; true when something was dropped.
bool remove_parts(ProductNode& node, const QSet<QString>& shape_ids);

}  // namespace morvela
