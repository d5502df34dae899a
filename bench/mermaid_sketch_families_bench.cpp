// Mermaid families with layouts of their own (Cynefin, Venn, fishbone, tree view, event model,
// ...): a full render on a cache miss (parse, one layout, light and dark SVG) of every example of
// theirs in the corpus, and of generated diagrams at the sizes each family states as its limit.
#include "diagram/diagram.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path corpus_dir() {
    if (const char* env = std::getenv("SORBAK_MERMAID_CORPUS")) return env;
    return fs::path(SORBAK_BENCH_DIR) / ".." / ".." / "shared" / "corpus" / "mermaid";
}

void render(benchmark::State& state, const std::string& code) {
    for (auto _ : state) {
        auto pair = sorbak::diagram::render_diagram(code, std::nullopt);
        if (!pair) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(pair);
    }
}

// 40 items in each domain and transitions between every pair.
std::string cynefin() {
    const char* d[] = {"complex", "complicated", "clear", "chaotic", "confusion"};
    std::string s = "cynefin-beta\n  title Large\n";
    for (const char* name : d) {
        s += std::string("  ") + name + "\n";
        for (int i = 0; i < 40; ++i)
            s += "    \"Item number " + std::to_string(i) + " of " + name + "\"\n";
    }
    for (const char* a : d)
        for (const char* b : d)
            s += std::string("  ") + a + " --> " + b + " : \"move\"\n";
    return s;
}

// Eight sets, every pair overlapping with a size, and texts in each.
std::string venn() {
    std::string s = "venn-beta\n  title Large\n";
    for (int i = 0; i < 8; ++i) {
        s += "  set S" + std::to_string(i) + "[\"Set " + std::to_string(i) +
             "\"]:" + std::to_string(10 + i) + "\n";
        for (int t = 0; t < 4; ++t)
            s += "    text t" + std::to_string(i) + std::to_string(t) + "[\"Text " +
                 std::to_string(t) + "\"]\n";
    }
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j)
            s += "  union S" + std::to_string(i) + ",S" + std::to_string(j) + "[\"both\"]:2\n";
    return s;
}

// Eight categories of ten causes with two causes each.
std::string ishikawa() {
    std::string s = "ishikawa-beta\n  The problem\n";
    for (int c = 0; c < 8; ++c) {
        s += "  Category " + std::to_string(c) + "\n";
        for (int k = 0; k < 10; ++k) {
            s += "    Cause number " + std::to_string(k) + "\n";
            s += "      First reason\n      Second reason\n";
        }
    }
    return s;
}

// 500 entries five levels deep, a fifth with descriptions.
std::string tree_view() {
    std::string s = "treeView-beta\n";
    for (int i = 0; i < 500; ++i)
        s += std::string(4 + 4 * static_cast<size_t>(i % 5), ' ') + "entry-" + std::to_string(i) +
             (i % 5 < 4 ? "/" : ".txt") + (i % 5 == 0 ? " ## described" : "") + "\n";
    return s;
}

// 200 time frames over six lanes, with data and named sources.
std::string event_model() {
    const char* kinds[] = {"ui", "cmd", "evt", "rmo", "pcr", "cmd", "evt"};
    std::string s = "eventmodeling\n";
    for (int i = 1; i <= 200; ++i) {
        s += std::string(i % 25 == 0 ? "rf " : "tf ") + std::to_string(i) + " " + kinds[i % 7] +
             " " + (i % 9 == 0 ? "Area" + std::to_string(i % 3) + "." : "") + "Entity" +
             std::to_string(i);
        if (i % 4 == 0) s += " { field: value, other: 2 }";
        if (i % 10 == 0) s += " ->> " + std::to_string(i - 3);
        s += "\n";
    }
    return s;
}

// 500 components (the limit) with 1000 links, evolutions and annotations.
std::string wardley() {
    std::string s = "wardley-beta\ntitle Large\nsize [1600, 1200]\n";
    auto coord = [](int i, int k) { return "0." + std::to_string(10 + (i * k) % 89); };
    for (int i = 0; i < 500; ++i)
        s += "component C" + std::to_string(i) + " [" + coord(i, 37) + ", " + coord(i, 53) + "]\n";
    for (int i = 0; i < 1000; ++i)
        s += "C" + std::to_string(i % 500) + (i % 3 ? " -> " : " +> ") + "C" +
             std::to_string((i * 7 + 1) % 500) + "\n";
    for (int i = 0; i < 50; ++i)
        s += "evolve C" + std::to_string(i * 3) + " 0.9\nannotation " + std::to_string(i) + ",[" +
             coord(i, 11) + ", " + coord(i, 13) + "] \"Note " + std::to_string(i) + "\"\n";
    return s;
}

// 100 EBNF rules, each with nested choices, options and repetitions.
std::string railroad() {
    std::string s = "railroad-ebnf-beta\n  title Large\n";
    for (int i = 0; i < 100; ++i)
        s += "  rule" + std::to_string(i) + " = \"kw" + std::to_string(i) +
             "\" ( a | b c | [ d ] { e \",\" f } )+ ( g | \"h\" ( i | j )* )? k ;\n";
    return s;
}

void register_all() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(corpus_dir(), ec)) {
        std::string name = entry.path().stem().string();
        bool mine = false;
        for (const char* prefix : {"cynefin-", "venn-", "ishikawa-", "treeView-", "eventmodeling-",
                                   "wardley-", "railroad"})
            mine = mine || name.rfind(prefix, 0) == 0;
        if (!mine || entry.path().extension() != ".mmd") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        std::string code = buf.str();
        benchmark::RegisterBenchmark(("BM_Corpus/" + name).c_str(), [code](benchmark::State& s) {
            render(s, code);
        })->Unit(benchmark::kMillisecond);
    }
    struct Generated {
        const char* name;
        std::string code;
    };
    for (const Generated& g :
         {Generated{"BM_Cynefin/200", cynefin()}, Generated{"BM_Venn/8", venn()},
          Generated{"BM_Ishikawa/240", ishikawa()}, Generated{"BM_TreeView/500", tree_view()},
          Generated{"BM_EventModel/200", event_model()}, Generated{"BM_Wardley/500", wardley()},
          Generated{"BM_Railroad/100", railroad()}}) {
        std::string code = g.code;
        benchmark::RegisterBenchmark(g.name, [code](benchmark::State& s) {
            render(s, code);
        })->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
