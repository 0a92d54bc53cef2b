// The recording fakes and their call log: what widget tests rely on when they assert call orders.
#include <call_log.h>
#include <occ_view.h>
#include <recording_fakes.h>

#include <AIS_Shape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace morvela::testing {
namespace {

// Log lines as std::string, so that a failed comparison prints readable text.
std::vector<std::string> text(const QStringList& lines) {
    // Each QString line is converted in order, so a mismatch shows the differing entry as plain
    // text.
    std::vector<std::string> result;
    for (const QString& line : lines) result.push_back(line.toStdString());
    return result;
}

// Each call builds a new object around a unit box, giving a distinct identity for object numbering
// and lookups.
Handle(AIS_InteractiveObject) make_ais() { return new AIS_Shape(BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape()); }

TEST(CallLog, KeepsTheOrderOfCallsAcrossFakesSharingIt) {
    // Both fakes write to the same shared log, so their calls interleave in the order they were
    // made.
    auto log = std::make_shared<CallLog>();
    FakeViewService view(log);
    FakeSelectionService selection(log);

    // Four arguments are passed, yet the logged line has five: the fake records defaulted
    // parameters too, here a trailing empty optional shown as none.
    view.display_shape(small_test_shape(), "box", Rgb{1.0, 0.0, 0.0}, false);
    // A null view handle is logged as null.
    selection.move_to(10, 20, Handle(V3d_View)(), false);
    view.redraw();
    selection.set_mode(SelectionMode::EDGE);
    // The logged line ends in true, the defaulted second argument of erase_shape.
    view.erase_shape("box");

    EXPECT_EQ(text(log->lines()), text({
                                      "view.display_shape(shape, box, (1, 0, 0), false, none)",
                                      "selection.move_to(10, 20, null, false)",
                                      "view.redraw()",
                                      "selection.set_mode(SelectionMode::EDGE)",
                                      "view.erase_shape(box, true)",
                                  }));
    // names takes a prefix and returns only call names. lines takes a prefix and returns whole
    // lines, so selection.set_ selects set_mode alone.
    EXPECT_EQ(text(log->names("view.")), text({"view.display_shape", "view.redraw", "view.erase_shape"}));
    EXPECT_EQ(text(log->lines("selection.set_")), text({"selection.set_mode(SelectionMode::EDGE)"}));
    EXPECT_EQ(log->count("view.redraw"), 1);
    EXPECT_EQ(log->count("view."), 0) << "count matches whole names, not prefixes";
    // Five calls were made and all five are counted, whatever the fake.
    EXPECT_EQ(log->size(), 5);
}

TEST(CallLog, LastFindsTheLatestCallOfANameAndClearEmptiesTheLog) {
    auto log = std::make_shared<CallLog>();
    FakeViewService view(log);
    view.zoom(1.5);
    view.pan(3, -4);
    view.zoom(0.5);

    // zoom was called twice, and last returns the later call, whose only argument is 0.5.
    const std::optional<LoggedCall> last_zoom = log->last("view.zoom");
    ASSERT_TRUE(last_zoom.has_value());
    EXPECT_EQ(last_zoom->args, QStringList{"0.5"});
    EXPECT_EQ(last_zoom->line(), "view.zoom(0.5)");
    EXPECT_FALSE(log->last("view.rotate").has_value());

    const QList<LoggedCall> with_negative =
        log->entries_if([](const LoggedCall& call) { return call.args.join(',').contains('-'); });
    ASSERT_EQ(with_negative.size(), 1);
    EXPECT_EQ(with_negative.first().line(), "view.pan(3, -4)");

    // After clear, the log keeps recording, and later calls start a fresh list.
    log->clear();
    EXPECT_TRUE(log->empty());
    EXPECT_TRUE(log->lines().isEmpty());
    view.redraw();
    EXPECT_EQ(text(log->lines()), text({"view.redraw()"}));
}

// One rendering case: a label for the failure message, a deferred render so each call runs inside
// the checking loop, and the expected text.
struct TextCase {
    const char* what;
    std::function<QString()> render;
    QString expected;
};

TEST(LogText, RendersEachArgumentTypeStably) {
    // A shape captured by value into the lambdas that render shapes.
    const TopoDS_Shape vertex = small_test_shape();
    // Doubles print with six significant digits. 0.1 + 0.2 is 0.30000000000000004 and prints as
    // 0.3, 3.14159265 prints as 3.14159, and 1234567 needs seven digits, so it switches to
    // exponent form as 1.23457e+06.
    const QList<TextCase> cases{
        {"whole double", [] { return to_log_text(2.0); }, "2"},
        {"fraction", [] { return to_log_text(0.1 + 0.2); }, "0.3"},
        {"negative", [] { return to_log_text(-0.25); }, "-0.25"},
        {"six significant digits", [] { return to_log_text(3.14159265); }, "3.14159"},
        {"large", [] { return to_log_text(1234567.0); }, "1.23457e+06"},
        {"int", [] { return to_log_text(-7); }, "-7"},
        {"bool true", [] { return to_log_text(true); }, "true"},
        {"bool false", [] { return to_log_text(false); }, "false"},
        {"string ID", [] { return to_log_text(QString("shape_12")); }, "shape_12"},
        {"nullopt", [] { return to_log_text(std::optional<double>()); }, "none"},
        {"optional width", [] { return to_log_text(std::optional<double>(2.5)); }, "2.5"},
        {"optional colour",
         [] {
             // An engaged optional prints as its value with no wrapper, and an empty one prints as
             // none.
             return to_log_text(std::optional<Rgb>(Rgb{0.0, 0.5, 1.0}));
         },
         "(0, 0.5, 1)"},
        {"optional ID", [] { return to_log_text(std::optional<QString>("a")); }, "a"},
        {"Vec3",
         [] {
             return to_log_text(Vec3{1.0, 0.0, -2.5});
         },
         "(1, 0, -2.5)"},
        {"Rgb",
         [] {
             return to_log_text(Rgb{1.0, 0.0, 0.0});
         },
         "(1, 0, 0)"},
        {"UV",
         [] {
             return to_log_text(UV{0.5, -3.0});
         },
         "(0.5, -3)"},
        {"UV list",
         [] {
             // Lists are bracketed and comma separated, and an empty list prints as [].
             return to_log_text(QList<UV>{{0, 0}, {1, 2}});
         },
         "[(0, 0), (1, 2)]"},
        {"empty list", [] { return to_log_text(QList<UV>{}); }, "[]"},
        {"ID list",
         [] {
             return to_log_text(QStringList{"a", "b"});
         },
         "[a, b]"},
        {"axes pair",
         [] {
             // A pair prints as both members inside one more pair of parentheses.
             return to_log_text(std::pair<Vec3, Vec3>{{1, 0, 0}, {0, 1, 0}});
         },
         "((1, 0, 0), (0, 1, 0))"},
        {"selection mode", [] { return to_log_text(SelectionMode::SURFACE); }, "SelectionMode::SURFACE"},
        {"shape type", [] { return to_log_text(ShapeType::SKETCH_POLYLINE); }, "ShapeType::SKETCH_POLYLINE"},
        {"display mode", [] { return to_log_text(DisplayMode::WIREFRAME); }, "DisplayMode::WIREFRAME"},
        {"view direction", [] { return to_log_text(ViewDirection::ISOMETRIC); }, "ViewDirection::ISOMETRIC"},
        {"projection", [] { return to_log_text(ProjectionType::ORTHOGRAPHIC); }, "ProjectionType::ORTHOGRAPHIC"},
        {"drawing tool", [] { return to_log_text(DrawingTool::ARC); }, "DrawingTool::ARC"},
        {"gradient", [] { return to_log_text(Aspect_GradientFillMethod_Vertical); },
         "Aspect_GradientFillMethod_Vertical"},
        {"plane",
         [] {
             // A plane prints its first three values as the origin and its last three as the
             // normal.
             return to_log_text(PlaneProperties{1, 2, 3, 0, -1, 0});
         },
         "plane((1, 2, 3), (0, -1, 0))"},
        {"line",
         [] {
             return to_log_text(LineProperties{{0, 0}, {1, 1}});
         },
         "line((0, 0), (1, 1))"},
        {"arc",
         [] {
             return to_log_text(ArcProperties{{0, 0}, {1, 1}, {2, 0}});
         },
         "arc((0, 0), (1, 1), (2, 0))"},
        {"polyline",
         [] {
             // A polyline prints its points, then its two flags by name: closed, then filled.
             return to_log_text(SketchPolylineProperties{{{0, 0}, {1, 0}}, true, false});
         },
         "polyline([(0, 0), (1, 0)], closed true, filled false)"},
        {"rectangle",
         [] {
             return to_log_text(RectangleProperties{0.5, 1, 2, 3, true});
         },
         "rectangle(0.5, 1, 2, 3, filled true)"},
        {"circle",
         [] {
             return to_log_text(CircleProperties{1, 2, 0.75, false});
         },
         "circle(1, 2, 0.75, filled false)"},
        {"variant with a record",
         [] {
             // A variant prints the record it holds, with no marker for which alternative it is.
             return to_log_text(ShapeProperties{CircleProperties{0, 0, 1, true}});
         },
         "circle(0, 0, 1, filled true)"},
        {"empty variant", [] { return to_log_text(ShapeProperties{}); }, "no-properties"},
        {"shape", [vertex] { return to_log_text(vertex); }, "shape"},
        {"null shape", [] { return to_log_text(TopoDS_Shape()); }, "null-shape"},
        {"null handle", [] { return to_log_text(Handle(AIS_InteractiveObject)()); }, "null"},
        {"managed shape",
         [vertex] {
             // A managed shape prints its ID, type, shape, colour, properties and parent in that
             // order, each in its own format.
             return to_log_text(ManagedShape{"line_1", ShapeType::LINE, vertex, Rgb{0, 0, 1},
                                             LineProperties{{0, 0}, {2, 0}}, QString("sketch_1")});
         },
         "{line_1, ShapeType::LINE, shape, color (0, 0, 1), line((0, 0), (2, 0)), parent sketch_1}"},
    };
    // Each case renders inside its own EXPECT, so one wrong format reports its label and the
    // others still run.
    for (const TextCase& c : cases) EXPECT_EQ(c.render().toStdString(), c.expected.toStdString()) << c.what;
}

TEST(LogText, NumbersEachObjectOnceAndNeverReusesANumber) {
    // Resetting first makes the numbering start at 1 for this test, whatever earlier tests
    // numbered.
    reset_object_numbers();
    // Not const, so the handle can be nullified below to free the object.
    Handle(AIS_InteractiveObject) first = make_ais();
    const Handle(AIS_InteractiveObject) second = make_ais();

    // Numbers are given in first-rendered order: first becomes 1, second becomes 2.
    EXPECT_EQ(to_log_text(first), "obj#1");
    EXPECT_EQ(to_log_text(second), "obj#2");
    EXPECT_EQ(to_log_text(first), "obj#1") << "the same object keeps its number";
    EXPECT_EQ(to_log_text(Handle(Standard_Transient)(second)), "obj#2") << "whatever handle type refers to it";
    // A shape info prints the number of the object it holds.
    EXPECT_EQ(to_log_text(ShapeInfo{second}), "info(obj#2)");

    // A freed object's address may be handed out again; the numbering must still tell the objects apart.
    first.Nullify();
    // Eight fresh objects get numbers 3 to 10. Each is freed at the end of its statement, so
    // reused addresses among them must still get new numbers.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(to_log_text(make_ais()), QStringLiteral("obj#%1").arg(3 + i));

    reset_object_numbers();
    // After a reset, numbering restarts, and the surviving object gets 1 on its next rendering.
    EXPECT_EQ(to_log_text(second), "obj#1");
}

TEST(FakeViewService, AnswersWhatTheTestSet) {
    FakeViewService view;
    const TopoDS_Shape shown = small_test_shape();
    // By default display_shape answers with the ID it was given and stores the shape under that
    // ID.
    EXPECT_EQ(view.display_shape(shown, "a"), std::optional<QString>("a")) << "default: the given ID";
    EXPECT_TRUE(view.displayed_shapes.value("a").IsSame(shown));
    // Once set, the hook decides the answer: none for "bad", otherwise the ID with _shown
    // appended.
    view.display_shape_result = [](const TopoDS_Shape&, const QString& id) -> std::optional<QString> {
        if (id == "bad") return std::nullopt;
        return id + "_shown";
    };
    EXPECT_EQ(view.display_shape(TopoDS_Shape(), "bad"), std::nullopt);
    EXPECT_EQ(view.display_shape(small_test_shape(), "b"), std::optional<QString>("b_shown"));
    view.erase_shape("a");
    // The shape map is keyed by the ID passed in, not by the answer, so "bad" stays even though
    // its display failed, and "b" is stored rather than "b_shown".
    EXPECT_EQ(view.displayed_shapes.keys(), (QStringList{"b", "bad"}));

    const Handle(AIS_InteractiveObject) shape_ais = make_ais();
    const Handle(AIS_InteractiveObject) plane = make_ais();
    // The maps are filled directly. Shape infos and plane objects are kept apart: only s1 counts
    // as a shape.
    view.shape_infos.insert("s1", ShapeInfo{shape_ais});
    view.plane_ais.insert("p1", plane);
    EXPECT_EQ(view.get_shape_count(), 1);
    ASSERT_TRUE(view.get_shape_info("s1").has_value());
    EXPECT_EQ(view.get_shape_info("s1")->ais_shape, shape_ais);
    EXPECT_FALSE(view.get_shape_info("p1").has_value());
    EXPECT_EQ(view.get_all_shapes().keys(), QStringList{"s1"});
    EXPECT_EQ(view.get_plane_ais("p1"), plane);
    EXPECT_TRUE(view.get_plane_ais("s1").IsNull());
    // The reverse lookup searches both maps, so the plane's object answers p1. An unknown object
    // or a null handle answers none.
    EXPECT_EQ(view.get_shape_id_for_ais_shape(shape_ais), std::optional<QString>("s1"));
    EXPECT_EQ(view.get_shape_id_for_ais_shape(plane), std::optional<QString>("p1"));
    EXPECT_EQ(view.get_shape_id_for_ais_shape(make_ais()), std::nullopt);
    EXPECT_EQ(view.get_shape_id_for_ais_shape(Handle(AIS_InteractiveObject)()), std::nullopt);

    // A shape is visible until hidden. default_visible is the answer for IDs never set.
    EXPECT_TRUE(view.is_shape_visible("s1"));
    view.set_shape_visibility("s1", false);
    EXPECT_FALSE(view.is_shape_visible("s1"));
    view.default_visible = false;
    EXPECT_FALSE(view.is_shape_visible("other"));
    // Built without a context, the fake answers a null one.
    EXPECT_TRUE(view.get_context().IsNull());

    // Three display calls were made, for a, bad and b, including the one whose answer was none.
    EXPECT_EQ(view.log()->count("view.display_shape"), 3) << "queries and commands alike are logged";
    // The third logged argument, true, is a defaulted parameter.
    EXPECT_EQ(view.log()->last("view.set_shape_visibility")->line(), "view.set_shape_visibility(s1, false, true)");
}

TEST(FakeSelectionService, KeepsModeAndEnabledAndAnswersHoverAndSelection) {
    FakeSelectionService selection;
    FakeViewService view;
    // A new selection fake starts in volume mode.
    EXPECT_EQ(selection.get_mode(), SelectionMode::VOLUME);
    selection.set_mode(SelectionMode::VERTEX);
    EXPECT_EQ(selection.get_mode(), SelectionMode::VERTEX);
    selection.set_enabled(false);
    EXPECT_FALSE(selection.is_enabled());

    EXPECT_EQ(selection.get_hovered_shape_id(view), std::nullopt);
    // The fake keeps the address of the view service it was asked with, so a test can check which
    // one was passed.
    EXPECT_EQ(selection.hover_view_service, &view);
    selection.hovered_id = QString("s1");
    EXPECT_EQ(selection.get_hovered_shape_id(view), std::optional<QString>("s1"));
    // Once set, the hook answers from the last move_to position and takes precedence over
    // hovered_id. x 50 answers left, and x 150 answers none although hovered_id is still s1.
    selection.hover_at = [](int x, int) -> std::optional<QString> {
        if (x < 100) return QString("left");
        return std::nullopt;
    };
    selection.move_to(50, 0, Handle(V3d_View)());
    EXPECT_EQ(selection.get_hovered_shape_id(view), std::optional<QString>("left"));
    selection.move_to(150, 0, Handle(V3d_View)());
    EXPECT_EQ(selection.get_hovered_shape_id(view), std::nullopt);

    const Handle(AIS_InteractiveObject) picked = make_ais();
    selection.selected_shapes = {picked};
    selection.selected_subshapes = {small_test_shape()};
    // Selected objects and subshapes are returned as they were assigned.
    EXPECT_EQ(selection.get_selected_shapes(), QList<Handle(AIS_InteractiveObject)>{picked});
    ASSERT_EQ(selection.get_selected_subshapes().size(), 1);

    // The log is cleared so only the three calls below are compared.
    selection.log()->clear();
    selection.set_shape_selection_priority(picked, 7);
    selection.exclude_from_selection(picked);
    selection.get_hovered_shape_id(view);
    // Objects are rendered with to_log_text so the expected lines use the same numbers as the log,
    // and the view service argument appears as a fixed word.
    EXPECT_EQ(text(selection.log()->lines()),
              text({
                  "selection.set_shape_selection_priority(" + to_log_text(picked) + ", 7)",
                  "selection.exclude_from_selection(" + to_log_text(picked) + ")",
                  "selection.get_hovered_shape_id(view-service)",
              }));
}

TEST(FakeSketchService, AnswersWhatTheTestSetAndBuildsDisplayableShapesByDefault) {
    FakeSketchService sketch;
    const PlaneProperties plane{0, 0, 5, 0, 0, 1};
    // For a +z normal, the default up vector is +y.
    EXPECT_EQ(sketch.up_vector_for_normal(0, 0, 1), (Vec3{0, 1, 0}));
    sketch.local_axes = {Vec3{0, 1, 0}, Vec3{0, 0, 1}};
    EXPECT_EQ(sketch.plane_local_axes(plane).second, (Vec3{0, 0, 1}));

    // With neither a fixed result nor a function set, the screen-to-plane conversion answers none.
    EXPECT_EQ(sketch.screen_to_plane_coords(Handle(V3d_View)(), plane, 1, 2), std::nullopt);
    sketch.screen_to_plane_result = UV{3, 4};
    EXPECT_EQ(sketch.screen_to_plane_coords(Handle(V3d_View)(), plane, 1, 2), (std::optional<UV>(UV{3, 4})));
    // The function takes precedence over the fixed result: (30, 40) maps to (3, -4).
    sketch.screen_to_plane = [](int x, int y) { return std::optional<UV>(UV{x / 10.0, -y / 10.0}); };
    EXPECT_EQ(sketch.screen_to_plane_coords(Handle(V3d_View)(), plane, 30, 40), (std::optional<UV>(UV{3, -4})));

    // By default every creation returns a non-null shape that can be displayed.
    EXPECT_FALSE(sketch.create_line_on_plane(plane, {0, 0}, {1, 0}).IsNull());
    EXPECT_FALSE(sketch.create_arc_on_plane(plane, {0, 0}, {1, 1}, {2, 0}).IsNull());
    EXPECT_FALSE(sketch.create_polyline_on_plane(plane, {{0, 0}, {1, 0}}).IsNull());
    EXPECT_FALSE(sketch.create_rectangle_on_plane(plane, 0, 0, 1, 1).IsNull());
    EXPECT_FALSE(sketch.create_circle_on_plane(plane, 0, 0, 1).IsNull());
    // Setting a result replaces the default, here with a null shape.
    sketch.circle_result = TopoDS_Shape();
    EXPECT_TRUE(sketch.create_circle_on_plane(plane, 0, 0, 1, true).IsNull());

    // Two defaulted flags appear as false at the end of the logged polyline call.
    EXPECT_EQ(sketch.log()->last("sketch.create_polyline_on_plane")->line(),
              "sketch.create_polyline_on_plane(plane((0, 0, 5), (0, 0, 1)), [(0, 0), (1, 0)], false, false)");
    EXPECT_EQ(sketch.log()->last("sketch.create_circle_on_plane")->args.last(), "true");
    EXPECT_EQ(sketch.log()->last("sketch.screen_to_plane_coords")->line(),
              "sketch.screen_to_plane_coords(null, plane((0, 0, 5), (0, 0, 1)), 30, 40)");
}

// With no function set, snapping returns the point unchanged.
TEST(FakeSketchGridService, SnapsToWhatTheTestSetIdentityByDefault) {
    FakeSketchGridService grid;
    EXPECT_EQ(grid.snap_point(1.3, -2.7, 1.0), (UV{1.3, -2.7}));
    // With this function, (1.3, -2.7) at spacing 1 rounds to (1, -3).
    grid.snap = [](double u, double v, double spacing) {
        return UV{std::round(u / spacing) * spacing, std::round(v / spacing) * spacing};
    };
    EXPECT_EQ(grid.snap_point(1.3, -2.7, 1.0), (UV{1.0, -3.0}));
    EXPECT_FALSE(grid.create_minor_grid(PlaneProperties{}, 10.0).IsNull());
    // A null result makes the major grid creation answer a null shape.
    grid.major_grid_result = TopoDS_Shape();
    EXPECT_TRUE(grid.create_major_grid(PlaneProperties{}, 10.0).IsNull());
    // The logged lines show the defaulted arguments: a trailing 500 on both calls, and a 5 before
    // it on the major grid.
    EXPECT_EQ(text(grid.log()->lines("grid.create")),
              text({"grid.create_minor_grid(plane((0, 0, 0), (0, 0, 1)), 10, 500)",
                    "grid.create_major_grid(plane((0, 0, 0), (0, 0, 1)), 10, 5, 500)"}));
}

TEST(FakeSketchManager, GeneratesIdsFailsOnRequestAndEmitsThroughItsHelpers) {
    FakeSketchManager manager;
    // Generated IDs are kind-N with one counter across kinds: the line gets 1 and the circle 2.
    EXPECT_EQ(manager.create_line({0, 0}, {1, 0}), std::optional<QString>("line-1"));
    EXPECT_EQ(manager.create_circle(0, 0, 2), std::optional<QString>("circle-2"));
    // The hook decides every later creation: none for arc, my- followed by the kind otherwise.
    manager.create_result = [](const QString& kind) -> std::optional<QString> {
        if (kind == "arc") return std::nullopt;
        return "my-" + kind;
    };
    // A failed creation is still logged, as the arc line below shows.
    EXPECT_EQ(manager.create_arc({0, 0}, {1, 1}, {2, 0}), std::nullopt);
    EXPECT_EQ(manager.create_sketch_polyline({{0, 0}, {1, 1}}, true), std::optional<QString>("my-polyline"));
    EXPECT_EQ(manager.create_rectangle(1, 2, 3, 4), std::optional<QString>("my-rectangle"));
    EXPECT_TRUE(manager.update_shape("x", LineProperties{}));
    // update_shape answers true until update_result is set to false.
    manager.update_result = false;
    EXPECT_FALSE(manager.update_shape("x", LineProperties{}));
    // The logged polyline carries a defaulted false, and the empty line properties print as two
    // zero points.
    EXPECT_EQ(
        text(manager.log()->lines()),
        text({"manager.create_line((0, 0), (1, 0))", "manager.create_circle(0, 0, 2)",
              "manager.create_arc((0, 0), (1, 1), (2, 0))",
              "manager.create_sketch_polyline([(0, 0), (1, 1)], true, false)", "manager.create_rectangle(1, 2, 3, 4)",
              "manager.update_shape(x, line((0, 0), (0, 0)))", "manager.update_shape(x, line((0, 0), (0, 0)))"}));

    QSignalSpy created(&manager, &SketchManager::shape_created);
    QSignalSpy removed(&manager, &SketchManager::shape_removed);
    QSignalSpy cleared(&manager, &SketchManager::all_cleared);
    // No colour and an empty parent, which is enough for the store-and-emit helpers.
    ManagedShape line{"line-1", ShapeType::LINE, small_test_shape(), std::nullopt, LineProperties{{0, 0}, {1, 0}}, {}};
    // emit_created stores the shape and emits its ID as the signal's first argument.
    manager.emit_created(line);
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(created.at(0).at(0).toString(), "line-1");
    ASSERT_TRUE(manager.get_shape("line-1").has_value());
    EXPECT_EQ(manager.get_shape("line-1")->properties, line.properties);
    // emit_removed emits the removal and drops the stored shape.
    manager.emit_removed("line-1");
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(manager.get_shape("line-1").has_value());
    manager.emit_created(line);
    // emit_cleared emits once and empties the stored shapes, including the line re-created just
    // before.
    manager.emit_cleared();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(manager.shapes.isEmpty());
}

TEST(FakeGeometryManager, KeepsCreationOrderThroughItsHelpersAndOnlyLogsRemovals) {
    FakeGeometryManager geometry;
    QSignalSpy updated(&geometry, &GeometryManager::shape_updated);
    // Creation order is kept: b stays before a.
    geometry.emit_created(ManagedShape{"b", ShapeType::BOX, small_test_shape(), {}, {}, {}});
    geometry.emit_created(ManagedShape{"a", ShapeType::SPHERE, small_test_shape(), {}, {}, {}});
    // Updating b replaces its record, including the new colour, without moving it, and emits one
    // update.
    geometry.emit_updated(ManagedShape{"b", ShapeType::BOX, small_test_shape(), Rgb{1, 0, 0}, {}, {}});
    EXPECT_EQ(geometry.shape_ids(), (QStringList{"b", "a"}));
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(geometry.get_shape("b")->color, (std::optional<Rgb>(Rgb{1, 0, 0})));

    // remove_shape answers true for a known ID and false for an unknown one, leaving the shapes as
    // they were.
    EXPECT_TRUE(geometry.remove_shape("a"));
    EXPECT_FALSE(geometry.remove_shape("zz"));
    EXPECT_EQ(geometry.shape_ids(), (QStringList{"b", "a"})) << "remove_shape answers but does not change state";
    // Only the emit helper actually removes a shape.
    geometry.emit_removed("b");
    EXPECT_EQ(geometry.shape_ids(), QStringList{"a"});
    // The emit helpers leave no log entries. The log holds only the shape_ids, get_shape and
    // remove_shape calls, in call order.
    EXPECT_EQ(text(geometry.log()->names()),
              text({"geometry.shape_ids", "geometry.get_shape", "geometry.remove_shape", "geometry.remove_shape",
                    "geometry.shape_ids", "geometry.shape_ids"}));
}

TEST(RecordingHost, FactoriesCreateFakesOnTheSharedLog) {
    OccView occ;
    RecordingHost host;
    int sketch_setups = 0;
    // Each hook runs on a fake as it is built, before the factory returns it to the caller.
    host.on_selection_created([](FakeSelectionService& selection) { selection.mode = SelectionMode::SURFACE; });
    host.on_sketch_created([&sketch_setups](FakeSketchService&) { ++sketch_setups; });
    const HostServices services = host.services();
    ASSERT_TRUE(services.view_service && services.selection_service && services.sketch_service &&
                services.sketch_grid_service);

    // Each factory call builds a new fake, hands ownership to the caller and logs the call on the
    // host.
    std::unique_ptr<ViewService> view = services.view_service(occ.view(), occ.viewer(), occ.context());
    std::unique_ptr<SelectionService> selection = services.selection_service(occ.context());
    std::unique_ptr<SketchService> sketch = services.sketch_service();
    std::unique_ptr<SketchGridService> grid = services.sketch_grid_service(sketch.get());

    // The host keeps non-owning pointers to the fakes it handed out.
    ASSERT_EQ(host.view(), view.get());
    ASSERT_EQ(host.selection(), selection.get());
    ASSERT_EQ(host.sketch(), sketch.get());
    ASSERT_EQ(host.grid(), grid.get());
    // Reading the view and context fields directly leaves no log entry; only the two method calls
    // here are logged.
    EXPECT_EQ(view->get_context(), occ.context()) << "the view fake answers the context it was built with";
    EXPECT_EQ(host.view()->view, occ.view());
    EXPECT_EQ(host.selection()->context, occ.context());
    EXPECT_EQ(selection->get_mode(), SelectionMode::SURFACE) << "the set-up hook ran before the widget got the fake";
    EXPECT_EQ(sketch_setups, 1);
    EXPECT_EQ(host.grid()->sketch_service, sketch.get());

    view->redraw();
    selection->clear();
    grid->snap_point(1, 2, 0.5);
    // The context is rendered through to_log_text so its object number matches the one in the log.
    const QString context = to_log_text(occ.context());
    EXPECT_EQ(text(host.log()->lines()), text({
                                             "host.view_service(" + to_log_text(occ.view()) + ", " +
                                                 to_log_text(occ.viewer()) + ", " + context + ")",
                                             "host.selection_service(" + context + ")",
                                             "host.sketch_service()",
                                             "host.sketch_grid_service(sketch-service)",
                                             "view.get_context()",
                                             "selection.get_mode()",
                                             "view.redraw()",
                                             "selection.clear()",
                                             "grid.snap_point(1, 2, 0.5)",
                                         }));

    // Destroying the selection fake clears the host's pointer to it, while the view fake's pointer
    // is left in place.
    selection.reset();
    EXPECT_EQ(host.selection(), nullptr) << "the pointer must not dangle once the owner destroyed the fake";
    EXPECT_NE(host.view(), nullptr);
}

TEST(RecordingHost, EmptyFactoryMembersLeaveThoseServicesAbsent) {
    // A default HostServices has every factory empty.
    EXPECT_FALSE(HostServices{}.view_service || HostServices{}.selection_service || HostServices{}.sketch_service ||
                 HostServices{}.sketch_grid_service);

    RecordingHost host;
    HostServices services = host.services();
    // Emptying two factories in a copy leaves the host with no fakes of those kinds. The remaining
    // factories still work, even with null arguments.
    services.sketch_service = nullptr;
    services.view_service = nullptr;
    const std::unique_ptr<SketchGridService> grid = services.sketch_grid_service(nullptr);
    const std::unique_ptr<SelectionService> selection = services.selection_service(Handle(AIS_InteractiveContext)());

    EXPECT_EQ(host.sketch(), nullptr);
    EXPECT_EQ(host.view(), nullptr);
    EXPECT_EQ(host.grid()->sketch_service, nullptr);
    // Only the two factories actually called are logged, each null argument as null.
    EXPECT_EQ(text(host.log()->lines()), text({"host.sketch_grid_service(null)", "host.selection_service(null)"}));
}

TEST(RecordingHost, CopiesShareTheFakesOfOneLog) {
    RecordingHost host;
    const RecordingHost copy = host;
    // A fake built through the copy's factory is visible from the original, and both use one log.
    const std::unique_ptr<SketchService> sketch = copy.services().sketch_service();
    EXPECT_EQ(host.sketch(), sketch.get());
    EXPECT_EQ(host.log(), copy.log());
    EXPECT_EQ(host.sketch()->log(), host.log());
}

}  // namespace
}  // namespace morvela::testing
