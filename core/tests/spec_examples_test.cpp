// Our parser against the example files: every CommonMark example, and the GitHub extension
// examples except those listed below with the reason.
#include "html_writer.h"
#include "markdown/parser/parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Example {
    int number;
    std::string section;
    std::string kind; // what follows "example" on the fence line
    std::string markdown;
    std::string html;
};

std::vector<Example> read_examples(const std::string& path) {
    std::ifstream in(path);
    std::vector<Example> out;
    std::string line, section;
    int number = 0;
    const std::string fence(32, '`');
    while (std::getline(in, line)) {
        if (line.starts_with("#")) {
            size_t i = line.find_first_not_of('#');
            if (i != std::string::npos && line[i] == ' ') section = line.substr(i + 1);
            continue;
        }
        if (!line.starts_with(fence + " example")) continue;
        Example ex{++number, section, line.substr(fence.size() + 8), {}, {}};
        std::string* target = &ex.markdown;
        while (std::getline(in, line) && line != fence) {
            if (line == ".") {
                target = &ex.html;
                continue;
            }
            *target += line + "\n";
        }
        for (std::string* s : {&ex.markdown, &ex.html}) {
            std::string fixed;
            for (size_t i = 0; i < s->size(); ++i) {
                if (s->compare(i, 3, "\xE2\x86\x92") == 0) {
                    fixed += '\t';
                    i += 2;
                } else {
                    fixed += (*s)[i];
                }
            }
            *s = fixed;
        }
        out.push_back(std::move(ex));
    }
    return out;
}

// Line breaks next to tags do not matter to a browser, nor the order of attributes or a
// closing "/" in an empty element; the example files are not consistent about them.
std::string normalize(const std::string& raw) {
    std::string html;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw.compare(i, 7, "<input ") != 0) {
            html += raw[i];
            continue;
        }
        const size_t end = raw.find('>', i);
        std::string inner = raw.substr(i + 7, end - i - 7);
        if (inner.ends_with("/")) inner.pop_back();
        std::vector<std::string> attrs;
        std::istringstream words(inner);
        for (std::string w; words >> w;)
            attrs.push_back(w);
        std::sort(attrs.begin(), attrs.end());
        html += "<input";
        for (const std::string& a : attrs)
            html += " " + a;
        html += ">";
        i = end;
    }
    std::string out;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '\n' && ((i > 0 && html[i - 1] == '>') ||
                          (i + 1 < html.size() && html[i + 1] == '<') || i + 1 == html.size()))
            continue;
        out += c;
    }
    return out;
}

std::string render(const std::string& markdown, bool extensions) {
    sorbak::md::Pool pool;
    return sorbak::test::to_html(
        sorbak::md::parse_markdown(markdown, pool, sorbak::md::ParseOptions{extensions}));
}

std::string failures(const std::vector<Example>& examples, const std::map<int, std::string>& skip,
                     bool extensions_only, bool extensions, int& passed) {
    std::ostringstream report;
    passed = 0;
    for (const Example& ex : examples) {
        if (extensions_only && ex.kind.empty()) continue;
        if (skip.count(ex.number)) continue;
        const std::string got = render(ex.markdown, extensions);
        if (normalize(got) == normalize(ex.html)) {
            ++passed;
            continue;
        }
        report << "example " << ex.number << " (" << ex.section << ")\n--- markdown\n"
               << ex.markdown << "--- expected\n"
               << ex.html << "--- got\n"
               << got << "\n";
    }
    return report.str();
}

const std::string kCorpus = SORBAK_CORPUS_DIR;

} // namespace

TEST(SpecExamples, EveryCommonMarkExample) {
    const auto examples = read_examples(kCorpus + "/commonmark/spec.txt");
    ASSERT_EQ(examples.size(), 652u);
    int passed = 0;
    const std::string report = failures(examples, {}, false, false, passed);
    EXPECT_EQ(report, "") << passed << " passed";
}

// Examples of the GitHub file that the rules we follow answer differently.
const std::map<int, std::string> kGithubExceptions = {
    {653, "raw HTML stays HTML: no tag filter"},
};

TEST(SpecExamples, GithubExtensionExamples) {
    const auto examples = read_examples(kCorpus + "/gfm/spec.txt");
    int passed = 0;
    const std::string report = failures(examples, kGithubExceptions, true, true, passed);
    EXPECT_EQ(report, "") << passed << " passed";
}

const std::map<int, std::string> kExtensionsFileExceptions = {
    {20, "the file asks only that it does not crash; its HTML is marked to be ignored"},
    {22, "raw HTML stays HTML: no tag filter"},
};

TEST(SpecExamples, GithubExtensionsFile) {
    const auto examples = read_examples(kCorpus + "/gfm/extensions.txt");
    int passed = 0;
    const std::string report = failures(examples, kExtensionsFileExceptions, false, true, passed);
    EXPECT_EQ(report, "") << passed << " passed";
}
