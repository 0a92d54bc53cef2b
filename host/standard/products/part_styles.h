// The colours a file gives to sub-shapes of its parts (faces coloured on their own), kept by part geometry for the
// presentations the view service builds of the part.
#pragma once

#include <host/standard/file_import.h>

#include <TopoDS_Shape.hxx>
#include <TopoDS_TShape.hxx>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace morvela::standard_detail {

//! What the file says of one part geometry: the colours of its sub-shapes, and the colours its instances have in
//! the file. An instance shown in one of those colours shows the sub-shape colours over it; an instance in any other
//! colour was coloured by the host, and the host's colour covers the whole part.
struct PartStyle {
    QList<SubShapeColor> sub_shape_colors;
    //! Each file colour in use, with how many instances use the style in it.
    QList<std::pair<std::optional<Rgb>, int>> file_colors;

    //! Whether an instance shown in this colour (none: the default colour) shows the sub-shape colours.
    bool shows_sub_shape_colors(const std::optional<Rgb>& color) const {
        return std::any_of(file_colors.cbegin(), file_colors.cend(),
                           [&](const auto& in_use) { return in_use.first == color; });
    }
};

//! The part styles in use, by part geometry (TopoDS_TShape). Each instance that uses a style holds it from
//! acquire to release; a style is dropped with its last instance.
class PartStyles {
public:
    //! The styles of the process: the geometry manager writes them, the view services read them.
    static PartStyles& instance();

    //! An instance of the part geometry, in the file colour, uses the sub-shape colours. No effect without any.
    void acquire(const TopoDS_Shape& part, const QList<SubShapeColor>& sub_shape_colors,
                 const std::optional<Rgb>& file_color);
    //! The instance acquired with this file colour no longer uses the style.
    void release(const TopoDS_Shape& part, const std::optional<Rgb>& file_color);
    //! The style of the part geometry, or null; valid until the next acquire or release.
    std::shared_ptr<const PartStyle> find(const TopoDS_Shape& part) const;

private:
    struct Entry {
        Handle(TopoDS_TShape) geometry;  // keeps the key's address from being reused while the style is in use
        std::shared_ptr<PartStyle> style;
    };
    mutable std::mutex mutex_;
    std::unordered_map<const TopoDS_TShape*, Entry> styles_;
};

}  // namespace morvela::standard_detail
