// PartStyles: sub-shape colours by part geometry, held by the instances that use them.
#include "products/part_styles.h"

namespace morvela::standard_detail {

PartStyles& PartStyles::instance() {
    // A function-local static is built on its first call, and since C++11 that first construction
    // is thread-safe.
    static PartStyles styles;
    return styles;
}

void PartStyles::acquire(const TopoDS_Shape& part, const QList<SubShapeColor>& sub_shape_colors,
                         const std::optional<Rgb>& file_color) {
    if (part.IsNull() || sub_shape_colors.isEmpty()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // The key is the TShape's address. The first acquire for a part creates the entry and fixes
    // its sub-shape colours; later acquires keep those colours and only count holds.
    Entry& entry = styles_[part.TShape().get()];
    if (!entry.style) {
        entry.geometry = part.TShape();
        entry.style = std::make_shared<PartStyle>();
        entry.style->sub_shape_colors = sub_shape_colors;
    }
    // Holds are counted per file colour, so two instances in one colour share a pair with a count
    // of 2.
    for (auto& in_use : entry.style->file_colors) {
        if (in_use.first == file_color) {
            ++in_use.second;
            return;
        }
    }
    entry.style->file_colors.append({file_color, 1});
}

void PartStyles::release(const TopoDS_Shape& part, const std::optional<Rgb>& file_color) {
    if (part.IsNull()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = styles_.find(part.TShape().get());
    if (it == styles_.end()) {
        return;
    }
    auto& in_use = it->second.style->file_colors;
    for (int i = 0; i < in_use.size(); ++i) {
        // Only the pair for the given colour is decremented. When no colour is left in use, the
        // whole entry and its geometry handle go.
        if (in_use[i].first == file_color && --in_use[i].second == 0) {
            in_use.removeAt(i);
            break;
        }
    }
    if (in_use.isEmpty()) {
        styles_.erase(it);
    }
}

std::shared_ptr<const PartStyle> PartStyles::find(const TopoDS_Shape& part) const {
    if (part.IsNull()) {
        return nullptr;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = styles_.find(part.TShape().get());
    // The shared pointer is copied under the lock, so a caller's pointer keeps the style alive
    // after a later release.
    return it == styles_.end() ? nullptr : it->second.style;
}

}  // namespace morvela::standard_detail
