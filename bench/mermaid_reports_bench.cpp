// Radar charts, requirement diagrams, Sankey diagrams and treemaps: a full render on a
// cache miss (parse, one layout, light and dark SVG) of every example in the Mermaid
// corpus, and of generated diagrams at the limits each family sets.
#include "diagram/diagram.h"

#include <benchmark/benchmark.h>
#include <cstdint>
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

// A small fixed-seed generator, so that every run measures the same diagrams.
struct Lcg {
    uint64_t state = 88172645463325252ull;
    int operator()(int n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((state >> 33) % static_cast<uint64_t>(n));
    }
};

// 100 axes (the limit) and 20 curves given by axis name.
std::string radar() {
    Lcg r;
    std::string s = "radar-beta\n  title Many axes\n";
    for (int a = 0; a < 100; ++a)
        s += "  axis a" + std::to_string(a) + "[\"Axis " + std::to_string(a) + "\"]\n";
    for (int c = 0; c < 20; ++c) {
        s += "  curve c" + std::to_string(c) + "{";
        for (int a = 0; a < 100; ++a)
            s += (a ? ", a" : "a") + std::to_string(a) + ": " + std::to_string(r(100));
        s += "}\n";
    }
    return s;
}

// 100 requirements and elements (the limit) with 150 relationships (the limit) between
// random pairs: the hardest case for the layered layout.
std::string requirements() {
    Lcg r;
    const char* kinds[] = {"contains", "copies",  "derives", "satisfies",
                           "verifies", "refines", "traces"};
    std::string s = "requirementDiagram\n";
    for (int n = 0; n < 100; ++n)
        s += std::string(n % 4 == 0 ? "element" : "requirement") + " n" + std::to_string(n) +
             " {\n" +
             (n % 4 == 0 ? "type: module\n"
                         : "id: " + std::to_string(n) +
                               "\ntext: some words of text\n"
                               "risk: low\n") +
             "}\n";
    for (int e = 0; e < 150; ++e)
        s += "n" + std::to_string(r(100)) + " - " + kinds[r(7)] + " -> n" + std::to_string(r(100)) +
             "\n";
    return s;
}

// 2000 links (the limit) over 1000 nodes, each link reaching up to 40 nodes ahead.
std::string sankey() {
    Lcg r;
    std::string s = "sankey-beta\n";
    for (int k = 0; k < 2000; ++k) {
        int a = r(999);
        int b = a + 1 + r(std::min(999 - a, 40));
        s += "n" + std::to_string(a) + ",n" + std::to_string(b) + "," + std::to_string(1 + r(999)) +
             "\n";
    }
    return s;
}

// 4000 items in 40 sections: about as many as fit in the 50 000 characters a diagram may
// have.
std::string treemap() {
    Lcg r;
    std::string s = "treemap-beta\n";
    for (int i = 0; i < 40; ++i) {
        s += "\"S" + std::to_string(i) + "\"\n";
        for (int j = 0; j < 99; ++j)
            s += " \"" + std::to_string(j) + "\": " + std::to_string(1 + r(499)) + "\n";
    }
    return s;
}

void register_all() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(corpus_dir(), ec)) {
        std::string name = entry.path().stem().string();
        bool mine = false;
        for (const char* prefix : {"radar-", "requirement-", "sankey-", "treemap-"})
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
         {Generated{"BM_Radar/100x20", radar()},
          Generated{"BM_Requirement/100x150", requirements()},
          Generated{"BM_Sankey/2000", sankey()}, Generated{"BM_Treemap/4000", treemap()}}) {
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
