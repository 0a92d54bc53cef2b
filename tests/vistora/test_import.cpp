// A STEP assembly imported into the geometry manager shows in the viewer as instances of shared presentations that
// pick one by one.
#include "cad_samples.h"
#include "vistora_fixture.h"

#include <host/standard/shape_instance.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace morvela::testing {
namespace {

class ImportDisplayTest : public StandardVistoraTest {};

TEST_F(ImportDisplayTest, ImportedInstancesShareAPresentationAndPickOneByOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString step = dir.filePath(QStringLiteral("assembly.step"));
    cad_samples::write_assembly_step(step);
    look_down_z(widget_->_view, 300.0);

    const QStringList ids = manager_->import_file(step);
    QCoreApplication::processEvents();
    ASSERT_EQ(ids, (QStringList{"Bracket", "Bracket_2", "Pin"}));

    const Handle(ShapeInstance) first = Handle(ShapeInstance)::DownCast(displayed("Bracket"));
    const Handle(ShapeInstance) second = Handle(ShapeInstance)::DownCast(displayed("Bracket_2"));
    ASSERT_FALSE(first.IsNull() || second.IsNull()) << "imported shapes are not shown as instances";
    EXPECT_EQ(first->shared_presentation(), second->shared_presentation()) << "the brackets share one presentation";

    // The top centre of each bracket (10 units high; the second turned 90 degrees about z) picks that bracket.
    const std::pair<QString, Vec3> tops[] = {{"Bracket", Vec3{-60.0, 10.0, 10.0}},
                                             {"Bracket_2", Vec3{50.0, 30.0, 15.0}}};
    QSignalSpy selections(widget_.get(), &Vistora::shape_selection_changed);
    for (const auto& [id, top] : tops) {
        click(widget_.get(), Qt::LeftButton, px(top));
        ASSERT_FALSE(selections.isEmpty()) << "no selection reported for " << id.toStdString();
        EXPECT_EQ(selections.last().at(0).toStringList(), QStringList{id});
    }
}

}  // namespace
}  // namespace morvela::testing
