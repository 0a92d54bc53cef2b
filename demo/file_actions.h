// The demo host's file actions: File > Open..., files dropped on the window or named on the command line, read one
// after another in the background into the geometry manager, with a progress dialog that can cancel them.
#pragma once

#include <host/standard.h>
#include <plenart/plenart.h>
#include <vistora/vistora.h>

#include <QPointer>

#include <QObject>
#include <QString>
#include <QStringList>

class QDragEnterEvent;
class QDropEvent;
class QMainWindow;
class QMenu;
class QMimeData;
class QProgressDialog;

namespace morvela::demo {

class FileActions : public QObject {
    Q_OBJECT

public:
    //! Reads into geometry (not owned); window (the parent) shows the dialogs and status messages.
    FileActions(InMemoryGeometryManager* geometry, QMainWindow* window);
    //! Stops a read under way: delete this before the geometry manager goes.
    ~FileActions() override;

    //! Adds File > Open... (Ctrl+O) to the menu.
    void add_open_action(QMenu* menu);
    //! Adds File > Export image... (the 3D view) and Export sketch image... to the menu.
    void add_export_actions(QMenu* menu, Vistora* viewer, Plenart* sketch_view);
    //! Writes a picture of the 3D view (or of the sketch view) to path at the view's size, PNG or JPEG by the
    //! suffix; false when it could not, with the reason in the status bar and, when interactive, a message box.
    bool export_image(const QString& path, bool sketch, bool interactive = false);
    //! Asks where to write a picture of the 3D view (or of the sketch view), then writes it.
    void export_image_dialog(bool sketch);
    //! Queues the files and starts reading them one after another. Failures of interactive reads (files the user
    //! picked or dropped) are shown in a message box as well.
    void open_files(const QStringList& paths, bool interactive = false);
    //! Asks for files to open.
    void open_files_dialog();
    //! Accepts a drag that carries CAD files.
    void drag_enter(QDragEnterEvent* event);
    //! Opens the CAD files of a drop; others are left alone.
    void drop(QDropEvent* event);

    //! True while files are being read or wait to be.
    bool importing() const;
    //! The messages of the files that could not be opened, oldest first.
    const QStringList& import_errors() const { return import_errors_; }
    //! The progress dialog of the reads (created with the actions, shown only for long reads).
    QProgressDialog* progress() const { return progress_; }

    //! The local CAD files among dropped URLs.
    static QStringList cad_files_of(const QMimeData* mime);

signals:
    //! A file was read and its shapes added.
    void file_opened(const QString& path, const QStringList& shape_ids);
    //! The last file asked for has been read (added, failed or cancelled).
    void imports_finished();

private:
    void start_next();
    void on_finished(const QString& path, const QStringList& shape_ids);
    void on_ended(const QString& path, const QString& failure);
    void show_status(const QString& text, int timeout_ms = 0);

    QMainWindow* window_ = nullptr;
    QPointer<Vistora> viewer_;
    QPointer<Plenart> sketch_view_;
    FileImport* import_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    QStringList pending_;
    QStringList import_errors_;
    bool interactive_ = false;  // failures of files the user picked are shown in a message box
};

}  // namespace morvela::demo
