// Fixtures the renderer's test programs share: parsing and laying out sources that must
// work, reading the corpus, and checking where a bad source's error points.
#pragma once

#include "checks.h"
#include "mermaid/mermaid.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mermaid::test {

// Parses a source that must be valid; throws with the error's description otherwise.
inline ParseResult must_parse(const std::string& source) {
    ParseResult r = parse(source);
    if (!r) throw std::runtime_error(describe(r.error));
    return r;
}

// Lays out a parsed diagram with the default configuration and theme; throws if that fails.
inline std::unique_ptr<Layout> lay_out(const ParseResult& r) {
    auto l = layout(*r.diagram, LayoutConfig{}, Theme::modern());
    if (!l) throw std::runtime_error("layout failed");
    return l;
}

// Appends the text of every corpus file whose name starts with `prefix` (none when the
// corpus is not there).
inline void add_corpus_sources(std::vector<std::string>& sources, std::string_view prefix) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(SORBAK_CORPUS_DIR) / "mermaid";
    if (fs::exists(dir))
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
            std::ifstream in(entry.path());
            std::stringstream buf;
            buf << in.rdbuf();
            sources.push_back(buf.str());
        }
}

// Parses, lays out and draws each source: `check` must find the layout sound for its
// diagram, and check_svg the picture.
template <class Diagram, class Laid>
void expect_sound_layouts(const std::vector<std::string>& sources,
                          std::string (*check)(const Diagram&, const Laid&)) {
    for (const std::string& s : sources) {
        SCOPED_TRACE(s);
        ParseResult r = must_parse(s);
        auto l = lay_out(r);
        EXPECT_EQ(check(dynamic_cast<const Diagram&>(*r.diagram), dynamic_cast<const Laid&>(*l)),
                  "");
        EXPECT_EQ(check_svg(render_svg(*l, Theme::modern())), "");
    }
}

// A source that must not parse, the line and column its error must point at and, when
// given, words its message must contain.
struct ErrorCase {
    const char* source;
    int line, column;
    const char* says = nullptr;
};

inline void expect_parse_errors(std::span<const ErrorCase> cases) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.source);
        ParseResult r = parse(c.source);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error.line, c.line) << describe(r.error);
        EXPECT_EQ(r.error.column, c.column) << describe(r.error);
        if (c.says) {
            EXPECT_NE(r.error.message.find(c.says), std::string::npos) << describe(r.error);
        }
    }
}

} // namespace mermaid::test
