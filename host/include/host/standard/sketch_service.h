// The standard sketch and grid services: plane coordinates, preview geometry, grids and snapping.
#pragma once

#include <host/services.h>

#include <gp_Ax3.hxx>

namespace morvela {

//! The standard sketch service: plane frames and sketch geometry with OCC's builders.
class StandardSketchService : public SketchService {
public:
    Vec3 up_vector_for_normal(double nx, double ny, double nz) const override;
    std::pair<Vec3, Vec3> plane_local_axes(const PlaneProperties& plane) const override;
    std::optional<UV> screen_to_plane_coords(const Handle(V3d_View)& view, const PlaneProperties& plane, int x,
                                             int y) const override;

    TopoDS_Shape create_line_on_plane(const PlaneProperties& plane, const UV& p1, const UV& p2) const override;
    TopoDS_Shape create_arc_on_plane(const PlaneProperties& plane, const UV& start, const UV& mid,
                                     const UV& end) const override;
    TopoDS_Shape create_polyline_on_plane(const PlaneProperties& plane, const QList<UV>& points, bool closed = false,
                                          bool filled = false) const override;
    TopoDS_Shape create_rectangle_on_plane(const PlaneProperties& plane, double u, double v, double width,
                                           double height, bool filled = false) const override;
    TopoDS_Shape create_circle_on_plane(const PlaneProperties& plane, double cu, double cv, double radius,
                                        bool filled = false) const override;

    //! The plane's coordinate system (origin, normal, local u as X direction), or none for a
    //! zero or non-finite normal or origin.
    static std::optional<gp_Ax3> plane_system(const PlaneProperties& plane);
};

//! The standard grid service: grid compounds and snapping to grid nodes.
class StandardSketchGridService : public SketchGridService {
public:
    //! Most lines a grid compound may hold; a finer grid is refused.
    static constexpr int MAX_LINES_PER_DIRECTION = 2001;

    //! Builds grids in the planes of the sketch service; without one, in the standard one's.
    explicit StandardSketchGridService(SketchService* sketch_service = nullptr);

    TopoDS_Shape create_minor_grid(const PlaneProperties& plane, double spacing, double extent = 500.0) const override;
    TopoDS_Shape create_major_grid(const PlaneProperties& plane, double spacing, int major_factor = 5,
                                   double extent = 500.0) const override;
    UV snap_point(double u, double v, double spacing) const override;

private:
    SketchService* sketch_service_;
};

}  // namespace morvela
