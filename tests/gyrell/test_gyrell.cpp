// The manipulation gizmo on a real view: constant screen size, picking, drag mapping and signal order,
// hover highlight, z-layers, degenerate frames and the logged failures.
#include <gyrell/gyrell.h>
#include <host/standard/framed_view.h>
#include <host/standard/selection_service.h>

#include "occ_view.h"

#include <AIS_ListOfInteractive.hxx>
#include <AIS_Shape.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <Geom_Axis2Placement.hxx>
#include <Graphic3d_Camera.hxx>
#include <Graphic3d_ZLayerId.hxx>
#include <TColStd_ListOfInteger.hxx>
#include <TopoDS_Shape.hxx>

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace morvela {
namespace {

using testing::OccView;

// Used for every degree and radian conversion and for the ring angles; the default ring sample at
// kPi / 4 lies midway between a ring's two arms.
constexpr double kPi = 3.14159265358979323846;
// With this scale the 110 px arm the tests expect is 55 world units long, and 40 px of pointer
// motion along an on-screen arm is an offset of 20 world units.
constexpr double kWorldPerPixel = 0.5;  // the fixture's camera: 300 world units over 600 pixels

//! Reaches the gizmo's internals.
class Probe : public Gyrell {
public:
    using Gyrell::Gyrell;
    using Gyrell::_ax_x_ais;
    using Gyrell::_ax_y_ais;
    using Gyrell::_ax_z_ais;
    using Gyrell::_apply_hover;
    using Gyrell::_compute_view_scale;
    using Gyrell::_hovered;
    using Gyrell::_pick_axis_screen;
    using Gyrell::_pick_ring_screen;
    using Gyrell::_ring_xy_ais;
    using Gyrell::_ring_xz_ais;
    using Gyrell::_ring_yz_ais;
    using Gyrell::_rotation_arc_ais;
    using Gyrell::_trihedron;
    using Gyrell::_trihedron_len_world;
    using Gyrell::_update_rotation_arc;

    // Returns the seven handles as the common base type, so a test can compare whole vectors of
    // them, loop over them for display and layer checks, or find them all null after hide.
    std::vector<Handle(AIS_InteractiveObject)> drawn() const {
        // The drawn objects in set_z_layer's order.
        using H = Handle(AIS_InteractiveObject);
        return {H(_trihedron), H(_ring_xy_ais), H(_ring_yz_ais), H(_ring_xz_ais),
                H(_ax_x_ais),  H(_ax_y_ais),    H(_ax_z_ais)};
    }
};

//! A window-less second view on the viewer: every viewer update redraws each view of the viewer, so its
//! redraw count is the number of viewer updates.
class CountingView : public V3d_View {
public:
    // A second view on the same viewer that has no window. viewer_updates creates it lazily, so
    // counting starts only from its first call.
    explicit CountingView(const Handle(V3d_Viewer)& viewer) : V3d_View(viewer) {}
    // Only counts. Nothing can be drawn without a window, and the count is the only thing the
    // tests read.
    void Redraw() const override { ++redraws; }
    // Mutable because Redraw is a const override and still has to bump the count.
    mutable int redraws = 0;
};

//! One emitted gizmo signal: its name, its numbers (offsets, angles, triples flattened) and its text.
struct Event {
    // The signal's name as connected in Recorder, compared against QStringList literals in the
    // tests.
    QString name;
    // Scalars come first, then each triple's x, y, z. axis_drag_updated(20, (40, 10, 0)) is stored
    // as {20, 40, 10, 0}, and ring_drag_committed stores nine numbers.
    std::vector<double> numbers;
    // Set only for the ring signals, which carry an axis name, and for hover_changed, whose
    // nullopt means the highlight went away.
    std::optional<QString> text;
};

//! Records all eight signals, in emission order, into one log.
class Recorder {
public:
    // Each lambda captures this and has no context object, so the Recorder must stay alive for as
    // long as the gizmo can emit. The fixture's TearDown keeps that order.
    explicit Recorder(Gyrell& gizmo) {
        using V = const Vec3&;
        QObject::connect(&gizmo, &Gyrell::axis_drag_started, [this](V a) { add("axis_drag_started", {a}); });
        // The offset is the signal's first argument and goes first in numbers, ahead of the
        // flattened preview point.
        QObject::connect(&gizmo, &Gyrell::axis_drag_updated,
                         [this](double o, V p) { add("axis_drag_updated", {p}, {o}); });
        QObject::connect(&gizmo, &Gyrell::axis_drag_committed, [this](V p) { add("axis_drag_committed", {p}); });
        QObject::connect(&gizmo, &Gyrell::ring_drag_started,
                         [this](const QString& n) { add("ring_drag_started", {}, {}, n); });
        QObject::connect(&gizmo, &Gyrell::ring_drag_updated,
                         [this](const QString& n, double a) { add("ring_drag_updated", {}, {a}, n); });
        QObject::connect(&gizmo, &Gyrell::ring_drag_committed,
                         [this](V x, V y, V z) { add("ring_drag_committed", {x, y, z}); });
        // Carries no payload, so only the name is logged.
        QObject::connect(&gizmo, &Gyrell::drag_cancelled, [this] { add("drag_cancelled", {}); });
        // The text is kept as an optional, so leaving every part is recorded as nullopt rather
        // than as an empty string.
        QObject::connect(&gizmo, &Gyrell::hover_changed,
                         [this](const std::optional<QString>& t) { add("hover_changed", {}, {}, t); });
    }

    // Lets a test compare the whole signal order in one assertion against a QStringList literal.
    QStringList names() const {
        QStringList result;
        for (const Event& e : events) {
            result << e.name;
        }
        return result;
    }

    // Public so that tests can clear it between phases and read the last event with back().
    std::vector<Event> events;

private:
    // Scalars go in before the triples, which gives the order the tests expect: the angle alone
    // for ring updates, and offset then point for axis updates.
    void add(const char* name, std::initializer_list<Vec3> triples, std::initializer_list<double> scalars = {},
             std::optional<QString> text = std::nullopt) {
        // The text is moved into the event. The numbers start empty and are appended below.
        Event e{QString::fromLatin1(name), {}, std::move(text)};
        e.numbers.insert(e.numbers.end(), scalars);
        for (const Vec3& v : triples) {
            e.numbers.insert(e.numbers.end(), {v.x, v.y, v.z});
        }
        events.push_back(std::move(e));
    }
};

//! Collects the messages of the gizmo's logging category while alive.
class LogCapture {
public:
    // Turns on the debug level of the gizmo's category, so the QtDebugMsg failures reach the
    // handler. It then empties the shared list, so each capture counts only what happened during
    // its own lifetime.
    LogCapture() {
        QLoggingCategory::setFilterRules(QStringLiteral("morvela.widgets.gyrell.debug=true"));
        messages().clear();
        // The previous handler is kept only to be reinstalled by the destructor. Messages are not
        // passed on to it while this capture is alive.
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    // Restores the handler first, then drops the filter rule set by the constructor. This lets
    // captures be created one after another, as in the loops below.
    ~LogCapture() {
        // Reinstalls whatever handler was active before this capture.
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    //! Messages of the given type that start with the given text.
    int count(QtMsgType type, const QString& prefix) const {
        // Counts matches by type and by leading text, so a test can match just the start of a
        // message such as "set_snap_increments: ".
        int n = 0;
        for (const auto& [t, text] : messages()) {
            n += (t == type && text.startsWith(prefix)) ? 1 : 0;
        }
        return n;
    }
    // Counts every message of the category regardless of type. It is used to show that a case
    // logged nothing at all.
    int total() const { return int(messages().size()); }

private:
    // A function-local static, because the handler is a plain function with no object to reach.
    // Every capture shares this one list, which the constructor empties.
    static std::vector<std::pair<QtMsgType, QString>>& messages() {
        static std::vector<std::pair<QtMsgType, QString>> list;
        return list;
    }
    // Keeps only messages whose category name equals the gizmo's. Messages with a null category
    // are ignored, and other categories are dropped.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (context.category && QString::fromLatin1(context.category) == QLatin1String("morvela.widgets.gyrell")) {
            messages().emplace_back(type, text);
        }
    }
    // Null until the constructor runs. Whatever value it holds then goes back into Qt on
    // destruction.
    QtMessageHandler previous_ = nullptr;
};

// Small vector helpers for building world points and frames. Vec3 offers no arithmetic here, so
// the tests supply their own.
Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 scaled(double s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
// Callers always pass a nonzero vector. A zero vector would divide by zero and give non-finite
// components.
Vec3 unit(const Vec3& v) { return scaled(1.0 / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), v); }
// Right-handed: cross(kX, kY) gives kZ, which is how the tests complete a frame from two
// directions.
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Converts OCC directions, such as the camera's or the trihedron's drawn axes, into Vec3 for
// comparisons.
Vec3 from(const gp_Dir& d) { return {d.X(), d.Y(), d.Z()}; }
// Converts a Vec3 to an OCC point for projection and camera placement.
gp_Pnt pnt(const Vec3& v) { return gp_Pnt(v.x, v.y, v.z); }

// Compares each component separately and tags each failure with a label. Turned frames only match
// up to rounding.
void expect_near(const Vec3& actual, const Vec3& expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The world unit frame. Most tests show the gizmo with it, and the gizmo starts out with it.
const Vec3 kX{1.0, 0.0, 0.0};
const Vec3 kY{0.0, 1.0, 0.0};
const Vec3 kZ{0.0, 0.0, 1.0};

class GyrellTest : public ::testing::Test {
protected:
    // The black background is what black_ish relies on in the pixel tests. The camera is set
    // before the gizmo exists, so the first show already sizes the arms at 0.5 world units per
    // pixel. The Recorder is connected at once, so no signal goes unrecorded.
    void SetUp() override {
        occ = std::make_unique<OccView>(800, 600);
        occ->view()->SetBackgroundColor(Quantity_NOC_BLACK);
        look_from({1.0, 1.0, 1.0}, kZ);  // isometric: all three arms and rings visible
        gizmo = std::make_unique<Probe>(occ->context(), occ->view());
        recorder = std::make_unique<Recorder>(*gizmo);
    }
    // Destroys the gizmo while the recorder and the view are still alive. By member order alone
    // the recorder, declared later, would be destroyed first.
    void TearDown() override { gizmo.reset(); }

    //! An orthographic camera at the origin looking from the given side, 0.5 world units per pixel.
    void look_from(const Vec3& eye_side, const Vec3& up) {
        // A reference to the view's own camera, so each setter below changes what the view shows
        // directly.
        const Handle(Graphic3d_Camera)& camera = occ->view()->Camera();
        camera->SetProjectionType(Graphic3d_Camera::Projection_Orthographic);
        // The eye is 1000 units from the origin along the given side. In orthographic projection
        // that distance only places the depth range; it does not change the size on screen.
        camera->SetEyeAndCenter(pnt(scaled(1000.0, unit(eye_side))), gp_Pnt(0, 0, 0));
        camera->SetUp(gp_Dir(up.x, up.y, up.z));
        // In the isometric setup the up vector kZ is not perpendicular to the viewing direction
        // (1, 1, 1). This makes it perpendicular, keeping world Z as close to screen-up as
        // possible.
        camera->OrthogonalizeUp();
        // The scale is the view's height in world units: 300 units over the 600 px window height
        // gives the 0.5 units per pixel the tests compute with.
        camera->SetScale(600.0 * kWorldPerPixel);
        // Redraws so that projections made right after this call use the new camera.
        occ->view()->Redraw();
    }
    // Looks from +Z with Y up, so the ring about Z faces the viewer and the X and Y arms lie flat
    // on screen at full length.
    void look_from_top() { look_from(kZ, kY); }  // X to the right, Y up, Z at the viewer

    // Projects a world point to the view's pixel grid, which is the grid that the press, hover and
    // drag calls take.
    QPoint px(const Vec3& world) const { return occ->project(pnt(world)); }
    //! The pixel of the arm tip along a frame direction, at the gizmo's current arm length.
    QPoint tip(const Vec3& dir) const { return px(add(gizmo->origin(), scaled(gizmo->_trihedron_len_world, dir))); }
    //! The pixel of a ring point at angle theta between its two directions.
    QPoint ring_point(const Vec3& a, const Vec3& b, double theta = kPi / 4) const {
        // The ring radius in world units. With the 110 px arm and the 66 px ring radius noted in
        // the zoom test, that is 33 world units at the fixture's scale.
        const double r = gizmo->_trihedron_len_world * Gyrell::RING_RADIUS_RATIO;
        // The point is origin + r·(cos θ·a + sin θ·b). The default θ = π/4 puts it midway along
        // the arc, away from both arrow tips.
        return px(add(gizmo->origin(), scaled(r, add(scaled(std::cos(theta), a), scaled(std::sin(theta), b)))));
    }

    // The first call creates the counting view and returns 0. A test therefore calls this once
    // before the step it measures, then compares later calls with that baseline.
    int viewer_updates() {
        if (!counter) {
            // The Handle takes ownership of the raw pointer, and the view stays attached to the
            // viewer for the rest of the test.
            counter = new CountingView(occ->viewer());
        }
        // From here on, each viewer update redraws this view once and so adds one to the count.
        return counter->redraws;
    }

    // Counts everything the context displays, not only the gizmo. The fixture displays nothing
    // else, so after show the count is seven.
    int displayed_count() const {
        AIS_ListOfInteractive list;
        occ->context()->DisplayedObjects(list);
        return list.Extent();
    }

    // Owns the window, viewer, context and view. It is created first in SetUp, and the gizmo is
    // built on its context and view.
    std::unique_ptr<OccView> occ;
    // A Probe rather than a Gyrell, so the tests can read and call the protected members.
    std::unique_ptr<Probe> gizmo;
    // Connected to the gizmo right after the gizmo is built, and destroyed after it because of
    // TearDown.
    std::unique_ptr<Recorder> recorder;
    // Null until viewer_updates first runs. Holding the handle keeps the counting view alive.
    Handle(CountingView) counter;
};

// Quantity_TOC_RGB colours are linear: the orange (1, 0.55, 0) shows as about (1, 0.77, 0) on screen, its
// hovered yellow as (1, 0.95, 0); the teal (0, 0.75, 0.75) as about (0, 0.88, 0.88).
bool orange_ish(const QColor& c) { return c.redF() > 0.9 && c.greenF() > 0.65 && c.greenF() < 0.85 && c.blueF() < 0.2; }
// The Y arm's teal, with the linear-to-screen brightening described above these helpers.
bool teal_ish(const QColor& c) { return c.redF() < 0.2 && c.greenF() > 0.75 && c.blueF() > 0.75; }
// Background pixels. Anything brighter means something is drawn there.
bool black_ish(const QColor& c) { return c.redF() < 0.1 && c.greenF() < 0.1 && c.blueF() < 0.1; }

// --- object, frame and properties ---

TEST_F(GyrellTest, NewGizmoIsHiddenAtTheWorldFrameAndDrawsNothing) {
    // The gizmo starts at the world origin with the unit frame, even before any show.
    EXPECT_EQ(gizmo->origin(), (Vec3{0, 0, 0}));
    EXPECT_EQ(gizmo->x_dir(), kX);
    EXPECT_EQ(gizmo->y_dir(), kY);
    EXPECT_EQ(gizmo->z_dir(), kZ);
    EXPECT_FALSE(gizmo->is_visible());
    EXPECT_FALSE(gizmo->is_dragging_axis());
    EXPECT_FALSE(gizmo->is_dragging_ring());
    EXPECT_EQ(gizmo->drag_offset(), 0.0);
    // Construction displays nothing: no object exists until the first show.
    EXPECT_EQ(displayed_count(), 0);
    // The properties are visible to Qt's meta-object system, as bindings see them.
    EXPECT_EQ(gizmo->property("origin").value<Vec3>(), (Vec3{0, 0, 0}));
    EXPECT_EQ(gizmo->property("is_visible").toBool(), false);
}

TEST_F(GyrellTest, ShowStoresTheFrameAsGivenAndDrawsSevenObjects) {
    const Vec3 x{2.0, 0.0, 0.0};  // not normalised: stored exactly as passed
    gizmo->show({1.0, 2.0, 3.0}, x, kY, kZ);
    EXPECT_TRUE(gizmo->is_visible());
    EXPECT_EQ(gizmo->origin(), (Vec3{1.0, 2.0, 3.0}));
    EXPECT_EQ(gizmo->x_dir(), x);
    // Seven objects: the trihedron, the three rings and the three shafts, as listed by drawn().
    EXPECT_EQ(displayed_count(), 7);
    for (const auto& object : gizmo->drawn()) {
        EXPECT_TRUE(occ->context()->IsDisplayed(object));
    }
    // Hide erases all seven and releases their handles, as the loop below checks.
    gizmo->hide();
    EXPECT_FALSE(gizmo->is_visible());
    EXPECT_EQ(displayed_count(), 0);
    for (const auto& object : gizmo->drawn()) {
        EXPECT_TRUE(object.IsNull());
    }
}

TEST_F(GyrellTest, PartsStayOutOfTheContextsPicking) {
    // The gizmo picks its parts itself; the host's hover and click picking must never land on them, even
    // after a selection sweep activates every displayed object.
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    // The service is set up only for its side effect: in volume mode it activates displayed
    // objects for selection.
    StandardSelectionService selection(occ->context());
    selection.set_mode(SelectionMode::VOLUME);
    for (const auto& object : gizmo->drawn()) {
        TColStd_ListOfInteger active;
        // An empty mode list means none of the gizmo's parts can be selected by the context.
        occ->context()->ActivatedModes(object, active);
        EXPECT_TRUE(active.IsEmpty());
    }
    const QPoint z_tip = tip(kZ);
    // Asks the context to detect at the Z tip, without redrawing. It must find nothing there.
    occ->context()->MoveTo(z_tip.x(), z_tip.y(), occ->view(), false);
    EXPECT_FALSE(occ->context()->HasDetected()) << "the context detected a gizmo part under the Z tip";
    // The gizmo's own picking still finds the Z arm at the same pixel, so the two pickings are
    // independent.
    EXPECT_EQ(gizmo->handle_hover(z_tip.x(), z_tip.y()), std::optional<QString>("z"));
}

TEST_F(GyrellTest, FrameChangesRedrawOnlyWhileVisible) {
    // Starts the update count before any frame change.
    viewer_updates();
    gizmo->move({5, 0, 0});
    gizmo->set_orientation(kY, {-1, 0, 0}, kZ);
    gizmo->reset_orientation();
    gizmo->refresh();
    // While hidden, move, set_orientation, reset_orientation and refresh only store the frame;
    // none of them reaches the viewer.
    EXPECT_EQ(viewer_updates(), 0) << "a hidden gizmo must only store frame changes";
    EXPECT_EQ(displayed_count(), 0);
    EXPECT_EQ(gizmo->origin(), (Vec3{5, 0, 0}));

    gizmo->show({0, 0, 0}, kX, kY, kZ);
    // The handle is kept so later checks can tell an in-place update from a recreated object.
    const Handle(AIS_Trihedron) trihedron = gizmo->_trihedron;
    const int after_show = viewer_updates();
    EXPECT_EQ(after_show, 1) << "show draws with one viewer update";

    // Each frame change on a visible gizmo costs exactly one viewer update.
    gizmo->set_orientation(kY, {-1, 0, 0}, kZ);
    EXPECT_EQ(viewer_updates(), after_show + 1);
    gizmo->reset_orientation();
    EXPECT_EQ(viewer_updates(), after_show + 2);
    EXPECT_EQ(gizmo->x_dir(), kX);
    // The trihedron's drawn placement already shows the reset frame, so the redraw happened within
    // the call.
    EXPECT_EQ(from(trihedron->Component()->Ax2().XDirection()), kX) << "reset_orientation redraws at once";
    gizmo->move({10, 0, 0});
    EXPECT_EQ(viewer_updates(), after_show + 3);
    EXPECT_EQ(gizmo->_trihedron, trihedron) << "objects are updated in place, not recreated";

    // Resets the stored frame to the world frame without any redraw. The drawn placement still
    // sits at X = 10.
    gizmo->reset_frame();
    EXPECT_EQ(viewer_updates(), after_show + 3) << "reset_frame never redraws";
    EXPECT_EQ(gizmo->origin(), (Vec3{0, 0, 0}));
    EXPECT_TRUE(gizmo->is_visible());
    EXPECT_DOUBLE_EQ(trihedron->Component()->Ax2().Location().X(), 10.0) << "old picture kept until the next redraw";
}

// Null context and view handles: the gizmo still stores state but has nothing to draw or pick
// with.
TEST(GyrellWithoutOcc, WithoutContextOrViewEveryOperationIsANoOp) {
    Gyrell gizmo{Handle(AIS_InteractiveContext)(), Handle(V3d_View)()};
    Recorder recorder(gizmo);
    gizmo.show({1, 2, 3}, kX, kY, kZ);
    // Show still marks the gizmo visible and stores the frame, although nothing can be displayed.
    EXPECT_TRUE(gizmo.is_visible());
    EXPECT_EQ(gizmo.origin(), (Vec3{1, 2, 3}));
    gizmo.move({4, 5, 6});
    gizmo.set_orientation(kY, {-1, 0, 0}, kZ);
    gizmo.refresh();
    gizmo.set_z_layer(Graphic3d_ZLayerId_Top);
    gizmo.clear_rotation_arc();
    // Without a view there is no projection, so no press, hover or drag can pick anything.
    EXPECT_FALSE(gizmo.handle_press(10, 10));
    EXPECT_FALSE(gizmo.handle_hover(10, 10).has_value());
    gizmo.handle_drag(20, 20);
    gizmo.handle_release();
    gizmo.cancel_drag();
    // No operation in this test emitted a signal.
    EXPECT_TRUE(recorder.events.empty());
    gizmo.hide();
    EXPECT_FALSE(gizmo.is_visible());
    // The Y direction comes from the set_orientation call above; it was stored even with nothing
    // to draw.
    EXPECT_EQ(gizmo.x_dir(), kY) << "frame changes are still stored";
}

// --- constant screen size ---

TEST_F(GyrellTest, ArmsKeepTheirScreenLengthAcrossZoom) {
    // A view from the top, so the X arm runs straight to the right and its on-screen length equals
    // its world length over the scale.
    look_from_top();
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    // 110 px times 0.5 units per pixel gives 55 world units.
    const double len = gizmo->_trihedron_len_world;
    EXPECT_NEAR(len, Gyrell::TRIHEDRON_SCREEN_PX * kWorldPerPixel, 1e-9);

    // The origin's pixel, measured once. Zooming below keeps the camera centred on the origin, so
    // this pixel stays valid.
    const QPoint o = px({0, 0, 0});
    const auto arm_pixels = [&] {
        const QPoint t = tip(kX);
        return std::hypot(double(t.x() - o.x()), double(t.y() - o.y()));
    };
    // Within one pixel of 110, allowing for the rounding of projected pixels.
    EXPECT_NEAR(arm_pixels(), 110.0, 1.0);
    // Sampled beyond the rings' radius (66 px), where the edge-on rings no longer cover the shafts.
    EXPECT_TRUE(orange_ish(occ->pixel(o.x() + 88, o.y()))) << "the X shaft is orange along its projection";
    EXPECT_TRUE(teal_ish(occ->pixel(o.x(), o.y() - 88))) << "the Y shaft is teal, pointing up";
    // 165 px is one and a half arm lengths, well past the tip and past the 18 px pick reach.
    EXPECT_TRUE(black_ish(occ->pixel(o.x() + 165, o.y()))) << "nothing beyond the X tip";
    // Down and to the left of the origin, between −X and −Y, where no arm or ring is drawn.
    EXPECT_TRUE(black_ish(occ->pixel(o.x() - 40, o.y() + 40)));

    const Handle(Graphic3d_Camera)& camera = occ->view()->Camera();
    // The view height drops to 150 units, which is 0.25 units per pixel. The old 55-unit arm now
    // spans 220 px, so the 165 px sample is lit.
    camera->SetScale(camera->Scale() / 2.0);  // zoom in by two
    EXPECT_TRUE(orange_ish(occ->pixel(o.x() + 165, o.y()))) << "before refresh the arm doubles on screen";

    gizmo->refresh();
    // Refresh recomputes the world length for the new scale: 110 px at 0.25 units per pixel is
    // 27.5 units.
    EXPECT_NEAR(gizmo->_trihedron_len_world, len / 2.0, 1e-9);
    EXPECT_NEAR(arm_pixels(), 110.0, 1.0);
    EXPECT_TRUE(orange_ish(occ->pixel(o.x() + 88, o.y())));
    EXPECT_TRUE(black_ish(occ->pixel(o.x() + 165, o.y()))) << "after refresh the arm is 110 px again";
}

TEST_F(GyrellTest, ScaleFallsBackToOneWithoutAWindowAndProjectionFailuresAreLogged) {
    // Pins the category name that LogCapture's handler compares against.
    EXPECT_STREQ(lcGyrell().categoryName(), "morvela.widgets.gyrell");
    LogCapture log;
    // A view with no window cannot convert between pixels and world coordinates, so every
    // projection in it fails.
    const Handle(V3d_View) bare = occ->viewer()->CreateView();  // never bound to a window
    Probe windowless(occ->context(), bare);
    windowless.show({0, 0, 0}, kX, kY, kZ);
    // With no usable scale the gizmo falls back to one world unit per pixel, giving 110 world
    // units.
    EXPECT_EQ(windowless._trihedron_len_world, 110.0);
    // One hover runs both pickers; each fails and logs exactly once.
    EXPECT_FALSE(windowless.handle_hover(400, 300).has_value());
    EXPECT_EQ(log.count(QtDebugMsg, "_pick_axis_screen: view conversion failed"), 1);
    EXPECT_EQ(log.count(QtDebugMsg, "_pick_ring_screen: view conversion failed"), 1);
    // A press on the windowless view picks nothing either.
    EXPECT_FALSE(windowless.handle_press(400, 300));
    windowless.hide();
}

// --- picking ---

TEST_F(GyrellTest, ArrowTipsArePickedWithinEighteenPixels) {
    // A gizmo away from the origin, so the pick areas are shown to follow the stored origin.
    gizmo->show({10, -5, 3}, kX, kY, kZ);
    const struct {
        int dx, dy;
        bool picked;
    } offsets[] = {
        {18, 0, true}, {0, -18, true}, {-13, 12, true},  // 18.0, 18.0, 17.7 px
        {18, 1, false}, {18, 5, false}, {13, 13, false},  // 18.03, 18.7, 18.4 px
    };
    for (const Vec3& dir : {kX, kY, kZ}) {
        const QPoint t = tip(dir);
        for (const auto& o : offsets) {
            // Calls the axis picker directly, so the ring picking and hover state of handle_press
            // do not affect this check.
            const std::optional<Vec3> hit = gizmo->_pick_axis_screen(t.x() + o.dx, t.y() + o.dy);
            if (o.picked) {
                ASSERT_TRUE(hit.has_value()) << "offset " << o.dx << "," << o.dy;
                EXPECT_EQ(*hit, dir);
            } else {
                EXPECT_FALSE(hit.has_value()) << "offset " << o.dx << "," << o.dy;
            }
        }
    }
    // The shaft between origin and tip is no hit area.
    const QPoint mid = px(add(gizmo->origin(), scaled(gizmo->_trihedron_len_world / 2, kZ)));
    EXPECT_FALSE(gizmo->_pick_axis_screen(mid.x(), mid.y()).has_value());
}

// Each ring carries two labels: the hover tag, and the name of the axis it turns about, which
// ring_drag_started sends.
TEST_F(GyrellTest, EachRingIsPickedOnItsArcAndNamedByItsAxis) {
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    const struct {
        Vec3 a, b, axis;
        const char* tag;
        const char* name;
    } rings[] = {
        {kX, kY, kZ, "ring_xy", "Z"},
        {kY, kZ, kX, "ring_yz", "X"},
        {kX, kZ, kY, "ring_xz", "Y"},
    };
    for (const auto& ring : rings) {
        SCOPED_TRACE(ring.tag);
        const QPoint p = ring_point(ring.a, ring.b);
        // The ring picker returns the axis the ring turns about, i.e. the direction normal to the
        // ring's plane.
        const std::optional<Vec3> axis = gizmo->_pick_ring_screen(p.x(), p.y());
        ASSERT_TRUE(axis.has_value());
        EXPECT_EQ(*axis, ring.axis);
        // Hover reports the ring's tag, not its axis name.
        EXPECT_EQ(gizmo->handle_hover(p.x(), p.y()), QString::fromLatin1(ring.tag));

        recorder->events.clear();
        ASSERT_TRUE(gizmo->handle_press(p.x(), p.y()));
        EXPECT_TRUE(gizmo->is_dragging_ring());
        // A press ends the hover highlight, so no part stays highlighted during the drag.
        EXPECT_EQ(gizmo->_hovered, std::nullopt) << "a press removes the highlight";
        ASSERT_EQ(recorder->names(), QStringList{"ring_drag_started"});
        // The started signal names the axis in capitals: "Z" for ring_xy.
        EXPECT_EQ(recorder->events[0].text, QString::fromLatin1(ring.name));
        // Releasing without motion commits, and hovering at the window's corner clears the hover,
        // so each ring is tested from the same state.
        gizmo->handle_release();
        gizmo->handle_hover(0, 0);
    }
    // The window's corner is on no ring.
    EXPECT_FALSE(gizmo->_pick_ring_screen(0, 0).has_value());
}

TEST_F(GyrellTest, AnArrowTipWinsOverARingWithinReach) {
    // Tilt X towards the viewer so that its tip comes within reach of the rings' start on the X arm.
    const Handle(Graphic3d_Camera)& camera = occ->view()->Camera();
    // The camera's up and toward-eye directions, used to build a frame whose X arm is shortened on
    // screen.
    const Vec3 up = from(camera->Up());
    const Vec3 toward_eye = scaled(-1.0, from(camera->Direction()));
    // up × toward_eye is the screen's right, which completes a right-handed camera basis.
    const Vec3 right = cross(up, toward_eye);
    // The cosine of X's tilt out of the screen plane: 110 px times c gives the 40 px on-screen
    // arm.
    const double c = 40.0 / 110.0;  // the X arm measures 40 px on screen
    // Unit length, because c² + (1 − c²) = 1 and right is perpendicular to toward_eye.
    const Vec3 x = add(scaled(c, right), scaled(std::sqrt(1 - c * c), toward_eye));
    // With y = up, z = x × up completes a right-handed frame perpendicular to both.
    const Vec3 z = cross(x, up);
    gizmo->show({0, 0, 0}, x, up, z);

    const QPoint o = px({0, 0, 0});
    const QPoint t = tip(x);
    // 80% along the 40 px arm is 32 px from the origin and 8 px from the tip, so the cursor is
    // within the tip's 18 px reach and inside the rings' 66 px radius.
    const QPoint cursor = o + (t - o) * 0.8;
    // The same pixel also lies on a ring, so the press below has to choose between the two.
    ASSERT_TRUE(gizmo->_pick_ring_screen(cursor.x(), cursor.y()).has_value()) << "the cursor must reach a ring too";
    const std::optional<Vec3> axis = gizmo->_pick_axis_screen(cursor.x(), cursor.y());
    ASSERT_TRUE(axis.has_value());

    // Where both pick, the arrow tip wins.
    EXPECT_EQ(gizmo->handle_hover(cursor.x(), cursor.y()), QStringLiteral("x"));
    recorder->events.clear();
    ASSERT_TRUE(gizmo->handle_press(cursor.x(), cursor.y()));
    ASSERT_EQ(recorder->names(), QStringList{"axis_drag_started"});
    // The started signal carries the stored X direction exactly, compared bit for bit.
    EXPECT_EQ(recorder->events[0].numbers, (std::vector<double>{x.x, x.y, x.z})) << "the stored X direction itself";
    EXPECT_TRUE(gizmo->is_dragging_axis());
    EXPECT_FALSE(gizmo->is_dragging_ring());
}

TEST_F(GyrellTest, AHiddenGizmoPicksNothing) {
    // Computed from the constant rather than from the arm length, which is not set before the
    // first show. This is where the Z tip will appear at the fixture's scale.
    const QPoint z_tip_before_show = px(scaled(Gyrell::TRIHEDRON_SCREEN_PX * kWorldPerPixel, kZ));
    EXPECT_FALSE(gizmo->handle_press(z_tip_before_show.x(), z_tip_before_show.y()));
    EXPECT_FALSE(gizmo->handle_hover(z_tip_before_show.x(), z_tip_before_show.y()).has_value());

    gizmo->show({0, 0, 0}, kX, kY, kZ);
    const QPoint z_tip = tip(kZ);
    const QPoint ring = ring_point(kX, kY);
    // Positions are taken while shown, then the gizmo is hidden, so the presses below target
    // pixels that would hit a visible gizmo.
    gizmo->hide();
    recorder->events.clear();
    EXPECT_FALSE(gizmo->handle_press(z_tip.x(), z_tip.y()));
    EXPECT_FALSE(gizmo->handle_press(ring.x(), ring.y()));
    EXPECT_FALSE(gizmo->handle_hover(z_tip.x(), z_tip.y()).has_value());
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_FALSE(gizmo->is_dragging_axis() || gizmo->is_dragging_ring());
}

// --- extreme and non-finite input: every pick and drag stays defined (this program also runs under UBSan) ---

TEST_F(GyrellTest, FarAndNonFiniteFramesNeverPick) {
    // Frames that are non-finite, or too far to project, must never produce a hit, whatever pixel
    // is probed.
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        Vec3 origin, x, y, z;
    } frames[] = {
        {"origin at y = 1e12", {0, 1e12, 0}, kX, kY, kZ},
        {"origin at 1e12 off the view axis", {1e12, -1e12, 1e12}, kX, kY, kZ},
        {"origin at -1e300", {-1e300, 0, 0}, kX, kY, kZ},
        {"NaN in the origin", {NaN, 0, 0}, kX, kY, kZ},
        {"infinite origin", {0, INF, -INF}, kX, kY, kZ},
        {"NaN direction", {0, 0, 0}, {NaN, 0, 0}, kY, kZ},
        {"infinite direction", {0, 0, 0}, kX, {0, -INF, 0}, kZ},
    };
    // (Huge but finite directions draw and pick as their unit vectors: see the test after the degenerate frames.)
    // Where the drawn gizmo at the world origin has its hit areas, and the window's corners and beyond.
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    // The probes are where a normal gizmo at the origin has its hit areas, the window's corners,
    // and a point far outside the window.
    std::vector<QPoint> probes{tip(kX), tip(kY), tip(kZ), ring_point(kX, kY), ring_point(kY, kZ), px({0, 0, 0}),
                               QPoint(0, 0),    QPoint(799, 599), QPoint(-5000, 40000)};
    // Every pairing of INT_MIN, −1 and INT_MAX, so pixel arithmetic on extreme coordinates is
    // exercised under UBSan.
    const int extremes[] = {INT_MIN, -1, INT_MAX};
    for (int a : extremes) {
        for (int b : extremes) probes.emplace_back(a, b);
    }
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        // Show accepts each bad frame, which then stays in place while every probe runs against
        // it.
        gizmo->show(f.origin, f.x, f.y, f.z);
        recorder->events.clear();
        for (const QPoint& p : probes) {
            // Neither hover nor press finds a part at any probe.
            EXPECT_FALSE(gizmo->handle_hover(p.x(), p.y()).has_value()) << p.x() << ", " << p.y();
            EXPECT_FALSE(gizmo->handle_press(p.x(), p.y())) << p.x() << ", " << p.y();
        }
        // Nothing was emitted: no hover change and no drag start.
        EXPECT_TRUE(recorder->events.empty()) << "nothing was picked, nothing was hovered";
        gizmo->hide();
    }
}

// Perspective with the eye at z = 400 looking at the origin, so a gizmo at z = 800 lies behind the
// eye.
TEST_F(GyrellTest, AGizmoBehindAPerspectiveEyeIsNotPickedWhereItsMirrorImageFalls) {
    const Handle(Graphic3d_Camera)& camera = occ->view()->Camera();
    camera->SetProjectionType(Graphic3d_Camera::Projection_Perspective);
    camera->SetEyeAndCenter(gp_Pnt(0, 0, 400), gp_Pnt(0, 0, 0));
    camera->SetUp(gp_Dir(0, 1, 0));
    // A gizmo behind the eye: OCC's projection mirrors it through the centre of the window.
    const Vec3 behind{0, 0, 800};
    gizmo->show(behind, kX, kY, kZ);
    const double len = gizmo->_trihedron_len_world;
    recorder->events.clear();
    for (const Vec3& d : {kX, kY}) {
        // The projected tip of the gizmo behind the eye; the assertion below checks that this
        // mirrored point falls inside the window.
        const QPoint mirrored = px(add(behind, scaled(len, d)));
        ASSERT_TRUE(QRect(0, 0, 800, 600).contains(mirrored)) << "the mirror image lies in the window";
        // The gizmo must reject a projection that lies behind the eye, even though it lands in the
        // window.
        EXPECT_FALSE(gizmo->handle_press(mirrored.x(), mirrored.y()));
        EXPECT_FALSE(gizmo->handle_hover(mirrored.x(), mirrored.y()).has_value());
    }
    EXPECT_TRUE(recorder->events.empty());
}

// In perspective the arms are 110 pixels long at the gizmo's own depth, wherever it is and whatever else the view's
// depth range takes in. Sized on the near plane instead, a gizmo once shown far away grew with the range it pushed
// out, and kept growing until it lay in front of the near plane, where nothing of it could be drawn or picked.
TEST_F(GyrellTest, InPerspectiveTheArmsKeepTheirScreenLengthAfterTheGizmoWasFarAway) {
    // Eye at z = 120 looking at the origin, so the gizmo sits at the camera's centre distance.
    const Handle(Graphic3d_Camera)& camera = occ->view()->Camera();
    camera->SetProjectionType(Graphic3d_Camera::Projection_Perspective);
    camera->SetEyeAndCenter(gp_Pnt(0, 0, 120), gp_Pnt(0, 0, 0));  // X across the view at the origin's depth
    camera->SetUp(gp_Dir(0, 1, 0));
    occ->view()->Redraw();
    const auto arm_pixels = [&] {
        const QPoint o = px({0, 0, 0});
        const QPoint t = tip(kX);
        return std::hypot(double(t.x() - o.x()), double(t.y() - o.y()));
    };

    gizmo->show({0, 0, 0}, kX, kY, kZ);
    // Within 1.5 px of the arm length, allowing for rounding and perspective.
    EXPECT_NEAR(arm_pixels(), Gyrell::TRIHEDRON_SCREEN_PX, 1.5);

    // Moved far along the view direction; the redraw below lets the view's depth range stretch out
    // to it.
    gizmo->move({0, 0, -1e12});  // far ahead: the next frame's depth range reaches out there
    occ->view()->Redraw();
    gizmo->refresh();
    // Back at the origin; the redraw and refresh below let the sizing see the depth range left
    // over from the far position.
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    occ->view()->Redraw();
    gizmo->refresh();
    EXPECT_NEAR(arm_pixels(), Gyrell::TRIHEDRON_SCREEN_PX, 1.5);
    // The camera's distance is 120, so a near plane closer than that leaves the gizmo at the
    // origin in front of the eye and drawable.
    EXPECT_LT(camera->ZNear(), camera->Distance()) << "the gizmo lies beyond the near plane";
    // The X tip picks again, so the gizmo is drawn and pickable where it was before.
    EXPECT_EQ(gizmo->handle_hover(tip(kX).x(), tip(kX).y()), std::optional<QString>(QStringLiteral("x")));
}

TEST_F(GyrellTest, DragsToAnyPixelStayFinite) {
    look_from_top();
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    const QPoint t = tip(kX);
    const QPoint r = ring_point(kX, kY);
    const QPoint targets[] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN, 0}};
    for (const QPoint& target : targets) {
        // A new press each round, because the release or cancel at the end of the round ends the
        // drag.
        ASSERT_TRUE(gizmo->handle_press(t.x(), t.y()));
        gizmo->handle_drag(target.x(), target.y());
        // Whatever the target pixel, the axis offset stays a finite number.
        EXPECT_TRUE(std::isfinite(gizmo->drag_offset())) << target.x() << ", " << target.y();
        gizmo->handle_release();

        ASSERT_TRUE(gizmo->handle_press(r.x(), r.y()));
        gizmo->handle_drag(target.x(), target.y());
        for (const Vec3& d : {gizmo->x_dir(), gizmo->y_dir(), gizmo->z_dir()}) {
            // Whatever angle the extreme pixel maps to, each direction of the turned frame keeps
            // unit length.
            EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0, 1e-9) << "the turned frame stays a unit frame";
        }
        // Cancel restores the pre-drag frame, so every round starts from the unit frame.
        gizmo->cancel_drag();
    }
    // No number carried by any emitted signal is non-finite.
    for (const Event& e : recorder->events) {
        for (double n : e.numbers) EXPECT_TRUE(std::isfinite(n)) << e.name.toStdString();
    }
}

// --- axis drags ---

TEST_F(GyrellTest, AxisDragEmitsStartedUpdatedCommittedWithTheProjectedOffset) {
    look_from_top();
    const Vec3 origin{20.0, 10.0, 0.0};
    gizmo->show(origin, kX, kY, kZ);
    // The world units per pixel the drag uses: 0.5 for the fixture's camera.
    const double scale = gizmo->_compute_view_scale();
    EXPECT_NEAR(scale, kWorldPerPixel, 1e-9);
    const QPoint t = tip(kX);

    ASSERT_TRUE(gizmo->handle_press(t.x(), t.y()));
    // The press pixel is kept as the drag's start; offsets are measured from it.
    EXPECT_EQ(gizmo->drag_start_x(), t.x());
    EXPECT_EQ(gizmo->drag_start_y(), t.y());
    // 40 px along the arm at 0.5 units per pixel gives an offset of 20.
    gizmo->handle_drag(t.x() + 40, t.y());       // along the on-screen X arm
    EXPECT_DOUBLE_EQ(gizmo->drag_offset(), 40 * scale);
    // Only the part of the motion along the arm's screen direction counts; the 25 px down are
    // ignored.
    gizmo->handle_drag(t.x() + 40, t.y() + 25);  // the perpendicular part does not count
    EXPECT_DOUBLE_EQ(gizmo->drag_offset(), 40 * scale);
    // 30 px back past the press gives −15.
    gizmo->handle_drag(t.x() - 30, t.y());
    EXPECT_EQ(gizmo->origin(), origin) << "an axis drag does not move the gizmo";
    gizmo->handle_release();

    ASSERT_EQ(recorder->names(), (QStringList{"axis_drag_started", "axis_drag_updated", "axis_drag_updated",
                                              "axis_drag_updated", "axis_drag_committed"}));
    const auto& e = recorder->events;
    EXPECT_EQ(e[0].numbers, (std::vector<double>{1, 0, 0}));
    // The preview point is origin + offset·x = (40, 10, 0), carried after the offset.
    EXPECT_EQ(e[1].numbers, (std::vector<double>{20, origin.x + 20, 10, 0})) << "offset, then preview point";
    // Identical to the previous update, because the perpendicular motion left the projected offset
    // at 20.
    EXPECT_EQ(e[2].numbers, (std::vector<double>{20, origin.x + 20, 10, 0}));
    EXPECT_EQ(e[3].numbers, (std::vector<double>{-15, origin.x - 15, 10, 0}));
    EXPECT_EQ(e[4].numbers, (std::vector<double>{origin.x - 15, 10, 0})) << "origin + last offset x axis";
    EXPECT_EQ(gizmo->origin(), origin) << "the consumer moves the gizmo, not the commit";
    EXPECT_FALSE(gizmo->is_dragging_axis());
    // Release clears the offset along with the drag.
    EXPECT_EQ(gizmo->drag_offset(), 0.0);
}

// From the isometric view the Y arm is foreshortened and slanted on screen.
TEST_F(GyrellTest, AxisDragAlongAForeshortenedArmFollowsItsScreenDirection) {
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    const double scale = gizmo->_compute_view_scale();
    const QPoint o = px({0, 0, 0});
    const QPoint t = tip(kY);
    // The Y arm's screen vector and its length in pixels.
    const double sx = t.x() - o.x(), sy = t.y() - o.y(), slen = std::hypot(sx, sy);
    // The arm must be long enough on screen for pixel rounding to stay under the one-pixel
    // tolerance below.
    ASSERT_GT(slen, 30.0);
    ASSERT_TRUE(gizmo->handle_press(t.x(), t.y()));
    for (int n : {-60, -7, 12, 50}) {
        // n pixels along the arm's screen direction, rounded to whole pixels.
        const int dx = int(std::lround(n * sx / slen)), dy = int(std::lround(n * sy / slen));
        gizmo->handle_drag(t.x() + dx, t.y() + dy);
        // The offset is n pixels times the scale, not divided by the foreshortening, within one
        // pixel's worth of rounding.
        EXPECT_NEAR(gizmo->drag_offset(), n * scale, 1.0 * scale) << n << " px along the arm";
        // The same displacement turned by 90 degrees, i.e. across the arm.
        gizmo->handle_drag(t.x() + dy, t.y() - dx);  // perpendicular
        EXPECT_NEAR(gizmo->drag_offset(), 0.0, 1.0 * scale) << n << " px across the arm";
    }
}

TEST_F(GyrellTest, AxisPressAndReleaseWithoutMotionCommitsTheUnchangedOrigin) {
    const Vec3 origin{1.5, -2.5, 4.0};
    gizmo->show(origin, kX, kY, kZ);
    const QPoint t = tip(kZ);
    ASSERT_TRUE(gizmo->handle_press(t.x(), t.y()));
    gizmo->handle_release();
    ASSERT_EQ(recorder->names(), (QStringList{"axis_drag_started", "axis_drag_committed"}));
    // The started signal carries the Z direction (0, 0, 1).
    EXPECT_EQ(recorder->events[0].numbers, (std::vector<double>{0, 0, 1}));
    // The commit sends the origin plus a zero offset, which is the origin itself.
    EXPECT_EQ(recorder->events[1].numbers, (std::vector<double>{origin.x, origin.y, origin.z}));
}

TEST_F(GyrellTest, CancelDiscardsAnAxisDragWithoutRedrawing) {
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    const QPoint t = tip(kX);
    ASSERT_TRUE(gizmo->handle_press(t.x(), t.y()));
    gizmo->handle_drag(t.x() + 30, t.y() + 10);
    // The baseline is taken after the drag, so only the cancel's effect is counted.
    const int before = viewer_updates();
    gizmo->cancel_drag();
    // An axis drag never moves the gizmo, so cancelling it has nothing to redraw.
    EXPECT_EQ(viewer_updates(), before);
    EXPECT_EQ(recorder->names(), (QStringList{"axis_drag_started", "axis_drag_updated", "drag_cancelled"}));
    EXPECT_FALSE(gizmo->is_dragging_axis());
    EXPECT_EQ(gizmo->drag_offset(), 0.0);
    // With no drag running, release and cancel emit nothing.
    gizmo->handle_release();
    gizmo->cancel_drag();
    EXPECT_EQ(recorder->events.size(), 3u) << "release and cancel after the drag ended emit nothing";
}

// --- ring drags ---

class RingDragTest : public GyrellTest {
protected:
    // A view from the top with the unit frame at the origin; the press lands at 45 degrees on
    // ring_xy.
    void SetUp() override {
        GyrellTest::SetUp();
        look_from_top();
        gizmo->show({0, 0, 0}, kX, kY, kZ);
        // ring_xy faces the viewer: rotating about Z moves X along +Y, which is up on screen.
        press = ring_point(kX, kY, kPi / 4);
        // The tangent is taken as the screen image of r along Y, which is the ring's tangent at
        // the pre-drag X. From the top that is about (0, −66) px.
        const double r = gizmo->_trihedron_len_world * Gyrell::RING_RADIUS_RATIO;
        const QPoint o = px({0, 0, 0});
        const QPoint t = px(scaled(r, kY));
        tangent_px = {double(t.x() - o.x()), double(t.y() - o.y())};
        // The ring's radius in pixels, about 66.
        radius_px = std::hypot(tangent_px.first, tangent_px.second);
    }
    //! The angle a mouse displacement maps to: its part along the ring's screen tangent over the radius.
    double expected_angle(int dx, int dy) const {
        // The part of the displacement along the unit tangent, in pixels. Moving up 20 px, (0,
        // −20), gives (−20·−66)/66 = 20.
        const double along = (dx * tangent_px.first + dy * tangent_px.second) / radius_px;
        // Arc length over radius in radians, converted to degrees: 20 px over 66 px is 0.303 rad,
        // about 17.4 degrees.
        return along / radius_px * 180.0 / kPi;
    }

    QPoint press;
    std::pair<double, double> tangent_px;
    double radius_px = 0.0;
};

TEST_F(RingDragTest, DragSignalsComeAfterTheFrameTurnedAndEndWithTheCommittedFrame) {
    // Each update must see the rotated frame and the outline already in place.
    std::vector<Vec3> x_at_update;
    std::vector<bool> outline_at_update;
    QObject::connect(gizmo.get(), &Gyrell::ring_drag_updated, [&](const QString&, double) {
        x_at_update.push_back(gizmo->x_dir());
        outline_at_update.push_back(!gizmo->_rotation_arc_ais.IsNull());
    });

    ASSERT_TRUE(gizmo->handle_press(press.x(), press.y()));
    // A quarter of the ring's circumference in pixels, about 104, which maps to about 90 degrees.
    const int up_90 = int(std::lround(radius_px * kPi / 2));
    // 20 px up gives about 17 degrees; the larger move follows.
    gizmo->handle_drag(press.x(), press.y() - 20);
    gizmo->handle_drag(press.x(), press.y() - up_90);
    gizmo->handle_release();

    ASSERT_EQ(recorder->names(),
              (QStringList{"ring_drag_started", "ring_drag_updated", "ring_drag_updated", "ring_drag_committed"}));
    const auto& e = recorder->events;
    EXPECT_EQ(e[0].text, QStringLiteral("Z"));
    EXPECT_EQ(e[1].text, QStringLiteral("Z"));
    // The angle follows the tangent mapping exactly.
    EXPECT_NEAR(e[1].numbers[0], expected_angle(0, -20), 1e-9);
    const double angle = e[2].numbers[0];
    EXPECT_NEAR(angle, expected_angle(0, -up_90), 1e-9);
    EXPECT_NEAR(angle, 90.0, 1.0) << "moving up along the tangent is a positive turn about Z";

    const double a = angle * kPi / 180.0;
    ASSERT_EQ(x_at_update.size(), 2u);
    // When the update fired, x was already turned by the reported angle about Z.
    expect_near(x_at_update[1], {std::cos(a), std::sin(a), 0}, 1e-12, "x_dir at the update");
    // Both angles are above half a degree, so the outline existed at each update.
    EXPECT_EQ(outline_at_update, (std::vector<bool>{true, true}));
    expect_near(gizmo->x_dir(), {0, 1, 0}, 0.02, "x after about +90 deg about Z");
    expect_near(gizmo->y_dir(), {-1, 0, 0}, 0.02, "y after about +90 deg about Z");
    EXPECT_EQ(gizmo->z_dir(), kZ);
    // The committed numbers are the turned frame itself: x, then y, then the unchanged Z axis.
    EXPECT_EQ(e[3].numbers, (std::vector<double>{gizmo->x_dir().x, gizmo->x_dir().y, gizmo->x_dir().z,
                                                 gizmo->y_dir().x, gizmo->y_dir().y, gizmo->y_dir().z, 0, 0, 1}));
    EXPECT_TRUE(gizmo->_rotation_arc_ais.IsNull()) << "commit removes the outline";
    EXPECT_FALSE(gizmo->is_dragging_ring());
    // The trihedron's drawn X matches the committed frame.
    EXPECT_EQ(from(gizmo->_trihedron->Component()->Ax2().XDirection()).y, gizmo->x_dir().y)
        << "the gizmo shows the new frame";
}

TEST_F(RingDragTest, DraggingDownTurnsNegativeAndAcrossTheTangentNotAtAll) {
    ASSERT_TRUE(gizmo->handle_press(press.x(), press.y()));
    // 30 px across the vertical tangent has no component along it, so the angle is exactly 0.
    gizmo->handle_drag(press.x() + 30, press.y());  // across the tangent (which is vertical here)
    EXPECT_EQ(recorder->events.back().numbers[0], 0.0);
    EXPECT_EQ(gizmo->x_dir(), kX);
    // An angle of zero shows no outline.
    EXPECT_TRUE(gizmo->_rotation_arc_ais.IsNull());

    // Down is against the tangent, so the turn about Z is negative.
    gizmo->handle_drag(press.x(), press.y() + 30);
    const double angle = recorder->events.back().numbers[0];
    EXPECT_LT(angle, 0.0);
    EXPECT_LT(gizmo->x_dir().y, 0.0) << "a negative turn about Z moves X towards -Y";
}

TEST_F(RingDragTest, OutlineShowsFromHalfADegreeAndGoesWhenTheAngleFallsBack) {
    ASSERT_TRUE(gizmo->handle_press(press.x(), press.y()));
    // One pixel over a radius of about 66 px is about 0.87 degrees, above the half-degree
    // threshold.
    ASSERT_GE(expected_angle(0, -1), 0.5);  // one pixel along a ~66 px radius is ~0.87 deg
    gizmo->handle_drag(press.x(), press.y() - 1);
    EXPECT_FALSE(gizmo->_rotation_arc_ais.IsNull());
    // Drawn against the scene's depth like a default-layer object, but in an immediate layer.
    EXPECT_EQ(occ->context()->GetZLayer(gizmo->_rotation_arc_ais), transient_layer(occ->viewer()));
    EXPECT_TRUE(is_immediate_layer(occ->viewer(), transient_layer(occ->viewer())));
    // One pixel down gives about −0.87 degrees, and the outline stays.
    gizmo->handle_drag(press.x(), press.y() + 1);
    EXPECT_FALSE(gizmo->_rotation_arc_ais.IsNull()) << "|angle| counts, not its sign";
    // Back at the press pixel the angle is zero, and the outline goes.
    gizmo->handle_drag(press.x(), press.y());
    EXPECT_TRUE(gizmo->_rotation_arc_ais.IsNull());
    EXPECT_TRUE(gizmo->is_dragging_ring()) << "the drag continues";

    // The threshold itself, on the outline operation.
    gizmo->_update_rotation_arc(0.5);
    EXPECT_FALSE(gizmo->_rotation_arc_ais.IsNull());
    // −0.4 is below the threshold in magnitude, so the outline is removed.
    gizmo->_update_rotation_arc(-0.4);
    EXPECT_TRUE(gizmo->_rotation_arc_ais.IsNull());
}

TEST_F(RingDragTest, OutlineIsTheSectorSweptFromThePreDragX) {
    ASSERT_TRUE(gizmo->handle_press(press.x(), press.y()));
    // −30 degrees set directly on the outline, without any pointer motion.
    gizmo->_update_rotation_arc(-30.0);
    ASSERT_FALSE(gizmo->_rotation_arc_ais.IsNull());
    Quantity_Color color;
    gizmo->_rotation_arc_ais->Color(color);
    EXPECT_TRUE(color.IsEqual(Quantity_Color(0.65, 0.65, 0.65, Quantity_TOC_RGB))) << "grey for a turn about Z";

    // Look at the outline alone: a clockwise slice from the pre-drag X (right) down to -30 degrees.
    for (const auto& object : gizmo->drawn()) {
        // Erases the seven gizmo objects without an update, so only the outline is left to appear
        // in the pixel checks.
        occ->context()->Erase(object, false);
    }
    const double r = gizmo->_trihedron_len_world * Gyrell::RING_RADIUS_RATIO;
    // The pixel at an angle in degrees and a fraction of the ring radius, in the XY plane seen
    // from the top.
    const auto at = [&](double deg, double fraction) {
        const double a = deg * kPi / 180.0;
        return px({fraction * r * std::cos(a), fraction * r * std::sin(a), 0});
    };
    // Looks at the 3×3 neighbourhood, so a thin line that is off by a pixel in projection still
    // counts.
    const auto lit_near = [&](const QPoint& p) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (!black_ish(occ->pixel(p.x() + dx, p.y() + dy))) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(lit_near(at(0.0, 0.5))) << "radius edge along the pre-drag X";
    EXPECT_TRUE(lit_near(at(-30.0, 0.5))) << "radius edge at -30 deg";
    EXPECT_TRUE(lit_near(at(-15.0, 1.0))) << "the arc between them";
    EXPECT_FALSE(lit_near(at(15.0, 1.0))) << "nothing on the counter-clockwise side";
    EXPECT_FALSE(lit_near(at(-15.0, 0.5))) << "an outline, not a filled slice";
}

TEST_F(RingDragTest, PressAndReleaseWithoutMotionCommitsTheUnchangedFrameWithoutOutline) {
    bool outline_seen = false;
    QObject::connect(gizmo.get(), &Gyrell::ring_drag_committed,
                     [&](const Vec3&, const Vec3&, const Vec3&) { outline_seen |= !gizmo->_rotation_arc_ais.IsNull(); });
    ASSERT_TRUE(gizmo->handle_press(press.x(), press.y()));
    EXPECT_TRUE(gizmo->_rotation_arc_ais.IsNull());
    gizmo->handle_release();
    ASSERT_EQ(recorder->names(), (QStringList{"ring_drag_started", "ring_drag_committed"}));
    // A press and release without motion commits the unit frame unchanged.
    EXPECT_EQ(recorder->events[1].numbers, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_FALSE(outline_seen);
    // Still exactly seven objects: no outline was ever added.
    EXPECT_EQ(displayed_count(), 7);
}

TEST_F(GyrellTest, CancelRestoresThePreDragFrameExactly) {
    // An oblique frame, so that turning there and back would not reproduce the bits.
    const Vec3 x = unit({0.8, 0.1, 0.3});
    const Vec3 y = unit(cross({0.1, 0.2, 1.0}, x));
    const Vec3 z = cross(x, y);
    gizmo->show({3, 1, -2}, x, y, z);
    // A point on ring_xy of this oblique frame.
    const QPoint p = ring_point(x, y);
    ASSERT_TRUE(gizmo->handle_press(p.x(), p.y()));
    ASSERT_EQ(recorder->names(), QStringList{"ring_drag_started"});
    // Along the ring's screen tangent at the pre-drag X, which is the direction of Y there.
    const QPoint along = (px(add(gizmo->origin(), scaled(20.0, y))) - px(gizmo->origin()));
    gizmo->handle_drag(p.x() + along.x(), p.y() + along.y());
    // The drag has turned the frame, and the outline is showing.
    ASSERT_NE(gizmo->x_dir(), x);
    ASSERT_FALSE(gizmo->_rotation_arc_ais.IsNull());

    gizmo->cancel_drag();
    // Exact equality: cancel restores the stored pre-drag frame, not a frame turned back by the
    // negative angle.
    EXPECT_EQ(gizmo->x_dir(), x);
    EXPECT_EQ(gizmo->y_dir(), y);
    EXPECT_EQ(gizmo->z_dir(), z);
    // The drawn trihedron is back on the old X as well.
    expect_near(from(gizmo->_trihedron->Component()->Ax2().XDirection()), x, 1e-12, "redrawn with the old frame");
    EXPECT_TRUE(gizmo->_rotation_arc_ais.IsNull());
    EXPECT_FALSE(gizmo->is_dragging_ring());
    EXPECT_EQ(recorder->names(), (QStringList{"ring_drag_started", "ring_drag_updated", "drag_cancelled"}));

    // A second cancel, with no drag running, emits nothing.
    gizmo->cancel_drag();
    EXPECT_EQ(recorder->events.size(), 3u) << "cancel without a drag emits nothing";
}

// A press whose drag's release never came (a grab taken elsewhere, synthetic input) ends that drag first: two drags
// at once committed one on release and left the other running, turning the frame with no button held.
TEST_F(RingDragTest, APressDuringADragCancelsThatDragBeforeStartingTheNext) {
    ASSERT_TRUE(gizmo->handle_press(press.x(), press.y()));
    // 30 px up turns the frame by about 26 degrees.
    gizmo->handle_drag(press.x(), press.y() - 30);
    ASSERT_NE(gizmo->x_dir(), kX);

    const QPoint x_tip = tip(kX);
    // A press on the X tip while the ring drag still runs.
    ASSERT_TRUE(gizmo->handle_press(x_tip.x(), x_tip.y()));
    // The running ring drag is cancelled before the new axis drag starts, in that order.
    EXPECT_EQ(recorder->names(),
              (QStringList{"ring_drag_started", "ring_drag_updated", "drag_cancelled", "axis_drag_started"}));
    // The cancel restored X exactly.
    EXPECT_EQ(gizmo->x_dir(), kX) << "the turn was taken back";
    EXPECT_TRUE(gizmo->_rotation_arc_ais.IsNull());
    EXPECT_TRUE(gizmo->is_dragging_axis());
    EXPECT_FALSE(gizmo->is_dragging_ring());

    gizmo->handle_drag(x_tip.x() + 20, x_tip.y());
    gizmo->handle_release();
    EXPECT_EQ(recorder->events.back().name, QStringLiteral("axis_drag_committed"));
    EXPECT_FALSE(gizmo->is_dragging_axis() || gizmo->is_dragging_ring());
    const size_t after_release = recorder->events.size();
    // With no drag running, pointer motion emits nothing and turns nothing.
    gizmo->handle_drag(press.x(), press.y() - 60);
    EXPECT_EQ(recorder->events.size(), after_release) << "no drag is left running";
    EXPECT_EQ(gizmo->x_dir(), kX);

    // The other way round, and a press on nothing: the running drag ends either way.
    ASSERT_TRUE(gizmo->handle_press(x_tip.x(), x_tip.y()));
    ASSERT_TRUE(gizmo->handle_press(press.x(), press.y()));
    EXPECT_TRUE(gizmo->is_dragging_ring());
    EXPECT_FALSE(gizmo->is_dragging_axis());
    // A press on empty space returns false, but it still cancels the running ring drag.
    EXPECT_FALSE(gizmo->handle_press(1, 1));
    EXPECT_FALSE(gizmo->is_dragging_axis() || gizmo->is_dragging_ring());
    // Only the events after the earlier release are compared.
    EXPECT_EQ(recorder->names().mid(int(after_release)),
              (QStringList{"axis_drag_started", "drag_cancelled", "ring_drag_started", "drag_cancelled"}));
}

TEST_F(GyrellTest, HideDuringARingDragDropsItSilentlyAndKeepsTheTurnedFrame) {
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    // A point on ring_yz, which turns about X.
    const QPoint p = ring_point(kY, kZ);
    ASSERT_TRUE(gizmo->handle_press(p.x(), p.y()));
    EXPECT_EQ(recorder->events.back().text, QStringLiteral("X"));
    // A diagonal drag turns the frame about X, which changes y.
    gizmo->handle_drag(p.x() - 30, p.y() - 30);
    const Vec3 turned_y = gizmo->y_dir();
    ASSERT_NE(turned_y, kY);
    const size_t before = recorder->events.size();

    // Hide ends the drag without any signal.
    gizmo->hide();
    EXPECT_EQ(recorder->events.size(), before);
    EXPECT_FALSE(gizmo->is_dragging_ring());
    // Unlike cancel, hide keeps the turned frame.
    EXPECT_EQ(gizmo->y_dir(), turned_y);
    EXPECT_EQ(gizmo->drag_offset(), 0.0);
    // The outline was erased with the seven parts.
    EXPECT_EQ(displayed_count(), 0) << "the outline went with the rest";
    // Pointer input after hide finds no drag to continue, release or cancel.
    gizmo->handle_drag(p.x() + 50, p.y());
    gizmo->handle_release();
    gizmo->cancel_drag();
    EXPECT_EQ(recorder->events.size(), before) << "no drag survives hide";
    EXPECT_EQ(gizmo->y_dir(), turned_y);
}

// --- hover ---

TEST_F(GyrellTest, HoverReportsOnlyChangesAndRestylesWithOneViewerUpdate) {
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    const QPoint z_tip = tip(kZ);
    // Starts the update count.
    viewer_updates();
    // Reads a shaft's colour and width together, to compare its normal and hovered look.
    const auto shaft_look = [](const Handle(AIS_Shape)& shaft) {
        Quantity_Color c;
        shaft->Color(c);
        return std::make_pair(c, shaft->Width());
    };

    // A pixel off the gizmo, with nothing hovered before: no signal and no update.
    EXPECT_FALSE(gizmo->handle_hover(5, 5).has_value());
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(viewer_updates(), 0);

    // The first hover on the Z tip restyles its shaft white at hover width, with one viewer
    // update.
    EXPECT_EQ(gizmo->handle_hover(z_tip.x(), z_tip.y()), QStringLiteral("z"));
    EXPECT_EQ(viewer_updates(), 1);
    auto [color, width] = shaft_look(gizmo->_ax_z_ais);
    EXPECT_TRUE(color.IsEqual(Quantity_Color(1.0, 1.0, 1.0, Quantity_TOC_RGB)));
    EXPECT_EQ(width, Gyrell::AXIS_WIDTH_HOVER);

    // A few pixels off the tip but within its 18 px reach: the same tag, so no restyle.
    EXPECT_EQ(gizmo->handle_hover(z_tip.x() + 3, z_tip.y() - 2), QStringLiteral("z"));
    EXPECT_EQ(viewer_updates(), 1) << "the same tag restyles nothing";

    // Leaving restores the shaft's normal look with one more update.
    EXPECT_FALSE(gizmo->handle_hover(5, 5).has_value());
    EXPECT_EQ(viewer_updates(), 2);
    std::tie(color, width) = shaft_look(gizmo->_ax_z_ais);
    // The Z shaft's normal colour is grey.
    EXPECT_TRUE(color.IsEqual(Quantity_Color(0.65, 0.65, 0.65, Quantity_TOC_RGB)));
    EXPECT_EQ(width, Gyrell::AXIS_WIDTH_NORMAL);

    // Only the two real changes were reported.
    ASSERT_EQ(recorder->names(), (QStringList{"hover_changed", "hover_changed"}));
    EXPECT_EQ(recorder->events[0].text, QStringLiteral("z"));
    EXPECT_EQ(recorder->events[1].text, std::nullopt);
}

TEST_F(GyrellTest, HoverMovingFromAShaftToARingRestoresTheShaft) {
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    const QPoint y_tip = tip(kY);
    const QPoint ring = ring_point(kX, kY);
    EXPECT_EQ(gizmo->handle_hover(y_tip.x(), y_tip.y()), QStringLiteral("y"));
    const int before = viewer_updates();
    // The move from the Y shaft to the ring restores the one and highlights the other in a single
    // update.
    EXPECT_EQ(gizmo->handle_hover(ring.x(), ring.y()), QStringLiteral("ring_xy"));
    EXPECT_EQ(viewer_updates(), before + 1);

    Quantity_Color c;
    gizmo->_ax_y_ais->Color(c);
    // The Y shaft is back to its normal teal and width.
    EXPECT_TRUE(c.IsEqual(Quantity_Color(0.0, 0.75, 0.75, Quantity_TOC_RGB)));
    EXPECT_EQ(gizmo->_ax_y_ais->Width(), Gyrell::AXIS_WIDTH_NORMAL);
    gizmo->_ring_xy_ais->Color(c);
    EXPECT_TRUE(c.IsEqual(Quantity_Color(1.0, 1.0, 1.0, Quantity_TOC_RGB)));
    EXPECT_EQ(gizmo->_ring_xy_ais->Width(), Gyrell::RING_WIDTH_HOVER);

    // A redraw keeps the highlight; a press clears it.
    gizmo->refresh();
    EXPECT_EQ(gizmo->_ring_xy_ais->Width(), Gyrell::RING_WIDTH_HOVER);
    // A press clears the highlight back to the ring's normal grey and width.
    ASSERT_TRUE(gizmo->handle_press(ring.x(), ring.y()));
    EXPECT_EQ(gizmo->_ring_xy_ais->Width(), Gyrell::RING_WIDTH_NORMAL);
    gizmo->_ring_xy_ais->Color(c);
    EXPECT_TRUE(c.IsEqual(Quantity_Color(0.65, 0.65, 0.65, Quantity_TOC_RGB)));
}

TEST_F(GyrellTest, ApplyingTheCurrentHoverDoesNothing) {
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    // The first call highlights ring_yz.
    gizmo->_apply_hover(QStringLiteral("ring_yz"));
    const int before = viewer_updates();
    // Applying the same tag again is a no-op: no viewer update.
    gizmo->_apply_hover(QStringLiteral("ring_yz"));
    EXPECT_EQ(viewer_updates(), before);
    EXPECT_EQ(gizmo->_ring_yz_ais->Width(), Gyrell::RING_WIDTH_HOVER);
}

// --- z-layers ---

TEST_F(GyrellTest, ZLayerAppliesToTheSevenObjectsButIsNotRemembered) {
    viewer_updates();
    // Before the first show there are no objects; only the viewer is updated, once.
    gizmo->set_z_layer(Graphic3d_ZLayerId_Top);
    EXPECT_EQ(viewer_updates(), 1) << "before the first show only the viewer is updated";

    gizmo->show({0, 0, 0}, kX, kY, kZ);
    for (const auto& object : gizmo->drawn()) {
        // The layer set before show was not remembered: every new object starts in the default
        // layer.
        EXPECT_EQ(occ->context()->GetZLayer(object), Graphic3d_ZLayerId_Default);
    }
    // Set after show, the layer applies to all seven objects; refresh updates them in place, so
    // the layer stays.
    gizmo->set_z_layer(Graphic3d_ZLayerId_Top);
    gizmo->refresh();  // updated in place: the layer stays
    for (const auto& object : gizmo->drawn()) {
        EXPECT_EQ(occ->context()->GetZLayer(object), Graphic3d_ZLayerId_Top);
    }

    // A point on ring_xz, pressed and dragged so that an outline appears.
    const QPoint p = ring_point(kX, kZ);
    ASSERT_TRUE(gizmo->handle_press(p.x(), p.y()));
    gizmo->handle_drag(p.x() + 20, p.y() + 20);
    ASSERT_FALSE(gizmo->_rotation_arc_ais.IsNull());
    gizmo->set_z_layer(Graphic3d_ZLayerId_Topmost);
    // The outline stays in the transient layer, whatever layer the parts are given.
    EXPECT_EQ(occ->context()->GetZLayer(gizmo->_rotation_arc_ais), transient_layer(occ->viewer()))
        << "the rotation outline never changes layer";
    EXPECT_EQ(occ->context()->GetZLayer(gizmo->_ax_x_ais), Graphic3d_ZLayerId_Topmost);

    // Hide and show build new objects, which go back to the default layer.
    gizmo->hide();
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    for (const auto& object : gizmo->drawn()) {
        EXPECT_EQ(occ->context()->GetZLayer(object), Graphic3d_ZLayerId_Default);
    }
}

TEST_F(GyrellTest, ClearingAMissingOutlineDoesNotUpdateTheViewer) {
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    // No outline exists, so clearing it has nothing to erase and causes no update.
    const int before = viewer_updates();
    gizmo->clear_rotation_arc();
    EXPECT_EQ(viewer_updates(), before);
}

// --- degenerate frames and ring construction failures ---

TEST_F(GyrellTest, DegenerateFramesKeepTheLastPictureAndWarn) {
    const struct {
        const char* what;
        Vec3 x, y, z;
    } frames[] = {
        {"zero x", {0, 0, 0}, kY, kZ},
        {"zero y", kX, {0, 0, 0}, kZ},
        {"zero z", kX, kY, {0, 0, 0}},
        {"x parallel to z", kZ, kY, kZ},
        {"x opposite to z", {0, 0, -2}, kY, kZ},
    };
    // Each case starts from a freshly shown unit frame, so its picture is the one to keep.
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        gizmo->show({0, 0, 0}, kX, kY, kZ);
        // Snapshot of the handles, shapes and placement, to show that nothing is replaced or
        // redrawn.
        const auto objects = gizmo->drawn();
        const TopoDS_Shape shaft = gizmo->_ax_x_ais->Shape();
        const TopoDS_Shape ring = gizmo->_ring_xy_ais->Shape();
        const gp_Ax2 placement = gizmo->_trihedron->Component()->Ax2();

        // Counts the warnings from the three calls below.
        LogCapture log;
        EXPECT_NO_THROW(gizmo->set_orientation(f.x, f.y, f.z));
        EXPECT_NO_THROW(gizmo->move({7, 7, 7}));
        EXPECT_NO_THROW(gizmo->refresh());
        EXPECT_EQ(gizmo->x_dir(), f.x) << "the frame is stored as given";
        EXPECT_EQ(gizmo->z_dir(), f.z);
        EXPECT_EQ(gizmo->origin(), (Vec3{7, 7, 7}));
        // Each of set_orientation, move and refresh warns once, three in all.
        EXPECT_EQ(log.count(QtWarningMsg, "_update_trihedron: degenerate frame, gizmo not redrawn"), 3);
        EXPECT_EQ(gizmo->drawn(), objects);
        EXPECT_TRUE(gizmo->_ax_x_ais->Shape().IsSame(shaft)) << "the shafts keep their picture";
        EXPECT_TRUE(gizmo->_ring_xy_ais->Shape().IsSame(ring)) << "the rings keep their picture";
        // Tolerance zero: the drawn location is still the old one, not (7, 7, 7).
        EXPECT_TRUE(gizmo->_trihedron->Component()->Ax2().Location().IsEqual(placement.Location(), 0.0));

        // Input keeps working on the stored frame without throwing.
        const QPoint p = px({5, 5, 5});
        EXPECT_NO_THROW(gizmo->handle_hover(p.x(), p.y()));
        EXPECT_NO_THROW(gizmo->handle_press(p.x(), p.y()));
        EXPECT_NO_THROW(gizmo->handle_release());

        // A good frame draws again.
        EXPECT_NO_THROW(gizmo->show({0, 0, 0}, kY, {-1, 0, 0}, kZ));
        EXPECT_EQ(from(gizmo->_trihedron->Component()->Ax2().XDirection()), kY);
        gizmo->hide();
    }
}

// A frame is stored as given, of any length, but drawn and picked along its unit directions: a direction of 1e15
// once drew its shaft and rings a thousand billion units out, which took the whole view's depth range with it
// (nothing in the view could be drawn or picked, a gizmo shown again included).
TEST_F(GyrellTest, DirectionsOfAnyLengthAreDrawnAndPickedAlongTheirUnitVectors) {
    look_from_top();
    const struct {
        const char* what;
        Vec3 x, y, z;
    } frames[] = {
        {"long", {2, 0, 0}, {0, 3, 0}, {0, 0, 0.5}},
        {"huge", {1e15, 0, 0}, {0, 1e300, 0}, {0, 0, 1e12}},
        {"tiny", {1e-300, 0, 0}, {0, 5e-324, 0}, {0, 0, 1e-10}},
        {"almost one axis each", {1e15, 1e-300, 0}, {-1e-300, 1e12, 1}, {0, 1e-3, 1e300}},
    };
    // What 40 pixels along the X arrow of the unit frame measure.
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    ASSERT_TRUE(gizmo->handle_press(tip(kX).x(), tip(kX).y()));
    gizmo->handle_drag(tip(kX).x() + 40, tip(kX).y());
    const double unit_offset = gizmo->drag_offset();
    ASSERT_GT(unit_offset, 0.0);
    gizmo->cancel_drag();
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        LogCapture log;
        // Each case is shown with directions of a different length; the log must hold no
        // degenerate-frame warning.
        gizmo->show({0, 0, 0}, f.x, f.y, f.z);
        EXPECT_EQ(gizmo->x_dir(), f.x) << "the frame is stored as given";
        EXPECT_EQ(log.count(QtWarningMsg, "degenerate frame"), 0);
        const double len = gizmo->_trihedron_len_world;
        Bnd_Box box;
        for (const auto& object : gizmo->drawn()) {
            // The trihedron is not an AIS_Shape, so the cast fails and only the rings and shafts
            // add to the box.
            const Handle(AIS_Shape) shape = Handle(AIS_Shape)::DownCast(object);
            if (!shape.IsNull()) BRepBndLib::Add(shape->Shape(), box);
        }
        ASSERT_FALSE(box.IsVoid());
        double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
        box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
        // The box stays within 1% of one arm length beyond the unit-frame extent, however long the
        // given directions are.
        EXPECT_LT(std::max({xmax, ymax, zmax}), 1.01 * len) << "shafts and rings reach one arm length";
        EXPECT_GT(std::min({xmin, ymin, zmin}), -0.01 * len);

        // Redraws so the view recomputes its depth range from what is now displayed.
        occ->view()->Redraw();
        EXPECT_LT(occ->view()->Camera()->ZFar(), 1e6) << "the view's depth range stays the scene's";
        // The arrows and ring pick at the pixels of the unit frame.
        EXPECT_EQ(gizmo->handle_hover(tip(kX).x(), tip(kX).y()), std::optional<QString>(QStringLiteral("x")));
        EXPECT_EQ(gizmo->handle_hover(tip(kY).x(), tip(kY).y()), std::optional<QString>(QStringLiteral("y")));
        EXPECT_EQ(gizmo->handle_hover(ring_point(kX, kY).x(), ring_point(kX, kY).y()),
                  std::optional<QString>(QStringLiteral("ring_xy")));

        // An arrow drag measures and moves along the unit direction too: the distance typed is the distance moved.
        ASSERT_TRUE(gizmo->handle_press(tip(kX).x(), tip(kX).y()));
        gizmo->handle_drag(tip(kX).x() + 40, tip(kX).y());
        EXPECT_NEAR(gizmo->drag_offset(), unit_offset, 1e-9 * unit_offset);
        EXPECT_NEAR(recorder->events.back().numbers.at(1), unit_offset, 1e-9 * unit_offset) << "the preview's x";
        // A typed distance replaces the pointer's offset for the commit.
        gizmo->set_typed_text(QStringLiteral("10"));
        gizmo->handle_release();
        ASSERT_EQ(recorder->events.back().name, QStringLiteral("axis_drag_committed"));
        const std::vector<double>& moved_to = recorder->events.back().numbers;
        // The commit moves 10 units along unit X, not 10 times the stored length.
        EXPECT_NEAR(moved_to.at(0), 10.0, 1e-12);
        EXPECT_NEAR(moved_to.at(1), 0.0, 1e-12);
        EXPECT_NEAR(moved_to.at(2), 0.0, 1e-12);
        gizmo->hide();
    }
}

// An origin beyond 1e15 is treated as a degenerate frame, and a gizmo shown again where the camera looks has its
// size on screen at once, although the depth range still reaches the far place until the next frame.
TEST_F(GyrellTest, AnOriginOutOfReachKeepsTheLastPictureAndTheNextShowHasItsSize) {
    look_from_top();
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    const double len = gizmo->_trihedron_len_world;
    {
        LogCapture log;
        // A coordinate of 1e300 is out of reach and is refused as a degenerate frame.
        gizmo->move({1e300, 0, 0});
        EXPECT_EQ(log.count(QtWarningMsg, "_update_trihedron: degenerate frame, gizmo not redrawn"), 1);
        // 2e15 in magnitude is beyond 1e15 and is refused as well.
        gizmo->move({0, -2e15, 0});
        EXPECT_EQ(log.count(QtWarningMsg, "_update_trihedron: degenerate frame, gizmo not redrawn"), 2);
    }
    // 1e15 is still accepted; the redraw lets the depth range grow to reach it.
    gizmo->move({0, 0, 1e15});  // within reach: drawn there, and the depth range follows it
    occ->view()->Redraw();
    // Back at the origin, the arm length matches the original within one part in a million.
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    EXPECT_NEAR(gizmo->_trihedron_len_world, len, 1e-6 * len);
    EXPECT_EQ(gizmo->handle_hover(tip(kX).x(), tip(kX).y()), std::optional<QString>(QStringLiteral("x")));
}

TEST_F(GyrellTest, ADegenerateFrameShownFirstDrawsNothingAndPicksNothing) {
    LogCapture log;
    // X parallel to Z on the very first show: nothing can be drawn.
    EXPECT_NO_THROW(gizmo->show({0, 0, 0}, kZ, kY, kZ));
    EXPECT_TRUE(gizmo->is_visible());
    // Visible, but no object was ever created.
    EXPECT_EQ(displayed_count(), 0);
    EXPECT_EQ(log.count(QtWarningMsg, "_update_trihedron: degenerate frame"), 1);
    const QPoint o = px({0, 0, 0});
    // With nothing drawn, even a press on the origin picks nothing.
    EXPECT_FALSE(gizmo->handle_press(o.x(), o.y()));
}

TEST_F(GyrellTest, ARingDragOnAFrameThatLostItsAxisDoesNotThrow) {
    look_from_top();
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    const QPoint p = ring_point(kX, kY);
    LogCapture log;
    // A zero Z keeps the old picture, but the stored frame now has no Z axis.
    gizmo->set_orientation(kX, kY, {0, 0, 0});  // ring_xy now turns about a zero axis
    EXPECT_EQ(log.count(QtWarningMsg, "_update_trihedron: degenerate frame"), 1);
    // The ring drawn for the old frame can still be pressed.
    ASSERT_TRUE(gizmo->handle_press(p.x(), p.y()));
    EXPECT_NO_THROW(gizmo->handle_drag(p.x() + 30, p.y() - 40));  // the fallback turns 0.5 deg per px of dx
    // Turning the frame and drawing the outline each fail once and warn.
    EXPECT_EQ(log.count(QtWarningMsg, "_apply_trisystem_rotation: degenerate frame"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "_update_rotation_arc: degenerate frame"), 1);
    // 30 px of horizontal motion at 0.5 degrees per pixel is 15 degrees.
    EXPECT_EQ(recorder->events.back().numbers, (std::vector<double>{15.0}));
    // The frame cannot be turned about a zero axis, so x is kept.
    EXPECT_EQ(gizmo->x_dir(), kX) << "a frame that cannot be rotated stays as it is";
    EXPECT_NO_THROW(gizmo->cancel_drag());
    EXPECT_EQ(recorder->names().back(), QStringLiteral("drag_cancelled"));
}

TEST_F(GyrellTest, RingsThatCannotBeBuiltKeepTheirPicture) {
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    const TopoDS_Shape ring_xy = gizmo->_ring_xy_ais->Shape();
    const TopoDS_Shape ring_yz = gizmo->_ring_yz_ais->Shape();
    {
        LogCapture log;
        gizmo->set_orientation(kX, kX, kZ);  // X == Y: the XY arc has three coincident points
        EXPECT_EQ(log.count(QtDebugMsg, "_update_rings: arc construction failed"), 1);
        EXPECT_TRUE(gizmo->_ring_xy_ais->Shape().IsSame(ring_xy));
        // The YZ ring was rebuilt for the new frame, so its shape is a new one.
        EXPECT_FALSE(gizmo->_ring_yz_ais->Shape().IsSame(ring_yz)) << "the other rings are still drawn";
    }
    {
        LogCapture log;
        gizmo->set_orientation(kX, {-1, 0, 0}, kZ);  // Y opposite to X: no quarter arc, skipped silently
        // Skipping the opposite-direction ring logs nothing, not even at debug level.
        EXPECT_EQ(log.total(), 0);
        EXPECT_TRUE(gizmo->_ring_xy_ais->Shape().IsSame(ring_xy));
    }
}


// --- precise drags: snapping and typed values ---

TEST(GyrellPrecisionArithmetic, SnappingRoundsToTheNearestMultipleOfTheIncrement) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        double increment;
        double expected;
    };
    // Rounds to the nearest multiple, halves away from zero: 41.3 / 15 = 2.75 gives 3, i.e. 45;
    // −7.5 / 15 = −0.5 gives −1, i.e. −15; −7.4 / 15 = −0.49 gives −0. EXPECT_EQ treats −0.0 and
    // 0.0 as equal.
    const Case cases[] = {
        {13.7, 1.0, 14.0},   {-13.5, 1.0, -14.0}, {0.49, 1.0, 0.0},     {41.3, 15.0, 45.0},  {-7.4, 15.0, -0.0},
        {-7.5, 15.0, -15.0}, {2.25, 0.5, 2.5},    {360.0, 15.0, 360.0}, {1.2, 0.25, 1.25},
        // Increments that cannot be used, and a result that would overflow, leave the value as it is.
        {5.0, 0.0, 5.0},     {5.0, -1.0, 5.0},    {5.0, inf, 5.0},      {1e308, 1e-300, 1e308},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(snap_to_increment(c.value, c.increment), c.expected) << c.value << " to " << c.increment;
    }
    // NaN goes through unchanged, as NaN.
    EXPECT_TRUE(std::isnan(snap_to_increment(std::nan(""), 1.0)));
}

TEST(GyrellPrecisionArithmetic, ATypedTextIsOneNumberOrNone) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // Only an optional leading minus, digits and at most one point, with at least one digit, are
    // accepted. Exponents, spaces and commas are rejected.
    const Case cases[] = {
        {"12", 12.0},      {"-0.5", -0.5},      {".5", 0.5},          {"3.", 3.0},      {"007", 7.0},
        {"-0", -0.0},      {"0.125", 0.125},    {"", std::nullopt},   {"-", std::nullopt}, {".", std::nullopt},
        {"-.", std::nullopt}, {"1.2.3", std::nullopt}, {"1-2", std::nullopt}, {"--1", std::nullopt},
        {"1e5", std::nullopt}, {" 1", std::nullopt}, {"1,5", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_typed_number(QString::fromLatin1(c.text)), c.expected) << '"' << c.text << '"';
    }
    // Four hundred nines parse as digits but overflow a double, so no value is returned.
    EXPECT_EQ(parse_typed_number(QString(400, QLatin1Char('9'))), std::nullopt) << "too large for a double";
}

TEST_F(GyrellTest, SnapIncrementsRefuseUnusableValuesWithAWarningAndKeepTheOldOnes) {
    EXPECT_EQ(gizmo->snap_translation(), Gyrell::DEFAULT_SNAP_TRANSLATION);
    EXPECT_EQ(gizmo->snap_rotation_deg(), Gyrell::DEFAULT_SNAP_ROTATION_DEG);
    EXPECT_EQ(Gyrell::DEFAULT_SNAP_TRANSLATION, 1.0);
    EXPECT_EQ(Gyrell::DEFAULT_SNAP_ROTATION_DEG, 15.0);
    // A valid pair is accepted, and the refusals below must keep it.
    ASSERT_TRUE(gizmo->set_snap_increments(0.25, 5.0));

    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, infinite and NaN values in either position, each paired with a valid other
    // value.
    const std::pair<double, double> refused[] = {{0.0, 15.0}, {1.0, 0.0},  {-1.0, 15.0},         {1.0, -15.0},
                                                 {inf, 15.0}, {1.0, -inf}, {std::nan(""), 15.0}, {1.0, std::nan("")}};
    for (const auto& [translation, rotation] : refused) {
        LogCapture log;
        EXPECT_FALSE(gizmo->set_snap_increments(translation, rotation)) << translation << ", " << rotation;
        // Each refusal logs exactly one warning.
        EXPECT_EQ(log.count(QtWarningMsg, "set_snap_increments: "), 1) << translation << ", " << rotation;
        // A refused call changes neither increment, not even the valid one of the pair.
        EXPECT_EQ(gizmo->snap_translation(), 0.25);
        EXPECT_EQ(gizmo->snap_rotation_deg(), 5.0);
    }
}

TEST_F(GyrellTest, SnappingAnAxisDragSwitchesAtOnceFromTheUnsnappedValue) {
    look_from_top();  // 0.5 world units per pixel, X to the right
    const Vec3 origin{20.0, 10.0, 0.0};
    gizmo->show(origin, kX, kY, kZ);
    const QPoint t = tip(kX);
    // Switching snapping with no drag running emits nothing.
    gizmo->set_snapping(false);
    EXPECT_TRUE(recorder->events.empty()) << "switching without a drag emits nothing";
    ASSERT_TRUE(gizmo->handle_press(t.x(), t.y()));

    // Each step: what happens, then the offset the drag must report at once.
    struct Step {
        const char* what;
        std::function<void()> act;
        double offset;
    };
    // The steps, traced at 0.5 units per pixel: 27 px is 13.5, which snaps to 14; 23 px is 11.5,
    // which snaps to 12; with increment 2.5, 11.5 becomes 12.5; 7 px left is −3.5, and −1.4
    // increments rounds to −2.5.
    const std::vector<Step> steps = {
        {"27 px right", [&] { gizmo->handle_drag(t.x() + 27, t.y()); }, 13.5},
        {"snapping on", [&] { gizmo->set_snapping(true); }, 14.0},
        {"23 px right", [&] { gizmo->handle_drag(t.x() + 23, t.y()); }, 12.0},
        {"snapping off", [&] { gizmo->set_snapping(false); }, 11.5},
        {"snapping on again", [&] { gizmo->set_snapping(true); }, 12.0},
        {"increment 2.5", [&] { gizmo->set_snap_increments(2.5, 15.0); }, 12.5},
        {"7 px left", [&] { gizmo->handle_drag(t.x() - 7, t.y()); }, -2.5},
    };
    for (const Step& step : steps) {
        const size_t before = recorder->events.size();
        step.act();
        // Each step, including the switches and the increment change, emits exactly one update at
        // once.
        ASSERT_EQ(recorder->events.size(), before + 1) << step.what << ": one update at once";
        const Event& e = recorder->events.back();
        EXPECT_EQ(e.name, QStringLiteral("axis_drag_updated")) << step.what;
        EXPECT_EQ(e.numbers, (std::vector<double>{step.offset, origin.x + step.offset, origin.y, origin.z})) << step.what;
        EXPECT_EQ(gizmo->drag_offset(), step.offset) << step.what;
    }
    gizmo->set_snapping(true);
    // The started event plus one update per step: setting snapping on while it is already on emits
    // nothing.
    EXPECT_EQ(recorder->names().size(), steps.size() + 1) << "setting the same state again emits nothing";
    gizmo->handle_release();
    EXPECT_EQ(recorder->events.back().name, QStringLiteral("axis_drag_committed"));
    // The commit uses the last snapped offset, −2.5.
    EXPECT_EQ(recorder->events.back().numbers, (std::vector<double>{origin.x - 2.5, origin.y, origin.z}));
    EXPECT_TRUE(gizmo->is_snapping()) << "snapping follows the owner's key, not the drag";
}

TEST_F(RingDragTest, SnappedRingAnglesAreExactMultiplesAndTheFrameTurnsByThem) {
    ASSERT_TRUE(gizmo->handle_press(press.x(), press.y()));
    // 25 px is about 21.7 degrees: between 15 and 22.5, so it snaps down to 15 at 15-degree steps
    // and up to 20 at 10-degree steps.
    gizmo->handle_drag(press.x(), press.y() - 25);
    const double unsnapped = recorder->events.back().numbers[0];
    ASSERT_NEAR(unsnapped, expected_angle(0, -25), 1e-9);
    ASSERT_GT(unsnapped, 15.0);
    ASSERT_LT(unsnapped, 22.5);

    gizmo->set_snapping(true);
    EXPECT_EQ(recorder->events.back().numbers, (std::vector<double>{15.0}));
    const double a = 15.0 * kPi / 180.0;
    // The frame is turned by exactly the snapped 15 degrees, to within 1e-15.
    expect_near(gizmo->x_dir(), {std::cos(a), std::sin(a), 0}, 1e-15, "x turned by exactly 15 degrees");
    gizmo->set_snap_increments(1.0, 10.0);
    EXPECT_EQ(recorder->events.back().numbers, (std::vector<double>{20.0})) << "the new increment at once";
    gizmo->set_snapping(false);
    // Unsnapping returns to the pointer's raw angle.
    EXPECT_EQ(recorder->events.back().numbers, (std::vector<double>{unsnapped})) << "no jump in the pointer's value";
    gizmo->set_snapping(true);
    gizmo->handle_release();
    ASSERT_EQ(recorder->names().back(), QStringLiteral("ring_drag_committed"));
    const double b = 20.0 * kPi / 180.0;
    expect_near(gizmo->x_dir(), {std::cos(b), std::sin(b), 0}, 1e-15, "committed x");
    // The commit's first number is the committed x's x component.
    EXPECT_EQ(recorder->events.back().numbers[0], gizmo->x_dir().x);
}

TEST_F(GyrellTest, ATypedDistanceReplacesThePointersExactlyUntilItIsErased) {
    look_from_top();
    const Vec3 origin{20.0, 10.0, 0.0};
    gizmo->show(origin, kX, kY, kZ);
    const QPoint t = tip(kX);
    // With no drag running, typed text is ignored.
    gizmo->set_typed_text(QStringLiteral("5"));
    EXPECT_EQ(gizmo->typed_text(), QString()) << "typing needs a running drag";
    EXPECT_TRUE(recorder->events.empty());

    ASSERT_TRUE(gizmo->handle_press(t.x(), t.y()));
    gizmo->handle_drag(t.x() + 40, t.y());
    // 40 px at 0.5 units per pixel is 20.
    EXPECT_EQ(gizmo->drag_offset(), 20.0);
    gizmo->set_typed_text(QStringLiteral("-7.25"));
    EXPECT_EQ(gizmo->typed_value(), -7.25);
    EXPECT_EQ(recorder->events.back().numbers, (std::vector<double>{-7.25, origin.x - 7.25, origin.y, origin.z}));
    // Pointer motion to 60 px (30 units) and snapping do not override the typed value.
    gizmo->handle_drag(t.x() + 60, t.y());
    gizmo->set_snapping(true);
    EXPECT_EQ(gizmo->drag_offset(), -7.25) << "a typed value is neither moved by the pointer nor snapped";
    gizmo->set_typed_text(QString());
    // Once the text is erased, the pointer's 30 units come back, snapped to 30 with increment 1.
    EXPECT_EQ(gizmo->drag_offset(), 30.0) << "erased, the drag is the pointer's again (snapped)";
    gizmo->set_typed_text(QStringLiteral("1.2.3"));
    EXPECT_EQ(gizmo->typed_value(), std::nullopt);
    // Text that is not a number holds the drag at its start, with offset 0.
    EXPECT_EQ(gizmo->drag_offset(), 0.0) << "a text that is not a number holds the drag at its start";
    gizmo->set_typed_text(QStringLiteral("0.125"));
    gizmo->handle_release();
    EXPECT_EQ(recorder->events.back().name, QStringLiteral("axis_drag_committed"));
    // The commit uses the last typed value, 0.125.
    EXPECT_EQ(recorder->events.back().numbers, (std::vector<double>{origin.x + 0.125, origin.y, origin.z}));
    EXPECT_EQ(gizmo->typed_text(), QString()) << "the typed text ends with its drag";
}

TEST_F(GyrellTest, ATypedTextThatIsNotANumberCommitsNothing) {
    look_from_top();
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    // Axis: the release cancels; ring: the release cancels and the frame is the pre-drag one, exactly.
    struct Case {
        const char* part;
        QPoint press;
        QPoint drag;
        const char* text;
        const char* started;
    };
    const Case cases[] = {
        {"axis", tip(kX), tip(kX) + QPoint(30, 0), "1.2.3", "axis_drag_started"},
        {"ring", ring_point(kX, kY), ring_point(kX, kY) + QPoint(0, -30), "-", "ring_drag_started"},
    };
    for (const Case& c : cases) {
        recorder->events.clear();
        ASSERT_TRUE(gizmo->handle_press(c.press.x(), c.press.y())) << c.part;
        gizmo->handle_drag(c.drag.x(), c.drag.y());
        gizmo->set_typed_text(QString::fromLatin1(c.text));
        gizmo->handle_release();
        const QStringList names = recorder->names();
        EXPECT_EQ(names.first(), QString::fromLatin1(c.started)) << c.part;
        // With text that is not a number, release cancels instead of committing.
        EXPECT_EQ(names.back(), QStringLiteral("drag_cancelled")) << c.part;
        EXPECT_FALSE(names.contains(QStringLiteral("axis_drag_committed")) ||
                     names.contains(QStringLiteral("ring_drag_committed")))
            << c.part;
        EXPECT_FALSE(gizmo->is_dragging_axis() || gizmo->is_dragging_ring()) << c.part;
        // The frame is exactly the pre-drag one for the axis case and the ring case alike.
        EXPECT_EQ(gizmo->x_dir(), kX) << c.part;
        EXPECT_EQ(gizmo->y_dir(), kY) << c.part;
        EXPECT_EQ(gizmo->typed_text(), QString()) << c.part;
    }
}

TEST_F(RingDragTest, ATypedAngleTurnsTheFrameByExactlyThatAngle) {
    ASSERT_TRUE(gizmo->handle_press(press.x(), press.y()));
    gizmo->handle_drag(press.x(), press.y() - 10);
    // The typed −90 replaces the pointer's angle of about 8.7 degrees.
    gizmo->set_typed_text(QStringLiteral("-90"));
    EXPECT_EQ(recorder->events.back().name, QStringLiteral("ring_drag_updated"));
    EXPECT_EQ(recorder->events.back().numbers, (std::vector<double>{-90.0}));
    // −90 degrees about Z takes X to −Y.
    expect_near(gizmo->x_dir(), {0, -1, 0}, 1e-15, "x after -90 about Z");
    EXPECT_FALSE(gizmo->_rotation_arc_ais.IsNull()) << "the outline shows the typed turn";
    gizmo->handle_release();
    EXPECT_EQ(recorder->names().back(), QStringLiteral("ring_drag_committed"));
    expect_near(gizmo->x_dir(), {0, -1, 0}, 1e-15, "committed x");
    // The same turn takes Y to +X.
    expect_near(gizmo->y_dir(), {1, 0, 0}, 1e-15, "committed y");
}

// --- device pixel ratio ---

TEST_F(GyrellTest, PixelSizesAndRadiiAreLogicalPixelsAtAnyDeviceRatio) {
    look_from_top();
    // By default the ratio follows the view's widget.
    EXPECT_EQ(gizmo->device_pixel_ratio(), occ->devicePixelRatioF()) << "the ratio of the view's widget";
    // With no view and no widget there is nothing to follow, so the ratio is 1.
    Probe without_view(occ->context(), Handle(V3d_View)());
    EXPECT_EQ(without_view.device_pixel_ratio(), 1.0) << "no view, no parent widget, no ratio set";
    // The parent widget's ratio when the view's window belongs to no widget.
    Probe on_widget(occ->context(), Handle(V3d_View)(), occ.get());
    EXPECT_EQ(on_widget.device_pixel_ratio(), occ->devicePixelRatioF());

    for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        gizmo->set_device_pixel_ratio(ratio);
        EXPECT_EQ(gizmo->device_pixel_ratio(), ratio);
        gizmo->show({0, 0, 0}, kX, kY, kZ);
        // The arm length in view pixels is 110 times the ratio: at 1.5 that is 165 px, 82.5 world
        // units.
        EXPECT_NEAR(gizmo->_trihedron_len_world, Gyrell::TRIHEDRON_SCREEN_PX * ratio * kWorldPerPixel, 1e-9)
            << "110 logical pixels are 110 x ratio view pixels";

        // Beyond the X tip, away from the rings: 18 logical pixels still pick, a little more does not.
        const QPoint t = tip(kX);
        // The reach is rounded down to whole view pixels: 18 × 1.25 = 22.5 gives 22.
        const int reach = int(std::floor(Gyrell::TRIHEDRON_PICK_PX * ratio));
        EXPECT_EQ(gizmo->_pick_axis_screen(t.x() + reach, t.y()), std::optional<Vec3>(kX));
        EXPECT_EQ(gizmo->_pick_axis_screen(t.x() + reach + 1, t.y()), std::nullopt);

        // The ring about X seen edge-on from the top: its tangent points at the viewer, so the pointer turns
        // it by 0.5 degrees per logical pixel of horizontal motion.
        recorder->events.clear();
        // From the top, ring_yz is seen edge-on: its tangent at the Y end points along Z, straight
        // at the viewer, so its screen tangent has no length.
        const QPoint edge_on = ring_point(kY, kZ);
        ASSERT_TRUE(gizmo->handle_press(edge_on.x(), edge_on.y()));
        ASSERT_EQ(recorder->events.back().text, QStringLiteral("X"));
        // 20 logical pixels are 20 × ratio view pixels, which at the edge-on fallback rate gives
        // the same angle at every ratio.
        gizmo->handle_drag(edge_on.x() + int(std::lround(20 * ratio)), edge_on.y());
        EXPECT_NEAR(recorder->events.back().numbers[0], 20 * Gyrell::ROTATION_DEG_PER_PX, 1e-9);
        gizmo->cancel_drag();
    }
    // A ratio of 0 drops the override, and the gizmo follows the view's widget again.
    gizmo->set_device_pixel_ratio(0.0);
    EXPECT_EQ(gizmo->device_pixel_ratio(), occ->devicePixelRatioF()) << "0 follows the view's widget again";
}

// A gizmo a host builds on its own view, with no call about pixel ratios: CTest runs these at ratios 2 and 1.5.
class HiDpiHostGizmoTest : public GyrellTest {
protected:
    void SetUp() override {
        GyrellTest::SetUp();
        // The ratio under which the test runs, taken from the widget.
        ratio = occ->devicePixelRatioF();
        // When the scale factor is set in the environment, the widget's ratio must match it.
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
            ASSERT_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
        }
        look_from_top();
    }
    double ratio = 1.0;
};

TEST_F(HiDpiHostGizmoTest, TakesItsViewsRatioAndPicksAtItsLogicalSize) {
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    EXPECT_EQ(gizmo->device_pixel_ratio(), ratio);
    // The length uses the view's ratio with no call from the host.
    EXPECT_NEAR(gizmo->_trihedron_len_world, Gyrell::TRIHEDRON_SCREEN_PX * ratio * gizmo->_compute_view_scale(), 1e-9)
        << "110 logical pixels long";
    const QPoint o = px({0, 0, 0});
    const QPoint t = tip(kX);
    // The tip lies 110 × ratio view pixels to the right of the origin.
    EXPECT_NEAR(t.x() - o.x(), Gyrell::TRIHEDRON_SCREEN_PX * ratio, 1.0);
    const int reach = int(std::floor(Gyrell::TRIHEDRON_PICK_PX * ratio));
    EXPECT_EQ(gizmo->_pick_axis_screen(t.x() + reach, t.y()), std::optional<Vec3>(kX)) << "18 logical pixels pick";
    EXPECT_EQ(gizmo->_pick_axis_screen(t.x() + reach + 1, t.y()), std::nullopt);

    // A ratio set by the host replaces the view's on the next refresh.
    gizmo->set_device_pixel_ratio(3.0);
    gizmo->refresh();
    EXPECT_NEAR(gizmo->_trihedron_len_world, Gyrell::TRIHEDRON_SCREEN_PX * 3.0 * gizmo->_compute_view_scale(), 1e-9)
        << "a ratio set by the host overrides the view's";
}

TEST_F(HiDpiHostGizmoTest, RedrawsItselfWhenItsViewMovesToAnotherScreen) {
    gizmo->show({0, 0, 0}, kX, kY, kZ);
    const double before = gizmo->_trihedron_len_world;
    // The camera changes without a refresh: the arm keeps its stale world length until the screen change.
    occ->view()->Camera()->SetScale(occ->view()->Camera()->Scale() * 2.0);
    ASSERT_EQ(gizmo->_trihedron_len_world, before);
    // The widget's screen-change event makes the gizmo refresh, and the arm length doubles to
    // match the new scale.
    QEvent screen_change(QEvent::ScreenChangeInternal);
    QApplication::sendEvent(occ.get(), &screen_change);
    EXPECT_NEAR(gizmo->_trihedron_len_world, 2.0 * before, 1e-9);
}

}  // namespace
}  // namespace morvela

namespace morvela {
namespace {

// --- frames ---

TEST_F(GyrellTest, InAnImmediateLayerHoverAndRingStepsRedrawNoMainLayer) {
    // The fixture's view is a FramedView, which counts frames and full frames.
    const Handle(FramedView) view = Handle(FramedView)::DownCast(occ->view());
    ASSERT_FALSE(view.IsNull());
    // Processes pending events before and after the step, so that only frames caused by the step
    // are counted. It returns frames and full frames.
    const auto turn = [&](const std::function<void()>& step) {
        QCoreApplication::processEvents();
        const FrameCounts before = view->frame_counts();
        step();
        QCoreApplication::processEvents();
        const FrameCounts after = view->frame_counts();
        return std::make_pair(after.frames - before.frames, after.full_frames - before.full_frames);
    };
    const struct {
        int layer;
        int full_frames;  // per step
    } cases[] = {{Graphic3d_ZLayerId_Top, 0}, {Graphic3d_ZLayerId_Topmost, 0}, {Graphic3d_ZLayerId_Default, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        gizmo->show({0, 0, 0}, kX, kY, kZ);
        // Set after show, because set_z_layer is not remembered across shows.
        gizmo->set_z_layer(c.layer);
        QCoreApplication::processEvents();
        const QPoint z_tip = tip(kZ);
        // Alternates between the Z tip and a pixel off the gizmo, so every hover changes the
        // highlight.
        for (const bool on : {true, false, true, false}) {
            const auto [frames, full] = turn([&] { gizmo->handle_hover(on ? z_tip.x() : 5, on ? z_tip.y() : 5); });
            EXPECT_EQ(frames, 1) << "a hover that changes the highlight";
            EXPECT_EQ(full, c.full_frames);
        }
        const QPoint p = ring_point(kX, kY);
        ASSERT_TRUE(gizmo->handle_press(p.x(), p.y()));
        for (int i = 1; i <= 3; ++i) {
            // Each step moves 8 px further diagonally, giving a new angle each time.
            const auto [frames, full] = turn([&] { gizmo->handle_drag(p.x() + 8 * i, p.y() + 8 * i); });
            EXPECT_EQ(frames, 1) << "ring step " << i;
            EXPECT_EQ(full, c.full_frames) << "ring step " << i;
        }
        gizmo->cancel_drag();
        gizmo->hide();
    }
}

}  // namespace
}  // namespace morvela
