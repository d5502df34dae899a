/* Sorbak document core: the C interface.
 *
 * sorbak_render turns a Markdown file's bytes into a flat document: one UTF-8 text and
 * tables of records addressed in UTF-16 code-unit offsets. sorbak_render_diagram draws one
 * Mermaid diagram as a light and a dark SVG. Every result is one allocation owned by the
 * core: read it, then hand it back whole to the matching free function. All four functions
 * may be called from any thread, also concurrently. */
#ifndef SORBAK_H
#define SORBAK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SORBAK_API __attribute__((visibility("default")))
#else
#define SORBAK_API
#endif

typedef struct SorbakSpan {
    uint32_t start; /* UTF-16 offset */
    uint32_t len;   /* UTF-16 units, never 0 */
    uint16_t style; /* span style, 1 to 15 */
    uint32_t arg;   /* link: index into links; token: class; checkbox: 1/0; attachment: image */
} SorbakSpan;

typedef struct SorbakPara {
    uint32_t start;
    uint32_t len; /* includes the final line feed */
    uint16_t kind;
    uint16_t depth;
    uint32_t arg;  /* heading: level; alert: type; table cell: table index */
    uint32_t arg2; /* table cell: row << 16 | column << 4 | alignment << 1 | header */
} SorbakPara;

typedef struct SorbakTable {
    uint32_t columns;
    uint32_t rows;
} SorbakTable;

typedef struct SorbakImage {
    const char *path; /* file image: NUL-terminated path, its bytes as the file system names
                       * them (a name need not be UTF-8), else NULL */
    const uint8_t *light;
    size_t light_len;
    const uint8_t *dark;
    size_t dark_len;
    const char *code; /* pending diagram: Mermaid source, not NUL-terminated, else NULL */
    size_t code_len;
    uint32_t width;
    uint32_t height;
} SorbakImage;

typedef struct SorbakAnchor {
    const char *name;
    uint32_t offset;
} SorbakAnchor;

typedef struct SorbakDocument {
    const char *text; /* UTF-8, not NUL-terminated */
    size_t text_len;
    const SorbakSpan *spans;
    size_t span_count;
    const SorbakPara *paras;
    size_t para_count;
    const SorbakTable *tables;
    size_t table_count;
    const SorbakImage *images;
    size_t image_count;
    const SorbakAnchor *anchors;
    size_t anchor_count;
    const char *const *links;
    size_t link_count;
    size_t words;
    uint8_t raw;
} SorbakDocument;

typedef struct SorbakDiagram {
    const uint8_t *light; /* not NUL-terminated */
    size_t light_len;
    const uint8_t *dark;
    size_t dark_len;
    uint32_t width;
    uint32_t height;
} SorbakDiagram;

/* Renders a Markdown file. data and path must not be NULL (an empty file is a valid pointer
 * with len 0); diagram_cache may be NULL. Returns NULL only for a NULL data or path. */
SORBAK_API SorbakDocument *sorbak_render(const uint8_t *data, size_t len, const char *path,
                                         const char *diagram_cache);
SORBAK_API void sorbak_free(SorbakDocument *doc);

/* Renders one Mermaid diagram, through the cache when one is given. NULL when code is NULL
 * or the diagram cannot be drawn. */
SORBAK_API SorbakDiagram *sorbak_render_diagram(const uint8_t *code, size_t len,
                                                const char *diagram_cache);
SORBAK_API void sorbak_free_diagram(SorbakDiagram *d);

#ifdef __cplusplus
}
#endif

#endif /* SORBAK_H */
