// The demo host's main window: builds the sample model, connects the geometry manager to the 3D viewer, lays out
// the views, toolbars and model browser, and turns the widgets' requests (context menu, gizmo drags, drawn and
// edited polylines, sketch polyline confirmation) into model changes. Files: file_actions.cpp; the tree of the
// opened files: model_browser.cpp.
#include "demo_window.h"

#include "file_actions.h"
#include "model_browser.h"
#include "polyline_confirm_dialog.h"

#include <plenart/plenart.h>
#include <vistora/vistora.h>

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageWriter>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <utility>

namespace morvela::demo {

// Defines the category that run_guarded logs to, so every exception swallowed by the demo's slots
// is reported under "morvela.demo" and can be filtered with Qt's logging rules.
Q_LOGGING_CATEGORY(demo_log, "morvela.demo")

namespace {

// One colour per kind of sample shape; the polyline drawn in the viewer gets its own colour so
// that it stands apart from the sample polyline.
constexpr Rgb BOX_COLOR{0.30, 0.55, 0.85};
constexpr Rgb CYLINDER_COLOR{0.25, 0.72, 0.45};
constexpr Rgb SPHERE_COLOR{0.92, 0.36, 0.20};
constexpr Rgb POLYLINE_COLOR{0.95, 0.80, 0.10};
constexpr Rgb DRAWN_POLYLINE_COLOR{0.85, 0.30, 0.85};
// Every status message below clears itself after these 4000 ms, four seconds.
constexpr int STATUS_MESSAGE_MS = 4000;
constexpr int DEMO_ANTIALIASING_SAMPLES = 4;  // multisampling of both views

// The plane the sample shapes stand on; the sketch view draws on it too.
constexpr PlaneProperties WORK_PLANE{0.0, 0.0, 0.0, 0.0, 0.0, 1.0};

// Formats with two decimals and no padding, e.g. Vec3{1.5, -2.0, 0.004} gives "(1.50, -2.00,
// 0.00)"; used in the move and rotate status messages.
QString format_vec(const Vec3& v) {
    return QStringLiteral("(%1, %2, %3)")
        .arg(v.x, 0, 'f', 2)
        .arg(v.y, 0, 'f', 2)
        .arg(v.z, 0, 'f', 2);
}

}  // namespace

// The order of steps matters: build_model creates geometry_, viewer_ and sketch_view_, which
// FileActions, the file menu, the model browser and the sketch toolbar all take or use, so it runs
// before them.
DemoWindow::DemoWindow(QWidget* parent, const QStringList& files) : QMainWindow(parent) {
    register_meta_types();
    setWindowTitle(tr("Morvela demo host"));

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    setCentralWidget(splitter_);

    // The sample shapes are only built when no files are given, so files opened from the command
    // line come up beside just the work plane.
    build_model(files.isEmpty());
    file_actions_ = new FileActions(geometry_.get(), this);
    // Opening a file only marks the view as needing a frame; the framing itself waits for
    // on_files_read or on_views_ready so that it covers everything read.
    connect(file_actions_, &FileActions::file_opened, this, [this](const QString&, const QStringList&) {
        run_guarded("DemoWindow: file_opened", [&] { frame_pending_ = true; });
    });
    connect(file_actions_, &FileActions::imports_finished, this,
            [this] { run_guarded("DemoWindow: imports_finished", [&] { on_files_read(); }); });
    build_file_menu();
    build_model_browser();
    // Without this Qt never delivers dragEnterEvent and dropEvent, which hand dropped files to
    // file_actions_.
    setAcceptDrops(true);

    view_bar_ = addToolBar(tr("3D view"));
    // QMainWindow::saveState identifies toolbars and docks by object name, so each gets one.
    view_bar_->setObjectName(QStringLiteral("view_toolbar"));
    build_view_toolbar(view_bar_);
    // Puts the sketch toolbar on a row of its own below the 3D view toolbar.
    addToolBarBreak();
    sketch_bar_ = addToolBar(tr("Sketch"));
    sketch_bar_->setObjectName(QStringLiteral("sketch_toolbar"));
    build_sketch_toolbar(sketch_bar_);

    selection_label_ = new QLabel(this);
    statusBar()->addPermanentWidget(selection_label_);
    // Sets the label to "No selection" at start; browser_ already exists here, so the browser is
    // cleared too.
    on_selection_changed({});

    polyline_dialog_ = new PolylineConfirmDialog(this);
    // Window-modal and opened with open() rather than exec(), so the answer arrives through the
    // accepted and rejected signals below instead of a nested event loop.
    polyline_dialog_->setWindowModality(Qt::WindowModal);
    // Either answer ends the sketch view's pending polyline: accepting confirms it with the
    // dialog's closed and filled choices, rejecting cancels it.
    connect(polyline_dialog_, &QDialog::accepted, this, [this] {
        run_guarded("DemoWindow: polyline dialog accepted", [&] {
            sketch_view_->confirm_polyline(polyline_dialog_->closed(), polyline_dialog_->filled());
        });
    });
    connect(polyline_dialog_, &QDialog::rejected, this, [this] {
        run_guarded("DemoWindow: polyline dialog rejected", [&] { sketch_view_->cancel_polyline(); });
    });

    idle_timer_ = new QTimer(this);
    // on_idle_tick measures how late each tick is, so the timer must not be coarsened; Qt's
    // default coarse timers may shift a timeout by a few percent and would read as lateness.
    idle_timer_->setTimerType(Qt::PreciseTimer);
    idle_timer_->setInterval(VIEWS_READY_POLL_MS);
    connect(idle_timer_, &QTimer::timeout, this,
            [this] { run_guarded("DemoWindow: waiting for the views", [&] { on_idle_tick(); }); });

    // The viewer at index 0 takes three parts of any extra width for the sketch view's two; this
    // relies on build_model adding the viewer first.
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    resize(1500, 900);
    // 860 + 640 matches the 1500-pixel window width set just above.
    splitter_->setSizes({860, 640});

    // Runs last, once every widget the imports and their framing use is in place.
    if (!files.isEmpty()) open_files(files);
}

DemoWindow::~DemoWindow() {
    // A read under way stops before the model it would add to goes.
    delete file_actions_;
    // Cleared so that nothing reached during the rest of the teardown goes through the deleted
    // FileActions.
    file_actions_ = nullptr;
    // The widgets go before the managers they mirror.
    delete context_menu_.data();
    // The dock owns the browser it was given through setWidget, so deleting the dock deletes
    // browser_ as well.
    delete browser_dock_;
    browser_dock_ = nullptr;
    browser_ = nullptr;
    // The viewer and the sketch view are children of the splitter and go with it; geometry_ and
    // sketch_manager_ are members and are destroyed only after this body, so the managers outlive
    // the widgets.
    delete splitter_;
    splitter_ = nullptr;
    viewer_ = nullptr;
    sketch_view_ = nullptr;
}

void DemoWindow::build_model(bool with_samples) {
    // A fresh manager each time; every shape in the viewer comes from it through the connections
    // below.
    geometry_ = std::make_unique<InMemoryGeometryManager>();

    // Parented to the splitter at once so it has an owner before addWidget places it at the end of
    // this method.
    viewer_ = new Vistora(splitter_);
    viewer_->setObjectName(QStringLiteral("viewer"));
    viewer_->set_antialiasing(DEMO_ANTIALIASING_SAMPLES);
    // The host wires its model to the viewer; the viewer never connects to the manager itself.
    connect(geometry_.get(), &GeometryManager::shape_created, viewer_, &Vistora::on_shape_created);
    connect(geometry_.get(), &GeometryManager::shape_updated, viewer_, &Vistora::on_shape_updated);
    connect(geometry_.get(), &GeometryManager::shape_removed, viewer_, &Vistora::on_shape_removed);
    connect(geometry_.get(), &GeometryManager::all_cleared, viewer_, &Vistora::on_all_cleared);

    // Each viewer request runs through run_guarded so that an exception in the host's handling is
    // logged instead of unwinding into Qt's event dispatch.
    connect(viewer_, &Vistora::shape_selection_changed, this, [this](const QStringList& ids) {
        run_guarded("DemoWindow: shape_selection_changed", [&] { on_selection_changed(ids); });
    });
    connect(viewer_, &Vistora::context_menu_requested, this, [this](const QStringList& ids, const QPoint& pos) {
        run_guarded("DemoWindow: context_menu_requested", [&] { on_context_menu_requested(ids, pos); });
    });
    connect(viewer_, &Vistora::shape_gizmo_translated, this,
            [this](const QString& id, double x, double y, double z) {
                run_guarded("DemoWindow: shape_gizmo_translated", [&] { on_gizmo_translated(id, x, y, z); });
            });
    connect(viewer_, &Vistora::shape_gizmo_rotated, this, [this](const QString& id, double rx, double ry, double rz) {
        run_guarded("DemoWindow: shape_gizmo_rotated", [&] { on_gizmo_rotated(id, rx, ry, rz); });
    });
    connect(viewer_, &Vistora::polyline_drawing_completed, this, [this](const QList<Vec3>& points) {
        run_guarded("DemoWindow: polyline_drawing_completed", [&] { on_polyline_drawn(points); });
    });
    // Clearing drawing_ re-enables the context menu's Move and Edit actions and lets a later gizmo
    // or edit start.
    connect(viewer_, &Vistora::polyline_drawing_cancelled, this, [this] {
        run_guarded("DemoWindow: polyline_drawing_cancelled", [&] {
            drawing_ = false;
            statusBar()->showMessage(tr("Polyline drawing cancelled"), STATUS_MESSAGE_MS);
        });
    });
    connect(viewer_, &Vistora::polyline_edit_completed, this, [this](const QString& id, const QList<Vec3>& points) {
        run_guarded("DemoWindow: polyline_edit_completed", [&] { on_polyline_edited(id, points); });
    });
    // Clearing editing_ lets a new edit, drawing or move start; the edited polyline keeps its
    // stored points.
    connect(viewer_, &Vistora::polyline_edit_cancelled, this, [this](const QString& id) {
        run_guarded("DemoWindow: polyline_edit_cancelled", [&] {
            editing_ = false;
            statusBar()->showMessage(tr("Edit of %1 cancelled").arg(id), STATUS_MESSAGE_MS);
        });
    });

    // The shapes are created after connecting, so each reaches the viewer through shape_created.
    samples_.plane = geometry_->add_plane(Vec3{WORK_PLANE.origin_x, WORK_PLANE.origin_y, WORK_PLANE.origin_z},
                                          Vec3{WORK_PLANE.normal_x, WORK_PLANE.normal_y, WORK_PLANE.normal_z})
                         .value_or(QString());
    // The plane above is made either way because the sketch view needs its id; a failed add leaves
    // an empty id, which showcase checks for.
    if (with_samples) {
        samples_.box = geometry_->add_box(50.0, 40.0, 30.0, BOX_COLOR).value_or(QString());
        // Position first, then rotation angles: the box stands 15 degrees turned about the
        // vertical axis.
        geometry_->set_placement(samples_.box, Vec3{-120.0, -40.0, 0.0}, Vec3{0.0, 0.0, 15.0});
        samples_.cylinder = geometry_->add_cylinder(18.0, 55.0, CYLINDER_COLOR).value_or(QString());
        geometry_->set_placement(samples_.cylinder, Vec3{-10.0, 0.0, 0.0}, Vec3{0.0, 0.0, 0.0});
        samples_.sphere = geometry_->add_sphere(24.0, SPHERE_COLOR).value_or(QString());
        // The sphere's centre height of 24 equals its radius, so it rests on the work plane at z =
        // 0.
        geometry_->set_placement(samples_.sphere, Vec3{80.0, -10.0, 24.0}, Vec3{0.0, 0.0, 0.0});
        // Four vertices whose ends lie on the work plane at z = 0 and whose middle two rise to z =
        // 40.
        samples_.polyline = geometry_
                                ->add_polyline({Vec3{-110.0, 70.0, 0.0}, Vec3{-50.0, 70.0, 40.0},
                                                Vec3{20.0, 90.0, 40.0}, Vec3{90.0, 70.0, 0.0}},
                                               POLYLINE_COLOR)
                                .value_or(QString());
    }

    // The sketch view sits on the same plane, with a sketch model of its own.
    sketch_manager_ = std::make_unique<InMemorySketchManager>(WORK_PLANE);
    // Takes the plane's id and the same WORK_PLANE as the 3D model, and the sketch manager by raw
    // pointer; sketch_manager_ stays alive until after the widget is deleted.
    sketch_view_ = new Plenart(samples_.plane, WORK_PLANE, sketch_manager_.get(), splitter_);
    sketch_view_->setObjectName(QStringLiteral("sketch_view"));
    sketch_view_->set_antialiasing(DEMO_ANTIALIASING_SAMPLES);
    connect(sketch_view_, &Plenart::polyline_confirm_requested, this, [this] {
        run_guarded("DemoWindow: polyline_confirm_requested", [&] { on_polyline_confirm_requested(); });
    });
    // The sketch view may change tool by itself; the toolbar is brought back in line in
    // on_tool_auto_switched.
    connect(sketch_view_, &Plenart::tool_auto_switched, this, [this](DrawingTool tool) {
        run_guarded("DemoWindow: tool_auto_switched", [&] { on_tool_auto_switched(tool); });
    });
    // Sketch selections only reach the status bar; the selection label and the model browser
    // follow the 3D viewer alone.
    connect(sketch_view_, &Plenart::shape_selection_changed, this, [this](const QStringList& ids) {
        run_guarded("DemoWindow: sketch shape_selection_changed", [&] {
            statusBar()->showMessage(ids.isEmpty() ? tr("Sketch: no selection")
                                                   : tr("Sketch: %1").arg(ids.join(QStringLiteral(", "))),
                                     STATUS_MESSAGE_MS);
        });
    });
    // Sketch samples follow the same rule as the 3D samples: only without files to open.
    if (with_samples) seed_sketch();

    // Adding order fixes the splitter indices: viewer at 0, sketch view at 1, which the stretch
    // factors and sizes in the constructor assume.
    splitter_->addWidget(viewer_);
    splitter_->addWidget(sketch_view_);
}

// The shapes go straight into sketch_manager_, which the sketch view was given, so they show
// without going through the drawing tools.
void DemoWindow::seed_sketch() {
    // Off the grid lines, so that the grid does not hide the outlines.
    sketch_manager_->create_rectangle(-83.0, -47.0, 57.0, 34.0);
    sketch_manager_->create_circle(45.0, 25.0, 28.0);
    sketch_manager_->create_line(UV{-83.0, 38.0}, UV{-12.0, 63.0});
    sketch_manager_->create_arc(UV{10.0, -55.0}, UV{45.0, -30.0}, UV{80.0, -55.0});
    sketch_manager_->create_sketch_polyline({UV{-40.0, 0.0}, UV{-15.0, 20.0}, UV{10.0, 0.0}, UV{-15.0, -15.0}},
                                            true, false);
}

// ---- Files -----------------------------------------------------------------------------------------------------

void DemoWindow::build_file_menu() {
    // build_model has run, so the export actions get both views.
    QMenu* menu = menuBar()->addMenu(tr("&File"));
    file_actions_->add_open_action(menu);
    file_actions_->add_export_actions(menu, viewer_, sketch_view_);
    menu->addSeparator();
    QAction* quit = menu->addAction(tr("&Quit"));
    // QKeySequence::Quit is the platform's standard quit shortcut, e.g. Ctrl+Q.
    quit->setShortcut(QKeySequence::Quit);
    // Closing the main window ends the demo under Qt's default quit-on-last-window-closed rule.
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

// These forward to file_actions_, which holds the dialog, the import progress and the collected
// errors.
void DemoWindow::open_files_dialog() { file_actions_->open_files_dialog(); }

void DemoWindow::open_files(const QStringList& paths) { file_actions_->open_files(paths); }

bool DemoWindow::importing() const { return file_actions_->importing(); }

const QStringList& DemoWindow::import_errors() const { return file_actions_->import_errors(); }

QProgressDialog* DemoWindow::import_progress() const { return file_actions_->progress(); }

void DemoWindow::on_files_read() {
    // The view is framed once on everything read, not after each file: a later file would leave the earlier
    // framing behind. Before the views are up, on_views_ready frames instead.
    if (frame_pending_ && views_ready_) frame_opened_files();
    // model_framed, if framing happened, is emitted before this, so a listener to imports_finished
    // sees the view already framed.
    emit imports_finished();
}

void DemoWindow::frame_opened_files() {
    // Cleared first so that a later on_views_ready or on_files_read does not frame the same files
    // again.
    frame_pending_ = false;
    viewer_->fit_all();
    emit model_framed();
}

void DemoWindow::dragEnterEvent(QDragEnterEvent* event) {
    run_guarded("DemoWindow: drag enter", [&] { file_actions_->drag_enter(event); });
}

void DemoWindow::dropEvent(QDropEvent* event) {
    run_guarded("DemoWindow: drop", [&] { file_actions_->drop(event); });
}

// ---- Model browser ---------------------------------------------------------------------------------------------

void DemoWindow::build_model_browser() {
    // Created without a parent; setWidget below hands it to the dock.
    browser_ = new ModelBrowser(geometry_.get(), viewer_);
    browser_dock_ = new QDockWidget(tr("Model"), this);
    browser_dock_->setObjectName(QStringLiteral("model_dock"));
    browser_dock_->setWidget(browser_);
    addDockWidget(Qt::LeftDockWidgetArea, browser_dock_);
    // The dock shows while there is a file to browse.
    browser_dock_->setVisible(!geometry_->product_trees().isEmpty());
    // The dock appears with the first opened file and hides again once the manager reports no
    // product trees.
    connect(geometry_.get(), &InMemoryGeometryManager::product_trees_changed, this, [this] {
        run_guarded("DemoWindow: product_trees_changed",
                    [&] { browser_dock_->setVisible(!geometry_->product_trees().isEmpty()); });
    });
    // A pick in the browser goes to show_selection only, so the browser is not told back the
    // selection it just made.
    connect(browser_, &ModelBrowser::shapes_selected, this, [this](const QStringList& ids) {
        run_guarded("DemoWindow: browser selection", [&] { show_selection(ids); });
    });
}

// ---- Toolbars --------------------------------------------------------------------------------------------------

void DemoWindow::build_view_toolbar(QToolBar* bar) {
    bar->addWidget(new QLabel(tr(" Pick "), bar));
    // Each item carries its enum value as data and the slot reads currentData, so the item order
    // does not have to match the enum's.
    selection_mode_box_ = new QComboBox(bar);
    selection_mode_box_->setObjectName(QStringLiteral("selection_mode"));
    selection_mode_box_->addItem(tr("Volume"), static_cast<int>(SelectionMode::VOLUME));
    selection_mode_box_->addItem(tr("Surface"), static_cast<int>(SelectionMode::SURFACE));
    selection_mode_box_->addItem(tr("Edge"), static_cast<int>(SelectionMode::EDGE));
    selection_mode_box_->addItem(tr("Vertex"), static_cast<int>(SelectionMode::VERTEX));
    bar->addWidget(selection_mode_box_);
    // currentIndexChanged fires only on a change; the item shown first is never sent by this
    // connection.
    connect(selection_mode_box_, &QComboBox::currentIndexChanged, this, [this](int) {
        run_guarded("DemoWindow: selection mode", [&] {
            viewer_->set_selection_mode(static_cast<SelectionMode>(selection_mode_box_->currentData().toInt()));
        });
    });
    bar->addSeparator();

    // Label and direction pairs; each becomes one toolbar button below.
    const std::pair<const char*, ViewDirection> directions[] = {
        {"Front", ViewDirection::FRONT}, {"Back", ViewDirection::BACK},   {"Top", ViewDirection::TOP},
        {"Bottom", ViewDirection::BOTTOM}, {"Left", ViewDirection::LEFT}, {"Right", ViewDirection::RIGHT},
        {"Iso", ViewDirection::ISOMETRIC},
    };
    for (const auto& [label, direction] : directions) {
        QAction* action = bar->addAction(tr(label));
        action->setToolTip(tr("Look from %1").arg(tr(label).toLower()));
        // direction is copied into the capture because a structured binding cannot be captured by
        // a lambda before C++20.
        connect(action, &QAction::triggered, this, [this, direction = direction] {
            run_guarded("DemoWindow: view direction", [&] {
                // Turning the camera alone could leave the model off screen, so each direction
                // change is followed by a fit.
                viewer_->set_projection(direction);
                viewer_->fit_all();
            });
        });
    }
    bar->addSeparator();

    projection_box_ = new QComboBox(bar);
    projection_box_->setObjectName(QStringLiteral("projection"));
    projection_box_->addItem(tr("Perspective"), static_cast<int>(ProjectionType::PERSPECTIVE));
    projection_box_->addItem(tr("Orthographic"), static_cast<int>(ProjectionType::ORTHOGRAPHIC));
    bar->addWidget(projection_box_);
    connect(projection_box_, &QComboBox::currentIndexChanged, this, [this](int) {
        run_guarded("DemoWindow: projection", [&] {
            viewer_->set_projection_type(static_cast<ProjectionType>(projection_box_->currentData().toInt()));
        });
    });

    display_mode_box_ = new QComboBox(bar);
    display_mode_box_->setObjectName(QStringLiteral("display_mode"));
    display_mode_box_->addItem(tr("Shaded"), static_cast<int>(DisplayMode::SHADED));
    display_mode_box_->addItem(tr("Wireframe"), static_cast<int>(DisplayMode::WIREFRAME));
    display_mode_box_->addItem(tr("Shaded + edges"), static_cast<int>(DisplayMode::BOTH));
    bar->addWidget(display_mode_box_);
    connect(display_mode_box_, &QComboBox::currentIndexChanged, this, [this](int) {
        run_guarded("DemoWindow: display mode", [&] {
            viewer_->set_display_mode(static_cast<DisplayMode>(display_mode_box_->currentData().toInt()));
        });
    });
    bar->addSeparator();

    // Not translated, so find_action can look this action up by exactly this text.
    QAction* draw = bar->addAction(QStringLiteral("Draw polyline"));
    draw->setToolTip(tr("Click to place the first vertex, drag the gizmo arrows for the next ones, double-click "
                        "to finish"));
    connect(draw, &QAction::triggered, this,
            [this] { run_guarded("DemoWindow: Draw polyline", [&] { start_polyline_drawing(); }); });

    QAction* fit = bar->addAction(tr("Fit all"));
    connect(fit, &QAction::triggered, this, [this] { run_guarded("DemoWindow: Fit all", [&] { viewer_->fit_all(); }); });
}

void DemoWindow::build_sketch_toolbar(QToolBar* bar) {
    bar->addWidget(new QLabel(tr(" Sketch "), bar));
    tool_group_ = new QActionGroup(bar);
    // Exclusive: checking one tool unchecks the one before, so exactly one tool shows as active.
    tool_group_->setExclusive(true);
    const std::pair<const char*, DrawingTool> tools[] = {
        {"Select", DrawingTool::SELECT}, {"Move", DrawingTool::MOVE},     {"Line", DrawingTool::LINE},
        {"Rectangle", DrawingTool::RECTANGLE}, {"Circle", DrawingTool::CIRCLE}, {"Arc", DrawingTool::ARC},
        {"Polyline", DrawingTool::POLYLINE},
    };
    for (const auto& [label, tool] : tools) {
        QAction* action = bar->addAction(tr(label));
        action->setCheckable(true);
        action->setData(static_cast<int>(tool));
        // Only Select starts checked.
        action->setChecked(tool == DrawingTool::SELECT);
        tool_group_->addAction(action);
        // triggered fires only on user action, not on setChecked, so on_tool_auto_switched can
        // move the check without calling set_tool back.
        connect(action, &QAction::triggered, this,
                [this, tool = tool] { run_guarded("DemoWindow: drawing tool", [&] { set_tool(tool); }); });
    }
    bar->addSeparator();

    grid_action_ = bar->addAction(tr("Grid"));
    grid_action_->setCheckable(true);
    // Checked before the connect, so no toggled signal goes out; the grid is switched on from this
    // state in on_views_ready, after the sketch is framed.
    grid_action_->setChecked(true);
    connect(grid_action_, &QAction::toggled, this, [this](bool on) {
        run_guarded("DemoWindow: grid", [&] { sketch_view_->set_grid_visible(on); });
    });
    snap_action_ = bar->addAction(tr("Snap"));
    snap_action_->setCheckable(true);
    snap_action_->setChecked(true);
    connect(snap_action_, &QAction::toggled, this, [this](bool on) {
        run_guarded("DemoWindow: snap", [&] { sketch_view_->set_snap_enabled(on); });
    });
    // setChecked ran before the connect above, so the initial snap state is pushed here by hand.
    sketch_view_->set_snap_enabled(snap_action_->isChecked());

    bar->addWidget(new QLabel(tr(" Spacing "), bar));
    spacing_box_ = new QDoubleSpinBox(bar);
    spacing_box_->setObjectName(QStringLiteral("grid_spacing"));
    // Grid spacing from 2 to 100 with one decimal, starting at 10; on_views_ready applies the
    // current value when the views come up.
    spacing_box_->setRange(2.0, 100.0);
    spacing_box_->setDecimals(1);
    spacing_box_->setSingleStep(1.0);
    spacing_box_->setValue(10.0);
    bar->addWidget(spacing_box_);
    connect(spacing_box_, &QDoubleSpinBox::valueChanged, this, [this](double spacing) {
        run_guarded("DemoWindow: grid spacing", [&] { sketch_view_->set_grid_spacing(spacing); });
    });
}

void DemoWindow::set_tool(DrawingTool tool) {
    // Only the polyline tool needs instructions, as it ends on Return instead of on a single drag.
    sketch_view_->set_drawing_tool(tool);
    if (tool == DrawingTool::POLYLINE)
        statusBar()->showMessage(tr("Polyline: click the points, press Return to finish"), STATUS_MESSAGE_MS);
}

void DemoWindow::on_tool_auto_switched(DrawingTool tool) {
    // setChecked does not trigger, so the widget is not told what it just told us.
    for (QAction* action : tool_group_->actions())
        if (action->data().toInt() == static_cast<int>(tool)) action->setChecked(true);
}

QAction* DemoWindow::find_action(const QString& text) const {
    // Searches both toolbars by exact text and returns the first match, view bar first, or nullptr
    // when no action has that text.
    for (QToolBar* bar : {view_bar_, sketch_bar_})
        for (QAction* action : bar->actions())
            if (action->text() == text) return action;
    return nullptr;
}

// ---- Selection, context menu and shape actions ---------------------------------------------------------------

QString DemoWindow::selection_text() const { return selection_label_->text(); }

void DemoWindow::on_selection_changed(const QStringList& shape_ids) {
    show_selection(shape_ids);
    // browser_ is null before build_model_browser and after the destructor, and this can be
    // reached in both.
    if (browser_ != nullptr) browser_->show_selection(shape_ids);
}

void DemoWindow::show_selection(const QStringList& shape_ids) {
    // e.g. {"a", "b"} shows "Selected: a, b".
    selection_label_->setText(shape_ids.isEmpty() ? tr("No selection")
                                                  : tr("Selected: %1").arg(shape_ids.join(QStringLiteral(", "))));
    // Picking something else ends the manipulation of the shape under the gizmo.
    if (manipulated_id_ && !shape_ids.contains(*manipulated_id_)) {
        viewer_->hide_shape_gizmo();
        manipulated_id_.reset();
    }
}

// Rebuilt on every request, so each action's enabled state reflects drawing_, editing_ and
// manipulated_id_ at that moment.
QMenu* DemoWindow::create_context_menu(const QStringList& shape_ids, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("shape_context_menu"));
    if (!shape_ids.isEmpty()) {
        if (shape_ids.size() == 1) {
            const QString id = shape_ids.front();
            QAction* move = menu->addAction(QStringLiteral("Move / rotate"));
            // Disabled for shapes without a placement, and while a polyline is drawn or edited,
            // the cases in which start_move_rotate would refuse.
            move->setEnabled(geometry_->get_placement(id).has_value() && !drawing_ && !editing_);
            connect(move, &QAction::triggered, this,
                    [this, id] { run_guarded("DemoWindow: Move / rotate", [&] { start_move_rotate(id); }); });
            const std::optional<ManagedShape> shape = geometry_->get_shape(id);
            if (shape && shape->shape_type == ShapeType::POLYLINE) {
                QAction* edit = menu->addAction(QStringLiteral("Edit polyline"));
                edit->setEnabled(!drawing_ && !editing_);
                connect(edit, &QAction::triggered, this,
                        [this, id] { run_guarded("DemoWindow: Edit polyline", [&] { start_polyline_edit(id); }); });
            }
        }
        // Delete applies to the whole selection, unlike Move and Edit, which need exactly one
        // shape.
        QAction* remove = menu->addAction(QStringLiteral("Delete"));
        connect(remove, &QAction::triggered, this,
                [this, shape_ids] { run_guarded("DemoWindow: Delete", [&] { delete_shapes(shape_ids); }); });
        menu->addSeparator();
    }
    // Offered only while a shape is under the gizmo.
    if (manipulated_id_) {
        QAction* hide = menu->addAction(tr("Hide gizmo"));
        connect(hide, &QAction::triggered, this, [this] {
            run_guarded("DemoWindow: Hide gizmo", [&] {
                viewer_->hide_shape_gizmo();
                manipulated_id_.reset();
            });
        });
    }
    // Always present, so even a click on empty space gets a menu.
    QAction* fit = menu->addAction(tr("Fit all"));
    connect(fit, &QAction::triggered, this, [this] { run_guarded("DemoWindow: Fit all", [&] { viewer_->fit_all(); }); });
    return menu;
}

void DemoWindow::on_context_menu_requested(const QStringList& shape_ids, const QPoint& global_pos) {
    // Closing the previous menu deletes it through WA_DeleteOnClose, so at most one context menu
    // is open.
    if (context_menu_) context_menu_->close();
    QMenu* menu = create_context_menu(shape_ids, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    context_menu_ = menu;
    // popup() returns at once, unlike exec(), so signals keep flowing while the menu is open.
    menu->popup(global_pos);
}

// Returns false, with nothing changed, while a polyline is drawn or edited or when the shape has
// no placement or centre.
bool DemoWindow::start_move_rotate(const QString& shape_id) {
    if (drawing_ || editing_) {
        statusBar()->showMessage(tr("Finish the polyline first"), STATUS_MESSAGE_MS);
        return false;
    }
    if (!show_gizmo_at_center(shape_id)) return false;
    statusBar()->showMessage(
        tr("Drag an arrow to move %1, a ring to rotate it; hold Ctrl to snap, or type a value while dragging")
            .arg(shape_id),
        STATUS_MESSAGE_MS);
    return true;
}

bool DemoWindow::show_gizmo_at_center(const QString& shape_id) {
    // The gizmo sits at the part's own centre, turned as the part is, so that a ring turns the part about itself.
    const auto placement = geometry_->get_placement(shape_id);
    const std::optional<Vec3> center = geometry_->get_center(shape_id);
    if (!placement || !center) return false;
    const Vec3 angles = placement->second;
    viewer_->show_shape_gizmo(shape_id, center->x, center->y, center->z, angles.x, angles.y, angles.z);
    // gizmo_origin_ keeps where the gizmo was shown; on_gizmo_translated measures the drag from it
    // and on_gizmo_rotated turns about it.
    manipulated_id_ = shape_id;
    gizmo_origin_ = *center;
    return true;
}

// Returns false while busy or when the shape has no polyline points, e.g. a box; otherwise
// editing_ stays set until the viewer reports the edit completed or cancelled.
bool DemoWindow::start_polyline_edit(const QString& shape_id) {
    if (drawing_ || editing_) return false;
    const std::optional<QList<Vec3>> points = geometry_->get_polyline_points(shape_id);
    if (!points) return false;
    // Entering the edit detaches the gizmo from any shape.
    manipulated_id_.reset();
    editing_ = true;
    viewer_->set_polyline_edit(shape_id, *points, true);
    return true;
}

void DemoWindow::delete_shapes(const QStringList& shape_ids) {
    for (const QString& id : shape_ids) {
        // An empty optional compares unequal to any id, so this only resets when the deleted shape
        // is the one under the gizmo.
        if (manipulated_id_ == id) manipulated_id_.reset();
        geometry_->remove_shape(id);
    }
    // Clears the selection label and the browser's selection, since the deleted ids are gone.
    on_selection_changed({});
    statusBar()->showMessage(tr("Deleted %1").arg(shape_ids.join(QStringLiteral(", "))), STATUS_MESSAGE_MS);
}

void DemoWindow::start_polyline_drawing() {
    // Refused during an edit; the viewer's drawing mode then runs until polyline_drawing_completed
    // or polyline_drawing_cancelled clears drawing_.
    if (editing_) return;
    // Entering the drawing mode detaches the gizmo from any shape.
    manipulated_id_.reset();
    drawing_ = true;
    viewer_->set_polyline_drawing(true);
    statusBar()->showMessage(tr("Click the first point; drag the arrows for the next (hold Ctrl to snap, or type a "
                                "distance while dragging); double-click ends"),
                             STATUS_MESSAGE_MS);
}

void DemoWindow::showcase() {
    // Does nothing when the sphere was never made (files given at start) or has since been
    // deleted.
    if (samples_.sphere.isEmpty() || !geometry_->get_shape(samples_.sphere)) return;
    start_move_rotate(samples_.sphere);
}

// ---- Model updates from the viewer -----------------------------------------------------------------------------

void DemoWindow::on_gizmo_translated(const QString& shape_id, double x, double y, double z) {
    // Ignores drags reported for any shape other than the one the gizmo was last shown for.
    if (manipulated_id_ != shape_id) return;
    // The gizmo moved from where it was shown to (x, y, z): the part moves as far.
    const Vec3 delta{x - gizmo_origin_.x, y - gizmo_origin_.y, z - gizmo_origin_.z};
    if (!geometry_->move_by(shape_id, delta)) return;
    // The manipulation goes on from the part's new centre.
    show_gizmo_at_center(shape_id);
    statusBar()->showMessage(tr("%1 moved by %2").arg(shape_id, format_vec(delta)), STATUS_MESSAGE_MS);
}

void DemoWindow::on_gizmo_rotated(const QString& shape_id, double rx, double ry, double rz) {
    if (manipulated_id_ != shape_id) return;
    // The ring turned the part about the gizmo's origin; the angles are the part's new rotation.
    if (!geometry_->rotate_about(shape_id, gizmo_origin_, Vec3{rx, ry, rz})) return;
    show_gizmo_at_center(shape_id);
    statusBar()->showMessage(tr("%1 rotated to %2 degrees").arg(shape_id, format_vec(Vec3{rx, ry, rz})),
                             STATUS_MESSAGE_MS);
}

void DemoWindow::on_polyline_drawn(const QList<Vec3>& points) {
    // Cleared whether or not the points are stored, since the viewer's drawing has ended either
    // way.
    drawing_ = false;
    const std::optional<QString> id = geometry_->add_polyline(points, DRAWN_POLYLINE_COLOR);
    // e.g. a three-point drawing shows "Added <id> with 3 vertices".
    statusBar()->showMessage(id ? tr("Added %1 with %2 vertices").arg(*id).arg(points.size())
                                : tr("The drawn polyline could not be added"),
                             STATUS_MESSAGE_MS);
}

void DemoWindow::on_polyline_edited(const QString& shape_id, const QList<Vec3>& points) {
    // Cleared even if storing fails; the status then reports that the shape could not be updated.
    editing_ = false;
    const bool stored = geometry_->set_polyline_points(shape_id, points);
    statusBar()->showMessage(stored ? tr("Updated %1").arg(shape_id) : tr("%1 could not be updated").arg(shape_id),
                             STATUS_MESSAGE_MS);
}

void DemoWindow::on_polyline_confirm_requested() {
    // Clears the choices of any earlier polyline before the dialog is shown again.
    polyline_dialog_->reset();
    polyline_dialog_->open();
}

// ---- Start-up and screenshot -----------------------------------------------------------------------------------

void DemoWindow::showEvent(QShowEvent* event) {
    // The base class runs first, and only the first show starts the wait for the views; later
    // shows after a hide do nothing more.
    run_guarded("DemoWindow: showEvent", [&] {
        QMainWindow::showEvent(event);
        if (shown_once_) return;
        shown_once_ = true;
        QTimer::singleShot(VIEWS_READY_DELAY_MS, this, [this] {
            run_guarded("DemoWindow: start watching the views", [&] {
                // The clock starts with the timer, so the first tick's gap measures about one
                // interval rather than the time since start-up.
                idle_clock_.start();
                idle_timer_->start();
            });
        });
    });
}

void DemoWindow::on_idle_tick() {
    // The views' deferred set-ups flush the window system's events while they bind and size their windows, so
    // timers can run in the middle of a set-up. A run of ticks that all arrive on time means the event loop is
    // idle at its outermost level: no set-up or re-sync is pending or on the stack any more.
    const qint64 since_last = idle_clock_.restart();
    const Handle(V3d_View) view = viewer_->get_view();
    // Counts only once the viewer has a V3d_View with a window attached.
    const bool bound = !view.IsNull() && view->IfWindow();
    // An on-time tick extends the run, a late one or an unbound view resets it; e.g. with a 20 ms
    // interval, a gap of up to 20 * 3 / 2 = 30 ms counts as on time.
    idle_ticks_ = bound && since_last <= VIEWS_READY_POLL_MS * 3 / 2 ? idle_ticks_ + 1 : 0;
    ++idle_polls_;
    // The wait ends after enough on-time ticks in a row or, failing that, after the poll cap, so
    // start-up finishes even if the loop never settles.
    if (idle_ticks_ < VIEWS_READY_IDLE_TICKS && idle_polls_ < VIEWS_READY_MAX_POLLS) return;
    idle_timer_->stop();
    on_views_ready();
}

void DemoWindow::on_views_ready() {
    // Runs once: the idle timer stops before calling, and this guard covers any other caller.
    if (views_ready_) return;
    // Frame the sketch before the grid exists, so the view shows the shapes rather than the whole grid.
    sketch_view_->fit_all();
    // The grid takes the toolbar's current spacing and Grid state only now, after the fit above.
    sketch_view_->set_grid_spacing(spacing_box_->value());
    sketch_view_->set_grid_visible(grid_action_->isChecked());
    // Set before the framing below so that imports finishing later frame at once through
    // on_files_read.
    views_ready_ = true;
    // Files read before the views were up are framed now, unless more are still to come.
    if (frame_pending_ && !importing()) frame_opened_files();
    // Emitted after the views are framed and the grid is set up.
    emit views_became_ready();
}

QImage DemoWindow::capture() {
    viewer_->update_display();
    sketch_view_->update_display();
    // Lets the views' repaints run before the grab below.
    QCoreApplication::processEvents();
    QImage image;
    // A grab of the native window from the screen includes what OpenGL drew into the views; a widget grab
    // would leave them blank.
    if (QWindow* handle = windowHandle()) {
        if (QScreen* screen = handle->screen()) image = screen->grabWindow(winId()).toImage();
    }
    // Falls back to a widget grab when there is no native window or screen, or the screen grab
    // came back empty.
    if (image.isNull()) image = grab().toImage();
    return image;
}

// Returns false and, when error is not null, writes a reason into it; error may be null when the
// caller needs no reason.
bool DemoWindow::save_screenshot(const QString& path, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    const QImage image = capture();
    if (image.isNull()) return fail(tr("the window could not be captured"));
    const QFileInfo info(path);
    // mkpath creates every missing parent folder and also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) return fail(tr("cannot create the folder %1").arg(info.absolutePath()));
    // Always written as PNG, whatever suffix the path has.
    QImageWriter writer(path, "png");
    if (!writer.write(image)) return fail(writer.errorString());
    return true;
}

}  // namespace morvela::demo
