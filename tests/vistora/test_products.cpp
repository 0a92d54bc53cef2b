// A nested product in the viewer: each part instance is its own instance of a shared presentation, drawn in the
// file's colours (faces coloured in the file too, unless the host colours the part), picked on its own, framed by
// ID, and turned about its own centre as the gizmo previewed it.
#include "cad_samples.h"
#include "occ_view.h"
#include "vistora_fixture.h"

#include <host/displayed_shape.h>
#include <host/standard/shape_instance.h>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace morvela::testing {
namespace {

namespace samples = cad_samples;

//! The colour the user sees at the pixel, as 0..1 channels.
struct Seen {
    double r, g, b;
};

class ProductDisplayTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        const QString file = dir_.filePath(QStringLiteral("colours.step"));
        samples::write_colour_test_product_step(file);
        look_down_z(widget_->_view, 400.0);
        ids_ = manager_->import_file(file);
        QCoreApplication::processEvents();
        ASSERT_EQ(ids_, (QStringList{"Plate", "Peg", "Plate_2", "Peg_2", "Knob"}));
    }

    Seen seen_at(QPoint pixel) {
        QCoreApplication::processEvents();
        const QColor c = grab_screen(widget_.get(), widget_->_view).pixelColor(pixel);
        return {c.redF(), c.greenF(), c.blueF()};
    }

    static Bnd_Box box_of(const Handle(AIS_InteractiveObject)& object) { return displayed_bounding_box(object); }

    QTemporaryDir dir_;
    QStringList ids_;
};

// The first Frame lies at (-100, 0, 0) unturned: its Plate's top face spans x -100..-40, y 0..40 at z = 10, with
// the Peg standing on its middle.
const Vec3 PLATE_TOP_CORNER{-90.0, 5.0, samples::PLATE_DZ};
const Vec3 PEG_TOP{-70.0, 20.0, samples::PLATE_DZ + samples::PEG_HEIGHT};

TEST_F(ProductDisplayTest, EachPartIsAnInstanceAndTheFilesFaceColourShowsUnlessTheHostColoursThePart) {
    for (const QString& id : ids_) {
        EXPECT_FALSE(Handle(ShapeInstance)::DownCast(displayed(id)).IsNull()) << id.toStdString();
    }
    const Handle(ShapeInstance) plate = Handle(ShapeInstance)::DownCast(displayed("Plate"));
    const Handle(ShapeInstance) plate_2 = Handle(ShapeInstance)::DownCast(displayed("Plate_2"));
    EXPECT_EQ(plate->shared_presentation(), plate_2->shared_presentation())
        << "the plates of both frames share one presentation";

    // Seen from above, the plate's top face is the file's blue, not the plate's red.
    const Seen top = seen_at(px(PLATE_TOP_CORNER));
    EXPECT_GT(top.b, top.r + 0.3) << "the top face lost its own colour: " << top.r << ", " << top.g << ", " << top.b;

    // A colour the host gives the part covers all of it.
    const std::optional<ManagedShape> shape = manager_->get_shape("Plate");
    ASSERT_TRUE(shape.has_value());
    widget_->display_shape(shape->shape, QStringLiteral("Plate"), Rgb{0.9, 0.1, 0.1});
    const Seen recoloured = seen_at(px(PLATE_TOP_CORNER));
    EXPECT_GT(recoloured.r, recoloured.b + 0.3)
        << "the host's colour did not cover the face: " << recoloured.r << ", " << recoloured.g << ", "
        << recoloured.b;
    // The other plate still shows the file's face colour: one mesh, a presentation per look.
    const Handle(ShapeInstance) recoloured_plate = Handle(ShapeInstance)::DownCast(displayed("Plate"));
    ASSERT_FALSE(recoloured_plate.IsNull());
    EXPECT_NE(recoloured_plate->shared_presentation(), plate_2->shared_presentation());
}

TEST_F(ProductDisplayTest, AClickPicksThePartUnderThePointerAlone) {
    QSignalSpy selections(widget_.get(), &Vistora::shape_selection_changed);
    click(widget_.get(), Qt::LeftButton, px(PEG_TOP));
    ASSERT_FALSE(selections.isEmpty());
    EXPECT_EQ(selections.last().at(0).toStringList(), QStringList{"Peg"});
    click(widget_.get(), Qt::LeftButton, px(PLATE_TOP_CORNER));
    EXPECT_EQ(selections.last().at(0).toStringList(), QStringList{"Plate"});
}

TEST_F(ProductDisplayTest, FitShapesFramesTheGivenPartsAndIgnoresUnknownIds) {
    const Handle(Graphic3d_Camera) camera = new Graphic3d_Camera(widget_->_view->Camera());
    widget_->fit_shapes({});
    widget_->fit_shapes({QStringLiteral("nothing")});
    EXPECT_TRUE(widget_->_view->Camera()->Eye().IsEqual(camera->Eye(), 1e-9));
    EXPECT_DOUBLE_EQ(widget_->_view->Camera()->Scale(), camera->Scale()) << "nothing known: the camera stays";

    widget_->fit_shapes({QStringLiteral("Knob"), QStringLiteral("nothing")});
    // The knob (radius 8 at (0, -80, 0)) now fills most of the view.
    const QPoint center = px(Vec3{0.0, -80.0, 0.0});
    const QPoint side = px(Vec3{samples::KNOB_RADIUS, -80.0, 0.0});
    const QSize size = widget_->size();
    EXPECT_NEAR(center.x(), size.width() / 2, 2);
    EXPECT_NEAR(center.y(), size.height() / 2, 2);
    EXPECT_GT(std::abs(side.x() - center.x()), std::min(size.width(), size.height()) / 4)
        << "the knob is not framed";
}

TEST_F(ProductDisplayTest, ATurnAboutThePartsCentreCommitsWhatThePreviewShowed) {
    // The host shows the gizmo at the part's centre and commits turns about it.
    QObject::connect(widget_.get(), &Vistora::shape_gizmo_rotated, manager_.get(),
                     [this](const QString& id, double rx, double ry, double rz) {
                         const Vec3 pivot = *manager_->get_center(id);
                         manager_->rotate_about(id, pivot, Vec3{rx, ry, rz});
                         const Vec3 c = *manager_->get_center(id);
                         widget_->show_shape_gizmo(id, c.x, c.y, c.z, rx, ry, rz);
                     });
    const QString id = QStringLiteral("Plate");
    const Vec3 c = *manager_->get_center(id);
    EXPECT_NEAR(c.x, -70.0, 1e-6);
    EXPECT_NEAR(c.y, 20.0, 1e-6);
    const Vec3 angles = manager_->get_placement(id)->second;
    widget_->show_shape_gizmo(id, c.x, c.y, c.z, angles.x, angles.y, angles.z);
    QCoreApplication::processEvents();

    const QPoint ring = gizmo_ring_mid(widget_->_view, c, Vec3{1, 0, 0}, Vec3{0, 1, 0});
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, ring);
    ASSERT_TRUE(widget_->_gizmo->is_dragging_ring());
    move_with(widget_.get(), ring + QPoint(-20, -20), Qt::LeftButton);
    move_with(widget_.get(), ring + QPoint(-40, -40), Qt::LeftButton);
    const Bnd_Box previewed = box_of(displayed(id));
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, ring + QPoint(-40, -40));
    QCoreApplication::processEvents();
    const Bnd_Box committed = box_of(displayed(id));

    ASSERT_FALSE(previewed.IsVoid() || committed.IsVoid());
    EXPECT_LT(previewed.CornerMin().Distance(committed.CornerMin()), 1e-6);
    EXPECT_LT(previewed.CornerMax().Distance(committed.CornerMax()), 1e-6);
    // It turned in place: a turn about z of a 60 x 40 plate changes its box but not the box's middle.
    const gp_XYZ middle = (committed.CornerMin().XYZ() + committed.CornerMax().XYZ()) / 2.0;
    EXPECT_LT((middle - gp_XYZ(-70.0, 20.0, samples::PLATE_DZ / 2)).Modulus(), 1e-6);
    EXPECT_GT(std::abs(manager_->get_placement(id)->second.z), 5.0) << "the drag turned nothing";
}

}  // namespace
}  // namespace morvela::testing
