// The render driver: the single path from a file's bytes to a finished Document.
#pragma once

#include "ir/document.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorbak {

// Files longer than this many bytes are shown as plain text.
inline constexpr size_t plain_text_threshold = 10485760;

// Texts of two parts of this size or more are parsed part by part (render_with_cache); below
// that, the second thread costs more than it saves.
inline constexpr size_t parse_part_bytes = 128 * 1024;

// Decodes, parses and builds. path is the file's path (absolute or relative to the current
// directory); links and images resolve against its directory. A long text is parsed in parts
// of about part_bytes on a second thread while the parts parsed so far are built (0: whole).
// Never fails.
Document render_with_cache(std::string_view bytes, std::string_view path,
                           const std::optional<std::string>& cache_dir,
                           size_t part_bytes = parse_part_bytes);
Document render(std::string_view bytes, std::string_view path);

// A plain-text document: the notice (when asked for), then the text in chunks of at least
// 8 KiB, split at line feeds.
Document raw(std::string_view text, bool notice);

} // namespace sorbak
