// The demo host's main window: a 3D viewer and a sketch view side by side on the standard host, the model browser
// docked beside them, with the toolbars, context menu, gizmo and polyline round trips a host wires up.
#pragma once

#include "demo_guard.h"

#include <host/standard.h>

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QComboBox;
class QDockWidget;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QProgressDialog;
class QSplitter;
class QTimer;
class QToolBar;

namespace morvela {

class Plenart;
class Vistora;

namespace demo {

class FileActions;
class ModelBrowser;
class PolylineConfirmDialog;

//! The IDs of the sample model the window starts with.
struct SampleIds {
    QString plane;
    QString box;
    QString cylinder;
    QString sphere;
    QString polyline;
};

class DemoWindow : public QMainWindow {
    Q_OBJECT

public:
    //! Delay after the first show before the views are watched for their finished set-up.
    static constexpr int VIEWS_READY_DELAY_MS = 500;
    //! The views count as set up after this many consecutive on-time ticks, VIEWS_READY_POLL_MS apart, with the
    //! 3D view bound to its window; after VIEWS_READY_MAX_POLLS ticks they count as set up anyway.
    static constexpr int VIEWS_READY_IDLE_TICKS = 4;
    static constexpr int VIEWS_READY_POLL_MS = 50;
    static constexpr int VIEWS_READY_MAX_POLLS = 400;

    //! The window with the sample model, or, given CAD files, with those files instead of the sample shapes.
    explicit DemoWindow(QWidget* parent = nullptr, const QStringList& files = {});
    ~DemoWindow() override;

    // ---- The parts, for scripting and tests ---------------------------------------------------------------
    Vistora* viewer() const { return viewer_; }
    Plenart* sketch_view() const { return sketch_view_; }
    InMemoryGeometryManager* geometry() const { return geometry_.get(); }
    InMemorySketchManager* sketch_manager() const { return sketch_manager_.get(); }
    const SampleIds& samples() const { return samples_; }
    //! The permanent status-bar text naming the selected shapes.
    QString selection_text() const;
    //! The shape whose placement the gizmo currently edits, or none.
    std::optional<QString> manipulated_shape() const { return manipulated_id_; }
    //! The polyline confirmation dialog of the sketch view (created once, reused).
    PolylineConfirmDialog* polyline_dialog() const { return polyline_dialog_; }
    //! A toolbar action by its text, or null.
    QAction* find_action(const QString& text) const;
    //! True once the views have had time to run their deferred set-up after the first show.
    bool views_ready() const { return views_ready_; }
    //! The tree of the opened files beside the viewer, and the dock that holds it (shown while files are open).
    ModelBrowser* model_browser() const { return browser_; }
    QDockWidget* model_dock() const { return browser_dock_; }

    // ---- Shape actions (what the context menu's entries run) ----------------------------------------------
    //! The context menu for these shape IDs; shape actions only when there are IDs. The caller owns it.
    QMenu* create_context_menu(const QStringList& shape_ids, QWidget* parent = nullptr);
    //! Shows the gizmo on the shape at its centre (get_center), turned as the shape's placement is.
    bool start_move_rotate(const QString& shape_id);
    //! Hands a polyline's vertices to the viewer's edit mode.
    bool start_polyline_edit(const QString& shape_id);
    //! Removes the shapes from the model.
    void delete_shapes(const QStringList& shape_ids);
    //! Starts drawing a 3D polyline in the viewer.
    void start_polyline_drawing();
    //! Shows the gizmo on the sphere, so a still picture shows the manipulation too.
    void showcase();

    // ---- Files ----------------------------------------------------------------------------------------------
    //! Reads the CAD files one after another in the background and adds their shapes; once the last file asked
    //! for is read the view is framed (model_framed). A progress dialog with Cancel shows while a read takes long.
    void open_files(const QStringList& paths);
    //! Asks for files to open (File > Open...).
    void open_files_dialog();
    //! True while files are being read or wait to be.
    bool importing() const;
    //! The messages of the files that could not be opened, oldest first.
    const QStringList& import_errors() const;
    //! The progress dialog of the reads (created with the window, shown only for long reads).
    QProgressDialog* import_progress() const;
    //! The file actions (open, drop, the reads and their progress).
    FileActions* file_actions() const { return file_actions_; }

    // ---- Screenshot ---------------------------------------------------------------------------------------
    //! The window as it is on screen, OCC views included.
    QImage capture();
    //! Writes capture() as PNG; on failure returns false with the reason in error.
    bool save_screenshot(const QString& path, QString* error = nullptr);

signals:
    //! Emitted once after the first show, when both views have run their deferred set-up.
    void views_became_ready();
    //! Emitted when the last file asked for has been read (added, failed or cancelled).
    void imports_finished();
    //! Emitted when the view was framed on the files read, once they all were and the views were up.
    void model_framed();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build_model(bool with_samples);
    void build_file_menu();
    void build_model_browser();
    void on_files_read();
    void frame_opened_files();
    void build_view_toolbar(QToolBar* bar);
    void build_sketch_toolbar(QToolBar* bar);
    void seed_sketch();

    void on_selection_changed(const QStringList& shape_ids);
    //! The status bar's selection text for these shapes; a shape under the gizmo that is not among them leaves it.
    void show_selection(const QStringList& shape_ids);
    //! Shows the gizmo at the shape's centre with its placement's angles and remembers where; false when the
    //! shape has no placement.
    bool show_gizmo_at_center(const QString& shape_id);
    void on_context_menu_requested(const QStringList& shape_ids, const QPoint& global_pos);
    void on_gizmo_translated(const QString& shape_id, double x, double y, double z);
    void on_gizmo_rotated(const QString& shape_id, double rx, double ry, double rz);
    void on_polyline_drawn(const QList<Vec3>& points);
    void on_polyline_edited(const QString& shape_id, const QList<Vec3>& points);
    void on_polyline_confirm_requested();
    void on_tool_auto_switched(DrawingTool tool);
    void set_tool(DrawingTool tool);
    void on_idle_tick();
    void on_views_ready();

    std::unique_ptr<InMemoryGeometryManager> geometry_;
    std::unique_ptr<InMemorySketchManager> sketch_manager_;
    SampleIds samples_;
    QSplitter* splitter_ = nullptr;
    Vistora* viewer_ = nullptr;
    Plenart* sketch_view_ = nullptr;
    QLabel* selection_label_ = nullptr;
    QToolBar* view_bar_ = nullptr;
    QToolBar* sketch_bar_ = nullptr;
    QComboBox* selection_mode_box_ = nullptr;
    QComboBox* projection_box_ = nullptr;
    QComboBox* display_mode_box_ = nullptr;
    QActionGroup* tool_group_ = nullptr;
    QAction* grid_action_ = nullptr;
    QAction* snap_action_ = nullptr;
    QDoubleSpinBox* spacing_box_ = nullptr;
    PolylineConfirmDialog* polyline_dialog_ = nullptr;
    QPointer<QMenu> context_menu_;
    std::optional<QString> manipulated_id_;
    Vec3 gizmo_origin_;  // where the gizmo of manipulated_id_ was shown
    QTimer* idle_timer_ = nullptr;
    QElapsedTimer idle_clock_;
    int idle_ticks_ = 0;
    int idle_polls_ = 0;
    bool drawing_ = false;
    bool editing_ = false;
    bool shown_once_ = false;
    bool views_ready_ = false;
    FileActions* file_actions_ = nullptr;
    bool frame_pending_ = false;  // files were read since the view was last framed on them
    ModelBrowser* browser_ = nullptr;
    QDockWidget* browser_dock_ = nullptr;
};

}  // namespace demo
}  // namespace morvela
