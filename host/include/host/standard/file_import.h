// Reading CAD files (BREP, STEP, IGES) into the part instances a geometry manager adds and the product structure
// around them, and FileImport, which reads on a worker thread and adds on the GUI thread.
#pragma once

#include <host/types.h>
#include <host/standard/product_tree.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <TopoDS_Shape.hxx>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace morvela {

class InMemoryGeometryManager;

//! Why a file could not be imported.
enum class ImportFailure {
    MISSING,         //!< no file at the path
    UNREADABLE,      //!< a directory, or the file cannot be opened
    EMPTY,           //!< no bytes, or no shape in the file
    UNKNOWN_FORMAT,  //!< a suffix that names none of the formats
    INVALID,         //!< the content is not what the suffix says, or is cut short
    CANCELLED,       //!< the progress callback asked to stop
};

//! A file that could not be imported. what() reads "Cannot import <path>: <reason>".
class FileImportError : public std::runtime_error {
public:
    //! path: the file; reason: the message's text; os_error: errno, 0 when none.
    FileImportError(const QString& path, ImportFailure failure, const QString& reason, int os_error = 0);

    //!@{
    //! The file, why it failed, and the reason's text.
    const QString& path() const { return path_; }
    ImportFailure failure() const { return failure_; }
    const QString& reason() const { return reason_; }
    //!@}
    //! The errno of a missing or unreadable file, 0 otherwise.
    int os_error() const { return os_error_; }

private:
    QString path_;
    ImportFailure failure_;
    QString reason_;
    int os_error_;
};

//! The file formats import_file reads: BREP (OCC's own), STEP (AP203, AP214) and IGES.
enum class CadFormat { BREP, STEP, IGES };

//! The format a file name's suffix names (case-insensitive: .brep/.brp, .step/.stp, .iges/.igs), or none.
std::optional<CadFormat> cad_format_for_path(const QString& path);
//! The file-name patterns of every readable format ("*.brep", "*.brp", ...), for file dialogs.
QStringList cad_file_patterns();

//! A colour the file gives to a sub-shape of a part (a face, a solid), the sub-shape taken at the part's own origin.
struct SubShapeColor {
    //!@{
    //! The sub-shape, and its colour.
    TopoDS_Shape sub_shape;
    Rgb color;
    //!@}
};

//! One part instance of a file, at any depth of its assembly tree.
struct ImportedShape {
    QString name;               //!< the product's name, or the file's base name when it has none
    TopoDS_Shape shape;         //!< the instance's geometry at its place in the file
    std::optional<Rgb> color;   //!< the instance's colour as the file resolves it, none when the file gives none
    //! Colours of the part's own sub-shapes (faces coloured in the file), shown over color.
    QList<SubShapeColor> sub_shape_colors = {};
};

//! What a file holds: its part instances and the structure around them.
struct ImportedProduct {
    //!@{
    //! The file; every part instance, in the file's order; the structure, a root ASSEMBLY node named after the
    //! file whose PART nodes, depth first, are the shapes in order (their shape IDs empty until they are added).
    QString path;
    QList<ImportedShape> shapes;
    ProductNode root;
    //!@}
};

//! Told the fraction of the read done so far (0 to 1) from the reading thread; returns false to cancel the read.
using ImportProgress = std::function<bool(double fraction)>;

//! Reads the file's part instances at every depth of its assembly tree, each placed by the locations down its path
//! and coloured by XCAF's rules (an instance's colour over its product's, an assembly's colour passed down to the
//! parts that have none), with the product structure; a BREP file is one part. Instances of one part share their
//! TopoDS_TShape. Throws FileImportError; an exception thrown by progress stops the read and propagates. Safe to
//! call from any thread: files are read one at a time.
ImportedProduct read_cad_product(const QString& path, const ImportProgress& progress = {});
//! The part instances of read_cad_product, without the structure.
QList<ImportedShape> read_cad_file(const QString& path, const ImportProgress& progress = {});

//! Reads one file at a time on a worker thread and adds its shapes to the manager on the thread that owns this
//! object, all or nothing. Nothing on the worker touches a widget, a view or the manager.
class FileImport : public QObject {
    Q_OBJECT
public:
    //! Adds what it reads to the manager (not owned), on this object's thread.
    explicit FileImport(InMemoryGeometryManager* manager, QObject* parent = nullptr);
    //! Cancels a running read and waits for its thread.
    ~FileImport() override;

    //! Starts reading the file; false (and nothing starts) while a read of this object is under way.
    bool start(const QString& path);
    //! Asks the running read to stop; it ends in cancelled() with nothing added. No effect when idle.
    void cancel();
    //! True from start() until finished(), failed() or cancelled() was emitted.
    bool is_running() const { return running_; }
    //! The file being read, or the last one read.
    const QString& path() const { return path_; }

signals:
    //! The fraction of the read done (0 to 1), at most about once per percent.
    void progress_changed(double fraction);
    //! The file's shapes were added; their new IDs.
    void finished(const QString& path, const QStringList& shape_ids);
    //! Nothing was added; the message names the file and the reason.
    void failed(const QString& path, const QString& message);
    //! The read was cancelled; nothing was added.
    void cancelled(const QString& path);

private:
    struct Outcome;
    void deliver(const std::shared_ptr<Outcome>& outcome);
    void join();

    QPointer<InMemoryGeometryManager> manager_;
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> cancel_requested_;
    QString path_;
    bool running_ = false;
};

}  // namespace morvela
