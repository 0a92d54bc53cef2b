// Frame conversion and shape manipulation: Euler angles to frames and back, attaching the gizmo, live previews
// through the shape's location, the translate and rotate round trips through the host, and cancelling.
#include "vistora_fixture.h"
#include "occ_view.h"

#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <host/standard/placement.h>

#include <QKeyEvent>
#include <QScreen>

#include <cmath>

using namespace morvela;
using namespace morvela::testing;

namespace {

// Compares the three components one by one, each within the tolerance, with a label to tell the
// vectors apart.
void expect_vec_near(const Vec3& actual, const Vec3& expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The c-th column (1-based, as gp_Mat counts) of a rotation matrix is where that axis is turned
// to.
Vec3 column(const gp_Mat& m, int c) { return Vec3{m.Value(1, c), m.Value(2, c), m.Value(3, c)}; }

}  // namespace

// ---- Frame conversion ------------------------------------------------------------------------------------------

TEST(VistoraFrames, KnownAnglesGiveKnownFrames) {
    {
        // Zero angles give the unit axes exactly.
        const auto [x, y, z] = _euler_xyz_to_frame(0, 0, 0);
        EXPECT_EQ(x, (Vec3{1, 0, 0}));
        EXPECT_EQ(y, (Vec3{0, 1, 0}));
        EXPECT_EQ(z, (Vec3{0, 0, 1}));
    }
    // A 90 degree turn about z sends x to +y and y to -x, and leaves z exactly as it was.
    const auto [x, y, z] = _euler_xyz_to_frame(0, 0, 90);
    expect_vec_near(x, Vec3{0, 1, 0}, 1e-15, "x_dir");
    expect_vec_near(y, Vec3{-1, 0, 0}, 1e-15, "y_dir");
    EXPECT_EQ(z, (Vec3{0, 0, 1}));
}

TEST(VistoraFrames, FramesAreTheColumnsOfTheHostsRotationAndConvertBack) {
    // In each triple y stays strictly between -90 and 90, and x and z stay within ±180. In that
    // range the angles of a frame are unique, so converting back must return them.
    const Vec3 angles[] = {{0, 0, 0},    {10, 20, 30},     {-45, 60, 170}, {179, -89.5, -179},
                           {90, 45, 0},  {-120, 10, 95.5}, {0, 89.9, 0},   {33.3, -12.5, 7.25}};
    for (const Vec3& a : angles) {
        SCOPED_TRACE(to_log_text(a).toStdString());
        const auto [x, y, z] = _euler_xyz_to_frame(a.x, a.y, a.z);
        // The frame's columns must match the host's rotation matrix to 1e-12. Converting the frame
        // back must return the angles to 1e-9.
        const gp_Mat r = rotation_from_euler_xyz(a);  // the convention the host places shapes with
        expect_vec_near(x, column(r, 1), 1e-12, "x_dir");
        expect_vec_near(y, column(r, 2), 1e-12, "y_dir");
        expect_vec_near(z, column(r, 3), 1e-12, "z_dir");

        const auto [rx, ry, rz] = _frame_to_euler_xyz(x, y, z);
        EXPECT_NEAR(rx, a.x, 1e-9);
        EXPECT_NEAR(ry, a.y, 1e-9);
        EXPECT_NEAR(rz, a.z, 1e-9);
    }
}

TEST(VistoraFrames, GimbalLockFoldsTheZRotationIntoX) {
    // At y = ±90 the x and z turns act about the same axis. The conversion sets z to exactly 0 and
    // folds the combined turn into x.
    for (const double ry : {90.0, -90.0}) {
        const auto [x, y, z] = _euler_xyz_to_frame(30, ry, 40);
        const auto [rx2, ry2, rz2] = _frame_to_euler_xyz(x, y, z);
        EXPECT_NEAR(ry2, ry, 1e-6);
        EXPECT_EQ(rz2, 0.0);
        // The folded angles describe the same frame.
        const auto [x2, y2, z2] = _euler_xyz_to_frame(rx2, ry2, rz2);
        expect_vec_near(x2, x, 1e-6, "x_dir");
        expect_vec_near(y2, y, 1e-6, "y_dir");
        expect_vec_near(z2, z, 1e-6, "z_dir");
    }
    // Rounding may push -x_dir.z just past 1: that is 90 degrees, not a domain error.
    const auto [rx, ry, rz] = _frame_to_euler_xyz(Vec3{0, 0, -1.0000000000000002}, Vec3{0, 1, 0}, Vec3{1, 0, 0});
    EXPECT_EQ(ry, 90.0);
    EXPECT_FALSE(std::isnan(rx));
    EXPECT_EQ(rz, 0.0);
}

// ---- Attaching the gizmo -----------------------------------------------------------------------------------------

TEST_F(StandardVistoraTest, TheGizmoShowsOverTheSolidItSitsIn) {
    // A shape's placement origin usually lies inside it: the gizmo's arms must still be seen over its faces.
    const QString id = *manager_->add_box(80, 80, 80, Rgb{0.1, 0.1, 0.9});
    // An 80-unit cube placed at -40 on each axis is centred on the origin, so the gizmo at the
    // origin sits inside the solid.
    manager_->set_placement(id, Vec3{-40, -40, -40}, Vec3{0, 0, 0});
    look_down_z(widget_->_view, 200.0);
    widget_->_view->SetBackgroundColor(Quantity_NOC_BLACK);
    widget_->show_shape_gizmo(id, 0, 0, 0, 0, 0, 0);
    widget_->_view->Redraw();
    QCoreApplication::processEvents();  // the turn ends: its frame is drawn

    // Beyond the rings (edge-on from above, they cover the inner arm) and well inside the box's outline, as
    // the screen shows it.
    const QPoint on_arm = px(Vec3{gizmo_arm_length(widget_->_view) * 0.8, 0, 0});
    const QImage screen = grab_screen(widget_.get(), widget_->_view);
    const QColor pixel = screen.pixelColor(on_arm);
    const Quantity_Color seen(pixel.redF(), pixel.greenF(), pixel.blueF(), Quantity_TOC_sRGB);
    // The red arm must show over the blue box: red above 0.8, blue below 0.3.
    EXPECT_GT(seen.Red(), 0.8) << "the box hides the gizmo's X arm";
    EXPECT_LT(seen.Blue(), 0.3) << "the box hides the gizmo's X arm";
}

TEST_F(StandardVistoraTest, ShowShapeGizmoAttachesOnTheTopLayerAndPolylineModesRefuseIt) {
    // Rotation angles (0, 0, 90) turn the gizmo's x direction onto world +y.
    widget_->show_shape_gizmo("s", 1, 2, 3, 0, 0, 90);
    EXPECT_EQ(widget_->_shape_gizmo_id, QStringLiteral("s"));
    EXPECT_TRUE(widget_->_gizmo->is_visible());
    EXPECT_EQ(widget_->_gizmo->origin(), (Vec3{1, 2, 3}));
    expect_vec_near(widget_->_gizmo->x_dir(), Vec3{0, 1, 0}, 1e-15, "x_dir");

    AIS_ListOfInteractive shown;
    widget_->_context->DisplayedObjects(shown);
    int gizmo_parts = 0;
    for (const Handle(AIS_InteractiveObject)& object : shown) {
        // Only transient objects, the gizmo's parts, are counted. There must be 7, each on the top
        // Z-layer.
        if (!is_transient(object)) continue;
        ++gizmo_parts;
        EXPECT_EQ(object->ZLayer(), Graphic3d_ZLayerId_Top) << "the gizmo draws over solid geometry";
    }
    EXPECT_EQ(gizmo_parts, 7);

    widget_->hide_shape_gizmo();
    EXPECT_FALSE(widget_->_shape_gizmo_id.has_value());
    EXPECT_FALSE(widget_->_gizmo->is_visible());

    // While drawing, the polyline owns the gizmo.
    look_down_z(widget_->_view, 40.0);
    widget_->set_polyline_drawing(true);
    // In drawing mode the first left click places a point at (1, 1, 0) and shows the polyline's
    // gizmo there.
    click(widget_.get(), Qt::LeftButton, px(Vec3{1, 1, 0}));
    ASSERT_TRUE(widget_->_gizmo->is_visible());
    // A shape gizmo is refused while drawing, so no ID is attached and the origin stays at the
    // polyline point.
    widget_->show_shape_gizmo("s", 5, 5, 5, 0, 0, 0);
    EXPECT_FALSE(widget_->_shape_gizmo_id.has_value()) << "refused while drawing";
    EXPECT_EQ(widget_->_gizmo->origin(), (Vec3{1, 1, 0}));
    // A stale ID set directly is still cleared by hide_shape_gizmo, which leaves the polyline's
    // gizmo shown.
    widget_->_shape_gizmo_id = QStringLiteral("stale");
    widget_->hide_shape_gizmo();
    EXPECT_FALSE(widget_->_shape_gizmo_id.has_value());
    EXPECT_TRUE(widget_->_gizmo->is_visible()) << "hide_shape_gizmo leaves the polyline's gizmo";
}

// ---- Dragging a shape --------------------------------------------------------------------------------------------

class ManipulationTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        // A 4-unit cube with the ID "box", seen from above.
        box_ = *manager_->add_box(4, 4, 4, std::nullopt, "box");
        look_down_z(widget_->_view, 60.0);
        // The host applies what the widget reports and keeps manipulating.
        QObject::connect(widget_.get(), &Vistora::shape_gizmo_translated, manager_.get(),
                         [this](const QString& id, double x, double y, double z) {
                             // On a move the host keeps the stored rotation, stores the new
                             // translation and shows the gizmo again at the new point.
                             const auto placement = manager_->get_placement(id);
                             manager_->set_placement(id, Vec3{x, y, z}, placement->second);
                             const Vec3& a = placement->second;
                             widget_->show_shape_gizmo(id, x, y, z, a.x, a.y, a.z);
                         });
        QObject::connect(widget_.get(), &Vistora::shape_gizmo_rotated, manager_.get(),
                         [this](const QString& id, double rx, double ry, double rz) {
                             // On a turn the host keeps the stored translation and stores the
                             // reported angles.
                             const Vec3 t = manager_->get_placement(id)->first;
                             manager_->set_placement(id, t, Vec3{rx, ry, rz});
                             widget_->show_shape_gizmo(id, t.x, t.y, t.z, rx, ry, rz);
                         });
    }

    Handle(AIS_InteractiveObject) box_ais() const { return displayed(box_); }
    //! The drag preview's transformation on top of the shape's placement.
    gp_Trsf preview() const {
        const Handle(ShapeInstance) instance = Handle(ShapeInstance)::DownCast(box_ais());
        // For a shape instance the preview is the location laid on top of its placement. For any
        // other object it is the object's local transformation.
        return instance.IsNull() ? box_ais()->LocalTransformation() : instance->location_on_top();
    }
    Bnd_Box bounds() const {
        Bnd_Box box;
        // Bounds of the model's shape, which move only when the host stores a new placement.
        BRepBndLib::Add(manager_->get_shape(box_)->shape, box);
        return box;
    }

    QString box_;
};

TEST_F(ManipulationTest, AxisDragPreviewsTheMoveThenTheHostMovesTheShape) {
    widget_->show_shape_gizmo(box_, 0, 0, 0, 0, 0, 0);
    QSignalSpy translated(widget_.get(), &Vistora::shape_gizmo_translated);
    const double scale = world_per_pixel(widget_->_view);
    // The screen point of the X arm tip at the origin.
    const QPoint tip = gizmo_tip(widget_->_view, Vec3{0, 0, 0}, Vec3{1, 0, 0});

    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    ASSERT_TRUE(widget_->_gizmo->is_dragging_axis());
    // Moves of (20, 0) and then (40, 3) from the tip.
    move_with(widget_.get(), tip + QPoint(20, 0), Qt::LeftButton);
    move_with(widget_.get(), tip + QPoint(40, 3), Qt::LeftButton);
    // Live preview: the presentation moves, the model does not.
    EXPECT_NEAR(preview().TranslationPart().X(), 40 * scale, 1e-9);
    EXPECT_NEAR(preview().TranslationPart().Y(), 0.0, 1e-12);
    EXPECT_EQ(manager_->get_placement(box_)->first, (Vec3{0, 0, 0}));
    EXPECT_EQ(widget_->_gizmo->origin(), (Vec3{0, 0, 0})) << "the gizmo stays put until the commit";
    EXPECT_TRUE(widget_->_preview_info_label->isVisible());
    // With a scale of 0.1 the label would read "X 4.00  Y 0.00  Z 0.00": each coordinate with two
    // decimals, separated by two spaces.
    EXPECT_EQ(widget_->_preview_info_label->text(),
              QStringLiteral("X %1  Y 0.00  Z 0.00").arg(QString::number(40 * scale, 'f', 2)));
    EXPECT_TRUE(widget_->_segment_length_label->isVisible());
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip + QPoint(40, 3));

    ASSERT_EQ(translated.count(), 1);
    EXPECT_EQ(translated[0][0].toString(), box_);
    // The release reports the box ID and x = 40 × scale, with y and z exactly 0.
    EXPECT_NEAR(translated[0][1].toDouble(), 40 * scale, 1e-9);
    EXPECT_EQ(translated[0][2].toDouble(), 0.0);
    EXPECT_EQ(translated[0][3].toDouble(), 0.0);
    const Vec3 placed = manager_->get_placement(box_)->first;
    EXPECT_EQ(placed.x, translated[0][1].toDouble()) << "the host stored exactly what was reported";
    EXPECT_EQ(widget_->_gizmo->origin(), placed);
    // After the host's commit the gizmo sits at the stored point, the preview is gone, and the
    // model's box starts at the new x.
    EXPECT_TRUE(preview().Form() == gp_Identity) << "the new presentation carries no preview";
    EXPECT_NEAR(bounds().CornerMin().X(), placed.x, 1e-6);
    EXPECT_FALSE(widget_->_preview_info_label->isVisible());
    EXPECT_FALSE(widget_->_segment_length_label->isVisible());
}

TEST_F(ManipulationTest, AnAxisDragBackToItsStartReportsNothingAndResetsThePreview) {
    widget_->show_shape_gizmo(box_, 0, 0, 0, 0, 0, 0);
    QSignalSpy translated(widget_.get(), &Vistora::shape_gizmo_translated);
    const QPoint tip = gizmo_tip(widget_->_view, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    // The drag goes 30 px out and comes back to the tip, so no displacement is left. Nothing is
    // reported, the preview is reset, and the gizmo stays attached.
    drag(widget_.get(), Qt::LeftButton, {tip, tip + QPoint(30, 0), tip});
    EXPECT_EQ(translated.count(), 0);
    EXPECT_TRUE(preview().Form() == gp_Identity);
    EXPECT_EQ(widget_->_gizmo->origin(), (Vec3{0, 0, 0}));
    EXPECT_EQ(widget_->_shape_gizmo_id, box_) << "the gizmo stays attached";
}

TEST_F(ManipulationTest, RingDragRotatesThePreviewAndReportsExactEulerAngles) {
    widget_->show_shape_gizmo(box_, 0, 0, 0, 0, 0, 0);
    QSignalSpy rotated(widget_.get(), &Vistora::shape_gizmo_rotated);
    QSignalSpy ring_updates(widget_->_gizmo, &Gyrell::ring_drag_updated);
    const Vec3 origin{0, 0, 0};
    // The middle of the ring lying in the XY plane, the ring for turns about Z.
    const QPoint ring = gizmo_ring_mid(widget_->_view, origin, Vec3{1, 0, 0}, Vec3{0, 1, 0});

    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, ring);
    ASSERT_TRUE(widget_->_gizmo->is_dragging_ring());
    ASSERT_TRUE(widget_->_drag_ring_axis_world.has_value());
    // The press records the world Z axis and the gizmo origin as the pivot of the preview.
    EXPECT_EQ(*widget_->_drag_ring_axis_world, (Vec3{0, 0, 1}));
    EXPECT_EQ(*widget_->_drag_preview_origin, origin);
    // Along the ring's tangent at its middle (x + y direction on screen is right and up).
    move_with(widget_.get(), ring + QPoint(-15, -15), Qt::LeftButton);
    move_with(widget_.get(), ring + QPoint(-30, -30), Qt::LeftButton);
    ASSERT_GE(ring_updates.count(), 2);
    // The angle of the last ring update, in degrees. More than 5 shows that the drag actually
    // turned.
    const double angle = ring_updates.last()[1].toDouble();
    ASSERT_GT(std::abs(angle), 5.0);

    // The preview is the whole rotation about the captured axis through the captured origin.
    const gp_Trsf shown = preview();
    gp_Trsf expected;
    expected.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), angle * M_PI / 180.0);
    // The 3×4 preview matrix, translation column included, must equal a turn by the angle in
    // radians about Z through the origin.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) EXPECT_NEAR(shown.Value(r, c), expected.Value(r, c), 1e-12);
    EXPECT_TRUE(widget_->_rotation_label->isVisible());
    EXPECT_EQ(widget_->_rotation_label->text(),
              QStringLiteral(u"\u21bb Z  %1\u00b0").arg(QString::number(std::nearbyint(angle), 'f', 0)));

    // The gizmo's axes before release already follow the drag. The angles reported on release must
    // equal this frame converted exactly.
    const Vec3 x_before = widget_->_gizmo->x_dir();
    const Vec3 y_before = widget_->_gizmo->y_dir();
    const Vec3 z_before = widget_->_gizmo->z_dir();
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, ring + QPoint(-30, -30));
    ASSERT_EQ(rotated.count(), 1);
    const auto [rx, ry, rz] = _frame_to_euler_xyz(x_before, y_before, z_before);
    EXPECT_EQ(rotated[0][1].toDouble(), rx);
    EXPECT_EQ(rotated[0][2].toDouble(), ry);
    EXPECT_EQ(rotated[0][3].toDouble(), rz);
    // The turn is about Z only, so z holds the angle and x and y are 0.
    EXPECT_NEAR(rz, angle, 1e-9);
    EXPECT_NEAR(rx, 0.0, 1e-9);
    EXPECT_NEAR(ry, 0.0, 1e-9);
    // The host stored the angles. Then the label, the captured axis, the pivot and the preview are
    // all cleared.
    EXPECT_EQ(manager_->get_placement(box_)->second, (Vec3{rx, ry, rz}));
    EXPECT_FALSE(widget_->_rotation_label->isVisible());
    EXPECT_FALSE(widget_->_drag_ring_axis_world.has_value());
    EXPECT_FALSE(widget_->_drag_preview_origin.has_value());
    EXPECT_TRUE(preview().Form() == gp_Identity);
}

TEST_F(ManipulationTest, ARingReleasedAtZeroStillReportsTheAbsoluteAngles) {
    widget_->set_projection(ViewDirection::ISOMETRIC);
    widget_->fit_all();
    const Vec3 angles{10, 20, 30};
    // The gizmo sits at (1, 1, 1) with angles (10, 20, 30), its ring found from the frame those
    // angles give.
    widget_->show_shape_gizmo(box_, 1, 1, 1, angles.x, angles.y, angles.z);
    QSignalSpy rotated(widget_.get(), &Vistora::shape_gizmo_rotated);
    QSignalSpy started(widget_->_gizmo, &Gyrell::ring_drag_started);
    const auto [x, y, z] = _euler_xyz_to_frame(angles.x, angles.y, angles.z);
    const QPoint ring = gizmo_ring_mid(widget_->_view, Vec3{1, 1, 1}, x, y);
    // A press and release with no move still counts as a ring drag. The reported angles are the
    // absolute (10, 20, 30), not a zero change.
    click(widget_.get(), Qt::LeftButton, ring);
    ASSERT_EQ(started.count(), 1);
    ASSERT_EQ(rotated.count(), 1);
    EXPECT_NEAR(rotated[0][1].toDouble(), 10.0, 1e-9);
    EXPECT_NEAR(rotated[0][2].toDouble(), 20.0, 1e-9);
    EXPECT_NEAR(rotated[0][3].toDouble(), 30.0, 1e-9);
}

TEST_F(ManipulationTest, EscapeCancelsAShapeDragAndRestoresThePresentation) {
    widget_->show_shape_gizmo(box_, 0, 0, 0, 0, 0, 0);
    QSignalSpy translated(widget_.get(), &Vistora::shape_gizmo_translated);
    QSignalSpy rotated(widget_.get(), &Vistora::shape_gizmo_rotated);
    const QPoint tip = gizmo_tip(widget_->_view, Vec3{0, 0, 0}, Vec3{1, 0, 0});

    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    move_with(widget_.get(), tip + QPoint(25, 0), Qt::LeftButton);
    ASSERT_FALSE(preview().Form() == gp_Identity);
    // The rotation label is shown by hand, so Escape is also checked to hide a readout that
    // belongs to no ring drag.
    widget_->_show_rotation_label("X", 12);  // a stale rotation readout goes as well
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget_.get(), &escape);
    // Escape during a drag is consumed. It ends the drag, removes the preview and hides all three
    // labels.
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_FALSE(widget_->_gizmo->is_dragging_axis());
    EXPECT_TRUE(preview().Form() == gp_Identity);
    EXPECT_FALSE(widget_->_preview_info_label->isVisible());
    EXPECT_FALSE(widget_->_segment_length_label->isVisible());
    EXPECT_FALSE(widget_->_rotation_label->isVisible());
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip + QPoint(25, 0));
    // The release after Escape commits nothing.
    EXPECT_EQ(translated.count(), 0);

    // A ring drag cancelled the same way.
    const QPoint ring = gizmo_ring_mid(widget_->_view, Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0});
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, ring);
    move_with(widget_.get(), ring + QPoint(-20, -20), Qt::LeftButton);
    ASSERT_FALSE(preview().Form() == gp_Identity);
    QApplication::sendEvent(widget_.get(), &escape);
    EXPECT_TRUE(preview().Form() == gp_Identity);
    EXPECT_FALSE(widget_->_drag_ring_axis_world.has_value());
    // Cancelling a ring drag also puts the gizmo's x direction back to (1, 0, 0).
    EXPECT_EQ(widget_->_gizmo->x_dir(), (Vec3{1, 0, 0})) << "the gizmo's frame is restored";
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, ring + QPoint(-20, -20));
    EXPECT_EQ(rotated.count(), 0);
}

TEST_F(ManipulationTest, HidingTheGizmoMidDragPutsTheShapeBack) {
    widget_->show_shape_gizmo(box_, 0, 0, 0, 0, 0, 0);
    QSignalSpy translated(widget_.get(), &Vistora::shape_gizmo_translated);
    const QPoint tip = gizmo_tip(widget_->_view, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    move_with(widget_.get(), tip + QPoint(30, 0), Qt::LeftButton);
    ASSERT_FALSE(preview().Form() == gp_Identity);

    // Hiding the gizmo mid-drag removes the preview and the pivot. The release after that reports
    // nothing and the placement stays at the origin.
    widget_->hide_shape_gizmo();
    EXPECT_TRUE(preview().Form() == gp_Identity) << "the shape stays where the dropped drag left it";
    EXPECT_FALSE(widget_->_drag_preview_origin.has_value());
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip + QPoint(30, 0));
    EXPECT_EQ(translated.count(), 0);
    EXPECT_EQ(manager_->get_placement(box_)->first, (Vec3{0, 0, 0}));
}

TEST_F(StandardVistoraTest, EveryHostSlotGetsTheShapeIdEvenIfAnEarlierOneHidesTheGizmo) {
    const QString id = *manager_->add_box(4, 4, 4, std::nullopt, "box");
    look_down_z(widget_->_view, 60.0);
    widget_->show_shape_gizmo(id, 0, 0, 0, 0, 0, 0);
    // The first slot ends the manipulation, as a host may after one move; the later ones still need the ID.
    QObject::connect(widget_.get(), &Vistora::shape_gizmo_translated, widget_.get(),
                     [this](const QString&, double, double, double) { widget_->hide_shape_gizmo(); });
    QObject::connect(widget_.get(), &Vistora::shape_gizmo_rotated, widget_.get(),
                     [this](const QString&, double, double, double) { widget_->hide_shape_gizmo(); });
    QStringList seen;
    QObject::connect(widget_.get(), &Vistora::shape_gizmo_translated, widget_.get(),
                     [&seen](const QString& shape_id, double, double, double) { seen << shape_id; });
    QObject::connect(widget_.get(), &Vistora::shape_gizmo_rotated, widget_.get(),
                     [&seen](const QString& shape_id, double, double, double) { seen << shape_id; });

    const QPoint tip = gizmo_tip(widget_->_view, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    drag(widget_.get(), Qt::LeftButton, {tip, tip + QPoint(20, 0), tip + QPoint(40, 0)});
    // Shown again because the first slot hid it after the move.
    widget_->show_shape_gizmo(id, 0, 0, 0, 0, 0, 0);
    const QPoint ring = gizmo_ring_mid(widget_->_view, Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0});
    drag(widget_.get(), Qt::LeftButton, {ring, ring + QPoint(-10, -10), ring + QPoint(-20, -20)});
    // One ID from the move and one from the turn.
    EXPECT_EQ(seen, (QStringList{id, id}));
}

TEST_F(ManipulationTest, AClickNextToTheGizmoPicksNormally) {
    widget_->fit_all();
    widget_->show_shape_gizmo(box_, 0, 0, 0, 0, 0, 0);
    QSignalSpy changed(widget_.get(), &Vistora::shape_selection_changed);
    // (3, 3, 4) is on the cube's top face beside the gizmo at its corner, so the click selects the
    // box.
    click(widget_.get(), Qt::LeftButton, px(Vec3{3, 3, 4}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toStringList(), QStringList{box_});
}

// ---- The handlers without services --------------------------------------------------------------------------------

TEST(VistoraManipulation, HandlersWithoutAViewServiceSkipThePreviewButKeepSignalsAndLabels) {
    // No parent and empty host services, so the handlers run with no view service and are called
    // directly.
    VistoraProbe widget(nullptr, HostServices{});
    widget.show_shape_gizmo("s", 0, 0, 0, 0, 0, 0);
    QSignalSpy translated(&widget, &Vistora::shape_gizmo_translated);
    QSignalSpy rotated(&widget, &Vistora::shape_gizmo_rotated);

    widget._on_gizmo_axis_drag(1.0, Vec3{1, 0, 0});
    EXPECT_TRUE(widget._preview_info_label->isVisible());
    // The commit reports x = 1, moves the gizmo origin to (1, 0, 0) and hides the readout.
    widget._on_gizmo_axis_committed(Vec3{1, 0, 0});
    ASSERT_EQ(translated.count(), 1);
    EXPECT_EQ(translated[0][1].toDouble(), 1.0);
    EXPECT_EQ(widget._gizmo->origin(), (Vec3{1, 0, 0}));
    EXPECT_FALSE(widget._preview_info_label->isVisible());

    // The new point is only 1e-11 from the origin the previous commit left, which is under the
    // threshold, so nothing is reported.
    widget._on_gizmo_axis_committed(Vec3{1, 0, 1e-11});
    EXPECT_EQ(translated.count(), 1) << "a displacement of 1e-10 or less commits nothing";

    widget._on_gizmo_ring_drag_started("Y");
    // Starting a ring drag on "Y" records the world y axis.
    EXPECT_EQ(widget._drag_ring_axis_world, (Vec3{0, 1, 0}));
    widget._on_gizmo_ring_drag("Y", -45.4);
    EXPECT_TRUE(widget._rotation_label->isVisible());
    // The ring commit reports once and hides the rotation label.
    widget._on_gizmo_ring_committed(Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1});
    ASSERT_EQ(rotated.count(), 1);
    EXPECT_FALSE(widget._rotation_label->isVisible());
}

namespace morvela::testing {
namespace {

class SelectionColoursTest : public StandardVistoraTest {};

// The gizmo on a selected part: its arms and rings must not melt into the selection's highlight.
TEST_F(SelectionColoursTest, TheGizmoOnASelectedPartStandsOutFromTheHighlight) {
    // A grey 30-unit cube, selected by a click on its top face at (3, 3, 30). The gizmo sits at
    // the middle of that face.
    const QString id = *manager_->add_box(30, 30, 30, Rgb{0.6, 0.6, 0.6}, QStringLiteral("part"));
    look_down_z(widget_->_view, 60.0);
    QCoreApplication::processEvents();
    const Vec3 top{15, 15, 30};
    click(widget_.get(), Qt::LeftButton, px(Vec3{3, 3, 30}));
    ASSERT_EQ(widget_->get_selected_shape_ids(), QStringList{id});
    widget_->show_shape_gizmo(id, top.x, top.y, top.z, 0, 0, 0);
    // The pointer moves to (2, 2), away from the gizmo, so no part of it is drawn in its hovered
    // colour.
    hover(widget_.get(), QPoint(2, 2));  // away from the gizmo, so no part of it is hovered
    const QImage screen = grab_screen(widget_.get(), widget_->_view);
    const auto distance = [](const QColor& a, const QColor& b) {
        // The sum of the three channel differences, from 0 to 3.
        return std::abs(a.redF() - b.redF()) + std::abs(a.greenF() - b.greenF()) + std::abs(a.blueF() - b.blueF());
    };
    const QPoint origin = px(top);
    // Halfway along each arm, and beside it on the selected face (the arms of a gizmo seen from above run along
    // x and y on screen).
    for (const Vec3& axis : {WX, WY}) {
        const QPoint tip = gizmo_tip(widget_->_view, top, axis);
        const QPoint on_arm = (origin + tip) / 2;
        // Beside means 10 px across the arm: below the X arm, or right of the Y arm.
        const QPoint beside = on_arm + (axis == WX ? QPoint(0, 10) : QPoint(10, 0));
        const QColor arm = screen.pixelColor(on_arm);
        const QColor face = screen.pixelColor(beside);
        // Arm and face must differ by more than 0.6 in total, so the arm stands out from the
        // highlight.
        EXPECT_GT(distance(arm, face), 0.6) << "the arm along " << (axis == WX ? "x" : "y")
                                            << " looks like the selection: " << arm.name().toStdString() << " on "
                                            << face.name().toStdString();
    }
}

}  // namespace
}  // namespace morvela::testing
