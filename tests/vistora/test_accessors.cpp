// The read-only accessors a host uses: the running mode, the gizmo's shape, the polyline points, and the
// conversions between world points and widget pixels (with and without a window).
#include "vistora_fixture.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <Graphic3d_Camera.hxx>

#include <cmath>
#include <limits>

using namespace morvela;
using namespace morvela::testing;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

//! A viewer looking straight down Z at two boxes stacked with a gap: the lower one from z = 0 to 2, the upper one
//! from z = 5 to 6, both over x, y in [-3, 3], and a third box alone at x, y in [6, 8].
class AccessorTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        manager_->add_shape(BRepPrimAPI_MakeBox(gp_Pnt(-3, -3, 0), 6, 6, 2).Shape(), ShapeType::BOX, {}, "lower");
        manager_->add_shape(BRepPrimAPI_MakeBox(gp_Pnt(-3, -3, 5), 6, 6, 1).Shape(), ShapeType::BOX, {}, "upper");
        manager_->add_shape(BRepPrimAPI_MakeBox(gp_Pnt(6, 6, 0), 2, 2, 2).Shape(), ShapeType::BOX, {}, "aside");
        look_down_z(widget_->_view, 40.0);  // 0.05 world units per pixel
        scale_ = world_per_pixel(widget_->_view);
    }

    double scale_ = 0.0;
};

double distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

}  // namespace

TEST_F(AccessorTest, ModesAndPointsFollowDrawingEditingAndTheShapeGizmo) {
    EXPECT_FALSE(widget_->is_drawing_polyline());
    EXPECT_FALSE(widget_->is_editing_polyline());
    EXPECT_EQ(widget_->get_shape_gizmo_id(), std::nullopt);
    EXPECT_TRUE(widget_->get_polyline_points().isEmpty());

    widget_->show_shape_gizmo(QStringLiteral("aside"), 7, 7, 0, 0, 0, 0);
    EXPECT_EQ(widget_->get_shape_gizmo_id(), QStringLiteral("aside"));
    widget_->hide_shape_gizmo();
    EXPECT_EQ(widget_->get_shape_gizmo_id(), std::nullopt);

    // Drawing: the first click on the upper box's top face places a vertex there (snapped to whole units).
    widget_->set_polyline_drawing(true);
    EXPECT_TRUE(widget_->is_drawing_polyline());
    EXPECT_FALSE(widget_->is_editing_polyline());
    click(widget_.get(), Qt::LeftButton, px(Vec3{1.2, -0.8, 6}));
    EXPECT_EQ(widget_->get_polyline_points(), (QList<Vec3>{Vec3{1, -1, 6}}));
    send_key(widget_.get(), Qt::Key_Escape);
    EXPECT_FALSE(widget_->is_drawing_polyline());
    EXPECT_TRUE(widget_->get_polyline_points().isEmpty());

    // Editing: the points are the working copy of the edited polyline.
    const QList<Vec3> points{Vec3{-2, 0, 6}, Vec3{2, 0, 6}, Vec3{2, 2, 6}};
    widget_->set_polyline_edit(QStringLiteral("p"), points, true);
    EXPECT_TRUE(widget_->is_editing_polyline());
    EXPECT_FALSE(widget_->is_drawing_polyline());
    EXPECT_EQ(widget_->get_polyline_points(), points);
    widget_->set_polyline_edit(QStringLiteral("p"), {}, false);
    EXPECT_FALSE(widget_->is_editing_polyline());
    EXPECT_TRUE(widget_->get_polyline_points().isEmpty());
}

TEST_F(AccessorTest, WorldToWidgetIsWhereTheViewDrawsThePoint) {
    for (const Vec3& point : {Vec3{0, 0, 0}, Vec3{-3, -3, 6}, Vec3{7.3, 6.1, 2}, Vec3{-19, 14, -40}, Vec3{1e4, 0, 0}}) {
        const std::optional<QPointF> pixel = widget_->world_to_widget(point);
        ASSERT_TRUE(pixel.has_value()) << point.x << ", " << point.y << ", " << point.z;
        // OCC's own integer projection truncates towards zero; the accessor keeps the fraction.
        const QPoint occ = px(point);
        EXPECT_LT(std::abs(pixel->x() - occ.x()), 1.0) << point.x << ", " << point.y << ", " << point.z;
        EXPECT_LT(std::abs(pixel->y() - occ.y()), 1.0) << point.x << ", " << point.y << ", " << point.z;
    }
    // Far out, where OCC's integer pixels saturate and its camera clamps coordinates, the pixel is still exact.
    for (const double far : {1e12, 1e100}) {
        const std::optional<QPointF> pixel = widget_->world_to_widget(Vec3{far, 0, 0});
        ASSERT_TRUE(pixel.has_value()) << far;
        EXPECT_NEAR(pixel->x(), widget_->width() / 2.0 + far / scale_, far / scale_ * 1e-9) << far;
    }
    EXPECT_EQ(widget_->world_to_widget(Vec3{1e308, 0, 0}), std::nullopt) << "a pixel too large for a double";

    for (const Vec3& point : {Vec3{NaN, 0, 0}, Vec3{0, INF, 0}, Vec3{0, 0, -INF}})
        EXPECT_EQ(widget_->world_to_widget(point), std::nullopt) << "a point that is not finite has no pixel";
}

TEST_F(AccessorTest, WorldToWidgetHasNoPixelBehindAPerspectiveEye) {
    widget_->set_projection_type(ProjectionType::PERSPECTIVE);
    const Handle(Graphic3d_Camera)& camera = widget_->_view->Camera();
    const gp_Pnt eye = camera->Eye();
    const gp_Dir look = camera->Direction();
    const Vec3 ahead{eye.X() + 10 * look.X(), eye.Y() + 10 * look.Y(), eye.Z() + 10 * look.Z()};
    const Vec3 behind{eye.X() - 10 * look.X(), eye.Y() - 10 * look.Y(), eye.Z() - 10 * look.Z()};
    EXPECT_TRUE(widget_->world_to_widget(ahead).has_value());
    EXPECT_EQ(widget_->world_to_widget(behind), std::nullopt);
}

TEST_F(AccessorTest, WidgetToWorldIsTheNearestDisplayedSurfaceUnderThePixel) {
    struct Case {
        const char* what;
        Vec3 aim;                     // the world point whose pixel is asked about
        std::optional<Vec3> expected;  // the surface point found there
    };
    const Case cases[] = {
        {"the upper box's top face, over the lower box", Vec3{1, -2, 6}, Vec3{1, -2, 6}},
        {"the box standing alone", Vec3{7, 7.5, 2}, Vec3{7, 7.5, 2}},
        {"empty background", Vec3{-15, 12, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QPointF> pixel = widget_->world_to_widget(c.aim);
        ASSERT_TRUE(pixel.has_value()) << c.what;
        const std::optional<Vec3> found = widget_->widget_to_world(pixel->x(), pixel->y());
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
        if (c.expected) {
            EXPECT_LT(distance(*found, *c.expected), 2 * scale_) << c.what;
        }
    }

    // Hidden shapes are not under the pixel any more; the one below them is.
    const QPointF over_both = *widget_->world_to_widget(Vec3{1, -2, 6});
    widget_->set_shape_visibility(QStringLiteral("upper"), false);
    const std::optional<Vec3> below = widget_->widget_to_world(over_both.x(), over_both.y());
    ASSERT_TRUE(below.has_value());
    EXPECT_NEAR(below->z, 2.0, 1e-6) << "the lower box's top face";
    widget_->set_shape_visibility(QStringLiteral("lower"), false);
    EXPECT_EQ(widget_->widget_to_world(over_both.x(), over_both.y()), std::nullopt);

    // The widget's own presentations (gizmo, markers) are not surfaces of the model.
    widget_->set_shape_visibility(QStringLiteral("upper"), true);
    widget_->show_shape_gizmo(QStringLiteral("aside"), 7, 7, 2, 0, 0, 0);
    const QPointF gizmo_origin = *widget_->world_to_widget(Vec3{7, 7, 2});
    const std::optional<Vec3> under_gizmo = widget_->widget_to_world(gizmo_origin.x(), gizmo_origin.y());
    ASSERT_TRUE(under_gizmo.has_value());
    EXPECT_NEAR(under_gizmo->z, 2.0, 1e-6) << "the box's top face under the gizmo";

    for (const auto& [x, y] : {std::pair{NaN, 10.0}, std::pair{10.0, INF}, std::pair{1e300, 10.0}, std::pair{-1e12, 0.0}})
        EXPECT_EQ(widget_->widget_to_world(x, y), std::nullopt) << "(" << x << ", " << y << ") is no widget pixel";
}

TEST(VistoraAccessors, WithoutAWindowTheConversionsAnswerNone) {
    InMemoryGeometryManager manager;
    VistoraProbe widget;
    connect_manager(&manager, &widget);
    manager.add_box(10, 10, 10, std::nullopt, "box");
    ASSERT_TRUE(widget._view->Window().IsNull()) << "never shown, so never bound";
    EXPECT_EQ(widget.world_to_widget(Vec3{5, 5, 5}), std::nullopt);
    EXPECT_EQ(widget.widget_to_world(100, 100), std::nullopt);
    EXPECT_EQ(widget.get_shape_count(), 1);
}
