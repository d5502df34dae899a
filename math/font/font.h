// The math font: glyph metrics, MATH table constants, size variants, assemblies and outlines,
// read through HarfBuzz. One Font per file, loaded once and shared by every thread.
#pragma once

#include <hb-ot.h>
#include <hb.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace math::font {

struct GlyphMetrics {
    double advance = 0;
    double height = 0;     // above the baseline
    double depth = 0;      // below the baseline
    double italic = 0;     // italic correction
    double top_accent = 0; // horizontal attachment point for accents
};

struct Variant {
    uint32_t glyph = 0;
    double advance = 0; // along the stretch direction
};

struct Part {
    uint32_t glyph = 0;
    double start_connector = 0;
    double end_connector = 0;
    double full_advance = 0;
    bool extender = false;
};

// One outline command in font units, y up: 'M' and 'L' use (x0,y0), 'Q' adds (x1,y1),
// 'C' adds (x2,y2), 'Z' none.
struct PathOp {
    char op;
    float x0, y0, x1, y1, x2, y2;
};

class Font {
public:
    ~Font();
    // The font at `path`, loaded once; null with `error` set when it cannot be read or has no
    // MATH table.
    static std::shared_ptr<const Font> load(const std::string& path, std::string* error);

    double units_per_em() const { return upem_; }
    double constant(hb_ot_math_constant_t c) const { return constants_[c]; }
    uint32_t glyph(char32_t cp) const; // 0 when the font has none
    // The glyph for `cp` in script (level 1) or script-script (level 2) size: the font's
    // 'ssty' forms, drawn for small sizes like TeX's optical sizes. Cached.
    uint32_t script_glyph(char32_t cp, int level) const;
    GlyphMetrics metrics(uint32_t glyph) const;
    bool extended_shape(uint32_t glyph) const;
    std::vector<Variant> variants(uint32_t glyph, bool vertical) const;
    std::vector<Part> assembly(uint32_t glyph, bool vertical, double* italic) const;
    double min_connector_overlap(bool vertical) const;
    // The glyph's outline, cached; the reference stays valid for the Font's life.
    const std::vector<PathOp>& outline(uint32_t glyph) const;

private:
    Font() = default;
    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    double upem_ = 1000;
    double constants_[HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT + 1] = {};
    GlyphMetrics measure(uint32_t glyph) const;
    // Glyph metrics are asked for often and cost a CFF interpretation each: computed once,
    // then read without a lock (the flag is set after the value is written).
    mutable std::mutex metrics_mutex_;
    mutable std::vector<GlyphMetrics> metrics_;
    mutable std::unique_ptr<std::atomic<bool>[]> measured_;
    unsigned glyph_count_ = 0;
    mutable std::mutex script_mutex_;
    mutable std::unordered_map<uint64_t, uint32_t> script_glyphs_;
    mutable std::mutex outline_mutex_;
    mutable std::unordered_map<uint32_t, std::vector<PathOp>> outlines_;
};

} // namespace math::font
