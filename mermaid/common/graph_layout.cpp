#include "common/graph_layout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <graphviz/gvplugin.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace mermaid::graph {
namespace {

// Graphviz keeps global state (its context, the string pool, error handlers) and is not
// thread-safe, so every call into it holds this lock. Nothing else is shared.
std::mutex& graphviz_mutex() {
    static std::mutex m;
    return m;
}

// Loads one of Graphviz's plugin libraries by its full path and returns its plugin
// table. Loading it ourselves, rather than linking it, keeps programs free of a run-path
// to Graphviz's private plugin folder, which installed copies would lose.
gvplugin_library_t* plugin(const char* file, const char* symbol) {
    std::string path = std::string(MERMAID_GRAPHVIZ_PLUGIN_DIR) + "/" + file;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return static_cast<gvplugin_library_t*>(dlsym(handle, symbol));
}

// One context for the process, with the core and dot-layout plugins added by hand, so
// layout does not depend on the plugin configuration file. Null if they cannot be loaded.
GVC_t* context() {
    static GVC_t* gvc = []() -> GVC_t* {
        gvplugin_library_t* core = plugin("libgvplugin_core.so.6", "gvplugin_core_LTX_library");
        gvplugin_library_t* dot =
            plugin("libgvplugin_dot_layout.so.6", "gvplugin_dot_layout_LTX_library");
        if (!core || !dot) return nullptr;
        static lt_symlist_t none[] = {{nullptr, nullptr}};
        GVC_t* c = gvContextPlugins(none, 0);
        gvAddLibrary(c, core);
        gvAddLibrary(c, dot);
        agseterr(AGMAX); // errors are reported by results, not printed
        return c;
    }();
    return gvc;
}

void set(void* obj, const char* name, const std::string& value) {
    agsafeset(obj, const_cast<char*>(name), const_cast<char*>(value.c_str()),
              const_cast<char*>(""));
}

std::string inches(double px) {
    return std::to_string(std::max(px, 1.0) / 72.0);
}

thread_local std::string failure;

// Runs dot on the graph. The caller holds the Graphviz lock, or is a child process of
// its own.
std::optional<Output> run_engine(const Input& in) {
    GVC_t* gvc = context();
    if (!gvc) return {};

    Agraph_t* g = agopen(const_cast<char*>("g"), Agdirected, nullptr);
    if (!g) return {};
    const char* rankdir[] = {"TB", "BT", "LR", "RL"};
    set(g, "rankdir", rankdir[static_cast<int>(in.direction)]);
    set(g, "nodesep", inches(in.node_spacing));
    set(g, "ranksep", inches(in.rank_spacing));
    set(g, "splines", "spline");
    set(g, "newrank", "true");
    set(g, "margin", "0");
    // dot's crossing minimisation and network simplex grow steeply with the number of
    // edges: a dense 500-link chart with clusters took over a minute, and every other
    // diagram waits on the lock meanwhile. Large graphs get fewer iterations.
    if (in.edges.size() > 300) {
        set(g, "mclimit", "0.2");
        set(g, "nslimit", "0.5");
        set(g, "nslimit1", "0.5");
    }

    // Clusters in creation order; a parent always comes before its children.
    std::vector<Agraph_t*> clusters(in.clusters.size(), nullptr);
    std::vector<Agraph_t*> rank_groups(in.clusters.size(), nullptr);
    for (size_t i = 0; i < in.clusters.size(); ++i) {
        const Cluster& c = in.clusters[i];
        Agraph_t* parent = c.parent >= 0 && clusters[c.parent] ? clusters[c.parent] : g;
        std::string name = "cluster_" + std::to_string(i);
        clusters[i] = agsubg(parent, const_cast<char*>(name.c_str()), 1);
        if (c.label_width > 0) {
            // The title is drawn by us; Graphviz only needs its size. Its width estimate
            // for Helvetica gives 'n' 0.556 em, which lets us ask for an exact width.
            double font = 14;
            int count = std::max(1, static_cast<int>(std::ceil(c.label_width / (0.556 * font))));
            int lines = std::max(1, static_cast<int>(std::ceil(c.label_height / (font * 1.2))));
            std::string label;
            for (int l = 0; l < lines; ++l) {
                if (l) label += "\\n";
                label += std::string(count, 'n');
            }
            set(clusters[i], "label", label);
            set(clusters[i], "fontname", "Helvetica");
            set(clusters[i], "fontsize", std::to_string(font));
            // dot reserves the label's room in its top-to-bottom frame before flipping the
            // picture for bottom-to-top, so ask for the bottom to get the top.
            set(clusters[i], "labelloc", in.direction == Direction::BT ? "b" : "t");
        }
        set(clusters[i], "margin", "12");
        if (c.same_rank) {
            std::string rname = "rank_" + std::to_string(i);
            rank_groups[i] = agsubg(clusters[i], const_cast<char*>(rname.c_str()), 1);
            set(rank_groups[i], "rank", "same");
        }
    }

    std::vector<Agnode_t*> nodes(in.nodes.size());
    for (size_t i = 0; i < in.nodes.size(); ++i) {
        const Node& n = in.nodes[i];
        std::string name = "n" + std::to_string(i);
        Agraph_t* owner = g;
        if (n.cluster >= 0 && n.cluster < static_cast<int>(clusters.size()))
            owner = rank_groups[n.cluster] && n.ranked_with_cluster ? rank_groups[n.cluster]
                                                                    : clusters[n.cluster];
        nodes[i] = agnode(owner, const_cast<char*>(name.c_str()), 1);
        set(nodes[i], "shape", "box");
        set(nodes[i], "fixedsize", "true");
        set(nodes[i], "label", "");
        set(nodes[i], "width", inches(n.width));
        set(nodes[i], "height", inches(n.height));
    }

    std::vector<Agedge_t*> edges(in.edges.size(), nullptr);
    for (size_t i = 0; i < in.edges.size(); ++i) {
        const Edge& e = in.edges[i];
        if (e.from < 0 || e.to < 0 || e.from >= static_cast<int>(nodes.size()) ||
            e.to >= static_cast<int>(nodes.size()))
            continue;
        std::string name = "e" + std::to_string(i);
        edges[i] = agedge(g, nodes[e.from], nodes[e.to], const_cast<char*>(name.c_str()), 1);
        set(edges[i], "dir", "none");
        set(edges[i], "headclip", "false");
        set(edges[i], "tailclip", "false");
        set(edges[i], "minlen", std::to_string(std::max(0, e.minlen)));
        set(edges[i], "weight", std::to_string(std::max(0, static_cast<int>(e.weight))));
    }

    if (gvLayout(gvc, g, "dot") != 0) {
        agclose(g);
        return {};
    }

    Output out;
    boxf bb = GD_bb(g);
    out.width = bb.UR.x - bb.LL.x;
    out.height = bb.UR.y - bb.LL.y;
    auto map = [&](pointf p) { return Point{p.x - bb.LL.x, bb.UR.y - p.y}; };

    out.centres.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        out.centres[i] = map(ND_coord(nodes[i]));
    out.clusters.resize(clusters.size());
    for (size_t i = 0; i < clusters.size(); ++i) {
        boxf cb = GD_bb(clusters[i]);
        Point a = map(cb.LL), b = map(cb.UR);
        out.clusters[i] = Box{a.x, b.y, b.x - a.x, a.y - b.y};
    }
    out.edges.resize(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) {
        Path path;
        if (edges[i] && ED_spl(edges[i]) && ED_spl(edges[i])->size > 0) {
            const bezier& bz = ED_spl(edges[i])->list[0];
            for (int k = 0; k < bz.size; ++k)
                path.push_back(map(bz.list[k]));
        }
        const Point a = out.centres[in.edges[i].from], b = out.centres[in.edges[i].to];
        if (path.size() < 4 || (path.size() - 1) % 3 != 0) {
            path = {a,
                    {a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3},
                    {a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3},
                    b};
        } else {
            // Back edges may come out head first.
            auto d = [](Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y); };
            if (d(path.front(), b) + d(path.back(), a) < d(path.front(), a) + d(path.back(), b))
                reverse(path);
        }
        out.edges[i] = std::move(path);
    }

    gvFreeLayout(gvc, g);
    agclose(g);
    return out;
}

// The output travels from the child as a flat list of numbers: width, height, the
// centres, the cluster boxes, then each edge as its point count and points.
std::vector<double> flatten(const Output& out) {
    std::vector<double> v{out.width, out.height, static_cast<double>(out.centres.size())};
    for (Point p : out.centres)
        v.insert(v.end(), {p.x, p.y});
    v.push_back(static_cast<double>(out.clusters.size()));
    for (const Box& b : out.clusters)
        v.insert(v.end(), {b.x, b.y, b.width, b.height});
    v.push_back(static_cast<double>(out.edges.size()));
    for (const Path& path : out.edges) {
        v.push_back(static_cast<double>(path.size()));
        for (Point p : path)
            v.insert(v.end(), {p.x, p.y});
    }
    return v;
}

std::optional<Output> unflatten(const std::vector<double>& v, const Input& in) {
    size_t i = 0;
    auto take = [&](double& x) {
        if (i >= v.size()) return false;
        x = v[i++];
        return true;
    };
    auto count = [&](size_t& n, size_t expected) {
        double x;
        if (!take(x) || x != static_cast<double>(expected)) return false;
        n = expected;
        return true;
    };
    Output out;
    size_t n = 0;
    if (!take(out.width) || !take(out.height) || !count(n, in.nodes.size())) return {};
    out.centres.resize(n);
    for (Point& p : out.centres)
        if (!take(p.x) || !take(p.y)) return {};
    if (!count(n, in.clusters.size())) return {};
    out.clusters.resize(n);
    for (Box& b : out.clusters)
        if (!take(b.x) || !take(b.y) || !take(b.width) || !take(b.height)) return {};
    if (!count(n, in.edges.size())) return {};
    out.edges.resize(n);
    for (Path& path : out.edges) {
        double points;
        if (!take(points) || points < 0 || points > static_cast<double>(v.size() - i) / 2)
            return {};
        path.resize(static_cast<size_t>(points));
        for (Point& p : path)
            if (!take(p.x) || !take(p.y)) return {};
    }
    if (i != v.size()) return {};
    return out;
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string describe_size(const Input& in) {
    return std::to_string(in.nodes.size()) + " boxes, " + std::to_string(in.edges.size()) +
           " lines and " + std::to_string(in.clusters.size()) + " groups";
}

// Lays the graph out in a child process and stops it at the deadline. dot cannot be
// interrupted, holds the process-wide lock while it runs and may take minutes (and
// hundreds of megabytes) on dense graphs; in a child it holds no lock of ours, its
// leaks and any crash end with the child, and a slow graph costs at most the deadline.
std::optional<Output> layout_in_child(const Input& in) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure = "the layout could not be started";
        return {};
    }
    pid_t pid;
    {
        // Forking while no other thread is inside Graphviz gives the child a consistent
        // copy of its state; the child's only thread holds the lock from here on.
        std::lock_guard lock(graphviz_mutex());
        if (!context()) {
            close(fds[0]);
            close(fds[1]);
            failure = "the layout engine could not be loaded";
            return {};
        }
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            auto out = run_engine(in);
            if (!out) _exit(1);
            std::vector<double> flat = flatten(*out);
            bool ok = write_all(fds[1], reinterpret_cast<const char*>(flat.data()),
                                flat.size() * sizeof(double));
            _exit(ok ? 0 : 1);
        }
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        failure = "the layout could not be started";
        return {};
    }

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max(1, in.deadline_ms));
    std::string bytes;
    bool finished = false, timed_out = false;
    char buffer[65536];
    while (!finished) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) continue; // the loop notices the deadline
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            finished = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (!finished) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (timed_out) {
        failure = "the layout of " + describe_size(in) + " takes longer than the limit of " +
                  std::to_string(in.deadline_ms) + " ms";
        return {};
    }
    std::optional<Output> out;
    if (finished && bytes.size() % sizeof(double) == 0) {
        std::vector<double> flat(bytes.size() / sizeof(double));
        std::memcpy(flat.data(), bytes.data(), bytes.size());
        out = unflatten(flat, in);
    }
    if (!out) failure = "the layout engine failed on " + describe_size(in);
    return out;
}

} // namespace

bool small_enough_in_process(const Input& in) {
    // dot takes milliseconds on graphs of this size whatever their shape, so they are not
    // worth a process of their own.
    return in.nodes.size() <= 80 && in.edges.size() <= 120 && in.clusters.size() <= 8;
}

const std::string& last_failure() {
    return failure;
}

void forget_failure() {
    failure.clear();
}

std::optional<Output> layout(const Input& in) {
    failure.clear();
    if (!small_enough_in_process(in)) return layout_in_child(in);
    std::lock_guard lock(graphviz_mutex());
    auto out = run_engine(in);
    if (!out) failure = "the layout engine failed on " + describe_size(in);
    return out;
}

std::vector<bool> back_edges(size_t node_count, const std::vector<std::pair<int, int>>& edges) {
    std::vector<bool> reversed(edges.size(), false);
    std::vector<std::vector<size_t>> out(node_count);
    for (size_t i = 0; i < edges.size(); ++i)
        if (edges[i].first >= 0 && edges[i].second >= 0 && edges[i].first != edges[i].second)
            out[edges[i].first].push_back(i);
    std::vector<int> state(node_count, 0); // 0 new, 1 on the stack, 2 done
    std::vector<std::pair<int, size_t>> stack;
    for (size_t root = 0; root < node_count; ++root) {
        if (state[root]) continue;
        state[root] = 1;
        stack.push_back({static_cast<int>(root), 0});
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next == out[node].size()) {
                state[node] = 2;
                stack.pop_back();
                continue;
            }
            size_t e = out[node][next++];
            int head = edges[e].second;
            if (state[head] == 1)
                reversed[e] = true;
            else if (state[head] == 0) {
                state[head] = 1;
                stack.push_back({head, 0});
            }
        }
    }
    return reversed;
}

} // namespace mermaid::graph
