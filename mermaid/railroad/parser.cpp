// The four railroad notations, each read by its own small recursive-descent parser over
// one shared tokenizer. Every rule ends with ';'. A "title" line and accTitle/accDescr
// lines may stand between rules.
//   railroad-beta:       name = sequence(terminal("a"), choice(nonterminal("b"), ...)) ;
//                        also optional, zeroOrMore, oneOrMore and special
//   railroad-ebnf-beta:  name = a , "b" | [ c ] { d } ( e )? f* g+ ? special ? ;  (or ::=)
//   railroad-abnf-beta:  name = a / "b" *c 1*( d ) 2*4e 3f [ g ] %x30-39 <prose> ;  (=/ adds)
//   railroad-peg-beta:   Name <- A / "b" C? D* E+ &F !G [a-z] . ( H ) ;
#include "common/lines.h"
#include "railroad/model.h"

#include <cctype>
#include <map>

namespace mermaid::railroad {
namespace {

constexpr int kMaxNesting = 40; // deeper expressions are not drawable anyway
constexpr size_t kMaxRules = 300;

// Kind stays end once the lexer reaches the end of the text. Offset is the token's first character
// in the whole text (the opening quote, for a string), so errors point back into the source.
struct Token {
    enum Kind { end, word, string, special, repeat, punct } kind = end;
    std::string text;
    size_t offset = 0;
};

// A parse error whose offset is a position in the text given to the lexer; parse turns it into a
// located error through source.error_at.
struct Failure {
    size_t offset;
    std::string message;
};

// Bytes of 0x80 and above count as letters, so names written in UTF-8 letters lex as single words.
bool word_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Beyond word_start characters and digits, ABNF and EBNF names may contain '-', and
// constructor-notation words may contain '.'.
bool word_char(char c, Notation n) {
    return word_start(c) || std::isdigit(static_cast<unsigned char>(c)) ||
           (c == '-' && n == Notation::abnf) || (c == '-' && n == Notation::ebnf) ||
           (c == '.' && n == Notation::constructors);
}

// Hands out one token per next() call from the position i_. The text is held by reference, so it
// must outlive the lexer. Which characters form which token depends on the notation.
class Lexer {
public:
    Lexer(const std::string& text, size_t start, Notation n) : s_(text), i_(start), n_(n) {}

    // On success t holds the next token and the position moves past it; at the end of the text t
    // keeps kind end. On failure only t's offset is set, and the position stays on the failing
    // character.
    std::optional<Failure> next(Token& t) {
        skip_blanks();
        t = Token{};
        t.offset = i_;
        if (i_ >= s_.size()) return std::nullopt;
        char c = s_[i_];
        auto take = [&](Token::Kind k, size_t len) {
            t.kind = k;
            t.text = s_.substr(i_, len);
            i_ += len;
        };
        // Either quote opens a string, and the same quote must close it before the line ends, so a
        // string cannot span lines or contain its own quote; the token's text excludes the quotes.
        if (c == '"' || c == '\'') {
            size_t close = s_.find(c, i_ + 1);
            size_t eol = s_.find('\n', i_);
            if (close == std::string::npos || close > eol)
                return Failure{i_, std::string("the string's closing ") + c + " is missing"};
            t.kind = Token::string;
            t.text = s_.substr(i_ + 1, close - i_ - 1);
            i_ = close + 1;
            return std::nullopt;
        }
        // ABNF prose runs up to the next '>' and becomes one special token, brackets included;
        // this search is not limited to the current line.
        if (n_ == Notation::abnf && c == '<') {
            size_t close = s_.find('>', i_ + 1);
            if (close == std::string::npos)
                return Failure{i_, "the prose's closing '>' is missing"};
            take(Token::special, close + 1 - i_);
            return std::nullopt;
        }
        // ABNF numeric value: '%', an optional base letter, then hex digits, '-' and '.', e.g.
        // "%x30-39" or "%d13.10". A bare "%x" fails, and the kept text includes the '%'.
        if (n_ == Notation::abnf && c == '%') {
            size_t j = i_ + 1;
            if (j < s_.size() && (s_[j] == 'x' || s_[j] == 'd' || s_[j] == 'b')) ++j;
            size_t digits = j;
            while (j < s_.size() && (std::isxdigit(static_cast<unsigned char>(s_[j])) ||
                                     s_[j] == '-' || s_[j] == '.'))
                ++j;
            if (j == digits) return Failure{i_, "expected a value such as %x41 or %d65"};
            take(Token::special, j - i_);
            return std::nullopt;
        }
        // ABNF repeat prefix: digits, then optionally '*' and more digits, e.g. "2*4", "*", "3" or
        // "1*". In ABNF a digit therefore never starts a word, and '*' never becomes punctuation.
        if (n_ == Notation::abnf && (std::isdigit(static_cast<unsigned char>(c)) || c == '*')) {
            size_t j = i_;
            while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j])))
                ++j;
            if (j < s_.size() && s_[j] == '*') {
                ++j;
                while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j])))
                    ++j;
            }
            take(Token::repeat, j - i_);
            return std::nullopt;
        }
        // PEG character class: a backslash skips the next character, so in "[\]]" the escaped ']'
        // does not close it. The class must close on its own line and is kept, brackets included,
        // as a special token.
        if (n_ == Notation::peg && c == '[') {
            size_t j = i_ + 1;
            while (j < s_.size() && s_[j] != ']' && s_[j] != '\n')
                j += s_[j] == '\\' ? 2 : 1;
            if (j >= s_.size() || s_[j] != ']')
                return Failure{i_, "the character class's closing ']' is missing"};
            take(Token::special, j + 1 - i_);
            return std::nullopt;
        }
        if (word_start(c)) {
            size_t j = i_;
            while (j < s_.size() && word_char(s_[j], n_))
                ++j;
            take(Token::word, j - i_);
            return std::nullopt;
        }
        // These are tried before single characters, so "=/" is one token rather than '=' then '/'.
        // "::=" and "<-" are recognised only here, since ':' and '<' are not single punctuation.
        for (std::string_view p : {"::=", "<-", "=/"})
            if (std::string_view(s_).substr(i_, p.size()) == p) {
                take(Token::punct, p.size());
                return std::nullopt;
            }
        // All notations share this set; a character meaningful in only one notation still lexes in
        // the others and is rejected by the parser.
        if (std::string_view("=;()[]{},|/*+?&!.-").find(c) != std::string_view::npos) {
            take(Token::punct, 1);
            return std::nullopt;
        }
        // Anything else, such as a lone ':' or a '<' outside ABNF, stops lexing at that character.
        return Failure{i_, std::string("unexpected character '") + c + "'"};
    }

    // Lets the parser look at the character before a token, to tell "a?" from "a ?".
    const std::string& text() const { return s_; }

    // EBNF's "? special sequence ?": the text from here to the next '?' on the line, read
    // when a '?' stands where a symbol is expected.
    std::optional<Failure> special_until_question_mark(Token& t) {
        // The lexer's position is already past the opening '?' token, so "? digits ?" yields
        // "digits" after trimming; the closing '?' must be on the same line.
        size_t close = s_.find('?', i_);
        size_t eol = s_.find('\n', i_);
        if (close == std::string::npos || close > eol)
            return Failure{i_, "the special sequence's closing '?' is missing"};
        t.kind = Token::special;
        t.text = std::string(trim_spaces(std::string_view(s_).substr(i_, close - i_)));
        i_ = close + 1;
        return std::nullopt;
    }

private:
    // Skips whitespace, including newlines, and EBNF "(* ... *)" comments; a comment with no "*)"
    // consumes the rest of the text.
    void skip_blanks() {
        while (i_ < s_.size()) {
            if (std::isspace(static_cast<unsigned char>(s_[i_]))) {
                ++i_;
            } else if (n_ == Notation::ebnf && s_.compare(i_, 2, "(*") == 0) {
                size_t close = s_.find("*)", i_ + 2);
                i_ = close == std::string::npos ? s_.size() : close + 2;
            } else {
                break;
            }
        }
    }

    // In parse this is the copy of the text with title and accessibility lines blanked.
    const std::string& s_;
    size_t i_;
    Notation n_;
};

// Keeps one token of lookahead in tok_. advance() must be called once before the first rule. Each
// method starts with tok_ on its first token and leaves tok_ on the token after what it read.
class Parser {
public:
    Parser(const std::string& text, size_t start, Notation n) : lex_(text, start, n), n_(n) {}

    std::optional<Failure> advance() { return lex_.next(tok_); }
    const Token& token() const { return tok_; }
    bool is(std::string_view p) const { return tok_.kind == Token::punct && tok_.text == p; }

    // Consumes the punctuation p, or fails at the current token with "expected " plus what,
    // consuming nothing.
    std::optional<Failure> expect(std::string_view p, std::string_view what) {
        if (!is(p)) return Failure{tok_.offset, "expected " + std::string(what)};
        return advance();
    }

    // One whole expression of the notation.
    std::optional<Failure> expression(Node& out) {
        // A top-level call() leaves its own level counted, because call's callers undo it;
        // resetting here starts every rule from zero.
        depth_ = 0;
        return n_ == Notation::constructors ? call(out) : alternatives(out);
    }

private:
    // Counts one more open level and fails once more than kMaxNesting are open. Each successful
    // deeper() is paired with a --depth_ in primary or in the caller.
    std::optional<Failure> deeper() {
        if (++depth_ > kMaxNesting)
            return Failure{tok_.offset, "the expression nests more than " +
                                            std::to_string(kMaxNesting) + " levels deep"};
        return std::nullopt;
    }

    // name(args) of the constructor notation.
    std::optional<Failure> call(Node& out) {
        // The argument loop below closes the level opened here after each nested call returns;
        // call itself does not.
        if (auto f = deeper()) return f;
        if (tok_.kind != Token::word)
            return Failure{tok_.offset, "expected terminal, nonterminal, special, sequence, "
                                        "choice, optional, zeroOrMore or oneOrMore"};
        // std::less<> lets find take the token text directly. Names are case-sensitive, so
        // "ZeroOrMore" is unknown.
        static const std::map<std::string, Node::Kind, std::less<>> kinds = {
            {"terminal", Node::Kind::terminal},       {"nonterminal", Node::Kind::nonterminal},
            {"special", Node::Kind::special},         {"sequence", Node::Kind::sequence},
            {"choice", Node::Kind::choice},           {"optional", Node::Kind::optional},
            {"zeroOrMore", Node::Kind::zero_or_more}, {"oneOrMore", Node::Kind::one_or_more}};
        auto it = kinds.find(tok_.text);
        if (it == kinds.end())
            return Failure{tok_.offset, "unknown constructor \"" + tok_.text +
                                            "\"; terminal, nonterminal, special, sequence, "
                                            "choice, optional, zeroOrMore or oneOrMore"};
        out.kind = it->second;
        if (auto f = advance()) return f;
        if (auto f = expect("(", "\"(\" after the constructor's name")) return f;
        // terminal, nonterminal and special take one quoted string; the other five take a
        // comma-separated list of nested constructors.
        bool leaf = out.kind == Node::Kind::terminal || out.kind == Node::Kind::nonterminal ||
                    out.kind == Node::Kind::special;
        if (leaf) {
            if (tok_.kind != Token::string)
                return Failure{tok_.offset, "expected the text in double quotes"};
            out.text = tok_.text;
            if (auto f = advance()) return f;
        } else {
            // At least one argument is needed: in "sequence()" the nested call fails because ')'
            // is not a word.
            while (true) {
                Node item;
                if (auto f = call(item)) return f;
                --depth_;
                out.items.push_back(std::move(item));
                if (!is(",")) break;
                if (auto f = advance()) return f;
            }
            // optional, zeroOrMore and oneOrMore accept exactly one argument; sequence and choice
            // accept any count from one up.
            bool single = out.kind == Node::Kind::optional ||
                          out.kind == Node::Kind::zero_or_more ||
                          out.kind == Node::Kind::one_or_more;
            if (single && out.items.size() != 1)
                return Failure{tok_.offset, "this constructor takes one expression"};
        }
        return expect(")", "\")\"");
    }

    // a | b | c (EBNF) or a / b / c (ABNF, PEG).
    std::optional<Failure> alternatives(Node& out) {
        // ABNF and PEG both separate alternatives with '/'; only EBNF uses '|'.
        std::string_view bar = n_ == Notation::ebnf ? "|" : "/";
        Node first;
        if (auto f = sequence(first)) return f;
        // A lone alternative is returned as it is, so "a b" gives a sequence and "a" a bare
        // nonterminal, never a one-item choice.
        if (!is(bar)) {
            out = std::move(first);
            return std::nullopt;
        }
        out.kind = Node::Kind::choice;
        out.items.push_back(std::move(first));
        while (is(bar)) {
            if (auto f = advance()) return f;
            Node next;
            if (auto f = sequence(next)) return f;
            out.items.push_back(std::move(next));
        }
        return std::nullopt;
    }

    // '/' closes a sequence only in ABNF and PEG. '|' closes one in every notation, so in ABNF or
    // PEG a '|' ends the rule body, and parse then fails because it expects ';'.
    bool ends_sequence() const {
        if (tok_.kind == Token::end) return true;
        if (tok_.kind != Token::punct) return false;
        return is(";") || is(")") || is("]") || is("}") || is("|") ||
               (is("/") && n_ != Notation::ebnf);
    }

    std::optional<Failure> sequence(Node& out) {
        out.kind = Node::Kind::sequence;
        while (!ends_sequence()) {
            // EBNF's ',' between items is optional and is skipped. A ',' before the first item is
            // not skipped, and primary rejects it.
            if (n_ == Notation::ebnf && is(",") && !out.items.empty()) {
                if (auto f = advance()) return f;
            }
            Node item;
            if (auto f = postfix(item)) return f;
            out.items.push_back(std::move(item));
        }
        // An empty sequence, as in "a = ;" or "a | | b", fails here.
        if (out.items.empty())
            return Failure{tok_.offset, "expected a symbol, a string or a group"};
        // A one-item sequence is replaced by its item, so "( a )" yields the nonterminal a. The
        // item is moved out first so that out is not assigned from its own child.
        if (out.items.size() == 1) {
            Node only = std::move(out.items[0]);
            out = std::move(only);
        }
        return std::nullopt;
    }

    // Builds a node of kind k whose only item is inner; every optional, repeat and predicate
    // wrapper is made this way.
    static Node wrap(Node::Kind k, Node inner) {
        Node n;
        n.kind = k;
        n.items.push_back(std::move(inner));
        return n;
    }

    std::optional<Failure> postfix(Node& out) {
        // PEG's predicates and ABNF's repeat counts come first.
        if (n_ == Notation::peg && (is("&") || is("!"))) {
            // The predicate's wording goes in text. Its operand is a whole postfix expression, so
            // "!a*" applies to "a*" and "&!a" nests two predicates.
            std::string which = tok_.text == "&" ? "followed by" : "not followed by";
            if (auto f = advance()) return f;
            if (auto f = deeper()) return f;
            Node inner;
            if (auto f = postfix(inner)) return f;
            --depth_;
            out = wrap(Node::Kind::predicate, std::move(inner));
            out.text = which;
            return std::nullopt;
        }
        // The repeat text becomes lo and hi, with -1 meaning no maximum. At most nine digits are
        // read per bound, which keeps stol in range. "*" gives 0 and -1, "2*4" gives 2 and 4, "3"
        // gives 3 and 3, "1*" gives 1 and -1.
        if (n_ == Notation::abnf && tok_.kind == Token::repeat) {
            std::string r = tok_.text;
            size_t star = r.find('*');
            long lo = 0, hi = -1;
            if (star == std::string::npos) {
                lo = hi = std::stol(r.substr(0, 9));
            } else {
                if (star > 0) lo = std::stol(r.substr(0, std::min<size_t>(star, 9)));
                if (star + 1 < r.size()) hi = std::stol(r.substr(star + 1, 9));
            }
            size_t at = tok_.offset;
            // E.g. "4*2" fails here, before its operand is read.
            if (hi >= 0 && hi < lo)
                return Failure{at, "the repetition's maximum is below its minimum"};
            if (auto f = advance()) return f;
            Node inner;
            // The operand is one primary: a name, string, special or bracketed group.
            if (auto f = primary(inner)) return f;
            // "*1" becomes optional and "1" leaves the operand bare. Other counts give
            // zero-or-more when lo is 0, else one-or-more, and a label where needed: "2*4" is "2
            // to 4 times", "3" is "3 times", "2*" is "at least 2 times"; "*" and "1*" get none.
            if (lo == 0 && hi == 1) {
                out = wrap(Node::Kind::optional, std::move(inner));
            } else if (lo == 1 && hi == 1) {
                out = std::move(inner);
            } else {
                out = wrap(lo == 0 ? Node::Kind::zero_or_more : Node::Kind::one_or_more,
                           std::move(inner));
                if (lo > 1 || hi >= 0)
                    out.repeat = lo == hi ? std::to_string(lo) + " times"
                                 : hi < 0
                                     ? "at least " + std::to_string(lo) + " times"
                                     : std::to_string(lo) + " to " + std::to_string(hi) + " times";
            }
            return std::nullopt;
        }
        if (auto f = primary(out)) return f;
        // Counts the levels the postfix operators open; all of them are closed together after the
        // loop.
        int wrapped = 0;
        // A postfix operator is written against what it applies to ("a?", ")*"); a '?' after
        // a blank opens an EBNF special sequence instead.
        while (n_ != Notation::abnf && (is("?") || is("*") || is("+")) &&
               !(n_ == Notation::ebnf && is("?") && tok_.offset > 0 &&
                 std::isspace(static_cast<unsigned char>(lex_.text()[tok_.offset - 1])))) {
            // Operators apply left to right, so "a?*" gives zeroOrMore(optional(a)). ABNF takes no
            // postfix operators, since its '*' always lexes as a repeat.
            Node::Kind k = is("?")   ? Node::Kind::optional
                           : is("*") ? Node::Kind::zero_or_more
                                     : Node::Kind::one_or_more;
            // Each operator wraps once more; "a????..." nests like brackets do.
            if (auto f = deeper()) return f;
            ++wrapped;
            out = wrap(k, std::move(out));
            if (auto f = advance()) return f;
        }
        depth_ -= wrapped;
        return std::nullopt;
    }

    // Consumes the opening bracket, reads full alternatives inside, then requires the matching
    // closer; nesting recurses back to the top of the grammar here.
    std::optional<Failure> group(Node& out, std::string_view close, std::string_view what) {
        if (auto f = advance()) return f;
        if (auto f = alternatives(out)) return f;
        return expect(close, what);
    }

    // Reads one atom: a name, a string, a special or a bracketed group. It opens a nesting level
    // on entry and closes it only on success.
    std::optional<Failure> primary(Node& out) {
        if (auto f = deeper()) return f;
        const Token t = tok_;
        std::optional<Failure> failure;
        if (t.kind == Token::word) {
            out.kind = Node::Kind::nonterminal;
            out.text = t.text;
            failure = advance();
        } else if (t.kind == Token::string) {
            out.kind = Node::Kind::terminal;
            out.text = t.text;
            // An empty string ("" or '') is allowed only in PEG.
            if (out.text.empty() && n_ != Notation::peg)
                return Failure{t.offset, "a string cannot be empty"};
            failure = advance();
        } else if (t.kind == Token::special) {
            out.kind = Node::Kind::special;
            out.text = t.text;
            failure = advance();
        } else if (is("(")) {
            failure = group(out, ")", "\")\" to close the group");
        } else if (n_ != Notation::peg && is("[")) {
            Node inner;
            failure = group(inner, "]", "\"]\" to close the optional part");
            out = wrap(Node::Kind::optional, std::move(inner));
        } else if (n_ == Notation::ebnf && is("{")) {
            Node inner;
            failure = group(inner, "}", "\"}\" to close the repeated part");
            out = wrap(Node::Kind::zero_or_more, std::move(inner));
        } else if (n_ == Notation::ebnf && is("?")) {
            Token special;
            if (auto f = lex_.special_until_question_mark(special)) return f;
            out.kind = Node::Kind::special;
            out.text = special.text;
            failure = advance();
        } else if (n_ == Notation::peg && is(".")) {
            out.kind = Node::Kind::special;
            out.text = "any character";
            failure = advance();
        } else if (t.kind == Token::end) {
            // Reaching the end of the text here means the rule body was cut off, so the message
            // asks for the ';'.
            return Failure{t.offset, "the rule's closing \";\" is missing"};
        } else {
            return Failure{t.offset,
                           "expected a symbol, a string or a group, not \"" + t.text + "\""};
        }
        --depth_;
        return failure;
    }

    Lexer lex_;
    Notation n_;
    // The current lookahead token; depth_ counts the open nesting levels of the current rule.
    Token tok_;
    int depth_ = 0;
};

} // namespace

// Picks the notation from the keyword, blanks title and accessibility lines in a copy of the text,
// then reads "name = expression ;" rules to the end. Names must be unique, except that ABNF's "=/"
// adds alternatives to an earlier rule.
ParseResult parse(const Source& source) {
    ParseResult result;
    auto diagram = std::make_unique<Railroad>();
    diagram->title = source.title;
    std::string_view keyword = source.keyword();
    // Any other keyword, including the plain "railroad-beta", selects the constructor notation.
    diagram->notation = keyword == "railroad-ebnf-beta"   ? Notation::ebnf
                        : keyword == "railroad-abnf-beta" ? Notation::abnf
                        : keyword == "railroad-peg-beta"  ? Notation::peg
                                                          : Notation::constructors;
    const Notation n = diagram->notation;
    // Returns the result with only error set; diagram is assigned only after every rule has
    // parsed.
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    // Title and accessibility lines are taken out first; the rules may span lines.
    std::string text = source.text;
    std::vector<Line> lines = content_lines(source);
    // header_end ends the keyword's line. A content line starting before it shares that line,
    // which is rejected below. The rule parser starts reading here.
    size_t header_end = text.find('\n', source.keyword_offset());
    if (header_end == std::string::npos) header_end = text.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.offset < header_end)
            return fail(line.offset, "expected a new line after \"" + std::string(keyword) + "\"");
        std::string_view t = line.text;
        size_t first = i;
        // "title" followed by '=', "=/", "<-" or "::=" begins a rule named title. Otherwise the
        // rest is the title, with surrounding double quotes removed.
        bool is_title = starts_with_word(t, "title");
        if (is_title) {
            std::string_view rest = after_word(t, "title");
            if (!rest.empty() &&
                (rest[0] == '=' || rest.substr(0, 2) == "<-" || rest.substr(0, 3) == "::="))
                is_title = false; // a rule named "title"
            else {
                if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
                    rest = rest.substr(1, rest.size() - 2);
                diagram->title = std::string(rest);
            }
        }
        // Lines that are neither title nor accessibility text are left for the rule parser. The
        // blanked span runs from lines[first] to the end of lines[i], covering every line taken
        // here.
        if (!is_title && !skip_accessibility(lines, i)) continue;
        // Blank the taken lines, keeping offsets.
        size_t from = lines[first].offset;
        size_t to = text.find('\n', lines[i].offset);
        if (to == std::string::npos) to = text.size();
        // Only non-newline characters become spaces, so offsets and line breaks in text still
        // match source.text and errors land in the right place.
        for (size_t k = from; k < to; ++k)
            if (text[k] != '\n') text[k] = ' ';
    }

    Parser p(text, header_end, n);
    if (auto f = p.advance()) return fail(f->offset, f->message);
    std::map<std::string, size_t> by_name;
    // Each pass reads one rule: its name, its assignment operator, an expression and the closing
    // ';'.
    while (p.token().kind != Token::end) {
        const Token name = p.token();
        if (name.kind != Token::word) return fail(name.offset, "expected a rule's name");
        if (auto f = p.advance()) return fail(f->offset, f->message);
        std::string_view assign = n == Notation::peg ? "<-" : "=";
        bool adds = false;
        // EBNF accepts "::=" as well as "="; PEG needs "<-", and the others "=".
        if (n == Notation::ebnf && p.is("::=")) {
        } else if (n == Notation::abnf && p.is("=/")) {
            adds = true;
        } else if (!p.is(assign)) {
            return fail(p.token().offset,
                        "expected \"" + std::string(assign) + "\" after the rule's name");
        }
        if (auto f = p.advance()) return fail(f->offset, f->message);
        Node body;
        if (auto f = p.expression(body)) return fail(f->offset, f->message);
        if (!p.is(";"))
            return fail(p.token().offset,
                        p.token().kind == Token::end
                            ? "the rule's closing \";\" is missing"
                            : "expected \";\" to end the rule, not \"" + p.token().text + "\"");
        if (auto f = p.advance()) return fail(f->offset, f->message);
        // The name is looked up after the body parses, so an error inside the body is reported
        // before a duplicate name.
        auto it = by_name.find(name.text);
        // "=/" merges into the earlier rule: a non-choice body is first wrapped in a choice, then
        // the new alternatives are appended flat. "a = x ; a =/ y / z ;" gives choice(x, y, z).
        // Additions add no rule, so they do not count toward kMaxRules.
        if (adds) {
            if (it == by_name.end())
                return fail(name.offset,
                            "\"=/\" adds to a rule defined above; \"" + name.text + "\" is not");
            Node& old = diagram->rules[it->second].body;
            if (old.kind != Node::Kind::choice) {
                Node choice;
                choice.kind = Node::Kind::choice;
                choice.items.push_back(std::move(old));
                old = std::move(choice);
            }
            if (body.kind == Node::Kind::choice)
                for (Node& item : body.items)
                    old.items.push_back(std::move(item));
            else
                old.items.push_back(std::move(body));
            continue;
        }
        // Two plain definitions of one name fail here.
        if (it != by_name.end())
            return fail(name.offset, "the rule \"" + name.text + "\" is already defined");
        // Checked before adding, so the 301st rule fails and at most kMaxRules are kept.
        if (diagram->rules.size() == kMaxRules)
            return fail(name.offset,
                        "a diagram can hold at most " + std::to_string(kMaxRules) + " rules");
        // by_name keeps each rule's index in diagram->rules for later "=/" lookups.
        by_name[name.text] = diagram->rules.size();
        diagram->rules.push_back({name.text, std::move(body)});
    }
    // The error points at the end of the text when only titles, accessibility lines or blanks were
    // given.
    if (diagram->rules.empty())
        return fail(text.size(), "a railroad diagram needs at least one rule");
    result.diagram = std::move(diagram);
    return result;
}

} // namespace mermaid::railroad
