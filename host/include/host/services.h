// The services a viewer widget builds on its own OCC stack, and the factory that makes them.
#pragma once

#include <host/types.h>

#include <AIS_InteractiveContext.hxx>
#include <Aspect_GradientFillMethod.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>

#include <QMap>

#include <functional>
#include <memory>
#include <utility>

namespace morvela {

//! Maps shape IDs to displayed objects and drives the camera of one view.
class ViewService {
public:
    virtual ~ViewService() = default;

    //! The view adopts its window's current size.
    virtual void must_be_resized() = 0;
    //! Redraws the view.
    virtual void redraw() = 0;
    //! Sets the default camera.
    virtual void setup_initial_view() = 0;
    //! Frames everything displayed.
    virtual void fit_all() = 0;
    //! Resizes the reference planes to the current view scale.
    virtual void update_plane_display_sizes() = 0;

    //! Displays the shape under the ID (replacing what the ID showed); returns the ID, or none on failure.
    //! No colour means the service's default; no width means the service's default line width.
    virtual std::optional<QString> display_shape(const TopoDS_Shape& shape, const QString& shape_id,
                                                 const std::optional<Rgb>& color = std::nullopt, bool update = true,
                                                 std::optional<double> width = std::nullopt) = 0;
    //! Displays a finite reference plane under the ID.
    virtual void display_plane(const QString& shape_id, const Vec3& origin, const Vec3& normal) = 0;
    //! Removes a shape displayed by display_shape; an unknown ID is ignored.
    virtual void erase_shape(const QString& shape_id, bool update = true) = 0;
    //! Removes a plane displayed by display_plane; an unknown ID is ignored.
    virtual void erase_plane(const QString& shape_id, bool update = true) = 0;
    //! Removes everything registered.
    virtual void erase_all() = 0;

    //! The display record of the ID, or none.
    virtual std::optional<ShapeInfo> get_shape_info(const QString& shape_id) const = 0;
    //! Every displayed shape by ID.
    virtual QMap<QString, ShapeInfo> get_all_shapes() const = 0;
    //! How many shapes are displayed.
    virtual int get_shape_count() const = 0;
    //! Whether the shape is shown; false for an unknown ID.
    virtual bool is_shape_visible(const QString& shape_id) const = 0;
    //! Shows or hides the shape (an unknown ID is ignored).
    virtual void set_shape_visibility(const QString& shape_id, bool visible, bool update = true) = 0;
    //! Makes the shapes of these IDs the context's selection (unknown IDs are skipped).
    virtual void select_shapes(const QStringList& shape_ids) = 0;
    //! The ID an interactive object is registered under, or none.
    virtual std::optional<QString> get_shape_id_for_ais_shape(const Handle(AIS_InteractiveObject)& object) const = 0;
    //! The interactive object of a displayed plane, or null.
    virtual Handle(AIS_InteractiveObject) get_plane_ais(const QString& shape_id) const = 0;
    //! The context the service displays into.
    virtual Handle(AIS_InteractiveContext) get_context() const = 0;

    //! Turns the camera to a standard direction.
    virtual void set_projection(ViewDirection direction) = 0;
    //! Perspective or orthographic projection.
    virtual void set_projection_type(ProjectionType projection_type) = 0;
    //! Draws every shape in the mode.
    virtual void set_display_mode(DisplayMode mode) = 0;
    //! A solid background colour.
    virtual void set_background_color(const Rgb& color) = 0;
    //! A two-colour background; color1 at the top of a vertical gradient.
    virtual void set_background_gradient(const Rgb& color1, const Rgb& color2, Aspect_GradientFillMethod method) = 0;
    //! 0 = opaque, 1 = fully transparent.
    virtual void set_global_transparency(double transparency, bool update = true) = 0;

    //! Starts an orbit at the pixel.
    virtual void start_rotation(int x, int y) = 0;
    //! Continues the orbit to the pixel.
    virtual void rotate(int x, int y) = 0;
    //! Pans by the pointer delta in pixels (y down: dragging down moves the scene down).
    virtual void pan(int dx, int dy) = 0;
    //! Zooms by the factor (> 1 zooms in).
    virtual void zoom(double factor) = 0;
    //! Zooms by the factor keeping the scene point under the view pixel where it is. A service that cannot zooms
    //! about the view centre.
    virtual void zoom_at(double factor, int x, int y) {
        static_cast<void>(x);
        static_cast<void>(y);
        zoom(factor);
    }
    //! Turns the camera about its line of sight through the view centre: a positive angle (radians) turns the
    //! scene counter-clockwise on screen. A service that cannot does nothing.
    virtual void turn(double angle) { static_cast<void>(angle); }
};

//! Selection bookkeeping of one interactive context.
class SelectionService {
public:
    virtual ~SelectionService() = default;

    //! Sets the selection and hover highlight colours.
    virtual void configure_selection_colors() = 0;
    //! Activates every displayed, non-excluded object for the mode (again, when it is the current one).
    virtual void set_mode(SelectionMode mode) = 0;
    //! The current selection mode.
    virtual SelectionMode get_mode() const = 0;
    //! Picking and hover on or off.
    virtual void set_enabled(bool enabled) = 0;
    //! Whether picking and hover are on.
    virtual bool is_enabled() const = 0;
    //! Clears the selection: nothing is selected afterwards.
    virtual void clear() = 0;
    //! Detection and hover highlight at the pixel; redraws when redraw is true.
    virtual void move_to(int x, int y, const Handle(V3d_View)& view, bool redraw = true) = 0;
    //! The ID of the detected shape, or none.
    virtual std::optional<QString> get_hovered_shape_id(const ViewService& view_service) const = 0;
    //! The object at the pixel replaces the selection, or is added when replace is false.
    virtual void select(int x, int y, const Handle(V3d_View)& view, bool replace = true) = 0;
    //! Makes every object that may lie under the pixel pickable before a caller detects there through the context
    //! itself (AIS_InteractiveContext::MoveTo). A service that activates every object at once does nothing.
    virtual void prepare_pick(int /*x*/, int /*y*/, const Handle(V3d_View)& /*view*/) {}
    //! Selected interactive objects in selection order.
    virtual QList<Handle(AIS_InteractiveObject)> get_selected_shapes() const = 0;
    //! Selected sub-shapes (faces in SURFACE mode, edges in EDGE mode, ...).
    virtual QList<TopoDS_Shape> get_selected_subshapes() const = 0;
    //! Higher priority wins coplanar picks.
    virtual void set_shape_selection_priority(const Handle(AIS_InteractiveObject)& object, int priority) = 0;
    //! The object is never activated for picking.
    virtual void exclude_from_selection(const Handle(AIS_InteractiveObject)& object) = 0;
    //! The object may be activated for picking again.
    virtual void remove_excluded(const Handle(AIS_InteractiveObject)& object) = 0;
    //! No object is excluded from picking any more.
    virtual void clear_excluded() = 0;
};

//! Plane-coordinate maths and sketch geometry. Builders return a null shape on failure.
class SketchService {
public:
    virtual ~SketchService() = default;

    //! The camera up vector for a view looking along the normal.
    virtual Vec3 up_vector_for_normal(double nx, double ny, double nz) const = 0;
    //! The plane's local (u, v) axes; u × v = normal.
    virtual std::pair<Vec3, Vec3> plane_local_axes(const PlaneProperties& plane) const = 0;
    //! Where the pixel's view ray meets the plane, in plane coordinates; none when it cannot.
    virtual std::optional<UV> screen_to_plane_coords(const Handle(V3d_View)& view, const PlaneProperties& plane, int x,
                                                     int y) const = 0;

    //!@{
    //! Builders of sketch geometry on the plane from plane coordinates (world units): an edge, an arc through
    //! three points, a wire (a face when closed and filled), a rectangle from its lower-left corner, a circle
    //! from its centre. Each returns a null shape when the input cannot be built.
    virtual TopoDS_Shape create_line_on_plane(const PlaneProperties& plane, const UV& p1, const UV& p2) const = 0;
    virtual TopoDS_Shape create_arc_on_plane(const PlaneProperties& plane, const UV& start, const UV& mid,
                                             const UV& end) const = 0;
    virtual TopoDS_Shape create_polyline_on_plane(const PlaneProperties& plane, const QList<UV>& points,
                                                  bool closed = false, bool filled = false) const = 0;
    virtual TopoDS_Shape create_rectangle_on_plane(const PlaneProperties& plane, double u, double v, double width,
                                                   double height, bool filled = false) const = 0;
    virtual TopoDS_Shape create_circle_on_plane(const PlaneProperties& plane, double cu, double cv, double radius,
                                                bool filled = false) const = 0;
    //!@}
};

//! Sketch grid geometry and snapping.
class SketchGridService {
public:
    virtual ~SketchGridService() = default;

    //! One compound of the minor grid lines over ±extent; null when spacing or extent is unusable.
    virtual TopoDS_Shape create_minor_grid(const PlaneProperties& plane, double spacing, double extent = 500.0) const = 0;
    //! One compound of the major lines (every major_factor-th line); null when unusable.
    virtual TopoDS_Shape create_major_grid(const PlaneProperties& plane, double spacing, int major_factor = 5,
                                           double extent = 500.0) const = 0;
    //! The nearest grid node; the point unchanged when spacing is unusable.
    virtual UV snap_point(double u, double v, double spacing) const = 0;
};

//! How a widget obtains its services. An empty factory leaves that service absent.
struct HostServices {
    //!@{
    //! Factories of the view, selection and sketch services; each empty one leaves its service absent.
    std::function<std::unique_ptr<ViewService>(const Handle(V3d_View)&, const Handle(V3d_Viewer)&,
                                               const Handle(AIS_InteractiveContext)&)>
        view_service;
    std::function<std::unique_ptr<SelectionService>(const Handle(AIS_InteractiveContext)&)> selection_service;
    std::function<std::unique_ptr<SketchService>()> sketch_service;
    //!@}
    //! Receives the widget's sketch service (may be null when that one is absent).
    std::function<std::unique_ptr<SketchGridService>(SketchService*)> sketch_grid_service;

    //! The working services of the standard host on OCC.
    static HostServices standard();
};

}  // namespace morvela
