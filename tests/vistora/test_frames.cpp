// Frames per user step: every redraw request of an event-loop turn ends in one frame, a step that only changes
// transient presentations redraws the immediate layers alone, and what the screen shows stays the same.
#include "vistora_fixture.h"
#include "occ_view.h"

#include <host/standard/framed_view.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <Image_AlienPixMap.hxx>
#include <Graphic3d_ZLayerId.hxx>

#include <QGuiApplication>
#include <QScreen>

namespace morvela::testing {
namespace {

//! Frames drawn between two readings.
struct Drawn {
    int frames = 0;
    int full = 0;
};

class FramesTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        look_down_z(widget_->_view, 60.0);
        widget_->_view->SetBackgroundColor(Quantity_NOC_BLACK);
        box_ = *manager_->add_box(4, 4, 4, Rgb{0.1, 0.1, 0.9}, "box");
        end_turn();
    }

    Handle(FramedView) framed() const { return Handle(FramedView)::DownCast(widget_->_view); }

    //! Ends the event-loop turn: what it queued runs, its frame is drawn.
    static void end_turn() { QCoreApplication::processEvents(); }

    //! Runs the step as one turn and returns the frames that turn drew.
    Drawn one_turn(const std::function<void()>& step) {
        const FrameCounts before = framed()->frame_counts();
        step();
        end_turn();
        const FrameCounts after = framed()->frame_counts();
        return {after.frames - before.frames, after.full_frames - before.full_frames};
    }

    //! The colour the screen shows at a widget pixel (what OpenGL put there, exposes included).
    QColor on_screen(QPoint p) const {
        return grab_screen(widget_.get(), widget_->_view).pixelColor(p);
    }

    QString box_;
};

TEST_F(FramesTest, ItIsAFramedViewThatDrawsNothingUntilTheTurnEnds) {
    ASSERT_FALSE(framed().IsNull()) << "the widget's view does not merge its redraws";
    const FrameCounts before = framed()->frame_counts();
    for (int i = 0; i < 5; ++i) {
        widget_->update_display();
        widget_->_context->UpdateCurrentViewer();
        widget_->_view->RedrawImmediate();
    }
    EXPECT_EQ(framed()->frame_counts().frames, before.frames) << "a request drew at once";
    EXPECT_TRUE(framed()->has_pending_frame());
    end_turn();
    EXPECT_EQ(framed()->frame_counts().frames, before.frames + 1) << "fifteen requests in one turn, one frame";
    EXPECT_EQ(framed()->frame_counts().full_frames, before.full_frames + 1);
    EXPECT_FALSE(framed()->has_pending_frame());
}

TEST_F(FramesTest, AHostsOwnToPixMapStillRendersTheScene) {
    // A host reading the view's pixels with OCC's own call, in the same turn as a change.
    manager_->set_placement(box_, Vec3{-10, 0, 0}, Vec3{0, 0, 0});
    Image_AlienPixMap image;
    ASSERT_TRUE(widget_->_view->ToPixMap(image, 800, 600));
    const QPoint moved = px(Vec3{-8, 2, 4});
    const Quantity_ColorRGBA c = image.PixelColor(moved.x(), moved.y());
    EXPECT_GT(c.GetRGB().Blue(), 0.05) << "the image misses the box where it now is";
    EXPECT_LT(c.GetRGB().Red(), c.GetRGB().Blue());
}

TEST_F(FramesTest, EveryDragStepOfTheShapeGizmoIsOneImmediateFrame) {
    widget_->show_shape_gizmo(box_, 0, 0, 0, 0, 0, 0);
    end_turn();
    const struct {
        const char* name;
        QPoint press;
        QPoint step;
    } drags[] = {
        {"arrow", gizmo_tip(widget_->_view, Vec3{0, 0, 0}, Vec3{1, 0, 0}), QPoint(6, 0)},
        {"ring", gizmo_ring_mid(widget_->_view, Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}), QPoint(-5, -5)},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, d.press);
        ASSERT_TRUE(widget_->_gizmo->is_dragging_axis() || widget_->_gizmo->is_dragging_ring());
        // The first step takes the shape out of the scene's layers: one full frame.
        const Drawn first = one_turn([&] { move_with(widget_.get(), d.press + d.step, Qt::LeftButton); });
        EXPECT_EQ(first.frames, 1);
        EXPECT_NE(displayed(box_)->ZLayer(), Graphic3d_ZLayerId_Default) << "the dragged shape stayed in the scene";
        for (int i = 2; i <= 6; ++i) {
            const Drawn step = one_turn([&] { move_with(widget_.get(), d.press + i * d.step, Qt::LeftButton); });
            EXPECT_EQ(step.frames, 1) << "step " << i;
            EXPECT_EQ(step.full, 0) << "step " << i << " redrew the whole scene";
        }
        QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, d.press + 6 * d.step);
        end_turn();
        EXPECT_EQ(displayed(box_)->ZLayer(), Graphic3d_ZLayerId_Default) << "the shape is back among the others";
    }
}

TEST_F(FramesTest, TheDraggedShapeStillHidesBehindAShapeInFrontOfIt) {
    // A red slab above the blue box (the camera looks down Z): the dragged box must stay hidden under it.
    manager_->add_shape(BRepPrimAPI_MakeBox(gp_Pnt(-20, -20, 10), 40, 40, 2).Shape(), ShapeType::BOX,
                        Rgb{0.9, 0.1, 0.1}, "slab");
    widget_->show_shape_gizmo(box_, 0, 0, 0, 0, 0, 0);
    end_turn();
    const QPoint tip = gizmo_tip(widget_->_view, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    move_with(widget_.get(), tip + QPoint(10, 0), Qt::LeftButton);
    end_turn();
    move_with(widget_.get(), tip + QPoint(40, 0), Qt::LeftButton);
    end_turn();
    ASSERT_NE(displayed(box_)->ZLayer(), Graphic3d_ZLayerId_Default);
    // Where the moved box lies under the slab, outside the gizmo's rings and off its arms.
    const double shift = 40 * world_per_pixel(widget_->_view);
    const QColor seen = on_screen(px(Vec3{2 + shift, 2, 4}));

    EXPECT_GT(seen.red(), 150) << "the dragged box shows through the slab in front of it";
    EXPECT_LT(seen.blue(), 120);
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip + QPoint(40, 0));
}

TEST_F(FramesTest, PolylineDragStepsRedrawOnlyTheImmediateLayers) {
    widget_->set_polyline_drawing(true);
    click(widget_.get(), Qt::LeftButton, px(Vec3{-10, -10, 0}));
    end_turn();
    ASSERT_EQ(widget_->_polyline_points.size(), 1);
    const Vec3 first = widget_->_polyline_points.first();
    const QPoint tip = gizmo_tip(widget_->_view, first, Vec3{1, 0, 0});
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    ASSERT_TRUE(widget_->_gizmo->is_dragging_axis());
    for (int i = 1; i <= 5; ++i) {
        const Drawn step = one_turn([&] { move_with(widget_.get(), tip + QPoint(8 * i, 0), Qt::LeftButton); });
        EXPECT_EQ(step.frames, 1) << "step " << i;
        EXPECT_EQ(step.full, 0) << "step " << i << " redrew the whole scene";
    }
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip + QPoint(40, 0));
    end_turn();
    EXPECT_EQ(widget_->_polyline_points.size(), 2);

    // Turning the polyline gizmo's frame with a ring: the gizmo is redrawn, the scene is not.
    const Vec3 last = widget_->_polyline_points.last();
    const QPoint ring = gizmo_ring_mid(widget_->_view, last, Vec3{1, 0, 0}, Vec3{0, 1, 0});
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, ring);
    ASSERT_TRUE(widget_->_gizmo->is_dragging_ring());
    for (int i = 1; i <= 3; ++i) {
        const Drawn step = one_turn([&] { move_with(widget_.get(), ring + QPoint(-6 * i, -6 * i), Qt::LeftButton); });
        EXPECT_EQ(step.frames, 1) << "ring step " << i;
        EXPECT_EQ(step.full, 0) << "ring step " << i << " redrew the whole scene";
    }
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, ring + QPoint(-18, -18));
}

TEST_F(FramesTest, AThousandNewShapesInOneTurnCostOneFrame) {
    const Drawn load = one_turn([&] {
        for (int i = 0; i < 1000; ++i) {
            const gp_Pnt corner((i % 40) * 3.0 - 60.0, (i / 40) * 3.0 - 40.0, -20.0);
            manager_->add_shape(BRepPrimAPI_MakeBox(corner, 1, 1, 1).Shape(), ShapeType::BOX, std::nullopt,
                                QStringLiteral("b%1").arg(i));
        }
    });
    EXPECT_EQ(load.frames, 1);
    EXPECT_EQ(widget_->get_shape_count(), 1001);
    // Every new shape is active for picking by the time the user can click.
    const QString last = QStringLiteral("b999");
    QSignalSpy selected(widget_.get(), &Vistora::shape_selection_changed);
    widget_->fit_all();
    end_turn();
    const gp_Pnt corner((999 % 40) * 3.0 - 60.0, (999 / 40) * 3.0 - 40.0, -20.0);
    click(widget_.get(), Qt::LeftButton, px(Vec3{corner.X() + 0.5, corner.Y() + 0.5, corner.Z() + 1}));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toStringList(), QStringList{last});
}

TEST_F(FramesTest, AnExposeOfAnUnchangedSceneRedrawsNoMainLayerAndLosesNothing) {
    const QPoint centre = px(Vec3{2, 2, 4});
    end_turn();
    const QColor before = on_screen(centre);
    ASSERT_GT(before.blue(), 60) << "the box is not on screen to begin with";

    // A floating window passes over the view and away, as the readouts and the info pill do.
    QLabel cover(QStringLiteral("cover"));
    cover.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    cover.setStyleSheet(QStringLiteral("background: white;"));
    cover.resize(120, 120);
    const FrameCounts start = framed()->frame_counts();
    cover.move(widget_->mapToGlobal(centre - QPoint(60, 60)));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    cover.move(widget_->mapToGlobal(QPoint(widget_->width() + 40, 0)));
    cover.hide();
    QGuiApplication::sync();  // the exposes reach the view
    end_turn();
    EXPECT_EQ(framed()->frame_counts().full_frames, start.full_frames) << "an expose redrew the whole scene";
    EXPECT_EQ(on_screen(centre), before) << "the exposed part of the view was not drawn again";
}

}  // namespace
}  // namespace morvela::testing
