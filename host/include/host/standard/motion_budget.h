// Coarse frames while a view's camera moves: parts small on screen are culled from the shapes' layer and drawn as
// their boxes, at a culling size that keeps a frame within a time budget; full detail again once the camera is still.
#pragma once

#include <host/standard/framed_view.h>

#include <AIS_InteractiveContext.hxx>
#include <AIS_InteractiveObject.hxx>
#include <V3d_View.hxx>

#include <QString>

#include <memory>
#include <optional>

class QLoggingCategory;

namespace morvela {

//! How a view draws while its camera moves (an orbit, a pan, a zoom, a touchpad gesture): the settings of a
//! MotionBudget. The defaults keep a software-rendered view of thousands of parts moving at about 25 frames a
//! second and leave smaller scenes, and scenes whose frames already fit, exactly as they are.
struct MotionDetail {
    //! The time a frame may take while the camera moves, in milliseconds; 0 draws every frame in full detail.
    double frame_budget_ms = 40.0;
    //! The largest size on screen, in logical pixels, at which a part may be left out of a moving frame (and drawn
    //! as its box); larger parts are always drawn in full.
    double largest_culled_px = 16.0;
    //! Scenes of fewer parts than this are always drawn in full.
    int smallest_scene = 500;
    //! How long the camera must stay still, in milliseconds, before the next frame is full detail (a released
    //! button or an ended gesture brings it at once).
    int still_delay_ms = 150;

    //! Equal when every setting is.
    bool operator==(const MotionDetail& other) const {
        return frame_budget_ms == other.frame_budget_ms && largest_culled_px == other.largest_culled_px &&
               smallest_scene == other.smallest_scene && still_delay_ms == other.still_delay_ms;
    }
    //! Different when any setting is.
    bool operator!=(const MotionDetail& other) const { return !(*this == other); }
};

//! Why the settings cannot be used (a budget that is negative or not finite, a culling size that is not positive
//! or above MAX_CULLED_PX, a negative scene size, a still delay outside 0 to MAX_STILL_DELAY_MS), or none.
std::optional<QString> motion_detail_refusal(const MotionDetail& detail);
//! The largest culling size MotionDetail takes, logical pixels.
constexpr double MAX_CULLED_PX = 4096.0;
//! The longest still delay MotionDetail takes, milliseconds.
constexpr int MAX_STILL_DELAY_MS = 60000;

//! The frames a MotionBudget has seen its view draw in full (every layer), by detail.
struct MotionFrames {
    int coarse = 0;  //!< frames with parts culled
    int full = 0;    //!< full-detail frames
};

//! Keeps the frames of a FramedView within a time budget while its camera moves. The owner reports each camera
//! step with camera_moved() and the end of a motion (a released button, an ended gesture) with camera_stopped();
//! the camera still for MotionDetail::still_delay_ms ends a motion too. While a motion runs and the last
//! full-detail frame took longer than the budget, each frame culls the parts of the default z-layer that are smaller
//! on screen than a culling size (OCC's size culling, Graphic3d_ZLayerSettings::SetCullingSize) and draws their
//! boxes, in their colours, as one presentation. The culling size is the smallest of a ladder of sizes, up to
//! MotionDetail::largest_culled_px, at which the frame is expected to fit the budget, from the time each frame
//! took. The first frame after a motion is full detail, as if there had been none.
//!
//! Only drawing changes: picking works on the parts themselves at any time (OCC's selection does not look at what
//! the renderer culled), the boxes are a transient presentation without selection data, and immediate layers
//! (the gizmo, highlights of the pointer, previews) are never culled.
class MotionBudget : public FullFrameObserver {
public:
    //! Budgets the frames of the view (another view than a FramedView is always drawn in full detail); the boxes
    //! are displayed in the context, the view's. Failures are logged at warning level in the category.
    MotionBudget(const Handle(V3d_View)& view, const Handle(AIS_InteractiveContext)& context,
                 const QLoggingCategory& category);
    //! Leaves the view as without a budget: no culling, no boxes, no observer.
    ~MotionBudget() override;
    MotionBudget(const MotionBudget&) = delete;
    MotionBudget& operator=(const MotionBudget&) = delete;

    //! Takes new settings, used from the next frame; throws std::invalid_argument with motion_detail_refusal's
    //! reason for settings it cannot use.
    void set_detail(const MotionDetail& detail);
    //! The settings in use.
    const MotionDetail& detail() const;

    //! The camera took a step of a motion: until the motion ends, frames may be coarse.
    void camera_moved();
    //! The motion ended: the next frame is full detail (asked for at once when the last one was not).
    void camera_stopped();
    //! Whether a motion runs.
    bool is_moving() const;

    //! The culling size of the last full frame drawn, logical pixels; 0 when it was full detail.
    double cull_size() const;
    //! The frames drawn since the budget was made.
    MotionFrames frames() const;
    //! The presentation of the culled parts' boxes while the frames are coarse; null otherwise. It is marked
    //! transient and has no selection data.
    Handle(AIS_InteractiveObject) boxes() const;

    //! Chooses the culling size of the coming frame (FramedView's call).
    void before_full_frame() override;
    //! Learns from the time the frame took (FramedView's call).
    void after_full_frame(double milliseconds) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace morvela
