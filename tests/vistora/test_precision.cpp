// Precise gizmo drags with real input: Ctrl snaps the distance or angle to the increments, digits typed during the
// drag set it exactly, in shape manipulation and both polyline modes, with the keys reaching the viewer through its
// host window; the values end up exactly in the signals and in what the host stores.
#include "vistora_fixture.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace morvela;
using namespace morvela::testing;

namespace {

constexpr double VIEW_WIDTH = 60.0;  // world units across the view: about 0.077 per pixel

// Which viewer state a case prepares before its drag: a shape gizmo on the box, drawing with the
// first vertex at the origin, or editing with vertex 1 selected.
enum class Mode { SHAPE, DRAWING, EDITING };
// Which gizmo part the drag grabs: the X arrow's tip, giving a distance along X, or the Z ring's
// midpoint, giving an angle about Z.
enum class Part { ARROW_X, RING_Z };

// Names the mode for SCOPED_TRACE, so a failing expectation shows which case it came from.
const char* mode_name(Mode mode) {
    switch (mode) {
        case Mode::SHAPE: return "shape";
        case Mode::DRAWING: return "polyline drawing";
        case Mode::EDITING: return "polyline editing";
    }
    return "";
}

//! The viewer in a host window whose line edit has the keyboard focus, on the standard host, with the host
//! applying every reported move and rotation to its geometry manager.
class PreciseMoveTest : public ::testing::Test {
protected:
    // The viewer shares its window with a line edit that takes the focus, so each drag begins with
    // the focus elsewhere and the press must pull it to the viewer.
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        line_edit_ = new QLineEdit(window_.get());
        layout->addWidget(line_edit_);
        widget_ = new VistoraProbe(window_.get());
        layout->addWidget(widget_);
        manager_ = std::make_unique<InMemoryGeometryManager>();
        connect_manager(manager_.get(), widget_);
        window_->resize(800, 660);
        window_->move(40, 40);
        window_->show();
        ASSERT_TRUE(wait_for_setup(*widget_));
        look_down_z(widget_->_view, VIEW_WIDTH);
        line_edit_->setFocus();

        // Acting as the host, a translation keeps the stored angles and re-shows the gizmo at the
        // new position; get_placement is dereferenced, so the id must be known to the manager.
        QObject::connect(widget_, &Vistora::shape_gizmo_translated, manager_.get(),
                         [this](const QString& id, double x, double y, double z) {
                             const Vec3 angles = manager_->get_placement(id)->second;
                             manager_->set_placement(id, Vec3{x, y, z}, angles);
                             widget_->show_shape_gizmo(id, x, y, z, angles.x, angles.y, angles.z);
                         });
        // A rotation likewise keeps the stored translation and re-shows the gizmo with the
        // reported angles.
        QObject::connect(widget_, &Vistora::shape_gizmo_rotated, manager_.get(),
                         [this](const QString& id, double rx, double ry, double rz) {
                             const Vec3 t = manager_->get_placement(id)->first;
                             manager_->set_placement(id, t, Vec3{rx, ry, rz});
                             widget_->show_shape_gizmo(id, t.x, t.y, t.z, rx, ry, rz);
                         });
    }
    // The window is reset first, destroying the viewer it owns while the manager the viewer is
    // connected to still exists.
    void TearDown() override {
        window_.reset();
        manager_.reset();
    }

public:
    // ---- Keys, delivered to the host window as the window system delivers them ---------------------------------
    void key_click(Qt::Key key) { QTest::keyClick(window_->windowHandle(), key); }
    // Keys go to the host's window handle, so Qt routes them to whichever widget has focus, as
    // with real keyboard input.
    void key_press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyPress(window_->windowHandle(), key, modifiers);
    }
    void key_release(Qt::Key key) { QTest::keyRelease(window_->windowHandle(), key); }
    // Handles digits, '.' and '-', the characters the cases type; each becomes one key click.
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            if (*c == '.')
                key_click(Qt::Key_Period);
            else if (*c == '-')
                key_click(Qt::Key_Minus);
            else
                key_click(Qt::Key(Qt::Key_0 + (*c - '0')));
        }
    }

protected:
    std::unique_ptr<QWidget> window_;
    QLineEdit* line_edit_ = nullptr;
    VistoraProbe* widget_ = nullptr;  // owned by window_
    std::unique_ptr<InMemoryGeometryManager> manager_;
};

//! What one drag does between its press and its release, on a running drag.
struct Drag {
    // The widget that receives the moves.
    QWidget* widget;
    // Where the button went down; every move is an offset from here.
    QPoint press;
    // Where the pointer is now; the release happens here.
    QPoint pointer;
    // The modifiers of the last move, which the release repeats so Ctrl stays held or released as
    // the case left it.
    Qt::KeyboardModifiers held = Qt::NoModifier;

    // The delta is measured from the press, not added up: move({37, 0}) after move({20, 0}) still
    // puts the pointer 37 pixels right of the press.
    void move(QPoint delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        pointer = press + delta;
        held = modifiers;
        move_with(widget, pointer, Qt::LeftButton, modifiers);
    }
};

// Each case pairs an input with its expected result; when pointer_pixels is set, committed only
// says that something is committed and its value is not compared.
struct Case {
    const char* what;
    Mode mode;
    Part part;
    // Runs between press and release, on the running drag.
    std::function<void(PreciseMoveTest&, Drag&)> input;
    std::optional<double> committed;  // distance along X or angle about Z; none: nothing committed
    std::optional<QString> readout;   // the last readout line while the drag runs, when the case types
    std::optional<std::pair<double, double>> increments = std::nullopt;  // the host's, else the defaults
    int pointer_pixels = 0;  // non-zero: the committed value is the pointer's, this many pixels through the view
};

TEST_F(PreciseMoveTest, SnappedAndTypedValuesEndUpExactlyInTheSignalsAndTheHostsModel) {
    const auto ctrl = Qt::ControlModifier;
    // Builds an input that only types text, for cases that need no pointer motion.
    const auto type = [](const char* text) {
        return [text](PreciseMoveTest& t, Drag&) { t.type(text); };
    };
    // With the default increments of 1 unit and 15 degrees, 37 px (about 2.85 units) snap to 3 and
    // 23 px up the ring (about 20 degrees) snap to 15; the host's 0.5 turns 33 px (about 2.54)
    // into 2.5, and its 10 degrees keep those 20 degrees at 20.
    const Case cases[] = {
        // The shape gizmo's arrow: 37 px are about 2.85 units.
        {"Ctrl held through the drag", Mode::SHAPE, Part::ARROW_X,
         [&](PreciseMoveTest&, Drag& d) { d.move({37, 2}, ctrl); }, 3.0, std::nullopt},
        {"Ctrl pressed mid-drag, without motion", Mode::SHAPE, Part::ARROW_X,
         [](PreciseMoveTest& t, Drag& d) {
             // The Ctrl press arrives as a key alone with no pointer motion, and it alone must
             // re-snap the value to 3.
             d.move({37, 0});
             t.key_press(Qt::Key_Control, Qt::ControlModifier);
         },
         3.0, std::nullopt},
        {"Ctrl released mid-drag: the unsnapped value, no jump", Mode::SHAPE, Part::ARROW_X,
         [&](PreciseMoveTest& t, Drag& d) {
             // Releasing Ctrl returns to the pointer's unsnapped value at 37 pixels, so the
             // expected value is computed from the pixels and 0.0 is a placeholder.
             d.move({37, 0}, ctrl);
             t.key_release(Qt::Key_Control);
         },
         0.0, std::nullopt, std::nullopt, 37},
        {"the host's increment", Mode::SHAPE, Part::ARROW_X,
         [&](PreciseMoveTest&, Drag& d) { d.move({33, 0}, ctrl); }, 2.5, std::nullopt, std::make_pair(0.5, 5.0)},
        {"a typed distance", Mode::SHAPE, Part::ARROW_X,
         [&](PreciseMoveTest& t, Drag& d) {
             d.move({37, 0});
             // The typed value replaces whatever the pointer gives, and the readout's last line
             // shows it as typed.
             t.type("-2.5");
         },
         -2.5, QStringLiteral("Typed: -2.5")},
        {"typed, edited with Backspace", Mode::SHAPE, Part::ARROW_X,
         [](PreciseMoveTest& t, Drag&) {
             // Backspace removes the typed 2, so "12" becomes "1" and then "15".
             t.type("12");
             t.key_click(Qt::Key_Backspace);
             t.type("5");
         },
         15.0, QStringLiteral("Typed: 15")},
        {"typed, then the pointer and Ctrl move on", Mode::SHAPE, Part::ARROW_X,
         [&](PreciseMoveTest& t, Drag& d) {
             // Once something is typed, later pointer moves and Ctrl don't change the value.
             t.type("0.125");
             d.move({50, 0}, ctrl);
         },
         0.125, QStringLiteral("Typed: 0.125")},
        {"typed and erased: the pointer's value again", Mode::SHAPE, Part::ARROW_X,
         [&](PreciseMoveTest& t, Drag& d) {
             // Erasing the only typed character falls back to the pointer's value at 20 pixels.
             d.move({20, 0});
             t.type("7");
             t.key_click(Qt::Key_Backspace);
         },
         0.0, std::nullopt, std::nullopt, 20},
        {"typed text that is not one number", Mode::SHAPE, Part::ARROW_X, type("1.2.3"), std::nullopt,
         QStringLiteral("Typed: 1.2.3 (not a number: release changes nothing)")},
        {"typed, then Escape", Mode::SHAPE, Part::ARROW_X,
         [](PreciseMoveTest& t, Drag&) {
             // Escape after typing abandons the drag: nothing is committed and the shape stays
             // where it was.
             t.type("5");
             t.key_click(Qt::Key_Escape);
         },
         std::nullopt, std::nullopt},
        // The ring about Z: 23 px up along its tangent are about 20 degrees.
        {"Ctrl snaps the angle", Mode::SHAPE, Part::RING_Z,
         [&](PreciseMoveTest&, Drag& d) { d.move({0, -23}, ctrl); }, 15.0, std::nullopt},
        {"the host's angle increment", Mode::SHAPE, Part::RING_Z,
         [&](PreciseMoveTest&, Drag& d) { d.move({0, -23}, ctrl); }, 20.0, std::nullopt, std::make_pair(1.0, 10.0)},
        {"a typed angle", Mode::SHAPE, Part::RING_Z, type("90"), 90.0, QStringLiteral("Typed: 90")},
        {"a lone minus", Mode::SHAPE, Part::RING_Z, type("-"), std::nullopt,
         QStringLiteral("Typed: - (not a number: release changes nothing)")},
        // The polyline gizmos.
        {"drawing: Ctrl held", Mode::DRAWING, Part::ARROW_X,
         [&](PreciseMoveTest&, Drag& d) { d.move({37, 0}, ctrl); }, 3.0, std::nullopt},
        {"drawing: a typed distance", Mode::DRAWING, Part::ARROW_X, type("4.25"), 4.25, QStringLiteral("Typed: 4.25")},
        {"drawing: not a number", Mode::DRAWING, Part::ARROW_X, type("-.-"), std::nullopt,
         QStringLiteral("Typed: -.- (not a number: release changes nothing)")},
        {"editing: Ctrl pressed mid-drag", Mode::EDITING, Part::ARROW_X,
         [](PreciseMoveTest& t, Drag& d) {
             // In edit mode the arrow moves the selected vertex; 37 pixels left with Ctrl snap to
             // −3, taking vertex (10, 0, 0) to (7, 0, 0).
             d.move({-37, 0});
             t.key_press(Qt::Key_Control, Qt::ControlModifier);
         },
         -3.0, std::nullopt},
        {"editing: a typed distance", Mode::EDITING, Part::ARROW_X, type("-3"), -3.0, QStringLiteral("Typed: -3")},
    };

    // Vertex 1 at (10, 0, 0) is the one the editing cases select and move; its neighbours must
    // come back unchanged.
    const QList<Vec3> edited{{0, -10, 0}, {10, 0, 0}, {10, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(mode_name(c.mode)) + ": " + c.what);
        // A fresh start for each case: the box at the origin, no mode, the default increments.
        manager_->clear();
        const QString box = c.mode == Mode::SHAPE ? *manager_->add_box(4, 4, 4, std::nullopt, "box") : QString();
        // Increments are reset for every case, so a host increment from one case doesn't carry
        // into the next.
        widget_->set_snap_increments(c.increments ? c.increments->first : Gyrell::DEFAULT_SNAP_TRANSLATION,
                                     c.increments ? c.increments->second : Gyrell::DEFAULT_SNAP_ROTATION_DEG);
        QSignalSpy translated(widget_, &Vistora::shape_gizmo_translated);
        QSignalSpy rotated(widget_, &Vistora::shape_gizmo_rotated);
        QSignalSpy drawn(widget_, &Vistora::polyline_drawing_completed);
        QSignalSpy edit_done(widget_, &Vistora::polyline_edit_completed);
        // The ring reports its angle while dragging; the last report is compared exactly against
        // the expected value.
        QSignalSpy ring_updates(widget_->_gizmo, &Gyrell::ring_drag_updated);

        Vec3 origin{0, 0, 0};
        if (c.mode == Mode::SHAPE) {
            widget_->show_shape_gizmo(box, 0, 0, 0, 0, 0, 0);
        } else if (c.mode == Mode::DRAWING) {
            widget_->set_polyline_drawing(true);
            // With no shape in the scene the click on the origin's pixel places the first vertex
            // at (0, 0, 0).
            click(widget_, Qt::LeftButton, widget_pixel_of(*widget_, origin));
            ASSERT_EQ(widget_->_polyline_points, QList<Vec3>{origin});
        } else {
            widget_->set_polyline_edit("pl", edited, true);
            origin = edited[1];
            // Clicking vertex 1 of the edited polyline selects it and puts the gizmo there.
            click(widget_, Qt::LeftButton, widget_pixel_of(*widget_, origin));
            ASSERT_EQ(widget_->_edit_selected_idx, 1);
        }
        // The focus returns to the line edit, so the check after the press shows the press itself
        // moved it to the viewer.
        line_edit_->setFocus();

        const QPoint press = c.part == Part::ARROW_X ? gizmo_tip(*widget_, origin, WX)
                                                     : gizmo_ring_mid(*widget_, origin, WX, WY);
        QTest::mousePress(widget_, Qt::LeftButton, Qt::NoModifier, press);
        // The press alone must start a drag of the intended part.
        ASSERT_TRUE(c.part == Part::ARROW_X ? widget_->_gizmo->is_dragging_axis() : widget_->_gizmo->is_dragging_ring());
        EXPECT_EQ(window_->focusWidget(), widget_) << "the drag's keys must reach the viewer";
        Drag drag{widget_, press, press};
        c.input(*this, drag);

        const QLabel* readout = c.part == Part::ARROW_X ? widget_->_preview_info_label : widget_->_rotation_label;
        if (c.readout) {
            EXPECT_TRUE(readout->isVisible());
            // Only the readout's last line is compared, where the typed value or its rejection
            // appears.
            EXPECT_EQ(readout->text().section(QLatin1Char('\n'), -1), *c.readout) << "the readout marks the typed value";
        }
        // The release uses the last pointer position and modifiers, so a case that held Ctrl
        // releases with Ctrl held.
        QTest::mouseRelease(widget_, Qt::LeftButton, drag.held, drag.pointer);
        // Ctrl is released whatever the case left, so no modifier leaks into the next case.
        key_release(Qt::Key_Control);  // whatever the case left held

        if (c.mode == Mode::SHAPE && c.part == Part::ARROW_X) {
            const Vec3 placed = manager_->get_placement(box)->first;
            if (!c.committed) {
                EXPECT_EQ(translated.count(), 0);
                EXPECT_EQ(placed, origin) << "the host's shape stays where it was";
                // With nothing committed the shape's presentation must carry no leftover
                // transformation from the drag.
                EXPECT_TRUE(widget_->get_shape_info(box)->ais_shape->LocalTransformation().Form() == gp_Identity);
            } else {
                ASSERT_EQ(translated.count(), 1);
                // Pointer-driven values depend on the projection and are compared within 1e-9;
                // snapped and typed values must arrive exactly.
                if (c.pointer_pixels)
                    EXPECT_NEAR(translated[0][1].toDouble(), c.pointer_pixels * world_per_pixel(widget_->_view), 1e-9);
                else
                    EXPECT_EQ(translated[0][1].toDouble(), *c.committed);
                EXPECT_EQ(translated[0][2].toDouble(), 0.0);
                EXPECT_EQ(translated[0][3].toDouble(), 0.0);
                // The host stored the signalled move unchanged, and only X moved.
                EXPECT_EQ(placed, (Vec3{translated[0][1].toDouble(), 0, 0})) << "the host stored exactly the move";
            }
        } else if (c.mode == Mode::SHAPE) {
            const Vec3 angles = manager_->get_placement(box)->second;
            if (!c.committed) {
                EXPECT_EQ(rotated.count(), 0);
                EXPECT_EQ(angles, (Vec3{0, 0, 0}));
                EXPECT_EQ(widget_->_gizmo->x_dir(), WX) << "the gizmo turned back";
            } else {
                ASSERT_EQ(rotated.count(), 1);
                ASSERT_FALSE(ring_updates.isEmpty());
                // The last ring update must carry the exact angle; the reported rotation and the
                // other two angles are compared within 1e-9.
                EXPECT_EQ(ring_updates.last()[1].toDouble(), *c.committed) << "the drag's own angle is exact";
                EXPECT_NEAR(rotated[0][3].toDouble(), *c.committed, 1e-9);
                EXPECT_NEAR(rotated[0][1].toDouble(), 0.0, 1e-9);
                EXPECT_NEAR(rotated[0][2].toDouble(), 0.0, 1e-9);
                EXPECT_EQ(angles, (Vec3{rotated[0][1].toDouble(), rotated[0][2].toDouble(),
                                        rotated[0][3].toDouble()}))
                    << "the host stored the reported angles";
            }
        } else {
            // The expected vertex is the starting one shifted along X by the committed distance,
            // or unchanged when nothing was committed; the double click that finishes lands 5
            // pixels in from the bottom-left corner.
            const Vec3 expected = c.committed ? Vec3{origin.x + *c.committed, origin.y, origin.z} : origin;
            // Finish the mode the way a user does; the host receives the vertices.
            double_click(widget_, QPoint(5, widget_->height() - 5));
            if (c.mode == Mode::DRAWING) {
                if (!c.committed) {
                    // Without a commit the drawing holds only the first vertex, so finishing emits
                    // nothing.
                    EXPECT_EQ(drawn.count(), 0) << "a single vertex is no polyline";
                } else {
                    ASSERT_EQ(drawn.count(), 1);
                    EXPECT_EQ(drawn[0][0].value<QList<Vec3>>(), (QList<Vec3>{origin, expected}));
                }
            } else {
                ASSERT_EQ(edit_done.count(), 1);
                // Editing reports the full list, with only vertex 1 replaced.
                EXPECT_EQ(edit_done[0][1].value<QList<Vec3>>(), (QList<Vec3>{edited[0], expected, edited[2]}));
            }
        }
        // Hiding the gizmo ends a shape case; the polyline modes must already have ended with the
        // double click.
        widget_->hide_shape_gizmo();
        EXPECT_FALSE(widget_->_polyline_drawing || widget_->_polyline_edit_mode);
    }
}

// The defaults are 1 unit and 15 degrees; after setting 0.5 and 5, each refused pair must leave
// those in place and log a warning.
TEST_F(PreciseMoveTest, TheHostsIncrementsAreRefusedUnlessPositiveAndFiniteWithAWarning) {
    EXPECT_EQ(widget_->get_snap_increments(), std::make_pair(1.0, 15.0)) << "the defaults";
    widget_->set_snap_increments(0.5, 5.0);
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, infinite and NaN values are tried on one side while the other side stays
    // valid, so both arguments are checked separately.
    const std::pair<double, double> refused[] = {{0.0, 5.0},  {0.5, 0.0},  {-2.0, 5.0},         {0.5, -90.0},
                                                 {inf, 5.0},  {0.5, inf},  {std::nan(""), 5.0}, {0.5, std::nan("")}};
    for (const auto& [translation, rotation] : refused) {
        // The capture is created per pair, so each refusal must log its own warning.
        VistoraLogCapture log;
        widget_->set_snap_increments(translation, rotation);
        EXPECT_EQ(widget_->get_snap_increments(), std::make_pair(0.5, 5.0)) << translation << ", " << rotation;
        EXPECT_TRUE(log.has(QtWarningMsg, QStringLiteral("set_snap_increments: refused")))
            << translation << ", " << rotation << ": a warning in the viewer's category";
    }
}

TEST_F(PreciseMoveTest, KeysKeepTheirMeaningOutsideADragAndBackspaceOnlyEditsATypedValue) {
    const QString box = *manager_->add_box(4, 4, 4, std::nullopt, "box");
    widget_->show_shape_gizmo(box, 0, 0, 0, 0, 0, 0);
    // With the gizmo shown but no drag, digits, '.', '-' and Ctrl are left unhandled.
    for (const int key : {int(Qt::Key_5), int(Qt::Key_Period), int(Qt::Key_Minus), int(Qt::Key_Control)})
        EXPECT_FALSE(send_key(widget_, key)) << key << " means nothing without a drag";
    widget_->hide_shape_gizmo();
    // Clearing the box leaves the plane under the origin's pixel for the first vertex.
    manager_->clear();  // the first vertex goes on the work plane

    // Drawing: Backspace during a drag edits the typed value and never undoes a vertex.
    widget_->set_polyline_drawing(true);
    click(widget_, Qt::LeftButton, widget_pixel_of(*widget_, Vec3{0, 0, 0}));
    const QPoint tip = gizmo_tip(*widget_, Vec3{0, 0, 0}, WX);
    QTest::mousePress(widget_, Qt::LeftButton, Qt::NoModifier, tip);
    ASSERT_TRUE(widget_->_gizmo->is_dragging_axis());
    // During the drag digit keys are handled and collect the typed value.
    EXPECT_TRUE(send_key(widget_, Qt::Key_5));
    EXPECT_TRUE(send_key(widget_, Qt::Key_Backspace)) << "Backspace takes the typed 5 back";
    EXPECT_EQ(widget_->_gizmo->typed_text(), QString());
    // With nothing typed, Backspace is unhandled during a drag rather than undoing the first
    // vertex, and R is unhandled too.
    EXPECT_FALSE(send_key(widget_, Qt::Key_Backspace)) << "with nothing typed it means nothing during a drag";
    EXPECT_FALSE(send_key(widget_, Qt::Key_R)) << "R means nothing during a drag";
    EXPECT_EQ(widget_->_polyline_points.size(), 1);
    // Typing 2 and releasing at the tip without motion commits exactly 2 units along X.
    EXPECT_TRUE(send_key(widget_, Qt::Key_2));
    QTest::mouseRelease(widget_, Qt::LeftButton, Qt::NoModifier, tip);
    ASSERT_EQ(widget_->_polyline_points.size(), 2);
    EXPECT_EQ(widget_->_polyline_points.last(), (Vec3{2, 0, 0}));

    // After the drag Backspace undoes the vertex again, and digits mean nothing.
    EXPECT_FALSE(send_key(widget_, Qt::Key_7));
    EXPECT_TRUE(send_key(widget_, Qt::Key_Backspace));
    EXPECT_EQ(widget_->_polyline_points.size(), 1);
    widget_->set_polyline_drawing(false);
}

}  // namespace
