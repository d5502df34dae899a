// Link targets: anchors and URLs pass through, everything else becomes a file:// URL of a
// path next to the document. No existence check and no normalisation: a link to a missing
// file is still a link, and the user's click decides what happens.
#include "resolve/resolver.h"

#include "ir/utf8.h"
#include "resolve/paths.h"

namespace sorbak {

static bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
static bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool has_scheme(std::string_view s) {
    if (s.empty() || !is_ascii_letter(s[0])) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == ':') return true;
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

std::string percent_decode(std::string_view s) {
    if (s.find('%') == std::string_view::npos) return utf8_repair(s);
    std::string bytes;
    bytes.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
            hex_value(s[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            bytes += s[i];
        }
    }
    return utf8_repair(bytes);
}

std::string file_url(std::string_view path, std::optional<std::string_view> fragment) {
    static const char hex[] = "0123456789ABCDEF";
    // Byte for byte: a path that is not UTF-8 keeps its bytes, and the URL stays ASCII.
    std::string out = "file://";
    out.reserve(out.size() + path.size() + (fragment ? fragment->size() + 1 : 0));
    for (char ch : path) {
        if (is_ascii_letter(ch) || is_ascii_digit(ch) || ch == '-' || ch == '.' || ch == '/' ||
            ch == '_' || ch == '~') {
            out += ch;
        } else {
            const auto b = static_cast<unsigned char>(ch);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    if (fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

std::string Resolver::link_href(std::string_view destination) const {
    if ((!destination.empty() && destination.front() == '#') || has_scheme(destination))
        return std::string(destination);
    std::optional<std::string_view> fragment;
    std::string_view path = destination;
    if (size_t hash = destination.find('#'); hash != std::string_view::npos) {
        path = destination.substr(0, hash);
        fragment = destination.substr(hash + 1);
    }
    return file_url(join_path(base_dir, percent_decode(path)), fragment);
}

} // namespace sorbak
