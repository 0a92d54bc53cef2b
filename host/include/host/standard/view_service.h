// The standard view service: a registry of shape IDs to AIS objects and the camera of one view.
#pragma once

#include <host/services.h>
#include <host/standard/shape_instance.h>
#include <host/standard/tessellation.h>

#include <AIS_Plane.hxx>
#include <AIS_Shape.hxx>
#include <Bnd_Box.hxx>

#include <QHash>

#include <memory>
#include <unordered_map>

namespace morvela {

//! Shapes displayed under an ID that begins with "__" (a widget's grid, previews, markers) are transient:
//! they are never activated for picking.
//!
//! A model shape with faces is drawn as an instance (ShapeInstance) of one shared presentation per geometry: shapes
//! with the same TopoDS_TShape and orientation, colour and width share one tessellation and one presentation, and
//! each instance adds its placement only. A shape erased and displayed again in one turn of the event loop with the
//! same geometry (a placement change) keeps its instance and moves it. A geometry whose faces a file coloured shows
//! those colours over the shape's colour when the shape has the colour the file gave it; a colour the host set
//! instead colours the whole shape. Instances are displayed without selection
//! data; the selection service builds it when a pick first needs it.
class StandardViewService : public ViewService {
public:
    //! Displays into the context and drives the camera of the view (none of them owned).
    StandardViewService(const Handle(V3d_View)& view, const Handle(V3d_Viewer)& viewer,
                        const Handle(AIS_InteractiveContext)& context);

    void must_be_resized() override;
    void redraw() override;
    void setup_initial_view() override;
    void fit_all() override;
    void update_plane_display_sizes() override;

    std::optional<QString> display_shape(const TopoDS_Shape& shape, const QString& shape_id,
                                         const std::optional<Rgb>& color = std::nullopt, bool update = true,
                                         std::optional<double> width = std::nullopt) override;
    void display_plane(const QString& shape_id, const Vec3& origin, const Vec3& normal) override;
    void erase_shape(const QString& shape_id, bool update = true) override;
    void erase_plane(const QString& shape_id, bool update = true) override;
    void erase_all() override;

    std::optional<ShapeInfo> get_shape_info(const QString& shape_id) const override;
    QMap<QString, ShapeInfo> get_all_shapes() const override;
    int get_shape_count() const override;
    bool is_shape_visible(const QString& shape_id) const override;
    void set_shape_visibility(const QString& shape_id, bool visible, bool update = true) override;
    void select_shapes(const QStringList& shape_ids) override;
    std::optional<QString> get_shape_id_for_ais_shape(const Handle(AIS_InteractiveObject)& object) const override;
    Handle(AIS_InteractiveObject) get_plane_ais(const QString& shape_id) const override;
    Handle(AIS_InteractiveContext) get_context() const override;

    void set_projection(ViewDirection direction) override;
    void set_projection_type(ProjectionType projection_type) override;
    void set_display_mode(DisplayMode mode) override;
    void set_background_color(const Rgb& color) override;
    void set_background_gradient(const Rgb& color1, const Rgb& color2, Aspect_GradientFillMethod method) override;
    void set_global_transparency(double transparency, bool update = true) override;

    void start_rotation(int x, int y) override;
    void rotate(int x, int y) override;
    void pan(int dx, int dy) override;
    void zoom(double factor) override;
    void zoom_at(double factor, int x, int y) override;
    void turn(double angle) override;

    //!@{
    //! Line width (pixels) when display_shape gives none, and transparency of reference planes (0 opaque, 1 clear).
    static constexpr double DEFAULT_LINE_WIDTH = 1.0;
    static constexpr double PLANE_TRANSPARENCY = 0.7;
    //!@}

    //! Shared presentations alive (one per geometry, colour and width in use).
    int shared_presentation_count() const { return static_cast<int>(prototypes_.size()); }

    ~StandardViewService() override;

private:
    struct PrototypeKey {
        const void* geometry = nullptr;  // the TopoDS_TShape
        int orientation = 0;
        Rgb color;
        double width = 0.0;
        bool file_styled = false;  // drawn with the sub-shape colours the file gives the geometry
        bool operator==(const PrototypeKey& other) const {
            return geometry == other.geometry && orientation == other.orientation && color == other.color &&
                   width == other.width && file_styled == other.file_styled;
        }
    };
    struct PrototypeKeyHash {
        size_t operator()(const PrototypeKey& key) const;
    };
    struct Prototype {
        Handle(SharedShapePresentation) presentation;
        Bnd_Box box;  // of the geometry at its own origin
    };
    //! An instance erased in this turn, kept hidden so that displaying its geometry again only moves it.
    struct Parked {
        Handle(ShapeInstance) instance;
    };

    //! The shared presentation for the shape's geometry, colour and width; null when the geometry is refused.
    const Prototype* prototype_for(const TopoDS_Shape& shape, const std::optional<Rgb>& color, double width);
    //! Whether the box, moved by the placement, stays within the coordinates OCC can pick.
    static bool placeable(const Bnd_Box& box, const gp_Trsf& placement);
    std::optional<QString> display_instance(const TopoDS_Shape& shape, const QString& shape_id,
                                            const std::optional<Rgb>& color, double width, bool update);
    void register_object(const QString& shape_id, const Handle(AIS_InteractiveObject)& object);
    //! Schedules the end-of-turn sweep that removes parked instances and unused shared presentations.
    void schedule_sweep();
    void sweep();
    void apply_display_mode(const Handle(AIS_InteractiveObject)& object) const;
    bool has_window() const;
    bool has_mapped_window() const;
    //! A mapped window of some size: OCC's camera turns NaN when it is told a size of zero or turned on one.
    bool has_sized_window() const;
    //! Side length for reference planes at the current view scale, world units.
    double plane_display_size() const;
    //! The shape or plane registered under the ID, or null.
    Handle(AIS_InteractiveObject) registered(const QString& shape_id) const;
    //! Removes whatever the ID shows, shape or plane, without a viewer update.
    void remove_registered(const QString& shape_id);

    Handle(V3d_View) view_;
    Handle(V3d_Viewer) viewer_;
    Handle(AIS_InteractiveContext) context_;
    QMap<QString, Handle(AIS_InteractiveObject)> shapes_;
    QMap<QString, Handle(AIS_Plane)> planes_;
    QHash<const AIS_InteractiveObject*, QString> ids_by_object_;  // reverse index of shapes_ and planes_
    DisplayMode display_mode_ = DisplayMode::SHADED;
    double transparency_ = 0.0;
    std::unordered_map<PrototypeKey, Prototype, PrototypeKeyHash> prototypes_;
    QHash<QString, Parked> parked_;
    bool sweep_pending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // a posted sweep finds out whether we still exist
};

}  // namespace morvela
