#include "common/emoji.h"

#include <hb-ot.h>
#include <hb.h>

#include <map>
#include <mutex>

namespace mermaid::emoji {
namespace {

// Debian's fonts-noto-color-emoji. Its glyphs are PNG bitmaps (the CBDT table), which
// HarfBuzz hands out as they are stored; shaping turns joined sequences into one glyph.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

struct Font {
    hb_font_t* font = nullptr;
    std::mutex mutex; // guards the cache; HarfBuzz fonts may be shared between threads
    std::map<std::string, std::string, std::less<>> cache;
};

Font& font() {
    static Font* f = [] {
        auto* f = new Font; // lives for the process, like the font file's mapping
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(kFontPath);
        if (!blob) return f;
        hb_face_t* face = hb_face_create(blob, 0);
        hb_blob_destroy(blob);
        if (hb_ot_color_has_png(face)) f->font = hb_font_create(face);
        hb_face_destroy(face);
        return f;
    }();
    return *f;
}

std::string base64(const char* data, size_t size) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < size) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        if (i + 2 < size) v |= static_cast<unsigned char>(data[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < size ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < size ? digits[v & 63] : '=';
    }
    return out;
}

std::string lookup(hb_font_t* font, std::string_view cluster) {
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, cluster.data(), static_cast<int>(cluster.size()), 0, -1);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    std::string out;
    // One glyph, or the sequence is not one picture in this font (then it stays text).
    if (count == 1 && info[0].codepoint != 0) {
        hb_blob_t* png = hb_ot_color_glyph_reference_png(font, info[0].codepoint);
        unsigned len = 0;
        const char* data = hb_blob_get_data(png, &len);
        if (data && len > 0) out = base64(data, len);
        hb_blob_destroy(png);
    }
    hb_buffer_destroy(buf);
    return out;
}

} // namespace

std::string png_base64(std::string_view cluster) {
    Font& f = font();
    if (!f.font) return "";
    std::lock_guard lock(f.mutex);
    if (auto it = f.cache.find(cluster); it != f.cache.end()) return it->second;
    std::string png = lookup(f.font, cluster);
    if (f.cache.size() < 512) f.cache.emplace(std::string(cluster), png);
    return png;
}

} // namespace mermaid::emoji
