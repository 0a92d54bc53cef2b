// The soak program behind scripts/soak.sh: the random-input drivers for any number of events with any seed, and
// the memory check of gizmo drags (resident memory before and after many drag steps on a shape's gizmo).
//
//   morvela-soak [--widget vistora|plenart|gyrell|all] [--seed N] [--events N]
//   morvela-soak --drag-memory STEPS [--tolerance-mb MB]
//
// A failure prints the seed, the event and the last actions (also when the process dies), and exits 1.
#include "random_input.h"

#include <vistora/vistora.h>

#include <host/pixels.h>
#include <host/standard.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

using namespace morvela;

constexpr long DEFAULT_EVENTS = 20000;
constexpr int WARM_UP_STEPS = 500;            // drag steps before the first measurement
constexpr double DEFAULT_TOLERANCE_MB = 8.0;  // growth still counted as noise (allocator and driver caches)

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    QCoreApplication::processEvents();
}

//! Axis and ring drags on a box's gizmo, alternately, `steps` motion steps in all after a warm-up; prints the
//! resident memory before and after and fails when it grew by more than the tolerance.
int drag_memory(long steps, double tolerance_mb) {
    InMemoryGeometryManager model;
    Vistora viewer;
    QObject::connect(&model, &GeometryManager::shape_created, &viewer, &Vistora::on_shape_created);
    viewer.setMinimumSize(0, 0);
    viewer.resize(480, 360);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer) ||
        !QTest::qWaitFor([&] { return !viewer.get_view()->Window().IsNull(); })) {
        std::fprintf(stderr, "soak: the viewer was never bound to its window\n");
        return 1;
    }
    const QString box = *model.add_box(20, 20, 20);
    viewer.fit_all();
    viewer.show_shape_gizmo(box, 0, 0, 0, 0, 0, 0);
    QCoreApplication::processEvents();

    // The gizmo's X tip and the middle of its XY ring, where the presses land.
    const Handle(V3d_View) view = viewer.get_view();
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, vx = 0, vy = 0, vz = 0;
    view->ConvertWithProj(0, 0, x0, y0, z0, vx, vy, vz);
    view->ConvertWithProj(1, 0, x1, y1, z1, vx, vy, vz);
    const double len = Gyrell::TRIHEDRON_SCREEN_PX * std::hypot(x1 - x0, y1 - y0, z1 - z0);
    const double r = len * Gyrell::RING_RADIUS_RATIO * std::cos(M_PI / 4);
    const auto pixel = [&](const Vec3& p) { return to_pixel(project_to_view(view, p).value_or(QPointF())); };
    const QPoint grips[] = {pixel({len, 0, 0}), pixel({r, r, 0})};

    long done = 0;
    const auto drag_steps = [&](long count) {
        for (long i = 0; i < count;) {
            const QPoint grip = grips[(done / 50) % 2];  // 50 steps on the arrow, then 50 on the ring
            send(&viewer, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
            for (int k = 1; k <= 50 && i < count; ++k, ++i, ++done) {
                const int offset = (k % 25) * 3;  // out and back along a line
                send(&viewer, QEvent::MouseMove, grip + QPoint(offset, offset / 2), Qt::NoButton, Qt::LeftButton);
            }
            send(&viewer, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
        }
    };
    drag_steps(WARM_UP_STEPS);
    const double before = resident_mb();
    const auto start = std::chrono::steady_clock::now();
    drag_steps(steps);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double after = resident_mb();
    std::printf("soak: drag memory: resident %.1f MB after %d warm-up steps, %.1f MB after %ld more drag steps "
                "(%+.1f MB, tolerance %.1f MB; %.2f ms per step)\n",
                before, WARM_UP_STEPS, after, steps, after - before, tolerance_mb, 1000.0 * seconds / double(steps));
    if (after - before > tolerance_mb) {
        std::printf("soak: drag memory FAILED: resident memory grew by %.1f MB\n", after - before);
        return 1;
    }
    std::printf("soak: drag memory passed\n");
    return 0;
}

int random_input(const QStringList& widgets, std::uint64_t seed, long events) {
    fuzz::ActionLog::print_on_crash();
    for (const QString& widget : widgets) {
        std::printf("soak: %s, seed %llu, %ld events\n", qPrintable(widget), (unsigned long long)seed, events);
        std::fflush(stdout);
        const std::unique_ptr<fuzz::Driver> driver = fuzz::make_driver(widget, seed);
        if (!driver) {
            std::fprintf(stderr, "soak: no widget named %s\n", qPrintable(widget));
            return 2;
        }
        const auto start = std::chrono::steady_clock::now();
        const auto report_progress = [&](long done) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("soak: %s, %ld events in %.1f s\n", qPrintable(widget), done, seconds);
            std::fflush(stdout);
        };
        if (const std::optional<fuzz::Failure> failure = driver->run(events, report_progress)) {
            std::printf("%s", qPrintable(failure->report()));
            return 1;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("soak: %s passed, %ld events in %.1f s: %s\n", qPrintable(widget), events, seconds,
                    qPrintable(driver->summary()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    register_meta_types();
    // OCC's readers and writers report to stdout through the default messenger; a long soak's log keeps only its own
    // lines.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    QStringList widgets{QStringLiteral("vistora"), QStringLiteral("plenart"), QStringLiteral("gyrell")};
    std::uint64_t seed = std::random_device{}() % 1000000;
    long events = DEFAULT_EVENTS;
    long drag_steps = 0;
    double tolerance_mb = DEFAULT_TOLERANCE_MB;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        bool ok = true;
        if (arg == QLatin1String("--widget")) {
            if (value != QLatin1String("all")) widgets = QStringList{value};
        } else if (arg == QLatin1String("--seed")) {
            seed = value.toULongLong(&ok);
        } else if (arg == QLatin1String("--events")) {
            events = value.toLong(&ok);
        } else if (arg == QLatin1String("--drag-memory")) {
            drag_steps = value.toLong(&ok);
        } else if (arg == QLatin1String("--tolerance-mb")) {
            tolerance_mb = value.toDouble(&ok);
        } else {
            ok = false;
        }
        if (!ok || value.isEmpty()) {
            std::fprintf(stderr, "usage: morvela-soak [--widget vistora|plenart|gyrell|all] [--seed N] [--events N]\n"
                                 "       morvela-soak --drag-memory STEPS [--tolerance-mb MB]\n");
            return 2;
        }
        ++i;
    }
    if (drag_steps > 0) return drag_memory(drag_steps, tolerance_mb);
    return random_input(widgets, seed, events);
}
