// CallLog and the text of logged arguments.
#include "call_log.h"

#include <AIS_InteractiveContext.hxx>
#include <Aspect_DisplayConnection.hxx>
#include <Aspect_Window.hxx>
#include <Graphic3d_GraphicDriver.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>

#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace morvela::testing {

namespace {

// One separator joins the parts of tuples, of a ManagedShape record and of a call line, so all
// logged text reads "a, b".
const QString SEPARATOR = QStringLiteral(", ");

// Wraps the joined parts in parentheses: {"1", "0", "0"} gives "(1, 0, 0)", and an empty list
// gives "()".
QString tuple_text(const QStringList& parts) { return QLatin1Char('(') + parts.join(SEPARATOR) + QLatin1Char(')'); }

// Numbers the objects rendered during one test. Rendered objects are kept alive until the test ends, so a freed
// address cannot come back under an old number; the viewer stack (views, viewers, contexts, drivers, windows) is
// not kept, since it must go with its native window, and it lives for the whole test anyway.
class ObjectNumbers {
public:
    // Only this function constructs the object, and constructing it is what registers the
    // end-of-test listener, so the listener is added once and only after the first numbering or
    // reset.
    static ObjectNumbers& instance() {
        static ObjectNumbers* numbers = new ObjectNumbers();  // never destroyed: used until the program exits
        return *numbers;
    }

    // Numbers objects by address. The first object seen becomes obj#1, the next distinct one
    // obj#2, and asking again for a seen address returns its old number. A null pointer gives
    // "null" and takes no number.
    QString text(const Standard_Transient* object) {
        if (object == nullptr) return QStringLiteral("null");
        auto it = numbers_.find(object);
        if (it == numbers_.end()) {
            // The size is read before the insert, so numbers run densely from 1 after each reset.
            it = numbers_.insert(object, numbers_.size() + 1);
            // The const_cast is needed because a Handle takes a non-const pointer; holding the
            // handle is what keeps the object from being freed and its address reused.
            if (!is_viewer_stack(object)) kept_.emplace_back(const_cast<Standard_Transient*>(object));
        }
        return QStringLiteral("obj#%1").arg(it.value());
    }

    // Clears the numbers first, then drops the handles. Objects held only here may be freed, and
    // their addresses can then come back under new numbers in the next test.
    void reset() {
        numbers_.clear();
        kept_.clear();
    }

private:
    // gtest calls OnTestEnd after each test, so every test starts numbering again from obj#1.
    class ResetAtTestEnd : public ::testing::EmptyTestEventListener {
        void OnTestEnd(const ::testing::TestInfo&) override { ObjectNumbers::instance().reset(); }
    };

    ObjectNumbers() { ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAtTestEnd()); }

    // IsKind also matches subclasses, so a platform-specific window or a derived view counts as
    // viewer stack too.
    static bool is_viewer_stack(const Standard_Transient* object) {
        return object->IsKind(STANDARD_TYPE(V3d_View)) || object->IsKind(STANDARD_TYPE(V3d_Viewer)) ||
               object->IsKind(STANDARD_TYPE(AIS_InteractiveContext)) ||
               object->IsKind(STANDARD_TYPE(Graphic3d_GraphicDriver)) || object->IsKind(STANDARD_TYPE(Aspect_Window)) ||
               object->IsKind(STANDARD_TYPE(Aspect_DisplayConnection));
    }

    // Maps each numbered address to its number; kept_ holds a handle for each numbered object
    // except the viewer stack.
    QHash<const Standard_Transient*, int> numbers_;
    std::vector<Handle(Standard_Transient)> kept_;
};

}  // namespace

QString to_log_text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// Uses 'g' with 6 significant digits: 1.0 gives "1", 0.25 gives "0.25", 1234567.0 gives
// "1.23457e+06".
QString to_log_text(double value) { return QString::number(value, 'g', 6); }
QString to_log_text(const QString& value) { return value; }
// Reads the bytes as UTF-8.
QString to_log_text(const char* value) { return QString::fromUtf8(value); }
QString to_log_text(std::nullopt_t) { return QStringLiteral("none"); }

QString to_log_text(const Vec3& value) {
    return tuple_text({to_log_text(value.x), to_log_text(value.y), to_log_text(value.z)});
}
// Each channel goes through the numeric overload its type selects, so (0.80, 0.25, 0.10) logs as
// "(0.8, 0.25, 0.1)".
QString to_log_text(const Rgb& value) {
    return tuple_text({to_log_text(value.r), to_log_text(value.g), to_log_text(value.b)});
}
QString to_log_text(const UV& value) { return tuple_text({to_log_text(value.u), to_log_text(value.v)}); }

// The switch has no default, so a compiler can warn when an enumerator is added without a case. A
// value outside the enumerators, such as one cast from an int, falls through to "ShapeType(N)".
QString to_log_text(ShapeType value) {
    switch (value) {
        case ShapeType::PLANE: return QStringLiteral("ShapeType::PLANE");
        case ShapeType::LINE: return QStringLiteral("ShapeType::LINE");
        case ShapeType::ARC: return QStringLiteral("ShapeType::ARC");
        case ShapeType::CIRCLE: return QStringLiteral("ShapeType::CIRCLE");
        case ShapeType::RECTANGLE: return QStringLiteral("ShapeType::RECTANGLE");
        case ShapeType::SKETCH_POLYLINE: return QStringLiteral("ShapeType::SKETCH_POLYLINE");
        case ShapeType::BOX: return QStringLiteral("ShapeType::BOX");
        case ShapeType::CYLINDER: return QStringLiteral("ShapeType::CYLINDER");
        case ShapeType::SPHERE: return QStringLiteral("ShapeType::SPHERE");
        case ShapeType::POLYLINE: return QStringLiteral("ShapeType::POLYLINE");
        case ShapeType::OTHER: return QStringLiteral("ShapeType::OTHER");
    }
    return QStringLiteral("ShapeType(%1)").arg(int(value));
}

// Follows the same pattern as ShapeType: known values give "SelectionMode::NAME", anything else
// gives "SelectionMode(N)".
QString to_log_text(SelectionMode value) {
    switch (value) {
        case SelectionMode::VOLUME: return QStringLiteral("SelectionMode::VOLUME");
        case SelectionMode::SURFACE: return QStringLiteral("SelectionMode::SURFACE");
        case SelectionMode::EDGE: return QStringLiteral("SelectionMode::EDGE");
        case SelectionMode::VERTEX: return QStringLiteral("SelectionMode::VERTEX");
    }
    return QStringLiteral("SelectionMode(%1)").arg(int(value));
}

QString to_log_text(DisplayMode value) {
    switch (value) {
        case DisplayMode::SHADED: return QStringLiteral("DisplayMode::SHADED");
        case DisplayMode::WIREFRAME: return QStringLiteral("DisplayMode::WIREFRAME");
        case DisplayMode::BOTH: return QStringLiteral("DisplayMode::BOTH");
    }
    return QStringLiteral("DisplayMode(%1)").arg(int(value));
}

QString to_log_text(ViewDirection value) {
    switch (value) {
        case ViewDirection::FRONT: return QStringLiteral("ViewDirection::FRONT");
        case ViewDirection::BACK: return QStringLiteral("ViewDirection::BACK");
        case ViewDirection::TOP: return QStringLiteral("ViewDirection::TOP");
        case ViewDirection::BOTTOM: return QStringLiteral("ViewDirection::BOTTOM");
        case ViewDirection::LEFT: return QStringLiteral("ViewDirection::LEFT");
        case ViewDirection::RIGHT: return QStringLiteral("ViewDirection::RIGHT");
        case ViewDirection::ISOMETRIC: return QStringLiteral("ViewDirection::ISOMETRIC");
    }
    return QStringLiteral("ViewDirection(%1)").arg(int(value));
}

QString to_log_text(ProjectionType value) {
    switch (value) {
        case ProjectionType::PERSPECTIVE: return QStringLiteral("ProjectionType::PERSPECTIVE");
        case ProjectionType::ORTHOGRAPHIC: return QStringLiteral("ProjectionType::ORTHOGRAPHIC");
    }
    return QStringLiteral("ProjectionType(%1)").arg(int(value));
}

QString to_log_text(DrawingTool value) {
    switch (value) {
        case DrawingTool::SELECT: return QStringLiteral("DrawingTool::SELECT");
        case DrawingTool::MOVE: return QStringLiteral("DrawingTool::MOVE");
        case DrawingTool::LINE: return QStringLiteral("DrawingTool::LINE");
        case DrawingTool::RECTANGLE: return QStringLiteral("DrawingTool::RECTANGLE");
        case DrawingTool::CIRCLE: return QStringLiteral("DrawingTool::CIRCLE");
        case DrawingTool::ARC: return QStringLiteral("DrawingTool::ARC");
        case DrawingTool::POLYLINE: return QStringLiteral("DrawingTool::POLYLINE");
    }
    return QStringLiteral("DrawingTool(%1)").arg(int(value));
}

// Uses the OCC enumerator names as they stand; an unlisted value gives
// "Aspect_GradientFillMethod(N)".
QString to_log_text(Aspect_GradientFillMethod value) {
    switch (value) {
        case Aspect_GradientFillMethod_None: return QStringLiteral("Aspect_GradientFillMethod_None");
        case Aspect_GradientFillMethod_Horizontal: return QStringLiteral("Aspect_GradientFillMethod_Horizontal");
        case Aspect_GradientFillMethod_Vertical: return QStringLiteral("Aspect_GradientFillMethod_Vertical");
        case Aspect_GradientFillMethod_Diagonal1: return QStringLiteral("Aspect_GradientFillMethod_Diagonal1");
        case Aspect_GradientFillMethod_Diagonal2: return QStringLiteral("Aspect_GradientFillMethod_Diagonal2");
        case Aspect_GradientFillMethod_Corner1: return QStringLiteral("Aspect_GradientFillMethod_Corner1");
        case Aspect_GradientFillMethod_Corner2: return QStringLiteral("Aspect_GradientFillMethod_Corner2");
        case Aspect_GradientFillMethod_Corner3: return QStringLiteral("Aspect_GradientFillMethod_Corner3");
        case Aspect_GradientFillMethod_Corner4: return QStringLiteral("Aspect_GradientFillMethod_Corner4");
        case Aspect_GradientFillMethod_Elliptical: return QStringLiteral("Aspect_GradientFillMethod_Elliptical");
    }
    return QStringLiteral("Aspect_GradientFillMethod(%1)").arg(int(value));
}

// The loose origin and normal fields are gathered into Vec3s so they print in the same tuple form
// as every other vector.
QString to_log_text(const PlaneProperties& value) {
    return QStringLiteral("plane(%1, %2)")
        .arg(to_log_text(Vec3{value.origin_x, value.origin_y, value.origin_z}),
             to_log_text(Vec3{value.normal_x, value.normal_y, value.normal_z}));
}

QString to_log_text(const LineProperties& value) {
    return QStringLiteral("line(%1, %2)").arg(to_log_text(value.p1), to_log_text(value.p2));
}

QString to_log_text(const ArcProperties& value) {
    return QStringLiteral("arc(%1, %2, %3)").arg(to_log_text(value.start), to_log_text(value.mid), to_log_text(value.end));
}

// points_uv is rendered by the overload its type selects, and the two flags log as "true" or
// "false".
QString to_log_text(const SketchPolylineProperties& value) {
    return QStringLiteral("polyline(%1, closed %2, filled %3)")
        .arg(to_log_text(value.points_uv), to_log_text(value.closed), to_log_text(value.filled));
}

// The multi-argument arg() substitutes %1 to %5 in one pass, so a "%" inside an argument's text is
// not substituted again.
QString to_log_text(const RectangleProperties& value) {
    return QStringLiteral("rectangle(%1, %2, %3, %4, filled %5)")
        .arg(to_log_text(value.local_u), to_log_text(value.local_v), to_log_text(value.width),
             to_log_text(value.height), to_log_text(value.filled));
}

QString to_log_text(const CircleProperties& value) {
    return QStringLiteral("circle(%1, %2, %3, filled %4)")
        .arg(to_log_text(value.local_u), to_log_text(value.local_v), to_log_text(value.radius),
             to_log_text(value.filled));
}

// This is the ShapeProperties alternative that holds no record.
QString to_log_text(std::monostate) { return QStringLiteral("no-properties"); }

// std::visit calls the overload for whichever alternative is held. Each alternative needs an
// overload declared before this point, or the code does not compile.
QString to_log_text(const ShapeProperties& value) {
    return std::visit([](const auto& record) { return to_log_text(record); }, value);
}

// The geometry itself is never logged, only whether the shape is null.
QString to_log_text(const TopoDS_Shape& value) {
    return value.IsNull() ? QStringLiteral("null-shape") : QStringLiteral("shape");
}

// Color and parent carry labels so that empty values read "color none" and "parent none" rather
// than a bare "none".
QString to_log_text(const ManagedShape& value) {
    const QStringList parts{value.shape_id,
                            to_log_text(value.shape_type),
                            to_log_text(value.shape),
                            QStringLiteral("color ") + to_log_text(value.color),
                            to_log_text(value.properties),
                            QStringLiteral("parent ") + to_log_text(value.parent_id)};
    return QLatin1Char('{') + parts.join(SEPARATOR) + QLatin1Char('}');
}

// Only the handle is logged, and it goes through the per-test object numbering, for example
// "info(obj#3)".
QString to_log_text(const ShapeInfo& value) { return QStringLiteral("info(%1)").arg(to_log_text(value.ais_shape)); }

QString to_log_text(const ViewService&) { return QStringLiteral("view-service"); }

QString to_log_text(const SketchService* value) {
    return value != nullptr ? QStringLiteral("sketch-service") : QStringLiteral("null");
}

// Every handle logged anywhere in a test goes through this one singleton, so the same object has
// the same number in every fake's log.
QString object_text(const Standard_Transient* object) { return ObjectNumbers::instance().text(object); }

// Resets the numbering in the middle of a test; the listener still resets it again when the test
// ends.
void reset_object_numbers() { ObjectNumbers::instance().reset(); }

// ---- CallLog ---------------------------------------------------------------------------------------------------

QString LoggedCall::line() const { return name + QLatin1Char('(') + args.join(SEPARATOR) + QLatin1Char(')'); }

// add() renders its arguments and ends up here, so both paths store the same LoggedCall form.
void CallLog::record(const QString& name, const QStringList& args) { calls_.append(LoggedCall{name, args}); }

// An empty prefix matches every name, because startsWith("") is true, so the default returns all
// calls. A full name also matches longer names that begin with it.
QList<LoggedCall> CallLog::entries(const QString& prefix) const {
    return entries_if([&prefix](const LoggedCall& call) { return call.name.startsWith(prefix); });
}

// Copies the matching calls in the order they were recorded.
QList<LoggedCall> CallLog::entries_if(const std::function<bool(const LoggedCall&)>& keep) const {
    QList<LoggedCall> kept;
    for (const LoggedCall& call : calls_) {
        if (keep(call)) kept.append(call);
    }
    return kept;
}

QStringList CallLog::names(const QString& prefix) const {
    QStringList result;
    for (const LoggedCall& call : entries(prefix)) result << call.name;
    return result;
}

QStringList CallLog::lines(const QString& prefix) const {
    QStringList result;
    for (const LoggedCall& call : entries(prefix)) result << call.line();
    return result;
}

// Matches the name exactly, unlike the prefix methods: count("view.") counts only calls named
// exactly "view.".
int CallLog::count(const QString& name) const {
    return int(std::count_if(calls_.cbegin(), calls_.cend(), [&name](const LoggedCall& call) { return call.name == name; }));
}

// Scans from the end, so when a name was called twice the later call is returned.
std::optional<LoggedCall> CallLog::last(const QString& name) const {
    for (auto it = calls_.crbegin(); it != calls_.crend(); ++it) {
        if (it->name == name) return *it;
    }
    return std::nullopt;
}

}  // namespace morvela::testing
