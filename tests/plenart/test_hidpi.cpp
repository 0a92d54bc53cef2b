// The sketch view at any device pixel ratio: clicks pick lines and vertices within the pick tolerance, and land
// on the plane points under them, in the logical pixels the user sees. CTest runs these tests again with
// QT_SCALE_FACTOR 2 and 1.5; at ratio 1 they hold as well.
#include "plenart_fixture.h"

#include <cmath>

using namespace morvela;
using namespace morvela::testing;

namespace {

class HiDpiSketchTest : public StandardPlenartTest {
protected:
    void SetUp() override {
        StandardPlenartTest::SetUp();
        ratio = widget_->devicePixelRatioF();
        // A scaled run that silently ran at ratio 1 would prove nothing.
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
            ASSERT_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
        }
    }
    //! The widget (logical) pixel where the plane point is drawn.
    QPoint at(double u, double v) const {
        const QPoint device = pixel_of(plane_, widget_->_view, UV{u, v});
        return QPoint(int(std::lround(device.x() / ratio)), int(std::lround(device.y() / ratio)));
    }

    double ratio = 1.0;
};

TEST_F(HiDpiSketchTest, ClicksPickALineWithinTheToleranceInLogicalPixels) {
    const QString line = *manager_->create_line(UV{-20, 0}, UV{20, 0});
    QSignalSpy selected(widget_.get(), &Plenart::shape_selection_changed);
    struct Case {
        int pixels;  // logical pixels above or below the line's middle
        bool picked;
    };
    for (const Case& c : {Case{0, true}, Case{3, true}, Case{-4, true}, Case{4, true}, Case{7, false},
                          Case{-10, false}}) {
        SCOPED_TRACE(c.pixels);
        selected.clear();
        QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, at(0, 0) + QPoint(0, c.pixels));
        ASSERT_EQ(selected.count(), 1);
        EXPECT_EQ(selected[0][0].toStringList(), c.picked ? QStringList{line} : QStringList{});
    }
}

TEST_F(HiDpiSketchTest, APressBesideALineEndGrabsThatEnd) {
    widget_->set_snap_enabled(true);
    widget_->set_grid_spacing(5.0);
    const QString line = *manager_->create_line(UV{-20, 0}, UV{20, 0});
    const QPoint grab = at(20, 0) + QPoint(-1, 3);
    drag(widget_.get(), Qt::LeftButton, {grab, grab + QPoint(0, 20), at(20, -10)});
    EXPECT_EQ(manager_->get_shape(line)->properties, ShapeProperties(LineProperties{{-20, 0}, {20, -10}}))
        << "only the grabbed end follows the pointer";
}

TEST_F(HiDpiSketchTest, ClicksLandOnThePlanePointsUnderThem) {
    widget_->set_snap_enabled(false);
    widget_->set_drawing_tool(DrawingTool::LINE);
    QSignalSpy placed(widget_.get(), &Plenart::sketch_placement_requested);
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, at(12.5, -7.5));
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, at(-3, 4));
    ASSERT_EQ(placed.count(), 1);
    // Within the rounding of a logical pixel.
    const double tolerance = plane_units_per_pixel(plane_, widget_->_view) * ratio;
    EXPECT_NEAR(placed[0][1].toDouble(), 12.5, tolerance);
    EXPECT_NEAR(placed[0][2].toDouble(), -7.5, tolerance);
    EXPECT_NEAR(placed[0][3].toDouble(), -3.0, tolerance);
    EXPECT_NEAR(placed[0][4].toDouble(), 4.0, tolerance);
}

}  // namespace
