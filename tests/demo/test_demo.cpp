// End-to-end tests of the demo host: the main window built in-process and driven with real mouse and key
// input on its widgets (picking, the context menu, gizmo drags, polyline drawing and editing, the sketch
// polyline dialog, the toolbars), and the executable's --screenshot mode.
#include "cad_samples.h"
#include "demo_window.h"
#include "file_actions.h"
#include "model_browser.h"
#include "polyline_confirm_dialog.h"

#include <host/displayed_shape.h>
#include <host/standard/placement.h>
#include <host/standard/shape_instance.h>
#include <plenart/plenart.h>
#include <vistora/vistora.h>

#include <AIS_DisplayMode.hxx>
#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <Graphic3d_Camera.hxx>
#include <TopLoc_Location.hxx>
#include <gp.hxx>
#include <gp_Trsf.hxx>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace morvela::demo {
namespace {

// ---- View geometry -------------------------------------------------------------------------------------------

//! The widget pixel (logical) where the viewer draws a world point.
QPointF pixel_of(const Vistora* viewer, const Vec3& p) {
    // Convert gives whole device pixels, so the result can be up to half a device pixel off the
    // exact projection.
    Standard_Integer x = 0;
    Standard_Integer y = 0;
    viewer->get_view()->Convert(p.x, p.y, p.z, x, y);
    // QTest events take logical widget coordinates, so device pixels are divided by the ratio: at
    // ratio 2, device pixel (400, 300) becomes (200, 150).
    const double ratio = viewer->devicePixelRatioF();
    return QPointF(x / ratio, y / ratio);
}

// Rounds to the nearest whole logical pixel, as QTest's mouse functions take integer positions.
QPoint pixel(const Vistora* viewer, const Vec3& p) { return pixel_of(viewer, p).toPoint(); }

//! World units per view pixel, measured the way the gizmo sizes itself.
double world_per_pixel(const Vistora* viewer) {
    // The world points under view pixels (0, 0) and (1, 0), one pixel apart across the screen;
    // their distance is the world length of one pixel.
    const Handle(V3d_View) view = viewer->get_view();
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, vx = 0, vy = 0, vz = 0;
    // vx, vy and vz receive the projection direction, which is not needed here and is overwritten
    // by the second call.
    view->ConvertWithProj(0, 0, x0, y0, z0, vx, vy, vz);
    view->ConvertWithProj(1, 0, x1, y1, z1, vx, vy, vz);
    return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
}

// Returns a + s·b; with s = -1 it gives the difference a - b, so plus({1, 2, 3}, {1, 0, 0}, -1) is
// {0, 2, 3}.
Vec3 plus(const Vec3& a, const Vec3& b, double s = 1.0) { return Vec3{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z}; }

//! Where the gizmo at origin draws the tip of its arm along dir, and the arm's unit direction on screen.
struct ArmOnScreen {
    QPoint tip;
    QPointF direction;
};

// Projects the gizmo origin and the arm's world tip and returns the tip's pixel with the unit
// screen vector from origin to tip.
ArmOnScreen gizmo_arm(const Vistora* viewer, const Vec3& origin, const Vec3& dir) {
    // The arm's world length is its fixed screen size times the world length of one pixel, so its
    // tip lands about TRIHEDRON_SCREEN_PX pixels from the origin.
    const double arm = Gyrell::TRIHEDRON_SCREEN_PX * world_per_pixel(viewer);
    const QPointF o = pixel_of(viewer, origin);
    const QPointF t = pixel_of(viewer, plus(origin, dir, arm));
    const QPointF d = t - o;
    const double len = std::hypot(d.x(), d.y());
    // The direction is divided by its pixel length so that it is a unit vector; the tip is rounded
    // to a whole pixel for QTest.
    return {t.toPoint(), d / len};
}

//! The world distance an axis drag from start to end moves the gizmo: the pointer's travel along the arm's
//! screen direction, in world units.
double expected_axis_offset(const Vistora* viewer, const ArmOnScreen& arm, QPoint start, QPoint end) {
    // The dot product of the pointer's travel with the arm's unit screen direction gives the
    // pixels moved along the arm: travel (42, -56) along (0.6, -0.8) is 25.2 + 44.8 = 70 pixels,
    // or 35 world units at 0.5 units per pixel.
    const QPoint travel = end - start;
    return (travel.x() * arm.direction.x() + travel.y() * arm.direction.y()) * world_per_pixel(viewer);
}

// ---- Input -----------------------------------------------------------------------------------------------------

void move_with(QWidget* widget, QPoint pos, Qt::MouseButtons buttons) {
    // Sent by hand so that the move carries the held buttons, which lets the receiver see it as
    // part of a drag; a move event's own button is always NoButton.
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

//! A left-button drag in small steps, as a hand would make it.
void drag_left(QWidget* widget, QPoint from, QPoint to, int steps = 12) {
    // The press at `from` starts the drag; every following move reports the left button as held
    // until the release.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i) {
        // Each intermediate point lies on the straight line, rounded to whole pixels; with i =
        // steps it is `to` itself, so the last move and the release coincide. From (0, 0) to (60,
        // 0) in 12 steps moves 5 pixels at a time.
        const QPoint step = from + (to - from) * i / steps;
        move_with(widget, step, Qt::LeftButton);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

//! Drags the gizmo arm along dir by about `pixels` on screen; returns the world offset the drag should give.
double drag_gizmo_arm(Vistora* viewer, const Vec3& origin, const Vec3& dir, int pixels) {
    // The arm is measured before the drag, on the view as it stands, with the gizmo still at
    // `origin`.
    const ArmOnScreen arm = gizmo_arm(viewer, origin, dir);
    // The end point is rounded to whole pixels, so the travel can differ slightly from `pixels`.
    const QPoint end = arm.tip + (arm.direction * pixels).toPoint();
    // The expectation is computed from the rounded end actually dragged to, so that rounding does
    // not skew the comparison.
    const double expected = expected_axis_offset(viewer, arm, arm.tip, end);
    drag_left(viewer, arm.tip, end);
    return expected;
}

//! A double click as the window system delivers it: press, release, double-click press, release. (QTest's
//! mouseDClick on a widget sends the double-click press alone.)
void double_click(QWidget* widget, QPoint pos) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
    // The click before this supplies the first press and release that a real double click starts
    // with.
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
    // Closes the double-click press, so the widget is not left believing the button is down.
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos);
}

//! The popup menu on screen, or null.
QMenu* open_popup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

QAction* menu_action(QMenu* menu, const QString& text) {
    // Returns the first action whose displayed text matches exactly, or null when no entry has
    // that text.
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

QStringList action_texts(QMenu* menu) {
    // Separators are skipped so tests can compare just the entries, in the order the menu shows
    // them.
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    return texts;
}

//! Clicks an entry of an open popup menu where it is drawn.
void click_menu_entry(QMenu* menu, QAction* action) {
    // The click goes to the menu widget at the entry's drawn centre, in menu coordinates, so the
    // menu's own mouse handling triggers the action.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
}

//! Right-clicks in the viewer and returns the context menu it opened (null when none).
QMenu* right_click_menu(Vistora* viewer, QPoint pos) {
    // Qt opens the context menu on the right click; the menu may appear only after the event loop
    // runs, hence the wait below.
    QTest::mouseClick(viewer, Qt::RightButton, Qt::NoModifier, pos);
    QMenu* menu = nullptr;
    // The lambda stores the popup as it finds it; after two seconds without one the function gives
    // null.
    if (!QTest::qWaitFor([&] { return (menu = open_popup()) != nullptr; }, 2000)) return nullptr;
    return menu;
}

void expect_vec_near(const Vec3& actual, const Vec3& expected, double tolerance) {
    // Each axis is checked on its own with the same absolute tolerance, so a failure names the
    // component that is off.
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---- Fixture ---------------------------------------------------------------------------------------------------

class DemoWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh window for every test, so no state carries over from one test to the next.
        window_ = std::make_unique<DemoWindow>();
        // The spy is attached before show(), so a ready signal emitted during showing is still
        // recorded.
        QSignalSpy ready(window_.get(), &DemoWindow::views_became_ready);
        // A fixed window position keeps widget and screen coordinates related the same way in
        // every run.
        window_->move(0, 0);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        // Waits up to 30 seconds; an assertion failing in SetUp skips the test body.
        ASSERT_TRUE(ready.wait(30000)) << "the views never finished their set-up";
        ASSERT_TRUE(window_->views_ready());
        viewer_ = window_->viewer();
        // The view must be bound to its window before any projection of points to pixels is
        // meaningful.
        ASSERT_TRUE(viewer_->get_view()->IfWindow());
    }

    void TearDown() override {
        // A popup left open by a failed test is closed before the window that owns its parent goes
        // away.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        // Destroying the window also destroys the viewer that viewer_ points to.
        window_.reset();
    }

    InMemoryGeometryManager* model() const { return window_->geometry(); }
    // value() throws when the id has no placement, so this is only for ids known to be in the
    // model.
    Vec3 translation(const QString& id) const { return model()->get_placement(id).value().first; }
    // The angles are in degrees, as the box test below converts them with π / 180.
    Vec3 angles(const QString& id) const { return model()->get_placement(id).value().second; }

    //! A point on the work plane in front of every sample shape, as the camera looks at the scene.
    static constexpr Vec3 kOpenGround{40.0, -95.0, 0.0};
    //! Screen pixel well away from the shapes and any gizmo placed in the tests (bottom left corner).
    QPoint empty_corner() const { return QPoint(30, viewer_->height() - 30); }

    // Owns the window for one test; created in SetUp and destroyed in TearDown.
    std::unique_ptr<DemoWindow> window_;
    // Borrowed from the window and valid only while window_ holds it.
    Vistora* viewer_ = nullptr;
};

// ---- Selection -------------------------------------------------------------------------------------------------

TEST_F(DemoWindowTest, ClickingAShapeShowsItsIdInTheStatusBar) {
    const QString sphere = window_->samples().sphere;
    // Nothing is selected when the window first comes up.
    EXPECT_EQ(window_->selection_text(), QStringLiteral("No selection"));

    // The sphere's placement is its centre, so its pixel lands on the sphere.
    QTest::mouseClick(viewer_, Qt::LeftButton, Qt::NoModifier, pixel(viewer_, translation(sphere)));
    EXPECT_EQ(window_->selection_text(), QStringLiteral("Selected: %1").arg(sphere));

    // The cylinder's placement is a point on its axis at its base, so it is raised by 27.5 along z
    // to hit its middle.
    const QString cylinder = window_->samples().cylinder;
    // The cylinder's axis at half its height.
    QTest::mouseClick(viewer_, Qt::LeftButton, Qt::NoModifier,
                      pixel(viewer_, plus(translation(cylinder), Vec3{0.0, 0.0, 27.5})));
    EXPECT_EQ(window_->selection_text(), QStringLiteral("Selected: %1").arg(cylinder));

    // A click where no shape is drawn clears the selection.
    QTest::mouseClick(viewer_, Qt::LeftButton, Qt::NoModifier, empty_corner());
    EXPECT_EQ(window_->selection_text(), QStringLiteral("No selection"));
}

// ---- Images out ------------------------------------------------------------------------------------------------

TEST_F(DemoWindowTest, FileExportImageWritesPicturesOfBothViews) {
    // The first menu found in the menu bar is taken to be File; value(0) gives null when there is
    // none, which the next check catches.
    QMenu* file = window_->menuBar()->findChildren<QMenu*>().value(0);
    ASSERT_NE(file, nullptr);
    QStringList names;
    for (const QAction* action : file->actions()) names.append(action->objectName());
    EXPECT_TRUE(names.contains(QStringLiteral("export_image_action")));
    EXPECT_TRUE(names.contains(QStringLiteral("export_sketch_image_action")));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString view = dir.filePath(QStringLiteral("view.png"));
    const QString sketch = dir.filePath(QStringLiteral("sketch.jpg"));
    // The second argument picks the view: false for the 3D view, true for the sketch view, as the
    // size checks below confirm.
    ASSERT_TRUE(window_->file_actions()->export_image(view, false));
    ASSERT_TRUE(window_->file_actions()->export_image(sketch, true));
    const qreal ratio = viewer_->devicePixelRatioF();
    // Images are written in device pixels: an 800×600 widget at ratio 1.5 gives a 1200×900
    // picture.
    EXPECT_EQ(QImage(view).size(), (QSizeF(viewer_->size()) * ratio).toSize());
    EXPECT_EQ(QImage(sketch).size(), (QSizeF(window_->sketch_view()->size()) * ratio).toSize());
    // A picture of the sample model: not one flat colour.
    const QImage image(view);
    QSet<QRgb> colours;
    // Samples every seventh pixel of the middle row; a blank or single-colour image would give at
    // most a few distinct colours.
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, image.height() / 2));
    EXPECT_GT(colours.size(), 3);

    // A directory with an image's name, so only the check for directories can reject it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shots.png")));
    EXPECT_FALSE(window_->file_actions()->export_image(dir.filePath(QStringLiteral("shots.png")), false))
        << "a folder is no image";
    // The refusal is reported to the user in the status bar.
    EXPECT_TRUE(window_->statusBar()->currentMessage().contains(QStringLiteral("it is a directory")));
}

// ---- Context menu and gizmo ------------------------------------------------------------------------------------

TEST_F(DemoWindowTest, MoveRotateFromTheContextMenuDragsTheShapeAlongX) {
    const QString sphere = window_->samples().sphere;
    const Vec3 start = translation(sphere);
    const Vec3 start_angles = angles(sphere);

    // A right click both selects the shape under the pointer and opens the menu for it.
    QMenu* menu = right_click_menu(viewer_, pixel(viewer_, start));
    ASSERT_NE(menu, nullptr) << "a right click on a shape opens the context menu";
    EXPECT_EQ(window_->selection_text(), QStringLiteral("Selected: %1").arg(sphere));
    // A single shape gets the move entry, Delete and Fit all, in that order.
    EXPECT_EQ(action_texts(menu), (QStringList{"Move / rotate", "Delete", "Fit all"}));
    QAction* move = menu_action(menu, QStringLiteral("Move / rotate"));
    ASSERT_NE(move, nullptr);
    click_menu_entry(menu, move);
    // Picking an entry closes the popup; the wait allows up to two seconds for that.
    EXPECT_TRUE(QTest::qWaitFor([] { return open_popup() == nullptr; }, 2000)) << "the menu closes";
    // Move / rotate puts a gizmo on the picked shape and records which shape it is manipulating.
    ASSERT_EQ(window_->manipulated_shape(), sphere);
    const QString hint = window_->statusBar()->currentMessage();
    EXPECT_TRUE(hint.contains(QStringLiteral("hold Ctrl to snap")) && hint.contains(QStringLiteral("type a value")))
        << "the hint tells of precise moves: " << hint.toStdString();

    // Drags the gizmo's x arm 70 pixels outward from the sphere's centre; dx is the world distance
    // that travel stands for.
    const double dx = drag_gizmo_arm(viewer_, start, Vec3{1.0, 0.0, 0.0}, 70);
    // Guards that the arm was visible and long enough on screen for the drag to mean a real move.
    ASSERT_GT(dx, 1.0);
    const Vec3 moved = translation(sphere);
    // A 2 % margin covers whole-pixel rounding of the drag.
    EXPECT_NEAR(moved.x, start.x + dx, 0.02 * dx);
    // An axis drag leaves the other coordinates untouched to the last bit, hence exact
    // comparisons.
    EXPECT_DOUBLE_EQ(moved.y, start.y);
    EXPECT_DOUBLE_EQ(moved.z, start.z);
    EXPECT_EQ(angles(sphere), start_angles);

    // The gizmo followed the shape: its Y arm now starts from the new placement.
    const double dy = drag_gizmo_arm(viewer_, moved, Vec3{0.0, 1.0, 0.0}, 50);
    ASSERT_GT(dy, 1.0);
    const Vec3 moved_again = translation(sphere);
    EXPECT_DOUBLE_EQ(moved_again.x, moved.x);
    EXPECT_NEAR(moved_again.y, moved.y + dy, 0.02 * dy);
    EXPECT_DOUBLE_EQ(moved_again.z, moved.z);

    // The viewer shows the shape where the model has it: a click on the new centre picks it.
    QTest::mouseClick(viewer_, Qt::LeftButton, Qt::NoModifier, empty_corner());
    // A click on empty space ends the manipulation before the shape is picked again.
    ASSERT_EQ(window_->manipulated_shape(), std::nullopt) << "picking elsewhere ends the manipulation";
    QTest::mouseClick(viewer_, Qt::LeftButton, Qt::NoModifier, pixel(viewer_, moved_again));
    EXPECT_EQ(window_->selection_text(), QStringLiteral("Selected: %1").arg(sphere));
}

TEST_F(DemoWindowTest, ContextMenuOffersShapeActionsOnlyForShapes) {
    // The right click lands on no shape, yet a menu still opens.
    QMenu* menu = right_click_menu(viewer_, empty_corner());
    ASSERT_NE(menu, nullptr) << "a right click on empty space still opens the menu";
    // With nothing under the pointer only the view-wide entry is offered.
    EXPECT_EQ(action_texts(menu), QStringList{"Fit all"});
    menu->close();

    // The menu is built directly from a list of ids; the caller owns it, hence the unique_ptr.
    std::unique_ptr<QMenu> polyline_menu(window_->create_context_menu({window_->samples().polyline}));
    // A single polyline gets an extra Edit polyline entry after the move entry.
    EXPECT_EQ(action_texts(polyline_menu.get()), (QStringList{"Move / rotate", "Edit polyline", "Delete", "Fit all"}));
    std::unique_ptr<QMenu> pair_menu(
        window_->create_context_menu({window_->samples().box, window_->samples().cylinder}));
    // For two shapes the single-shape entries are dropped and Delete and Fit all remain.
    EXPECT_EQ(action_texts(pair_menu.get()), (QStringList{"Delete", "Fit all"}));
}

TEST_F(DemoWindowTest, DeleteRemovesTheShapeFromModelAndView) {
    const QString box = window_->samples().box;
    // The box's placement is its corner; aim at the middle of its top face.
    const auto [t, a] = model()->get_placement(box).value();
    const double c = std::cos(a.z * M_PI / 180.0);
    const double s = std::sin(a.z * M_PI / 180.0);
    // Rotates the local point (25, 20, 30) about z by a.z: x' = 25c − 20s, y' = 25s + 20c; at a.z
    // = 90 that is (t.x − 20, t.y + 25, t.z + 30).
    const Vec3 top_centre{t.x + 25.0 * c - 20.0 * s, t.y + 25.0 * s + 20.0 * c, t.z + 30.0};
    QMenu* menu = right_click_menu(viewer_, pixel(viewer_, top_centre));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(window_->selection_text(), QStringLiteral("Selected: %1").arg(box));
    QAction* remove = menu_action(menu, QStringLiteral("Delete"));
    ASSERT_NE(remove, nullptr);
    click_menu_entry(menu, remove);

    // The box is gone from both the model and the viewer, while the sphere stays.
    EXPECT_FALSE(model()->get_shape(box).has_value());
    EXPECT_FALSE(viewer_->get_shape_info(box).has_value());
    EXPECT_TRUE(viewer_->get_shape_info(window_->samples().sphere).has_value());
    // The deleted shape no longer counts as selected.
    EXPECT_EQ(window_->selection_text(), QStringLiteral("No selection"));
}

// ---- Polyline drawing and editing ------------------------------------------------------------------------------

TEST_F(DemoWindowTest, DrawsAPolylineAndEditsOneOfItsVertices) {
    // New shapes are appended, so the drawn polyline is expected at the end of the list
    // afterwards.
    const QStringList before = model()->shape_ids();
    QAction* draw = window_->find_action(QStringLiteral("Draw polyline"));
    ASSERT_NE(draw, nullptr);
    // Starts drawing mode, whose status-bar hint is checked next.
    draw->trigger();
    const QString hint = window_->statusBar()->currentMessage();
    EXPECT_TRUE(hint.contains(QStringLiteral("hold Ctrl to snap")) && hint.contains(QStringLiteral("type a distance")))
        << "the hint tells of precise moves: " << hint.toStdString();

    // First vertex: a click on the work plane, snapped to whole units.
    QTest::mouseClick(viewer_, Qt::LeftButton, Qt::NoModifier, pixel(viewer_, kOpenGround));
    // The following vertices: drags of the gizmo's arrows from the last vertex.
    const Vec3 first{std::round(kOpenGround.x), std::round(kOpenGround.y), 0.0};
    // Each drag of an arm from the last vertex adds the next vertex that far along the arm.
    const double dx = drag_gizmo_arm(viewer_, first, Vec3{1.0, 0.0, 0.0}, 60);
    // The second vertex lies dx along x from the first, where the gizmo now stands.
    const Vec3 second_expected = plus(first, Vec3{dx, 0.0, 0.0});
    const double dy = drag_gizmo_arm(viewer_, second_expected, Vec3{0.0, 1.0, 0.0}, 60);
    // Both drags are made before the guards, so a failure here still leaves the drawing to finish
    // in teardown.
    ASSERT_GT(dx, 1.0);
    ASSERT_GT(dy, 1.0);
    // A double-click away from the gizmo finishes the polyline.
    double_click(viewer_, empty_corner());

    const QStringList after = model()->shape_ids();
    // Exactly one shape was added.
    ASSERT_EQ(after.size(), before.size() + 1) << "the drawn polyline became a new shape";
    const QString drawn = after.last();
    EXPECT_FALSE(before.contains(drawn));
    // get_shape returns an optional, dereferenced here after the new id was found in the list.
    ASSERT_EQ(model()->get_shape(drawn)->shape_type, ShapeType::POLYLINE);
    EXPECT_TRUE(viewer_->get_shape_info(drawn).has_value());
    const QList<Vec3> points = model()->get_polyline_points(drawn).value();
    // One vertex from the click and one from each of the two drags.
    ASSERT_EQ(points.size(), 3);
    // 1.5 units allows for whole-pixel clicking plus the rounding to whole units.
    EXPECT_NEAR(points[0].x, kOpenGround.x, 1.5);
    EXPECT_NEAR(points[0].y, kOpenGround.y, 1.5);
    // The first vertex's coordinates are whole numbers, as the snap promises.
    EXPECT_DOUBLE_EQ(points[0].x, std::round(points[0].x));
    EXPECT_DOUBLE_EQ(points[0].y, std::round(points[0].y));
    EXPECT_DOUBLE_EQ(points[0].z, 0.0);
    EXPECT_NEAR(points[1].x, points[0].x + dx, 0.02 * dx);
    // The x drag changes only x, so y and z of the second vertex match the first.
    EXPECT_NEAR(points[1].y, points[0].y, 1e-9);
    EXPECT_NEAR(points[1].z, 0.0, 1e-9);
    EXPECT_NEAR(points[2].x, points[1].x, 1e-9);
    // The y drag adds dy to y only, within the same 2 % margin.
    EXPECT_NEAR(points[2].y, points[1].y + dy, 0.02 * dy);
    EXPECT_NEAR(points[2].z, 0.0, 1e-9);

    // Edit: a right click on the middle of its first segment offers "Edit polyline".
    const Vec3 mid = plus(points[0], plus(points[1], points[0], -1.0), 0.5);
    QMenu* menu = right_click_menu(viewer_, pixel(viewer_, mid));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(window_->selection_text(), QStringLiteral("Selected: %1").arg(drawn));
    QAction* edit = menu_action(menu, QStringLiteral("Edit polyline"));
    ASSERT_NE(edit, nullptr);
    // Enters the polyline's vertex editing mode.
    click_menu_entry(menu, edit);

    // Pick the middle vertex, drag it along Z, confirm with a double-click.
    QTest::mouseClick(viewer_, Qt::LeftButton, Qt::NoModifier, pixel(viewer_, points[1]));
    // The z arm is dragged 50 pixels, lifting the vertex out of the work plane.
    const double dz = drag_gizmo_arm(viewer_, points[1], Vec3{0.0, 0.0, 1.0}, 50);
    ASSERT_GT(dz, 1.0);
    // The double click away from the gizmo confirms the edit.
    double_click(viewer_, empty_corner());

    const QList<Vec3> edited = model()->get_polyline_points(drawn).value();
    ASSERT_EQ(edited.size(), 3);
    // The untouched vertices keep their exact values.
    EXPECT_EQ(edited[0], points[0]);
    expect_vec_near(edited[1], plus(points[1], Vec3{0.0, 0.0, dz}), 0.02 * dz);
    EXPECT_GT(edited[1].z, 1.0);
    EXPECT_EQ(edited[2], points[2]);
    // Editing replaces the points of the same shape and adds no new id.
    EXPECT_EQ(model()->shape_ids(), after) << "the edit changed the shape in place";
}

// ---- Toolbars --------------------------------------------------------------------------------------------------

TEST_F(DemoWindowTest, ViewToolbarDrivesTheViewer) {
    // The toolbar's controls are found by object name.
    auto* selection = window_->findChild<QComboBox*>(QStringLiteral("selection_mode"));
    auto* projection = window_->findChild<QComboBox*>(QStringLiteral("projection"));
    auto* display = window_->findChild<QComboBox*>(QStringLiteral("display_mode"));
    ASSERT_NE(selection, nullptr);
    ASSERT_NE(projection, nullptr);
    ASSERT_NE(display, nullptr);

    // Index 2 of the selection box is edge selection, index 0 volume selection.
    selection->setCurrentIndex(2);
    EXPECT_EQ(viewer_->get_selection_mode(), SelectionMode::EDGE);
    selection->setCurrentIndex(0);
    EXPECT_EQ(viewer_->get_selection_mode(), SelectionMode::VOLUME);

    // Index 1 is orthographic, index 0 perspective.
    projection->setCurrentIndex(1);
    EXPECT_EQ(viewer_->get_view()->Camera()->ProjectionType(), Graphic3d_Camera::Projection_Orthographic);
    projection->setCurrentIndex(0);
    EXPECT_EQ(viewer_->get_view()->Camera()->ProjectionType(), Graphic3d_Camera::Projection_Perspective);

    // The box's displayed object, whose display mode follows the toolbar.
    const Handle(AIS_InteractiveObject) box = viewer_->get_shape_info(window_->samples().box).value().ais_shape;
    ASSERT_FALSE(box.IsNull());
    EXPECT_EQ(box->DisplayMode(), AIS_Shaded);
    // Index 1 of the display box is wireframe, index 0 shaded.
    display->setCurrentIndex(1);
    EXPECT_EQ(box->DisplayMode(), AIS_WireFrame);
    display->setCurrentIndex(0);
    EXPECT_EQ(box->DisplayMode(), AIS_Shaded);

    QAction* top = window_->find_action(QStringLiteral("Top"));
    ASSERT_NE(top, nullptr);
    top->trigger();
    double x = 0, y = 0, z = 0;
    // Proj gives the view's projection direction; the top view gives (0, 0, 1).
    viewer_->get_view()->Proj(x, y, z);
    EXPECT_NEAR(x, 0.0, 1e-9);
    EXPECT_NEAR(y, 0.0, 1e-9);
    EXPECT_NEAR(z, 1.0, 1e-9);
    QAction* front = window_->find_action(QStringLiteral("Front"));
    ASSERT_NE(front, nullptr);
    front->trigger();
    viewer_->get_view()->Proj(x, y, z);
    // Only z is checked for the front view: a horizontal direction has no z component.
    EXPECT_NEAR(z, 0.0, 1e-9) << "the front view looks horizontally";
}

// ---- Sketch view -----------------------------------------------------------------------------------------------

class SketchPolylineTest : public DemoWindowTest {
protected:
    //! Picks points with the Polyline tool and presses Return; returns whether the dialog came up.
    bool pick_polyline(const std::vector<QPoint>& clicks) {
        // Gives false when no tool of that name exists.
        QAction* tool = window_->find_action(QStringLiteral("Polyline"));
        if (!tool) return false;
        tool->trigger();
        Plenart* sketch = window_->sketch_view();
        // Each click adds a point in the sketch view, in its widget coordinates.
        for (const QPoint& p : clicks) QTest::mouseClick(sketch, Qt::LeftButton, Qt::NoModifier, p);
        // Return ends the picking and asks for the confirmation dialog.
        QTest::keyClick(sketch, Qt::Key_Return);
        // The dialog may show only after the event loop runs, so this waits up to two seconds.
        return QTest::qWaitFor([&] { return window_->polyline_dialog()->isVisible(); }, 2000);
    }

    std::vector<QPoint> three_points() const {
        // Points are fractions of the view's size so they stay inside whatever size the view has:
        // a 600×400 view gives (120, 66), (300, 50) and (200, 133).
        const QSize size = window_->sketch_view()->size();
        return {QPoint(size.width() / 5, size.height() / 6), QPoint(size.width() / 2, size.height() / 8),
                QPoint(size.width() / 3, size.height() / 3)};
    }

    QAction* checked_tool() const {
        // Returns the first checked tool in this list, or null when none is checked.
        for (const char* name : {"Select", "Move", "Line", "Rectangle", "Circle", "Arc", "Polyline"}) {
            QAction* action = window_->find_action(QString::fromLatin1(name));
            if (action && action->isChecked()) return action;
        }
        return nullptr;
    }
};

TEST_F(SketchPolylineTest, ConfirmedDialogCommitsAClosedPolylineOnTheGrid) {
    InMemorySketchManager* sketch_model = window_->sketch_manager();
    const QStringList before = sketch_model->shape_ids();
    // The streamed message shows only when the dialog failed to appear.
    ASSERT_TRUE(pick_polyline(three_points())) << "Return after the points asks for the dialog";
    PolylineConfirmDialog* dialog = window_->polyline_dialog();
    // Both options start unchecked.
    EXPECT_FALSE(dialog->closed_box()->isChecked());
    EXPECT_FALSE(dialog->filled_box()->isChecked());
    EXPECT_EQ(dialog->closed_box()->text(), QStringLiteral("Closed"));
    EXPECT_EQ(dialog->filled_box()->text(), QStringLiteral("Filled"));
    // Space toggles the focused-style check box like a click on its indicator.
    QTest::keyClick(dialog->closed_box(), Qt::Key_Space);
    EXPECT_TRUE(dialog->closed_box()->isChecked());
    // OK commits the points with the options as set.
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());

    const QStringList after = sketch_model->shape_ids();
    // Exactly one sketch shape was added, found as the last id.
    ASSERT_EQ(after.size(), before.size() + 1);
    const ManagedShape shape = sketch_model->get_shape(after.last()).value();
    ASSERT_EQ(shape.shape_type, ShapeType::SKETCH_POLYLINE);
    // get_if gives null when the shape holds properties of another kind.
    const auto* props = std::get_if<SketchPolylineProperties>(&shape.properties);
    ASSERT_NE(props, nullptr);
    EXPECT_TRUE(props->closed);
    EXPECT_FALSE(props->filled);
    // The three picked points are kept, none merged or dropped.
    ASSERT_EQ(props->points_uv.size(), 3);
    // Snap is on with the toolbar's spacing of 10.
    for (const UV& p : props->points_uv) {
        // fmod of a negative multiple gives −0.0, which compares equal to 0.0.
        EXPECT_DOUBLE_EQ(std::fmod(p.u, 10.0), 0.0) << p.u;
        EXPECT_DOUBLE_EQ(std::fmod(p.v, 10.0), 0.0) << p.v;
    }
    // After committing, the sketch goes back to the Select tool.
    EXPECT_EQ(checked_tool(), window_->find_action(QStringLiteral("Select"))) << "the tool returned to Select";
}

TEST_F(SketchPolylineTest, SpacingBoxSetsTheSnapStep) {
    auto* spacing = window_->findChild<QDoubleSpinBox*>(QStringLiteral("grid_spacing"));
    ASSERT_NE(spacing, nullptr);
    // Changing the spacing box changes the step the picked points snap to.
    spacing->setValue(25.0);
    ASSERT_TRUE(pick_polyline(three_points()));
    // OK is pressed without touching the check boxes.
    QTest::mouseClick(window_->polyline_dialog()->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);

    InMemorySketchManager* sketch_model = window_->sketch_manager();
    const ManagedShape shape = sketch_model->get_shape(sketch_model->shape_ids().last()).value();
    const auto* props = std::get_if<SketchPolylineProperties>(&shape.properties);
    ASSERT_NE(props, nullptr);
    // Closed was left unchecked, so the polyline stays open.
    EXPECT_FALSE(props->closed);
    ASSERT_EQ(props->points_uv.size(), 3);
    for (const UV& p : props->points_uv) {
        // Every coordinate is a multiple of the new step of 25.
        EXPECT_DOUBLE_EQ(std::fmod(p.u, 25.0), 0.0) << p.u;
        EXPECT_DOUBLE_EQ(std::fmod(p.v, 25.0), 0.0) << p.v;
    }
}

TEST_F(SketchPolylineTest, CancelledDialogDiscardsThePoints) {
    InMemorySketchManager* sketch_model = window_->sketch_manager();
    const QStringList before = sketch_model->shape_ids();
    ASSERT_TRUE(pick_polyline(three_points()));
    // Cancel dismisses the dialog and throws the picked points away.
    QTest::mouseClick(window_->polyline_dialog()->buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_FALSE(window_->polyline_dialog()->isVisible());
    // The sketch model is exactly as it was before the picking.
    EXPECT_EQ(sketch_model->shape_ids(), before);
    EXPECT_EQ(checked_tool(), window_->find_action(QStringLiteral("Select")));
}

// ---- The executable's screenshot mode --------------------------------------------------------------------------

struct RunResult {
    // −1 stands for a run that did not start, timed out or crashed, as run_demo sets it.
    int exit_code = -1;
    QString out;
    QString err;
};

// Runs the demo executable whose path the build provides as MORVELA_DEMO_EXE and collects its exit
// code and output.
RunResult run_demo(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(MORVELA_DEMO_EXE), arguments);
    RunResult result;
    // A process that does not start within ten seconds gives the default result.
    if (!process.waitForStarted(10000)) return result;
    // A run longer than two minutes is killed and reported with exit code −1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash gives −1 rather than whatever exit code the process happened to report.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Output is decoded in the local 8-bit encoding, as the process writes it.
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

TEST(DemoScreenshot, WritesAPngOfBothViews) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    // --screenshot followed by the image path asks for a picture instead of an interactive
    // session.
    const RunResult run = run_demo({QStringLiteral("--screenshot"), path});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    // On success the program prints the path of the picture it wrote.
    EXPECT_EQ(run.out.trimmed(), path);

    QImage image(path);
    ASSERT_FALSE(image.isNull());
    // The picture holds both views, so it is wider and taller than a small window.
    ASSERT_GT(image.width(), 800);
    ASSERT_GT(image.height(), 500);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y) & 0xffffffu);
    EXPECT_GT(colours.size(), 50) << "the picture is not one flat colour";

    // The GL content is in the picture: the 3D view's dark background at the left, the sketch view's light
    // one at the right, and the orange sphere somewhere in between.
    const QColor left = image.pixelColor(20, image.height() / 2);
    const QColor right = image.pixelColor(image.width() - 20, image.height() / 2);
    EXPECT_LT(left.lightness(), 120) << left.name().toStdString();
    EXPECT_GT(right.lightness(), 200) << right.name().toStdString();
    // Counts sampled pixels of the left half that are strongly red, moderately green and weakly
    // blue.
    int orange = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width() / 2; x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 170 && c.green() > 90 && c.green() < 170 && c.blue() < 140) ++orange;
        }
    EXPECT_GT(orange, 200) << "the sphere is drawn";
}

//! Pixels of the left (3D) half of the picture that show the bracket's red-orange or the pin's blue.
std::pair<int, int> bracket_and_pin_pixels(const QImage& image) {
    // Samples every other pixel of the left half; a pixel can count as bracket, as pin, or as
    // neither.
    int bracket = 0;
    int pin = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width() / 2; x += 2) {
            const QColor c = image.pixelColor(x, y);
            // Red well above both green and blue counts as bracket colour.
            if (c.red() > c.green() + 60 && c.red() > c.blue() + 80) ++bracket;
            // Blue well above red and somewhat above green counts as pin colour.
            if (c.blue() > c.red() + 60 && c.blue() > c.green() + 20) ++pin;
        }
    return {bracket, pin};
}

TEST(DemoScreenshot, OpensTheFilesGivenInsteadOfTheSamples) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString step = dir.filePath(QStringLiteral("assembly.step"));
    // Writes the sample assembly file the program is asked to open.
    testing::cad_samples::write_assembly_step(step);
    const QString path = dir.filePath(QStringLiteral("files.png"));
    // A file given before --screenshot is opened and pictured in place of the sample model.
    const RunResult run = run_demo({step, QStringLiteral("--screenshot"), path});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), path);
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    const auto [bracket, pin] = bracket_and_pin_pixels(image);
    // Enough bracket-coloured pixels show the bracket is drawn inside the framed view.
    EXPECT_GT(bracket, 200) << "the brackets are drawn, framed by the view";
    EXPECT_GT(pin, 20) << "the pin is drawn";
}

TEST(DemoScreenshot, AFileThatCannotBeOpenedIsReportedAndEndsWithStatus3) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.step"));
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    // The named file does not exist in the fresh temporary directory.
    const RunResult run = run_demo({missing, QStringLiteral("--screenshot"), path});
    // A file that cannot be opened ends the run with status 3.
    EXPECT_EQ(run.exit_code, 3) << run.err.toStdString();
    // The error output names the file and says why it failed.
    EXPECT_TRUE(run.err.contains(missing) && run.err.contains(QStringLiteral("no such file"))) << run.err.toStdString();
    // The screenshot is still written even though the file failed.
    EXPECT_FALSE(QImage(path).isNull()) << "the window is still pictured";
}

// ---- Opening files in the window -------------------------------------------------------------------------------

class DemoFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own temporary directory with the two sample files written fresh.
        ASSERT_TRUE(dir_.isValid());
        step_ = dir_.filePath(QStringLiteral("assembly.step"));
        brep_ = dir_.filePath(QStringLiteral("part.brep"));
        testing::cad_samples::write_assembly_step(step_);
        testing::cad_samples::write_part_brep(brep_);
    }

    // Builds the window with the given files to open, shows it and waits until the views are ready
    // and all reads have ended.
    void show(const QStringList& files) {
        window_ = std::make_unique<DemoWindow>(nullptr, files);
        // The spy is attached before show() so an early ready signal is not missed.
        QSignalSpy ready(window_.get(), &DemoWindow::views_became_ready);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(ready.wait(30000));
        wait_for_imports();
    }

    void wait_for_imports() {
        // Polls every 50 ms for up to 600 rounds, about 30 seconds, while the reads run.
        for (int i = 0; i < 600 && window_->importing(); ++i) QTest::qWait(50);
        ASSERT_FALSE(window_->importing()) << "the files were never read";
    }

    QTemporaryDir dir_;
    QString step_;
    QString brep_;
    std::unique_ptr<DemoWindow> window_;
};

TEST_F(DemoFilesTest, FilesReplaceTheSampleModelAndAreFramed) {
    // With a file given, the samples are not loaded.
    show({step_});
    InMemoryGeometryManager* model = window_->geometry();
    // mid(1) skips the first id, the work plane, leaving the file's three shapes in order.
    EXPECT_EQ(model->shape_ids().mid(1), (QStringList{"Bracket", "Bracket_2", "Pin"}))
        << "only the work plane and the file's shapes";
    EXPECT_TRUE(window_->sketch_manager()->shape_ids().isEmpty()) << "no sample sketch with files";
    // Four displayed shapes: the work plane and the three parts.
    EXPECT_EQ(window_->viewer()->get_shape_count(), 4);
    // The progress dialog closes once the reads are done.
    EXPECT_FALSE(window_->import_progress()->isVisible()) << "the progress dialog outlived the reads";
    // Every instance projects inside the 3D view.
    for (const QString& id : {QStringLiteral("Bracket"), QStringLiteral("Bracket_2"), QStringLiteral("Pin")}) {
        const Vec3 at = model->get_placement(id)->first;
        // The placement point of each instance projects into the view's rectangle, showing the
        // view framed the file's contents.
        const QPointF p = pixel_of(window_->viewer(), at);
        EXPECT_TRUE(QRectF(window_->viewer()->rect()).contains(p)) << id.toStdString() << " is outside the view";
    }
}

TEST_F(DemoFilesTest, OpenAndDropAddFilesAndReportTheOnesThatFail) {
    // With no files the window comes up with the sample model.
    show({});
    InMemoryGeometryManager* model = window_->geometry();
    const int before = model->shape_ids().size();
    EXPECT_TRUE(model->get_shape(window_->samples().sphere).has_value()) << "without files the samples are there";

    const QString missing = dir_.filePath(QStringLiteral("missing.iges"));
    // One readable file and one missing file in the same call.
    window_->open_files({brep_, missing});
    wait_for_imports();
    // Only the BREP file adds a shape, named after its file.
    EXPECT_EQ(model->shape_ids().size(), before + 1);
    EXPECT_TRUE(model->get_shape(QStringLiteral("part")).has_value());
    // The missing file gives exactly one error message, naming it.
    ASSERT_EQ(window_->import_errors().size(), 1);
    EXPECT_TRUE(window_->import_errors().front().contains(missing));

    // A drop of a STEP file and a text file opens the STEP file.
    QMimeData mime;
    // notes.txt is never written; only the STEP file is expected to be opened.
    mime.setUrls({QUrl::fromLocalFile(step_), QUrl::fromLocalFile(dir_.filePath(QStringLiteral("notes.txt")))});
    // The drag-enter event must be accepted for the drop to follow.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << "the window takes CAD files";
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
    wait_for_imports();
    // One shape from the BREP file earlier plus the STEP file's three parts.
    EXPECT_EQ(model->shape_ids().size(), before + 4);
    EXPECT_TRUE(model->get_shape(QStringLiteral("Pin")).has_value());

    // File > Open... is on Ctrl+O.
    const QAction* open = window_->findChild<QAction*>(QStringLiteral("open_action"));
    ASSERT_NE(open, nullptr);
    // The Open action uses the platform's standard Open shortcut.
    EXPECT_EQ(open->shortcut(), QKeySequence(QKeySequence::Open));
}

TEST_F(DemoFilesTest, CancelInTheProgressDialogStopsTheReadAndAddsNothing) {
    show({});
    InMemoryGeometryManager* model = window_->geometry();
    const QStringList before = model->shape_ids();
    // The reads run after the call returns, so importing is still true right after it.
    window_->open_files({step_, brep_});
    ASSERT_TRUE(window_->importing());
    // The dialog's Cancel button (its canceled signal) ends the current read and drops the files still waiting.
    emit window_->import_progress()->canceled();
    wait_for_imports();
    // Nothing from either file was added.
    EXPECT_EQ(model->shape_ids(), before);
}

//! Writes a box of the bracket's sides with its corner at corner, as BREP.
void write_box_brep(const QString& path, const Vec3& corner) {
    gp_Trsf at;
    // A pure translation, so the box keeps its axes and has its corner at `corner`.
    at.SetTranslation(gp_Vec(corner.x, corner.y, corner.z));
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(testing::cad_samples::BRACKET_DX, testing::cad_samples::BRACKET_DY,
                                                 testing::cad_samples::BRACKET_DZ)
                                 .Shape()
                                 .Moved(TopLoc_Location(at));
    // encodeName gives the path in the file system's encoding for BRepTools.
    ASSERT_TRUE(BRepTools::Write(box, QFile::encodeName(path).constData()));
}

TEST_F(DemoFilesTest, SeveralFilesAreFramedOnceWhenAllAreRead) {
    // The second file lies far from the first: a framing of the first alone leaves it out of the view.
    const QString far = dir_.filePath(QStringLiteral("far.brep"));
    // The far box stands 1500 units along x and 900 along y from the origin.
    write_box_brep(far, Vec3{1500.0, 900.0, 0.0});
    // Both files are given at construction and read one after the other.
    window_ = std::make_unique<DemoWindow>(nullptr, QStringList{step_, far});
    // Counts every framing; the spy and the handler are attached before anything is shown.
    QSignalSpy framed(window_.get(), &DemoWindow::model_framed);
    QStringList shapes_when_framed;
    bool importing_when_framed = true;
    // Records the model and the reading state at the moment the view is framed; the window is the
    // receiver, so the handler goes with it.
    QObject::connect(window_.get(), &DemoWindow::model_framed, window_.get(), [&] {
        shapes_when_framed = window_->geometry()->shape_ids();
        importing_when_framed = window_->importing();
    });
    QSignalSpy ready(window_.get(), &DemoWindow::views_became_ready);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(ready.wait(30000));
    wait_for_imports();
    // Waits up to five seconds for the first framing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed.count() > 0; }, 5000)) << "the view was never framed";
    // A further 200 ms gives a second framing time to show up in the count.
    QTest::qWait(200);
    EXPECT_EQ(framed.count(), 1) << "framed once, not once per file";
    EXPECT_FALSE(importing_when_framed) << "framed before the last file was read";
    InMemoryGeometryManager* model = window_->geometry();
    // The framing saw every shape the model ends up with.
    EXPECT_EQ(shapes_when_framed, model->shape_ids());
    ASSERT_EQ(model->shape_ids().size(), 5) << "the work plane, the assembly's three parts and the far box";

    // Every part of both files is inside the 3D view.
    Vistora* viewer = window_->viewer();

    const QRectF view_rect(viewer->rect());
    // The centre of every shape but the work plane projects inside the view.
    for (const QString& id : model->shape_ids().mid(1)) {
        const QPointF p = pixel_of(viewer, model->get_center(id).value());
        EXPECT_TRUE(view_rect.contains(p)) << id.toStdString() << " is outside the view at " << p.x() << ", " << p.y();
    }
}

//! The location a drag preview sets on top of a displayed shape's placement.
gp_Trsf preview_on_top(const Handle(AIS_InteractiveObject)& object) {
    // DownCast gives null for any object that is not a ShapeInstance.
    const Handle(ShapeInstance) instance = Handle(ShapeInstance)::DownCast(object);
    // A ShapeInstance keeps its preview location apart from its placement; any other object
    // carries it as its local transformation.
    return instance.IsNull() ? object->LocalTransformation() : instance->location_on_top();
}

// Transforming a direction ignores translation, so only the rotation part matters.
gp_Vec direction_of(const gp_Trsf& rotation, const gp_Dir& axis) { return gp_Vec(axis.Transformed(rotation)); }

Vec3 to_vec3(const gp_XYZ& p) { return Vec3{p.X(), p.Y(), p.Z()}; }

TEST_F(DemoFilesTest, AGizmoDragOnAPartTurnsItAboutItsCentreAndCommitsWhatThePreviewShowed) {
    show({step_});
    Vistora* viewer = window_->viewer();
    InMemoryGeometryManager* model = window_->geometry();
    // Orthographic, so that the gizmo has the same size on screen at every depth.
    auto* projection = window_->findChild<QComboBox*>(QStringLiteral("projection"));
    ASSERT_NE(projection, nullptr);
    // Index 1 of the projection box is orthographic.
    projection->setCurrentIndex(1);
    window_->find_action(QStringLiteral("Top"))->trigger();
    // Frames the whole model again after the change of direction.
    viewer->fit_all();
    // A short wait lets the view settle before pixels are measured.
    QTest::qWait(50);

    // The second bracket: turned a quarter about z, its corner at its placement, its middle elsewhere.
    const QString id = QStringLiteral("Bracket_2");
    // Puts the move/rotate gizmo on the part and reports whether it could.
    ASSERT_TRUE(window_->start_move_rotate(id));
    EXPECT_EQ(viewer->get_shape_gizmo_id(), id);
    const Vec3 center = model->get_center(id).value();
    const auto [t0, a0] = model->get_placement(id).value();
    // More than 5 units apart, so a turn about the centre and one about the placement would leave
    // the part in clearly different places.
    ASSERT_GT(std::hypot(center.x - t0.x, center.y - t0.y), 5.0) << "the centre lies away from the placement";
    // The rotation alone, with no translation, to carry directions.
    const gp_Trsf turn0 = placement_transform(Vec3{0, 0, 0}, a0);
    // The part's own x and y axes in world coordinates.
    const gp_Vec x0 = direction_of(turn0, gp::DX());
    const gp_Vec y0 = direction_of(turn0, gp::DY());

    // Press on the middle of the ring between the gizmo's x and y arms, then drag along the ring.
    const double radius = Gyrell::TRIHEDRON_SCREEN_PX * world_per_pixel(viewer) * Gyrell::RING_RADIUS_RATIO;
    // With x0 and y0 orthonormal, x0 + y0 has length √2, and times r·cos 45° = r/√2 it gives a
    // point exactly r from the centre, halfway between the arms.
    const gp_Vec on_ring = (x0 + y0) * (radius * std::cos(M_PI / 4.0));
    // (y0 − x0)/√2 is the ring's tangent there, pointing from the x arm toward the y arm.
    const gp_Vec tangent = (y0 - x0).Normalized();
    const Vec3 ring_point = plus(center, to_vec3(on_ring.XYZ()));
    const QPointF press = pixel_of(viewer, ring_point);
    // The tangent's screen direction, found from a point 0.3 r along it.
    QPointF along = pixel_of(viewer, plus(ring_point, to_vec3(tangent.XYZ()), radius * 0.3)) - press;
    // Scaled to 60 pixels of travel along the ring on screen.
    along *= 60.0 / std::hypot(along.x(), along.y());
    QSignalSpy rotated(viewer, &Vistora::shape_gizmo_rotated);
    QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, press.toPoint());
    // Ten moves with the button held; the release comes only after the preview is read.
    for (int i = 1; i <= 10; ++i) move_with(viewer, (press + along * i / 10.0).toPoint(), Qt::LeftButton);

    // Where the preview shows the part: the location on top of its placement.
    const Handle(AIS_InteractiveObject) shown = viewer->get_shape_info(id).value().ais_shape;
    // The preview's full transform: the location on top composed after the placement the part had
    // before the drag.
    const gp_Trsf preview = preview_on_top(shown) * placement_transform(t0, a0);
    QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, (press + along).toPoint());
    // The drag counted as one turn of the ring.
    ASSERT_EQ(rotated.count(), 1) << "the drag turned the ring";

    const auto [t1, a1] = model->get_placement(id).value();
    const gp_Trsf committed = placement_transform(t1, a1);
    Bnd_Box local;
    // The part's shape without its location, so the box is in its own coordinates.
    BRepBndLib::Add(model->get_shape(id).value().shape.Located(TopLoc_Location()), local);
    double x_min = 0, y_min = 0, z_min = 0, x_max = 0, y_max = 0, z_max = 0;
    local.Get(x_min, y_min, z_min, x_max, y_max, z_max);
    // The largest distance any corner moved between the old and the new placement.
    double turned = 0.0;
    for (double x : {x_min, x_max})
        for (double y : {y_min, y_max})
            for (double z : {z_min, z_max}) {
                const gp_Pnt corner(x, y, z);
                // Each corner under the preview and under the committed placement must coincide
                // within 1e-6.
                EXPECT_LT(corner.Transformed(preview).Distance(corner.Transformed(committed)), 1e-6)
                    << "the part is not where the preview showed it";
                turned = std::max(turned, corner.Transformed(placement_transform(t0, a0)).Distance(
                                              corner.Transformed(committed)));
            }
    // A corner moved more than 3 units, so the drag really turned the part.
    EXPECT_GT(turned, 3.0) << "the drag turned the part";
    // The turn was about the part's own centre, and the gizmo stands there again, turned with the part.
    expect_vec_near(model->get_center(id).value(), center, 1e-6);
    EXPECT_EQ(viewer->get_shape_gizmo_id(), id);
    // The view draws the part where the model has it.
    const Bnd_Box drawn = displayed_bounding_box(viewer->get_shape_info(id).value().ais_shape);
    // Where the part's box should be: its local box under the committed placement.
    const Bnd_Box expected = local.Transformed(committed);
    EXPECT_LT(drawn.CornerMin().Distance(expected.CornerMin()), 1e-6);
    EXPECT_LT(drawn.CornerMax().Distance(expected.CornerMax()), 1e-6);

    // An arrow drag from the new centre moves the part as far as the gizmo went, along the turned x arm.
    const gp_Vec x1 = direction_of(placement_transform(Vec3{0, 0, 0}, a1), gp::DX());
    // Drags that turned x arm 60 pixels, from the unchanged centre where the gizmo stands.
    const double dx = drag_gizmo_arm(viewer, center, to_vec3(x1.XYZ()), 60);
    ASSERT_GT(dx, 1.0);
    const auto [t2, a2] = model->get_placement(id).value();
    // The placement moves dx along the turned x axis, within the drag's 2 % margin.
    expect_vec_near(t2, plus(t1, to_vec3(x1.XYZ()), dx), 0.02 * dx);
    EXPECT_EQ(a2, a1) << "a move keeps the rotation";
    // The centre moves by the same offset, since the shape moves rigidly.
    expect_vec_near(model->get_center(id).value(), plus(center, to_vec3(x1.XYZ()), dx), 0.02 * dx);
}

TEST(DemoScreenshot, FailsWithAMessageWhenThePathCannotBeWritten) {
    // No directory can be made under /proc, so writing there fails.
    const RunResult run = run_demo({QStringLiteral("--screenshot"), QStringLiteral("/proc/no-such-dir/shot.png")});
    EXPECT_NE(run.exit_code, 0);
    // The failure is reported on standard error.
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot write the screenshot"))) << run.err.toStdString();
    // Nothing is printed on standard output, since no picture was written.
    EXPECT_TRUE(run.out.trimmed().isEmpty());
}

// ---- The model browser -----------------------------------------------------------------------------------------

//! Pixels of these colours: a bracket's red-orange, a pin's blue (as OCC draws the sample colours).
bool is_bracket_colour(const QColor& c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 80; }
// Blue well above red and somewhat above green: (40, 90, 200) counts, (100, 100, 200) does not.
bool is_pin_colour(const QColor& c) { return c.blue() > c.red() + 60 && c.blue() > c.green() + 20; }

class ModelBrowserTest : public ::testing::Test {
protected:
    // Six sub-assemblies of twelve instances each give 72 parts.
    static constexpr int SUB_ASSEMBLIES = 6;
    static constexpr int INSTANCES_PER_SUB = 12;

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("nested.step"));
        namespace samples = testing::cad_samples;
        // Writes a file with the bracket and the pin as parts, each with its name and colour,
        // nested in sub-assemblies.
        samples::write_nested_product_step(path_, {samples::bracket(), samples::pin()},
                                           {QStringLiteral("Bracket"), QStringLiteral("Pin")},
                                           {samples::BRACKET_COLOR, samples::PIN_COLOR}, SUB_ASSEMBLIES,
                                           INSTANCES_PER_SUB);
        // The window opens the nested file at start-up.
        window_ = std::make_unique<DemoWindow>(nullptr, QStringList{path_});
        QSignalSpy ready(window_.get(), &DemoWindow::views_became_ready);
        window_->move(0, 0);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(ready.wait(30000));
        // Polls every 50 ms for up to about 30 seconds while the file is read.
        for (int i = 0; i < 600 && window_->importing(); ++i) QTest::qWait(50);
        ASSERT_FALSE(window_->importing()) << "the file was never read";
        viewer_ = window_->viewer();
        browser_ = window_->model_browser();
        ASSERT_NE(browser_, nullptr);
        // One file read gives exactly one product tree.
        const QList<ProductTree> trees = window_->geometry()->product_trees();
        ASSERT_EQ(trees.size(), 1);
        // A copy of the tree as read, used to find ids and names.
        tree_ = trees.front();
        // The root holds the file's product, which holds the sub-assemblies.
        ASSERT_EQ(tree_.root.children.size(), 1);
        ASSERT_EQ(tree_.root.children.front().children.size(), SUB_ASSEMBLIES);
        // Let the dock's appearance settle the layout before anything is aimed at.
        QTest::qWait(100);
    }

    void TearDown() override { window_.reset(); }

    // The accessors rely on the layout asserted in SetUp: the file row on top, the product its
    // only child, the sub-assemblies in file order below it.
    const ProductNode& product() const { return tree_.root.children.front(); }
    const ProductNode& sub(int k) const { return product().children.at(k); }
    QTreeWidgetItem* file_row() const { return browser_->topLevelItem(0); }
    QTreeWidgetItem* product_row() const { return file_row()->child(0); }
    QTreeWidgetItem* sub_row(int k) const { return product_row()->child(k); }

    //! The centre of the row's check box, in the browser's viewport.
    QPoint check_box_of(QTreeWidgetItem* item) const {
        // Builds a style option like the one a row with a check box and text is painted with.
        QStyleOptionViewItem option;
        option.initFrom(browser_->viewport());
        // The row's rectangle, in viewport coordinates.
        option.rect = browser_->visualItemRect(item);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = item->text(0);
        // The style places the check indicator inside that rectangle; its centre is where a click
        // toggles the box.
        return browser_->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, browser_).center();
    }
    //! A point on the row's text, in the browser's viewport.
    QPoint text_of(QTreeWidgetItem* item) const {
        // The row's rectangle in viewport coordinates.
        const QRect row = browser_->visualItemRect(item);
        // Aims right of the row's left edge by half the text's width plus a fixed offset, at the
        // row's vertical middle.
        return QPoint(row.left() + browser_->fontMetrics().horizontalAdvance(item->text(0)) / 2 + 30, row.center().y());
    }
    bool row_on_screen(QTreeWidgetItem* item) const {
        // A row under any collapsed ancestor is not drawn at all.
        for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent())
            if (!parent->isExpanded()) return false;
        // Otherwise it counts as shown only when its whole rectangle lies inside the viewport.
        return browser_->viewport()->rect().contains(browser_->visualItemRect(item));
    }

    //! The IDs of the shapes the viewer has selected.
    QStringList selected_in_view() const {
        QStringList ids;
        // The displayed objects the viewer has selected.
        const QList<Handle(AIS_InteractiveObject)> selected = viewer_->get_selected_shapes();
        for (const QString& id : window_->geometry()->shape_ids()) {
            const std::optional<ShapeInfo> info = viewer_->get_shape_info(id);
            // Each model id whose displayed object is among them is listed, in the model's order.
            if (info && selected.contains(info->ais_shape)) ids.append(id);
        }
        return ids;
    }

    //! The viewer's pixel at a widget point, from the window as it is on screen.
    QColor view_pixel(const QImage& shot, QPoint in_viewer) const {
        // The capture is of the whole window, so the viewer point is mapped into window
        // coordinates first.
        return shot.pixelColor(viewer_->mapTo(window_.get(), in_viewer));
    }

    //! Looks from the top and frames everything, so that no part hides another.
    void look_from_top() {
        QAction* top = window_->find_action(QStringLiteral("Top"));
        ASSERT_NE(top, nullptr);
        // Triggers the Top view action and waits briefly for the view to redraw.
        top->trigger();
        QTest::qWait(50);
    }

    // Holds the nested file for the life of one test.
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<DemoWindow> window_;
    Vistora* viewer_ = nullptr;
    // The window's model browser, valid while window_ holds the window.
    ModelBrowser* browser_ = nullptr;
    // The product tree as the model read it from the file.
    ProductTree tree_;
};

TEST_F(ModelBrowserTest, ShowsTheNestedAssembliesWithTheirPartCountsAndThePartsByName) {
    // The dock with the browser appears once a file is open.
    EXPECT_TRUE(window_->model_dock()->isVisible()) << "the dock shows once a file is open";
    ASSERT_EQ(browser_->topLevelItemCount(), 1);
    // Part counts are shown on every assembly row, 72 for the whole file.
    const int parts = SUB_ASSEMBLIES * INSTANCES_PER_SUB;
    EXPECT_EQ(file_row()->text(0), QStringLiteral("%1 (%2)").arg(tree_.root.name).arg(parts));
    // The file row's tooltip is the full path of the file.
    EXPECT_EQ(file_row()->toolTip(0), path_);
    ASSERT_EQ(file_row()->childCount(), 1);
    EXPECT_EQ(product_row()->text(0), QStringLiteral("Product (%1)").arg(parts));
    ASSERT_EQ(product_row()->childCount(), SUB_ASSEMBLIES);
    // One row per part instance across all sub-assemblies.
    EXPECT_EQ(browser_->part_row_count(), parts);
    for (int k = 0; k < SUB_ASSEMBLIES; ++k) {
        QTreeWidgetItem* row = sub_row(k);
        // Each sub-assembly row is named with its one-based number and its part count, and starts
        // checked.
        EXPECT_EQ(row->text(0), QStringLiteral("Sub_%1 (%2)").arg(k + 1).arg(INSTANCES_PER_SUB));
        EXPECT_EQ(row->checkState(0), Qt::Checked);
        ASSERT_EQ(row->childCount(), INSTANCES_PER_SUB);
        for (int i = 0; i < INSTANCES_PER_SUB; ++i) {
            // The part's index across the whole file: for k = 1 and i = 3 it is 15, odd, so a Pin.
            const int leaf = k * INSTANCES_PER_SUB + i;
            QTreeWidgetItem* part = row->child(i);
            EXPECT_EQ(part->text(0), leaf % 2 == 0 ? QStringLiteral("Bracket") : QStringLiteral("Pin"));
            const QString id = sub(k).children.at(i).shape_id;
            // Each part row carries its shape id under the browser's role.
            EXPECT_EQ(part->data(0, ModelBrowser::SHAPE_ID_ROLE).toString(), id);
            // The browser finds a part's row back from its id.
            EXPECT_EQ(browser_->item_for(id), part);
            EXPECT_EQ(part->childCount(), 0);
        }
    }
    // The ids under the file row match the tree's ids.
    EXPECT_EQ(ModelBrowser::shape_ids_of(file_row()), tree_.root.shape_ids());
}

TEST_F(ModelBrowserTest, UncheckingASubAssemblyHidesItsPartsAndCheckingShowsThemAgain) {
    look_from_top();
    // The second sub-assembly.
    const int k = 1;
    const QStringList hidden = sub(k).shape_ids();
    ASSERT_EQ(hidden.size(), INSTANCES_PER_SUB);
    // Where each part of the sub-assembly shows its colour from the top.
    const QImage before = window_->capture();
    QList<QPoint> spots;
    for (const QString& id : hidden) {
        // Only parts whose centre pixel shows a part colour are kept as spots; others may be
        // covered or drawn in another shade there.
        const QPoint p = pixel(viewer_, window_->geometry()->get_center(id).value());
        const QColor c = view_pixel(before, p);
        if (is_bracket_colour(c) || is_pin_colour(c)) spots.append(p);
    }
    // At least half of the twelve parts must give a usable spot.
    ASSERT_GE(spots.size(), INSTANCES_PER_SUB / 2) << "the parts are drawn before they are hidden";

    // A click on the sub-assembly's check box unchecks it.
    QTest::mouseClick(browser_->viewport(), Qt::LeftButton, Qt::NoModifier, check_box_of(sub_row(k)));
    ASSERT_EQ(sub_row(k)->checkState(0), Qt::Unchecked) << "the click landed on the box";
    // Every shape but the work plane: those of the sub-assembly are hidden and their rows
    // unchecked, all others stay as they were.
    for (const QString& id : window_->geometry()->shape_ids().mid(1)) {
        EXPECT_EQ(viewer_->is_shape_visible(id), !hidden.contains(id)) << id.toStdString();
        EXPECT_EQ(browser_->item_for(id)->checkState(0), hidden.contains(id) ? Qt::Unchecked : Qt::Checked);
    }
    // The parents show a mixed state when only some parts below them are hidden.
    EXPECT_EQ(product_row()->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(file_row()->checkState(0), Qt::PartiallyChecked);
    const QImage after = window_->capture();
    for (const QPoint& p : spots) {
        const QColor c = view_pixel(after, p);
        // No kept spot shows a part colour once the parts are hidden.
        EXPECT_FALSE(is_bracket_colour(c) || is_pin_colour(c)) << "a hidden part is still drawn at " << p.x() << ", "
                                                               << p.y();
    }

    // A second click on the box checks it again.
    QTest::mouseClick(browser_->viewport(), Qt::LeftButton, Qt::NoModifier, check_box_of(sub_row(k)));
    ASSERT_EQ(sub_row(k)->checkState(0), Qt::Checked);
    for (const QString& id : hidden) EXPECT_TRUE(viewer_->is_shape_visible(id)) << id.toStdString();
    // With every part shown again the product row is fully checked.
    EXPECT_EQ(product_row()->checkState(0), Qt::Checked);
    const QImage again = window_->capture();
    int drawn = 0;
    for (const QPoint& p : spots) {
        const QColor c = view_pixel(again, p);
        if (is_bracket_colour(c) || is_pin_colour(c)) ++drawn;
    }
    // Every spot shows a part colour again.
    EXPECT_EQ(drawn, spots.size()) << "the parts are drawn again";
}

TEST_F(ModelBrowserTest, AClickInTheViewSelectsAndRevealsThePartsRow) {
    look_from_top();
    // Every row open and the list at its top: the last sub-assembly's rows lie below the visible ones.
    browser_->expandAll();
    browser_->scrollToTop();
    const ProductNode& last = sub(SUB_ASSEMBLIES - 1);
    // The last part of the last sub-assembly.
    const QString id = last.children.back().shape_id;
    // The test needs the row hidden at first, to show the browser scrolls to it.
    ASSERT_FALSE(row_on_screen(browser_->item_for(id))) << "the row is off screen before the click";

    // A click on the part's centre in the view selects it.
    QTest::mouseClick(viewer_, Qt::LeftButton, Qt::NoModifier,
                      pixel(viewer_, window_->geometry()->get_center(id).value()));
    ASSERT_EQ(window_->selection_text(), QStringLiteral("Selected: %1").arg(id));
    const QList<QTreeWidgetItem*> rows = browser_->selectedItems();
    ASSERT_EQ(rows.size(), 1);
    // The browser selects exactly that part's row.
    EXPECT_EQ(rows.front(), browser_->item_for(id));
    EXPECT_TRUE(row_on_screen(rows.front())) << "the browser scrolled to the row";
    // Selecting and revealing the row must not change the view's selection.
    EXPECT_EQ(selected_in_view(), QStringList{id}) << "showing the row changed nothing in the view";

    // A click on empty space clears the rows' selection too.
    QTest::mouseClick(viewer_, Qt::LeftButton, Qt::NoModifier, QPoint(5, viewer_->height() - 5));
    EXPECT_EQ(window_->selection_text(), QStringLiteral("No selection"));
    // Clearing the view's selection clears the browser's too.
    EXPECT_TRUE(browser_->selectedItems().isEmpty());
}

TEST_F(ModelBrowserTest, SelectingRowsSelectsTheirPartsInTheView) {
    // The third sub-assembly.
    const int k = 2;
    // A click on the row's name rather than its box selects the row.
    QTest::mouseClick(browser_->viewport(), Qt::LeftButton, Qt::NoModifier, text_of(sub_row(k)));
    ASSERT_EQ(browser_->selectedItems(), QList<QTreeWidgetItem*>{sub_row(k)});
    EXPECT_EQ(sub_row(k)->checkState(0), Qt::Checked) << "a click on the name leaves the box alone";
    // Both lists are sorted, since the view's order need not match the tree's.
    QStringList selected = selected_in_view();
    QStringList expected = sub(k).shape_ids();
    selected.sort();
    expected.sort();
    EXPECT_EQ(selected, expected);
    // The status bar lists the selected ids joined by ", " in the tree's order.
    EXPECT_EQ(window_->selection_text(), QStringLiteral("Selected: %1").arg(sub(k).shape_ids().join(", ")));

    // Ctrl+click adds a part of another sub-assembly.
    sub_row(0)->setExpanded(true);
    QTreeWidgetItem* part = sub_row(0)->child(3);
    // Ctrl adds the clicked row to the selection rather than replacing it.
    QTest::mouseClick(browser_->viewport(), Qt::LeftButton, Qt::ControlModifier, text_of(part));
    // The expectation grows by that part's id, taken from its row.
    expected.append(part->data(0, ModelBrowser::SHAPE_ID_ROLE).toString());
    expected.sort();
    selected = selected_in_view();
    selected.sort();
    EXPECT_EQ(selected, expected);
}

TEST_F(ModelBrowserTest, DoubleClickingARowFitsTheViewToIt) {
    // The sixth part of the fourth sub-assembly.
    const QString id = sub(3).children.at(5).shape_id;
    sub_row(3)->setExpanded(true);
    QTreeWidgetItem* row = browser_->item_for(id);
    // Scrolls so the row is on screen and can be clicked.
    browser_->scrollToItem(row);
    // The part's box on screen: its corners' pixels.
    const auto screen_box = [&] {
        // The part's box as displayed, in world coordinates.
        const Bnd_Box box = displayed_bounding_box(viewer_->get_shape_info(id)->ais_shape);
        double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
        box.Get(x0, y0, z0, x1, y1, z1);
        QRectF rect;
        for (double x : {x0, x1})
            for (double y : {y0, y1})
                for (double z : {z0, z1}) rect |= QRectF(pixel_of(viewer_, Vec3{x, y, z}), QSizeF(0.01, 0.01));
        return rect;
    };
    const QRectF before = screen_box();
    // Framed on the whole product, one part covers less than a fifth of the view's width.
    ASSERT_LT(before.width(), viewer_->width() / 5.0) << "framed on the whole product, one part is small";

    // The row's double click frames the view on that part.
    double_click(browser_->viewport(), text_of(row));
    const QRectF after = screen_box();
    // The part's box fills more than half of the view in width or in height.
    EXPECT_GT(std::max(after.width() / viewer_->width(), after.height() / viewer_->height()), 0.5)
        << "the part fills the view";
    const QPointF centre(viewer_->width() / 2.0, viewer_->height() / 2.0);
    // Its centre is within a tenth of the view's width of the view's centre.
    EXPECT_LT(std::hypot(after.center().x() - centre.x(), after.center().y() - centre.y()), viewer_->width() * 0.1)
        << "the part is in the middle of the view";
    // The first click of the double click also selected the part in the view.
    EXPECT_EQ(selected_in_view(), QStringList{id}) << "the double-click's first click selected the part";
}

}  // namespace
}  // namespace morvela::demo
