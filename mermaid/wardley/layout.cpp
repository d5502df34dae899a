// A Wardley map keeps the canvas size its source asks for; the plot area is that canvas
// less the margins for the title and the axes' labels.
#include "common/text.h"
#include "wardley/model.h"

namespace mermaid::wardley {

std::unique_ptr<Layout> WardleyMap::layout(const LayoutConfig&, const Theme& theme) const {
    auto l = std::make_unique<WardleyLayout>();
    l->map = *this;
    l->font_size = theme.small_font_size;
    l->title_font_size = theme.title_font_size;
    l->w = width;
    l->h = height;
    l->left = 48;
    l->right = width - 48;
    l->top = 48;
    // Room under the axis for the stage names (one or two lines) and "Evolution".
    bool dual = false;
    for (const Stage& s : stages)
        dual = dual || s.label.find(" / ") != std::string::npos;
    l->bottom = height - (dual ? 62 : 48);
    return l;
}

} // namespace mermaid::wardley
