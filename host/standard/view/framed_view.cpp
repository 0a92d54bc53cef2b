// FramedView: redraw requests noted during an event-loop turn and drawn by one posted flush.
#include <host/standard/framed_view.h>

#include <host/guard.h>

#include <Aspect_Window.hxx>
#include <Image_PixMap.hxx>
#include <Bnd_Box.hxx>
#include <Graphic3d_CView.hxx>
#include <Graphic3d_Camera.hxx>
#include <OpenGl_Context.hxx>
#include <OpenGl_GraphicDriver.hxx>
#include <V3d_Viewer.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_SequenceOfInteger.hxx>
#include <TCollection_AsciiString.hxx>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <cmath>
#include <limits>

namespace morvela {

int ImmediateOnlyScope::depth_ = 0;

namespace {

//! Marks a direct draw for the scope's lifetime, so that OCC's nested Redraw calls draw rather than post.
class DrawingNow {
public:
    explicit DrawingNow(int& depth) : depth_(depth) { ++depth_; }
    ~DrawingNow() { --depth_; }
    DrawingNow(const DrawingNow&) = delete;
    DrawingNow& operator=(const DrawingNow&) = delete;

private:
    int& depth_;
};

bool has_mapped_window(const V3d_View& view) {
    // Drawing into a window that is hidden again (its widget closed before the flush ran) corrupts the software
    // renderer's memory; a window shown again is exposed and repainted anyway.
    const Handle(Aspect_Window)& window = view.Window();
    return !window.IsNull() && window->IsMapped();
}

bool within_camera_extent(const gp_Pnt& p) {
    return std::abs(p.X()) <= MAX_CAMERA_EXTENT && std::abs(p.Y()) <= MAX_CAMERA_EXTENT &&
           std::abs(p.Z()) <= MAX_CAMERA_EXTENT;  // false for NaN too
}

//! OCC's near end of a perspective depth range as a fraction of the depth of the scene's middle: what keeps a
//! 24-bit depth buffer resolving a thousandth of that depth there.
constexpr double PERSPECTIVE_NEAR_OF_MIDDLE = 5.97e-4;
//! The far end's clearance beyond the farthest point, relative to its depth: single-precision rounding.
constexpr double DEPTH_MARGIN = 1e-5;

bool is_camera_length(double length) { return length >= MIN_CAMERA_EXTENT && length <= MAX_CAMERA_EXTENT; }

}  // namespace

bool is_sound_camera(const Graphic3d_Camera& camera) {
    if (!within_camera_extent(camera.Eye()) || !within_camera_extent(camera.Center()) ||
        !is_camera_length(camera.Scale())) {
        return false;
    }
    // OCC frames a flat scene (a sketch face-on) with its eye on the centre: an orthographic camera keeps its
    // direction apart from the distance and needs none; a perspective one sees from its eye.
    const double distance = camera.Distance();
    if (camera.IsOrthographic() ? !(distance >= 0.0 && distance <= MAX_CAMERA_EXTENT) : !is_camera_length(distance)) {
        return false;
    }
    const gp_XYZ& up = camera.Up().XYZ();
    const gp_XYZ& direction = camera.Direction().XYZ();
    // OCC builds the view's axes from up x direction: an up direction along the line of sight has none.
    if (!(up.Crossed(direction).Modulus() > 1e-9)) {
        return false;
    }
    const double aspect = camera.Aspect();
    if (!(std::isfinite(aspect) && aspect > 0.0)) {
        return false;
    }
    const double z_near = camera.ZNear();
    const double z_far = camera.ZFar();
    if (!std::isfinite(z_near) || !std::isfinite(z_far) || !(z_far > z_near)) {
        return false;
    }
    return camera.IsOrthographic() || z_near > 0.0;
}

void limit_depth_range(const V3d_View& view) {
    const Handle(Graphic3d_Camera)& camera = view.Camera();
    if (camera.IsNull() || camera->IsOrthographic()) {
        return;
    }
    double z_near = camera->ZNear();
    double z_far = camera->ZFar();
    if (!(z_near > 0.0) || !std::isfinite(z_far)) {
        return;
    }
    // The depths of the scene's bounding box corners along the line of sight, as OCC measures them.
    const Bnd_Box scene = view.View().IsNull() ? Bnd_Box() : view.View()->MinMaxValues(true);
    if (!scene.IsVoid()) {
        const gp_XYZ low = scene.CornerMin().XYZ();
        const gp_XYZ high = scene.CornerMax().XYZ();
        const gp_XYZ scale = camera->AxialScale();
        const gp_XYZ eye = camera->Eye().XYZ();
        const gp_XYZ direction = camera->Direction().XYZ();
        double behind = 0.0;  // the deepest point behind the eye, as a positive depth
        double nearest = std::numeric_limits<double>::infinity();
        double farthest = 0.0;
        for (int corner = 0; corner < 8; ++corner) {
            const gp_XYZ p((corner & 1 ? high : low).X() * scale.X(), (corner & 2 ? high : low).Y() * scale.Y(),
                           (corner & 4 ? high : low).Z() * scale.Z());
            const double depth = (p - eye).Dot(direction);
            behind = std::max(behind, -depth);
            nearest = std::min(nearest, depth);
            farthest = std::max(farthest, depth);
        }
        if (std::isfinite(behind) && std::isfinite(farthest) && farthest > 0.0 && behind > farthest) {
            const double front_middle = (std::max(nearest, 0.0) + farthest) / 2;
            const double front_near = front_middle * PERSPECTIVE_NEAR_OF_MIDDLE;
            if (front_near > 0.0 && front_near < z_near) {
                z_near = front_near;
                z_far = std::max(z_far, farthest * (1.0 + DEPTH_MARGIN));
            }
        }
    }
    z_far = std::min(z_far, z_near * MAX_PERSPECTIVE_DEPTH_RATIO);
    if (z_far > z_near && (z_near != camera->ZNear() || z_far != camera->ZFar())) {
        camera->SetZRange(z_near, z_far);
    }
}

FramedView::FramedView(const Handle(V3d_Viewer)& viewer, QObject* owner, const QLoggingCategory& category)
    : V3d_View(viewer, viewer->DefaultTypeOfView()), owner_(owner), category_(&category) {}

void FramedView::Redraw() const {
    // ToPixMap renders into an offscreen buffer through Redraw: that one is drawn at once.
    if (drawing_now_ > 0 || !View()->FBO().IsNull()) {
        draw_full();
        return;
    }
    // Picking reads the camera's depth range, which OCC fits to the scene when it redraws: after a camera move,
    // fit it now, so that a pick made before the flush sees what the frame will show. (Fitting costs a pass over
    // the scene's bounds, too much to pay for each shape of a burst.)
    if (Camera()->WorldViewProjState() != camera_at_last_fit_) {
        keep_camera_sound();
        fit_depth();
        camera_at_last_fit_ = Camera()->WorldViewProjState();
    }
    request(ImmediateOnlyScope::active() ? Pending::IMMEDIATE : Pending::FULL);
}

void FramedView::keep_camera_sound() const {
    const Handle(Graphic3d_Camera)& camera = Camera();
    if (camera->WorldViewProjState() == camera_at_last_check_) {
        return;
    }
    if (is_sound_camera(*camera)) {
        if (last_sound_camera_.IsNull()) {
            last_sound_camera_ = new Graphic3d_Camera();
        }
        last_sound_camera_->Copy(camera);
    } else {
        restore_sound_camera();
    }
    camera_at_last_check_ = camera->WorldViewProjState();
}

bool FramedView::restore_sound_camera() const {
    if (last_sound_camera_.IsNull()) {
        return false;
    }
    // The window keeps its shape: only where the camera looks from and how far it sees go back.
    const Handle(Graphic3d_Camera)& camera = Camera();
    const double aspect = camera->Aspect();
    camera->Copy(last_sound_camera_);
    if (std::isfinite(aspect) && aspect > 0.0) {
        camera->SetAspect(aspect);
    }
    camera_at_last_check_ = camera->WorldViewProjState();
    return true;
}

void FramedView::fit_depth() const {
    try {
        AutoZFit();
        limit_depth_range(*this);
        return;
    } catch (const Standard_Failure&) {
    }
    // A scene OCC cannot fit in depth from this camera: the last sound camera sees it, with the range it had.
    restore_sound_camera();
}

void FramedView::fit_depth_if_scene_changed() const {
    if (pending_ != Pending::FULL) {
        return;
    }
    keep_camera_sound();
    fit_depth();
    camera_at_last_fit_ = Camera()->WorldViewProjState();
}

void FramedView::draw_full() const {
    keep_camera_sound();
    // The depth range is fitted here, with OCC's fit corrected, and the frame drawn in it: V3d_View::Redraw
    // would fit it again without the correction.
    fit_depth();
    FramedView& self = const_cast<FramedView&>(*this);
    const bool fitting = AutoZFitMode();
    const double fit_scale = AutoZFitScaleFactor();
    self.SetAutoZFitMode(false, fit_scale);
    try {
        try {
            V3d_View::Redraw();
        } catch (const Standard_Failure&) {
            // A camera OCC cannot draw with: the last sound one draws, in the depth range it had.
            if (!restore_sound_camera()) {
                throw;
            }
            V3d_View::Redraw();
        }
    } catch (...) {
        self.SetAutoZFitMode(fitting, fit_scale);
        throw;
    }
    self.SetAutoZFitMode(fitting, fit_scale);
}

void FramedView::RedrawImmediate() const {
    if (drawing_now_ > 0) {
        V3d_View::RedrawImmediate();
        return;
    }
    request(Pending::IMMEDIATE);
}

void FramedView::request(Pending what) const {
    if (what > pending_) {
        pending_ = what;
    }
    post_flush();
}

void FramedView::post_flush() const {
    if (flush_posted_) {
        return;
    }
    QObject* receiver = owner_ ? owner_.data() : QCoreApplication::instance();
    if (receiver == nullptr) {
        return;  // no event loop to run it: the next explicit flush draws
    }
    flush_posted_ = true;
    const Handle(FramedView) self(const_cast<FramedView*>(this));
    QMetaObject::invokeMethod(
        receiver,
        [self] {
            self->flush_posted_ = false;
            guarded(*self->category_, "FramedView::flush", [&] { self->flush(); });
        },
        Qt::QueuedConnection);
}

bool FramedView::flush() const {
    if (pending_ == Pending::NONE || !has_mapped_window(*this)) {
        return false;
    }
    const Pending what = pending_;
    pending_ = Pending::NONE;
    const Graphic3d_WorldViewProjState camera = Camera()->WorldViewProjState();
    const bool full = what == Pending::FULL || IsInvalidated() || camera != camera_at_last_full_;
    DrawingNow now(drawing_now_);
    if (full) {
        if (observer_ != nullptr) {
            observer_->before_full_frame();
        }
        const auto start = std::chrono::steady_clock::now();
        draw_full();
        if (observer_ != nullptr) {
            observer_->after_full_frame(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        camera_at_last_full_ = Camera()->WorldViewProjState();
        camera_at_last_fit_ = camera_at_last_full_;
        ++counts_.full_frames;
    } else {
        V3d_View::RedrawImmediate();
    }
    ++counts_.frames;
    return true;
}

void FramedView::redraw_now() const {
    pending_ = Pending::NONE;
    DrawingNow now(drawing_now_);
    draw_full();
    camera_at_last_full_ = Camera()->WorldViewProjState();
    camera_at_last_fit_ = camera_at_last_full_;  // V3d_View::Redraw fits the depth range
}

void FramedView::redraw_immediate_now() const {
    DrawingNow now(drawing_now_);
    V3d_View::RedrawImmediate();
}

std::optional<int> max_msaa_samples(const Handle(V3d_View)& view) {
    if (view.IsNull() || view->Viewer().IsNull()) return std::nullopt;
    const Handle(OpenGl_GraphicDriver) driver = Handle(OpenGl_GraphicDriver)::DownCast(view->Viewer()->Driver());
    if (driver.IsNull()) return std::nullopt;
    const Handle(OpenGl_Context) context = driver->GetSharedContext();
    if (context.IsNull()) return std::nullopt;
    return context->MaxMsaaSamples();
}

std::optional<QString> set_msaa_samples(const Handle(V3d_View)& view, int samples) {
    if (view.IsNull()) return QStringLiteral("there is no view");
    if (samples < 0) return QStringLiteral("a sample count cannot be negative");
    // Before the view has a context nothing can be checked; OCC draws with at most what the context gives.
    const std::optional<int> most = max_msaa_samples(view);
    if (most && samples > *most) return QStringLiteral("the OpenGL context gives at most %1").arg(*most);
    view->ChangeRenderingParams().NbMsaaSamples = samples;
    view->Invalidate();
    return std::nullopt;
}

void flush_frame(const Handle(V3d_View)& view) {
    const Handle(FramedView) framed = Handle(FramedView)::DownCast(view);
    if (!framed.IsNull()) {
        framed->flush();
    }
}

void fit_depth_for_pick(const Handle(V3d_View)& view) {
    const Handle(FramedView) framed = Handle(FramedView)::DownCast(view);
    if (!framed.IsNull()) {
        framed->fit_depth_if_scene_changed();
    }
}

bool view_to_pixmap(const Handle(V3d_View)& view, Image_PixMap& image, int width, int height) {
    if (view.IsNull() || view->Window().IsNull()) {
        return false;
    }
    const Handle(FramedView) framed = Handle(FramedView)::DownCast(view);
    if (framed.IsNull()) {
        return view->ToPixMap(image, width, height);
    }
    framed->flush();
    DrawingNow now(framed->drawing_now_);
    return framed->ToPixMap(image, width, height);
}

void save_view_image(const Handle(V3d_View)& view, const QString& path, int width, int height) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const char* format = suffix == QLatin1String("png")                                 ? "PNG"
                         : suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "JPEG"
                                                                                             : nullptr;
    if (format == nullptr) {
        throw std::invalid_argument(QStringLiteral("Cannot save an image to %1: unknown image format \"%2\" "
                                                   "(.png, .jpg or .jpeg)")
                                        .arg(path, suffix)
                                        .toStdString());
    }
    if (width < 0 || height < 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        throw std::invalid_argument(QStringLiteral("Cannot save an image of %1 x %2 pixels: each side must be 0 "
                                                   "(the view's own) to %3")
                                        .arg(width)
                                        .arg(height)
                                        .arg(MAX_IMAGE_SIDE)
                                        .toStdString());
    }
    const auto fail = [&](const QString& reason) {
        throw std::runtime_error(QStringLiteral("Cannot save an image to %1: %2").arg(path, reason).toStdString());
    };
    const QFileInfo info(path);
    if (info.isDir()) {
        fail(QStringLiteral("it is a directory"));
    }
    if (!info.absoluteDir().exists()) {
        fail(QStringLiteral("no such folder"));
    }
    if (view.IsNull() || view->Window().IsNull()) {
        fail(QStringLiteral("the view has no window to draw with"));
    }
    if (width == 0 || height == 0) {
        Standard_Integer window_width = 0;
        Standard_Integer window_height = 0;
        view->Window()->Size(window_width, window_height);
        width = width == 0 ? window_width : width;
        height = height == 0 ? window_height : height;
    }
    if (width <= 0 || height <= 0) {
        fail(QStringLiteral("the view has no size"));
    }
    Image_PixMap pixels;
    if (!pixels.InitZero(Image_Format_RGB, Standard_Size(width), Standard_Size(height))) {
        fail(QStringLiteral("no memory for %1 x %2 pixels").arg(width).arg(height));
    }
    bool drawn = false;
    try {
        drawn = view_to_pixmap(view, pixels, width, height);
    } catch (const Standard_Failure& failure) {
        fail(QStringLiteral("OCC could not draw the view (%1)").arg(QString::fromUtf8(failure.GetMessageString())));
    }
    if (!drawn) {
        fail(QStringLiteral("OCC could not draw the view at %1 x %2 pixels").arg(width).arg(height));
    }
    QImage image(width, height, QImage::Format_RGB888);
    const size_t row_bytes = size_t(width) * 3;
    for (int row = 0; row < height; ++row) {
        // Row 0 of an Image_PixMap is the top one whichever way its memory runs.
        std::memcpy(image.scanLine(row), pixels.Row(Standard_Size(row)), row_bytes);
    }
    QImageWriter writer(path, format);
    if (!writer.write(image)) {
        fail(writer.errorString());
    }
}

Graphic3d_ZLayerId transient_layer(const Handle(V3d_Viewer)& viewer) {
    static const TCollection_AsciiString NAME("morvela.transient");
    if (viewer.IsNull()) {
        return Graphic3d_ZLayerId_Top;
    }
    TColStd_SequenceOfInteger layers;
    viewer->GetAllZLayers(layers);
    for (TColStd_SequenceOfInteger::Iterator it(layers); it.More(); it.Next()) {
        if (viewer->ZLayerSettings(it.Value()).Name() == NAME) {
            return it.Value();
        }
    }
    Graphic3d_ZLayerSettings settings;
    settings.SetName(NAME);
    settings.SetImmediate(true);
    settings.SetClearDepth(false);  // drawn against the main layers' depth, as if among them
    Graphic3d_ZLayerId layer = Graphic3d_ZLayerId_UNKNOWN;
    if (!viewer->InsertLayerBefore(layer, settings, Graphic3d_ZLayerId_Top)) {
        return Graphic3d_ZLayerId_Top;
    }
    return layer;
}

bool is_immediate_layer(const Handle(V3d_Viewer)& viewer, Graphic3d_ZLayerId layer) {
    if (viewer.IsNull()) {
        return false;
    }
    try {
        return viewer->ZLayerSettings(layer).IsImmediate();
    } catch (const Standard_Failure&) {
        return false;  // not a layer of this viewer
    }
}

}  // namespace morvela
