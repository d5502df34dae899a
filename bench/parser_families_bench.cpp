// Inputs built to make a parser do more than linear work, at doubling sizes: the time per
// byte must stay flat from one size to the next. Each family is rendered whole, as the
// viewer renders a file.
#include "render.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Repeats unit until the text holds at least bytes.
std::string repeat(const std::string& unit, size_t bytes) {
    std::string s;
    // The last append can pass bytes by up to unit.size() - 1, so reserving that much more keeps
    // the loop from reallocating.
    s.reserve(bytes + unit.size());
    while (s.size() < bytes)
        s += unit;
    return s;
}

std::string wide_table(size_t bytes) {
    // Columns grow with the size; 200 rows of as many cells.
    const size_t columns = bytes / (200 * 4);
    // Every line is 1 + 4 × columns bytes, so rows keep coming until the text reaches bytes; at 64
    // KiB, columns is 81, lines are 325 bytes and about 200 rows follow.
    std::string header = "|", rule = "|", row = "|";
    for (size_t i = 0; i < columns; ++i) {
        header += " h |";
        rule += "---|";
        row += " x |";
    }
    std::string s = header + "\n" + rule + "\n";
    while (s.size() < bytes)
        s += row + "\n";
    return s;
}

std::string header_and_short_rows(size_t bytes) {
    // Header, delimiter row and body each take about 2n bytes, so the total comes near bytes; at
    // 64 KiB, n is 10922 header columns over 10922 rows of one cell each.
    const size_t n = bytes / 6;
    std::string s = "|";
    for (size_t i = 0; i < n; ++i)
        s += "a|";
    s += "\n|";
    for (size_t i = 0; i < n; ++i)
        s += "-|";
    s += "\n";
    for (size_t i = 0; i < n; ++i)
        s += "x\n";
    return s;
}

std::string backtick_runs(size_t bytes) {
    // Runs of every length, none of them closed.
    std::string s;
    // Run k holds k backticks, so after k runs the text is k(k+1)/2 + k bytes; about 360 runs fill
    // 64 KiB.
    for (size_t len = 1; s.size() < bytes; ++len)
        s += std::string(len, '`') + "a";
    return s;
}

std::string nested(const std::string& open, const std::string& middle, const std::string& close,
                   size_t bytes) {
    // n openers and n closers around middle, so the text is bytes plus middle, less the remainder;
    // with "[a](" and ")", n is bytes / 5.
    const size_t n = bytes / (open.size() + close.size());
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += open;
    s += middle;
    for (size_t i = 0; i < n; ++i)
        s += close;
    return s;
}

std::string many_definitions(size_t bytes) {
    std::string defs, refs;
    // The loop stops once references and definitions together reach bytes, and the references come
    // first, so every reference appears before its definition.
    for (size_t i = 0; defs.size() + refs.size() < bytes; ++i) {
        defs += "[tanim" + std::to_string(i) + "]: /yol/" + std::to_string(i) + "\n";
        refs += "[tanim" + std::to_string(i) + "] ";
    }
    return refs + "\n\n" + defs;
}

struct Family {
    const char* name;
    std::function<std::string(size_t)> make;
};

const std::vector<Family>& families() {
    // Built once and kept; a family's position in this list is the state.range(0) that selects it,
    // so inserting an entry renumbers the ones after it.
    static const std::vector<Family> f = {
        {"image_brackets ![[]()", [](size_t n) { return repeat("![[]()", n); }},
        {"cdata a <![CDATA[", [](size_t n) { return repeat("a <![CDATA[", n); }},
        {"processing a <?", [](size_t n) { return repeat("a <?", n); }},
        {"declaration a <!A", [](size_t n) { return repeat("a <!A ", n); }},
        {"comment a <!--", [](size_t n) { return repeat("a <!--", n); }},
        {"open tag <a x=\"", [](size_t n) { return repeat("<a x=\"", n); }},
        {"wide table", wide_table},
        {"header and short rows", header_and_short_rows},
        {"nested brackets", [](size_t n) { return nested("[", "a", "]", n); }},
        {"nested links [a](", [](size_t n) { return nested("[a](", "b", ")", n); }},
        {"nested parentheses", [](size_t n) { return "[a](" + nested("(", "b", ")", n); }},
        {"emphasis openers *a", [](size_t n) { return repeat("*a ", n); }},
        {"emphasis mixed *_", [](size_t n) { return repeat("*_a ", n) + repeat("_*b ", n / 2); }},
        {"long delimiter run", [](size_t n) { return nested("*", "a", "_", n); }},
        {"strikethrough ~", [](size_t n) { return repeat("~a ~~b ", n); }},
        {"backtick runs", backtick_runs},
        {"deep quotes", [](size_t n) { return std::string(n, '>') + " a\n"; }},
        {"deep lists", [](size_t n) { return repeat("- ", n) + "a\n"; }},
        {"deep list then blank lines",
         [](size_t n) { return repeat("- ", n / 2) + "a\n" + std::string(n / 2, '\n'); }},
        {"many link definitions", many_definitions},
        {"unclosed links [a](b \"", [](size_t n) { return repeat("[a](b \"", n); }},
        {"autolink-like www.", [](size_t n) { return repeat("www.a", n); }},
        {"footnote-like [^", [](size_t n) { return repeat("[^a\n", n); }},
    };
    return f;
}

void BM_Family(benchmark::State& state) {
    const Family& family = families()[size_t(state.range(0))];
    // The input is built before the timed loop, so only the render is measured.
    const std::string text = family.make(size_t(state.range(1)));
    for (auto _ : state) {
        sorbak::Document doc = sorbak::render(text, "/tmp/bench.md");
        benchmark::DoNotOptimize(doc.text.data());
    }
    state.SetLabel(family.name);
    // Bytes per second is the figure to compare across sizes of one family.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void families_and_sizes(benchmark::internal::Benchmark* b) {
    for (size_t f = 0; f < families().size(); ++f)
        for (int64_t size = 64 << 10; size <= 1 << 20; size *= 2)
            b->Args({int64_t(f), size});
}

} // namespace

// Each family and size pair runs exactly three iterations, reported in milliseconds.
BENCHMARK(BM_Family)->Apply(families_and_sizes)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
