// The whole render against md4c's parse to HTML of the same bytes, wall clock, in one
// process and alternating, on the sample files; 10 MB against 1 MB; N renders on N threads
// against one; and the peak memory one render adds, measured in a fresh process as the peak
// resident size after the render minus the resident size before it.
//
//   speed_bench [CORPUS_DIR]          all of it (runs itself again for the memory figures)
//   speed_bench --memory FILE         one render of FILE, prints the memory it added
#include "sorbak.h"

#include <md4c-html.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void render_once(const std::string& text) {
    SorbakDocument* doc = sorbak_render(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                        "/tmp/bench.md", nullptr);
    sorbak_free(doc);
}

void md4c_once(const std::string& text) {
    std::string html;
    html.reserve(text.size() * 2);
    md_html(
        text.data(), MD_SIZE(text.size()),
        [](const MD_CHAR* s, MD_SIZE n, void* out) {
            static_cast<std::string*>(out)->append(s, n);
        },
        &html, MD_DIALECT_GITHUB, 0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Alternates the two, so that both see the same state of the machine.
void compare_with_md4c(const std::string& text, const char* name, int rounds, double& ours_out) {
    std::vector<double> ours, theirs;
    render_once(text); // warm-up: pages, caches, the processor count
    md4c_once(text);
    for (int i = 0; i < rounds; ++i) {
        auto t = Clock::now();
        render_once(text);
        ours.push_back(seconds_since(t));
        t = Clock::now();
        md4c_once(text);
        theirs.push_back(seconds_since(t));
    }
    const double a = median(ours), b = median(theirs);
    std::printf("%-14s sorbak_render %8.2f ms   md4c to HTML %8.2f ms   ratio %.2f\n", name,
                a * 1e3, b * 1e3, a / b);
    ours_out = a;
}

long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

int memory_mode(const std::string& path) {
    const std::string text = read_file(path);
    const long before = status_kib("VmRSS");
    render_once(text);
    const long peak = status_kib("VmHWM");
    const double added = double(peak - before) * 1024;
    std::printf("%.0f %.2f\n", added, added / double(text.size()));
    return 0;
}

void memory_of(const char* self, const std::string& path, const char* name) {
    const std::string cmd = std::string(self) + " --memory '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    double added = 0, ratio = 0;
    if (p && std::fscanf(p, "%lf %lf", &added, &ratio) == 2)
        std::printf("%-14s peak memory added %.1f MiB = %.2f x the file\n", name, added / (1 << 20),
                    ratio);
    if (p) pclose(p);
}

void threads(const std::string& text) {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::vector<double> one, many;
    for (int round = 0; round < 3; ++round) {
        auto t = Clock::now();
        render_once(text);
        one.push_back(seconds_since(t));
        std::vector<std::string> copies(n, text); // N documents, not one shared
        t = Clock::now();
        std::vector<std::thread> pool;
        for (unsigned i = 0; i < n; ++i)
            pool.emplace_back([&, i] { render_once(copies[i]); });
        for (std::thread& th : pool)
            th.join();
        many.push_back(seconds_since(t));
    }
    std::printf("threads        %u renders on %u threads %.2f ms, one render %.2f ms, ratio %.2f\n",
                n, n, median(many) * 1e3, median(one) * 1e3, median(many) / median(one));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--memory") return memory_mode(argv[2]);
    const std::string dir = argc > 1 ? argv[1] : SORBAK_CORPUS_DIR;
    const std::string small = read_file(dir + "/markdown/sample-1m.md");
    const std::string large = read_file(dir + "/markdown/sample-10m.md");
    if (small.empty() || large.empty()) {
        std::fprintf(stderr, "speed_bench: the sample files are not in %s/markdown\n", dir.c_str());
        return 1;
    }
    double t_small = 0, t_large = 0;
    compare_with_md4c(small, "sample-1m.md", 15, t_small);
    compare_with_md4c(large, "sample-10m.md", 5, t_large);
    std::printf("10 MB / 1 MB   %.2f x the time\n", t_large / t_small);
    memory_of(argv[0], dir + "/markdown/sample-1m.md", "sample-1m.md");
    memory_of(argv[0], dir + "/markdown/sample-10m.md", "sample-10m.md");
    threads(small);
    return 0;
}
