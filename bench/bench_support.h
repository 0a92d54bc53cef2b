// What the interaction benchmarks share: a console reporter that keeps each benchmark's time and prints, at the
// end, every step as a ratio to the baseline measured in the same run (a bare V3d_View::Redraw of the same scene),
// and counters of what one step makes the system draw.
#pragma once

#include <benchmark/benchmark.h>

#include <host/standard/framed_view.h>

#include <OpenGl_Context.hxx>
#include <OpenGl_FrameStats.hxx>
#include <OpenGl_GraphicDriver.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QList>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace morvela::bench {

// ---- Input, as the windowing system delivers it -----------------------------------------------------------------

//! A pointer motion with the given buttons held.
inline void move_with(QWidget* widget, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

//! A pointer motion with no button held.
inline void hover(QWidget* widget, QPoint pos) { move_with(widget, pos, Qt::NoButton); }

//! Lets Qt process what the last step queued (paints, exposes, posted events).
inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// ---- Frames drawn at once ---------------------------------------------------------------------------------------

//! A full redraw drawn at once, past the view's merging of requests into one frame per turn: the baseline of the
//! ratios.
inline void redraw_now(const Handle(V3d_View)& view) {
    const Handle(FramedView) framed = Handle(FramedView)::DownCast(view);
    if (framed.IsNull()) {
        view->Redraw();
    } else {
        framed->redraw_now();
    }
}

//! An immediate-layers redraw drawn at once.
inline void redraw_immediate_now(const Handle(V3d_View)& view) {
    const Handle(FramedView) framed = Handle(FramedView)::DownCast(view);
    if (framed.IsNull()) {
        view->RedrawImmediate();
    } else {
        framed->redraw_immediate_now();
    }
}

//! Keeps each benchmark's mean wall time (the median when the run has repetitions) to print the ratios to each
//! step's baseline at the end. The baseline of a step is the benchmark the resolver names for it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using BaselineOf = std::function<std::string(const std::string& benchmark_name)>;

    explicit RatioReporter(BaselineOf baseline_of, int name_width = 52)
        : baseline_of_(std::move(baseline_of)), name_width_(name_width) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool iteration = run.run_type == Run::RT_Iteration;
            const bool median = !iteration && run.aggregate_name == "median";
            if (run.error_occurred || (!iteration && !median)) {
                continue;
            }
            const std::string name = run.run_name.str();
            if (!ms_.count(name)) {
                order_.push_back(name);
            }
            if (median) {
                ms_[name] = run.GetAdjustedRealTime();
                from_median_[name] = true;
            } else if (!from_median_.count(name)) {
                ms_[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    //! The kept time of a benchmark in its own unit, or a negative value when it has none.
    double time_of(const std::string& name) const {
        const auto it = ms_.find(name);
        return it == ms_.end() ? -1.0 : it->second;
    }

    void PrintRatios() const {
        std::printf("\n%-*s %12s %12s\n", name_width_, "step", "ms", "x redraw");
        for (const std::string& name : order_) {
            const double ms = ms_.at(name);
            const double base = time_of(baseline_of_(name));
            if (base > 0.0) {
                std::printf("%-*s %12.4f %12.4f\n", name_width_, name.c_str(), ms, ms / base);
            } else {
                std::printf("%-*s %12.4f %12s\n", name_width_, name.c_str(), ms, "-");
            }
        }
    }

private:
    BaselineOf baseline_of_;
    int name_width_;
    std::vector<std::string> order_;
    std::map<std::string, double> ms_;
    std::map<std::string, bool> from_median_;
};

//! Frame statistics that also count the frames OCC draws on the view's GL context: full redraws (every layer) and
//! immediate-only redraws (the kept main scene plus the immediate layers).
class FrameCounter : public OpenGl_FrameStats {
public:
    void FrameStart(const Handle(Graphic3d_CView)& view, bool immediate_only) override {
        ++(immediate_only ? immediate : full);
        OpenGl_FrameStats::FrameStart(view, immediate_only);
    }
    std::size_t full = 0;
    std::size_t immediate = 0;
};

//! The frame counter of the view's GL context, installed on first use; null when the view has no GL context yet.
inline Handle(FrameCounter) frame_counter_of(const Handle(V3d_View)& view) {
    if (view.IsNull() || view->Viewer().IsNull()) {
        return {};
    }
    const Handle(OpenGl_GraphicDriver) driver = Handle(OpenGl_GraphicDriver)::DownCast(view->Viewer()->Driver());
    if (driver.IsNull()) {
        return {};
    }
    const Handle(OpenGl_Context)& context = driver->GetSharedContext();
    if (context.IsNull()) {
        return {};
    }
    Handle(FrameCounter) counter = Handle(FrameCounter)::DownCast(context->FrameStats());
    if (counter.IsNull()) {
        counter = new FrameCounter();
        context->SetFrameStats(counter);
    }
    return counter;
}

//! Counts, while alive, what one step makes the system draw, and reports it per step as counters:
//!  full_frames / immediate_frames  OCC frames on the view's GL context (a full V3d_View::Redraw, or a redraw of the
//!                                  immediate layers only), whoever asked for them;
//!  view_paints / view_exposes      paint events of the view widget (each one a full redraw by the widget) and
//!                                  expose events of its window;
//!  overlay_paints                  paint events of the widget's floating overlay windows.
class StepCounters : public QObject {
public:
    StepCounters(QWidget* view_widget, const Handle(V3d_View)& view, QList<QWidget*> overlays)
        : view_widget_(view_widget),
          window_(view_widget->windowHandle()),
          overlays_(std::move(overlays)),
          frames_(frame_counter_of(view)) {
        view_widget_->installEventFilter(this);
        if (window_) window_->installEventFilter(this);
        for (QWidget* overlay : overlays_) overlay->installEventFilter(this);
        if (!frames_.IsNull()) {
            full_at_start_ = frames_->full;
            immediate_at_start_ = frames_->immediate;
        }
    }
    ~StepCounters() override {
        view_widget_->removeEventFilter(this);
        if (window_) window_->removeEventFilter(this);
        for (QWidget* overlay : overlays_) overlay->removeEventFilter(this);
    }
    StepCounters(const StepCounters&) = delete;
    StepCounters& operator=(const StepCounters&) = delete;

    void report(benchmark::State& state) const {
        const double steps = double(std::max<benchmark::IterationCount>(1, state.iterations()));
        if (!frames_.IsNull()) {
            state.counters["full_frames"] = double(frames_->full - full_at_start_) / steps;
            state.counters["immediate_frames"] = double(frames_->immediate - immediate_at_start_) / steps;
        }
        state.counters["view_paints"] = view_paints_ / steps;
        state.counters["view_exposes"] = view_exposes_ / steps;
        state.counters["overlay_paints"] = overlay_paints_ / steps;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched == window_) {
            ++view_exposes_;
        } else if (event->type() == QEvent::Paint) {
            if (watched == view_widget_) {
                ++view_paints_;
            } else {
                ++overlay_paints_;
            }
        }
        return false;
    }

private:
    QWidget* view_widget_;
    QWindow* window_;
    QList<QWidget*> overlays_;
    Handle(FrameCounter) frames_;
    std::size_t full_at_start_ = 0;
    std::size_t immediate_at_start_ = 0;
    int view_paints_ = 0;
    int view_exposes_ = 0;
    int overlay_paints_ = 0;
};

}  // namespace morvela::bench
