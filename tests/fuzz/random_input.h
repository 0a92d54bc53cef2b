// Seeded random input for the widgets: random values (ordinary, extreme and not finite), a log of the last actions
// for the failure report (written even when the process dies), and the driver loop every widget's driver shares:
// one random action, the event loop turned as real input turns it, then the widget's invariants.
#pragma once

#include <V3d_View.hxx>

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace morvela {
class Gyrell;
}

namespace morvela::fuzz {

//! p moved by (dx, dy), held at the ends of int (a pixel may already lie there).
QPoint nudged(QPoint p, int dx, int dy);

//! A seeded source of input values: mostly ordinary ones, sometimes extremes (huge, tiny, NaN, infinities).
class Randomness {
public:
    explicit Randomness(std::uint64_t seed) : engine_(seed) {}

    //! A whole number in [lo, hi].
    int integer(int lo, int hi);
    //! True with probability p.
    bool chance(double p);
    //! A double in [lo, hi).
    double ordinary(double lo, double hi);
    //! Any double: ordinary values of the scale most of the time, else one of the extremes.
    double number(double scale = 100.0);
    //! An element of a non-empty list.
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[std::size_t(integer(0, int(items.size()) - 1))];
    }
    //! A widget pixel: near one of the hot spots, anywhere inside, just outside, or at the ends of int.
    QPoint pixel(const QSize& widget, const std::vector<QPoint>& hot_spots);
    Qt::MouseButton button();
    Qt::KeyboardModifiers modifiers();
    //! A key the widgets handle (Escape, Backspace, Return, Enter, R) or another one.
    int key();

private:
    std::mt19937_64 engine_;
};

//! The last actions of the running driver, for the failure report. A crash (a sanitizer's abort, a segmentation
//! fault) prints them from its signal handler, so a failure found by dying can be replayed as well.
class ActionLog {
public:
    static constexpr int KEPT = 40;  // actions

    //! Starts a new log for a run: the header names the widget and the seed.
    static void begin(const QString& header);
    static void record(long event, const QString& action);
    static QStringList last();
    //! Installs the handlers that print the header and the last actions when the process dies.
    static void print_on_crash();
};

//! A failure found by a driver, with what is needed to replay it.
struct Failure {
    QString widget;
    std::uint64_t seed = 0;
    long event = 0;  // the number of the event after which it was found, from 0
    QString what;
    QStringList last_actions;

    //! The report printed by the test and the soak program.
    QString report() const;
};

//! The shared loop. A subclass builds its widget and defines the random actions and the invariants.
//! Shows a widget that binds its OCC view on first show, lets it shrink to nothing, and waits until the view is bound
//! and its deferred set-up has run; throws "<name> was never bound to its window" otherwise.
template <typename Widget>
void show_bound(Widget& widget, QSize size, const char* name) {
    widget.setMinimumSize(0, 0);  // resizes down to nothing
    widget.resize(size);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget) ||
        !QTest::qWaitFor([&] { return !widget._view.IsNull() && !widget._view->Window().IsNull(); })) {
        throw std::runtime_error(std::string(name) + " was never bound to its window");
    }
    QCoreApplication::processEvents();
}

class Driver {
public:
    Driver(const char* widget, std::uint64_t seed);
    virtual ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    //! Runs `events` random actions; stops at the first failure: a public call that threw, an exception caught at
    //! a widget's Qt boundary (logged by it), an invariant broken after an action, or a widget that no longer works
    //! after an action that used to break it (see fault_prone()).
    //! `progress`, when given, is called with the number of events done after every `progress_every` of them.
    std::optional<Failure> run(long events, const std::function<void(long done)>& progress = {},
                               long progress_every = 10000);
    //! What the actions achieved so far, counted from the widget's signals (drags committed, picks, placements),
    //! and how many recovery probes ran.
    QString summary() const;

protected:
    //! Performs one random action through act().
    virtual void step() = 0;
    //! The first broken invariant after an action, or none.
    virtual std::optional<QString> check() = 0;

    //! Proves that the widget still works after an action marked fault_prone(): e.g. a hover and a click at a known
    //! shape still pick it. Runs after the action and its invariants; returns the failure found, or none. A driver
    //! without such a check keeps the default, which finds none.
    virtual std::optional<QString> probe() { return std::nullopt; }
    //! Whether this driver has a probe() of its own (the loop runs and counts probes only then).
    virtual bool has_probe() const { return false; }
    //! Marks the running action as one that used to leave the widget broken (a camera or selection it could not
    //! work with): the loop runs probe() after it.
    void fault_prone() { probe_due_ = true; }

    //! Records the action and runs it; an exception out of it is a failure.
    void act(const QString& description, const std::function<void()>& body);

    // Input as the window system delivers it, followed by a turn of the event loop.
    void press(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void move(QWidget* widget, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers);
    void release(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void double_click(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void wheel(QWidget* widget, QPoint at, QPoint angle_delta);
    void key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers);
    //! A touchpad gesture event (Qt::NativeGestureType) from a touchpad device at the widget position.
    void gesture(QWidget* widget, Qt::NativeGestureType type, QPointF at, double value, QPointF delta);
    //! A whole touchpad gesture at the pixel: a begin, a few zoom, pan, rotate (or other) steps with ordinary or
    //! extreme values, and mostly an end.
    void random_gesture(QWidget* widget, QPoint at);
    //! A press, a few motions and a release from `from` towards `to` with one button.
    void drag(QWidget* widget, QPoint from, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    //! One of the mouse, wheel or key actions above, at a random pixel of the widget near the hot spots.
    void random_input(QWidget* widget, const std::vector<QPoint>& hot_spots);
    //! Resizes (down to nothing), hides or shows the widget.
    void random_window_change(QWidget* widget);
    //! Counts each emission of the signal under the name, for summary().
    template <typename Sender, typename Signal>
    void count(const Sender* sender, Signal signal, const QString& name) {
        counts_.append({name, 0});
        const int index = int(counts_.size()) - 1;
        QObject::connect(sender, signal, sender, [this, index] { ++counts_[index].second; });
    }

    Randomness rng;
    const QString widget_name;
    const std::uint64_t seed;

private:
    QList<QPair<QString, long>> counts_;
    long event_ = 0;
    long probes_ = 0;
    bool probe_due_ = false;
    std::optional<QString> failure_;
    struct LogWatch;
    std::unique_ptr<LogWatch> log_watch_;
};

//! The widget drivers; each builds its widget on the standard host, shown, in a window of its own.
std::unique_ptr<Driver> make_vistora_driver(std::uint64_t seed);
std::unique_ptr<Driver> make_plenart_driver(std::uint64_t seed);
std::unique_ptr<Driver> make_gyrell_driver(std::uint64_t seed);

//! The gizmo driver's recovery probe: puts the gizmo in a known state (no drag, no typed value, no snapping, the
//! view's own pixel ratio), shows it where the camera looks in the world frame, and checks that one of its arrows,
//! found by walking out from its origin on screen, is hovered, pressed into a drag and dragged by a finite amount.
//! Returns what failed, or none.
std::optional<QString> probe_gizmo(Gyrell& gizmo, const Handle(V3d_View)& view);
//! The driver of a widget by name ("vistora", "plenart", "gyrell"), or null for another name.
std::unique_ptr<Driver> make_driver(const QString& widget, std::uint64_t seed);

}  // namespace morvela::fuzz
