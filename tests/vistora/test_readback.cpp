// What a host reads back from the viewer: the selected shapes' IDs, a picture of the view written to a file, and
// background colours it refuses.
#include "occ_view.h"
#include "vistora_fixture.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace morvela::testing {
namespace {

// Fixture: box a stays where add_box puts it, box b is moved 20 along x and sphere c to (-20, -20,
// 0), so the three lie apart and a click at a point lands on exactly one of them.
class ReadBackTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // With the camera straight above, px of a point on a top face (z = 10 for the boxes) falls
        // on that face, which the clicks below rely on.
        look_down_z(widget_->_view, 100.0);
        a_ = *manager_->add_box(10, 10, 10, Rgb{0.9, 0.2, 0.1}, QStringLiteral("a"));
        b_ = *manager_->add_box(10, 10, 10, Rgb{0.1, 0.3, 0.9}, QStringLiteral("b"));
        c_ = *manager_->add_sphere(5, Rgb{0.2, 0.8, 0.2}, QStringLiteral("c"));
        // b's top face is then centred at (25, 5, 10), the point the first click uses.
        manager_->set_placement(b_, Vec3{20, 0, 0}, Vec3{});
        manager_->set_placement(c_, Vec3{-20, -20, 0}, Vec3{});
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir_;
    QString a_, b_, c_;
};

TEST_F(ReadBackTest, SelectedShapeIdsFollowClicksSelectShapesAndClear) {
    EXPECT_TRUE(widget_->get_selected_shape_ids().isEmpty());
    click(widget_.get(), Qt::LeftButton, px(Vec3{25, 5, 10}));
    EXPECT_EQ(widget_->get_selected_shape_ids(), QStringList{b_});
    // Ctrl adds a to the existing selection, and the IDs come back in selection order: b first,
    // then a.
    click(widget_.get(), Qt::LeftButton, px(Vec3{5, 5, 10}), Qt::ControlModifier);
    EXPECT_EQ(widget_->get_selected_shape_ids(), (QStringList{b_, a_})) << "in the order of the selection";

    // Only the set is checked here, since the order select_shapes yields is not asserted.
    widget_->select_shapes({c_, a_});
    const QStringList selected = widget_->get_selected_shape_ids();
    EXPECT_EQ(QSet<QString>(selected.cbegin(), selected.cend()), (QSet<QString>{a_, c_}));
    widget_->clear_selection();
    EXPECT_TRUE(widget_->get_selected_shape_ids().isEmpty());

    // A selected face gives its shape's ID.
    widget_->set_selection_mode(SelectionMode::SURFACE);
    // In surface mode the click picks a face, yet the reported ID is still that of the shape
    // owning it.
    click(widget_.get(), Qt::LeftButton, px(Vec3{5, 5, 10}));
    EXPECT_EQ(widget_->get_selected_shape_ids(), QStringList{a_});
}

TEST_F(ReadBackTest, BackgroundColoursOutsideZeroToOneAreRefusedWithAWarning) {
    widget_->set_background_color(Rgb{1, 1, 1});
    // The pixel at (5, 5) is the sample compared at the end, taken after the background is set to
    // white.
    const QColor before = grab_screen(widget_.get(), widget_->_view).pixelColor(5, 5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One case per kind of bad channel: NaN mixed with values out of range, above 1 alone, and
    // below 0 alone.
    for (const Rgb& bad : {Rgb{5, -3, nan}, Rgb{1.5, 0, 0}, Rgb{0, 0, -0.1}}) {
        // A new capture per colour, so each bad colour must raise both warnings by itself.
        VistoraLogCapture log;
        widget_->set_background_color(bad);
        // The gradient's first colour is valid, so the refusal must come from the second.
        widget_->set_background_gradient(Rgb{0, 0, 0}, bad);
        EXPECT_TRUE(log.has(QtWarningMsg, QStringLiteral("set_background_color refused the colour")));
        EXPECT_TRUE(log.has(QtWarningMsg, QStringLiteral("set_background_gradient refused the colour")));
    }
    // Both setters were refused, so the sampled pixel still has its white value.
    EXPECT_EQ(grab_screen(widget_.get(), widget_->_view).pixelColor(5, 5), before) << "the background changed";
}

// ---- Pictures of the view: run again at pixel ratios 2 and 1.5 ---------------------------------------------------

class HiDpiSaveImageTest : public ReadBackTest {};

// Device size is the logical size times the pixel ratio, e.g. 800 x 600 at ratio 1.5 gives 1200 x
// 900; the screen grab must match that size too.
TEST_F(HiDpiSaveImageTest, ThePictureHasTheViewsSizeAndShowsWhatTheWindowShows) {
    const QImage screen = grab_screen(widget_.get(), widget_->_view);
    // The upper-case suffix still yields a PNG: QImageReader identifies the format from the file
    // itself.
    const QString png = dir_.filePath(QStringLiteral("view.PNG"));
    widget_->save_image(png);
    QImageReader reader(png);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    const QSize device = (QSizeF(widget_->size()) * widget_->devicePixelRatioF()).toSize();
    EXPECT_EQ(image.size(), device) << "the view's size in device pixels";
    ASSERT_EQ(screen.size(), image.size());
    // The same picture as on screen: every 8th pixel compared, the shapes' colours among them.
    double worst = 0.0;
    int coloured = 0;
    // Sampling every 8th pixel in both directions keeps the comparison cheap while still covering
    // the shapes.
    for (int y = 0; y < image.height(); y += 8) {
        for (int x = 0; x < image.width(); x += 8) {
            const QColor a = image.pixelColor(x, y);
            const QColor b = screen.pixelColor(x, y);
            worst = std::max({worst, double(std::abs(a.redF() - b.redF())), double(std::abs(a.greenF() - b.greenF())),
                              double(std::abs(a.blueF() - b.blueF()))});
            // Counts red-dominant pixels: box a (0.9, 0.2, 0.1) passes the test, blue box b and
            // green sphere c do not.
            coloured += a.redF() > a.blueF() + 0.3 ? 1 : 0;
        }
    }
    // 0.05 is the largest channel difference allowed between the saved picture and the window.
    EXPECT_LT(worst, 0.05) << "the picture differs from the window";
    EXPECT_GT(coloured, 0) << "the red box is not in the picture";

    const QString jpeg = dir_.filePath(QStringLiteral("view.jpeg"));
    // An explicit width and height give exactly 320 x 200, whatever the pixel ratio.
    widget_->save_image(jpeg, 320, 200);
    QImageReader jpeg_reader(jpeg);
    EXPECT_EQ(jpeg_reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(jpeg_reader.size(), QSize(320, 200));
}

TEST_F(ReadBackTest, BadPathsAndSizesAreRefusedWithTheirReason) {
    // Returns the refusal's what() text, or "not refused" when save_image does not throw.
    const auto message = [&](const QString& path, int width = 0, int height = 0) -> std::string {
        try {
            widget_->save_image(path, width, height);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "not refused";
    };
    // The folder's name ends in .png, so it can only be refused for being a directory, not for its
    // format.
    QDir(dir_.path()).mkdir(QStringLiteral("folder.png"));
    EXPECT_NE(message(dir_.filePath(QStringLiteral("folder.png"))).find("it is a directory"), std::string::npos);
    EXPECT_NE(message(dir_.filePath(QStringLiteral("view.bmp2"))).find("unknown image format"), std::string::npos);
    // A path with no extension is refused the same way as an unknown one.
    EXPECT_NE(message(dir_.filePath(QStringLiteral("view"))).find("unknown image format"), std::string::npos);
    EXPECT_NE(message(dir_.filePath(QStringLiteral("missing/view.png"))).find("no such folder"), std::string::npos);
    EXPECT_THROW(widget_->save_image(dir_.filePath(QStringLiteral("v.png")), -1, 10), std::invalid_argument);
    EXPECT_THROW(widget_->save_image(dir_.filePath(QStringLiteral("v.png")), 10, 100000), std::invalid_argument);
    // Neither refused size left a file behind.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("v.png"))));
}

}  // namespace
}  // namespace morvela::testing
