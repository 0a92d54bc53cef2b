// The standard view service: a registry of shape IDs to AIS objects and the camera of one view.
#pragma once

#include <host/services.h>

#include <AIS_Plane.hxx>
#include <AIS_Shape.hxx>

#include <QHash>

namespace morvela {

//! Shapes displayed under an ID that begins with "__" (a widget's grid, previews, markers) are transient:
//! they are never activated for picking.
class StandardViewService : public ViewService {
public:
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

    static constexpr double DEFAULT_LINE_WIDTH = 1.0;
    static constexpr double PLANE_TRANSPARENCY = 0.7;

private:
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
};

}  // namespace morvela
