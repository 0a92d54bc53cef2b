// What OCC draws has its size in logical pixels at any device pixel ratio: line widths, marker sizes and text
// heights read back from the screen. CTest runs these again with QT_SCALE_FACTOR 2 and 1.5.
#include "vistora_fixture.h"
#include "occ_view.h"

#include <host/standard/framed_view.h>

#include <AIS_Shape.hxx>
#include <AIS_TextLabel.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>

#include <QEvent>

#include <cmath>

using namespace morvela;
using namespace morvela::testing;

namespace {

class HiDpiDrawnSizeTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        ratio = widget_->devicePixelRatioF();
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
            ASSERT_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
        }
        widget_->_view->SetBackgroundColor(Quantity_NOC_BLACK);
        look_down_z(widget_->_view, 100.0);
    }
    void show(const Handle(AIS_InteractiveObject)& object) {
        object->SetColor(Quantity_NOC_WHITE);
        widget_->_context->Display(object, false);
    }
    //! The screen in device pixels, with everything displayed drawn.
    QImage screen() {
        widget_->_context->UpdateCurrentViewer();
        flush_frame(widget_->_view);
        return grab_screen(widget_.get(), widget_->_view);
    }
    //! The bounding box, in device pixels, of the lit pixels within a logical box around a world point.
    static QRect lit_box(const QImage& image, QPointF centre_device, double half_device) {
        QRect box;
        for (int y = int(centre_device.y() - half_device); y <= int(centre_device.y() + half_device); ++y)
            for (int x = int(centre_device.x() - half_device); x <= int(centre_device.x() + half_device); ++x)
                if (image.valid(x, y) && qGray(image.pixel(x, y)) > 96) box |= QRect(x, y, 1, 1);
        return box;
    }
    QPointF device_of(const Vec3& point) const { return widget_->_project_to_widget(point) * ratio; }

    double ratio = 1.0;
};

TEST_F(HiDpiDrawnSizeTest, LinesMarkersAndLettersKeepTheirLogicalSize) {
    // Horizontal edges of widths 1, 2 and 3 shown by the view service: OCC draws whole device pixels, the nearest
    // whole number to the width times the ratio.
    const struct {
        double width;
        double y;
    } lines[] = {{1.0, 30.0}, {2.0, 20.0}, {3.0, 10.0}};
    for (const auto& line : lines) {
        const TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(gp_Pnt(-40, line.y, 0), gp_Pnt(-10, line.y, 0));
        ASSERT_TRUE(widget_->_view_service->display_shape(edge, QStringLiteral("edge%1").arg(line.width),
                                                          Rgb{1, 1, 1}, false, line.width));
    }
    // The polyline modes' vertex markers: 9 logical pixels across.
    widget_->_polyline_points = {Vec3{20, 20, 0}};
    widget_->_update_vertex_markers();
    Handle(AIS_TextLabel) label = new AIS_TextLabel();
    label->SetText("H");
    label->SetPosition(gp_Pnt(20, -20, 0));
    label->SetHeight(30.0);
    show(label);

    const QImage image = screen();
    for (const auto& line : lines) {
        const QRect box = lit_box(image, device_of(Vec3{-25, line.y, 0}), 4 * ratio);
        EXPECT_EQ(box.height(), int(std::lround(line.width * ratio))) << "a line of width " << line.width;
    }
    const QRect marker = lit_box(image, device_of(Vec3{20, 20, 0}), 30 * ratio);
    const QRect letter = lit_box(image, device_of(Vec3{20, -20, 0}) + QPointF(0, -15 * ratio), 30 * ratio);
    EXPECT_NEAR(marker.width(), 9 * ratio, 1.5) << "a vertex marker 9 logical pixels wide";
    EXPECT_NEAR(marker.height(), 9 * ratio, 1.5);
    // A capital of a 30-pixel font is about 22 logical pixels tall (measured at ratio 1).
    EXPECT_NEAR(letter.height() / ratio, 22.0, 1.5) << "text keeps its logical height";
}

}  // namespace

namespace {

//! Pixels of the view that are neither black nor white: the blend of an edge with the background.
int blended_pixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y)) {
                const int gray = qGray(image.pixel(x, y));
                if (gray > 40 && gray < 215) ++count;
            }
    return count;
}

TEST_F(StandardVistoraTest, AntiAliasedEdgesHaveBlendedPixelsAndImpossibleSampleCountsAreRefused) {
    const std::optional<int> most = max_msaa_samples(widget_->_view);
    ASSERT_TRUE(most) << "a shown viewer has an OpenGL context";
    std::printf("GL_MAX_SAMPLES of this context: %d\n", *most);
    EXPECT_EQ(widget_->get_antialiasing(), 0) << "off by default";
    {
        VistoraLogCapture capture;
        widget_->set_antialiasing(-1);
        widget_->set_antialiasing(*most + 1);
        EXPECT_EQ(widget_->get_antialiasing(), 0) << "refused counts keep the old one";
        EXPECT_TRUE(capture.has(QtWarningMsg, "set_antialiasing: refused -1 samples"));
        EXPECT_TRUE(capture.has(QtWarningMsg, QStringLiteral("set_antialiasing: refused %1 samples").arg(*most + 1)));
    }

    widget_->_view->SetBackgroundColor(Quantity_NOC_BLACK);
    look_down_z(widget_->_view, 100.0);
    Handle(AIS_Shape) edge = new AIS_Shape(BRepBuilderAPI_MakeEdge(gp_Pnt(-30, -20, 0), gp_Pnt(30, 5, 0)));
    edge->SetColor(Quantity_NOC_WHITE);
    edge->SetWidth(2.0);
    widget_->_context->Display(edge, true);
    const double ratio = widget_->devicePixelRatioF();
    const QPointF a = widget_->_project_to_widget(Vec3{-25, -18, 0}) * ratio;
    const QPointF b = widget_->_project_to_widget(Vec3{25, 3, 0}) * ratio;
    const QRect area = QRectF(a, b).normalized().toAlignedRect();
    const auto blended_at = [&](int samples) {
        widget_->set_antialiasing(samples);
        EXPECT_EQ(widget_->get_antialiasing(), samples);
        flush_frame(widget_->_view);
        return blended_pixels(grab_screen(widget_.get(), widget_->_view), area);
    };
    const int aliased = blended_at(0);
    EXPECT_EQ(aliased, 0) << "without multisampling an edge is drawn in whole pixels";
    if (*most < 4) GTEST_SKIP() << "this OpenGL context gives no multisampling of 4 samples";
    const int smoothed = blended_at(4);
    EXPECT_GT(smoothed, area.width() / 2) << "an anti-aliased edge blends into the background along its length";
}

}  // namespace
