// The host's value types and records: equality, the properties variant, copies, and the Qt meta-type plumbing
// that queued signals need.
#include <recording_fakes.h>

#include <host/managers.h>
#include <host/types.h>

#include <BRepPrimAPI_MakeBox.hxx>

#include <QCoreApplication>
#include <QMetaType>
#include <QSignalSpy>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

namespace morvela {
namespace {

// Each mutation changes exactly one field; equality must notice every one of them.
template <typename T>
void expect_every_field_compared(const T& base, const QList<std::pair<const char*, std::function<void(T&)>>>& fields) {
    // A copy must compare equal to its source before anything else is checked; if equality always
    // returned false, every later "differs" check would pass and prove nothing.
    const T same = base;
    EXPECT_TRUE(same == base);
    for (const auto& [field, change] : fields) {
        // Each mutation starts from a fresh copy of base, so exactly one field differs per
        // comparison. For Vec3 {1, 2, 3}, the "y" step compares {1, 9, 3} against {1, 2, 3}.
        T changed = base;
        change(changed);
        // The label is streamed into the failure message, so a failure names the field that
        // operator== ignores.
        EXPECT_FALSE(changed == base) << "a different " << field << " compared equal";
    }
}

// The replacement values are chosen to differ from every base component. 9 is not in {1, 2, 3}, 1
// is not in {0.1, 0.2, 0.3}, and -1 is not in {1, 2}, so each mutation really changes its field.
TEST(Records, ValueTypesCompareEveryField) {
    expect_every_field_compared<Vec3>({1, 2, 3}, {{"x", [](Vec3& v) { v.x = 9; }},
                                                  {"y", [](Vec3& v) { v.y = 9; }},
                                                  {"z", [](Vec3& v) { v.z = 9; }}});
    expect_every_field_compared<Rgb>({0.1, 0.2, 0.3}, {{"r", [](Rgb& c) { c.r = 1; }},
                                                       {"g", [](Rgb& c) { c.g = 1; }},
                                                       {"b", [](Rgb& c) { c.b = 1; }}});
    expect_every_field_compared<UV>({1, 2}, {{"u", [](UV& p) { p.u = -1; }}, {"v", [](UV& p) { p.v = -1; }}});

    // The != operators are the negation of ==.
    EXPECT_TRUE((Vec3{1, 2, 3} != Vec3{1, 2, 4}));
    // Each pair checks both outcomes. A != that always returned true would pass the first line of
    // a pair but fail the second.
    EXPECT_FALSE((Vec3{1, 2, 3} != Vec3{1, 2, 3}));
    EXPECT_TRUE((Rgb{1, 0, 0} != Rgb{0, 1, 0}));
    EXPECT_FALSE((Rgb{1, 0, 0} != Rgb{1, 0, 0}));
    EXPECT_TRUE((UV{0, 1} != UV{1, 0}));
    EXPECT_FALSE((UV{0, 1} != UV{0, 1}));
}

TEST(Records, PropertyRecordsCompareEveryField) {
    // The base is origin (1, 2, 3) and normal (0, 0, 1). Every replacement differs from the value
    // it overwrites: origin 7 replaces 1, 2 and 3, normal_x and normal_y go from 0 to 1, and
    // normal_z goes from 1 to -1.
    expect_every_field_compared<PlaneProperties>({1, 2, 3, 0, 0, 1},
                                                 {{"origin_x", [](PlaneProperties& p) { p.origin_x = 7; }},
                                                  {"origin_y", [](PlaneProperties& p) { p.origin_y = 7; }},
                                                  {"origin_z", [](PlaneProperties& p) { p.origin_z = 7; }},
                                                  {"normal_x", [](PlaneProperties& p) { p.normal_x = 1; }},
                                                  {"normal_y", [](PlaneProperties& p) { p.normal_y = 1; }},
                                                  {"normal_z", [](PlaneProperties& p) { p.normal_z = -1; }}});
    // Only one coordinate of each UV endpoint is changed. That is enough here, because the
    // previous test already showed that UV equality compares both u and v.
    expect_every_field_compared<LineProperties>({{0, 0}, {1, 1}},
                                                {{"p1", [](LineProperties& l) { l.p1.v = 5; }},
                                                 {"p2", [](LineProperties& l) { l.p2.u = 5; }}});
    expect_every_field_compared<ArcProperties>({{0, 0}, {1, 1}, {2, 0}},
                                               {{"start", [](ArcProperties& a) { a.start.u = 5; }},
                                                {"mid", [](ArcProperties& a) { a.mid.v = 5; }},
                                                {"end", [](ArcProperties& a) { a.end.u = 5; }}});
    // The base polyline has three points and is open and unfilled. Removing the last point checks
    // that lists of different lengths compare unequal, not only that matching indices are
    // compared.
    expect_every_field_compared<SketchPolylineProperties>(
        {{{0, 0}, {1, 0}, {1, 1}}, false, false},
        {{"a point", [](SketchPolylineProperties& p) { p.points_uv[1].v = 0.5; }},
         {"the point count", [](SketchPolylineProperties& p) { p.points_uv.removeLast(); }},
         {"closed", [](SketchPolylineProperties& p) { p.closed = true; }},
         {"filled", [](SketchPolylineProperties& p) { p.filled = true; }}});
    // Every replacement value (0, 9, true) differs from every entry of the base {1, 2, 3, 4,
    // false}. Each mutation therefore changes its field whatever position that field has in the
    // brace list.
    expect_every_field_compared<RectangleProperties>({1, 2, 3, 4, false},
                                                     {{"local_u", [](RectangleProperties& r) { r.local_u = 0; }},
                                                      {"local_v", [](RectangleProperties& r) { r.local_v = 0; }},
                                                      {"width", [](RectangleProperties& r) { r.width = 9; }},
                                                      {"height", [](RectangleProperties& r) { r.height = 9; }},
                                                      {"filled", [](RectangleProperties& r) { r.filled = true; }}});
    // This base is filled, so the "filled" mutation flips true to false. A radius of 0.5 and local
    // coordinates of 0 differ from all the base numbers 1, 2 and 3.
    expect_every_field_compared<CircleProperties>({1, 2, 3, true},
                                                  {{"local_u", [](CircleProperties& c) { c.local_u = 0; }},
                                                   {"local_v", [](CircleProperties& c) { c.local_v = 0; }},
                                                   {"radius", [](CircleProperties& c) { c.radius = 0.5; }},
                                                   {"filled", [](CircleProperties& c) { c.filled = false; }}});
}

TEST(Records, DefaultsDescribeAnXyPlaneAndAShapeWithoutExtras) {
    // Comparing against an explicit six-value record checks every field's default in one
    // assertion.
    EXPECT_EQ(PlaneProperties{}, (PlaneProperties{0, 0, 0, 0, 0, 1})) << "the default plane faces +Z";
    // A default ManagedShape carries no geometry, colour or parent. Its properties variant holds
    // monostate rather than any record.
    const ManagedShape shape;
    EXPECT_EQ(shape.shape_type, ShapeType::OTHER);
    EXPECT_TRUE(shape.shape.IsNull());
    EXPECT_FALSE(shape.color.has_value());
    EXPECT_FALSE(shape.parent_id.has_value());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(shape.properties));
}

// Checks that the variant holds `record`, that get_if finds it under its own type only, and that replacing a field
// in a copy leaves the original alone.
template <typename Record>
void expect_held_and_copied(const Record& record, const std::function<void(Record&)>& change) {
    // Brace construction selects the variant alternative from Record's static type.
    const ShapeProperties original{record};
    ASSERT_NE(std::get_if<Record>(&original), nullptr);
    EXPECT_EQ(*std::get_if<Record>(&original), record);
    // Each get_if result counts as 0 or 1. The sum over the seven types named here must be 1: the
    // record is found under its own type and under none of the other six.
    const int kinds_found = int(std::get_if<PlaneProperties>(&original) != nullptr) +
                            int(std::get_if<LineProperties>(&original) != nullptr) +
                            int(std::get_if<ArcProperties>(&original) != nullptr) +
                            int(std::get_if<SketchPolylineProperties>(&original) != nullptr) +
                            int(std::get_if<RectangleProperties>(&original) != nullptr) +
                            int(std::get_if<CircleProperties>(&original) != nullptr) +
                            int(std::get_if<std::monostate>(&original) != nullptr);
    EXPECT_EQ(kinds_found, 1);

    // The copy is edited through a pointer into its own storage. This shows the copied variant
    // owns its record, including the polyline's QList of points.
    ShapeProperties copy = original;
    Record* held = std::get_if<Record>(&copy);
    ASSERT_NE(held, nullptr);
    change(*held);
    EXPECT_EQ(*std::get_if<Record>(&original), record) << "changing the copy changed the original";
    EXPECT_FALSE(copy == original);  // the records have no operator!=, so neither has the variant
}

// Each change alters a value inside the held record. For example, the line's p2 moves from (3, 4)
// to (6, 8), so copy and original must differ afterwards.
TEST(Records, ShapePropertiesHoldsEachRecordAndCopiesAreIndependent) {
    expect_held_and_copied<PlaneProperties>({0, 0, 1, 0, 1, 0}, [](PlaneProperties& p) { p.origin_z = 5; });
    expect_held_and_copied<LineProperties>({{0, 0}, {3, 4}}, [](LineProperties& l) { l.p2 = {6, 8}; });
    expect_held_and_copied<ArcProperties>({{0, 0}, {1, 1}, {2, 0}}, [](ArcProperties& a) { a.mid = {1, -1}; });
    expect_held_and_copied<SketchPolylineProperties>({{{0, 0}, {1, 0}}, false, false},
                                                     [](SketchPolylineProperties& p) { p.points_uv.append({1, 1}); });
    expect_held_and_copied<RectangleProperties>({0, 0, 2, 1, false}, [](RectangleProperties& r) { r.width = 4; });
    expect_held_and_copied<CircleProperties>({1, 1, 2, false}, [](CircleProperties& c) { c.radius = 3; });

    // A default-constructed ShapeProperties holds monostate.
    const ShapeProperties none;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none));
    // std::variant equality first compares which alternative is held. A monostate therefore
    // differs from a default LineProperties even though all of that line's fields are default.
    EXPECT_FALSE(none == ShapeProperties{LineProperties{}}) << "an empty record differs from a zero line";
    // Two different alternatives never compare equal, even when both records are
    // default-constructed.
    EXPECT_FALSE(ShapeProperties{RectangleProperties{}} == ShapeProperties{CircleProperties{}});
}

TEST(Records, ManagedShapeCopiesShareTheGeometryButNotTheRecord) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape();
    // The positional values feed shape_id, shape_type, shape, color, properties and parent_id, in
    // the order the assertions below read them back.
    const ManagedShape original{"rect_1", ShapeType::RECTANGLE, box, Rgb{1, 0, 0},
                                RectangleProperties{0, 0, 2, 1, false}, QString("plane_1")};

    // IsSame compares the underlying TShape and its location. The raw pointer comparison states
    // separately that the copy shares the geometry rather than holding a duplicate.
    ManagedShape copy = original;
    EXPECT_TRUE(copy.shape.IsSame(original.shape));
    EXPECT_EQ(copy.shape.TShape().get(), original.shape.TShape().get()) << "the copy must not deep-copy geometry";

    // Every field of the copy is changed in turn.
    copy.shape_id = "rect_2";
    copy.color = Rgb{0, 1, 0};
    copy.parent_id.reset();
    std::get<RectangleProperties>(copy.properties).width = 10;
    // shape is given a new handle here rather than having the shared TShape modified, so the
    // original must still refer to the 1 x 2 x 3 box.
    copy.shape = BRepPrimAPI_MakeBox(4.0, 4.0, 4.0).Shape();

    EXPECT_EQ(original.shape_id, "rect_1");
    EXPECT_EQ(original.color, (std::optional<Rgb>(Rgb{1, 0, 0})));
    EXPECT_EQ(original.parent_id, std::optional<QString>("plane_1"));
    EXPECT_EQ(std::get<RectangleProperties>(original.properties).width, 2);
    EXPECT_TRUE(original.shape.IsSame(box));
}

TEST(MetaTypes, ValueTypesRoundTripThroughQVariant) {
    // Registration is what QMetaType::fromName relies on below. A second call must neither fail
    // nor create a second, different registration.
    register_meta_types();
    register_meta_types();  // registering twice is allowed

    const Vec3 point{1.5, -2, 3};
    // canConvert confirms that the variant reports the Vec3 type, and value() must return the same
    // three components.
    const QVariant point_variant = QVariant::fromValue(point);
    EXPECT_TRUE(point_variant.canConvert<Vec3>());
    EXPECT_EQ(point_variant.value<Vec3>(), point);

    const UV uv{0.25, 4};
    EXPECT_EQ(QVariant::fromValue(uv).value<UV>(), uv);
    const Rgb color{0.1, 0.2, 0.3};
    EXPECT_EQ(QVariant::fromValue(color).value<Rgb>(), color);

    // QList<Vec3> has a meta type separate from Vec3's. It is round-tripped here and also looked
    // up by name below.
    const QList<Vec3> points{{0, 0, 0}, {1, 2, 3}};
    const QVariant points_variant = QVariant::fromValue(points);
    EXPECT_EQ(points_variant.value<QList<Vec3>>(), points);

    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape();
    // The trailing {} leaves parent_id empty, so the round trip must carry an empty optional as
    // well as the filled fields.
    const ManagedShape shape{"line_1", ShapeType::LINE, box, Rgb{0, 0, 1}, LineProperties{{0, 0}, {1, 0}}, {}};
    // The value goes into a QVariant and comes back out. Each field is then compared, and the
    // geometry is checked with IsSame because ManagedShape is not compared as a whole.
    const ManagedShape back = QVariant::fromValue(shape).value<ManagedShape>();
    EXPECT_EQ(back.shape_id, shape.shape_id);
    EXPECT_EQ(back.shape_type, ShapeType::LINE);
    EXPECT_TRUE(back.shape.IsSame(box));
    EXPECT_EQ(back.color, shape.color);
    EXPECT_EQ(back.properties, shape.properties);
    EXPECT_FALSE(back.parent_id.has_value());

    // Queued connections look the types up by the names the signals spell.
    for (const char* name : {"morvela::Vec3", "morvela::UV", "morvela::Rgb", "morvela::ManagedShape",
                             "QList<morvela::Vec3>", "QList<morvela::UV>"}) {
        // fromName matches only the exact spelling used at registration, including the namespace
        // and the QList<> wrapper.
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name << " is not registered";
    }
    // The name must resolve to the same meta type that fromType yields, not to a separate
    // registration of the same name.
    EXPECT_EQ(QMetaType::fromName("morvela::ManagedShape"), QMetaType::fromType<ManagedShape>());
}

TEST(MetaTypes, ManagedShapeArrivesThroughAQueuedSignal) {
    // The test relies on emit_created raising SketchManager::shape_created with the shape's ID and
    // the shape, as the receiving lambda expects.
    testing::FakeSketchManager manager;
    QObject receiver;
    std::optional<std::pair<QString, ManagedShape>> arrived;
    // With Qt::QueuedConnection, emitting posts an event that holds copies of the arguments. The
    // lambda runs only when this thread processes events, at processEvents below.
    QObject::connect(
        &manager, &SketchManager::shape_created, &receiver,
        [&arrived](const QString& id, const ManagedShape& shape) { arrived.emplace(id, shape); },
        Qt::QueuedConnection);
    // QSignalSpy connects directly, so each shape_updated emission is recorded at once, without
    // running the event loop.
    QSignalSpy updated_spy(&manager, &SketchManager::shape_updated);

    const TopoDS_Shape box = BRepPrimAPI_MakeBox(2.0, 2.0, 2.0).Shape();
    ManagedShape sent{"circle_1", ShapeType::CIRCLE, box, Rgb{0.5, 0.5, 0}, CircleProperties{1, 2, 3, true},
                      QString("plane_1")};
    // The test expects emit_created to deliver nothing yet, since the connection is queued.
    manager.emit_created(sent);
    EXPECT_FALSE(arrived.has_value()) << "a queued connection must not deliver before the event loop runs";

    // The sender's copy may change or die before delivery; the queued copy must not follow it.
    sent.shape_id = "changed";
    // These edits come after the emission. The delivered record must still read "circle_1" with
    // radius 3, which shows the posted event owns its own copy.
    std::get<CircleProperties>(sent.properties).radius = 99;
    // Processing posted events on this thread delivers the queued call, which fills arrived.
    QCoreApplication::processEvents();

    ASSERT_TRUE(arrived.has_value());
    // first is the ID argument of the signal. second is the delivered ManagedShape, checked field
    // by field below.
    EXPECT_EQ(arrived->first, "circle_1");
    const ManagedShape& shape = arrived->second;
    EXPECT_EQ(shape.shape_id, "circle_1");
    EXPECT_EQ(shape.shape_type, ShapeType::CIRCLE);
    EXPECT_TRUE(shape.shape.IsSame(box));
    EXPECT_EQ(shape.color, (std::optional<Rgb>(Rgb{0.5, 0.5, 0})));
    EXPECT_EQ(shape.properties, (ShapeProperties{CircleProperties{1, 2, 3, true}}));
    EXPECT_EQ(shape.parent_id, std::optional<QString>("plane_1"));

    // QSignalSpy stores arguments as QVariants, which needs the same registration.
    emit manager.shape_updated("circle_1", shape);
    // The direct spy connection means exactly one entry exists immediately. at(0) is that emission
    // and at(1) its second argument, the ManagedShape stored as a QVariant.
    ASSERT_EQ(updated_spy.count(), 1);
    EXPECT_EQ(updated_spy.at(0).at(1).value<ManagedShape>().properties, shape.properties);
}

}  // namespace
}  // namespace morvela
