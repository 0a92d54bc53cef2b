// Frames while the camera moves: on a scene whose frames exceed the motion budget an orbit, a pan or a wheel zoom
// draws coarse frames (small parts culled, their boxes drawn), the first frame after the release or a still pause
// is the very frame the viewer draws without a budget, picks and hovers find the parts themselves throughout, and
// small scenes or scenes whose frames fit never go coarse.
#include "cad_samples.h"
#include "occ_view.h"
#include "vistora_fixture.h"

#include <host/standard/motion_budget.h>
#include <host/transient.h>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <PrsMgr_Presentation.hxx>
#include <TColStd_ListOfInteger.hxx>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace morvela::testing {
namespace {

constexpr double kSide = 10.0;   // world units, the shared part: a cylinder kSide wide and high
constexpr double kPitch = 20.0;  // between neighbouring boxes
constexpr int kRows = 20;        // kRows x kRows parts
//! A budget no frame fits and a culling size above every box's, so that each moving frame culls every part.
const MotionDetail kTightBudget{0.001, 64.0, 10, 150};

QString part_id(int i, int j) { return QStringLiteral("part-%1-%2").arg(i).arg(j); }

//! Pixels that differ between two pictures of one size (all of them when the sizes differ).
int differing_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) ++differ;
        }
    }
    return differ;
}

class MotionTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        look_down_z(widget_->_view, 600.0);
        for (int i = 0; i < kRows; ++i) {
            for (int j = 0; j < kRows; ++j) {
                ASSERT_TRUE(manager_->add_shape(part_, ShapeType::OTHER, std::nullopt, part_id(i, j)).has_value());
                manager_->set_placement(part_id(i, j), corner_of(i, j), Vec3{0, 0, 0});
            }
        }
        QCoreApplication::processEvents();
        flush_frame(widget_->_view);
    }

    const MotionBudget& motion() const { return *widget_->get_motion_budget(); }

    //! Where part (i, j) stands: the low corner of its box.
    static Vec3 corner_of(int i, int j) {
        const double start = -kPitch * (kRows - 1) / 2.0 - kSide / 2.0;
        return Vec3{start + kPitch * i, start + kPitch * j, 0.0};
    }
    //! The middle of part (i, j)'s top face.
    static Vec3 top_of(int i, int j) {
        const Vec3 c = corner_of(i, j);
        return Vec3{c.x + kSide / 2, c.y + kSide / 2, c.z + kSide};
    }

    //! What the screen shows, the pending frame drawn first.
    QImage screen() {
        QCoreApplication::processEvents();
        return grab_screen(widget_.get(), widget_->_view);
    }

    std::optional<QString> hovered_at(QPoint widget_pixel) {
        hover(widget_.get(), widget_pixel);
        return widget_->_selection_service->get_hovered_shape_id(*widget_->_view_service);
    }

    //! The right-button steps of an orbit from the middle of the view, each drawn; returns where it ended.
    QPoint orbit(int steps) {
        const QPoint press(widget_->width() / 2, widget_->height() / 2);
        QTest::mousePress(widget_.get(), Qt::RightButton, Qt::NoModifier, press);
        QPoint at = press;
        for (int step = 1; step <= steps; ++step) {
            at = press + QPoint(6 * step, 4 * step);
            move_with(widget_.get(), at, Qt::RightButton);
            QCoreApplication::processEvents();
        }
        return at;
    }

    //! Whether OCC left the shape's presentation out of the last frame.
    bool culled(const QString& id) const {
        const Handle(AIS_InteractiveObject) object = displayed(id);
        for (PrsMgr_Presentations::Iterator it(object->Presentations()); it.More(); it.Next()) {
            if (it.Value()->Mode() == object->DisplayMode()) return it.Value()->CStructure()->IsCulled();
        }
        return false;
    }

    //! A round part, so that its box shows otherwise than the part itself.
    const TopoDS_Shape part_ =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(kSide / 2, kSide / 2, 0), gp::DZ()), kSide / 2, kSide).Shape();
};

TEST_F(MotionTest, DefaultsAreTheDocumentedOnesAndSettingsOutOfRangeAreRefused) {
    const MotionDetail defaults = widget_->get_motion_detail();
    EXPECT_EQ(defaults.frame_budget_ms, 40.0);
    EXPECT_EQ(defaults.largest_culled_px, 16.0);
    EXPECT_EQ(defaults.smallest_scene, 500);
    EXPECT_EQ(defaults.still_delay_ms, 150);

    widget_->set_motion_detail(kTightBudget);
    EXPECT_EQ(widget_->get_motion_detail(), kTightBudget);
    const MotionDetail refused[] = {
        {std::nan(""), 16.0, 500, 150}, {-1.0, 16.0, 500, 150}, {40.0, 0.0, 500, 150},
        {40.0, MAX_CULLED_PX * 2, 500, 150}, {40.0, 16.0, -1, 150}, {40.0, 16.0, 500, -5},
        {40.0, 16.0, 500, MAX_STILL_DELAY_MS + 1},
    };
    for (const MotionDetail& detail : refused) {
        VistoraLogCapture log;
        widget_->set_motion_detail(detail);
        EXPECT_EQ(widget_->get_motion_detail(), kTightBudget) << "settings out of range were taken";
        EXPECT_TRUE(log.has(QtWarningMsg, QStringLiteral("set_motion_detail: refused")))
            << "no warning for settings out of range";
    }
}

TEST_F(MotionTest, AnOrbitDrawsCoarseFramesAndTheReleaseBringsTheFrameWithoutABudget) {
    widget_->set_motion_detail(kTightBudget);
    const MotionFrames before = motion().frames();
    const QPoint end = orbit(5);

    EXPECT_TRUE(motion().is_moving());
    EXPECT_EQ(motion().frames().coarse - before.coarse, 5) << "each orbit step draws one coarse frame";
    EXPECT_EQ(motion().frames().full, before.full) << "a moving frame over the budget was drawn in full detail";
    EXPECT_EQ(motion().cull_size(), kTightBudget.largest_culled_px) << "no frame fits: the coarsest size is used";
    EXPECT_TRUE(culled(part_id(3, 4)) && culled(part_id(kRows - 1, 0))) << "OCC drew the small instances";

    // The culled parts are drawn as boxes, in one presentation that never takes a pick.
    const Handle(AIS_InteractiveObject) boxes = motion().boxes();
    ASSERT_FALSE(boxes.IsNull()) << "the culled parts left holes";
    EXPECT_TRUE(is_transient(boxes));
    TColStd_ListOfInteger modes;
    widget_->_context->ActivatedModes(boxes, modes);
    EXPECT_TRUE(modes.IsEmpty()) << "the boxes were activated for picking";
    const QImage coarse = screen();
    const QRgb background = coarse.pixel(2, 2);
    for (const auto& [i, j] : {std::pair{0, 0}, std::pair{7, 12}, std::pair{kRows - 1, kRows - 2}}) {
        const QPoint at = px(top_of(i, j));
        EXPECT_NE(coarse.pixel(at), background) << "no box where part " << i << ", " << j << " stands";
    }

    QTest::mouseRelease(widget_.get(), Qt::RightButton, Qt::NoModifier, end);
    EXPECT_FALSE(motion().is_moving()) << "the release did not end the motion";
    QTest::qWait(kTightBudget.still_delay_ms + 100);
    EXPECT_EQ(motion().cull_size(), 0.0);
    EXPECT_TRUE(motion().boxes().IsNull());
    EXPECT_FALSE(culled(part_id(3, 4)));
    EXPECT_EQ(motion().frames().full, before.full + 1) << "the release drew one full-detail frame";
    const QImage still = screen();
    EXPECT_GT(differing_pixels(still, coarse), 0) << "the coarse frames showed the parts themselves";

    // The same camera with the budget off: the very same picture.
    MotionDetail off = kTightBudget;
    off.frame_budget_ms = 0.0;
    widget_->set_motion_detail(off);
    widget_->update_display();
    EXPECT_EQ(differing_pixels(screen(), still), 0) << "the frame after the motion is not the frame without budget";
}

TEST_F(MotionTest, APanIsCoarseAndEndsWithItsButton) {
    widget_->set_motion_detail(kTightBudget);
    const MotionFrames before = motion().frames();
    drag(widget_.get(), Qt::MiddleButton, {QPoint(400, 300), QPoint(420, 310), QPoint(440, 320)});
    // The moves were not drawn one by one: their turn ends in one coarse frame, and the release in a full one.
    QCoreApplication::processEvents();
    EXPECT_FALSE(motion().is_moving());
    EXPECT_EQ(motion().cull_size(), 0.0);
    EXPECT_EQ(motion().frames().full, before.full + 1);

    QTest::mousePress(widget_.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(400, 300));
    move_with(widget_.get(), QPoint(430, 300), Qt::MiddleButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(motion().frames().coarse, before.coarse + 1);
    EXPECT_GT(motion().cull_size(), 0.0);
    QTest::mouseRelease(widget_.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(430, 300));
    QCoreApplication::processEvents();
    EXPECT_EQ(motion().cull_size(), 0.0);
    EXPECT_EQ(motion().frames().full, before.full + 2);
}

TEST_F(MotionTest, AStillCameraBringsFullDetailBackWithoutARelease) {
    widget_->set_motion_detail(kTightBudget);
    const MotionFrames before = motion().frames();
    wheel(widget_.get(), QPoint(0, 120), QPoint(400, 300));
    QCoreApplication::processEvents();
    EXPECT_TRUE(motion().is_moving());
    EXPECT_EQ(motion().frames().coarse, before.coarse + 1);

    // Not yet still long enough.
    QTest::qWait(kTightBudget.still_delay_ms / 3);
    wheel(widget_.get(), QPoint(0, 120), QPoint(400, 300));
    QCoreApplication::processEvents();
    EXPECT_TRUE(motion().is_moving());
    EXPECT_EQ(motion().frames().coarse, before.coarse + 2);
    EXPECT_EQ(motion().frames().full, before.full);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !motion().is_moving(); }, 5000)) << "the motion never ended";
    QCoreApplication::processEvents();
    EXPECT_EQ(motion().cull_size(), 0.0);
    EXPECT_EQ(motion().frames().full, before.full + 1);
    EXPECT_TRUE(motion().boxes().IsNull());
}

TEST_F(MotionTest, HoversAndClicksFindThePartUnderThePointerDuringAndAfterTheMotion) {
    widget_->set_motion_detail(kTightBudget);
    QSignalSpy selections(widget_.get(), &Vistora::shape_selection_changed);
    wheel(widget_.get(), QPoint(0, 120), QPoint(400, 300));
    QCoreApplication::processEvents();
    ASSERT_GT(motion().cull_size(), 0.0);
    ASSERT_TRUE(culled(part_id(9, 10))) << "the part under the pointer is drawn: the test proves nothing";

    // During the motion: the part, not its box nor nothing.
    EXPECT_EQ(hovered_at(widget_pixel_of(*widget_, top_of(9, 10))), part_id(9, 10));
    click(widget_.get(), Qt::LeftButton, widget_pixel_of(*widget_, top_of(12, 5)));
    ASSERT_EQ(selections.count(), 1);
    EXPECT_EQ(selections.takeFirst().at(0).toStringList(), QStringList{part_id(12, 5)});
    QCoreApplication::processEvents();
    EXPECT_TRUE(motion().is_moving()) << "a hover or a click ended the motion";
    EXPECT_GT(motion().cull_size(), 0.0);

    // After it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !motion().is_moving(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(hovered_at(widget_pixel_of(*widget_, top_of(3, 14))), part_id(3, 14));
    EXPECT_EQ(widget_->get_selected_shape_ids(), QStringList{part_id(12, 5)});
}

TEST_F(MotionTest, TheSelectionAndTheGizmoStayAsTheyAreThroughAMotion) {
    widget_->set_motion_detail(kTightBudget);
    widget_->select_shapes({part_id(4, 4)});
    const Vec3 c = corner_of(4, 4);
    widget_->show_shape_gizmo(part_id(4, 4), c.x, c.y, c.z, 0.0, 0.0, 0.0);
    QCoreApplication::processEvents();
    const QPoint end = orbit(3);
    EXPECT_GT(motion().cull_size(), 0.0);
    EXPECT_EQ(widget_->get_selected_shape_ids(), QStringList{part_id(4, 4)});
    EXPECT_TRUE(widget_->_gizmo->is_visible());
    QTest::mouseRelease(widget_.get(), Qt::RightButton, Qt::NoModifier, end);
    QCoreApplication::processEvents();
    EXPECT_EQ(widget_->get_selected_shape_ids(), QStringList{part_id(4, 4)});
    EXPECT_EQ(widget_->get_shape_gizmo_id(), part_id(4, 4));
    EXPECT_TRUE(widget_->_gizmo->is_visible());
}

TEST_F(MotionTest, PartsDrawnAsWiresAreBoxedAsEdges) {
    widget_->set_display_mode(DisplayMode::WIREFRAME);
    widget_->set_motion_detail(kTightBudget);
    wheel(widget_.get(), QPoint(0, 120), QPoint(400, 300));
    const QImage coarse = screen();
    ASSERT_TRUE(culled(part_id(9, 10)));
    const QRgb background = coarse.pixel(2, 2);
    EXPECT_EQ(coarse.pixel(px(top_of(9, 10))), background) << "a wireframe part's box was filled";
    // An edge of the box runs through the corner of its top face.
    const Vec3 corner = corner_of(9, 10);
    const QPoint at = px(Vec3{corner.x, corner.y, kSide});
    bool edge = false;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) edge = edge || coarse.pixel(at + QPoint(dx, dy)) != background;
    }
    EXPECT_TRUE(edge) << "no box edge where the part stands";
}

TEST_F(MotionTest, FramesThatFitTheBudgetStayFullDetail) {
    MotionDetail roomy = kTightBudget;
    roomy.frame_budget_ms = 60000.0;
    widget_->set_motion_detail(roomy);
    const MotionFrames before = motion().frames();
    const QPoint end = orbit(4);
    EXPECT_EQ(motion().frames().coarse, before.coarse);
    EXPECT_EQ(motion().frames().full, before.full + 4);
    EXPECT_EQ(motion().cull_size(), 0.0);
    EXPECT_TRUE(motion().boxes().IsNull());
    QTest::mouseRelease(widget_.get(), Qt::RightButton, Qt::NoModifier, end);
}

TEST_F(MotionTest, PartsLargerThanTheLargestCulledSizeAreAlwaysDrawn) {
    MotionDetail small_only = kTightBudget;
    small_only.largest_culled_px = 4.0;  // the parts are about 20 pixels across
    widget_->set_motion_detail(small_only);
    const MotionFrames before = motion().frames();
    const QPoint end = orbit(3);
    EXPECT_EQ(motion().frames().coarse, before.coarse) << "a frame that left no part out counted as coarse";
    EXPECT_EQ(motion().frames().full, before.full + 3);
    EXPECT_EQ(motion().cull_size(), 0.0);
    EXPECT_FALSE(culled(part_id(3, 4)));
    EXPECT_TRUE(motion().boxes().IsNull());
    QTest::mouseRelease(widget_.get(), Qt::RightButton, Qt::NoModifier, end);
}

TEST_F(MotionTest, ScenesOfFewerPartsThanTheSmallestSceneStayFullDetail) {
    MotionDetail few = kTightBudget;
    few.smallest_scene = kRows * kRows + 1;
    widget_->set_motion_detail(few);
    const MotionFrames before = motion().frames();
    const QPoint end = orbit(4);
    EXPECT_EQ(motion().frames().coarse, before.coarse);
    EXPECT_EQ(motion().cull_size(), 0.0);
    QTest::mouseRelease(widget_.get(), Qt::RightButton, Qt::NoModifier, end);
}

//! The same scene, run again at device pixel ratios 2 and 1.5: culling sizes are logical pixels, picks are where the
//! user points.
using HiDpiMotionTest = MotionTest;

TEST_F(HiDpiMotionTest, CoarseFramesCullByLogicalPixelsAndHoversFindTheParts) {
    // OCC measures a part by its box's diagonal: about 28 logical pixels after the zoom, at any ratio. A culling
    // size of 32 leaves the parts out, one of 8 none.
    MotionDetail detail = kTightBudget;
    detail.largest_culled_px = 32.0;
    widget_->set_motion_detail(detail);
    wheel(widget_.get(), QPoint(0, 120), QPoint(400, 300));
    QCoreApplication::processEvents();
    EXPECT_EQ(motion().cull_size(), 32.0);
    EXPECT_TRUE(culled(part_id(9, 10)));
    EXPECT_EQ(hovered_at(widget_pixel_of(*widget_, top_of(9, 10))), part_id(9, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !motion().is_moving(); }, 5000));

    detail.largest_culled_px = 8.0;
    widget_->set_motion_detail(detail);
    wheel(widget_.get(), QPoint(0, -120), QPoint(400, 300));
    QCoreApplication::processEvents();
    EXPECT_EQ(motion().cull_size(), 0.0) << "parts twice the largest culled size were left out";
    EXPECT_FALSE(culled(part_id(9, 10)));
    EXPECT_EQ(hovered_at(widget_pixel_of(*widget_, top_of(9, 10))), part_id(9, 10));
}

//! A product of 100 part instances, opened from its file with the viewer's default settings.
class SmallProductMotionTest : public StandardVistoraTest {};

TEST_F(SmallProductMotionTest, AProductOfAHundredPartsNeverGoesCoarse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("small.step"));
    cad_samples::write_nested_product_step(file, {cad_samples::bracket(), cad_samples::pin()},
                                           {QStringLiteral("Bracket"), QStringLiteral("Pin")},
                                           {Rgb{0.8, 0.3, 0.1}, Rgb{0.2, 0.5, 0.8}}, 2, 50);
    ASSERT_EQ(manager_->import_file(file).size(), 100);
    widget_->fit_all();
    QCoreApplication::processEvents();
    const MotionBudget& motion = *widget_->get_motion_budget();
    const MotionFrames before = motion.frames();

    const QPoint press(400, 300);
    QTest::mousePress(widget_.get(), Qt::RightButton, Qt::NoModifier, press);
    for (int step = 1; step <= 4; ++step) {
        move_with(widget_.get(), press + QPoint(10 * step, 3 * step), Qt::RightButton);
        QCoreApplication::processEvents();
    }
    wheel(widget_.get(), QPoint(0, -120), press);
    QCoreApplication::processEvents();
    EXPECT_EQ(motion.frames().coarse, before.coarse) << "a small product went coarse";
    EXPECT_EQ(motion.frames().full, before.full + 5);
    EXPECT_TRUE(motion.boxes().IsNull());
    QTest::mouseRelease(widget_.get(), Qt::RightButton, Qt::NoModifier, press + QPoint(40, 12));
}

}  // namespace
}  // namespace morvela::testing
