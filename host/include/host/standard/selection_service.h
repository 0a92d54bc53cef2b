// The standard selection service: selection modes, hover, picking and priorities on one context.
#pragma once

#include <host/services.h>

#include <Quantity_Color.hxx>

#include <QPair>

#include <memory>
#include <vector>
#include <unordered_map>

namespace morvela {

//! The standard selection service on an OCC context: activation by mode, highlight colours, picking.
class StandardSelectionService : public SelectionService {
public:
    //! Works on the context (not owned).
    explicit StandardSelectionService(const Handle(AIS_InteractiveContext)& context);
    ~StandardSelectionService() override;
    //! Works on the context (not owned).
    StandardSelectionService(const StandardSelectionService&) = delete;
    StandardSelectionService& operator=(const StandardSelectionService&) = delete;

    //! Setting a new mode activates it on every displayed object at once. Setting the mode in use again (as a
    //! viewer does after each new shape) marks the activation pass for the end of the event-loop turn, so that a
    //! burst of new shapes costs one pass; every operation of this service that picks runs a pending pass first.
    //!
    //! Shapes (AIS_Shape and instances of shared shape presentations) are activated lazily: the pass only notes
    //! them, and a pick activates those whose bounding box lies under the pixel before it detects. A product of
    //! many parts thus appears without computing the selection data of every part, and each part computes it once,
    //! when a pick first comes near it.

    void configure_selection_colors() override;
    void set_mode(SelectionMode mode) override;
    SelectionMode get_mode() const override;
    void set_enabled(bool enabled) override;
    bool is_enabled() const override;
    void clear() override;
    void move_to(int x, int y, const Handle(V3d_View)& view, bool redraw = true) override;
    std::optional<QString> get_hovered_shape_id(const ViewService& view_service) const override;
    void select(int x, int y, const Handle(V3d_View)& view, bool replace = true) override;
    void prepare_pick(int x, int y, const Handle(V3d_View)& view) override;
    QList<Handle(AIS_InteractiveObject)> get_selected_shapes() const override;
    QList<TopoDS_Shape> get_selected_subshapes() const override;
    void set_shape_selection_priority(const Handle(AIS_InteractiveObject)& object, int priority) override;
    void exclude_from_selection(const Handle(AIS_InteractiveObject)& object) override;
    void remove_excluded(const Handle(AIS_InteractiveObject)& object) override;
    void clear_excluded() override;

    //! Colours used by configure_selection_colors.
    void set_highlight_colors(const Rgb& selected, const Rgb& hovered);
    //!@{
    //! The highlight colours until set_highlight_colors changes them: a magenta selection and a violet hover.
    static constexpr Rgb DEFAULT_SELECTED_COLOR{0.92, 0.16, 0.60};
    static constexpr Rgb DEFAULT_HOVER_COLOR{0.55, 0.40, 1.0};
    //!@}

    //! The standard selection service picking on the context (the last one made for it), or null. A standard view
    //! service on the same context displays shapes without selection data and hands them over with note_displayed.
    static StandardSelectionService* for_context(const AIS_InteractiveContext* context);
    //! Takes a newly displayed shape: a pick near it activates it in the current mode.
    void note_displayed(const Handle(AIS_InteractiveObject)& object);
    //! Lets go of the noted shapes that are no longer displayed (so that erased shapes are freed).
    void forget_undisplayed();

private:
    bool is_excluded(const Handle(AIS_InteractiveObject)& object) const;
    std::optional<int> priority_of(const Handle(AIS_InteractiveObject)& object) const;
    //! Sets the priority on every owner of the object's computed selections.
    void apply_priority(const Handle(AIS_InteractiveObject)& object, int priority) const;
    //! Drops the priorities of objects the context no longer knows.
    void forget_removed_priorities();
    //! Activates the mode on every displayed object that may be picked, deactivates the others.
    void activation_pass();
    //! Runs a pending activation pass now.
    void settle_activation() const;
    //! Activates the lazily noted objects whose bounding box may lie under the pixel.
    void activate_under(int x, int y, const Handle(V3d_View)& view);
    //! Activates the current mode on the object and gives its new owners the object's priority.
    void activate(const Handle(AIS_InteractiveObject)& object);

    //! Objects identified by address; the entry holds the handle, which keeps the address valid.
    template <typename T>
    using ByObject = std::unordered_map<const Standard_Transient*, std::pair<Handle(AIS_InteractiveObject), T>>;

    Handle(AIS_InteractiveContext) context_;
    SelectionMode mode_ = SelectionMode::VOLUME;
    bool enabled_ = true;
    QList<Handle(AIS_InteractiveObject)> excluded_;
    // Re-applied whenever activation computes new owners for the object.
    ByObject<int> priorities_;
    mutable bool activation_pending_ = false;
    // Displayed objects the last pass left for a pick to activate.
    std::vector<Handle(AIS_InteractiveObject)> lazy_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // a posted pass finds out whether we still exist
    // Apart from the gizmo's orange, teal and grey (and their yellow, cyan and white hover): a gizmo on a selected
    // or hovered part stays readable.
    Rgb selected_color_{DEFAULT_SELECTED_COLOR};
    Rgb hover_color_{DEFAULT_HOVER_COLOR};
};

}  // namespace morvela
