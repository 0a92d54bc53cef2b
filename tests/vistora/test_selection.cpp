// The selection surface: forwarding to the selection service, programmatic selection without signals, the
// reported IDs of interactive picks, and face picking on the standard host.
#include "vistora_fixture.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <TopoDS.hxx>

using namespace morvela;
using namespace morvela::testing;

// The fake host logs each service call as a line, so each case checks exactly what was forwarded.
TEST_F(FakeVistoraTest, SelectionOperationsForwardWithoutSignals) {
    QSignalSpy changed(widget_.get(), &Vistora::shape_selection_changed);
    struct Case {
        const char* name;
        std::function<void(Vistora&)> call;
        QStringList expected;
    };
    // set_selection_mode is the only case that also redraws the view; select_shape forwards as a
    // one-item select_shapes.
    const Case cases[] = {
        {"set_selection_mode", [](Vistora& w) { w.set_selection_mode(SelectionMode::SURFACE); },
         {"selection.set_mode(SelectionMode::SURFACE)", "view.redraw()"}},
        {"set_selection_enabled", [](Vistora& w) { w.set_selection_enabled(false); },
         {"selection.set_enabled(false)"}},
        {"clear_selection", [](Vistora& w) { w.clear_selection(); }, {"selection.clear()"}},
        {"select_shapes", [](Vistora& w) { w.select_shapes({"a", "b"}); }, {"view.select_shapes([a, b])"}},
        {"select_shape", [](Vistora& w) { w.select_shape("a"); }, {"view.select_shapes([a])"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared per case so each expected list holds only that call's lines.
        log->clear();
        c.call(*widget_);
        EXPECT_EQ(log->lines(), c.expected);
    }
    // None of the five calls emitted shape_selection_changed.
    EXPECT_EQ(changed.count(), 0) << "programmatic selection never reports a change";

    // Mode and enabled state are read back after the cases ran, so they reflect the SURFACE and
    // false set above.
    EXPECT_EQ(widget_->get_selection_mode(), SelectionMode::SURFACE);
    EXPECT_FALSE(widget_->is_selection_enabled());
    const Handle(AIS_InteractiveObject) object = new AIS_Shape(small_test_shape());
    // The fake service's lists are filled directly; the getters return what it holds.
    host.selection()->selected_shapes = {object};
    host.selection()->selected_subshapes = {small_test_shape()};
    EXPECT_EQ(widget_->get_selected_shapes(), QList<Handle(AIS_InteractiveObject)>{object});
    EXPECT_EQ(widget_->get_selected_face_shapes().size(), 1);
}

// With selection_service null, setters do nothing and getters fall back: mode VOLUME, selection
// disabled, empty lists.
TEST(VistoraSelection, WithoutASelectionServiceTheFallbacksAnswer) {
    auto log = std::make_shared<CallLog>();
    RecordingHost host(log);
    HostServices services = host.services();
    services.selection_service = nullptr;
    VistoraProbe widget(nullptr, services);
    QSignalSpy changed(&widget, &Vistora::shape_selection_changed);
    // Cleared after construction so only the calls below count; none of them may reach the host.
    log->clear();

    widget.set_selection_mode(SelectionMode::EDGE);
    widget.set_selection_enabled(true);
    widget.clear_selection();
    EXPECT_EQ(widget.get_selection_mode(), SelectionMode::VOLUME);
    EXPECT_FALSE(widget.is_selection_enabled());
    EXPECT_TRUE(widget.get_selected_shapes().isEmpty());
    EXPECT_TRUE(widget.get_selected_face_shapes().isEmpty());
    widget._emit_selection_changed();
    widget._reactivate_selection();
    // Even the emit call stays silent when there is no service.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(log->empty()) << log->lines().join(", ").toStdString();
}

// Selected in the order b, gizmo_part, a, unnamed; shape_id_for_ais gives no ID for gizmo_part and
// an empty one for unnamed, and both are dropped, leaving b, a.
TEST_F(FakeVistoraTest, ReportedIdsKeepSelectionOrderAndDropObjectsWithoutAnId) {
    const Handle(AIS_InteractiveObject) a = new AIS_Shape(small_test_shape());
    const Handle(AIS_InteractiveObject) gizmo_part = new AIS_Shape(small_test_shape());
    const Handle(AIS_InteractiveObject) unnamed = new AIS_Shape(small_test_shape());
    const Handle(AIS_InteractiveObject) b = new AIS_Shape(small_test_shape());
    host.selection()->selected_shapes = {b, gizmo_part, a, unnamed};
    host.view()->shape_id_for_ais = [&](const Handle(AIS_InteractiveObject)& object) -> std::optional<QString> {
        if (object == a) return QStringLiteral("a");
        if (object == b) return QStringLiteral("b");
        if (object == unnamed) return QString();
        return std::nullopt;
    };
    QSignalSpy changed(widget_.get(), &Vistora::shape_selection_changed);
    widget_->_emit_selection_changed();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toStringList(), (QStringList{"b", "a"}));

    // A cleared selection still emits once, with an empty list.
    host.selection()->selected_shapes.clear();
    widget_->_emit_selection_changed();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(changed[1][0].toStringList().isEmpty()) << "an empty selection is reported as an empty list";
}

// The box is centred on the origin, so its top face is at z = 5 and (0, 0, 5) is its middle.
TEST_F(StandardVistoraTest, SurfaceModePicksAFaceAndItsOwningShape) {
    manager_->add_shape(BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, -5), 10, 10, 10).Shape(), ShapeType::BOX, {}, "box");
    widget_->fit_all();
    widget_->set_selection_mode(SelectionMode::SURFACE);
    QSignalSpy changed(widget_.get(), &Vistora::shape_selection_changed);

    click(widget_.get(), Qt::LeftButton, px(Vec3{0, 0, 5}));  // the middle of the top face
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toStringList(), QStringList{"box"});
    const QList<TopoDS_Shape> faces = widget_->get_selected_face_shapes();
    ASSERT_EQ(faces.size(), 1);
    ASSERT_EQ(faces[0].ShapeType(), TopAbs_FACE);
    EXPECT_EQ(widget_->get_selected_shapes(), QList<Handle(AIS_InteractiveObject)>{displayed("box")});

    // select_shape changes the selection without a report, like select_shapes.
    manager_->add_shape(BRepPrimAPI_MakeBox(gp_Pnt(20, 20, 20), 2, 2, 2).Shape(), ShapeType::BOX, {}, "small");
    // select_shape emits nothing: the count checked below is still the 1 from the click.
    widget_->select_shape("small");
    EXPECT_EQ(widget_->get_selected_shapes(), QList<Handle(AIS_InteractiveObject)>{displayed("small")});
    widget_->clear_selection();
    EXPECT_TRUE(widget_->get_selected_shapes().isEmpty());
    EXPECT_EQ(changed.count(), 1);
}

// Hiding and showing the shape must keep it pickable and hoverable in whichever mode is current,
// checked for all four modes.
TEST_F(StandardVistoraTest, AShapeShownAgainPicksAndHoversInTheCurrentMode) {
    manager_->add_shape(BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, -5), 10, 10, 10).Shape(), ShapeType::BOX, {}, "box");
    widget_->fit_all();
    // The default camera looks from +X, -Y, +Z: the top face, its front edge and front-right corner are in view.
    const struct {
        SelectionMode mode;
        Vec3 target;
        TopAbs_ShapeEnum picked;  // what get_selected_face_shapes reports
    } cases[] = {
        {SelectionMode::VOLUME, {0, 0, 5}, TopAbs_SOLID},
        {SelectionMode::SURFACE, {0, 0, 5}, TopAbs_FACE},
        {SelectionMode::EDGE, {0, -5, 5}, TopAbs_EDGE},
        {SelectionMode::VERTEX, {5, -5, 5}, TopAbs_VERTEX},
    };
    QSignalSpy changed(widget_.get(), &Vistora::shape_selection_changed);
    // True only when the click emits exactly one new signal naming "box" and leaves one picked
    // sub-shape of the expected type.
    const auto click_selects = [&](const Vec3& target, TopAbs_ShapeEnum picked) {
        const int before = changed.count();
        click(widget_.get(), Qt::LeftButton, px(target));
        if (changed.count() != before + 1 || changed.last()[0].toStringList() != QStringList{"box"}) return false;
        const QList<TopoDS_Shape> shapes = widget_->get_selected_face_shapes();
        return shapes.size() == 1 && shapes[0].ShapeType() == picked;
    };
    const auto hover_detects = [&](const Vec3& target) {
        // Moving to (2, 2) first makes the next hover a fresh move onto the target rather than a
        // repeat of the last position.
        hover(widget_.get(), QPoint(2, 2));
        hover(widget_.get(), px(target));
        return widget_->_selection_service->get_hovered_shape_id(*widget_->_view_service) == QStringLiteral("box");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        widget_->set_selection_mode(c.mode);
        ASSERT_TRUE(click_selects(c.target, c.picked)) << "picked before hiding";
        // Cleared so the next click starts from an empty selection; clear_selection emits nothing,
        // so the signal count is untouched.
        widget_->clear_selection();

        widget_->set_shape_visibility("box", false);
        // While hidden, the click either emits nothing or does not name "box".
        EXPECT_FALSE(click_selects(c.target, c.picked)) << "a hidden shape is not picked";
        widget_->set_shape_visibility("box", true);
        EXPECT_TRUE(hover_detects(c.target)) << "hovered again once shown";
        EXPECT_TRUE(click_selects(c.target, c.picked)) << "picked again once shown";
        widget_->clear_selection();
    }

    // The mode chosen while the shape was hidden is the one it picks in once shown.
    widget_->set_selection_mode(SelectionMode::VOLUME);
    widget_->set_shape_visibility("box", false);
    // The mode is switched to EDGE while the shape is hidden; once shown it must pick in EDGE, not
    // in the VOLUME it had.
    widget_->set_selection_mode(SelectionMode::EDGE);
    widget_->set_shape_visibility("box", true);
    EXPECT_TRUE(click_selects(Vec3{0, -5, 5}, TopAbs_EDGE)) << "the mode set while hidden";
    // In EDGE mode the middle of the top face cannot give a solid.
    EXPECT_FALSE(click_selects(Vec3{0, 0, 5}, TopAbs_SOLID)) << "and not the one it had before";
}
