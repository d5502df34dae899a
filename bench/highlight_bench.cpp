// Syntax highlighting: the tokenizer's throughput on 1 MB of code in three grammars (the Python
// sample has non-ASCII comments, so it takes the decoding path; the others are ASCII), and what
// highlighting adds to rendering a document that is mostly code blocks (the same document with
// an unknown language word is the baseline).
#include "build/builder.h"
#include "highlight/grammar.h"
#include "render.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

constexpr size_t one_megabyte = 1 << 20;

constexpr std::string_view python_sample = R"PY(import os
from dataclasses import dataclass, field


@dataclass(frozen=True)
class Entry:
    """One line of the index: a name, its size and the tags found in it."""

    name: str
    size: int = 0
    tags: list = field(default_factory=list)

    def matches(self, query: str) -> bool:
        # Büyük/küçük harf ayrımı yok: adı ya da etiketlerden biri eşleşir.
        q = query.lower()
        return q in self.name.lower() or any(q in t.lower() for t in self.tags)


def scan(root, limit=1_000, ratio=0.75):
    entries = []
    for dirpath, _dirs, files in os.walk(root):
        for f in files:
            path = os.path.join(dirpath, f)
            if len(entries) >= limit * ratio:
                raise RuntimeError(f"too many files under {root!r}")
            entries.append(Entry(f, os.path.getsize(path), ['x', "y"]))
    return sorted(entries, key=lambda e: (e.size, e.name))  # largest last
)PY";

constexpr std::string_view javascript_sample = R"JS(import { readFile } from "node:fs/promises";

/**
 * Loads the settings file and merges it over the defaults.
 */
export async function loadSettings(path, defaults = {}) {
  const text = await readFile(path, "utf8");
  let parsed = null;
  try {
    parsed = JSON.parse(text);
  } catch (err) {
    console.warn(`settings: ${path} is not valid JSON: ${err.message}`);
    return { ...defaults };
  }
  const out = Object.assign({}, defaults);
  for (const [key, value] of Object.entries(parsed)) {
    if (typeof value === 'undefined' || value === null) continue;
    out[key] = value; // later files win
  }
  return out;
}

class Cache extends Map {
  constructor(limit = 0x100) {
    super();
    this.limit = limit;
  }
  set(key, value) {
    if (this.size >= this.limit) this.delete(this.keys().next().value);
    return super.set(key, value * 1.5e3);
  }
}
)JS";

constexpr std::string_view rust_sample = R"RS(use std::collections::HashMap;
use std::fmt;

/// A counted word and where it was first seen.
#[derive(Debug, Clone, PartialEq)]
pub struct Word<'a> {
    pub text: &'a str,
    pub count: u32,
    pub first: usize,
}

impl<'a> fmt::Display for Word<'a> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{} ({}x, at {})", self.text, self.count, self.first)
    }
}

pub fn count_words(text: &str) -> Vec<Word<'_>> {
    let mut seen: HashMap<&str, Word> = HashMap::new();
    for (i, w) in text.split_whitespace().enumerate() {
        /* words are compared as written */
        let entry = seen.entry(w).or_insert(Word { text: w, count: 0, first: i });
        entry.count += 1;
    }
    let mut words: Vec<Word> = seen.into_values().collect();
    words.sort_by(|a, b| b.count.cmp(&a.count).then(a.first.cmp(&b.first)));
    if words.len() > 0x1000 { words.truncate(4_096); }
    match words.first() { Some(w) => println!("top: {w}"), None => {} }
    words
}
)RS";

// Repeats a sample until the result holds at least `size` bytes.
std::string repeat_to(std::string_view sample, size_t size) {
    std::string out;
    out.reserve(size + sample.size());
    while (out.size() < size)
        out += sample;
    return out;
}

void tokenize_megabyte(benchmark::State& state, std::string_view grammar_name,
                       std::string_view sample) {
    const sorbak::highlight::Grammar* g = sorbak::highlight::grammar(grammar_name);
    if (!g) {
        state.SkipWithError("no such grammar");
        return;
    }
    const std::string code = repeat_to(sample, one_megabyte);
    size_t tokens = 0;
    for (auto _ : state) {
        auto result = sorbak::highlight::tokenize(*g, code);
        tokens = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * code.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}

void BM_TokenizePython(benchmark::State& state) {
    tokenize_megabyte(state, "python", python_sample);
}
void BM_TokenizeJavaScript(benchmark::State& state) {
    tokenize_megabyte(state, "javascript", javascript_sample);
}
void BM_TokenizeRust(benchmark::State& state) {
    tokenize_megabyte(state, "rust", rust_sample);
}
BENCHMARK(BM_TokenizePython)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeJavaScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeRust)->Unit(benchmark::kMillisecond);

// About 1 MB of Markdown that is mostly code: each section is a heading, one sentence and
// three fenced blocks. With `highlighted` false every fence names a language the core does
// not know, so the two documents differ only in whether their code is tokenized.
std::string code_document(bool highlighted) {
    const std::string_view languages[] = {"python", "javascript", "rust"};
    const std::string_view samples[] = {python_sample, javascript_sample, rust_sample};
    std::string doc = "# Kod örnekleri\n\n";
    for (int section = 0; doc.size() < one_megabyte; ++section) {
        doc += "## Bölüm " + std::to_string(section) + "\n\nAşağıdaki örnekler aynı işi yapar.\n\n";
        for (int k = 0; k < 3; ++k) {
            doc += "```";
            doc += highlighted ? languages[k] : std::string_view("plaintext");
            doc += "\n";
            doc += samples[k];
            doc += "```\n\n";
        }
    }
    return doc;
}

void render_code_document(benchmark::State& state, bool highlighted) {
    const std::string doc = code_document(highlighted);
    size_t spans = 0;
    for (auto _ : state) {
        sorbak::Document result = sorbak::render(doc, "/tmp/bench/code.md");
        spans = result.spans.size();
        benchmark::DoNotOptimize(result.text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
    state.counters["spans"] = static_cast<double>(spans);
}

void BM_RenderCodeDocumentHighlighted(benchmark::State& state) {
    render_code_document(state, true);
}
void BM_RenderCodeDocumentUnknownLanguage(benchmark::State& state) {
    render_code_document(state, false);
}
// The code blocks of that document alone, appended through the builder: what highlighting
// costs without the parsing around it.
void append_code_blocks(benchmark::State& state, bool highlighted) {
    const std::string_view languages[] = {"python", "javascript", "rust"};
    const std::string_view samples[] = {python_sample, javascript_sample, rust_sample};
    size_t bytes = 0;
    for (auto _ : state) {
        sorbak::Builder b(0, sorbak::Resolver{}, std::nullopt);
        for (size_t k = 0; b.text.size() < one_megabyte; k = (k + 1) % 3) {
            std::string_view code = samples[k].substr(0, samples[k].size() - 1);
            b.code_block(highlighted ? languages[k] : std::string_view("plaintext"), code);
        }
        bytes = b.text.size();
        benchmark::DoNotOptimize(b.spans.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_CodeBlocksHighlighted(benchmark::State& state) {
    append_code_blocks(state, true);
}
void BM_CodeBlocksUnknownLanguage(benchmark::State& state) {
    append_code_blocks(state, false);
}
BENCHMARK(BM_CodeBlocksUnknownLanguage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeBlocksHighlighted)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RenderCodeDocumentUnknownLanguage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderCodeDocumentHighlighted)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
