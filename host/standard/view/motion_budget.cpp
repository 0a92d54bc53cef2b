// MotionBudget: the parts of a moving view measured on screen, the culling size chosen for the frame budget, the
// boxes of the culled parts, and full detail again when the camera stops.
#include <host/standard/motion_budget.h>

#include <host/guard.h>
#include <host/transient.h>

#include <AIS_ConnectedInteractive.hxx>
#include <AIS_Shape.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Graphic3d_ArrayOfSegments.hxx>
#include <Graphic3d_ArrayOfTriangles.hxx>
#include <Graphic3d_CullingTool.hxx>
#include <Graphic3d_Group.hxx>
#include <Graphic3d_MaterialAspect.hxx>
#include <Graphic3d_ZLayerSettings.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_LineAspect.hxx>
#include <Prs3d_Presentation.hxx>
#include <Prs3d_ShadingAspect.hxx>
#include <PrsMgr_Presentation.hxx>
#include <SelectMgr_Selection.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_TShape.hxx>
#include <V3d_Viewer.hxx>

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace morvela {
namespace {

using Clock = std::chrono::steady_clock;

//! What drawing one part costs beyond its triangles, and one edge of a part without faces, in triangles.
constexpr double PART_WEIGHT = 100.0;
constexpr double EDGE_WEIGHT = 10.0;
//! Neighbouring culling sizes of the ladder differ by this factor; the ladder starts at one pixel.
constexpr double RUNG_FACTOR = 1.4142135623730951;
//! A finer culling size than the last frame's is taken only when the frame is expected within this share of the
//! budget, so that the size does not swing between two neighbours frame after frame.
constexpr double FINER_SHARE = 0.8;
//! Before a coarse frame was measured, what is not parts' triangles (clearing, the boxes, swapping) is expected
//! to take this share of the budget.
constexpr double FIRST_OVERHEAD_SHARE = 0.5;
//! Colour of parts without one of their own.
const Quantity_Color DEFAULT_BOX_COLOR(0.62, 0.70, 0.80, Quantity_TOC_RGB);

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

//! The boxes of the culled parts, one group per look: filled boxes of parts with faces, box edges of the others.
class CulledBoxes : public AIS_InteractiveObject {
    DEFINE_STANDARD_RTTI_INLINE(CulledBoxes, AIS_InteractiveObject)
public:
    struct Batch {
        Quantity_Color color;
        double transparency = 0.0;
        Handle(Graphic3d_ArrayOfTriangles) faces;
        Handle(Graphic3d_ArrayOfSegments) edges;
    };

    CulledBoxes() {
        // Left out of fitting: the boxes lie where the parts are, which the fit already covers.
        SetInfiniteState(true);
    }

    std::vector<Batch> batches;

    Standard_Boolean AcceptDisplayMode(const Standard_Integer mode) const override { return mode == 0; }

protected:
    void Compute(const Handle(PrsMgr_PresentationManager)&, const Handle(Prs3d_Presentation)& presentation,
                 const Standard_Integer) override {
        for (const Batch& batch : batches) {
            if (!batch.faces.IsNull()) {
                // The parts' own look (the view service's material and colour), so that a box is lit as its part.
                Handle(Prs3d_ShadingAspect) shading = new Prs3d_ShadingAspect();
                shading->SetMaterial(Graphic3d_MaterialAspect(Graphic3d_NameOfMaterial_DEFAULT));
                shading->SetColor(batch.color);
                if (batch.transparency > 0.0) shading->SetTransparency(batch.transparency);
                // Flat faces lit by normals the fragments take from the box's own faces: eight corners a box.
                shading->Aspect()->SetShadingModel(Graphic3d_TypeOfShadingModel_PhongFacet);
                const Handle(Graphic3d_Group) group = presentation->NewGroup();
                group->SetGroupPrimitivesAspect(shading->Aspect());
                // Closed boxes: their back faces are never seen, and OCC skips them.
                group->SetClosed(true);
                group->AddPrimitiveArray(batch.faces);
            }
            if (!batch.edges.IsNull()) {
                const Handle(Prs3d_LineAspect) line = new Prs3d_LineAspect(batch.color, Aspect_TOL_SOLID, 1.0);
                const Handle(Graphic3d_Group) group = presentation->NewGroup();
                group->SetGroupPrimitivesAspect(line->Aspect());
                group->AddPrimitiveArray(batch.edges);
            }
        }
    }
    //! Never picked: no sensitive entities.
    void ComputeSelection(const Handle(SelectMgr_Selection)&, const Standard_Integer) override {}
};

//! What a part's geometry costs to draw and where it lies at its own origin.
struct Geometry {
    Handle(TopoDS_TShape) keep;  // keeps the key's address from being reused while the entry lives
    Bnd_Box box;
    double weight = PART_WEIGHT;
    bool solid = false;
};

Geometry geometry_of(const TopoDS_Shape& shape) {
    Geometry geometry;
    geometry.keep = shape.TShape();
    double triangles = 0.0;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        geometry.solid = true;
        TopLoc_Location location;
        const Handle(Poly_Triangulation)& mesh = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
        if (!mesh.IsNull()) triangles += mesh->NbTriangles();
    }
    if (!geometry.solid) {
        for (TopExp_Explorer edges(shape, TopAbs_EDGE); edges.More(); edges.Next()) triangles += EDGE_WEIGHT;
    }
    geometry.weight = PART_WEIGHT + triangles;
    BRepBndLib::Add(shape, geometry.box, true);
    return geometry;
}

//! The B-rep an object draws and where: an AIS_Shape's shape, or that of the shape an instance connects to.
TopoDS_Shape drawn_shape(const Handle(AIS_InteractiveObject)& object) {
    if (const Handle(AIS_Shape) shape = Handle(AIS_Shape)::DownCast(object); !shape.IsNull()) return shape->Shape();
    if (const Handle(AIS_ConnectedInteractive) instance = Handle(AIS_ConnectedInteractive)::DownCast(object);
        !instance.IsNull()) {
        if (const Handle(AIS_Shape) shape = Handle(AIS_Shape)::DownCast(instance->ConnectedTo()); !shape.IsNull())
            return shape->Shape();
    }
    return {};
}

//! The object whose presentation the object shows: the one an instance connects to, else the object itself.
Handle(AIS_InteractiveObject) drawn_object(const Handle(AIS_InteractiveObject)& object) {
    if (const Handle(AIS_ConnectedInteractive) instance = Handle(AIS_ConnectedInteractive)::DownCast(object);
        !instance.IsNull() && !instance->ConnectedTo().IsNull()) {
        return instance->ConnectedTo();
    }
    return object;
}

//! The object's presentation in its display mode, when shown.
Handle(PrsMgr_Presentation) shown_presentation(const Handle(AIS_InteractiveObject)& object) {
    for (PrsMgr_Presentations::Iterator it(object->Presentations()); it.More(); it.Next()) {
        const Handle(PrsMgr_Presentation)& presentation = it.Value();
        if (presentation->Mode() == object->DisplayMode() && presentation->IsDisplayed()) return presentation;
    }
    return {};
}

//! The corners of a box (index bit 0: x, bit 1: y, bit 2: z; clear for the low side).
std::array<gp_Pnt, 8> corners_of(const Bnd_Box& box, const gp_Trsf& trsf) {
    double x[2] = {};
    double y[2] = {};
    double z[2] = {};
    box.Get(x[0], y[0], z[0], x[1], y[1], z[1]);
    std::array<gp_Pnt, 8> corners;
    for (int i = 0; i < 8; ++i) corners[std::size_t(i)] = gp_Pnt(x[i & 1], y[(i >> 1) & 1], z[(i >> 2) & 1]).Transformed(trsf);
    return corners;
}

//! The six faces of a box by corner index, counter-clockwise seen from outside (-x, +x, -y, +y, -z, +z).
constexpr int BOX_FACES[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};

}  // namespace

std::optional<QString> motion_detail_refusal(const MotionDetail& detail) {
    if (!std::isfinite(detail.frame_budget_ms) || detail.frame_budget_ms < 0.0) {
        return QStringLiteral("the frame budget must be 0 (off) or a positive number of milliseconds");
    }
    if (!(detail.largest_culled_px > 0.0) || detail.largest_culled_px > MAX_CULLED_PX) {
        return QStringLiteral("the largest culled size must be above 0 and at most %1 pixels").arg(MAX_CULLED_PX);
    }
    if (detail.smallest_scene < 0) {
        return QStringLiteral("the smallest scene cannot be negative");
    }
    if (detail.still_delay_ms < 0 || detail.still_delay_ms > MAX_STILL_DELAY_MS) {
        return QStringLiteral("the still delay must be 0 to %1 milliseconds").arg(MAX_STILL_DELAY_MS);
    }
    return std::nullopt;
}

struct MotionBudget::State {
    //! A displayed object of the default layer that the size culling may leave out.
    struct Part {
        Handle(AIS_InteractiveObject) object;
        Handle(PrsMgr_Presentation) presentation;
        const Geometry* geometry = nullptr;  // null: boxed by its presentation's bounds
        TopLoc_Location shape_location;      // the drawn shape's own location
        double weight = PART_WEIGHT;
        bool solid = false;
        double size = -1.0;  // on screen in this frame, OCC's culling measure in logical pixels; < 0: not shown
        bool visible = false;
    };

    Handle(V3d_View) view;
    Handle(FramedView) framed;
    Handle(AIS_InteractiveContext) context;
    const QLoggingCategory* category = nullptr;
    MotionDetail detail;
    std::vector<double> ladder;  // culling sizes, ascending
    std::unique_ptr<QTimer> still_timer;
    Handle(CulledBoxes) boxes = new CulledBoxes();
    bool boxes_shown = false;

    bool moving = false;
    bool gathered = false;
    std::vector<Part> parts;
    std::unordered_map<const TopoDS_TShape*, Geometry> geometries;

    // What the frames taught: the last full-detail frame's time, the milliseconds a unit of drawn weight costs
    // (from it) and what a coarse frame costs besides its parts.
    double last_full_ms = -1.0;
    bool cost_stale = true;
    double ms_per_weight = 0.0;
    double overhead_ms = 0.0;
    bool overhead_known = false;

    // The frame being drawn.
    double applied_cull = 0.0;        // the layer's culling size now; 0 for none
    std::size_t rung = 0;             // index into the ladder plus one; 0 for full detail
    double frame_cull = 0.0;
    double frame_weight = 0.0;        // drawn weight the coarse frame was chosen for
    double frame_prep_ms = 0.0;       // its choice and boxes
    double last_cull = 0.0;
    MotionFrames frames;
    // What the boxes show: the culled parts, their places and selection.
    std::vector<char> boxed;
    double boxed_signature = 0.0;

    void build_ladder() {
        ladder.clear();
        for (double size = 1.0; size < detail.largest_culled_px; size *= RUNG_FACTOR) ladder.push_back(size);
        ladder.push_back(detail.largest_culled_px);
    }

    Handle(V3d_Viewer) viewer() const { return view.IsNull() ? Handle(V3d_Viewer)() : view->Viewer(); }

    void apply_cull(double size) {
        if (size == applied_cull) return;
        const Handle(V3d_Viewer) owner = viewer();
        if (owner.IsNull()) return;
        Graphic3d_ZLayerSettings settings = owner->ZLayerSettings(Graphic3d_ZLayerId_Default);
        settings.SetCullingSize(size > 0.0 ? size : Precision::Infinite());
        owner->SetZLayerSettings(Graphic3d_ZLayerId_Default, settings);
        applied_cull = size;
    }

    void hide_boxes() {
        if (!boxes_shown) return;
        boxes_shown = false;
        boxed.clear();
        if (!context.IsNull()) context->Remove(boxes, false);
        boxes->batches.clear();
    }

    //! Full detail for the coming frame.
    void to_full() {
        apply_cull(0.0);
        hide_boxes();
        rung = 0;
        frame_cull = 0.0;
    }

    void gather() {
        gathered = true;
        parts.clear();
        std::unordered_map<const TopoDS_TShape*, Geometry> kept;
        AIS_ListOfInteractive displayed;
        context->DisplayedObjects(displayed);
        parts.reserve(std::size_t(displayed.Extent()));
        for (AIS_ListOfInteractive::Iterator it(displayed); it.More(); it.Next()) {
            const Handle(AIS_InteractiveObject)& object = it.Value();
            if (object == boxes || object->ZLayer() != Graphic3d_ZLayerId_Default || object->IsInfinite() ||
                !object->TransformPersistence().IsNull()) {
                continue;
            }
            Part part;
            part.presentation = shown_presentation(object);
            if (part.presentation.IsNull()) continue;
            part.object = object;
            const TopoDS_Shape shape = drawn_shape(object);
            if (!shape.IsNull()) {
                const TopoDS_TShape* key = shape.TShape().get();
                auto found = kept.find(key);
                if (found == kept.end()) {
                    const auto earlier = geometries.find(key);
                    found = kept.emplace(key, earlier != geometries.end() ? std::move(earlier->second)
                                                                          : geometry_of(shape.Located(TopLoc_Location())))
                                .first;
                }
                part.geometry = &found->second;
                part.shape_location = shape.Location();
                part.weight = found->second.weight;
                // A part drawn as wires (the wireframe display mode) is boxed as wires too.
                part.solid = found->second.solid && object->DisplayMode() != AIS_WireFrame;
                if (found->second.box.IsVoid()) part.geometry = nullptr;
            }
            parts.push_back(std::move(part));
        }
        geometries = std::move(kept);
    }

    //! Each part's size on screen and whether it is in the view, as OCC's culling measures them.
    double measure() {
        Standard_Integer width = 0;
        Standard_Integer height = 0;
        view->Window()->Size(width, height);
        const Handle(Graphic3d_Camera)& camera = view->Camera();
        const double ratio = view->RenderingParams().ResolutionRatio();
        const double pixel = std::max(ratio / std::max(height, 1), ratio / std::max(width, 1));
        const bool parallel = camera->IsOrthographic();
        const double scale = parallel ? camera->Scale() : 2.0 * std::tan(camera->FOVy() * M_PI / 360.0);
        const double unit = pixel * scale;  // world units a logical pixel spans (at unit distance in perspective)
        const gp_XYZ eye = camera->Eye().XYZ();
        const gp_XYZ direction = camera->Direction().XYZ();
        Graphic3d_CullingTool frustum;
        frustum.SetViewVolume(camera);
        frustum.SetViewportSize(width, height, ratio);
        frustum.CacheClipPtsProjections();
        double visible_weight = 0.0;
        for (Part& part : parts) {
            part.size = -1.0;
            part.visible = false;
            if (!part.presentation->IsDisplayed()) continue;
            const Graphic3d_BndBox3d& box = part.presentation->CStructure()->BoundingBox();
            if (!box.IsValid()) continue;
            const Graphic3d_Vec3d& low = box.CornerMin();
            const Graphic3d_Vec3d& high = box.CornerMax();
            const double diagonal = (high - low).Modulus();
            double span = unit;
            if (!parallel) {
                const Graphic3d_Vec3d middle = (low + high) * 0.5;
                span *= std::abs((gp_XYZ(middle.x(), middle.y(), middle.z()) - eye).Dot(direction));
            }
            part.size = span > 0.0 ? diagonal / span : HUGE_VAL;
            if (!std::isfinite(part.size)) part.size = HUGE_VAL;
            part.visible = !frustum.IsOutFrustum(low, high);
            if (part.visible) visible_weight += part.weight;
        }
        return visible_weight;
    }

    //! The drawn weight of the visible parts at each rung (index 0: full detail).
    std::vector<double> drawn_weights() const {
        std::vector<double> drawn(ladder.size() + 1, 0.0);
        for (const Part& part : parts) {
            if (!part.visible) continue;
            drawn[0] += part.weight;
            for (std::size_t r = 0; r < ladder.size() && part.size >= ladder[r]; ++r) drawn[r + 1] += part.weight;
        }
        return drawn;
    }

    //! The rung whose frame is expected to fit: the finest within the budget (within FINER_SHARE of it when finer
    //! than the last frame's), the coarsest when none is.
    std::size_t choose_rung(const std::vector<double>& drawn) const {
        const double overhead = overhead_known ? overhead_ms : FIRST_OVERHEAD_SHARE * detail.frame_budget_ms;
        for (std::size_t r = 0; r < drawn.size(); ++r) {
            const double limit = detail.frame_budget_ms * (r < rung ? FINER_SHARE : 1.0);
            if (overhead + ms_per_weight * drawn[r] <= limit) return r;
        }
        return drawn.size() - 1;
    }

    //! Shows the boxes of the parts smaller than the size, rebuilt when the culled parts, their places or their
    //! selection changed.
    void show_boxes(double size) {
        std::vector<char> culled(parts.size(), 0);
        double signature = size;
        std::size_t count = 0;
        const bool any_selected = context->NbSelected() > 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Part& part = parts[i];
            if (part.size < 0.0 || part.size >= size) continue;
            culled[i] = 1;
            ++count;
            const Graphic3d_BndBox3d& box = part.presentation->CStructure()->BoundingBox();
            signature += box.CornerMin().x() + box.CornerMin().y() + box.CornerMin().z() + box.CornerMax().x() +
                         box.CornerMax().y() + box.CornerMax().z();
            if (any_selected && context->IsSelected(part.object)) signature += double(i + 1) * 1e-3;
        }
        if (count == 0) {
            hide_boxes();
            return;
        }
        if (boxes_shown && culled == boxed && signature == boxed_signature) return;
        boxed = std::move(culled);
        boxed_signature = signature;

        // One batch per look: colour (the selection's for selected parts) and transparency.
        const Quantity_Color selected = context->HighlightStyle(Prs3d_TypeOfHighlight_Selected)->Color();
        using Look = std::array<double, 4>;
        struct Members {
            std::vector<std::size_t> solid;
            std::vector<std::size_t> wire;
            Quantity_Color color;
        };
        std::map<Look, Members> looks;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!boxed[i]) continue;
            const Part& part = parts[i];
            // An instance draws its shared presentation: what that one has, unless the instance has its own.
            const Handle(AIS_InteractiveObject) drawn = drawn_object(part.object);
            Quantity_Color color = DEFAULT_BOX_COLOR;
            if (any_selected && context->IsSelected(part.object)) {
                color = selected;
            } else if (part.object->HasColor()) {
                part.object->Color(color);
            } else if (drawn->HasColor()) {
                drawn->Color(color);
            }
            const double transparency = drawn->IsTransparent() ? drawn->Transparency() : 0.0;
            Members& members = looks[Look{color.Red(), color.Green(), color.Blue(), transparency}];
            members.color = color;
            (part.solid ? members.solid : members.wire).push_back(i);
        }
        boxes->batches.clear();
        for (const auto& [look, members] : looks) {
            CulledBoxes::Batch batch;
            batch.color = members.color;
            batch.transparency = look[3];
            if (!members.solid.empty()) {
                const int n = int(members.solid.size());
                batch.faces = new Graphic3d_ArrayOfTriangles(8 * n, 36 * n, Graphic3d_ArrayFlags_None);
                for (const std::size_t i : members.solid) add_faces(*batch.faces, parts[i]);
            }
            if (!members.wire.empty()) {
                batch.edges = new Graphic3d_ArrayOfSegments(24 * int(members.wire.size()));
                for (const std::size_t i : members.wire) add_edges(*batch.edges, parts[i]);
            }
            boxes->batches.push_back(std::move(batch));
        }
        if (boxes_shown) {
            context->Redisplay(boxes, false);
        } else {
            mark_transient(boxes);
            // No selection mode: the boxes never take a pick.
            context->Display(boxes, 0, -1, false);
            boxes_shown = true;
        }
    }

    //! Where a part's box lies: its geometry's box at its place, else its presentation's bounds.
    std::array<gp_Pnt, 8> box_corners(const Part& part) const {
        if (part.geometry != nullptr) {
            gp_Trsf trsf = part.object->Transformation();
            trsf.Multiply(part.shape_location.Transformation());
            return corners_of(part.geometry->box, trsf);
        }
        const Graphic3d_BndBox3d& box = part.presentation->CStructure()->BoundingBox();
        Bnd_Box bounds;
        bounds.Update(box.CornerMin().x(), box.CornerMin().y(), box.CornerMin().z(), box.CornerMax().x(),
                      box.CornerMax().y(), box.CornerMax().z());
        return corners_of(bounds, gp_Trsf());
    }

    void add_faces(Graphic3d_ArrayOfTriangles& array, const Part& part) const {
        const std::array<gp_Pnt, 8> corners = box_corners(part);
        // A mirroring placement turns the faces inside out: their corners go the other way round.
        const bool mirrored = part.geometry != nullptr && part.object->Transformation().IsNegative() !=
                                                              part.shape_location.Transformation().IsNegative();
        const int first = array.VertexNumber() + 1;
        for (const gp_Pnt& corner : corners) array.AddVertex(corner);
        for (const auto& face : BOX_FACES) {
            const int a = first + face[0];
            const int b = first + (mirrored ? face[3] : face[1]);
            const int c = first + face[2];
            const int d = first + (mirrored ? face[1] : face[3]);
            array.AddEdges(a, b, c);
            array.AddEdges(a, c, d);
        }
    }

    void add_edges(Graphic3d_ArrayOfSegments& array, const Part& part) const {
        const std::array<gp_Pnt, 8> corners = box_corners(part);
        for (int i = 0; i < 8; ++i) {
            for (const int bit : {1, 2, 4}) {
                if ((i & bit) != 0) continue;
                array.AddVertex(corners[std::size_t(i)]);
                array.AddVertex(corners[std::size_t(i | bit)]);
            }
        }
    }

    void before_frame() {
        const Clock::time_point start = Clock::now();
        frame_cull = 0.0;
        const bool over_budget = detail.frame_budget_ms > 0.0 && last_full_ms > detail.frame_budget_ms;
        if (!moving || !over_budget || view->Window().IsNull() || context.IsNull()) {
            to_full();
            return;
        }
        if (!gathered) gather();
        if (parts.size() < std::size_t(detail.smallest_scene)) {
            to_full();
            return;
        }
        const double visible_weight = measure();
        if (cost_stale) {
            // The last full-detail frame drew about what is visible now (the camera moved a step since).
            ms_per_weight = visible_weight > 0.0 ? last_full_ms / visible_weight : 0.0;
            cost_stale = false;
        }
        const std::vector<double> drawn = drawn_weights();
        const std::size_t chosen = ms_per_weight > 0.0 ? choose_rung(drawn) : 0;
        // A size that leaves out none of the parts in view draws them all: a full-detail frame.
        if (chosen == 0 || drawn[chosen] == drawn[0]) {
            to_full();
            return;
        }
        rung = chosen;
        frame_cull = ladder[chosen - 1];
        frame_weight = drawn[chosen];
        apply_cull(frame_cull);
        show_boxes(frame_cull);
        frame_prep_ms = ms_since(start);
    }

    void after_frame(double ms) {
        last_cull = frame_cull;
        if (frame_cull > 0.0) {
            ++frames.coarse;
            const double observed = std::max(0.0, ms + frame_prep_ms - ms_per_weight * frame_weight);
            overhead_ms = overhead_known ? 0.5 * (overhead_ms + observed) : observed;
            overhead_known = true;
        } else {
            ++frames.full;
            last_full_ms = ms;
            cost_stale = true;
        }
    }

    void stop() {
        if (still_timer) still_timer->stop();
        if (!moving) return;
        moving = false;
        gathered = false;
        parts.clear();
        const bool was_coarse = applied_cull > 0.0 || boxes_shown;
        to_full();
        if (was_coarse && !view.IsNull()) view->Redraw();
    }
};

MotionBudget::MotionBudget(const Handle(V3d_View)& view, const Handle(AIS_InteractiveContext)& context,
                           const QLoggingCategory& category)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.view = view;
    s.framed = Handle(FramedView)::DownCast(view);
    s.context = context;
    s.category = &category;
    s.build_ladder();
    s.still_timer = std::make_unique<QTimer>();
    s.still_timer->setSingleShot(true);
    QObject::connect(s.still_timer.get(), &QTimer::timeout, s.still_timer.get(), [this] {
        guarded(*state_->category, "MotionBudget::camera_stopped", [&] { camera_stopped(); });
    });
    if (!s.framed.IsNull()) s.framed->set_full_frame_observer(this);
}

MotionBudget::~MotionBudget() {
    State& s = *state_;
    if (!s.framed.IsNull()) s.framed->set_full_frame_observer(nullptr);
    s.still_timer.reset();
    try {
        s.to_full();
    } catch (...) {
        // The view goes on in whatever state OCC left it.
    }
}

void MotionBudget::set_detail(const MotionDetail& detail) {
    if (const std::optional<QString> refusal = motion_detail_refusal(detail)) {
        throw std::invalid_argument(refusal->toStdString());
    }
    state_->detail = detail;
    state_->build_ladder();
    state_->rung = 0;
}

const MotionDetail& MotionBudget::detail() const { return state_->detail; }

void MotionBudget::camera_moved() {
    State& s = *state_;
    if (!s.moving) {
        s.moving = true;
        s.gathered = false;
        s.rung = 0;
    }
    s.still_timer->start(s.detail.still_delay_ms);
}

void MotionBudget::camera_stopped() { state_->stop(); }

bool MotionBudget::is_moving() const { return state_->moving; }

double MotionBudget::cull_size() const { return state_->last_cull; }

MotionFrames MotionBudget::frames() const { return state_->frames; }

Handle(AIS_InteractiveObject) MotionBudget::boxes() const {
    return state_->boxes_shown ? Handle(AIS_InteractiveObject)(state_->boxes) : Handle(AIS_InteractiveObject)();
}

void MotionBudget::before_full_frame() {
    State& s = *state_;
    if (!guarded(*s.category, "MotionBudget::before_full_frame", [&] { s.before_frame(); })) {
        // Whatever failed, the frame is drawn in full detail.
        s.frame_cull = 0.0;
        guarded(*s.category, "MotionBudget::before_full_frame", [&] { s.to_full(); });
    }
}

void MotionBudget::after_full_frame(double milliseconds) {
    State& s = *state_;
    guarded(*s.category, "MotionBudget::after_full_frame", [&] { s.after_frame(milliseconds); });
}

}  // namespace morvela
