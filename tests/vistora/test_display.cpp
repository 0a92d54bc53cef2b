// The display bridge: forwarding to the view service, the fallbacks without services, the four geometry-manager
// handlers with re-activation and pick priorities, and what the standard host then shows and picks.
#include "vistora_fixture.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <host/standard/framed_view.h>

#include <Image_AlienPixMap.hxx>

using namespace morvela;
using namespace morvela::testing;

namespace {

// Builds the record the manager's signals carry, so tests can feed the widget's handlers directly.
// With the defaults, the shape is small and non-null, there are no properties and no colour, and
// the colour then shows as "none" in the logged display call.
ManagedShape managed(const QString& id, ShapeType type, const TopoDS_Shape& shape = small_test_shape(),
                     ShapeProperties properties = std::monostate{}, std::optional<Rgb> color = std::nullopt) {
    ManagedShape ms;
    ms.shape_id = id;
    ms.shape_type = type;
    ms.shape = shape;
    ms.color = color;
    ms.properties = properties;
    return ms;
}

// Plane properties as origin (1, 2, 3) followed by normal (0, 0, 1); the logged
// "view.display_plane(pl, (1, 2, 3), (0, 0, 1))" shows the handler passes them in that order.
const PlaneProperties XY_PLANE{1, 2, 3, 0, 0, 1};

// One forwarding case: a call made on the widget, and the exact view and selection log lines it
// must produce, in order.
struct ForwardCase {
    const char* name;
    std::function<void(Vistora&)> call;
    QStringList expected;
};

}  // namespace

TEST_F(FakeVistoraTest, OperationsForwardToTheViewServiceInOrder) {
    // Default arguments show up in the log: display_shape gets no colour and true,
    // set_projection_type gets PERSPECTIVE, set_display_mode gets SHADED, and the gradient gets
    // the vertical method. erase_shape also erases a plane under the same id before redrawing.
    // fit_all resizes planes to the new view. Showing a shape re-applies the selection mode it
    // reads, but hiding one does not.
    const ForwardCase cases[] = {
        {"display_shape", [](Vistora& w) { w.display_shape(small_test_shape(), "a", Rgb{1, 0, 0}, false); },
         {"view.display_shape(shape, a, (1, 0, 0), false, none)"}},
        {"display_shape defaults", [](Vistora& w) { w.display_shape(small_test_shape(), "a"); },
         {"view.display_shape(shape, a, none, true, none)"}},
        {"erase_all", [](Vistora& w) { w.erase_all(); }, {"view.erase_all()"}},
        {"erase_shape", [](Vistora& w) { w.erase_shape("p"); },
         {"view.erase_shape(p, false)", "view.erase_plane(p, false)", "view.redraw()"}},
        {"fit_all", [](Vistora& w) { w.fit_all(); },
         {"view.fit_all()", "view.update_plane_display_sizes()", "view.redraw()"}},
        {"update_display", [](Vistora& w) { w.update_display(); }, {"view.redraw()"}},
        {"set_projection", [](Vistora& w) { w.set_projection(ViewDirection::TOP); },
         {"view.set_projection(ViewDirection::TOP)"}},
        {"set_projection_type default", [](Vistora& w) { w.set_projection_type(); },
         {"view.set_projection_type(ProjectionType::PERSPECTIVE)", "view.redraw()"}},
        {"set_projection_type", [](Vistora& w) { w.set_projection_type(ProjectionType::ORTHOGRAPHIC); },
         {"view.set_projection_type(ProjectionType::ORTHOGRAPHIC)", "view.redraw()"}},
        {"set_display_mode default", [](Vistora& w) { w.set_display_mode(); },
         {"view.set_display_mode(DisplayMode::SHADED)", "view.redraw()"}},
        {"set_background_color", [](Vistora& w) { w.set_background_color(Rgb{1, 1, 1}); },
         {"view.set_background_color((1, 1, 1))"}},
        {"set_background_gradient default", [](Vistora& w) { w.set_background_gradient({1, 0, 0}, {0, 0, 1}); },
         {"view.set_background_gradient((1, 0, 0), (0, 0, 1), Aspect_GradientFillMethod_Vertical)"}},
        {"set_background_gradient",
         [](Vistora& w) { w.set_background_gradient({1, 0, 0}, {0, 0, 1}, Aspect_GradientFillMethod_Horizontal); },
         {"view.set_background_gradient((1, 0, 0), (0, 0, 1), Aspect_GradientFillMethod_Horizontal)"}},
        {"set_global_transparency", [](Vistora& w) { w.set_global_transparency(0.4); },
         {"view.set_global_transparency(0.4, true)"}},
        {"set_shape_visibility", [](Vistora& w) { w.set_shape_visibility("a", false); },
         {"view.set_shape_visibility(a, false, true)", "view.redraw()"}},
        {"set_shape_visibility shown", [](Vistora& w) { w.set_shape_visibility("a", true); },
         {"view.set_shape_visibility(a, true, true)", "selection.get_mode()",
          "selection.set_mode(SelectionMode::VOLUME)", "view.redraw()"}},
    };
    // Each case starts from an empty log, so its expected lines cover only its own call;
    // SCOPED_TRACE names the case that fails.
    for (const ForwardCase& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        c.call(*widget_);
        EXPECT_EQ(log->lines(), c.expected);
    }
}

// The fake view's tables are the only source of these answers, so each query's result can be
// checked against what was inserted.
TEST_F(FakeVistoraTest, QueriesReturnTheViewServicesAnswers) {
    const Handle(AIS_InteractiveObject) object = new AIS_Shape(small_test_shape());
    host.view()->shape_infos.insert("a", ShapeInfo{object});
    host.view()->visibility.insert("a", false);

    EXPECT_EQ(widget_->get_shape_count(), 1);
    ASSERT_TRUE(widget_->get_shape_info("a").has_value());
    EXPECT_EQ(widget_->get_shape_info("a")->ais_shape, object);
    EXPECT_FALSE(widget_->get_shape_info("b").has_value());
    EXPECT_EQ(widget_->get_all_shapes().keys(), QStringList{"a"});
    // "a" is marked hidden in the fake's visibility table. "b" is not in it, and the service
    // reports it as visible.
    EXPECT_FALSE(widget_->is_shape_visible("a"));
    EXPECT_TRUE(widget_->is_shape_visible("b"));

    // Making the fake's display return no id checks that display_shape hands the empty result back
    // rather than inventing one.
    host.view()->display_shape_result = [](const TopoDS_Shape&, const QString&) { return std::nullopt; };
    EXPECT_FALSE(widget_->display_shape(small_test_shape(), "c").has_value()) << "the service's failure is passed on";
}

// The view service is removed from the bundle after building it from the recording host, so the
// selection service is still present.
TEST(VistoraDisplay, WithoutAViewServiceEveryOperationIsANoOpWithItsFallback) {
    auto log = std::make_shared<CallLog>();
    RecordingHost host(log);
    HostServices services = host.services();
    services.view_service = nullptr;
    // Captures Qt log output, so the test can assert that the missing service produces no
    // messages.
    VistoraLogCapture capture;
    VistoraProbe widget(nullptr, services);
    // Cleared after constructing the widget, so anything logged during construction does not count
    // against the expected lines below.
    log->clear();

    EXPECT_FALSE(widget.display_shape(small_test_shape(), "a").has_value());
    widget.erase_all();
    widget.erase_shape("a");
    widget.fit_all();
    widget.update_display();
    widget.set_projection(ViewDirection::FRONT);
    widget.set_projection_type(ProjectionType::ORTHOGRAPHIC);
    widget.set_display_mode(DisplayMode::WIREFRAME);
    widget.set_background_color({0, 0, 0});
    widget.set_background_gradient({0, 0, 0}, {1, 1, 1});
    widget.set_global_transparency(0.5);
    EXPECT_TRUE(widget.get_all_shapes().isEmpty());
    EXPECT_FALSE(widget.get_shape_info("a").has_value());
    widget.set_shape_visibility("a", true);
    // Without a service, visibility falls back to false, not to the service's answer for unknown
    // ids.
    EXPECT_FALSE(widget.is_shape_visible("a"));
    EXPECT_EQ(widget.get_shape_count(), 0);
    // Both the priority step and the update handler must tolerate a missing view. Only the
    // update's selection re-activation reaches the log.
    widget._apply_shape_priority("a", ShapeType::BOX);
    widget.on_shape_updated("a", managed("a", ShapeType::BOX));
    EXPECT_TRUE(capture.messages().isEmpty()) << "a missing service is not reported";
    // The handlers still re-activate selection through the selection service that exists.
    EXPECT_EQ(log->lines(), (QStringList{"selection.get_mode()", "selection.set_mode(SelectionMode::VOLUME)"}));
}

TEST_F(FakeVistoraTest, CreatedShapesAreDisplayedReactivatedAndPrioritised) {
    const Handle(AIS_InteractiveObject) box = new AIS_Shape(small_test_shape());
    const Handle(AIS_InteractiveObject) plane = new AIS_Shape(small_test_shape());
    host.view()->shape_infos.insert("box", ShapeInfo{box});
    host.view()->plane_ais.insert("pl", plane);
    // EDGE is not the mode seen elsewhere in these tests, so the expected set_mode(EDGE) proves
    // the handler re-applies the mode it just read.
    host.selection()->mode = SelectionMode::EDGE;

    log->clear();
    manager_->emit_created(managed("box", ShapeType::BOX, small_test_shape(), std::monostate{}, Rgb{0, 1, 0}));
    // The "view." filter keeps only view lines, and just the first one is checked: the display
    // call with the record's colour.
    EXPECT_EQ(log->lines("view.").mid(0, 1), QStringList{"view.display_shape(shape, box, (0, 1, 0), true, none)"});
    // From the mode read onward, the order is re-activate, then look up the displayed object, then
    // give it priority 5.
    EXPECT_EQ(log->lines().mid(log->lines().indexOf("selection.get_mode()")),
              (QStringList{"selection.get_mode()", "selection.set_mode(SelectionMode::EDGE)",
                           "view.get_shape_info(box)",
                           "selection.set_shape_selection_priority(" + to_log_text(box) + ", 5)"}));

    log->clear();
    // A plane record is displayed from its properties even though its shape is null. Its object
    // comes from the plane table and gets priority 0, which ranks it below the box's 5 in picks.
    manager_->emit_created(managed("pl", ShapeType::PLANE, TopoDS_Shape(), XY_PLANE));
    EXPECT_EQ(log->lines(), (QStringList{"view.display_plane(pl, (1, 2, 3), (0, 0, 1))", "selection.get_mode()",
                                         "selection.set_mode(SelectionMode::EDGE)", "view.get_plane_ais(pl)",
                                         "selection.set_shape_selection_priority(" + to_log_text(plane) + ", 0)"}));
}

TEST_F(FakeVistoraTest, ShapesWithoutGeometryOrPlaneRecordDisplayNothingButStillReactivate) {
    struct Case {
        const char* name;
        ManagedShape shape;
        QStringList expected;
    };
    // In both cases the fake has no object under the id, so the lookup logs but no priority call
    // follows. The null shape and the plane without PlaneProperties produce no display call.
    const Case cases[] = {
        {"null shape", managed("n", ShapeType::LINE, TopoDS_Shape()),
         {"selection.get_mode()", "selection.set_mode(SelectionMode::VOLUME)", "view.get_shape_info(n)"}},
        {"plane without plane record", managed("q", ShapeType::PLANE, small_test_shape(), LineProperties{}),
         {"selection.get_mode()", "selection.set_mode(SelectionMode::VOLUME)", "view.get_plane_ais(q)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        widget_->on_shape_created(c.shape.shape_id, c.shape);
        EXPECT_EQ(log->lines(), c.expected);
    }
}

TEST_F(FakeVistoraTest, UpdatesEraseAndRedisplayUnderTheSameId) {
    const Handle(AIS_InteractiveObject) box = new AIS_Shape(small_test_shape());
    host.view()->shape_infos.insert("box", ShapeInfo{box});
    const QString priority5 = "selection.set_shape_selection_priority(" + to_log_text(box) + ", 5)";

    log->clear();
    manager_->emit_updated(managed("box", ShapeType::BOX));
    // An update erases through erase_shape, which also logs the plane erase and a redraw, before
    // displaying again under the same id.
    EXPECT_EQ(log->lines(), (QStringList{"view.erase_shape(box, false)", "view.erase_plane(box, false)",
                                         "view.redraw()", "view.display_shape(shape, box, none, true, none)",
                                         "selection.get_mode()", "selection.set_mode(SelectionMode::VOLUME)",
                                         "view.get_shape_info(box)", priority5}));

    log->clear();
    // With null geometry nothing is redisplayed. The fake still holds "box" in its info table, so
    // the priority is set again.
    manager_->emit_updated(managed("box", ShapeType::BOX, TopoDS_Shape()));
    EXPECT_EQ(log->lines(), (QStringList{"view.erase_shape(box, false)", "view.erase_plane(box, false)",
                                         "view.redraw()", "selection.get_mode()",
                                         "selection.set_mode(SelectionMode::VOLUME)", "view.get_shape_info(box)",
                                         priority5}))
        << "a shape without geometry is only erased";

    log->clear();
    // A plane update erases only the plane before redrawing it. The fake has no plane object for
    // "pl", so no priority line follows.
    manager_->emit_updated(managed("pl", ShapeType::PLANE, TopoDS_Shape(), XY_PLANE));
    EXPECT_EQ(log->lines(), (QStringList{"view.erase_plane(pl, false)", "view.display_plane(pl, (1, 2, 3), (0, 0, 1))",
                                         "selection.get_mode()", "selection.set_mode(SelectionMode::VOLUME)",
                                         "view.get_plane_ais(pl)"}));
}

TEST_F(FakeVistoraTest, AFailedRedisplayAfterAnUpdateIsAWarningAndSelectionStillRuns) {
    // The fake fails every display, so the update's redisplay step fails while its erase step has
    // already run.
    host.view()->display_shape_result = [](const TopoDS_Shape&, const QString&) { return std::nullopt; };
    VistoraLogCapture capture;
    log->clear();
    manager_->emit_updated(managed("box", ShapeType::BOX));
    const std::optional<QString> warning = capture.find(QtWarningMsg, "ViewService failed to redisplay shape");
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(*warning, QStringLiteral("ViewService failed to redisplay shape box after update"));
    // A failed redisplay still re-activates selection once and looks up the object once.
    EXPECT_EQ(log->count("selection.set_mode"), 1);
    EXPECT_EQ(log->count("view.get_shape_info"), 1);
}

TEST_F(FakeVistoraTest, AThrowingServiceInAHandlerIsLoggedAndDoesNotEscape) {
    // The exception must be caught inside on_shape_created. The warning carries the handler's name
    // and the exception's text.
    host.view()->display_shape_result = [](const TopoDS_Shape&, const QString&) -> std::optional<QString> {
        throw std::runtime_error("display backend gone");
    };
    VistoraLogCapture capture;
    manager_->emit_created(managed("box", ShapeType::BOX));
    const std::optional<QString> warning = capture.find(QtWarningMsg, "Vistora::on_shape_created: ");
    ASSERT_TRUE(warning.has_value());
    EXPECT_TRUE(warning->contains("display backend gone"));
}

TEST_F(FakeVistoraTest, RemovingTheManipulatedShapeHidesTheGizmoAndClearingHidesItToo) {
    widget_->show_shape_gizmo("box", 1, 2, 3, 0, 0, 0);
    ASSERT_TRUE(widget_->_gizmo->is_visible());

    log->clear();
    // Removing some other id must leave both the gizmo and its target id untouched.
    manager_->emit_removed("other");
    EXPECT_TRUE(widget_->_gizmo->is_visible()) << "another shape's removal leaves the gizmo";
    EXPECT_EQ(widget_->_shape_gizmo_id, QStringLiteral("box"));

    manager_->emit_removed("box");
    EXPECT_FALSE(widget_->_gizmo->is_visible());
    EXPECT_FALSE(widget_->_shape_gizmo_id.has_value());
    // Only the lines from the fourth one onward are compared; they are the same erase sequence
    // that erase_shape logs.
    EXPECT_EQ(log->lines().mid(3), (QStringList{"view.erase_shape(box, false)", "view.erase_plane(box, false)",
                                                "view.redraw()"}));

    widget_->show_shape_gizmo("box", 1, 2, 3, 0, 0, 0);
    log->clear();
    // Clearing the manager becomes a single erase_all on the view and also drops the gizmo and its
    // id.
    manager_->emit_cleared();
    EXPECT_FALSE(widget_->_gizmo->is_visible());
    EXPECT_FALSE(widget_->_shape_gizmo_id.has_value());
    EXPECT_EQ(log->lines(), QStringList{"view.erase_all()"});
}

TEST_F(StandardVistoraTest, RealShapesWinCoplanarPicksOverPlanesAndKeepTheirPriorities) {
    // A box whose top face lies in the plane z = 0: seen from above, face and plane coincide there.
    const std::optional<QString> plane = manager_->add_plane(Vec3{0, 0, 0}, Vec3{0, 0, 1}, "plane");
    // The box spans z from -10 to 0, so its top face lies in the plane z = 0 over x, y in [-5, 5].
    const std::optional<QString> box =
        manager_->add_shape(BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, -10), 10, 10, 10).Shape(), ShapeType::BOX, {}, "box");
    ASSERT_TRUE(plane && box);
    // A plane's priority is set as soon as it is displayed.
    EXPECT_EQ(owner_priority(displayed("plane")), 0);
    // A shape gets its selection data, and its priority with it, when a pick first comes near it.
    EXPECT_EQ(owner_priority(displayed("box")), std::nullopt);

    // An orthographic camera 200 units above the origin looks down Z, with 60 world units across
    // the view. Seen this way, the box's top face and the plane cover the same pixels.
    const Handle(Graphic3d_Camera)& camera = widget_->_view->Camera();
    camera->SetProjectionType(Graphic3d_Camera::Projection_Orthographic);
    camera->SetCenter(gp_Pnt(0, 0, 0));
    camera->SetEye(gp_Pnt(0, 0, 200));
    camera->SetUp(gp_Dir(0, 1, 0));
    widget_->_view->SetSize(60);
    widget_->_view->ZFitAll();
    widget_->update_display();

    QSignalSpy selected(widget_.get(), &Vistora::shape_selection_changed);
    // Clicks where (2, 1, 0) projects, which lies inside both the face and the plane.
    click(widget_.get(), Qt::LeftButton, px(Vec3{2, 1, 0}));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.last().at(0).toStringList(), QStringList{"box"}) << "the box face lies on the plane";
    // The pick built the box's selection data, so its priority of 5 is now visible on the owner.
    EXPECT_EQ(owner_priority(displayed("box")), 5);

    // Updating the plane keeps its priority 0 and the box its 5.
    manager_->set_placement("plane", Vec3{0, 0, 0}, Vec3{0, 0, 0});
    EXPECT_EQ(owner_priority(displayed("plane")), 0);
    EXPECT_EQ(owner_priority(displayed("box")), 5);
}

TEST_F(StandardVistoraTest, GradientWithoutAMethodIsVerticalWithTheFirstColourOnTop) {
    widget_->set_background_gradient(Rgb{1, 0, 0}, Rgb{0, 0, 1});
    const int width = widget_->width();
    const int height = widget_->height();
    Image_AlienPixMap image;
    // Renders the view into a zero-filled image the size of the widget, so pixels can be sampled.
    ASSERT_TRUE(image.InitZero(Image_Format_RGB, width, height));
    ASSERT_TRUE(view_to_pixmap(widget_->_view, image, width, height));
    // PixelColor counts rows from the top whatever the storage order.
    const Quantity_Color top = image.PixelColor(width / 2, 2).GetRGB();
    const Quantity_Color bottom = image.PixelColor(width / 2, height - 3).GetRGB();
    EXPECT_GT(top.Red(), 0.8);
    EXPECT_LT(top.Blue(), 0.2);
    EXPECT_GT(bottom.Blue(), 0.8);
    EXPECT_LT(bottom.Red(), 0.2);
    // Left and right of one row match: nothing horizontal about it.
    const int row = height / 4;
    const Quantity_Color left = image.PixelColor(3, row).GetRGB();
    const Quantity_Color right = image.PixelColor(width - 4, row).GetRGB();
    EXPECT_NEAR(left.Red(), right.Red(), 0.02);
    EXPECT_NEAR(left.Blue(), right.Blue(), 0.02);
}

TEST_F(StandardVistoraTest, ErasingAPlanesIdRemovesThePlane) {
    manager_->add_plane(Vec3{0, 0, 0}, Vec3{0, 0, 1}, "plane");
    ASSERT_FALSE(displayed("plane").IsNull());
    // Removing the id also works for planes, because erase_shape erases the plane under the same
    // id as well as any shape.
    widget_->erase_shape("plane");
    EXPECT_TRUE(displayed("plane").IsNull());
    // The context must have nothing displayed afterwards; a leftover plane presentation would make
    // the count non-zero.
    AIS_ListOfInteractive shown;
    widget_->_context->DisplayedObjects(shown);
    EXPECT_EQ(shown.Size(), 0);
}
