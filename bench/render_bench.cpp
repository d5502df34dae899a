// The whole render against parsing alone, on documents of real-world style; the plain-text
// path for a file over the threshold; peak memory; and inputs known to be slow in the parser.
#include "markdown_sample.h"

#include "parse_only.h"
#include "render.h"

#include <benchmark/benchmark.h>


#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <map>
#include <mutex>

namespace heap {
std::atomic<size_t> current{0}, peak{0};
}

// NOLINTNEXTLINE: replaced together with delete below, which frees with free().
void* operator new(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    size_t now = heap::current += malloc_usable_size(p);
    size_t seen = heap::peak.load();
    while (now > seen && !heap::peak.compare_exchange_weak(seen, now)) {
    }
    return p;
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (!p) return;
    heap::current -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

const std::string& sample(size_t bytes) {
    static std::map<size_t, std::string> samples;
    static std::mutex m;
    std::lock_guard lock(m);
    auto [it, inserted] = samples.try_emplace(bytes);
    if (inserted) it->second = sorbak::bench::markdown_sample(bytes);
    return it->second;
}

void BM_ParseOnly(benchmark::State& state) {
    const std::string& text = sample(size_t(state.range(0)));
    for (auto _ : state) sorbak::bench::parse_only(text);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Render(benchmark::State& state) {
    const std::string& text = sample(size_t(state.range(0)));
    for (auto _ : state) {
        sorbak::Document doc = sorbak::render(text, "/tmp/bench.md");
        benchmark::DoNotOptimize(doc.text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_PlainTextPath(benchmark::State& state) {
    std::string text = sample(10000000);
    text.resize(sorbak::plain_text_threshold + 512 * 1024, 'x'); // 10.5 MB
    for (auto _ : state) {
        sorbak::Document doc = sorbak::render(text, "/tmp/bench.md");
        benchmark::DoNotOptimize(doc.text.data());
    }
}

// The parser allocates with malloc and our code with new, so the peak of the C++ heap
// during a render is the memory the render needs on top of the parse tree.
void BM_PeakMemory(benchmark::State& state) {
    const std::string& text = sample(size_t(state.range(0)));
    size_t ours = 0;
    for (auto _ : state) {
        size_t base = heap::current.load();
        heap::peak = base;
        {
            sorbak::Document doc = sorbak::render(text, "/tmp/bench.md");
            benchmark::DoNotOptimize(doc.text.data());
        }
        ours = heap::peak.load() - base;
    }
    state.counters["file_MiB"] = double(text.size()) / (1 << 20);
    state.counters["render_over_tree_MiB"] = double(ours) / (1 << 20);
    state.counters["render_over_tree_x_file"] = double(ours) / double(text.size());
}

// Inputs that the first version's parser handled in super-linear time.
void BM_SlowParserInputs(benchmark::State& state) {
    std::string text;
    if (state.range(0) == 0) {
        for (int i = 0; i < 40000; ++i) text += "![[]()";
    } else {
        std::string header = "|", rule = "|", row = "|";
        for (int i = 0; i < 5000; ++i) {
            header += " h |";
            rule += "---|";
        }
        text = header + "\n" + rule + "\n";
        for (int i = 0; i < 200; ++i) text += row + " x |\n";
    }
    for (auto _ : state) {
        sorbak::Document doc = sorbak::render(text, "/tmp/bench.md");
        benchmark::DoNotOptimize(doc.text.data());
    }
    state.SetLabel(state.range(0) == 0 ? "![[]() x 40000" : "5000 columns x 200 short rows");
}

} // namespace

BENCHMARK(BM_ParseOnly)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowParserInputs)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
