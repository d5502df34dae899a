// The git graph grammar: "gitGraph [LR:|TB:|BT:]", then commit, branch, checkout/switch,
// merge and cherry-pick statements with their id:, tag:, type:, order: and parent:
// attributes. The history is replayed while reading, so that merging an unknown branch,
// a branch into itself or an empty branch is an error at its line, as in git.
#include "common/config.h"
#include "common/lines.h"
#include "gitgraph/model.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>

namespace mermaid::gitgraph {
namespace {

struct Attribute {
    std::string key;
    std::string value;
    size_t offset = 0;     // of the value
    size_t key_offset = 0; // of the key
    bool quoted = false;
};

struct Failure {
    size_t offset;
    std::string message;
};

// "id: \"x\" tag: \"v1\" type: HIGHLIGHT" into key/value pairs.
std::optional<Failure> attributes(std::string_view s, size_t offset, std::vector<Attribute>& out) {
    size_t i = 0;
    auto skip = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    };
    while (true) {
        skip();
        if (i >= s.size()) return std::nullopt;
        size_t key_start = i;
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
            ++i;
        if (i == key_start || i >= s.size() || s[i] != ':')
            return Failure{offset + key_start, "expected an attribute such as id: \"...\""};
        Attribute a;
        a.key = std::string(s.substr(key_start, i - key_start));
        a.key_offset = offset + key_start;
        ++i;
        skip();
        a.offset = offset + i;
        if (i < s.size() && s[i] == '"') {
            size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos)
                return Failure{offset + i, "the closing quote is missing"};
            a.value = std::string(s.substr(i + 1, close - i - 1));
            a.quoted = true;
            i = close + 1;
        } else {
            size_t start = i;
            while (i < s.size() && s[i] != ' ' && s[i] != '\t')
                ++i;
            if (i == start) return Failure{offset + start, "the attribute has no value"};
            a.value = std::string(s.substr(start, i - start));
        }
        out.push_back(std::move(a));
    }
}

// A short, stable id for a commit the source did not name, so that the same source
// always draws the same picture.
std::string generated_id(size_t seq, size_t branch) {
    uint64_t h = 1469598103934665603ULL;
    for (uint64_t v : {static_cast<uint64_t>(seq), static_cast<uint64_t>(branch)})
        for (int k = 0; k < 8; ++k) {
            h ^= (v >> (k * 8)) & 0xff;
            h *= 1099511628211ULL;
        }
    static const char* hex = "0123456789abcdef";
    std::string id = std::to_string(seq) + "-";
    for (int k = 0; k < 7; ++k)
        id += hex[(h >> (k * 4)) & 0xf];
    return id;
}

class Parser {
public:
    Parser(const Source& source, GitGraph& graph) : source_(source), g_(graph) {}

    std::optional<Failure> run() {
        std::vector<Line> lines = content_lines(source_);
        size_t header_end = source_.text.find('\n', source_.keyword_offset());
        heads_.push_back(kNone);
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            std::string_view t = line.text;
            if (line.offset < header_end) {
                if (t == ":" || t == "LR:" || t == "LR") continue;
                if (t == "TB:" || t == "TD:" || t == "TB" || t == "TD") {
                    g_.direction = Direction::TB;
                    continue;
                }
                if (t == "BT:" || t == "BT") {
                    g_.direction = Direction::BT;
                    continue;
                }
                return Failure{line.offset, "expected LR:, TB:, BT: or a new line"};
            }
            // "gitGraph:" leaves the colon on the keyword; nothing else may.
            if (skip_accessibility(lines, i)) continue;
            if (auto f = statement(line)) return f;
        }
        return std::nullopt;
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    std::optional<Failure> statement(const Line& line) {
        std::string_view t = line.text;
        auto rest_of = [&](std::string_view word) {
            std::string_view rest = after_word(t, word);
            return std::pair{rest, line.offset + (t.size() - rest.size())};
        };
        if (starts_with_word(t, "commit")) {
            auto [rest, at] = rest_of("commit");
            return commit(rest, at, line.offset);
        }
        if (starts_with_word(t, "branch")) {
            auto [rest, at] = rest_of("branch");
            return branch(rest, at);
        }
        if (starts_with_word(t, "checkout") || starts_with_word(t, "switch")) {
            auto [rest, at] = rest_of(starts_with_word(t, "checkout") ? "checkout" : "switch");
            std::string name = unquote(rest);
            size_t b = find_branch(name);
            if (name.empty()) return Failure{at, "expected the name of a branch"};
            if (b == kNone) return Failure{at, "there is no branch \"" + name + "\" to check out"};
            current_ = b;
            return std::nullopt;
        }
        if (starts_with_word(t, "merge")) {
            auto [rest, at] = rest_of("merge");
            return merge(rest, at);
        }
        if (starts_with_word(t, "cherry-pick")) {
            auto [rest, at] = rest_of("cherry-pick");
            return cherry_pick(rest, at, line.offset);
        }
        return Failure{line.offset,
                       unknown_word(t) +
                           "expected commit, branch, checkout, switch, merge or cherry-pick"};
    }

    static std::string unquote(std::string_view s) {
        if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
        return std::string(s);
    }

    // The branch name at the start of s; `rest` is left with what follows it.
    static std::string take_name(std::string_view& s) {
        if (!s.empty() && s[0] == '"') {
            size_t close = s.find('"', 1);
            if (close == std::string_view::npos) return "";
            std::string name(s.substr(1, close - 1));
            s = trim_spaces(s.substr(close + 1));
            return name;
        }
        size_t end = s.find_first_of(" \t");
        std::string name(s.substr(0, end));
        s = end == std::string_view::npos ? std::string_view() : trim_spaces(s.substr(end));
        return name;
    }

    size_t find_branch(const std::string& name) const {
        for (size_t i = 0; i < g_.branches.size(); ++i)
            if (g_.branches[i].name == name) return i;
        return kNone;
    }

    bool id_taken(const std::string& id) const {
        return std::any_of(g_.commits.begin(), g_.commits.end(),
                           [&](const Commit& c) { return c.id == id; });
    }

    std::optional<Failure> read_type(const Attribute& a, CommitType& type) {
        if (a.value == "NORMAL")
            type = CommitType::normal;
        else if (a.value == "REVERSE")
            type = CommitType::reverse;
        else if (a.value == "HIGHLIGHT")
            type = CommitType::highlight;
        else
            return Failure{a.offset, "a commit's type is NORMAL, REVERSE or HIGHLIGHT"};
        return std::nullopt;
    }

    // Reads id:, tag: and type: into the commit; `allowed` lists the keys this statement
    // takes besides them.
    std::optional<Failure> commit_attributes(std::string_view rest, size_t at, Commit& c,
                                             bool type_allowed,
                                             std::vector<Attribute>* others = nullptr,
                                             std::initializer_list<std::string_view> allowed = {}) {
        std::vector<Attribute> attrs;
        if (auto f = attributes(rest, at, attrs)) return f;
        for (const Attribute& a : attrs) {
            if (a.key == "id") {
                if (id_taken(a.value))
                    return Failure{a.offset,
                                   "a commit with the id \"" + a.value + "\" exists already"};
                c.id = a.value;
                c.custom_id = true;
            } else if (a.key == "tag") {
                c.tags.push_back(a.value);
            } else if (a.key == "type" && type_allowed) {
                if (auto f = read_type(a, c.type)) return f;
            } else if (a.key == "msg") {
                // A commit message; the picture shows ids, as Mermaid does.
            } else if (std::find(allowed.begin(), allowed.end(), a.key) != allowed.end() &&
                       others) {
                others->push_back(a);
            } else {
                return Failure{a.key_offset, "unknown attribute \"" + a.key + "\""};
            }
        }
        return std::nullopt;
    }

    size_t add(Commit c) {
        c.branch = current_;
        if (c.id.empty()) c.id = generated_id(g_.commits.size(), current_);
        g_.commits.push_back(std::move(c));
        heads_[current_] = g_.commits.size() - 1;
        return g_.commits.size() - 1;
    }

    std::optional<Failure> commit(std::string_view rest, size_t at, size_t) {
        Commit c;
        if (auto f = commit_attributes(rest, at, c, true)) return f;
        if (heads_[current_] != kNone) c.parents.push_back(heads_[current_]);
        add(std::move(c));
        return std::nullopt;
    }

    std::optional<Failure> branch(std::string_view rest, size_t at) {
        std::string_view s = rest;
        std::string name = take_name(s);
        if (name.empty()) return Failure{at, "expected the new branch's name"};
        if (find_branch(name) != kNone)
            return Failure{at, "the branch \"" + name + "\" exists already"};
        Branch b{name, static_cast<double>(g_.branches.size())};
        std::vector<Attribute> attrs;
        if (auto f = attributes(s, at + (rest.size() - s.size()), attrs)) return f;
        for (const Attribute& a : attrs) {
            if (a.key != "order") return Failure{a.key_offset, "a branch takes only order:"};
            if (!parse_number(a.value, b.order))
                return Failure{a.offset, "a branch's order is a number"};
        }
        g_.branches.push_back(b);
        heads_.push_back(heads_[current_]);
        current_ = g_.branches.size() - 1;
        return std::nullopt;
    }

    std::optional<Failure> merge(std::string_view rest, size_t at) {
        std::string_view s = rest;
        std::string name = take_name(s);
        size_t other = find_branch(name);
        if (name.empty()) return Failure{at, "expected the name of the branch to merge"};
        if (other == kNone) return Failure{at, "there is no branch \"" + name + "\" to merge"};
        if (other == current_) return Failure{at, "a branch cannot be merged into itself"};
        if (heads_[current_] == kNone)
            return Failure{at, "the current branch has no commits to merge into"};
        if (heads_[other] == kNone)
            return Failure{at, "the branch \"" + name + "\" has no commits to merge"};
        if (heads_[other] == heads_[current_])
            return Failure{at, "both branches point at the same commit; there is nothing to merge"};
        Commit c;
        if (auto f = commit_attributes(s, at + (rest.size() - s.size()), c, true)) return f;
        bool typed = c.type != CommitType::normal;
        if (!typed) c.type = CommitType::merge;
        c.parents = {heads_[current_], heads_[other]};
        c.merge = true;
        add(std::move(c));
        return std::nullopt;
    }

    std::optional<Failure> cherry_pick(std::string_view rest, size_t at, size_t) {
        Commit c;
        std::vector<Attribute> others;
        std::vector<Attribute> attrs;
        if (auto f = attributes(rest, at, attrs)) return f;
        std::string source_id;
        size_t source_offset = at;
        std::optional<Attribute> parent;
        for (const Attribute& a : attrs) {
            if (a.key == "id") {
                source_id = a.value;
                source_offset = a.offset;
            } else if (a.key == "tag") {
                c.tags.push_back(a.value);
            } else if (a.key == "parent") {
                parent = a;
            } else {
                return Failure{a.key_offset, "a cherry-pick takes id:, tag: and parent:"};
            }
        }
        if (source_id.empty()) return Failure{at, "expected id: of the commit to cherry-pick"};
        size_t picked = kNone;
        for (size_t i = 0; i < g_.commits.size(); ++i)
            if (g_.commits[i].id == source_id) picked = i;
        if (picked == kNone)
            return Failure{source_offset, "there is no commit \"" + source_id + "\""};
        const Commit& p = g_.commits[picked];
        if (p.branch == current_)
            return Failure{source_offset, "a commit cannot be cherry-picked onto its own branch"};
        if (p.type == CommitType::merge && !parent)
            return Failure{source_offset,
                           "cherry-picking a merge needs parent: one of its parents"};
        if (parent) {
            bool ok = p.type == CommitType::merge &&
                      std::any_of(p.parents.begin(), p.parents.end(),
                                  [&](size_t k) { return g_.commits[k].id == parent->value; });
            if (!ok)
                return Failure{parent->offset, "parent: must name a parent of the picked merge"};
        }
        if (heads_[current_] == kNone)
            return Failure{at, "the current branch has no commits to cherry-pick onto"};
        c.type = CommitType::cherry_pick;
        for (size_t k = 0; k < g_.commits.size(); ++k)
            if (g_.commits[k].id == source_id) c.picked = k;
        if (c.tags.empty()) c.tags.push_back("cherry-pick:" + source_id);
        c.parents = {heads_[current_]};
        add(std::move(c));
        return std::nullopt;
    }

    const Source& source_;
    GitGraph& g_;
    size_t current_ = 0;
    std::vector<size_t> heads_; // newest commit per branch, or kNone
};

} // namespace

std::vector<size_t> GitGraph::lane_order() const {
    std::vector<size_t> order(branches.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return branches[a].order < branches[b].order; });
    return order;
}

ParseResult parse(const Source& source) {
    ParseResult result;
    auto graph = std::make_unique<GitGraph>();
    // "gitGraph:" with the colon glued to the keyword.
    std::string_view kw = source.keyword();
    if (kw != "gitGraph" && kw != "gitGraph:") {
        result.error = source.error_at(source.keyword_offset(), "expected gitGraph");
        return result;
    }
    // The main branch's name and place, and what the picture shows, may be configured.
    if (auto name = config_value(source, "mainBranchName"); name && !name->empty())
        graph->branches[0].name = *name;
    if (auto order = config_value(source, "mainBranchOrder")) {
        double v;
        if (parse_number(*order, v)) graph->branches[0].order = v;
    }
    graph->show_branches = config_flag(source, "showBranches", true);
    graph->show_commit_label = config_flag(source, "showCommitLabel", true);
    graph->rotate_commit_label = config_flag(source, "rotateCommitLabel", true);
    graph->parallel_commits = config_flag(source, "parallelCommits", false);
    Parser p(source, *graph);
    if (auto f = p.run()) {
        result.error = source.error_at(f->offset, f->message);
        return result;
    }
    result.diagram = std::move(graph);
    return result;
}

} // namespace mermaid::gitgraph
