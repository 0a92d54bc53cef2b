// Extreme and non-finite input on a real sketch view: events at positions beyond any screen in every tool,
// a polyline with a vertex at 1e12 under the pointer, and pixel distances asked at the ends of int. Nothing is
// undefined (this program also runs under UBSan) and the view stays usable.
#include "plenart_fixture.h"

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

using namespace morvela;
using namespace morvela::testing;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

}  // namespace

TEST_F(StandardPlenartTest, EventsAtPositionsBeyondAnyScreenAreHarmlessInEveryTool) {
    manager_->create_line(UV{-20, 0}, UV{20, 0});
    const QPointF positions[] = {{1e12, -1e12}, {NaN, NaN}, {INF, -INF}, {double(INT_MAX), double(INT_MIN)}};
    const auto send = [&](QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, at, button, held, Qt::NoModifier);
        QApplication::sendEvent(widget_.get(), &event);
    };
    PlenartLogCapture log;
    for (DrawingTool tool : {DrawingTool::SELECT, DrawingTool::LINE, DrawingTool::ARC, DrawingTool::POLYLINE}) {
        widget_->set_drawing_tool(tool);
        for (const QPointF& at : positions) {
            for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
                // From the shape out to the position, and a click there.
                send(QEvent::MouseButtonPress, QPointF(px(0, 0)), button, button);
                send(QEvent::MouseMove, at, Qt::NoButton, button);
                send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
                send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
                send(QEvent::MouseButtonPress, at, button, button);
                send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
            }
            QWheelEvent wheel_event(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                    Qt::NoScrollPhase, false);
            QApplication::sendEvent(widget_.get(), &wheel_event);
        }
        QTest::keyClick(widget_.get(), Qt::Key_Escape);
    }
    for (const auto& m : log.messages()) EXPECT_LT(m.type, QtWarningMsg) << m.text.toStdString();

    // Still usable once cleared and framed again (the clicks above drew shapes 2^24 pixels away, the pans went as
    // far): a click selects a new line.
    manager_->clear();
    const QString line = *manager_->create_line(UV{-20, 0}, UV{20, 0});
    widget_->set_drawing_tool(DrawingTool::SELECT);
    widget_->fit_all();
    QSignalSpy changed(widget_.get(), &Plenart::shape_selection_changed);
    ASSERT_TRUE(widget_->rect().contains(px(0, 0)));
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(0, 0));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toStringList(), QStringList{line});
}

TEST_F(StandardPlenartTest, APolylineReachingFarAwayIsHoveredAndMovedLikeAnyOther) {
    const QString id = *manager_->create_sketch_polyline({{-20, 0}, {20, 0}, {1e12, 0}});
    hover(widget_.get(), QPoint(3, 3));
    hover(widget_.get(), px(0, 0));
    EXPECT_EQ(widget_->_hovered_polyline_id, id);
    EXPECT_EQ(widget_->_vertex_marker_count, 3);
    drag(widget_.get(), Qt::LeftButton, {px(0, 0), px(0, 0) + QPoint(0, -10), px(0, 0) + QPoint(0, -20)});
    const ShapeProperties moved_props = manager_->get_shape(id)->properties;
    const auto* moved = std::get_if<SketchPolylineProperties>(&moved_props);
    ASSERT_NE(moved, nullptr);
    EXPECT_GT(moved->points_uv[0].v, 0.0) << "the whole polyline moved up";
    EXPECT_EQ(moved->points_uv[2].u, 1e12);
}

TEST_F(StandardPlenartTest, PixelDistancesAtTheEndsOfIntStayFinite) {
    const int extremes[] = {INT_MIN, 0, INT_MAX};
    for (int x : extremes) {
        for (int y : extremes) {
            for (int threshold : {8, INT_MAX, INT_MIN}) {
                const double d = widget_->_screen_pixel_to_uv_threshold(x, y, threshold);
                EXPECT_TRUE(std::isfinite(d) && d >= 0.0) << x << ", " << y << ", " << threshold;
            }
        }
    }
}
