// Reading BREP, STEP and IGES files (the last two through OCC's XCAF readers, which keep product names, instance
// structure and colours) into part instances and their product tree; FileImport runs a read on a worker thread.
#include <host/standard/file_import.h>

#include <host/guard.h>
#include <host/standard/geometry_manager.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <BRep_Builder.hxx>
#include <BRepTools_ShapeSet.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESCAFControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <NCollection_DataMap.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TopLoc_Location.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <ios>
#include <mutex>
#include <utility>

namespace morvela {

Q_LOGGING_CATEGORY(import_log, "morvela.host.import")

namespace {

// Progress is passed on when it moved by at least this fraction (or when OCC forces it).
constexpr double PROGRESS_STEP = 0.01;
// A STEP file ends with this keyword; a file cut short before it is refused rather than half read.
constexpr char STEP_TERMINATOR[] = "END-ISO-10303-21";
// Bytes at the end of a STEP file searched for the terminator (trailing comments and blank lines may follow it).
constexpr qint64 STEP_TAIL_BYTES = 4096;

// OCC's readers share global settings and are not all thread-safe: one file at a time.
std::mutex& reader_mutex() {
    static std::mutex mutex;
    return mutex;
}

QString format_name(CadFormat format) {
    switch (format) {
    case CadFormat::BREP: return QStringLiteral("BREP");
    case CadFormat::STEP: return QStringLiteral("STEP");
    case CadFormat::IGES: return QStringLiteral("IGES");
    }
    return {};
}

//! OCC's progress indicator turned into the caller's callback. A callback that asks to stop (or throws) makes
//! UserBreak true, which OCC's readers poll; the exception is kept for the caller to rethrow.
class CallbackProgress : public Message_ProgressIndicator {
public:
    explicit CallbackProgress(const ImportProgress& callback) : callback_(callback) {}

    //! Passes a position on to the callback (called outside OCC too, for the steps OCC does not report).
    void report(double fraction, bool force) {
        if (!callback_ || stop_.load()) {
            return;
        }
        if (!force && fraction - last_reported_ < PROGRESS_STEP) {
            return;
        }
        last_reported_ = fraction;
        try {
            if (!callback_(fraction)) {
                stop_ = true;
            }
        } catch (...) {
            failure_ = std::current_exception();
            stop_ = true;
        }
    }
    bool stopped() const { return stop_.load(); }
    void rethrow_failure() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

protected:
    Standard_Boolean UserBreak() override { return stop_.load(); }
    // OCC serialises calls to Show with a mutex of its own.
    void Show(const Message_ProgressScope&, const Standard_Boolean force) override { report(GetPosition(), force); }

private:
    ImportProgress callback_;
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    double last_reported_ = -1.0;
};

QString from_extended(const TCollection_ExtendedString& text) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.ToExtString()), text.Length());
}

QString label_name(const TDF_Label& label) {
    Handle(TDataStd_Name) name;
    if (label.IsNull() || !label.FindAttribute(TDataStd_Name::GetID(), name)) {
        return {};
    }
    return from_extended(name->Get()).trimmed();
}

std::optional<Rgb> own_color(const Handle(XCAFDoc_ColorTool)& colors, const TDF_Label& label) {
    Quantity_Color color;
    for (const XCAFDoc_ColorType type : {XCAFDoc_ColorSurf, XCAFDoc_ColorGen, XCAFDoc_ColorCurv}) {
        if (colors->GetColor(label, type, color)) {
            double r = 0.0;
            double g = 0.0;
            double b = 0.0;
            color.Values(r, g, b, Quantity_TOC_RGB);
            return Rgb{r, g, b};
        }
    }
    return std::nullopt;
}

//! What a part product gives every instance of it: its name, its own colour, the colours of its sub-shapes.
struct PartFacts {
    QString name;
    std::optional<Rgb> color;
    //! A colour on a whole solid, shell or compound of the part: the part's colour when nothing above gives one.
    std::optional<Rgb> body_color;
    QList<SubShapeColor> sub_shape_colors;
};

//! Walks an XCAF document's assembly tree down to its part instances, placing each by the locations down its path
//! and colouring it by XCAF's rules: an instance's own colour, else its product's, else the nearest colour of an
//! assembly instance or product above it.
class AssemblyWalker {
public:
    AssemblyWalker(const Handle(TDocStd_Document)& document, const QString& fallback_name)
        : shapes_(XCAFDoc_DocumentTool::ShapeTool(document->Main())),
          colors_(XCAFDoc_DocumentTool::ColorTool(document->Main())),
          fallback_name_(fallback_name) {}

    //! The part instances of every free shape, and the tree of them under root.
    QList<ImportedShape> walk(ProductNode& root) {
        TDF_LabelSequence free_shapes;
        shapes_->GetFreeShapes(free_shapes);
        for (const TDF_Label& free_shape : free_shapes) {
            const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(free_shape);
            if (shape.IsNull()) {
                continue;
            }
            visit(free_shape, TDF_Label(), shape, TopLoc_Location(), std::nullopt, root);
        }
        return std::move(parts_);
    }

private:
    //! One product instance: product is the product's label, component the instance's (null for a free shape),
    //! shape the instance's shape in its parent's axes, parent_location where the parent lies in the world.
    void visit(const TDF_Label& product, const TDF_Label& component, const TopoDS_Shape& shape,
               const TopLoc_Location& parent_location, const std::optional<Rgb>& inherited, ProductNode& parent) {
        std::optional<Rgb> color = component.IsNull() ? std::nullopt : own_color(colors_, component);
        TDF_LabelSequence children;
        if (XCAFDoc_ShapeTool::IsAssembly(product) && XCAFDoc_ShapeTool::GetComponents(product, children) &&
            !children.IsEmpty()) {
            if (!color) {
                color = own_color(colors_, product);
            }
            ProductNode assembly;
            assembly.kind = ProductNodeKind::ASSEMBLY;
            assembly.name = node_name(product, component);
            const TopLoc_Location location = parent_location * shape.Location();
            const std::optional<Rgb> passed_down = color ? color : inherited;
            for (const TDF_Label& child : children) {
                TDF_Label referred;
                if (!XCAFDoc_ShapeTool::GetReferredShape(child, referred)) {
                    continue;
                }
                const TopoDS_Shape child_shape = XCAFDoc_ShapeTool::GetShape(child);
                if (child_shape.IsNull()) {
                    continue;
                }
                visit(referred, child, child_shape, location, passed_down, assembly);
            }
            if (!assembly.children.isEmpty()) {
                parent.children.append(std::move(assembly));
            }
            return;
        }
        const PartFacts& facts = part_facts(product);
        ImportedShape part;
        part.name = facts.name.isEmpty() ? node_name(product, component) : facts.name;
        part.shape = shape.Moved(parent_location);
        part.color = color ? color : facts.color ? facts.color : inherited ? inherited : facts.body_color;
        part.sub_shape_colors = facts.sub_shape_colors;
        ProductNode node;
        node.kind = ProductNodeKind::PART;
        node.name = part.name;
        parent.children.append(std::move(node));
        parts_.append(std::move(part));
    }

    //! The product's name, else the instance's, else the file's.
    QString node_name(const TDF_Label& product, const TDF_Label& component) const {
        QString name = label_name(product);
        if (name.isEmpty() && !component.IsNull()) {
            name = label_name(component);
        }
        return name.isEmpty() ? fallback_name_ : name;
    }

    //! The facts of a part product, gathered once for all its instances; its sub-shapes are taken to the part's
    //! own origin, where the geometry of every instance is shown from.
    const PartFacts& part_facts(const TDF_Label& product) {
        if (const PartFacts* known = facts_.Seek(product)) {
            return *known;
        }
        PartFacts facts;
        facts.name = label_name(product);
        facts.color = own_color(colors_, product);
        const TopoDS_Shape part_shape = XCAFDoc_ShapeTool::GetShape(product);
        const TopLoc_Location to_part_origin = part_shape.Location().Inverted();
        TDF_LabelSequence sub_shapes;
        if (XCAFDoc_ShapeTool::GetSubShapes(product, sub_shapes)) {
            for (const TDF_Label& sub_shape : sub_shapes) {
                const std::optional<Rgb> color = own_color(colors_, sub_shape);
                const TopoDS_Shape sub = XCAFDoc_ShapeTool::GetShape(sub_shape);
                if (!color || sub.IsNull()) {
                    continue;
                }
                facts.sub_shape_colors.append(SubShapeColor{sub.Moved(to_part_origin), *color});
                const TopAbs_ShapeEnum type = sub.ShapeType();
                if (!facts.body_color && type != TopAbs_FACE && type != TopAbs_EDGE && type != TopAbs_VERTEX &&
                    type != TopAbs_WIRE) {
                    facts.body_color = color;
                }
            }
        }
        return *facts_.Bound(product, std::move(facts));
    }

    Handle(XCAFDoc_ShapeTool) shapes_;
    Handle(XCAFDoc_ColorTool) colors_;
    QString fallback_name_;
    NCollection_DataMap<TDF_Label, PartFacts, TDF_LabelMapHasher> facts_;
    QList<ImportedShape> parts_;
};

//! OCC's messages, sent to the import category at debug level instead of standard output.
class LoggingPrinter : public Message_Printer {
    DEFINE_STANDARD_RTTI_INLINE(LoggingPrinter, Message_Printer)
protected:
    void send(const TCollection_AsciiString& text, const Message_Gravity gravity) const override {
        static const char* const names[] = {"trace", "info", "warning", "alarm", "fail"};
        const int index = int(gravity);
        const QString message = QString::fromUtf8(text.ToCString()).trimmed();
        if (!message.isEmpty()) {
            qCDebug(import_log).noquote() << "OCC" << (index >= 0 && index < 5 ? names[index] : "message") << message;
        }
    }
};

//! Takes OCC's printers off its default messenger for a read and logs its messages instead; the printers the
//! process had are put back afterwards. Held under the reader mutex: the messenger is global.
class ScopedMessagesToLog {
public:
    ScopedMessagesToLog() : messenger_(Message::DefaultMessenger()), printer_(new LoggingPrinter) {
        saved_ = messenger_->Printers();
        messenger_->ChangePrinters().Clear();
        messenger_->AddPrinter(printer_);
    }
    ~ScopedMessagesToLog() {
        messenger_->RemovePrinter(printer_);
        for (const Handle(Message_Printer)& printer : saved_) {
            messenger_->AddPrinter(printer);
        }
    }
    ScopedMessagesToLog(const ScopedMessagesToLog&) = delete;
    ScopedMessagesToLog& operator=(const ScopedMessagesToLog&) = delete;

private:
    Handle(Message_Messenger) messenger_;
    Handle(Message_Printer) printer_;
    Message_SequenceOfPrinters saved_;
};

//! An XCAF document opened for the read and closed again with it.
class ScopedDocument {
public:
    ScopedDocument() {
        application_ = XCAFApp_Application::GetApplication();
        application_->NewDocument(TCollection_ExtendedString("MDTV-XCAF"), document_);
    }
    ~ScopedDocument() {
        try {
            if (!document_.IsNull() && document_->IsOpened()) {
                application_->Close(document_);
            }
        } catch (...) {
        }
    }
    ScopedDocument(const ScopedDocument&) = delete;
    ScopedDocument& operator=(const ScopedDocument&) = delete;

    Handle(TDocStd_Document)& get() { return document_; }

private:
    Handle(XCAFApp_Application) application_;
    Handle(TDocStd_Document) document_;
};

//! Turns off XCAF's naming of unnamed shapes after their type ("SOLID", "COMPOUND") for the read, so that a shape
//! the file leaves unnamed is named after the file. The setting is global: the reader mutex is held meanwhile.
class ScopedNoAutoNaming {
public:
    ScopedNoAutoNaming() : was_(XCAFDoc_ShapeTool::AutoNaming()) { XCAFDoc_ShapeTool::SetAutoNaming(false); }
    ~ScopedNoAutoNaming() { XCAFDoc_ShapeTool::SetAutoNaming(was_); }
    ScopedNoAutoNaming(const ScopedNoAutoNaming&) = delete;
    ScopedNoAutoNaming& operator=(const ScopedNoAutoNaming&) = delete;

private:
    bool was_;
};

//! True when the STEP file's last bytes hold its terminator.
bool step_file_complete(QFile& file) {
    const qint64 size = file.size();
    if (!file.seek(std::max<qint64>(0, size - STEP_TAIL_BYTES))) {
        return false;
    }
    return file.readAll().contains(STEP_TERMINATOR);
}

class Reader {
public:
    Reader(const QString& path, CadFormat format, const ImportProgress& progress)
        : path_(path), format_(format), progress_(new CallbackProgress(progress)) {}

    ImportedProduct read() {
        progress_->report(0.0, true);
        check_cancel();
        ImportedProduct product;
        product.path = path_;
        product.root.kind = ProductNodeKind::ASSEMBLY;
        product.root.name = QFileInfo(path_).fileName();
        switch (format_) {
        case CadFormat::BREP: product.shapes = read_brep(product.root); break;
        case CadFormat::STEP: product.shapes = read_xcaf<STEPCAFControl_Reader>(product.root); break;
        case CadFormat::IGES: product.shapes = read_xcaf<IGESCAFControl_Reader>(product.root); break;
        }
        check_cancel();
        if (product.shapes.isEmpty()) {
            fail(ImportFailure::EMPTY, QStringLiteral("the file holds no shapes"));
        }
        progress_->report(1.0, true);
        check_cancel();
        return product;
    }

private:
    [[noreturn]] void fail(ImportFailure failure, const QString& reason) const {
        throw FileImportError(path_, failure, reason);
    }
    void check_cancel() const {
        progress_->rethrow_failure();
        if (progress_->stopped()) {
            fail(ImportFailure::CANCELLED, QStringLiteral("cancelled"));
        }
    }
    QString base_name() const { return QFileInfo(path_).completeBaseName(); }

    QList<ImportedShape> read_brep(ProductNode& root) {
        // OCC's BREP reader retries a read that failed at the end of a file cut short, in places for ever: the
        // stream throws at the first failed read instead, and the file is refused.
        const QByteArray local = QFile::encodeName(path_);
        std::ifstream stream(local.constData(), std::ios::in);
        if (!stream.is_open()) {
            fail(ImportFailure::UNREADABLE, QStringLiteral("it cannot be opened"));
        }
        stream.exceptions(std::ios::failbit | std::ios::badbit);
        TopoDS_Shape shape;
        bool read = false;
        try {
            BRepTools_ShapeSet shapes{BRep_Builder()};
            shapes.Read(stream, progress_->Start());
            read = shapes.NbShapes() > 0;
            if (read) {
                shapes.Read(shape, stream);
            }
        } catch (const std::ios_base::failure&) {
            read = false;
        }
        check_cancel();
        if (!read) {
            fail(ImportFailure::INVALID, QStringLiteral("not a readable BREP file"));
        }
        if (shape.IsNull()) {
            return {};
        }
        ProductNode part;
        part.name = base_name();
        root.children.append(part);
        return {ImportedShape{base_name(), shape, std::nullopt, {}}};
    }

    template <typename XcafReader>
    QList<ImportedShape> read_xcaf(ProductNode& root) {
        XcafReader reader;
        reader.SetColorMode(true);
        reader.SetNameMode(true);
        reader.SetLayerMode(false);
        const QByteArray local = QFile::encodeName(path_);
        if (reader.ReadFile(local.constData()) != IFSelect_RetDone) {
            fail(ImportFailure::INVALID, QStringLiteral("not a readable %1 file").arg(format_name(format_)));
        }
        check_cancel();
        if (reader.NbRootsForTransfer() == 0) {
            return {};
        }
        ScopedDocument document;
        const ScopedNoAutoNaming no_auto_naming;
        const bool transferred = reader.Transfer(document.get(), progress_->Start());
        check_cancel();
        if (!transferred) {
            fail(ImportFailure::INVALID, QStringLiteral("its %1 content could not be turned into shapes")
                                             .arg(format_name(format_)));
        }
        return AssemblyWalker(document.get(), base_name()).walk(root);
    }

    QString path_;
    CadFormat format_;
    Handle(CallbackProgress) progress_;
};

//! Throws for a file that is missing, not a file, of no known format, unreadable, empty or (STEP) cut short.
CadFormat check_file(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        throw FileImportError(path, ImportFailure::MISSING, QStringLiteral("no such file"), ENOENT);
    }
    if (info.isDir()) {
        throw FileImportError(path, ImportFailure::UNREADABLE, QStringLiteral("it is a directory"), EISDIR);
    }
    const std::optional<CadFormat> format = cad_format_for_path(path);
    if (!format) {
        throw FileImportError(path, ImportFailure::UNKNOWN_FORMAT,
                              QStringLiteral("unknown file format \"%1\" (readable: %2)")
                                  .arg(info.suffix(), cad_file_patterns().join(QLatin1Char(' '))));
    }
    // fopen gives the operating system's reason for a file that cannot be opened.
    const QByteArray local = QFile::encodeName(path);
    std::FILE* handle = std::fopen(local.constData(), "rb");
    if (handle == nullptr) {
        const int error = errno;
        throw FileImportError(path, ImportFailure::UNREADABLE, QString::fromLocal8Bit(std::strerror(error)), error);
    }
    std::fclose(handle);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileImportError(path, ImportFailure::UNREADABLE, file.errorString());
    }
    if (file.size() == 0) {
        throw FileImportError(path, ImportFailure::EMPTY, QStringLiteral("the file is empty"));
    }
    if (*format == CadFormat::STEP && !step_file_complete(file)) {
        throw FileImportError(path, ImportFailure::INVALID,
                              QStringLiteral("not a complete STEP file (no %1 at its end)")
                                  .arg(QLatin1String(STEP_TERMINATOR)));
    }
    return *format;
}

}  // namespace

FileImportError::FileImportError(const QString& path, ImportFailure failure, const QString& reason, int os_error)
    : std::runtime_error(QStringLiteral("Cannot import %1: %2").arg(path, reason).toStdString()),
      path_(path),
      failure_(failure),
      reason_(reason),
      os_error_(os_error) {}

std::optional<CadFormat> cad_format_for_path(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("brep") || suffix == QLatin1String("brp")) {
        return CadFormat::BREP;
    }
    if (suffix == QLatin1String("step") || suffix == QLatin1String("stp")) {
        return CadFormat::STEP;
    }
    if (suffix == QLatin1String("iges") || suffix == QLatin1String("igs")) {
        return CadFormat::IGES;
    }
    return std::nullopt;
}

QStringList cad_file_patterns() {
    return {QStringLiteral("*.brep"), QStringLiteral("*.brp"), QStringLiteral("*.step"),
            QStringLiteral("*.stp"),  QStringLiteral("*.iges"), QStringLiteral("*.igs")};
}

ImportedProduct read_cad_product(const QString& path, const ImportProgress& progress) {
    const CadFormat format = check_file(path);
    const std::lock_guard<std::mutex> lock(reader_mutex());
    const ScopedMessagesToLog quiet;
    try {
        return Reader(path, format, progress).read();
    } catch (const Standard_Failure& failure) {
        // OCC's readers throw on content they cannot make sense of.
        const char* text = failure.GetMessageString();
        throw FileImportError(path, ImportFailure::INVALID,
                              QStringLiteral("not a readable %1 file (%2: %3)")
                                  .arg(format_name(format), QLatin1String(failure.DynamicType()->Name()),
                                       QString::fromUtf8(text != nullptr ? text : "")));
    }
}

QList<ImportedShape> read_cad_file(const QString& path, const ImportProgress& progress) {
    return read_cad_product(path, progress).shapes;
}

// ---- FileImport ------------------------------------------------------------------------------------------------

struct FileImport::Outcome {
    ImportedProduct product;
    std::optional<QString> error;
};

FileImport::FileImport(InMemoryGeometryManager* manager, QObject* parent) : QObject(parent), manager_(manager) {}

FileImport::~FileImport() {
    if (cancel_requested_) {
        *cancel_requested_ = true;
    }
    join();
}

bool FileImport::start(const QString& path) {
    if (running_) {
        return false;
    }
    join();
    running_ = true;
    path_ = path;
    cancel_requested_ = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> cancel_requested = cancel_requested_;
    worker_ = std::thread([this, path, cancel_requested] {
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->product = read_cad_product(path, [this, cancel_requested](double fraction) {
                QMetaObject::invokeMethod(
                    this, [this, fraction] { emit progress_changed(fraction); }, Qt::QueuedConnection);
                return !cancel_requested->load();
            });
        } catch (const std::exception& error) {
            outcome->error = QString::fromStdString(error.what());
        } catch (...) {
            outcome->error = QStringLiteral("Cannot import %1: unexpected failure").arg(path);
        }
        // Queued to this object's thread; dropped with the object if it is destroyed first.
        QMetaObject::invokeMethod(this, [this, outcome] { deliver(outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void FileImport::cancel() {
    if (running_ && cancel_requested_) {
        *cancel_requested_ = true;
    }
}

void FileImport::deliver(const std::shared_ptr<Outcome>& outcome) {
    guarded(import_log(), "FileImport: read finished", [&] {
        join();
        running_ = false;
        if (cancel_requested_ && cancel_requested_->load()) {
            emit cancelled(path_);
            return;
        }
        if (outcome->error) {
            emit failed(path_, *outcome->error);
            return;
        }
        if (manager_.isNull()) {
            emit failed(path_, QStringLiteral("Cannot import %1: the geometry manager is gone").arg(path_));
            return;
        }
        const QStringList ids = manager_->add_imported(outcome->product);
        emit finished(path_, ids);
    });
}

void FileImport::join() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

}  // namespace morvela
