// The viewer's shell: construction, the deferred set-up and its re-sync, window binding with its failures and the
// offscreen skip, resize, move and paint, and the event filter on the top-level window.
#include "vistora_fixture.h"

#include <host/standard/native_window.h>

#include <Aspect_GraphicDeviceDefinitionError.hxx>
#include <Standard_Failure.hxx>

#include <QMoveEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace morvela;
using namespace morvela::testing;

namespace {

// Drives the viewer widget through construction, first show, window binding, resize, paint and
// teardown, then checks what it did by reading the ordered call names in a shared CallLog, the
// view's window handle and the captured log messages. Some tests run on recording fakes, some on
// the standard host, and some on the subclasses below, which throw at window binding, at initial
// camera set-up or at shape lookup. Those tests check that each failure is logged and which steps
// still run after it. HINT_TEXT is the suffix expected at the end of binding errors that the
// widget treats as OpenGL failures.
const QString HINT_TEXT = QStringLiteral(
    "\nHint: OpenGL hardware acceleration is unavailable. Try setting LIBGL_ALWAYS_SOFTWARE=1 to use Mesa software "
    "rendering.");

//! A widget whose window binding fails with the given OCC failure.
class FailingWindowVistora : public VistoraProbe {
public:
    // fail_ runs where the widget would build its platform window and is expected to throw, so the
    // nullptr return is reached only if it does not.
    FailingWindowVistora(HostServices services, std::function<void()> fail)
        : VistoraProbe(nullptr, std::move(services)), fail_(std::move(fail)) {}

protected:
    // Ignores the native handle; every binding attempt on this widget goes through fail_.
    Handle(Aspect_Window) _make_platform_window(std::uintptr_t) override {
        fail_();
        return nullptr;
    }

private:
    std::function<void()> fail_;
};

//! A view service whose default camera cannot be set.
class FailingSetupViewService : public FakeViewService {
public:
    using FakeViewService::FakeViewService;
    // The base step runs first so the call is recorded, then the throw. A test therefore sees
    // setup_initial_view exactly once and none of the set-up steps after it.
    void setup_initial_view() override {
        FakeViewService::setup_initial_view();
        throw Standard_Failure("camera refused");
    }
};

//! A view service that cannot look shapes up.
class FailingLookupViewService : public FakeViewService {
public:
    using FakeViewService::FakeViewService;
    // Throws for every ID, so any handler that looks a shape up fails inside its own code.
    std::optional<ShapeInfo> get_shape_info(const QString&) const override {
        throw std::runtime_error("registry unavailable");
    }
};

//! Counts the move events a widget receives.
class MoveCounter : public QWidget {
public:
    // Public so the test reads it directly. It is counted before the base handler runs, so the
    // default move handling is kept.
    int moves = 0;

protected:
    void moveEvent(QMoveEvent* event) override {
        ++moves;
        QWidget::moveEvent(event);
    }
};

// One complete set-up in order. must_be_resized comes right before setup_initial_view, which lets
// the first-show test find the run by stepping one index back from setup_initial_view.
const QStringList SET_UP_CALLS{
    "view.must_be_resized",
    "view.setup_initial_view",
    "selection.configure_selection_colors",
    "selection.get_mode",
    "selection.set_mode",
    "view.fit_all",
    "view.update_plane_display_sizes",
    "view.redraw",
};
// Both a resize event and the queued re-sync after set-up send exactly these two calls.
const QStringList RESYNC_CALLS{"view.must_be_resized", "view.redraw"};

//! Whether the calls hold the expected ones back to back.
bool contains_run(const QStringList& calls, const QStringList& expected) {
    // Slides a window of expected.size() over calls. The bound stops when fewer calls remain, so
    // an expected list longer than calls gives false, and an empty one matches at i = 0. Example:
    // calls {a, b, c} and expected {b, c} match at i = 1.
    for (int i = 0; i + expected.size() <= calls.size(); ++i)
        if (calls.mid(i, expected.size()) == expected) return true;
    return false;
}

}  // namespace

// At construction only the two factories are asked, selection first. The services they build must
// hold the very context, view and viewer handles the widget keeps.
TEST(VistoraShell, ConstructionSetsUpTheWidgetItsStackAndItsHiddenLabels) {
    auto log = std::make_shared<CallLog>();
    RecordingHost host(log);
    VistoraProbe widget(nullptr, host.services());

    EXPECT_EQ(log->names(), (QStringList{"host.selection_service", "host.view_service"}))
        << "the selection service is built before the view service, each once";
    EXPECT_EQ(host.selection()->context, widget._context);
    EXPECT_EQ(host.view()->view, widget._view);
    EXPECT_EQ(host.view()->viewer, widget._viewer);
    EXPECT_EQ(host.view()->context, widget._context);

    EXPECT_EQ(widget.minimumSize(), QSize(640, 480));
    EXPECT_TRUE(widget.hasMouseTracking());
    EXPECT_EQ(widget.focusPolicy(), Qt::ClickFocus);
    for (Qt::WidgetAttribute attribute :
         {Qt::WA_NativeWindow, Qt::WA_NoSystemBackground, Qt::WA_OpaquePaintEvent, Qt::WA_PaintOnScreen})
        EXPECT_TRUE(widget.testAttribute(attribute)) << "attribute " << int(attribute);
    // With WA_PaintOnScreen set and a null paint engine, Qt draws nothing of its own, so the
    // surface is left to the OCC view.
    EXPECT_EQ(widget.paintEngine(), nullptr) << "Qt must never paint over the OCC surface";

    EXPECT_FALSE(widget._graphic_driver.IsNull());
    EXPECT_FALSE(widget._display_connection.IsNull());
    EXPECT_EQ(widget.get_context(), widget._context);
    EXPECT_EQ(widget.get_view(), widget._view);
    EXPECT_EQ(widget.get_viewer(), widget._viewer);
    EXPECT_EQ(widget.get_view_service(), host.view());
    EXPECT_EQ(widget.get_selection_service(), host.selection());
    // Binding waits for the first show, so a freshly built widget has a view without a window and
    // every interaction flag still clear.
    EXPECT_TRUE(widget._view->Window().IsNull()) << "the view is bound only after the first show";
    EXPECT_FALSE(widget._setup_done);
    EXPECT_FALSE(widget._last_pos.has_value());
    EXPECT_FALSE(widget._mouse_moved);
    EXPECT_FALSE(widget._polyline_drawing);
    EXPECT_FALSE(widget._polyline_edit_mode);
    EXPECT_FALSE(widget._shape_gizmo_id.has_value());
    EXPECT_FALSE(widget._gizmo->is_visible());
    EXPECT_EQ(widget._gizmo->parent(), &widget);

    // The four overlay labels share one set-up: frameless tool windows that ignore the mouse, do
    // not take focus when shown, and start hidden.
    const QLabel* labels[] = {widget._rotation_label, widget._preview_info_label, widget._segment_length_label,
                              widget._hints_label};
    for (const QLabel* label : labels) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parent(), &widget);
        EXPECT_FALSE(label->isVisible());
        EXPECT_TRUE(label->windowFlags().testFlag(Qt::Tool));
        EXPECT_TRUE(label->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(label->testAttribute(Qt::WA_ShowWithoutActivating));
        // The rounded pill where the window system composites; an opaque white box where it cannot (Xvfb).
        EXPECT_EQ(label->testAttribute(Qt::WA_TranslucentBackground), windows_composite());
        EXPECT_EQ(label->styleSheet(),
                  windows_composite()
                      ? QStringLiteral("QLabel { background: rgb(255,255,255); color: black; border-radius: 6px; "
                                       "padding: 4px 8px; font-family: monospace; }")
                      : QStringLiteral("QLabel { background: rgb(255,255,255); color: black; border: none; "
                                       "padding: 4px 8px; font-family: monospace; }"));
    }
    // Only direct children are counted, in creation order. Checking the index of the first and the
    // last label pins the order at both ends.
    const auto children = widget.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(children.size(), 4);
    EXPECT_EQ(children.indexOf(widget._rotation_label), 0) << "labels are created in their fixed order";
    EXPECT_EQ(children.indexOf(widget._hints_label), 3);
}

TEST(VistoraShell, WithoutADisplayConnectionConstructionFailsWithTheViewerMessage) {
    VistoraLogCapture capture;
    // ":9987" is expected to name no reachable display, so opening the display connection fails
    // and the constructor throws instead of handing out a widget.
    ScopedEnv display("DISPLAY", ":9987");
    try {
        Vistora widget;
        FAIL() << "a widget was handed out without a viewer";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Viewer failed to initialize");
    }
    // The log line keeps the underlying reason after this prefix, while the exception carries only
    // the fixed text.
    EXPECT_TRUE(capture.has(QtCriticalMsg, "Error initializing viewer: "));
}

TEST_F(FakeVistoraTest, FirstShowSetsUpOnceThenResyncsOnceMore) {
    // The fixture showed the widget and let the queued work run.
    const QStringList calls = log->names();
    // The set-up run starts one entry before setup_initial_view, at its must_be_resized. A result
    // of -1 here means setup_initial_view was never called.
    const int set_up = calls.indexOf("view.setup_initial_view") - 1;
    ASSERT_GE(set_up, 0);
    EXPECT_EQ(calls.mid(set_up, SET_UP_CALLS.size()), SET_UP_CALLS);
    // Afterwards only the queued re-sync resizes once more (paint events may redraw in between).
    QStringList after = calls.mid(set_up + SET_UP_CALLS.size());
    ASSERT_TRUE(contains_run(after, RESYNC_CALLS)) << after.join(", ").toStdString();
    // Paint events may add redraws anywhere, so they are removed before comparing. What remains
    // after the set-up must be exactly one resize, the re-sync.
    after.removeAll("view.redraw");
    EXPECT_EQ(after, QStringList{"view.must_be_resized"});
    EXPECT_TRUE(widget_->_setup_done);
    EXPECT_FALSE(widget_->_view->Window().IsNull()) << "the view is bound to the native window";

    // Two hide and show cycles. Every count must stay at one, so a later show binds or syncs at
    // most and never repeats the set-up.
    for (int i = 0; i < 2; ++i) {
        widget_->hide();
        widget_->show();
        QTest::qWait(20);
    }
    EXPECT_EQ(log->count("view.setup_initial_view"), 1) << "showing again must not set up again";
    EXPECT_EQ(log->count("view.fit_all"), 1);
    EXPECT_EQ(log->count("selection.configure_selection_colors"), 1);
}

TEST_F(FakeVistoraTest, SetUpWithoutASelectionServiceStillBindsAndFits) {
    // Clearing the selection factory leaves the widget with no selection service. build replaces
    // the fixture's widget, and the wait lets its queued set-up run.
    build([](HostServices& services) { services.selection_service = nullptr; });
    QTest::qWait(20);
    EXPECT_FALSE(widget_->_view->Window().IsNull());
    EXPECT_EQ(log->count("view.fit_all"), 1);
    EXPECT_EQ(log->count("selection.configure_selection_colors"), 0);
}

// The widget sits inside the layout of a top-level MoveCounter, so the window that moves is the
// parent, not the widget. The hints label is a separate tool window, so it stays 10,10 from the
// widget's corner only if the filter on the top-level window moves it along.
TEST(VistoraShell, EventFilterSitsOnTheTopLevelWindowFromEveryShow) {
    MoveCounter top;
    auto* layout = new QVBoxLayout(&top);
    auto* widget = new VistoraProbe(nullptr, HostServices{});
    layout->addWidget(widget);
    top.resize(820, 620);
    top.move(30, 30);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    QTest::qWait(20);

    widget->_update_hints_label();
    ASSERT_TRUE(widget->_hints_label->isVisible());
    const auto hints_in_place = [&] { return widget->_hints_label->pos() == widget->mapToGlobal(QPoint(10, 10)); };
    EXPECT_TRUE(hints_in_place());

    const int moves_before = top.moves;
    top.move(top.pos() + QPoint(37, 21));
    // The filter must pass the move on: MoveCounter still has to see it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return top.moves > moves_before; })) << "the move still reaches the window";
    EXPECT_TRUE(QTest::qWaitFor(hints_in_place)) << "the hint block follows the window";

    // A later show installs the filter again.
    top.removeEventFilter(widget);
    widget->hide();
    widget->show();
    QTest::qWait(20);
    const QPoint before = widget->_hints_label->pos();
    top.move(top.pos() + QPoint(-25, 14));
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->_hints_label->pos() != before; }));
    EXPECT_TRUE(hints_in_place());
}

// A Standard_Failure carrying the glXCreateContext text and an Aspect_GraphicDeviceDefinitionError
// are both logged with the hint. The view stays unbound, yet the whole set-up run still appears in
// the log.
TEST(VistoraShell, WindowBindingFailureWithTheGlxTextLogsTheHintAndSetUpGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    const Case cases[] = {
        {"glXCreateContext",
         [] { throw Standard_Failure("OpenGl_Window::CreateWindow: glXCreateContext failed."); }},
        {"GraphicDeviceDefinition", [] { throw Aspect_GraphicDeviceDefinitionError("no usable visual"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own log, host and capture, so calls and messages from the previous
        // case cannot satisfy the checks.
        auto log = std::make_shared<CallLog>();
        RecordingHost host(log);
        VistoraLogCapture capture;
        FailingWindowVistora widget(host.services(), c.fail);
        widget.resize(700, 500);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        QTest::qWait(30);

        const std::optional<QString> message = capture.find(QtCriticalMsg, "Error creating OCC window: ");
        ASSERT_TRUE(message.has_value());
        EXPECT_TRUE(message->endsWith(HINT_TEXT)) << message->toStdString();
        EXPECT_FALSE(capture.has(QtCriticalMsg, "Error setting up view")) << "the set-up must go on";
        EXPECT_TRUE(widget._view->Window().IsNull());
        EXPECT_TRUE(contains_run(log->names(), SET_UP_CALLS)) << log->names().join(", ").toStdString();
    }
}

TEST(VistoraShell, OtherWindowBindingFailuresAreLoggedWithoutTheHint) {
    auto log = std::make_shared<CallLog>();
    RecordingHost host(log);
    VistoraLogCapture capture;
    FailingWindowVistora widget(host.services(), [] { throw Standard_Failure("the window was destroyed"); });
    // Called directly without a show. A failure text that is not recognised is logged as it is,
    // with no hint.
    widget._create_occ_window();
    const std::optional<QString> message = capture.find(QtCriticalMsg, "Error creating OCC window: ");
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->contains("the window was destroyed"));
    EXPECT_FALSE(message->contains("Hint:"));
    EXPECT_TRUE(widget._view->Window().IsNull());
}

TEST(VistoraShell, OffscreenPlatformBindsNoWindowLogsNothingAndTheRestRuns) {
    auto log = std::make_shared<CallLog>();
    RecordingHost host(log);
    VistoraLogCapture capture;
    // With QT_QPA_PLATFORM set to offscreen, binding is skipped without an error message. Set-up,
    // overlays and input handling must still run without a window.
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    {
        VistoraProbe widget(nullptr, host.services());
        widget._create_occ_window();
        EXPECT_TRUE(widget._view->Window().IsNull());

        widget.resize(700, 500);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        QTest::qWait(30);
        EXPECT_TRUE(widget._setup_done);
        EXPECT_TRUE(widget._view->Window().IsNull()) << "no native window may be bound under the offscreen platform";
        EXPECT_EQ(log->count("view.setup_initial_view"), 1);
        EXPECT_EQ(log->count("view.fit_all"), 1);

        // Without a window nothing projects or picks, and nothing fails.
        widget.set_polyline_drawing(true);
        hover(&widget, QPoint(100, 100));
        // Without a window no 3D point is picked, so the click in drawing mode adds no polyline
        // point.
        click(&widget, Qt::LeftButton, QPoint(100, 100));
        EXPECT_TRUE(widget._polyline_points.isEmpty());
        widget._show_preview_info(Vec3{1, 2, 3}, Vec3{4, 5, 6});
        // Without a projection the overlays fall back to fixed places: the preview info at 10,10
        // and the segment length at the widget's centre.
        EXPECT_EQ(widget._preview_info_label->pos(), widget.mapToGlobal(QPoint(10, 10)));
        EXPECT_EQ(widget._segment_length_label->pos(), widget.mapToGlobal(QPoint(widget.width() / 2, widget.height() / 2)));
        widget.set_polyline_edit(QStringLiteral("p"), {Vec3{0, 0, 0}, Vec3{1, 0, 0}}, true);
        EXPECT_FALSE(widget._pick_vertex_screen(10, 10).has_value());
    }
    // The inner scope destroys the widget before this check, so messages from teardown count too.
    // first() is evaluated only when the check fails, when the list is not empty.
    EXPECT_TRUE(capture.messages().isEmpty()) << capture.messages().first().text.toStdString();
}

// A resize forwards must_be_resized then redraw, and a paint forwards only redraw. A widget built
// from an empty HostServices has no services, and the same events plus direct calls to _setup_view
// and _sync_viewport must pass without throwing.
TEST(VistoraShell, ResizeAndPaintForwardToTheViewService) {
    auto log = std::make_shared<CallLog>();
    RecordingHost host(log);
    VistoraProbe widget(nullptr, host.services());
    // Drops the construction calls so only the events' own calls are compared.
    log->clear();
    QResizeEvent resize(QSize(700, 500), QSize(640, 480));
    QApplication::sendEvent(&widget, &resize);
    EXPECT_EQ(log->names(), RESYNC_CALLS);

    log->clear();
    QPaintEvent paint(QRect(0, 0, 10, 10));
    QApplication::sendEvent(&widget, &paint);
    EXPECT_EQ(log->names(), QStringList{"view.redraw"});

    // Without services the same events do nothing and do not fail.
    VistoraProbe bare(nullptr, HostServices{});
    QApplication::sendEvent(&bare, &resize);
    QApplication::sendEvent(&bare, &paint);
    bare._setup_view();
    bare._sync_viewport();
}

TEST_F(StandardVistoraTest, ResizeRefreshesTheGizmoOnlyWhileAModeShowsIt) {
    // Looking down Z with 40 world units across the view, so pixel positions along X follow from
    // the width.
    look_down_z(widget_->_view, 40.0);
    const Vec3 origin{0, 0, 0};
    const Vec3 x{1, 0, 0};
    // After a zoom without refresh the arm keeps its old world length; a refresh brings it back to its screen size.
    const auto zoom_to = [&](double world_width) {
        const double old_length = gizmo_arm_length(widget_->_view);
        widget_->_view->SetSize(world_width);
        return std::make_pair(pixel_of(widget_->_view, Vec3{old_length, 0, 0}), gizmo_tip(widget_->_view, origin, x));
    };

    // A gizmo shown outside every mode keeps its size on resize.
    widget_->_gizmo->show(origin, x, Vec3{0, 1, 0}, Vec3{0, 0, 1});
    const auto [stale, fresh] = zoom_to(80.0);
    // The two tips must be more than twice the pick radius apart, so a hover at one can never hit
    // the other.
    ASSERT_GT(std::abs(stale.x() - fresh.x()), 2 * Gyrell::TRIHEDRON_PICK_PX);
    // The sizes alternate, 810 here and 800 later, so each call really changes the size and sends
    // a resize event.
    widget_->resize(810, 600);
    QTest::qWait(20);
    EXPECT_EQ(widget_->_gizmo->handle_hover(stale.x(), stale.y()), std::optional<QString>("x"))
        << "the gizmo was refreshed although no mode shows it";

    // With the shape gizmo attached the resize refreshes it to its screen size.
    widget_->show_shape_gizmo(QStringLiteral("s"), 0, 0, 0, 0, 0, 0);
    const auto [stale2, fresh2] = zoom_to(40.0);
    widget_->resize(800, 600);
    QTest::qWait(20);
    EXPECT_EQ(widget_->_gizmo->handle_hover(fresh2.x(), fresh2.y()), std::optional<QString>("x"));
    EXPECT_FALSE(widget_->_gizmo->handle_hover(stale2.x(), stale2.y()).has_value());
}

// The OCC window must report the widget's size after set-up and again once the resize has been
// handled. processEvents lets the queued work of the resize run before the second read.
TEST_F(StandardVistoraTest, ViewDrawsIntoTheWindowAtTheWidgetsSize) {
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    widget_->_view->Window()->Size(width, height);
    EXPECT_EQ(width, widget_->width());
    EXPECT_EQ(height, widget_->height());
    widget_->resize(720, 540);
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget_->width() == 720; }));
    QCoreApplication::processEvents();
    widget_->_view->Window()->Size(width, height);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 540);
}

TEST(VistoraShell, AnUnshownWidgetIsDestroyedCleanly) {
    // Never shown, so the view is never bound; display_shape still returns the ID it was given and
    // counts the shape.
    auto widget = std::make_unique<Vistora>();
    EXPECT_EQ(widget->display_shape(small_test_shape(), QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(widget->get_shape_count(), 1);
    widget.reset();  // the view never had a window: tearing down must not touch it
}

TEST(VistoraShell, SetUpFailureIsLoggedSkipsTheRestAndTheWidgetStaysUsable) {
    auto log = std::make_shared<CallLog>();
    // The factories come from a temporary host. Only the view factory is replaced, and it builds
    // the failing service on the same log.
    HostServices services = RecordingHost(log).services();
    services.view_service = [log](const Handle(V3d_View)&, const Handle(V3d_Viewer)&,
                                  const Handle(AIS_InteractiveContext)&) -> std::unique_ptr<ViewService> {
        return std::make_unique<FailingSetupViewService>(log);
    };
    VistoraLogCapture capture;
    VistoraProbe widget(nullptr, services);
    widget.resize(700, 500);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QTest::qWait(30);

    const std::optional<QString> message = capture.find(QtCriticalMsg, "Error setting up view: ");
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->contains("camera refused"));
    EXPECT_EQ(log->count("view.setup_initial_view"), 1);
    EXPECT_EQ(log->count("selection.configure_selection_colors"), 0) << "the steps after the failure are skipped";
    EXPECT_EQ(log->count("view.fit_all"), 0);
    // Binding happens before the camera set-up, so the failure leaves a bound window behind.
    EXPECT_FALSE(widget._view->Window().IsNull()) << "the window was bound before the failure";

    log->clear();
    // An angle delta of 120 is one wheel notch. It must still reach the view's zoom after the
    // failed set-up.
    wheel(&widget, QPoint(0, 120));
    EXPECT_EQ(log->count("view.zoom"), 1) << "the widget stays usable";
}

// Emitting axis_drag_updated runs the axis-drag handler directly. Its shape lookup throws, and the
// handler must catch the exception and log a warning under its own name instead of letting it
// escape.
TEST(VistoraShell, AFailureInsideAGizmoHandlerIsLoggedAndDoesNotEscape) {
    auto log = std::make_shared<CallLog>();
    HostServices services = RecordingHost(log).services();
    services.view_service = [log](const Handle(V3d_View)&, const Handle(V3d_Viewer)&,
                                  const Handle(AIS_InteractiveContext)&) -> std::unique_ptr<ViewService> {
        return std::make_unique<FailingLookupViewService>(log);
    };
    VistoraLogCapture capture;
    VistoraProbe widget(nullptr, services);
    widget.show_shape_gizmo("s", 0, 0, 0, 0, 0, 0);
    emit widget._gizmo->axis_drag_updated(1.0, Vec3{1, 0, 0});
    const std::optional<QString> warning = capture.find(QtWarningMsg, "Vistora::_on_gizmo_axis_drag: ");
    ASSERT_TRUE(warning.has_value());
    EXPECT_TRUE(warning->contains("registry unavailable"));
}
