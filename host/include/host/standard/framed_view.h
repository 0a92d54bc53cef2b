// One frame per event-loop turn: a V3d_View whose redraw requests are merged and drawn by one posted flush.
#pragma once

#include <optional>
#include <QString>

#include <Image_PixMap.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>

#include <Graphic3d_Camera.hxx>

#include <QPointer>

class QLoggingCategory;
class QObject;

namespace morvela {

//! What a FramedView has put on screen since it was made: every frame, and those that redrew the main layers.
struct FrameCounts {
    int frames = 0;       //!< full and immediate frames
    int full_frames = 0;  //!< frames that redrew every layer
};

//! Eye, centre and scale of a camera stay within this many world units of the origin: model geometry lies within
//! 1e15 of it, and a view of all of it from afar needs a hundred times that.
constexpr double MAX_CAMERA_EXTENT = 1e17;
//! The smallest distance and scale a camera works at: OCC's zoom stops views narrower than 1e-7 anyway.
constexpr double MIN_CAMERA_EXTENT = 1e-9;

//! Whether OCC can project, pick and fit the depth range with the camera: a finite eye and centre within
//! MAX_CAMERA_EXTENT, a distance and scale between MIN_CAMERA_EXTENT and MAX_CAMERA_EXTENT, an up direction off the
//! line of sight, a positive aspect ratio and a depth range its projection accepts.
bool is_sound_camera(const Graphic3d_Camera& camera);

//! The deepest perspective depth range, as far end / near end: OCC fits the range to the whole scene, and a shape a
//! thousand billion times farther than the nearest one leaves no picking frustum it can build in doubles (its
//! projection of selection boxes fails an assertion).
constexpr double MAX_PERSPECTIVE_DEPTH_RATIO = 1e9;

//! Corrects the perspective depth range OCC fitted to the view's scene, where OCC's own fit fails the scene:
//! - OCC puts the near end at a fraction of the depth of the scene's middle, measured over the whole scene, also
//!   the part behind the eye. A scene reaching far behind the eye (a shape a billion units away at the camera's
//!   back) so pushes the near end beyond everything in front of it, and nothing shows or picks. When the scene
//!   reaches deeper behind the eye than in front of it, the near end is set from the part in front instead, and
//!   the far end reaches the farthest point in front.
//! - The far end is brought within MAX_PERSPECTIVE_DEPTH_RATIO of the near end: what lies beyond is clipped rather
//!   than every pick failing.
//! An orthographic camera keeps its range.
void limit_depth_range(const V3d_View& view);

//! Told about each full frame a FramedView's flush draws: just before it (the last moment to choose what it shows)
//! and just after it, with the time drawing took. GUI thread only; neither call may throw.
class FullFrameObserver {
public:
    virtual ~FullFrameObserver() = default;
    //! A flush is about to draw every layer.
    virtual void before_full_frame() = 0;
    //! The flush drew every layer in this many milliseconds.
    virtual void after_full_frame(double milliseconds) = 0;
};

//! A view whose Redraw() and RedrawImmediate() only note what the next frame must draw and post one flush to the
//! owner's event loop, so that every request of one turn (AIS updates, the view service, paints, resizes) ends in
//! one frame drawn before the loop waits again. The frame redraws every layer when a full redraw was asked for,
//! the camera moved or OCC lost the main frame, and otherwise only the immediate layers over the kept main frame.
//! Nothing is drawn into a window that is not mapped.
class FramedView : public V3d_View {
    DEFINE_STANDARD_RTTI_INLINE(FramedView, V3d_View)
public:
    //! owner: the widget whose event loop runs the flush (a flush posted for a destroyed owner is dropped);
    //! category: where a failing flush is logged.
    FramedView(const Handle(V3d_Viewer)& viewer, QObject* owner, const QLoggingCategory& category);

    //! Asks for a full frame, drawn by the posted flush.
    void Redraw() const override;
    //! Asks for an immediate-layers frame, drawn by the posted flush.
    void RedrawImmediate() const override;

    //! Draws the pending frame now. Returns false when nothing was pending or the view has no mapped window.
    bool flush() const;
    //! Whether a frame waits for its flush.
    bool has_pending_frame() const { return pending_ != Pending::NONE; }
    //! Fits the depth range to the scene now when a full frame waits for its flush (the scene changed since the
    //! last fit).
    void fit_depth_if_scene_changed() const;
    //! The frames drawn so far.
    FrameCounts frame_counts() const { return counts_; }
    //! Sets the observer of the full frames flushes draw (not owned; null for none). Direct draws (redraw_now,
    //! pictures) are not reported.
    void set_full_frame_observer(FullFrameObserver* observer) { observer_ = observer; }

    //!@{
    //! Draws at once, bypassing the merge (pixel read-back through ToPixMap, benchmark baselines).
    void redraw_now() const;
    void redraw_immediate_now() const;
    //!@}

private:
    friend bool view_to_pixmap(const Handle(V3d_View)&, Image_PixMap&, int, int);
    enum class Pending { NONE, IMMEDIATE, FULL };
    void request(Pending what) const;
    void post_flush() const;
    //! Keeps a copy of a sound camera, and puts the last sound one back in place of one that is not: a camera OCC
    //! cannot work with would make every later redraw and pick fail.
    void keep_camera_sound() const;
    //! Puts the last sound camera back, keeping the window's aspect ratio. False when none was seen yet.
    bool restore_sound_camera() const;
    //! Fits the depth range to the scene; when OCC cannot, the last sound camera is put back instead.
    void fit_depth() const;
    //! V3d_View::Redraw from a sound camera. A scene OCC cannot fit in depth is drawn from the last sound camera
    //! in the depth range that camera had.
    void draw_full() const;

    QPointer<QObject> owner_;
    const QLoggingCategory* category_;
    mutable Pending pending_ = Pending::NONE;
    mutable bool flush_posted_ = false;
    mutable int drawing_now_ = 0;  // inside a flush or a direct draw: OCC's own calls draw at once
    mutable Graphic3d_WorldViewProjState camera_at_last_full_;
    mutable Graphic3d_WorldViewProjState camera_at_last_fit_;
    // The last camera seen sound, and the camera state it was checked at.
    mutable Handle(Graphic3d_Camera) last_sound_camera_;
    mutable Graphic3d_WorldViewProjState camera_at_last_check_;
    mutable FrameCounts counts_;
    FullFrameObserver* observer_ = nullptr;
};

//! While alive, full-redraw requests on any FramedView ask for the immediate layers only: for code that changed
//! nothing but presentations in immediate z-layers, or that repaints an unchanged scene after an expose.
//! GUI thread only; scopes nest.
class ImmediateOnlyScope {
public:
    ImmediateOnlyScope() { ++depth_; }
    ~ImmediateOnlyScope() { --depth_; }
    ImmediateOnlyScope(const ImmediateOnlyScope&) = delete;
    ImmediateOnlyScope& operator=(const ImmediateOnlyScope&) = delete;
    //! Whether a scope is alive.
    static bool active() { return depth_ > 0; }

private:
    static int depth_;
};

//! The most multisampling samples the view's OpenGL context can give; none while the view has no context yet.
std::optional<int> max_msaa_samples(const Handle(V3d_View)& view);
//! Sets the view's multisampling (0 = off) and asks for a full frame, unless the samples are negative or more than
//! its OpenGL context can give: then nothing changes and the reason is returned. Before the view has a context
//! any count from 0 is taken (OCC then draws with at most what the context gives).
std::optional<QString> set_msaa_samples(const Handle(V3d_View)& view, int samples);

//! Turns a view's immediate updates off for a scope and restores them after, so that OCC's camera steps (FitAll,
//! SetProj, Rotate, ...) draw nothing on the spot and the caller's redraw request is the one frame.
class DeferredRedraw {
public:
    //! Turns the view's immediate updates off.
    explicit DeferredRedraw(const Handle(V3d_View)& view) : view_(view), previous_(view->SetImmediateUpdate(false)) {}
    //! Puts the view's immediate updates back as they were.
    ~DeferredRedraw() { view_->SetImmediateUpdate(previous_); }
    DeferredRedraw(const DeferredRedraw&) = delete;
    DeferredRedraw& operator=(const DeferredRedraw&) = delete;

private:
    Handle(V3d_View) view_;
    bool previous_;
};

//! Draws the view's pending frame now when it is a FramedView (call before reading pixels); other views draw
//! when asked anyway.
void flush_frame(const Handle(V3d_View)& view);

//! Before a pick: when the scene changed since the depth range was last fitted (a FramedView waiting for a full
//! frame), fits it now, so that the pick sees the scene the coming frame shows rather than the one before (a
//! huge shape just hidden would otherwise still set the range, and clip what a hover should find).
void fit_depth_for_pick(const Handle(V3d_View)& view);

//! V3d_View::ToPixMap of what the view shows now, with the pending frame drawn on screen first (ToPixMap itself
//! also renders at once on a FramedView). False when OCC cannot render it.
bool view_to_pixmap(const Handle(V3d_View)& view, Image_PixMap& image, int width, int height);

//! Draws the view off screen at width x height pixels (0: the view's own size in device pixels, so the picture
//! matches what the window shows pixel for pixel at any pixel ratio) and writes it to path as PNG or JPEG, by the
//! suffix (.png, .jpg, .jpeg, any case). Throws std::invalid_argument for an unknown suffix or a size below 0 or
//! above MAX_IMAGE_SIDE, std::runtime_error (naming the path and the reason) for a view that cannot be drawn or a
//! path that cannot be written (a directory, a missing folder, no permission).
void save_view_image(const Handle(V3d_View)& view, const QString& path, int width = 0, int height = 0);
//! The largest side, in pixels, save_view_image draws.
constexpr int MAX_IMAGE_SIDE = 16384;

//! The viewer's layer for transient presentations that must look as if drawn among the scene's shapes (tested
//! against their depth, under OCC's Top layer) while costing only an immediate redraw when they change: drag
//! previews, sketch previews, the gizmo's rotation outline. Made on first use.
Graphic3d_ZLayerId transient_layer(const Handle(V3d_Viewer)& viewer);

//! True when objects in the layer are drawn by RedrawImmediate (OCC's Top, Topmost and TopOSD layers by default).
bool is_immediate_layer(const Handle(V3d_Viewer)& viewer, Graphic3d_ZLayerId layer);

}  // namespace morvela
