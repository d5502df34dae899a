/*
 * Loads an OpenType math font through HarfBuzz once per path and answers the layout questions a
 * math typesetter asks: nominal and script-style glyphs, metrics, stretch variants, assemblies and
 * outlines. load builds blob, face and font with the scale set to one em, reads the MATH constants
 * and sizes a per-glyph metrics cache; after that the Font is shared as const. Each lazy cache
 * (script glyphs, metrics, outlines) has its own mutex, and metrics add per-glyph atomic flags so
 * a glyph already measured is read without locking. Outlines are gathered through one process-wide
 * set of draw callbacks that append PathOps to the vector passed as draw data.
 */
#include "font/font.h"

#include <fstream>
#include <map>

namespace math::font {

namespace {

// Built once on first call and made immutable, so every thread shares it. Each callback appends
// the op letter and its points to the vector given as draw data, leaving unused slots zero.
hb_draw_funcs_t* path_funcs() {
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                static_cast<std::vector<PathOp>*>(data)->push_back({'M', x, y, 0, 0, 0, 0});
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                static_cast<std::vector<PathOp>*>(data)->push_back({'L', x, y, 0, 0, 0, 0});
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y,
               void*) {
                static_cast<std::vector<PathOp>*>(data)->push_back({'Q', cx, cy, x, y, 0, 0});
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
               float c2y, float x, float y, void*) {
                static_cast<std::vector<PathOp>*>(data)->push_back({'C', c1x, c1y, c2x, c2y, x, y});
            },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
                static_cast<std::vector<PathOp>*>(data)->push_back({'Z', 0, 0, 0, 0, 0, 0});
            },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

} // namespace

Font::~Font() {
    hb_font_destroy(font_);
    hb_face_destroy(face_);
    hb_blob_destroy(blob_);
}

std::shared_ptr<const Font> Font::load(const std::string& path, std::string* error) {
    // Fonts are few and live as long as the process: keep each one, and remember failures
    // only as long as it takes to report them (the file may be installed later).
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Font>> loaded;
    std::lock_guard lock(mutex);
    // The whole load runs under the lock, so two threads asking for the same path get the same
    // Font.
    if (auto it = loaded.find(path); it != loaded.end()) return it->second;

    // Checked before HarfBuzz reads the file so that a missing file gets its own message.
    if (!std::ifstream(path).good()) {
        if (error)
            *error = "Matematik yazı tipi bulunamadı: " + path +
                     " (Debian'ın fonts-lmodern paketi kurulmalı)";
        return nullptr;
    }
    std::shared_ptr<Font> font(new Font);
    font->blob_ = hb_blob_create_from_file_or_fail(path.c_str());
    if (!font->blob_) {
        if (error) *error = "Matematik yazı tipi okunamadı: " + path;
        return nullptr;
    }
    font->face_ = hb_face_create(font->blob_, 0);
    // On this and earlier failures the shared_ptr frees the partly built Font, and the destructor
    // releases what was created.
    if (!hb_ot_math_has_data(font->face_)) {
        if (error) *error = "Yazı tipinde MATH tablosu yok: " + path;
        return nullptr;
    }
    font->font_ = hb_font_create(font->face_);
    font->upem_ = hb_face_get_upem(font->face_);
    // Scale equal to the em size: every value below is in font units.
    hb_font_set_scale(font->font_, static_cast<int>(font->upem_), static_cast<int>(font->upem_));
    hb_font_make_immutable(font->font_);
    // Constants are stored by their enum value, from zero through the last one, so the enum
    // indexes constants_ directly.
    for (int c = 0; c <= HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT; ++c)
        font->constants_[c] =
            hb_ot_math_get_constant(font->font_, static_cast<hb_ot_math_constant_t>(c));
    font->glyph_count_ = hb_face_get_glyph_count(font->face_);
    font->metrics_.resize(font->glyph_count_);
    // Every flag starts false; a glyph's metrics are computed on its first request.
    font->measured_.reset(new std::atomic<bool>[font->glyph_count_]);
    for (unsigned g = 0; g < font->glyph_count_; ++g)
        font->measured_[g].store(false);
    loaded.emplace(path, font);
    return font;
}

uint32_t Font::glyph(char32_t cp) const {
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(font_, cp, &g) ? g : 0;
}

uint32_t Font::script_glyph(char32_t cp, int level) const {
    // The level sits in the low two bits: 'A' (0x41) at level 1 gives key 0x104 | 1 = 0x105.
    const uint64_t key = (uint64_t(cp) << 2) | uint64_t(level);
    {
        std::lock_guard lock(script_mutex_);
        if (auto it = script_glyphs_.find(key); it != script_glyphs_.end()) return it->second;
    }
    // Shaping runs outside the lock, so two threads may shape the same key; emplace keeps the
    // first result. A codepoint with no glyph caches 0 and is never shaped.
    uint32_t result = glyph(cp);
    if (result) {
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(&cp), 1, 0, 1);
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, HB_SCRIPT_COMMON);
        hb_buffer_guess_segment_properties(buf);
        // The ssty value is the level, applied to the whole buffer, from index 0 to the largest
        // unsigned end.
        hb_feature_t ssty = {HB_TAG('s', 's', 't', 'y'), static_cast<uint32_t>(level), 0,
                             static_cast<unsigned>(-1)};
        hb_shape(font_, buf, &ssty, 1);
        unsigned int count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        // Falls back to the nominal glyph unless shaping gives exactly one nonzero glyph.
        if (count == 1 && info[0].codepoint) result = info[0].codepoint;
        hb_buffer_destroy(buf);
    }
    std::lock_guard lock(script_mutex_);
    script_glyphs_.emplace(key, result);
    return result;
}

GlyphMetrics Font::metrics(uint32_t glyph) const {
    // Ids beyond the glyph count have no cache slot and are measured on each call.
    if (glyph >= glyph_count_) return measure(glyph);
    // The acquire load pairs with the release store below, so a true flag means the metrics_ entry
    // is fully written.
    if (measured_[glyph].load(std::memory_order_acquire)) return metrics_[glyph];
    std::lock_guard lock(metrics_mutex_);
    if (!measured_[glyph].load(std::memory_order_relaxed)) {
        metrics_[glyph] = measure(glyph);
        measured_[glyph].store(true, std::memory_order_release);
    }
    return metrics_[glyph];
}

GlyphMetrics Font::measure(uint32_t glyph) const {
    GlyphMetrics m;
    m.advance = hb_font_get_glyph_h_advance(font_, glyph);
    hb_glyph_extents_t ext{};
    if (hb_font_get_glyph_extents(font_, glyph, &ext)) {
        m.height = ext.y_bearing;
        // HarfBuzz extents grow downward with a negative height: y_bearing 700 and height -900
        // give height 700, depth 200. Without extents both keep their defaults.
        m.depth = -(ext.y_bearing + ext.height);
    }
    m.italic = hb_ot_math_get_glyph_italics_correction(font_, glyph);
    hb_position_t accent = hb_ot_math_get_glyph_top_accent_attachment(font_, glyph);
    // HarfBuzz answers half the advance when the table names no attachment point.
    m.top_accent = accent;
    return m;
}

bool Font::extended_shape(uint32_t glyph) const {
    return hb_ot_math_is_glyph_extended_shape(face_, glyph);
}

std::vector<Variant> Font::variants(uint32_t glyph, bool vertical) const {
    hb_direction_t dir = vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR;
    hb_ot_math_glyph_variant_t buf[32];
    unsigned int count = 32;
    // At most 32 variants are read; count comes back as the number written. Vertical uses
    // bottom-to-top.
    hb_ot_math_get_glyph_variants(font_, glyph, dir, 0, &count, buf);
    std::vector<Variant> out;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        out.push_back({buf[i].glyph, double(buf[i].advance)});
    return out;
}

std::vector<Part> Font::assembly(uint32_t glyph, bool vertical, double* italic) const {
    hb_direction_t dir = vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR;
    hb_ot_math_glyph_part_t buf[16];
    unsigned int count = 16;
    hb_position_t ic = 0;
    // At most 16 parts are read, in the order HarfBuzz gives for the direction; italic receives
    // the assembly's italic correction.
    hb_ot_math_get_glyph_assembly(font_, glyph, dir, 0, &count, buf, &ic);
    if (italic) *italic = ic;
    std::vector<Part> out;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        out.push_back({buf[i].glyph, double(buf[i].start_connector_length),
                       double(buf[i].end_connector_length), double(buf[i].full_advance),
                       (buf[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0});
    return out;
}

double Font::min_connector_overlap(bool vertical) const {
    return hb_ot_math_get_min_connector_overlap(font_,
                                                vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR);
}

const std::vector<PathOp>& Font::outline(uint32_t glyph) const {
    std::lock_guard lock(outline_mutex_);
    auto [it, fresh] = outlines_.try_emplace(glyph);
    // The shape is drawn only when the glyph is first inserted; a glyph without an outline keeps
    // an empty vector.
    if (fresh) hb_font_get_glyph_shape(font_, glyph, path_funcs(), &it->second);
    return it->second;
}

} // namespace math::font
