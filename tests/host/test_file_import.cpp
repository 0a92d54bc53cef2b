// Importing CAD files into the in-memory geometry manager: STEP assemblies keep their product names, instances and
// colours, BREP and IGES parts their geometry; bad files fail with a clear error and add nothing, and so does a
// cancelled read; FileImport reads on a worker thread and adds on the GUI thread.
#include "cad_samples.h"

#include <host/standard/file_import.h>
#include <host/standard/geometry_manager.h>
#include <host/standard/placement.h>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <TopLoc_Location.hxx>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <unistd.h>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace morvela {
namespace {

namespace samples = testing::cad_samples;

// Box corner distances must stay below this, and so must volume differences in the STEP and BREP
// checks; the IGES checks use a looser 1e-2 for volume.
constexpr double GEOMETRY_TOLERANCE = 1e-4;  // world units (and their cubes for volumes)
// Absolute difference allowed on each colour channel separately, not on the colour as a whole.
constexpr double COLOR_TOLERANCE = 1e-3;
constexpr double ANGLE_TOLERANCE = 1e-6;     // degrees

// Volume of the solid through the mass properties at unit density. Moving or rotating a shape
// leaves its volume unchanged, so this check catches wrong geometry but not a wrong place; the box
// checks catch that.
double volume_of(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

// Built from the exact geometry, with no triangulation and no shape tolerance, so two equal shapes
// in the same place give corners that agree within GEOMETRY_TOLERANCE.
Bnd_Box box_of(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    return box;
}

// A void box has no corners worth comparing, so the assert ends this helper early; the caller's
// test goes on.
void expect_same_box(const Bnd_Box& actual, const Bnd_Box& expected, const std::string& what) {
    ASSERT_FALSE(actual.IsVoid()) << what << " has no extent";
    const gp_Pnt a_min = actual.CornerMin();
    const gp_Pnt a_max = actual.CornerMax();
    const gp_Pnt e_min = expected.CornerMin();
    const gp_Pnt e_max = expected.CornerMax();
    // Each corner is checked by its distance in space, so an offset along any axis fails the same
    // way.
    EXPECT_LT(a_min.Distance(e_min), GEOMETRY_TOLERANCE) << what << " starts at the wrong corner";
    EXPECT_LT(a_max.Distance(e_max), GEOMETRY_TOLERANCE) << what << " ends at the wrong corner";
}

void expect_color(const std::optional<Rgb>& actual, const Rgb& expected, const std::string& what) {
    // Without a colour there is nothing to compare, so the assert returns from the helper before
    // the channel checks.
    ASSERT_TRUE(actual.has_value()) << what << " lost its colour";
    EXPECT_NEAR(actual->r, expected.r, COLOR_TOLERANCE) << what;
    EXPECT_NEAR(actual->g, expected.g, COLOR_TOLERANCE) << what;
    EXPECT_NEAR(actual->b, expected.b, COLOR_TOLERANCE) << what;
}

// Each test starts from one box already in the model, so the tests can see that imports append
// after existing shapes and never replace them. Sample files go to a temporary folder that is
// removed with the fixture.
class FileImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // add_box yields an optional ID; value_or turns a failed add into an empty string, which
        // the next assert catches.
        existing_ = manager_.add_box(1, 2, 3).value_or(QString());
        ASSERT_FALSE(existing_.isEmpty());
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // A failed open is recorded but the path is still returned, so the caller goes on and fails on
    // its own checks.
    QString write_file(const QString& name, const QByteArray& content) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    // Each call writes the sample again under the same name, overwriting any earlier copy.
    QString assembly_step() const {
        const QString file = path(QStringLiteral("assembly.step"));
        samples::write_assembly_step(file);
        return file;
    }

    //! Asserts that importing the file throws FileImportError with the failure, naming the file, adding nothing.
    FileImportError expect_refused(const QString& file, ImportFailure failure, const ImportProgress& progress = {}) {
        // The spy and the ID list are taken before the call, so a read that adds anything before
        // throwing is still seen.
        QSignalSpy created(&manager_, &GeometryManager::shape_created);
        const QStringList before = manager_.shape_ids();
        try {
            manager_.import_file(file, progress);
        } catch (const FileImportError& error) {
            EXPECT_EQ(error.failure(), failure) << error.what();
            EXPECT_EQ(error.path(), file);
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(file)) << "the message names the file: " << error.what();
            EXPECT_FALSE(error.reason().isEmpty());
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(error.reason())) << error.what();
            EXPECT_EQ(created.count(), 0) << "a refused file added shapes";
            EXPECT_EQ(manager_.shape_ids(), before) << "a refused file changed the model";
            return error;
        }
        // Reached only when import_file returned normally; any other exception type leaves the
        // test unchanged.
        ADD_FAILURE() << "importing " << file.toStdString() << " did not throw";
        return FileImportError(file, failure, QStringLiteral("not thrown"));
    }

    QTemporaryDir dir_;
    InMemoryGeometryManager manager_;
    QString existing_;
};

TEST_F(FileImportTest, StepAssemblyGivesOneShapePerInstanceWithNamesColoursAndPlaces) {
    const QString file = assembly_step();
    QSignalSpy created(&manager_, &GeometryManager::shape_created);

    const QStringList ids = manager_.import_file(file);

    // The second instance of the same product gets "_2" because the first took the bare product
    // name.
    ASSERT_EQ(ids, (QStringList{"Bracket", "Bracket_2", "Pin"})) << "one ID per component, in the file's order";
    EXPECT_EQ(created.count(), 3);
    // The box from SetUp stays first: imported shapes are appended after it.
    EXPECT_EQ(manager_.shape_ids(), (QStringList{existing_, "Bracket", "Bracket_2", "Pin"}));

    // written[i] pairs with ids[i] only because the IDs come in the file's order, as the assert
    // above requires.
    const std::vector<samples::SampleInstance> written = samples::assembly_instances();
    for (int i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i].toStdString());
        const std::optional<ManagedShape> shape = manager_.get_shape(ids[i]);
        ASSERT_TRUE(shape.has_value());
        EXPECT_EQ(shape->shape_id, ids[i]);
        EXPECT_EQ(shape->shape_type, ShapeType::OTHER);
        const bool is_pin = written[i].product == QLatin1String("Pin");
        const TopoDS_Shape part = is_pin ? samples::pin() : samples::bracket();
        expect_color(shape->color, is_pin ? samples::PIN_COLOR : samples::BRACKET_COLOR, ids[i].toStdString());
        EXPECT_NEAR(volume_of(shape->shape), volume_of(part), GEOMETRY_TOLERANCE) << "the part's volume";
        // The expected box is the sample part moved by the same translation and angles the file
        // was written with.
        const TopoDS_Shape expected =
            part.Moved(TopLoc_Location(placement_transform(written[i].translation, written[i].angles_deg)));
        expect_same_box(box_of(shape->shape), box_of(expected), ids[i].toStdString());

        // The file's place is the shape's placement, so a gizmo starts where the part is.
        const auto placement = manager_.get_placement(ids[i]);
        ASSERT_TRUE(placement.has_value());
        EXPECT_NEAR(placement->first.x, written[i].translation.x, GEOMETRY_TOLERANCE);
        EXPECT_NEAR(placement->first.y, written[i].translation.y, GEOMETRY_TOLERANCE);
        EXPECT_NEAR(placement->first.z, written[i].translation.z, GEOMETRY_TOLERANCE);
        EXPECT_NEAR(placement->second.x, written[i].angles_deg.x, ANGLE_TOLERANCE);
        EXPECT_NEAR(placement->second.y, written[i].angles_deg.y, ANGLE_TOLERANCE);
        EXPECT_NEAR(placement->second.z, written[i].angles_deg.z, ANGLE_TOLERANCE);
    }

    // The two brackets are one geometry under two locations; the pin is another.
    const TopoDS_Shape first = manager_.get_shape("Bracket")->shape;
    const TopoDS_Shape second = manager_.get_shape("Bracket_2")->shape;
    const TopoDS_Shape pin = manager_.get_shape("Pin")->shape;
    // IsPartner compares only the underlying TShape, while IsSame also compares location, so
    // "partners but not the same" means shared geometry in two places.
    EXPECT_TRUE(first.IsPartner(second)) << "instances of one part must share their TShape";
    EXPECT_FALSE(first.IsSame(second)) << "the instances keep their own locations";
    EXPECT_FALSE(first.IsPartner(pin));
}

TEST_F(FileImportTest, ImportedShapesMoveLikeAnyOtherAndKeepSharingTheirGeometry) {
    manager_.import_file(assembly_step());
    // The bracket is moved to z = 100 with no rotation, so its box must equal the sample's box
    // shifted up by 100.
    ASSERT_TRUE(manager_.set_placement("Bracket", Vec3{0, 0, 100}, Vec3{0, 0, 0}));
    const TopoDS_Shape moved = manager_.get_shape("Bracket")->shape;
    expect_same_box(box_of(moved), box_of(samples::bracket().Moved(TopLoc_Location(
                                       placement_transform(Vec3{0, 0, 100}, Vec3{0, 0, 0})))),
                    "the moved bracket");
    // Still a partner of Bracket_2: moving a shape changes only its location, not the geometry it
    // shares.
    EXPECT_TRUE(moved.IsPartner(manager_.get_shape("Bracket_2")->shape));
}

TEST_F(FileImportTest, IdsStayUniqueAcrossImportsAndAgainstExistingShapes) {
    const QString file = assembly_step();
    // A box named "Pin" is added first, so the imported pin cannot take that name.
    ASSERT_TRUE(manager_.add_box(1, 1, 1, std::nullopt, QStringLiteral("Pin")).has_value());
    const QStringList first = manager_.import_file(file);
    const QStringList second = manager_.import_file(file);
    // Counts: the first import takes Bracket and Bracket_2, while Pin is already taken, so the pin
    // gets Pin_2; the second import continues each sequence with Bracket_3, Bracket_4 and Pin_3.
    EXPECT_EQ(first, (QStringList{"Bracket", "Bracket_2", "Pin_2"}));
    EXPECT_EQ(second, (QStringList{"Bracket_3", "Bracket_4", "Pin_3"}));
    // One SetUp box, the Pin box and three shapes from each of two imports: 1 + 1 + 3 + 3 = 8.
    EXPECT_EQ(manager_.shape_ids().size(), 8);
    EXPECT_EQ(manager_.get_shape("Pin")->shape_type, ShapeType::BOX) << "an import replaced an existing shape";
}

TEST_F(FileImportTest, ProductNamesNeverBecomeTheWidgetsInternalIds) {
    // add_imported is fed shapes directly, with no file read, so only the naming rules are tested.
    ImportedShape shape{QStringLiteral("__grid"), samples::bracket(), std::nullopt};
    ImportedShape unnamed{QString(), samples::pin(), std::nullopt};
    const QStringList ids = manager_.add_imported({shape, unnamed});
    // The leading underscores are dropped from "__grid", and an empty name falls back to "shape".
    EXPECT_EQ(ids, (QStringList{"grid", "shape"}));
}

TEST_F(FileImportTest, BrepPartIsNamedAfterTheFileAndPlacedWhereItWasWritten) {
    // The space in the file name is kept, so the expected ID is the file name without its suffix.
    const QString file = path(QStringLiteral("Lever Arm.brep"));
    samples::write_part_brep(file);

    const QStringList ids = manager_.import_file(file);

    ASSERT_EQ(ids, QStringList{"Lever Arm"});
    const ManagedShape shape = *manager_.get_shape(ids[0]);
    EXPECT_FALSE(shape.color.has_value()) << "a BREP file has no colours";
    EXPECT_NEAR(volume_of(shape.shape), volume_of(samples::bracket()), GEOMETRY_TOLERANCE);
    const gp_Trsf offset = placement_transform(samples::PART_OFFSET, Vec3{});
    expect_same_box(box_of(shape.shape), box_of(samples::bracket().Moved(TopLoc_Location(offset))), "the BREP part");
    // Compared exactly, not within a tolerance: the placement must be the very offset the part was
    // written at.
    EXPECT_EQ(manager_.get_placement(ids[0])->first, samples::PART_OFFSET);
}

TEST_F(FileImportTest, IgesPartKeepsItsGeometryNameAndColour) {
    // The upper-case suffix must still be recognised as IGES.
    const QString file = path(QStringLiteral("part.IGS"));
    samples::write_part_iges(file);

    const QStringList ids = manager_.import_file(file);

    ASSERT_EQ(ids.size(), 1) << ids.join(", ").toStdString();
    // Here the name comes from the part inside the file, not from the file name.
    EXPECT_EQ(ids[0], "Bracket");
    const ManagedShape shape = *manager_.get_shape(ids[0]);
    expect_color(shape.color, samples::BRACKET_COLOR, "the IGES part");
    EXPECT_NEAR(volume_of(shape.shape), volume_of(samples::bracket()), 1e-2);
    const gp_Trsf offset = placement_transform(samples::PART_OFFSET, Vec3{});
    expect_same_box(box_of(shape.shape), box_of(samples::bracket().Moved(TopLoc_Location(offset))), "the IGES part");
}

TEST_F(FileImportTest, AShapeTheFileLeavesUnnamedIsNamedAfterTheFile) {
    const QString file = path(QStringLiteral("unnamed pin.igs"));
    IGESControl_Controller::Init();
    // Written directly in millimetres, with no name or colour, unlike the samples' IGES writer.
    IGESControl_Writer writer("MM", 1);
    writer.AddShape(samples::pin());
    writer.ComputeModel();
    ASSERT_TRUE(writer.Write(QFile::encodeName(file).constData()));
    // A process-wide OCC setting; it is saved before the read so the check after it shows whether
    // the read put it back.
    const bool auto_naming = XCAFDoc_ShapeTool::AutoNaming();

    const QStringList ids = manager_.import_file(file);

    EXPECT_EQ(ids, QStringList{"unnamed pin"}) << "not named after its shape type";
    EXPECT_NEAR(volume_of(manager_.get_shape(ids.value(0))->shape), volume_of(samples::pin()), 1e-2);
    EXPECT_EQ(XCAFDoc_ShapeTool::AutoNaming(), auto_naming) << "the read left OCC's naming setting changed";
}

// One row of the refusal table in the test below.
struct BadFile {
    const char* what;
    const char* name;       // file name in the temporary folder; empty for none written
    QByteArray content;
    // False when the test writes no file: the path is missing or is a folder made beforehand.
    bool write;
    ImportFailure failure;
    // The errno expected from os_error(); 0 for failures found in the content rather than when
    // opening the file.
    int os_error;
};

TEST_F(FileImportTest, BadFilesAreRefusedWithTheirReasonAndAddNothing) {
    QByteArray step;
    {
        // The whole STEP sample is read once so the truncated case can keep its first two thirds.
        const QString file = assembly_step();
        QFile read(file);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        step = read.readAll();
    }
    // A folder with a STEP suffix: the format is known, but opening it fails with EISDIR, reported
    // as UNREADABLE.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.step")));
    // The STP row has a valid header and footer around nonsense, so it is refused for its content
    // and not at the first line.
    const std::vector<BadFile> cases = {
        {"a missing file", "missing.step", {}, false, ImportFailure::MISSING, ENOENT},
        {"a directory", "folder.step", {}, false, ImportFailure::UNREADABLE, EISDIR},
        {"an empty STEP file", "empty.step", QByteArray(), true, ImportFailure::EMPTY, 0},
        {"an empty BREP file", "empty.brep", QByteArray(), true, ImportFailure::EMPTY, 0},
        {"garbage named STEP", "garbage.step", QByteArray(4000, 'x'), true, ImportFailure::INVALID, 0},
        {"garbage named STP", "garbage.stp", "ISO-10303-21;\nthis is not step\nEND-ISO-10303-21;\n", true,
         ImportFailure::INVALID, 0},
        {"garbage named BREP", "garbage.brep", "not a brep file\n1 2 3\n", true, ImportFailure::INVALID, 0},
        {"garbage named IGES", "garbage.iges", QByteArray(800, 'z'), true, ImportFailure::INVALID, 0},
        {"an unknown suffix", "model.obj", "v 0 0 0\n", true, ImportFailure::UNKNOWN_FORMAT, 0},
        {"no suffix", "model", "v 0 0 0\n", true, ImportFailure::UNKNOWN_FORMAT, 0},
        {"a truncated STEP file", "truncated.step", step.left(step.size() * 2 / 3), true, ImportFailure::INVALID, 0},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows with write false are only given a path inside the temporary folder.
        const QString file = c.write ? write_file(QString::fromUtf8(c.name), c.content) : path(QString::fromUtf8(c.name));
        const FileImportError error = expect_refused(file, c.failure);
        EXPECT_EQ(error.os_error(), c.os_error);
    }
}

// OCC's BREP reader retried failed reads at the end of a file cut short, for ever at some cuts (the random input
// hung there): a BREP file cut anywhere is refused as invalid (as empty when nothing is left) and adds nothing.
TEST_F(FileImportTest, ABrepFileCutShortAnywhereIsRefused) {
    const QString whole = path(QStringLiteral("part.brep"));
    samples::write_part_brep(whole);
    QFile read(whole);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray brep = read.readAll();
    // Needs enough bytes for cuts inside each part of the file.
    ASSERT_GT(brep.size(), 1000);
    // Every 7th byte, and the last few before the final line break: a cut inside each table and in the final shape
    // reference (a file that loses only its last line break is whole).
    const qsizetype content = brep.trimmed().size();
    std::vector<qsizetype> cuts;
    for (qsizetype cut = 0; cut < content; cut += 7) cuts.push_back(cut);
    for (qsizetype back = 1; back <= 6; ++back) cuts.push_back(content - back);
    for (const qsizetype cut : cuts) {
        SCOPED_TRACE(cut);
        // The same file name is overwritten on each pass.
        const QString file = write_file(QStringLiteral("cut.brep"), brep.left(cut));
        // A cut at 0 leaves an empty file, which is refused as EMPTY rather than INVALID.
        expect_refused(file, cut == 0 ? ImportFailure::EMPTY : ImportFailure::INVALID);
    }
    // After all the refusals, the whole file still imports as one shape.
    EXPECT_EQ(manager_.import_file(whole).size(), 1);
}

TEST_F(FileImportTest, ProgressRunsFromZeroToOneInOrder) {
    const QString file = assembly_step();
    std::vector<double> seen;
    // Returning true on each report lets the read run to the end.
    const QStringList ids = manager_.import_file(file, [&](double fraction) {
        seen.push_back(fraction);
        return true;
    });
    ASSERT_EQ(ids.size(), 3);
    ASSERT_GE(seen.size(), 2u);
    // Exact comparisons: the first report must be 0 and the last must be 1, with no rounding
    // allowed.
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], seen[i - 1]) << "progress went back at report " << i;
        EXPECT_LE(seen[i], 1.0);
    }
}

TEST_F(FileImportTest, ACancelledReadAddsNothingWhenEverItStops) {
    const QString step = assembly_step();
    const QString brep = path(QStringLiteral("part.brep"));
    samples::write_part_brep(brep);
    for (const QString& file : {step, brep}) {
        // Stop at the first report (before reading), at the second (once the read is under way) and at the last.
        for (int stop_at : {1, 2, 1000}) {
            SCOPED_TRACE(file.toStdString() + " stopped at report " + std::to_string(stop_at));
            int reports = 0;
            // Returning false asks for the read to stop. With stop_at 1 the first report refuses;
            // with 1000 the read goes on until fraction reaches 1.0, so even a stop at the final
            // report must add nothing.
            const ImportProgress progress = [&](double fraction) {
                ++reports;
                return reports < stop_at && fraction < 1.0;
            };
            expect_refused(file, ImportFailure::CANCELLED, progress);
            // The callback must have been called at least once, or the cancel check would prove
            // nothing.
            EXPECT_GE(reports, 1);
        }
    }
}

TEST_F(FileImportTest, AnExceptionFromTheProgressCallbackStopsTheReadAndPropagates) {
    const QString file = assembly_step();
    QSignalSpy created(&manager_, &GeometryManager::shape_created);
    // The callback's own exception must come out as it is, not wrapped in FileImportError.
    EXPECT_THROW(manager_.import_file(file, [](double) -> bool { throw std::logic_error("host gave up"); }),
                 std::logic_error);
    EXPECT_EQ(created.count(), 0);
}

TEST_F(FileImportTest, FormatsAreKnownByTheirSuffixesInAnyCase) {
    // Only the last suffix counts, in any letter case; a bare "step" with no dot has no suffix at
    // all.
    EXPECT_EQ(cad_format_for_path("a/b.STEP"), CadFormat::STEP);
    EXPECT_EQ(cad_format_for_path("b.stp"), CadFormat::STEP);
    EXPECT_EQ(cad_format_for_path("c.Brep"), CadFormat::BREP);
    EXPECT_EQ(cad_format_for_path("c.brp"), CadFormat::BREP);
    EXPECT_EQ(cad_format_for_path("d.igs"), CadFormat::IGES);
    EXPECT_EQ(cad_format_for_path("d.IGES"), CadFormat::IGES);
    EXPECT_EQ(cad_format_for_path("e.step.txt"), std::nullopt);
    EXPECT_EQ(cad_format_for_path("step"), std::nullopt);
    // One pattern for each of the six suffixes tested above.
    EXPECT_EQ(cad_file_patterns().size(), 6);
}

// ---- FileImport: off the GUI thread ---------------------------------------------------------------------------

TEST_F(FileImportTest, BackgroundImportAddsOnTheGuiThreadWhenDone) {
    const QString file = assembly_step();
    // The import object is given the manager it adds to when a read finishes.
    FileImport import(&manager_);
    QSignalSpy finished(&import, &FileImport::finished);
    QSignalSpy progress(&import, &FileImport::progress_changed);
    QThread* created_on = nullptr;
    QObject::connect(&manager_, &GeometryManager::shape_created, &import,
            [&](const QString&, const ManagedShape&) { created_on = QThread::currentThread(); });

    ASSERT_TRUE(import.start(file));
    EXPECT_TRUE(import.is_running());
    // A second start while busy must return false and leave the first read running.
    EXPECT_FALSE(import.start(file)) << "a second read started while one was under way";
    // start() must return before the read ends: no finished signal and no new shape, only the
    // SetUp box.
    EXPECT_EQ(finished.count(), 0) << "start() returned after the read: it did not run in the background";
    EXPECT_EQ(manager_.shape_ids().size(), 1) << "shapes were added before the event loop ran";

    // wait() runs the event loop for up to 30 seconds, which is what lets the results be added on
    // this thread.
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(import.is_running());
    // finished carries the path and then the list of new IDs.
    EXPECT_EQ(finished.at(0).at(0).toString(), file);
    EXPECT_EQ(finished.at(0).at(1).toStringList(), (QStringList{"Bracket", "Bracket_2", "Pin"}));
    EXPECT_EQ(created_on, QThread::currentThread()) << "shapes must be added on the GUI thread";
    ASSERT_GE(progress.count(), 2);
    EXPECT_EQ(progress.last().at(0).toDouble(), 1.0);

    // The object reads again once done.
    ASSERT_TRUE(import.start(file));
    ASSERT_TRUE(finished.wait(30000));
    // The SetUp box plus two imports of three shapes each: 1 + 3 + 3 = 7.
    EXPECT_EQ(manager_.shape_ids().size(), 7);
}

TEST_F(FileImportTest, BackgroundImportCancelledOrFailedAddsNothing) {
    const QString file = assembly_step();
    FileImport import(&manager_);
    QSignalSpy finished(&import, &FileImport::finished);
    QSignalSpy cancelled(&import, &FileImport::cancelled);
    QSignalSpy failed(&import, &FileImport::failed);
    QSignalSpy created(&manager_, &GeometryManager::shape_created);

    ASSERT_TRUE(import.start(file));
    import.cancel();
    ASSERT_TRUE(cancelled.wait(30000));
    EXPECT_EQ(cancelled.at(0).at(0).toString(), file);
    EXPECT_FALSE(import.is_running());

    const QString missing = path(QStringLiteral("missing.iges"));
    ASSERT_TRUE(import.start(missing));
    ASSERT_TRUE(failed.wait(30000));
    EXPECT_EQ(failed.at(0).at(0).toString(), missing);
    const QString message = failed.at(0).at(1).toString();
    // The message must name the file and give the system's reason for the missing file.
    EXPECT_TRUE(message.contains(missing) && message.contains("no such file")) << message.toStdString();

    // Delivers any queued signals before counting, so a late finished signal or a late add would
    // be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(created.count(), 0);
    EXPECT_EQ(manager_.shape_ids(), QStringList{existing_});
}

TEST_F(FileImportTest, DestroyingABusyImportStopsItAndAddsNothing) {
    const QString file = assembly_step();
    QSignalSpy created(&manager_, &GeometryManager::shape_created);
    {
        FileImport import(&manager_);
        ASSERT_TRUE(import.start(file));
    }
    // Events are processed twice, 50 ms apart, so additions queued by a read that did not stop
    // would appear in the count.
    QCoreApplication::processEvents();
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(created.count(), 0);
}

}  // namespace
}  // namespace morvela

namespace morvela {
namespace {

//! Everything written to the process's standard output (C and C++ streams alike) while the body runs.
template <typename Body>
QByteArray standard_output_of(Body&& body) {
    // Both C and C++ buffers are flushed first, so earlier output does not end up in the capture.
    std::fflush(stdout);
    std::cout.flush();
    QTemporaryFile capture;
    if (!capture.open()) {
        ADD_FAILURE() << "no file to capture standard output";
        return {};
    }
    // The original descriptor is saved; dup2 then points descriptor 1 at the temporary file, which
    // catches C stdio, C++ streams and direct writes alike.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(capture.handle(), STDOUT_FILENO);
    body();
    // Flushed again before descriptor 1 is restored, so text the body left in the buffers lands in
    // the capture and not on the terminal.
    std::fflush(stdout);
    std::cout.flush();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The file position is at the end after writing, so it is rewound before reading.
    capture.seek(0);
    return capture.readAll();
}

// Both the IGES and the STEP import must succeed and print nothing on standard output; on failure
// the first 400 bytes of the output are shown.
TEST_F(FileImportTest, ReadersPrintNothingOnStandardOutput) {
    const QString iges = path(QStringLiteral("part.iges"));
    samples::write_part_iges(iges);
    const QString step = assembly_step();
    for (const QString& file : {iges, step}) {
        QStringList ids;
        const QByteArray printed = standard_output_of([&] { ids = manager_.import_file(file); });
        EXPECT_FALSE(ids.isEmpty()) << file.toStdString();
        EXPECT_TRUE(printed.isEmpty()) << file.toStdString() << " printed: " << printed.left(400).toStdString();
    }
}

}  // namespace
}  // namespace morvela
