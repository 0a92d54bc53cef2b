// An ordered log of service calls shared by the recording fakes, and the text each argument type is logged as.
#pragma once

#include <host/services.h>
#include <host/types.h>

#include <Aspect_GradientFillMethod.hxx>
#include <Standard_Transient.hxx>
#include <TopoDS_Shape.hxx>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <ostream>
#include <type_traits>
#include <utility>

namespace morvela::testing {

// ---- Argument text ---------------------------------------------------------------------------------------------
// One overload per type; numbers keep up to 6 significant digits, none is "none", lists are "[a, b]".

QString to_log_text(bool value);
QString to_log_text(double value);
inline QString to_log_text(float value) { return to_log_text(static_cast<double>(value)); }
template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
QString to_log_text(T value) {
    return QString::number(value);
}
QString to_log_text(const QString& value);
QString to_log_text(const char* value);
QString to_log_text(std::nullopt_t);

QString to_log_text(const Vec3& value);  // "(1, 0, 0)"
QString to_log_text(const Rgb& value);   // "(1, 0, 0)"
QString to_log_text(const UV& value);    // "(u, v)"

QString to_log_text(ShapeType value);  // "ShapeType::LINE"
QString to_log_text(SelectionMode value);
QString to_log_text(DisplayMode value);
QString to_log_text(ViewDirection value);
QString to_log_text(ProjectionType value);
QString to_log_text(DrawingTool value);
QString to_log_text(Aspect_GradientFillMethod value);  // "Aspect_GradientFillMethod_Vertical"

QString to_log_text(const PlaneProperties& value);           // "plane((0, 0, 0), (0, 0, 1))": origin, normal
QString to_log_text(const LineProperties& value);            // "line((0, 0), (1, 1))"
QString to_log_text(const ArcProperties& value);             // "arc(start, mid, end)"
QString to_log_text(const SketchPolylineProperties& value);  // "polyline([(0, 0), (1, 0)], closed false, filled false)"
QString to_log_text(const RectangleProperties& value);       // "rectangle(0, 0, 2, 1, filled false)": u, v, w, h
QString to_log_text(const CircleProperties& value);          // "circle(0, 0, 1, filled false)": cu, cv, radius
QString to_log_text(std::monostate);                         // "no-properties"
QString to_log_text(const ShapeProperties& value);           // the text of the record it holds

QString to_log_text(const TopoDS_Shape& value);  // "shape" or "null-shape"
QString to_log_text(const ManagedShape& value);  // "{id, ShapeType::LINE, shape, color none, line(...), parent none}"
QString to_log_text(const ShapeInfo& value);     // "info(obj#3)"
QString to_log_text(const ViewService& value);   // "view-service"
QString to_log_text(const SketchService* value);  // "sketch-service" or "null"

//! "obj#N": N numbers the distinct objects rendered during the current test, from 1; "null" for a null handle.
//! The numbering keeps each rendered object alive until the test ends, so an address is never renumbered.
QString object_text(const Standard_Transient* object);
template <typename T>
QString to_log_text(const opencascade::handle<T>& value) {
    return object_text(value.get());
}
//! Restarts the object numbering at 1 (also done automatically at the end of every test).
void reset_object_numbers();

template <typename T>
QString to_log_text(const std::optional<T>& value);
template <typename T>
QString to_log_text(const QList<T>& values);
template <typename K, typename V>
QString to_log_text(const QMap<K, V>& values);
template <typename A, typename B>
QString to_log_text(const std::pair<A, B>& value);

template <typename T>
QString to_log_text(const std::optional<T>& value) {
    return value ? to_log_text(*value) : QStringLiteral("none");
}

template <typename T>
QString to_log_text(const QList<T>& values) {
    QStringList parts;
    for (const T& value : values) parts << to_log_text(value);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

template <typename K, typename V>
QString to_log_text(const QMap<K, V>& values) {
    QStringList parts;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        parts << to_log_text(it.key()) + QStringLiteral(": ") + to_log_text(it.value());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

template <typename A, typename B>
QString to_log_text(const std::pair<A, B>& value) {
    return QLatin1Char('(') + to_log_text(value.first) + QStringLiteral(", ") + to_log_text(value.second) +
           QLatin1Char(')');
}

// ---- The log -----------------------------------------------------------------------------------------------------

//! One call: its name with the fake's role ("view.display_shape") and its arguments as text, in order.
struct LoggedCall {
    QString name;
    QStringList args;

    //! "name(arg1, arg2)".
    QString line() const;
    friend bool operator==(const LoggedCall& a, const LoggedCall& b) { return a.name == b.name && a.args == b.args; }
    friend bool operator!=(const LoggedCall& a, const LoggedCall& b) { return !(a == b); }
};

//! Calls of several fakes in the order they happened; the fakes share it through std::shared_ptr.
class CallLog {
public:
    //! Appends a call, rendering each argument with to_log_text.
    template <typename... Args>
    void add(const QString& name, const Args&... args) {
        record(name, QStringList{to_log_text(args)...});
    }
    //! Appends a call whose arguments are already text.
    void record(const QString& name, const QStringList& args = {});

    //! All calls, or those whose name starts with the prefix ("view." for one fake, or one full name).
    QList<LoggedCall> entries(const QString& prefix = {}) const;
    //! The calls the predicate keeps, in order.
    QList<LoggedCall> entries_if(const std::function<bool(const LoggedCall&)>& keep) const;
    //! Names in order, optionally only those starting with the prefix.
    QStringList names(const QString& prefix = {}) const;
    //! "name(arg1, arg2)" in order, optionally only those whose name starts with the prefix.
    QStringList lines(const QString& prefix = {}) const;
    //! How many calls have exactly this name.
    int count(const QString& name) const;
    //! The latest call with exactly this name, or none.
    std::optional<LoggedCall> last(const QString& name) const;
    int size() const { return int(calls_.size()); }
    bool empty() const { return calls_.isEmpty(); }
    void clear() { calls_.clear(); }

private:
    QList<LoggedCall> calls_;
};

inline void PrintTo(const LoggedCall& call, std::ostream* os) { *os << call.line().toStdString(); }

}  // namespace morvela::testing
