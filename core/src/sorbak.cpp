// The C entry points. They never throw: the core reports no errors, and running out of
// memory ends the process.
#include "sorbak.h"

#include "diagram/diagram.h"
#include "ffi/c_records.h"
#include "ir/utf8.h"
#include "render.h"

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

using namespace sorbak;

namespace {

// File-system paths stay the bytes they are: a folder whose name is not UTF-8 must still be
// found, so links, images and the cache resolve against the exact bytes.
std::optional<std::string> optional_path(const char* s) {
    if (!s) return std::nullopt;
    return std::string(s);
}

// Any escaping exception is a bug or exhausted memory; neither may cross into C callers.
template <class Fn> auto guarded(Fn&& fn) noexcept -> decltype(fn()) {
    try {
        return fn();
    } catch (...) {
        std::abort();
    }
}

} // namespace

extern "C" SorbakDocument* sorbak_render(const uint8_t* data, size_t len, const char* path,
                                         const char* diagram_cache) {
    if (!data || !path) return nullptr;
    return guarded([&] {
        std::string_view bytes(reinterpret_cast<const char*>(data), len);
        Document doc = render_with_cache(bytes, path, optional_path(diagram_cache));
        return ffi::to_c(doc);
    });
}

extern "C" void sorbak_free(SorbakDocument* doc) { std::free(doc); }

extern "C" SorbakDiagram* sorbak_render_diagram(const uint8_t* code, size_t len,
                                                const char* diagram_cache) {
    if (!code) return nullptr;
    return guarded([&]() -> SorbakDiagram* {
        std::string source = utf8_repair(std::string_view(reinterpret_cast<const char*>(code), len));
        std::optional<diagram::Pair> pair = diagram::render_diagram(source, optional_path(diagram_cache));
        return pair ? ffi::to_c(*pair) : nullptr;
    });
}

extern "C" void sorbak_free_diagram(SorbakDiagram* d) { std::free(d); }
