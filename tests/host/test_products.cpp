// Nested products in the geometry manager: every part instance at any depth becomes a shape, placed by the locations
// down its path, coloured by XCAF's rules, with the file's face colours kept for its presentation; the file's
// product tree names each part by its shape ID and loses parts as their shapes go; moves and turns about a pivot.
#include "cad_samples.h"

#include <host/standard/file_import.h>
#include <host/standard/geometry_manager.h>
#include <host/standard/placement.h>
#include <host/standard/product_tree.h>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace morvela {
namespace {

namespace samples = testing::cad_samples;

// Tolerances for comparing read geometry and colours against the sample's known values.
constexpr double GEOMETRY_TOLERANCE = 1e-4;  // world units
constexpr double COLOR_TOLERANCE = 1e-3;

// The flags (false, false) bound the exact geometry, without triangulation or shape tolerance.
// This keeps centres accurate enough to compare at 1e-4.
gp_Pnt box_center(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    return (box.CornerMin().XYZ() + box.CornerMax().XYZ()) / 2.0;
}

// Channels are compared one by one, each within COLOR_TOLERANCE.
bool same_color(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) < COLOR_TOLERANCE && std::abs(a.g - b.g) < COLOR_TOLERANCE &&
           std::abs(a.b - b.b) < COLOR_TOLERANCE;
}

// Formats a colour for failure messages only.
std::string text(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Each test gets a fresh temporary directory and an empty manager. SetUp stops the test if the
// directory could not be made.
class ProductImportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Writes the nested sample STEP again on each call, at the same path in the temporary
    // directory.
    QString colour_product() const {
        const QString file = dir_.filePath(QStringLiteral("colours.step"));
        samples::write_colour_test_product_step(file);
        return file;
    }

    QTemporaryDir dir_;
    InMemoryGeometryManager manager_;
};

// Five part instances come out in tree order. Repeated names get _2 suffixes, so the second
// Frame's parts become Plate_2 and Peg_2.
TEST_F(ProductImportTest, EveryLeafIsAShapeNamedPlacedAndColouredAsTheFileSays) {
    const QStringList ids = manager_.import_file(colour_product());
    const std::vector<samples::ColourLeaf> leaves = samples::colour_test_leaves();
    ASSERT_EQ(ids.size(), qsizetype(leaves.size())) << "one shape per part instance, at any depth";
    EXPECT_EQ(ids, (QStringList{"Plate", "Peg", "Plate_2", "Peg_2", "Knob"}));
    for (size_t i = 0; i < leaves.size(); ++i) {
        const samples::ColourLeaf& leaf = leaves[i];
        SCOPED_TRACE(ids[qsizetype(i)].toStdString());
        const std::optional<ManagedShape> shape = manager_.get_shape(ids[qsizetype(i)]);
        ASSERT_TRUE(shape.has_value());
        // Imported parts are typed OTHER, not as a primitive.
        EXPECT_EQ(shape->shape_type, ShapeType::OTHER);
        const gp_Pnt center = box_center(shape->shape);
        // The centre of each part's bounding box shows whether the locations down its path were
        // applied.
        EXPECT_LT(center.Distance(gp_Pnt(leaf.bbox_center.x, leaf.bbox_center.y, leaf.bbox_center.z)),
                  GEOMETRY_TOLERANCE)
            << "placed by the product of the locations down its path";
        // A colour must be present exactly where the sample resolves one, and absent elsewhere.
        ASSERT_EQ(shape->color.has_value(), leaf.color.has_value()) << "a colour where the file gives one";
        if (leaf.color) {
            EXPECT_TRUE(same_color(*shape->color, *leaf.color))
                << "colour " << text(*shape->color) << ", the file resolves " << text(*leaf.color);
        }
        // The placement is the file's location, so moving the part starts where it is.
        const auto placement = manager_.get_placement(ids[qsizetype(i)]);
        // The stored placement must rebuild the leaf's translation through placement_transform.
        ASSERT_TRUE(placement.has_value());
        const gp_Trsf trsf = placement_transform(placement->first, placement->second);
        EXPECT_LT(trsf.TranslationPart().Subtracted(leaf.placement.TranslationPart()).Modulus(), GEOMETRY_TOLERANCE);
    }
    // Instances of one part share its geometry, wherever they sit in the tree.
    EXPECT_TRUE(manager_.get_shape("Plate")->shape.TShape() == manager_.get_shape("Plate_2")->shape.TShape());
    EXPECT_TRUE(manager_.get_shape("Peg")->shape.TShape() == manager_.get_shape("Peg_2")->shape.TShape());
}

// read_cad_product is checked here without a manager. Only the Plate carries a face colour, and
// the other four parts carry none.
TEST_F(ProductImportTest, TheFacesTheFileColoursComeWithTheReadPart) {
    const ImportedProduct product = read_cad_product(colour_product());
    ASSERT_EQ(product.shapes.size(), 5);
    for (const ImportedShape& shape : product.shapes) {
        SCOPED_TRACE(shape.name.toStdString());
        if (shape.name != QLatin1String("Plate")) {
            EXPECT_TRUE(shape.sub_shape_colors.isEmpty());
            continue;
        }
        ASSERT_EQ(shape.sub_shape_colors.size(), 1) << "the plate's top face";
        const SubShapeColor& face = shape.sub_shape_colors.first();
        ASSERT_EQ(face.sub_shape.ShapeType(), TopAbs_FACE);
        EXPECT_TRUE(same_color(face.color, samples::PLATE_TOP_FACE_COLOR));
        // At the part's own origin: the face lies at z = PLATE_DZ of the unplaced plate.
        EXPECT_NEAR(box_center(face.sub_shape).Z(), samples::PLATE_DZ, GEOMETRY_TOLERANCE);
    }
}

// The expected tree is a root named after the file, then one Product with two Frame assemblies of
// two parts each, followed by the Knob part.
TEST_F(ProductImportTest, TheTreeKeepsTheStructureAndNamesEachPartByItsShape) {
    const QString file = colour_product();
    // The spy is attached before the import so that the notification is counted.
    QSignalSpy changed(&manager_, &InMemoryGeometryManager::product_trees_changed);
    const QStringList ids = manager_.import_file(file);
    const QList<ProductTree> trees = manager_.product_trees();
    ASSERT_EQ(trees.size(), 1);
    const ProductTree& tree = trees.first();
    EXPECT_EQ(tree.path, file);
    EXPECT_EQ(tree.root.kind, ProductNodeKind::ASSEMBLY);
    EXPECT_EQ(tree.root.name, QStringLiteral("colours.step"));
    ASSERT_EQ(tree.root.children.size(), 1);
    const ProductNode& product = tree.root.children.first();
    EXPECT_EQ(product.name, QStringLiteral("Product"));
    ASSERT_EQ(product.children.size(), 3);
    // Frame 0 holds ids 0 and 1 (Plate, Peg) and Frame 1 holds ids 2 and 3 (Plate_2, Peg_2).
    for (int frame = 0; frame < 2; ++frame) {
        const ProductNode& node = product.children.at(frame);
        EXPECT_EQ(node.name, QStringLiteral("Frame"));
        EXPECT_EQ(node.kind, ProductNodeKind::ASSEMBLY);
        EXPECT_EQ(node.part_count(), 2);
        EXPECT_EQ(node.shape_ids(), ids.mid(2 * frame, 2)) << "the instanced sub-assembly's own parts";
    }
    const ProductNode& knob = product.children.at(2);
    EXPECT_EQ(knob.kind, ProductNodeKind::PART);
    EXPECT_EQ(knob.shape_id, QStringLiteral("Knob"));
    EXPECT_EQ(tree.root.shape_ids(), ids);
    // Peg_2 is Product (index 0), then the second Frame (index 1), then its second part (index 1).
    EXPECT_EQ(tree.root.path_to(QStringLiteral("Peg_2")), (QList<int>{0, 1, 1}));
    EXPECT_FALSE(tree.root.path_to(QStringLiteral("nothing")).has_value());
    ASSERT_TRUE(manager_.product_tree_of(QStringLiteral("Peg_2")).has_value());
    EXPECT_EQ(*manager_.product_tree_of(QStringLiteral("Peg_2")), tree);

    // The change is told once, after the turn of the event loop.
    EXPECT_EQ(changed.count(), 0);
    // qWait(0) and processEvents let the deferred notification be delivered, so exactly one
    // emission arrives for the import.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ProductImportTest, RemovingShapesDropsTheirPartsThenEmptyAssembliesThenTheTree) {
    const QStringList ids = manager_.import_file(colour_product());
    // A box the host makes belongs to no tree, so product_tree_of gives nullopt.
    const std::optional<QString> box = manager_.add_box(1, 1, 1);
    ASSERT_TRUE(box.has_value());
    EXPECT_FALSE(manager_.product_tree_of(*box).has_value()) << "a shape of the host's own is in no tree";

    // Removing one part leaves its Frame in place while any part remains.
    ASSERT_TRUE(manager_.remove_shape(QStringLiteral("Plate")));
    ProductNode root = manager_.product_trees().first().root;
    EXPECT_EQ(root.shape_ids(), (QStringList{"Peg", "Plate_2", "Peg_2", "Knob"}));
    EXPECT_EQ(root.children.first().children.first().part_count(), 1) << "the first Frame keeps its Peg";

    // With both of its parts gone, the first Frame disappears, leaving the second Frame and the
    // Knob under Product.
    ASSERT_TRUE(manager_.remove_shape(QStringLiteral("Peg")));
    root = manager_.product_trees().first().root;
    EXPECT_EQ(root.children.first().children.size(), 2) << "the emptied Frame is dropped";

    for (const QString& id : {QStringLiteral("Plate_2"), QStringLiteral("Peg_2"), QStringLiteral("Knob")}) {
        ASSERT_TRUE(manager_.remove_shape(id));
    }
    EXPECT_TRUE(manager_.product_trees().isEmpty()) << "a tree without parts is dropped";

    // Two imports of the same file make two trees. The second numbers its parts from Plate_3 on,
    // so no id repeats.
    manager_.import_file(colour_product());
    manager_.import_file(colour_product());
    ASSERT_EQ(manager_.product_trees().size(), 2);
    EXPECT_EQ(manager_.product_trees().at(1).root.shape_ids().first(), QStringLiteral("Plate_3"))
        << "IDs stay unique across imports";
    // clear() also drops every product tree.
    manager_.clear();
    EXPECT_TRUE(manager_.product_trees().isEmpty());
}

// A one-level STEP assembly gives a single Product whose parts are the import's ids in order.
TEST_F(ProductImportTest, OneLevelFilesAndPartsKeepTheirFlatResultAndGetAShallowTree) {
    const QString file = dir_.filePath(QStringLiteral("assembly.step"));
    samples::write_assembly_step(file);
    const QStringList ids = manager_.import_file(file);
    ASSERT_EQ(ids.size(), qsizetype(samples::assembly_instances().size()));
    const ProductNode product = manager_.product_trees().first().root.children.first();
    EXPECT_EQ(product.name, QStringLiteral("Product"));
    EXPECT_EQ(product.shape_ids(), ids);

    // A lone BREP part still gets a tree: the root with one PART child named by the part's id.
    const QString brep = dir_.filePath(QStringLiteral("part.brep"));
    samples::write_part_brep(brep);
    const QStringList part = manager_.import_file(brep);
    ASSERT_EQ(part.size(), 1);
    const ProductTree tree = *manager_.product_tree_of(part.first());
    ASSERT_EQ(tree.root.children.size(), 1);
    EXPECT_EQ(tree.root.children.first().kind, ProductNodeKind::PART);
    EXPECT_EQ(tree.root.children.first().shape_id, part.first());
}

// 3000 instances of one name are numbered Bolt, Bolt_2 up to Bolt_3000, all distinct, so numbering
// scales past small counts.
TEST_F(ProductImportTest, ManyInstancesOfOnePartAreNumberedInOrder) {
    QList<ImportedShape> shapes;
    const TopoDS_Shape part = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    for (int i = 0; i < 3000; ++i) {
        gp_Trsf place;
        place.SetTranslation(gp_Vec(2.0 * i, 0, 0));
        // Moved keeps the one box's geometry and only adds a location, so every instance shares
        // it.
        shapes.append(ImportedShape{QStringLiteral("Bolt"), part.Moved(TopLoc_Location(place)), std::nullopt});
    }
    const QStringList ids = manager_.add_imported(shapes);
    ASSERT_EQ(ids.size(), 3000);
    EXPECT_EQ(ids.first(), QStringLiteral("Bolt"));
    EXPECT_EQ(ids.at(1), QStringLiteral("Bolt_2"));
    EXPECT_EQ(ids.last(), QStringLiteral("Bolt_3000"));
    EXPECT_EQ(QSet<QString>(ids.cbegin(), ids.cend()).size(), 3000);
}

// ---- Moves and turns about a pivot -------------------------------------------------------------------------------

class PivotTest : public ::testing::Test {
protected:
    // A 10 × 20 × 30 box placed at translation (5, -7, 2) with Euler angles (10, 20, 30), so the
    // pivot tests start from a non-trivial placement.
    void SetUp() override {
        const std::optional<QString> id = manager_.add_box(10, 20, 30);
        ASSERT_TRUE(id.has_value());
        id_ = *id;
        ASSERT_TRUE(manager_.set_placement(id_, Vec3{5, -7, 2}, Vec3{10, 20, 30}));
    }

    // The bounding-box centre of the placed shape, in world coordinates.
    gp_Pnt world_center() const { return box_center(manager_.get_shape(id_)->shape); }

    InMemoryGeometryManager manager_;
    QString id_;
};

TEST_F(PivotTest, TheCentreIsFixedToTheShape) {
    const std::optional<Vec3> center = manager_.get_center(id_);
    ASSERT_TRUE(center.has_value());
    // The box's own centre (5, 10, 15) turned and moved by the placement.
    const gp_Pnt expected =
        gp_Pnt(5, 10, 15).Transformed(placement_transform(Vec3{5, -7, 2}, Vec3{10, 20, 30}));
    EXPECT_LT(gp_Pnt(center->x, center->y, center->z).Distance(expected), GEOMETRY_TOLERANCE);
    // An unknown id has no centre.
    EXPECT_FALSE(manager_.get_center(QStringLiteral("nothing")).has_value());
}

// Turning about the shape's own centre must leave that centre in place, emit one shape_updated and
// store the requested angles.
TEST_F(PivotTest, ATurnAboutTheCentreKeepsTheCentreAndTakesTheNewAngles) {
    const Vec3 pivot = *manager_.get_center(id_);
    QSignalSpy updated(&manager_, &GeometryManager::shape_updated);
    ASSERT_TRUE(manager_.rotate_about(id_, pivot, Vec3{10, 20, 120}));
    EXPECT_EQ(updated.count(), 1);
    const Vec3 after = *manager_.get_center(id_);
    EXPECT_LT(gp_Pnt(after.x, after.y, after.z).Distance(gp_Pnt(pivot.x, pivot.y, pivot.z)), GEOMETRY_TOLERANCE);
    const Vec3 angles = manager_.get_placement(id_)->second;
    EXPECT_NEAR(angles.z, 120.0, 1e-9);
}

TEST_F(PivotTest, ATurnAboutAPivotMovesTheShapeAsTheTurnAboutThatPointDoes) {
    const Vec3 pivot{100, 0, 0};
    const auto [t0, a0] = *manager_.get_placement(id_);
    const Vec3 a1{40, -15, 75};
    // What a gizmo at the pivot previews: the turn from the old rotation to the new one, about the pivot.
    gp_Trsf turn;
    // R(a0) transposed is its inverse, so delta is the turn that takes the old orientation to the
    // new one.
    gp_Mat delta = rotation_from_euler_xyz(a1) * rotation_from_euler_xyz(a0).Transposed();
    gp_Trsf rotation;
    // The turn is written as a pure rotation, with zero translation.
    rotation.SetValues(delta(1, 1), delta(1, 2), delta(1, 3), 0, delta(2, 1), delta(2, 2), delta(2, 3), 0,
                       delta(3, 1), delta(3, 2), delta(3, 3), 0);
    gp_Trsf to_origin;
    to_origin.SetTranslation(gp_Vec(-pivot.x, -pivot.y, -pivot.z));
    gp_Trsf back;
    back.SetTranslation(gp_Vec(pivot.x, pivot.y, pivot.z));
    // The transforms apply right to left: move the pivot to the origin, turn, then move back.
    turn = back * rotation * to_origin;
    const gp_Pnt expected = world_center().Transformed(turn);

    ASSERT_TRUE(manager_.rotate_about(id_, pivot, a1));
    EXPECT_LT(world_center().Distance(expected), GEOMETRY_TOLERANCE);
}

// Adding (1, 2, 3) to (5, -7, 2) gives (6, -5, 5). A NaN offset, an unknown id, a NaN pivot and an
// infinite angle each return false and leave the placement untouched.
TEST_F(PivotTest, AMoveAddsToTheTranslationAndBadValuesChangeNothing) {
    ASSERT_TRUE(manager_.move_by(id_, Vec3{1, 2, 3}));
    EXPECT_EQ(manager_.get_placement(id_)->first, (Vec3{6, -5, 5}));
    const auto before = manager_.get_placement(id_);
    const double nan = std::nan("");
    EXPECT_FALSE(manager_.move_by(id_, Vec3{nan, 0, 0}));
    EXPECT_FALSE(manager_.move_by(QStringLiteral("nothing"), Vec3{1, 0, 0}));
    EXPECT_FALSE(manager_.rotate_about(id_, Vec3{0, 0, nan}, Vec3{0, 0, 0}));
    EXPECT_FALSE(manager_.rotate_about(id_, Vec3{0, 0, 0}, Vec3{0, INFINITY, 0}));
    EXPECT_EQ(manager_.get_placement(id_), before);
}

}  // namespace
}  // namespace morvela
