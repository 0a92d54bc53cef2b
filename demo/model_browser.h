// The demo host's model browser: the product tree of every opened file as rows beside the viewer, a check box per
// row for visibility, its selection kept in step with the viewer's, a double-click fitting the view to a row.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace morvela {

class InMemoryGeometryManager;
struct ProductNode;
class Vistora;

namespace demo {

class ModelBrowser : public QTreeWidget {
    Q_OBJECT

public:
    //! The data role of a part row that holds its shape ID (empty on an assembly row).
    static constexpr int SHAPE_ID_ROLE = Qt::UserRole;

    //! Shows geometry's product trees (not owned) and drives viewer (not owned); rebuilds on product_trees_changed.
    ModelBrowser(InMemoryGeometryManager* geometry, Vistora* viewer, QWidget* parent = nullptr);

    //! Builds the rows again from the manager's product trees: one top-level row per file, assemblies as
    //! "name (part count)", parts by name; a part's box is checked when the viewer shows it.
    void rebuild();
    //! The row of a part's shape, or null.
    QTreeWidgetItem* item_for(const QString& shape_id) const { return items_.value(shape_id, nullptr); }
    //! The shape IDs of every part at or below the row, in the tree's order.
    static QStringList shape_ids_of(const QTreeWidgetItem* item);
    //! Makes the rows of these shapes the selection (IDs without a row are skipped), opens their assemblies and
    //! scrolls to the first; emits nothing and leaves the viewer alone.
    void show_selection(const QStringList& shape_ids);
    //! How many part rows there are.
    int part_row_count() const { return static_cast<int>(items_.size()); }

signals:
    //! The user selected rows and the viewer now selects their parts (empty when the rows were deselected).
    void shapes_selected(const QStringList& shape_ids);
    //! A row's box changed the visibility of these shapes.
    void visibility_changed(const QStringList& shape_ids, bool visible);

private:
    QTreeWidgetItem* build_item(const ProductNode& node, int& part_count);
    void on_item_changed(QTreeWidgetItem* item, int column);
    void on_rows_selected();
    void on_item_double_clicked(QTreeWidgetItem* item);
    //! Sets the boxes of every row below item to state, without signals.
    static void set_subtree_state(QTreeWidgetItem* item, Qt::CheckState state);
    //! The state of an assembly row from its children's: all checked, none checked, or partly.
    static Qt::CheckState state_from_children(const QTreeWidgetItem* item);
    //! Brings the boxes of item's assemblies up to date with their children, without signals.
    static void update_ancestors(QTreeWidgetItem* item);

    InMemoryGeometryManager* geometry_ = nullptr;
    Vistora* viewer_ = nullptr;
    QHash<QString, QTreeWidgetItem*> items_;
    QStringList selected_ids_;  // the selection shown, kept across rebuilds
    bool syncing_ = false;      // the rows change because of the model or the viewer, not the user
};

}  // namespace demo
}  // namespace morvela
