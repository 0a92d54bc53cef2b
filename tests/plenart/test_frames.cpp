// Frames per user step in the sketch view: hover, the info pill, drawing previews and move drags redraw only the
// immediate layers, in one frame a step, and what the screen shows stays right.
#include "plenart_fixture.h"
#include "occ_view.h"

#include <host/standard/framed_view.h>

#include <QGuiApplication>

namespace morvela::testing {
namespace {

//! A pointer motion with the left button held, as the windowing system delivers it.
void drag_to(QWidget* widget, QPoint pos) {
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

struct Drawn {
    int frames = 0;
    int full = 0;
};

class SketchFramesTest : public StandardPlenartTest {
protected:
    void SetUp() override {
        StandardPlenartTest::SetUp();
        line_ = *manager_->create_line(UV{-30, -20}, UV{30, -20});
        end_turn();
    }

    Handle(FramedView) framed() const { return Handle(FramedView)::DownCast(widget_->_view); }
    static void end_turn() { QCoreApplication::processEvents(); }

    //! Runs the step as one turn, then lets the window system's answers (exposes of the pill's old place) arrive
    //! and be handled; returns the frames of the step's own turn and the full frames of all of it.
    std::pair<Drawn, int> step(const std::function<void()>& action) {
        const FrameCounts before = framed()->frame_counts();
        action();
        end_turn();
        const FrameCounts turn = framed()->frame_counts();
        QGuiApplication::sync();
        end_turn();
        const FrameCounts after = framed()->frame_counts();
        return {{turn.frames - before.frames, turn.full_frames - before.full_frames},
                after.full_frames - before.full_frames};
    }

    QString line_;
};

TEST_F(SketchFramesTest, HoverOverEmptyPlaneMovesOnlyThePillAndRedrawsNoMainLayer) {
    ASSERT_FALSE(framed().IsNull());
    hover(widget_.get(), px(0, 20));
    end_turn();
    for (int i = 1; i <= 5; ++i) {
        const auto [turn, full] = step([&] { hover(widget_.get(), px(3.0 * i, 20 + 2.0 * i)); });
        EXPECT_LE(turn.frames, 1) << "hover " << i;
        EXPECT_EQ(full, 0) << "hover " << i << " redrew the whole scene (the pill's moves included)";
        EXPECT_TRUE(widget_->_overlay->isVisible());
    }
}

TEST_F(SketchFramesTest, DrawingPreviewsAndMoveDragsAreOneImmediateFrameAStep) {
    widget_->set_drawing_tool(DrawingTool::RECTANGLE);
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(-10, 10));
    end_turn();
    for (int i = 1; i <= 4; ++i) {
        const auto [turn, full] = step([&] { hover(widget_.get(), px(-10 + 5.0 * i, 10 + 4.0 * i)); });
        EXPECT_EQ(turn.frames, 1) << "preview " << i;
        EXPECT_EQ(full, 0) << "preview " << i << " redrew the whole scene";
    }
    EXPECT_FALSE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull());
    EXPECT_EQ(displayed(Plenart::PREVIEW_SHAPE_ID)->ZLayer(), transient_layer(widget_->_view->Viewer()));
    QTest::keyClick(widget_.get(), Qt::Key_Escape);
    end_turn();

    widget_->set_drawing_tool(DrawingTool::SELECT);
    const QPoint on_line = px(0, -20);
    hover(widget_.get(), on_line);
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, on_line);
    ASSERT_EQ(widget_->_move_shape_id, line_);
    for (int i = 1; i <= 4; ++i) {
        const auto [turn, full] =
            step([&] { drag_to(widget_.get(), on_line + QPoint(0, -10 * i)); });
        EXPECT_EQ(turn.frames, 1) << "move step " << i;
        EXPECT_EQ(full, 0) << "move step " << i << " redrew the whole scene";
    }
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, on_line + QPoint(0, -40));
    end_turn();
    EXPECT_NE(std::get<LineProperties>(manager_->get_shape(line_)->properties).p1.v, -20.0) << "the move committed";
}

TEST_F(SketchFramesTest, ThePreviewDrawnInTheImmediateLayersIsOnScreen) {
    widget_->set_drawing_tool(DrawingTool::LINE);
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(-30, 25));
    hover(widget_.get(), px(30, 25));
    end_turn();
    ASSERT_FALSE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull());
    const QImage screen = grab_screen(widget_.get(), widget_->_view);
    const QColor background = screen.pixelColor(px(0, 25) + QPoint(0, 8));
    int preview_pixels = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        const QColor c = screen.pixelColor(px(0, 25) + QPoint(0, dy));
        if (c != background && c.blue() > c.red()) ++preview_pixels;
    }
    EXPECT_GT(preview_pixels, 0) << "the line preview is not on screen";
}

}  // namespace
}  // namespace morvela::testing
