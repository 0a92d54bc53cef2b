// The random values, the action log with its crash report, and the driver loop shared by the widget drivers.
#include "random_input.h"

#include "input_cases.h"

#include <Standard_Failure.hxx>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <unistd.h>

// Present in the sanitizer runtimes only; weak, so that the release build links without them.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace morvela::fuzz {

// ---- Randomness ---------------------------------------------------------------------------------------------------

namespace {

// NaN and INF are constexpr so that they can sit in the EXTREMES table below.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// number() picks one of these 16 entries uniformly, so each one comes up with probability 0.25 /
// 16 = 1/64. Signed zero, NaN and both infinities bring non-finite arithmetic into the widgets.
const double EXTREMES[] = {0.0,   -0.0,  1e-300, -1e-300, 5e-324, 1e-10, 1e12, -1e12, 1e15, 1e300, -1e300,
                           std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), NaN, INF, -INF};
// These are the coordinates for pixel() rolls 94 to 99. Any sum with the ends of int overflows,
// which is why nudged() and drag() widen to long long or double before adding.
const int EXTREME_PIXELS[] = {INT_MIN, INT_MAX, -1, 1 << 24, -(1 << 24), 1 << 30};
// key() picks one of these 15 entries uniformly.
const int KEYS[] = {Qt::Key_Escape, Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Enter, Qt::Key_R,
                    Qt::Key_Delete, Qt::Key_Space,     Qt::Key_A,      Qt::Key_Z,     Qt::Key_Tab,
                    Qt::Key_1,      Qt::Key_7,         Qt::Key_0,      Qt::Key_Period, Qt::Key_Minus};

}  // namespace

// nudged() adds in long long so that a coordinate already at the end of int does not wrap, then
// clamps back into int. For example, x = INT_MAX with dx = 3 stays INT_MAX, and x = 10 with dx =
// -3 gives 7.
QPoint nudged(QPoint p, int dx, int dy) {
    const auto held = [](long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    return QPoint(held(static_cast<long long>(p.x()) + dx), held(static_cast<long long>(p.y()) + dy));
}

// The distribution is built per call and includes both ends; the standard requires lo <= hi.
int Randomness::integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }

// The draw lies in [0, 1), so chance(0) is never true and chance(1) is always true.
bool Randomness::chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_) < p; }

// The bounds follow std::uniform_real_distribution: lo is included and hi is not.
double Randomness::ordinary(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }

// Three times in four the value is ordinary in [-scale, scale). Otherwise it is an EXTREMES entry,
// whatever the scale is.
double Randomness::number(double scale) {
    if (chance(0.75)) return ordinary(-scale, scale);
    return EXTREMES[integer(0, int(std::size(EXTREMES)) - 1)];
}

// The split on roll is 0–49 near a hot spot, 50–81 inside the widget, 82–93 in a 60-pixel margin
// and 94–99 at extremes. With no hot spots, rolls below 50 fall through, so 82% of pixels land
// inside.
QPoint Randomness::pixel(const QSize& widget, const std::vector<QPoint>& hot_spots) {
    // A widget resized to 0 x 0 would otherwise make integer(0, -1) an invalid range.
    const int w = std::max(widget.width(), 1);
    const int h = std::max(widget.height(), 1);
    const int roll = integer(0, 99);
    if (roll < 50 && !hot_spots.empty()) {
        const QPoint& hot = pick(hot_spots);
        // Half the time the pixel lands within 3 pixels of the hot spot (near misses), half the
        // time within 25.
        const int reach = chance(0.5) ? 3 : 25;
        // nudged() is used because a hot spot may itself lie at the end of int.
        return nudged(hot, integer(-reach, reach), integer(-reach, reach));
    }
    if (roll < 82) return QPoint(integer(0, w - 1), integer(0, h - 1));
    // Both ends are inclusive, so for a width of 100 x runs from -60 to 160.
    if (roll < 94) return QPoint(integer(-60, w + 60), integer(-60, h + 60));
    const auto extreme = [&] { return EXTREME_PIXELS[integer(0, int(std::size(EXTREME_PIXELS)) - 1)]; };
    // y is always extreme; half the time x stays inside, so an extreme y is also tried with an
    // in-range x.
    return QPoint(chance(0.5) ? extreme() : integer(0, w - 1), extreme());
}

// The split is 60% left, 20% right and 20% middle.
Qt::MouseButton Randomness::button() {
    const int roll = integer(0, 9);
    return roll < 6 ? Qt::LeftButton : roll < 8 ? Qt::RightButton : Qt::MiddleButton;
}

// Six rolls in ten give no modifier and three give one. Roll 9 ORs in a second draw, which may
// repeat the first and so leave a single modifier.
Qt::KeyboardModifiers Randomness::modifiers() {
    const int roll = integer(0, 9);
    if (roll < 6) return Qt::NoModifier;
    const Qt::KeyboardModifier modifiers[] = {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier};
    Qt::KeyboardModifiers result = modifiers[integer(0, 2)];
    if (roll == 9) result |= modifiers[integer(0, 2)];
    return result;
}

int Randomness::key() { return KEYS[integer(0, int(std::size(KEYS)) - 1)]; }

// ---- Action log ---------------------------------------------------------------------------------------------------

namespace {

// snprintf truncates every line and the header to 239 characters plus the terminating null.
constexpr int LINE_CHARS = 240;

// Plain storage, so that the crash handler can write it without allocating.
struct CrashText {
    // The header names the widget and seed; the crash printers write it before the lines.
    char header[LINE_CHARS] = {};
    // This is a ring of KEPT lines. Slot count % KEPT holds the next line to write.
    std::array<std::array<char, LINE_CHARS>, ActionLog::KEPT> lines{};
    // This counts every line recorded since begin() and is never wrapped; the ring index is
    // derived from it.
    long count = 0;
};
// There is one static instance, so the signal handlers can reach it without arguments. It is
// shared by every Driver, and begin() resets it per run.
CrashText crash_text;

// This uses write(2) straight to stderr, with no stdio buffering, so it also works inside a signal
// handler. A short or failed write is dropped.
void write_text(const char* text) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// When more than KEPT lines exist, printing starts at count - KEPT. For example, with count = 45
// and KEPT = 40, i runs 5..44, reading slots 5..39 and then 0..4, oldest first.
void write_last_actions() {
    write_text(crash_text.header);
    write_text("\n=== last actions, oldest first:\n");
    const long first = std::max(0L, crash_text.count - ActionLog::KEPT);
    for (long i = first; i < crash_text.count; ++i) {
        write_text("  ");
        // Every slot is null-terminated, either by the zero initialisation or by snprintf.
        write_text(crash_text.lines[std::size_t(i % ActionLog::KEPT)].data());
        write_text("\n");
    }
}

// After printing, the default disposition is restored and the signal is raised again. The process
// therefore still dies with the same signal, and its exit status or core dump is kept.
void on_crash(int signal_number) {
    write_text("\n=== random input: the process died (signal ");
    char number[16];
    std::snprintf(number, sizeof(number), "%d", signal_number);
    write_text(number);
    write_text(") during ");
    write_last_actions();
    // Without this reset, raise() would re-enter this handler.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// This only prints; the sanitizer goes on to end the process itself.
void on_sanitizer_death() {
    write_text("\n=== random input: a sanitizer stopped the process during ");
    write_last_actions();
}

}  // namespace

// Resetting count limits last() and the crash print to this run's actions. Older text stays in the
// slots but lies outside the window.
void ActionLog::begin(const QString& header) {
    std::snprintf(crash_text.header, LINE_CHARS, "%s", qUtf8Printable(header));
    crash_text.count = 0;
}

// Once KEPT lines are stored, each new line overwrites the oldest slot. A line reads, for example,
// "#12 hover (3, 4)".
void ActionLog::record(long event, const QString& action) {
    auto& line = crash_text.lines[std::size_t(crash_text.count % KEPT)];
    std::snprintf(line.data(), LINE_CHARS, "#%ld %s", event, qUtf8Printable(action));
    ++crash_text.count;
}

// This walks the ring in the same order as write_last_actions(), but copies the lines into
// QStrings for Failure.
QStringList ActionLog::last() {
    QStringList result;
    const long first = std::max(0L, crash_text.count - KEPT);
    for (long i = first; i < crash_text.count; ++i) {
        result << QString::fromUtf8(crash_text.lines[std::size_t(i % KEPT)].data());
    }
    return result;
}

void ActionLog::print_on_crash() {
    // std::signal replaces whatever handler these five signals had before.
    for (int signal_number : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(signal_number, on_crash);
    // A sanitizer that halts resets the handlers before it aborts: it is asked to call back first.
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(on_sanitizer_death);
}

// The replay line asks for event + 1 events because event counts from 0. A failure at event 41
// gives --events 42, which runs up to and including that event.
QString Failure::report() const {
    QString text = QStringLiteral("%1 random input failed at event %2 (seed %3): %4\n")
                       .arg(widget)
                       .arg(event)
                       .arg(seed)
                       .arg(what);
    text += QStringLiteral("replay: scripts/soak.sh --widget %1 --seed %2 --events %3\n")
                .arg(widget)
                .arg(seed)
                .arg(event + 1);
    text += QStringLiteral("last actions, oldest first:\n");
    // Each action is indented by two spaces under the heading.
    for (const QString& action : last_actions) text += QStringLiteral("  ") + action + QLatin1Char('\n');
    return text;
}

// ---- Log watch ----------------------------------------------------------------------------------------------------

// Every Qt entry point of the widgets runs inside guarded(), which logs an escaped exception as a warning
// "<Class>::<entry point>: <type>: <text>" in the widget's category: such a message is an exception that a call
// threw. Error-level messages of the widgets are failures as well. Other messages of the widgets (a gizmo frame
// that cannot be drawn) are expected under random input and kept quiet.
struct Driver::LogWatch {
    // A QtMessageHandler is a plain function pointer with no context, so the running driver is
    // reached through the static current.
    explicit LogWatch(Driver& driver) : previous(qInstallMessageHandler(&LogWatch::handle)) { current = &driver; }
    // Destruction restores the handler that was installed before and clears current, so later
    // messages are no longer judged.
    ~LogWatch() {
        qInstallMessageHandler(previous);
        current = nullptr;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Only categories starting with "morvela." are judged. Every other message is passed to
        // the previous handler, or dropped if there was none.
        const bool ours = context.category && std::strncmp(context.category, "morvela.", 8) == 0;
        if (!ours) {
            if (current && current->log_watch_->previous) current->log_watch_->previous(type, context, text);
            return;
        }
        // A warning counts as an escaped exception only when its text starts with one of these
        // class prefixes. Other warnings in these categories are neither failures nor forwarded.
        const bool escaped = type == QtWarningMsg &&
                             (text.startsWith(QLatin1String("Vistora::")) || text.startsWith(QLatin1String("Plenart::")) ||
                              text.startsWith(QLatin1String("SketchOverlayWidget::")) ||
                              text.startsWith(QLatin1String("Gyrell::")));
        // Only the first failure is kept. Later messages in the same run do not overwrite it, so
        // the report names the earliest cause.
        if ((escaped || type == QtCriticalMsg || type == QtFatalMsg) && current && !current->failure_) {
            current->failure_ = QStringLiteral("logged by %1: %2").arg(QString::fromLatin1(context.category), text);
        }
    }

    // This points to the driver whose run() is active, and is null outside a run.
    static Driver* current;
    // This handler receives every message outside the widget categories and is reinstalled by the
    // destructor.
    QtMessageHandler previous;
};

// The out-of-class definition of the static pointer is needed because it is not inline.
Driver* Driver::LogWatch::current = nullptr;

// ---- Driver -------------------------------------------------------------------------------------------------------

Driver::Driver(const char* widget, std::uint64_t seed)
    : rng(seed), widget_name(QString::fromLatin1(widget)), seed(seed) {}

// The destructor is defined here, where LogWatch is complete, because std::unique_ptr<LogWatch>
// cannot be destroyed where the type is only declared.
Driver::~Driver() = default;

std::optional<Failure> Driver::run(long events, const std::function<void(long done)>& progress, long progress_every) {
    // The ring is reset per run, so the report and the crash print show only this run.
    ActionLog::begin(QStringLiteral("%1, seed %2").arg(widget_name).arg(seed));
    // The message handler is swapped in only for the run and restored at the reset below.
    log_watch_ = std::make_unique<LogWatch>(*this);
    // Clearing failure_ keeps a failure left from an earlier run from ending this one at event 0.
    failure_.reset();
    std::optional<Failure> result;
    for (event_ = 0; event_ < events && !result; ++event_) {
        // The flag is cleared per event, so only the action of this event can ask for a probe.
        probe_due_ = false;
        step();
        // Posted events and due timers from the action run before the invariants are checked, as
        // they would with real input.
        QCoreApplication::processEvents();
        // check() runs only when the action itself did not fail, so the first cause wins.
        if (!failure_) failure_ = check();
        if (!failure_ && probe_due_ && has_probe()) {
            ++probes_;
            // The probe is recorded like any action, so a crash during it shows in the last
            // actions.
            ActionLog::record(event_, QStringLiteral("recovery probe: a hover and a click at a known shape"));
            try {
                // These handlers mirror act(): an OCCT exception reports its dynamic type name, a
                // std::exception its what().
                if (std::optional<QString> broken = probe()) failure_ = QStringLiteral("after a fault-prone action: %1").arg(*broken);
            } catch (const Standard_Failure& failure) {
                failure_ = QStringLiteral("the recovery probe threw %1: %2")
                               .arg(QString::fromLatin1(failure.DynamicType()->Name()),
                                    QString::fromUtf8(failure.GetMessageString()));
            } catch (const std::exception& exception) {
                failure_ = QStringLiteral("the recovery probe threw: %1").arg(QString::fromUtf8(exception.what()));
            } catch (...) {
                failure_ = QStringLiteral("the recovery probe threw an unknown exception");
            }
            // This delivers whatever the probe posted before the next event begins.
            QCoreApplication::processEvents();
        }
        // The last actions are copied now, while the ring still ends at the failing event.
        if (failure_) result = Failure{widget_name, seed, event_, *failure_, ActionLog::last()};
        // The callback never runs on the failing event. With progress_every = 10000 it runs after
        // the event at index 9999, reporting done = 10000.
        if (!result && progress && progress_every > 0 && (event_ + 1) % progress_every == 0) progress(event_ + 1);
    }
    // The handler is restored even on failure, before the result is returned.
    log_watch_.reset();
    return result;
}

// The parts follow the order of the count() registrations, for example "12 drags, 3 picks, 5
// recovery probes". The result is empty if nothing was counted and no probe ran.
QString Driver::summary() const {
    QStringList parts;
    for (const auto& [name, n] : counts_) parts << QStringLiteral("%1 %2").arg(n).arg(name);
    if (probes_ > 0) parts << QStringLiteral("%1 recovery probes").arg(probes_);
    return parts.join(QStringLiteral(", "));
}

// The action is recorded before body runs, so a crash inside it still appears in the crash print.
void Driver::act(const QString& description, const std::function<void()>& body) {
    ActionLog::record(event_, description);
    try {
        body();
    } catch (const Standard_Failure& failure) {
        // Standard_Failure is caught first so that the report names the OCCT exception class
        // through DynamicType().
        failure_ = QStringLiteral("\"%1\" threw %2: %3")
                       .arg(description, QString::fromLatin1(failure.DynamicType()->Name()),
                            QString::fromUtf8(failure.GetMessageString()));
    } catch (const std::exception& exception) {
        failure_ = QStringLiteral("\"%1\" threw: %2").arg(description, QString::fromUtf8(exception.what()));
    } catch (...) {
        failure_ = QStringLiteral("\"%1\" threw an unknown exception").arg(description);
    }
}

namespace {

void send_mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
                Qt::KeyboardModifiers modifiers) {
    // The global position is the local one: mapping a pixel at the end of int to the screen would overflow in Qt.
    QMouseEvent event(type, QPointF{at}, QPointF{at}, button, held, modifiers);
    // sendEvent delivers the event synchronously; the following processEvents runs what the
    // handler posted.
    QApplication::sendEvent(widget, &event);
    QCoreApplication::processEvents();
}

//! A pixel beyond the widget by more than the widget's own size.
bool far_outside(const QWidget* widget, QPoint p) {
    // The near rectangle spans x in [-w, 2w] and y in [-h, 2h], since QRect includes x + width -
    // 1. With width 100, x = 200 is near and 201 is far. A 0 x 0 widget leaves only (0, 0) near.
    const QSize size = widget->size();
    const QRect near(-size.width(), -size.height(), 3 * size.width() + 1, 3 * size.height() + 1);
    return !near.contains(p);
}

// A point is formatted as "(x, y)", as in "hover (3, 4)".
QString text_of(QPoint p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); }

// Any button other than left or right reads "middle". Modifiers follow in the fixed order ctrl,
// shift, alt, for example "right+ctrl+alt".
QString text_of(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    QString text = button == Qt::LeftButton ? QStringLiteral("left") : button == Qt::RightButton ? QStringLiteral("right")
                                                                                                : QStringLiteral("middle");
    if (modifiers & Qt::ControlModifier) text += QStringLiteral("+ctrl");
    if (modifiers & Qt::ShiftModifier) text += QStringLiteral("+shift");
    if (modifiers & Qt::AltModifier) text += QStringLiteral("+alt");
    return text;
}

}  // namespace

void Driver::press(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // While the press is delivered, the pressed button is the only one held.
    send_mouse(widget, QEvent::MouseButtonPress, at, button, button, modifiers);
}

void Driver::move(QWidget* widget, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) {
    // A motion carries no button of its own; held says which buttons are down.
    send_mouse(widget, QEvent::MouseMove, at, Qt::NoButton, held, modifiers);
}

void Driver::release(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // No buttons remain held after a release.
    send_mouse(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
}

// This is the sequence Qt delivers for a double click: press, release, double-click, release.
void Driver::double_click(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    press(widget, at, button, modifiers);
    release(widget, at, button, modifiers);
    send_mouse(widget, QEvent::MouseButtonDblClick, at, button, button, modifiers);
    release(widget, at, button, modifiers);
}

void Driver::wheel(QWidget* widget, QPoint at, QPoint angle_delta) {
    // There is no pixel delta and no modifier, only the angle delta, and the direction is not
    // inverted.
    QWheelEvent event(QPointF{at}, QPointF{at}, QPoint(), angle_delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    QCoreApplication::processEvents();
}

void Driver::key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    // The press and release carry no text, only the key code and modifiers.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &event);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &up);
    QCoreApplication::processEvents();
}

void Driver::drag(QWidget* widget, QPoint from, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    press(widget, from, button, modifiers);
    // With steps = 4 from (0, 0) to (100, 0), the motions pass x = 25, 50, 75 and 100, each with
    // jitter, and the release lands exactly on to.
    const int steps = rng.integer(1, 6);
    for (int i = 1; i <= steps; ++i) {
        // Straight towards the target, with a pixel or two of hand jitter; in doubles, the ends may be extreme.
        const double t = double(i) / steps;
        // Jitter is drawn before the position. Any change to the order of rng calls changes what a
        // recorded seed replays.
        const QPoint jitter(rng.integer(-2, 2), rng.integer(-2, 2));
        // The interpolation runs in doubles: from INT_MIN to INT_MAX the difference is about
        // 4.3e9, which is out of int range.
        const double x = from.x() + (double(to.x()) - from.x()) * t;
        const double y = from.y() + (double(to.y()) - from.y()) * t;
        // The clamp keeps the conversion back to int defined whatever from and to are.
        const QPoint at(int(std::clamp(x, double(INT_MIN) + 2, double(INT_MAX) - 2)),
                        int(std::clamp(y, double(INT_MIN) + 2, double(INT_MAX) - 2)));
        move(widget, nudged(at, jitter.x(), jitter.y()), button, modifiers);
    }
    release(widget, to, button, modifiers);
}

// The pixel, button, modifiers and roll are drawn on every call, even when the chosen action uses
// none of them, so the draw order stays the same.
void Driver::random_input(QWidget* widget, const std::vector<QPoint>& hot_spots) {
    const QSize size = widget->size();
    const QPoint at = rng.pixel(size, hot_spots);
    const Qt::MouseButton button = rng.button();
    const Qt::KeyboardModifiers modifiers = rng.modifiers();
    // The split is hover 25%, drag 25%, click 15%, press 4%, release 4%, move holding 3%,
    // double-click 7%, wheel 5%, gesture 5% and key 7%.
    const int roll = rng.integer(0, 99);
    if (roll < 25) {
        act(QStringLiteral("hover %1").arg(text_of(at)), [&] { move(widget, at, Qt::NoButton, modifiers); });
    } else if (roll < 50) {
        // Four times in five the end point is within 90 pixels of at; otherwise it is a fresh
        // pixel drawn with no hot spots.
        const QPoint to = rng.chance(0.8) ? nudged(at, rng.integer(-90, 90), rng.integer(-90, 90)) : rng.pixel(size, {});
        // An orbit or a pan from or to a pixel far outside the view used to leave a camera no pick could work with.
        if (button != Qt::LeftButton && (far_outside(widget, at) || far_outside(widget, to))) fault_prone();
        act(QStringLiteral("drag %1 %2 -> %3").arg(text_of(button, modifiers), text_of(at), text_of(to)),
            [&] { drag(widget, at, to, button, modifiers); });
    } else if (roll < 65) {
        act(QStringLiteral("click %1 %2").arg(text_of(button, modifiers), text_of(at)), [&] {
            press(widget, at, button, modifiers);
            release(widget, at, button, modifiers);
        });
    } else if (roll < 69) {
        act(QStringLiteral("press %1 %2").arg(text_of(button, modifiers), text_of(at)),
            [&] { press(widget, at, button, modifiers); });
    } else if (roll < 73) {
        act(QStringLiteral("release %1 %2").arg(text_of(button, modifiers), text_of(at)),
            [&] { release(widget, at, button, modifiers); });
    } else if (roll < 76) {
        act(QStringLiteral("move holding %1 %2").arg(text_of(button, modifiers), text_of(at)),
            [&] { move(widget, at, button, modifiers); });
    } else if (roll < 83) {
        act(QStringLiteral("double-click %1 %2").arg(text_of(button, modifiers), text_of(at)),
            [&] { double_click(widget, at, button, modifiers); });
    } else if (roll < 88) {
        // Notches, a high-resolution wheel's small steps, sideways swipes, no delta, and deltas of any size.
        const QPoint delta = rng.chance(0.75) ? rng.pick<QPoint>({{0, 120}, {0, -120}, {0, 15}, {0, -15}, {0, 60}, {0, -8},
                                                                  {120, 0}, {-45, 0}, {0, 0}, {0, -480}, {30, 90}})
                                              : QPoint(rng.chance(0.3) ? rng.integer(-100000, 100000) : 0,
                                                       rng.chance(0.2) ? rng.pick<int>({INT_MAX, INT_MIN + 1})
                                                                       : rng.integer(-100000, 100000));
        // A stock notch of -480 is not fault-prone, but a drawn INT_MIN + 1 is. Using INT_MIN + 1
        // as the lowest value keeps std::abs here defined.
        if (far_outside(widget, at) || std::abs(delta.y()) > 480) fault_prone();
        // The delta is printed like a point, for example "wheel (0, 120) at (5, 7)".
        act(QStringLiteral("wheel %1 at %2").arg(text_of(delta), text_of(at)), [&] { wheel(widget, at, delta); });
    } else if (roll < 93) {
        // random_gesture() records its action itself through act().
        random_gesture(widget, at);
    } else {
        const int k = rng.key();
        // text_of() with the left button gives, for example, "left+ctrl"; mid(4) drops "left", so
        // the line reads "key Esc+ctrl".
        act(QStringLiteral("key %1%2").arg(QKeySequence(k).toString(), text_of(Qt::LeftButton, modifiers).mid(4)),
            [&] { key(widget, k, modifiers); });
    }
}

void Driver::gesture(QWidget* widget, Qt::NativeGestureType type, QPointF at, double value, QPointF delta) {
    // The global position is the local one, as for the mouse: a far pixel mapped to the screen would overflow.
    QNativeGestureEvent event(type, testing::touchpad(), 2, at, at, at, value, delta);
    QApplication::sendEvent(widget, &event);
    QCoreApplication::processEvents();
}

void Driver::random_gesture(QWidget* widget, QPoint at) {
    const Qt::NativeGestureType type =
        rng.pick<Qt::NativeGestureType>({Qt::ZoomNativeGesture, Qt::PanNativeGesture, Qt::RotateNativeGesture,
                                         Qt::SmartZoomNativeGesture, Qt::SwipeNativeGesture});
    const char* name = type == Qt::ZoomNativeGesture     ? "zoom"
                       : type == Qt::PanNativeGesture    ? "pan"
                       : type == Qt::RotateNativeGesture ? "rotate"
                       : type == Qt::SmartZoomNativeGesture ? "smart zoom"
                                                            : "swipe";
    // A pinch gives fractions of the size (-1 shrinks to nothing), a turn degrees, a pan pixels; sometimes extreme.
    const double scale = type == Qt::ZoomNativeGesture ? 0.2 : type == Qt::RotateNativeGesture ? 30.0 : 1.0;
    // Each gesture has 1 to 6 update steps, all drawn before anything is sent so the description
    // can list them.
    const int steps = rng.integer(1, 6);
    std::vector<std::pair<double, QPointF>> moves;
    bool extreme = false;
    for (int i = 0; i < steps; ++i) {
        // Nine times in ten the value is ordinary. Otherwise number() gives another 75% chance of
        // ordinary, so extremes reach about 2.5% of steps.
        const double value = rng.chance(0.9) ? rng.ordinary(-scale, scale) : rng.number(scale);
        const QPointF delta(rng.chance(0.9) ? rng.ordinary(-40, 40) : rng.number(40.0),
                            rng.chance(0.9) ? rng.ordinary(-40, 40) : rng.number(40.0));
        // Large finite values count as extreme too: an EXTREMES value of 1e12 sets the flag, while
        // 1e-300 does not.
        extreme = extreme || !std::isfinite(value) || std::abs(value) > 1e3 || !std::isfinite(delta.x()) ||
                  !std::isfinite(delta.y()) || std::abs(delta.x()) > 1e6 || std::abs(delta.y()) > 1e6;
        moves.emplace_back(value, delta);
    }
    // Zooms and turns about far or degenerate points, and extreme values, used to break the camera.
    if (extreme || far_outside(widget, at)) fault_prone();
    const bool ended = rng.chance(0.9);  // sometimes the gesture never ends (the fingers left the pad)
    QStringList values;
    for (const auto& [value, delta] : moves) {
        // Each step is shown as "value/(dx, dy)".
        values << QStringLiteral("%1/(%2, %3)").arg(value).arg(delta.x()).arg(delta.y());
    }
    act(QStringLiteral("touchpad %1 at %2: %3%4")
            .arg(QLatin1String(name), text_of(at), values.join(QStringLiteral(" ")),
                 ended ? QString() : QStringLiteral(" (no end)")),
        [&] {
            // The begin and the optional end carry a value of 0 and no delta.
            gesture(widget, Qt::BeginNativeGesture, at, 0.0, {});
            for (const auto& [value, delta] : moves) gesture(widget, type, at, value, delta);
            if (ended) gesture(widget, Qt::EndNativeGesture, at, 0.0, {});
        });
}

void Driver::random_window_change(QWidget* widget) {
    // The split is 60% resize, 20% hide and 20% show.
    const int roll = rng.integer(0, 9);
    if (roll < 6) {
        // Three resizes in ten use degenerate sizes with widths 0–2 and heights 0, 1 or 3,
        // including 0 x 0. The rest use 1–900 x 1–700.
        const QSize size = rng.chance(0.3) ? QSize(rng.pick<int>({0, 1, 2}), rng.pick<int>({0, 1, 3}))
                                           : QSize(rng.integer(1, 900), rng.integer(1, 700));
        act(QStringLiteral("resize to %1 x %2").arg(size.width()).arg(size.height()), [&] { widget->resize(size); });
    } else if (roll < 8) {
        act(QStringLiteral("hide the window"), [&] { widget->hide(); });
    } else {
        act(QStringLiteral("show the window"), [&] { widget->show(); });
    }
}

// The names are matched exactly and case-sensitively; any other name yields null.
std::unique_ptr<Driver> make_driver(const QString& widget, std::uint64_t seed) {
    if (widget == QLatin1String("vistora")) return make_vistora_driver(seed);
    if (widget == QLatin1String("plenart")) return make_plenart_driver(seed);
    if (widget == QLatin1String("gyrell")) return make_gyrell_driver(seed);
    return nullptr;
}

}  // namespace morvela::fuzz
