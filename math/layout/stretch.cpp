// Glyphs that grow: the font's larger variants first, then an assembly of parts.
#include "layout/engine.h"

#include <algorithm>
#include <cmath>

namespace math::layout {

namespace {

// More parts than this and the request is absurd; the assembly stops growing there.
constexpr int kMaxRepeats = 400;

struct Placement {
    std::vector<font::Part> parts;
    double overlap = 0;
    double length = 0;
};

// Repeats the extenders as often as needed to reach `size`, then shares out the overlap so
// the assembly is exactly as long as asked (or as short as it can be).
Placement assemble(const std::vector<font::Part>& parts, double size, double min_overlap) {
    Placement best;
    for (int n = 1; n <= kMaxRepeats; ++n) {
        std::vector<font::Part> seq;
        for (const font::Part& p : parts) {
            int times = p.extender ? n : 1;
            for (int k = 0; k < times; ++k)
                seq.push_back(p);
        }
        double sum = 0;
        for (const font::Part& p : seq)
            sum += p.full_advance;
        double joints = seq.size() > 1 ? double(seq.size() - 1) : 1;
        double longest = sum - joints * min_overlap;
        bool has_extender =
            std::any_of(parts.begin(), parts.end(), [](const font::Part& p) { return p.extender; });
        if (longest >= size || !has_extender || n == kMaxRepeats) {
            // The largest overlap each joint allows.
            double max_overlap = 1e18;
            for (size_t k = 1; k < seq.size(); ++k)
                max_overlap = std::min(max_overlap,
                                       std::min(seq[k - 1].end_connector, seq[k].start_connector));
            if (max_overlap < min_overlap) max_overlap = min_overlap;
            double overlap = std::clamp((sum - size) / joints, min_overlap, max_overlap);
            best.parts = std::move(seq);
            best.overlap = overlap;
            best.length = sum - (best.parts.size() > 1 ? joints * overlap : 0);
            return best;
        }
    }
    return best;
}

} // namespace

Box Engine::delimiter(char32_t cp, double size, Style style, uint32_t color, std::size_t pos) {
    uint32_t base = font_.glyph(cp);
    if (!base) fail(pos, "Yazı tipinde bu ayraç yok");
    double s = scale(style);
    Box box;
    bool found = false;
    // Latin Modern Math offers finer steps (1.1, 1.45, 2.1 em …) than the classic sizes
    // TeX's delimiters come in (1.2, 1.8, 2.4, 3 em). Readers know TeX's look, so the steps
    // in between are skipped when the font has the classic ones.
    std::vector<font::Variant> variants = font_.variants(base, true);
    const double em_units = font_.units_per_em();
    auto classic = [&](const font::Variant& v) {
        for (double k : {1.0, 1.2, 1.8, 2.4, 3.0})
            if (std::abs(v.advance - k * em_units) <= 0.02 * em_units) return true;
        return false;
    };
    if (std::count_if(variants.begin(), variants.end(), classic) >= 4)
        variants.erase(std::remove_if(variants.begin() + 1, variants.end(),
                                      [&](const font::Variant& v) { return !classic(v); }),
                       variants.end());
    for (const font::Variant& v : variants) {
        box = glyph_id(v.glyph, style, color);
        found = true;
        if (v.advance * s >= size) break;
    }
    if (!found) box = glyph_id(base, style, color);
    if (box.h + box.d < size) {
        std::vector<font::Part> parts = font_.assembly(base, true, nullptr);
        if (!parts.empty()) {
            Placement p = assemble(parts, size / s, font_.min_connector_overlap(true));
            Box a;
            double y = 0; // distance from the bottom, in font units at scale 1
            for (const font::Part& part : p.parts) {
                Box g = glyph_id(part.glyph, style, color);
                // Each part stands on its own ink bottom.
                a.w = std::max(a.w, g.w);
                double bottom = y * s;
                double depth = g.d;
                a.add(0, -(bottom + depth), std::move(g));
                y += part.full_advance - p.overlap;
            }
            a.h = p.length * s;
            a.d = 0;
            // Fix the children to the real bottom: parts sit at -(bottom + depth) from the
            // assembly's foot, which is the baseline here.
            box = std::move(a);
        }
    }
    // Centre on the axis.
    double shift = (box.h - box.d) / 2 - axis(style);
    Box out = shifted(std::move(box), 0, shift);
    return out;
}

Box Engine::delimiter_around(char32_t cp, double h, double d, Style style, uint32_t color,
                             std::size_t pos) {
    // TeX: cover at least 90.1% of the distance from the axis, and never fall short by more
    // than 5pt (half an em).
    double ax = axis(style);
    double reach = std::max(h - ax, d + ax);
    double size = std::max(2 * reach * 0.901, 2 * reach - 0.5 * em(style));
    return delimiter(cp, size, style, color, pos);
}

Box Engine::horizontal(char32_t cp, double width, Style style, uint32_t color, std::size_t pos) {
    uint32_t base = font_.glyph(cp);
    if (!base) fail(pos, "Yazı tipinde bu simge yok");
    double s = scale(style);
    Box box = glyph_id(base, style, color);
    for (const font::Variant& v : font_.variants(base, false)) {
        box = glyph_id(v.glyph, style, color);
        if (v.advance * s >= width) return box;
    }
    if (box.w >= width) return box;
    std::vector<font::Part> parts = font_.assembly(base, false, nullptr);
    if (parts.empty()) return box;
    Placement p = assemble(parts, width / s, font_.min_connector_overlap(false));
    Box a;
    double x = 0;
    for (const font::Part& part : p.parts) {
        Box g = glyph_id(part.glyph, style, color);
        a.h = std::max(a.h, g.h);
        a.d = std::max(a.d, g.d);
        a.add(x * s, 0, std::move(g));
        x += part.full_advance - p.overlap;
    }
    a.w = p.length * s;
    return a;
}

} // namespace math::layout
