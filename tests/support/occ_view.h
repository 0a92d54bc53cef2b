// A real OCC view bound to a shown native Qt window, for tests that pick, project and read pixels.
#pragma once

#include <AIS_InteractiveContext.hxx>
#include <Aspect_DisplayConnection.hxx>
#include <OpenGl_GraphicDriver.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>
#include <gp_Pnt.hxx>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <memory>

namespace morvela::testing {

//! What the screen shows of the widget's window, with the view's pending frame drawn and delivered first (OCC
//! draws over a display connection of its own, so its last frame may not have reached the X server yet).
QImage grab_screen(QWidget* widget, const Handle(V3d_View)& view);

//! A native widget of the given size whose window is bound to its own V3d_View.
class OccView : public QWidget {
public:
    explicit OccView(int width = 640, int height = 480);
    ~OccView() override;

    QPaintEngine* paintEngine() const override { return nullptr; }

    const Handle(V3d_View)& view() const { return view_; }
    const Handle(V3d_Viewer)& viewer() const { return viewer_; }
    const Handle(AIS_InteractiveContext)& context() const { return context_; }

    //! The pixel the world point projects to.
    QPoint project(const gp_Pnt& point) const;
    //! Redraws and reads the colour of one pixel back from the view.
    QColor pixel(int x, int y) const;

protected:
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent*) override;

private:
    Handle(Aspect_DisplayConnection) display_;
    Handle(OpenGl_GraphicDriver) driver_;
    Handle(V3d_Viewer) viewer_;
    Handle(V3d_View) view_;
    Handle(AIS_InteractiveContext) context_;
};

}  // namespace morvela::testing
