// Design-document diagrams (architecture, block, C4, kanban, packet): a full render on a
// cache miss (parse, one layout, light and dark SVG) of every example of them in the
// Mermaid corpus, and of generated ones at the size limits each family sets.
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

std::string n(int i) {
    return std::to_string(i);
}

// 10000 bits (the limit): 16-bit fields with a run of single bits in every row of eight.
std::string packet() {
    std::string s = "packet\n  title Large record\n";
    int bit = 0;
    for (int i = 0; bit < 10000; ++i) {
        int bits = i % 8 == 7 ? 1 : 16;
        if (bit + bits > 10000) bits = 10000 - bit;
        s += "  +" + n(bits) + ": \"Field number " + n(i) + "\"\n";
        bit += bits;
    }
    return s;
}

// 12 columns of 40 cards, every other one with metadata (near the 50000-character limit
// of a diagram's source).
std::string kanban() {
    std::string s = "kanban\n";
    for (int c = 0; c < 12; ++c) {
        s += "  col" + n(c) + "[Column " + n(c) + "]\n";
        for (int k = 0; k < 40; ++k)
            s += "    c" + n(c) + "_" + n(k) + "[A card text that wraps, " + n(k) + "]" +
                 (k % 2 ? "@{ ticket: " + n(k) + ", assigned: 'ana', priority: 'High' }" : "") +
                 "\n";
    }
    return s;
}

// 2000 blocks in nested groups on a grid of 10, with 500 links.
std::string block() {
    std::string s = "block-beta\n  columns 10\n";
    for (int g = 0; g < 20; ++g) {
        s += "  block:g" + n(g) + ":10\n    columns 10\n";
        for (int b = 0; b < 100; ++b)
            s += "    b" + n(g * 100 + b) + (b % 7 == 0 ? ":2" : "") + "\n";
        s += "  end\n";
    }
    for (int l = 0; l < 500; ++l)
        s += "  b" + n(l * 3) + " -- \"link\" --> b" + n((l * 37) % 2000) + "\n";
    return s;
}

// 180 elements in 20 boundaries and 120 relations: the limits.
std::string c4() {
    std::string s = "C4Container\n  title Large system\n";
    int e = 0;
    for (int b = 0; b < 20; ++b) {
        s += "  Container_Boundary(b" + n(b) + ", \"Boundary " + n(b) + "\") {\n";
        for (int k = 0; k < 9; ++k, ++e)
            s += std::string(k % 5 == 0 ? "    ContainerDb(" : "    Container(") + "e" + n(e) +
                 ", \"Container " + n(e) + "\", \"Java\", \"Does one thing well\")\n";
        s += "  }\n";
    }
    for (int r = 0; r < 120; ++r)
        s += "  Rel(e" + n((r * 7) % 180) + ", e" + n((r * 13 + 1) % 180) +
             ", \"Calls\", \"HTTPS\")\n";
    return s;
}

// 1000 services (the limit) in 50 groups, chained by edges on every side.
std::string architecture() {
    std::string s = "architecture-beta\n";
    for (int g = 0; g < 50; ++g)
        s += "  group g" + n(g) + "\n";
    for (int i = 0; i < 1000; ++i)
        s += "  service s" + n(i) + "(server) in g" + n(i / 20) + "\n";
    const char* edges[] = {":R -- L:", ":B -- T:", ":R --> T:", ":L -- R:"};
    for (int i = 1; i < 1000; ++i)
        s += "  s" + n(i - 1) + edges[i % 4] + "s" + n(i) + "\n";
    return s;
}

void register_all() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(corpus_dir(), ec)) {
        std::string name = entry.path().stem().string();
        bool mine = false;
        for (const char* prefix : {"architecture-", "block-", "c4-", "kanban-", "packet-"})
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
         {Generated{"BM_Packet/10000bits", packet()}, Generated{"BM_Kanban/480cards", kanban()},
          Generated{"BM_Block/2000blocks", block()}, Generated{"BM_C4/180elements", c4()},
          Generated{"BM_Architecture/1000services", architecture()}}) {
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
