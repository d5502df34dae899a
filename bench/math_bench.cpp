// Typesetting speed: a typical inline formula, a 20-line aligned block, and drawing.
#include "math/math.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* kInline = "\\sum_{i=1}^{n} x_i^2 = \\frac{n(n+1)(2n+1)}{6}";

std::string aligned20() {
    std::string s = "\\begin{aligned}";
    for (int k = 0; k < 20; ++k)
        s += "f_{" + std::to_string(k) + "}(x) &= \\int_0^{x} \\frac{\\sin t}{t^{" +
             std::to_string(k) + "}} \\, dt + \\sqrt{\\alpha_" + std::to_string(k) +
             " + \\beta^2} \\\\";
    s += "\\end{aligned}";
    return s;
}

void BM_TypesetInline(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(math::typeset(kInline));
}
BENCHMARK(BM_TypesetInline)->Unit(benchmark::kMicrosecond);

void BM_TypesetAligned20(benchmark::State& state) {
    std::string s = aligned20();
    for (auto _ : state)
        benchmark::DoNotOptimize(math::typeset(s, {.display = true}));
}
BENCHMARK(BM_TypesetAligned20)->Unit(benchmark::kMicrosecond);

void BM_TypesetAndDrawInline(benchmark::State& state) {
    for (auto _ : state) {
        math::Result r = math::typeset(kInline);
        benchmark::DoNotOptimize(math::render_svg(*r.formula, math::Palette::light()));
    }
}
BENCHMARK(BM_TypesetAndDrawInline)->Unit(benchmark::kMicrosecond);

void BM_TypesetAndDrawAligned20(benchmark::State& state) {
    std::string s = aligned20();
    for (auto _ : state) {
        math::Result r = math::typeset(s, {.display = true});
        benchmark::DoNotOptimize(math::render_svg(*r.formula, math::Palette::light()));
    }
}
BENCHMARK(BM_TypesetAndDrawAligned20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
