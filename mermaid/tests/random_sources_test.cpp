// Random sources of the families with layouts of their own (Cynefin, Venn, fishbone, tree view,
// ...): valid ones must parse, lay out and draw well-formed SVG; damaged ones must either parse or
// fail with an error that points into the source, never crash. Run under the sanitizers
// (-DSORBAK_SANITIZE=ON) to catch reads past the end of a line.
#include "checks.h"
#include "mermaid/mermaid.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace mermaid;

namespace {

using Rng = std::mt19937;

int pick(Rng& rng, int n) {
    return static_cast<int>(rng() % static_cast<unsigned>(n));
}

std::string words(Rng& rng) {
    const char* w[] = {"alpha", "beta", "a much longer piece of text", "x", "Ölçüm", "<&>", "42"};
    std::string s = w[pick(rng, 7)];
    for (int i = pick(rng, 3); i > 0; --i)
        s += std::string(" ") + w[pick(rng, 7)];
    return s;
}

std::string random_cynefin(Rng& rng) {
    const char* domains[] = {"complex", "complicated", "clear", "chaotic", "confusion"};
    std::string s = "cynefin-beta\n";
    if (pick(rng, 2)) s += "  title " + words(rng) + "\n";
    for (int b = pick(rng, 8); b > 0; --b) {
        s += std::string("  ") + domains[pick(rng, 5)] + "\n";
        for (int i = pick(rng, 6); i > 0; --i)
            s += "    \"" + words(rng) + "\"\n";
    }
    for (int t = pick(rng, 6); t > 0; --t) {
        s += std::string("  ") + domains[pick(rng, 5)] + " --> " + domains[pick(rng, 5)];
        if (pick(rng, 2)) s += " : \"" + words(rng) + "\"";
        s += "\n";
    }
    return s;
}

std::string random_venn(Rng& rng) {
    std::string s = "venn-beta\n";
    if (pick(rng, 2)) s += "  title \"" + words(rng) + "\"\n";
    int sets = 1 + pick(rng, 8);
    for (int i = 0; i < sets; ++i) {
        s += "  set S" + std::to_string(i);
        if (pick(rng, 2)) s += "[\"" + words(rng) + "\"]";
        if (pick(rng, 2)) s += ":" + std::to_string(1 + pick(rng, 30));
        s += "\n";
        for (int t = pick(rng, 3); t > 0; --t)
            s += "    text t" + std::to_string(i) + "_" + std::to_string(t) + "[\"" + words(rng) +
                 "\"]\n";
    }
    for (int u = sets > 1 ? pick(rng, 6) : 0; u > 0; --u) {
        int a = pick(rng, sets), b = pick(rng, sets);
        if (a == b) continue;
        std::string line =
            "S" + std::to_string(std::min(a, b)) + ",S" + std::to_string(std::max(a, b));
        if (s.find("union " + line + "\n") != std::string::npos ||
            s.find("union " + line + "[") != std::string::npos ||
            s.find("union " + line + ":") != std::string::npos)
            continue;
        s += "  union " + line;
        if (pick(rng, 2)) s += "[\"" + words(rng) + "\"]";
        if (pick(rng, 2)) s += ":" + std::to_string(1 + pick(rng, 10));
        s += "\n";
    }
    if (pick(rng, 2)) s += "  style S0 fill:#ff8800,stroke-width:3px\n";
    return s;
}

std::string random_ishikawa(Rng& rng) {
    std::string s =
        std::string(pick(rng, 2) ? "ishikawa-beta" : "ishikawa") + "\n  " + words(rng) + "\n";
    // Each line at most one level deeper than the one before it.
    int depth = -1;
    for (int i = pick(rng, 30); i > 0; --i) {
        depth = pick(rng, depth + 2); // the first cause is a category
        if (depth > 5) depth = 5;
        s += std::string(2 + 2 * static_cast<size_t>(depth), ' ') +
             (pick(rng, 12) ? words(rng) : "[]") + "\n";
    }
    return s;
}

std::string random_treeview(Rng& rng) {
    std::string s = "treeView-beta\n";
    int depth = -1;
    bool boxes = pick(rng, 3) == 0;
    for (int i = 1 + pick(rng, 30); i > 0; --i) {
        depth = pick(rng, depth + 2);
        std::string prefix = boxes ? "" : std::string(2 + 4 * static_cast<size_t>(depth), ' ');
        for (int d = 0; boxes && d < depth; ++d)
            prefix += d + 1 == depth ? "\u251c\u2500\u2500 " : "\u2502   ";
        s += prefix + (pick(rng, 3) ? words(rng) : "\"" + words(rng) + "\"");
        if (pick(rng, 3) == 0) s += "/";
        if (pick(rng, 5) == 0) s += " :::highlight";
        if (pick(rng, 5) == 0) s += pick(rng, 2) ? " icon(none)" : " icon(logos:x)";
        if (pick(rng, 4) == 0) s += " ## " + words(rng);
        s += "\n";
    }
    return s;
}

std::string random_eventmodeling(Rng& rng) {
    const char* kinds[] = {"ui", "scn", "pcr", "cmd", "rmo", "evt"};
    const char* spaces[] = {"", "", "Shop.", "Warehouse."};
    std::string s = "eventmodeling\n";
    int frames = 1 + pick(rng, 25);
    std::string blocks;
    // Numbers are unique but not in order.
    std::vector<int> numbers(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        numbers[static_cast<size_t>(i)] = i + 1;
    std::shuffle(numbers.begin(), numbers.end(), rng);
    for (int i = 0; i < frames; ++i) {
        int number = numbers[static_cast<size_t>(i)];
        s += std::string(pick(rng, 4) ? "tf " : "rf ") + std::to_string(number) + " " +
             kinds[pick(rng, 6)] + " " + spaces[pick(rng, 4)] + "Entity" + std::to_string(i);
        switch (pick(rng, 4)) {
        case 0:
            s += " { a: " + words(rng) + " }";
            break;
        case 1:
            s += " [[D" + std::to_string(i) + "]]";
            blocks += "data D" + std::to_string(i) + " {\n  " + words(rng) + "\n  b: 2\n}\n";
            break;
        default:
            break;
        }
        if (pick(rng, 4) == 0) s += " ->> " + std::to_string(1 + pick(rng, frames));
        s += "\n";
    }
    return s + blocks;
}

std::string random_wardley(Rng& rng) {
    auto coord = [&] { return "0." + std::to_string(pick(rng, 100)); };
    std::string s = "wardley-beta\n";
    if (pick(rng, 2)) s += "title " + words(rng) + "\n";
    if (pick(rng, 3) == 0) s += "size [" + std::to_string(300 + pick(rng, 1500)) + ", 600]\n";
    if (pick(rng, 3) == 0) s += "evolution A / a -> B@0.4 -> C -> D\n";
    int n = 1 + pick(rng, 30);
    const char* decorators[] = {"",       " (inertia)",   " (build)",
                                " (buy)", " (outsource)", " (market)"};
    for (int i = 0; i < n; ++i) {
        s += std::string(pick(rng, 6) ? "component" : "anchor") + " C" + std::to_string(i) + " [" +
             coord() + ", " + coord() + "]";
        if (pick(rng, 3) == 0) s += " label [" + std::to_string(pick(rng, 80) - 40) + ", 10]";
        s += decorators[pick(rng, 6)];
        s += "\n";
    }
    if (pick(rng, 2)) {
        s += "pipeline C0 {\n";
        for (int k = pick(rng, 4); k > 0; --k)
            s += "  component P" + std::to_string(k) + " [" + coord() + "]\n";
        s += "}\n";
    }
    const char* arrows[] = {" -> ", " +> ", " +< ", " +<> ", " +'x'> "};
    for (int e = pick(rng, 2 * n); e > 0; --e)
        s += "C" + std::to_string(pick(rng, n)) + arrows[pick(rng, 5)] + "C" +
             std::to_string(pick(rng, n)) + (pick(rng, 4) ? "" : "; " + words(rng)) + "\n";
    for (int e = pick(rng, 3); e > 0; --e)
        s += "evolve C" + std::to_string(pick(rng, n)) + " " + coord() + "\n";
    if (pick(rng, 2)) s += "note \"" + words(rng) + "\" [" + coord() + ", " + coord() + "]\n";
    if (pick(rng, 2))
        s += "annotation 1,[" + coord() + ", " + coord() + "] \"" + words(rng) + "\"\n";
    if (pick(rng, 3) == 0)
        s += "deaccelerator " + words(rng) + " [" + coord() + ", " + coord() + "]\n";
    return s;
}

// A random expression in the given notation; `depth` bounds the nesting.
std::string railroad_expression(Rng& rng, int notation, int depth) {
    auto leaf = [&]() -> std::string {
        std::string name = "r" + std::to_string(pick(rng, 5));
        std::string text = pick(rng, 2) ? "x" : "<&>";
        if (notation == 0)
            return pick(rng, 2) ? "terminal(\"" + text + "\")" : "nonterminal(\"" + name + "\")";
        return pick(rng, 2) ? "\"" + text + "\"" : name;
    };
    if (depth == 0 || pick(rng, 3) == 0) return leaf();
    int n = 1 + pick(rng, 3);
    std::vector<std::string> parts;
    for (int i = 0; i < n; ++i)
        parts.push_back(railroad_expression(rng, notation, depth - 1));
    auto join = [&](const char* sep) {
        std::string s;
        for (size_t i = 0; i < parts.size(); ++i)
            s += (i ? sep : "") + parts[i];
        return s;
    };
    int form = pick(rng, 5);
    if (notation == 0) {
        const char* many[] = {"sequence", "choice"};
        const char* one[] = {"optional", "zeroOrMore", "oneOrMore"};
        if (form < 2) return std::string(many[form]) + "(" + join(", ") + ")";
        return std::string(one[form - 2]) + "(" + parts[0] + ")";
    }
    const char* bar = notation == 1 ? " | " : " / ";
    switch (form) {
    case 0:
        return "( " + join(" ") + " )";
    case 1:
        return "( " + join(bar) + " )";
    case 2:
        return notation == 3 ? "( " + parts[0] + " )?" : "[ " + parts[0] + " ]";
    case 3:
        return notation == 2 ? "*( " + parts[0] + " )" : "( " + parts[0] + " )*";
    default:
        return notation == 2   ? "1*( " + parts[0] + " )"
               : notation == 3 ? "!" + leaf()
                               : "( " + parts[0] + " )+";
    }
}

std::string random_railroad(Rng& rng) {
    const char* headers[] = {"railroad-beta", "railroad-ebnf-beta", "railroad-abnf-beta",
                             "railroad-peg-beta"};
    int notation = pick(rng, 4);
    std::string s = std::string(headers[notation]) + "\n";
    if (pick(rng, 2)) s += "  title " + words(rng) + "\n";
    for (int r = 1 + pick(rng, 6); r > 0; --r)
        s += "  rule" + std::to_string(r) + (notation == 3 ? " <- " : " = ") +
             railroad_expression(rng, notation, 4) + " ;\n";
    return s;
}

struct Family {
    const char* name;
    std::function<std::string(Rng&)> make;
};

const Family kFamilies[] = {
    {"cynefin", random_cynefin},
    {"venn", random_venn},
    {"ishikawa", random_ishikawa},
    {"treeView", random_treeview},
    {"eventmodeling", random_eventmodeling},
    {"wardley", random_wardley},
    {"railroad", random_railroad},
};

// Overwrites, inserts or deletes a few bytes, often with the grammar's own punctuation.
std::string damage(std::string s, Rng& rng) {
    const char bytes[] = "\"[](){}:;,-><=|/*+?!#\n \t\\'0.5";
    for (int i = 1 + pick(rng, 3); i > 0 && !s.empty(); --i) {
        size_t at = static_cast<size_t>(pick(rng, static_cast<int>(s.size())));
        char c = bytes[pick(rng, sizeof bytes - 1)];
        switch (pick(rng, 3)) {
        case 0:
            s[at] = c;
            break;
        case 1:
            s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), c);
            break;
        default:
            s.erase(at, 1);
            break;
        }
    }
    return s;
}

} // namespace

TEST(RandomSources, ValidSourcesLayOutAndDraw) {
    const Theme theme = Theme::modern();
    for (const Family& f : kFamilies) {
        Rng rng(20261217);
        for (int i = 0; i < 150; ++i) {
            std::string source = f.make(rng);
            SCOPED_TRACE(source);
            auto parsed = parse(source);
            ASSERT_TRUE(parsed) << f.name << ": " << describe(parsed.error);
            auto laid = layout(*parsed.diagram, LayoutConfig{}, theme);
            ASSERT_TRUE(laid) << f.name;
            ASSERT_GT(laid->width(), 0);
            ASSERT_GT(laid->height(), 0);
            ASSERT_EQ(test::check_svg(render_svg(*laid, theme)), "") << f.name;
        }
    }
}

TEST(RandomSources, DamagedSourcesFailAtAPlaceInTheSource) {
    const Theme theme = Theme::modern();
    for (const Family& f : kFamilies) {
        Rng rng(7);
        for (int i = 0; i < 300; ++i) {
            std::string source = damage(f.make(rng), rng);
            SCOPED_TRACE(source);
            auto parsed = parse(source);
            if (parsed) {
                auto laid = layout(*parsed.diagram, LayoutConfig{}, theme);
                ASSERT_TRUE(laid) << f.name;
                ASSERT_EQ(test::check_svg(render_svg(*laid, theme)), "") << f.name;
                continue;
            }
            int lines = 1 + static_cast<int>(std::count(source.begin(), source.end(), '\n'));
            EXPECT_GE(parsed.error.line, 1) << f.name;
            EXPECT_LE(parsed.error.line, lines) << f.name;
            EXPECT_GE(parsed.error.column, 1) << f.name;
            EXPECT_FALSE(parsed.error.message.empty()) << f.name;
        }
    }
}
