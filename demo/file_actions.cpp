// The demo host's file actions: the open action and dialog, drops, the queue of files read one at a time by a
// FileImport, the progress dialog with Cancel, and the report of files that could not be opened.
#include "file_actions.h"

#include "demo_guard.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QStatusBar>
#include <QUrl>

#include <exception>

namespace morvela::demo {

namespace {

// How long the status messages of a finished, failed or cancelled read stay; show_status otherwise
// passes 0, which keeps a message until the next one replaces it.
constexpr int STATUS_MESSAGE_MS = 4000;
// A read shorter than this shows no progress dialog.
constexpr int IMPORT_PROGRESS_DELAY_MS = 400;
// The read's fraction is scaled onto this many integer steps, so a fraction of 0.25 sets the bar
// to 250 of 0..1000.
constexpr int PROGRESS_STEPS = 1000;

}  // namespace

FileActions::FileActions(InMemoryGeometryManager* geometry, QMainWindow* window)
    : QObject(window), window_(window) {
    import_ = new FileImport(geometry, this);
    progress_ = new QProgressDialog(window);
    progress_->setObjectName(QStringLiteral("import_progress"));
    progress_->setWindowTitle(tr("Opening"));
    progress_->setRange(0, PROGRESS_STEPS);
    // The dialog shows itself only when a read looks set to take longer than this, so a short read
    // never shows it.
    progress_->setMinimumDuration(IMPORT_PROGRESS_DELAY_MS);
    // With both off the dialog stays up between queued files; start_next resets and hides it
    // itself once the queue is empty.
    progress_->setAutoReset(false);
    progress_->setAutoClose(false);
    progress_->setWindowModality(Qt::WindowModal);
    // Stops the newly built dialog from showing itself before any read has started.
    progress_->reset();
    // The queue is emptied before the read is cancelled, so the cancelled signal's on_ended
    // reaches start_next with nothing left and imports_finished follows.
    connect(progress_, &QProgressDialog::canceled, this, [this] {
        run_guarded("FileActions: cancel", [&] {
            pending_.clear();
            import_->cancel();
        });
    });
    connect(import_, &FileImport::progress_changed, this, [this](double fraction) {
        run_guarded("FileActions: progress", [&] {
            // Progress is applied only while a read runs, so a late signal cannot move the bar
            // after a read has ended.
            if (import_->is_running()) progress_->setValue(static_cast<int>(fraction * PROGRESS_STEPS));
        });
    });
    // Each end of a read (finished, failed, cancelled) leads to start_next, which chains the
    // queued files one after another.
    connect(import_, &FileImport::finished, this, [this](const QString& path, const QStringList& ids) {
        run_guarded("FileActions: finished", [&] { on_finished(path, ids); });
    });
    connect(import_, &FileImport::failed, this, [this](const QString& path, const QString& message) {
        run_guarded("FileActions: failed", [&] { on_ended(path, message); });
    });
    connect(import_, &FileImport::cancelled, this, [this](const QString& path) {
        // A cancel passes an empty message, which on_ended reads as cancelled rather than failed.
        run_guarded("FileActions: cancelled", [&] { on_ended(path, QString()); });
    });
}

FileActions::~FileActions() {
    // The read under way stops here, while the manager it adds to is still there.
    delete import_;
    import_ = nullptr;
}

void FileActions::add_open_action(QMenu* menu) {
    QAction* open = menu->addAction(tr("&Open..."));
    open->setObjectName(QStringLiteral("open_action"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] { run_guarded("FileActions: Open", [&] { open_files_dialog(); }); });
}

void FileActions::add_export_actions(QMenu* menu, Vistora* viewer, Plenart* sketch_view) {
    // Held in QPointers, so export_image finds null once a view is deleted and reports the failure
    // instead of calling into it.
    viewer_ = viewer;
    sketch_view_ = sketch_view;
    QAction* view = menu->addAction(tr("Export &image..."));
    view->setObjectName(QStringLiteral("export_image_action"));
    connect(view, &QAction::triggered, this,
            [this] { run_guarded("FileActions: Export image", [&] { export_image_dialog(false); }); });
    QAction* sketch = menu->addAction(tr("Export &sketch image..."));
    sketch->setObjectName(QStringLiteral("export_sketch_image_action"));
    connect(sketch, &QAction::triggered, this,
            [this] { run_guarded("FileActions: Export sketch image", [&] { export_image_dialog(true); }); });
}

void FileActions::export_image_dialog(bool sketch) {
    const QString path = QFileDialog::getSaveFileName(window_, sketch ? tr("Export sketch image") : tr("Export image"),
                                                      sketch ? tr("sketch.png") : tr("view.png"),
                                                      tr("Images (*.png *.jpg *.jpeg)"));
    // A cancelled dialog returns an empty path, so nothing is written.
    if (!path.isEmpty()) export_image(path, sketch, true);
}

bool FileActions::export_image(const QString& path, bool sketch, bool interactive) {
    // An empty failure means success; anything thrown by save_image becomes the failure text.
    QString failure;
    try {
        if (sketch && sketch_view_) {
            sketch_view_->save_image(path);
        } else if (!sketch && viewer_) {
            viewer_->save_image(path);
        } else {
            failure = tr("Cannot save an image to %1: the view is gone").arg(path);
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure.isEmpty()) {
        show_status(tr("Saved %1").arg(path), 5000);
        return true;
    }
    show_status(failure);
    if (interactive) QMessageBox::warning(window_, tr("Export image"), failure);
    return false;
}

void FileActions::open_files_dialog() {
    const QString filter = tr("CAD files (%1);;All files (*)").arg(cad_file_patterns().join(QLatin1Char(' ')));
    const QStringList paths = QFileDialog::getOpenFileNames(window_, tr("Open CAD files"), QString(), filter);
    if (!paths.isEmpty()) open_files(paths, true);
}

void FileActions::open_files(const QStringList& paths, bool interactive) {
    if (paths.isEmpty()) return;
    // Sticky: once any interactive batch is queued, every failure until the queue drains gets a
    // message box; start_next clears it at the end.
    interactive_ = interactive_ || interactive;
    pending_.append(paths);
    // A running read calls start_next when it ends, so files appended now wait behind it.
    if (!import_->is_running()) start_next();
}

bool FileActions::importing() const { return import_->is_running() || !pending_.isEmpty(); }

QStringList FileActions::cad_files_of(const QMimeData* mime) {
    QStringList files;
    // A null mime or one without URLs gives an empty list; only local files whose format
    // cad_format_for_path knows are kept.
    if (mime == nullptr || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile() && cad_format_for_path(url.toLocalFile())) files.append(url.toLocalFile());
    }
    return files;
}

void FileActions::drag_enter(QDragEnterEvent* event) {
    // Only a drag carrying at least one CAD file is accepted, so anything else gets no drop
    // cursor.
    if (!cad_files_of(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FileActions::drop(QDropEvent* event) {
    const QStringList files = cad_files_of(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    open_files(files, true);
}

// A path the import refuses to start is skipped and the next is tried; when none is left the batch
// ends, even if no file started.
void FileActions::start_next() {
    while (!pending_.isEmpty()) {
        const QString path = pending_.takeFirst();
        if (!import_->start(path)) continue;
        progress_->setLabelText(tr("Reading %1...").arg(QFileInfo(path).fileName()));
        progress_->setValue(0);
        show_status(tr("Reading %1...").arg(path));
        return;
    }
    // reset() hides the dialog only with auto-close, which would also close it between files.
    progress_->reset();
    progress_->hide();
    // Cleared so that a later non-interactive batch shows no message boxes.
    interactive_ = false;
    emit imports_finished();
}

void FileActions::on_finished(const QString& path, const QStringList& shape_ids) {
    // %n picks the plural from the count: 3 IDs give "Opened part.step: 3 shape(s)" with the
    // translation's plural form.
    show_status(tr("Opened %1: %n shape(s)", nullptr, static_cast<int>(shape_ids.size())).arg(QFileInfo(path).fileName()),
                STATUS_MESSAGE_MS);
    // Emitted before the next read starts, so listeners see each file's shapes in queue order.
    emit file_opened(path, shape_ids);
    start_next();
}

// Cancelled files are not recorded in import_errors_; only real failures are.
void FileActions::on_ended(const QString& path, const QString& failure) {
    if (failure.isEmpty()) {
        show_status(tr("Opening %1 cancelled").arg(path), STATUS_MESSAGE_MS);
    } else {
        import_errors_.append(failure);
        qCWarning(demo_log, "%s", qUtf8Printable(failure));
        show_status(failure, STATUS_MESSAGE_MS);
        if (interactive_) {
            // Opened without blocking and deleted on close, so the queue keeps reading and each
            // failure gets its own box.
            auto* box = new QMessageBox(QMessageBox::Warning, tr("Cannot open file"), failure, QMessageBox::Ok, window_);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
    }
    start_next();
}

void FileActions::show_status(const QString& text, int timeout_ms) {
    window_->statusBar()->showMessage(text, timeout_ms);
}

}  // namespace morvela::demo
