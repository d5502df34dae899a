// A recursive-descent parser for the LaTeX math subset. Every nested group costs one level
// of depth, and the depth is bounded, so neither this parser nor the layout that walks its
// tree can be driven into deep recursion; each byte is read once, so time is linear.
#include "math/math.h"
#include "parse/atoms.h"
#include "parse/symbols.h"

#include <cstring>
#include <optional>

namespace math::parse {

namespace {

// Carries the byte offset and message of any error out of Parser. `fail` throws it and `parse`
// catches it, so one error unwinds the whole parse and becomes a `ParseError`.
struct Failure {
    std::size_t offset;
    std::string message;
};

// Lower bound on the cells an environment may hold after padding. The check in `environment`
// allows up to the larger of this and twice the cells actually written. For example, one row of
// 100 cells over 99 one-cell rows pads to 10000 cells, which is more than max(4096, 398), so it
// fails.
constexpr std::size_t kMaxCells = 4096;

// Wraps a code point as a relation, so the long arrows of `\iff`, `\implies` and `\impliedby` get
// relation spacing.
Symbol rel(char32_t c) {
    return {c, Class::Rel};
}

// ASCII letters only. A command name runs over them, so `\alpha2` reads as `alpha` and then `2`,
// and any other character after a backslash forms a one-character command.
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Why parse_list returned.
enum class Stop { End, Brace, Ampersand, Newline, EndEnv, Right, Middle };

// Maps a color name to its 0xRRGGBB value. `read_color` compares names exactly, so case matters.
struct NamedColor {
    std::string_view name;
    uint32_t rgb;
};
// Searched in order by `read_color`; `gray` and `grey` both give the same value.
constexpr NamedColor kColors[] = {
    {"black", 0x000000},  {"white", 0xFFFFFF},  {"red", 0xFF0000},      {"green", 0x008000},
    {"blue", 0x0000FF},   {"cyan", 0x00FFFF},   {"magenta", 0xFF00FF},  {"yellow", 0xFFFF00},
    {"orange", 0xFF8000}, {"purple", 0x800080}, {"gray", 0x808080},     {"grey", 0x808080},
    {"brown", 0xA52A2A},  {"teal", 0x008080},   {"violet", 0xEE82EE},   {"pink", 0xFFC0CB},
    {"lime", 0x00FF00},   {"olive", 0x808000},  {"darkgray", 0x404040}, {"lightgray", 0xBFBFBF},
};

// Holds one cursor over the source and moves it forward as it descends. Lookahead saves and
// restores `i_`. Every error goes through `fail`, so any method may abort the whole parse.
class Parser {
public:
    explicit Parser(std::string_view s) : src_(s) {}

    // Parses the top level at depth 0. Only running out of input is a normal end; every other stop
    // is a closer, separator or `\middle` with nothing to match it.
    List parse_all() {
        Stop stop;
        List list = parse_list(0, stop);
        // Each non-End case calls `fail`, which never returns, so no case falls into the next.
        switch (stop) {
        case Stop::End:
            break;
        case Stop::Brace:
            fail(stop_pos_, "Eşi olmayan '}'");
        case Stop::Ampersand:
            fail(stop_pos_, "'&' yalnızca bir ortamın içinde kullanılabilir");
        case Stop::Newline:
            fail(stop_pos_, "'\\\\' yalnızca bir ortamın içinde kullanılabilir");
        case Stop::EndEnv:
            fail(stop_pos_, "Açılmamış ortam kapatılıyor");
        case Stop::Right:
            fail(stop_pos_, "\\right için \\left yok");
        case Stop::Middle:
            fail(stop_pos_, "\\middle yalnızca \\left…\\right içinde kullanılabilir");
        }
        // Reached only when the stop was End.
        return list;
    }

private:
    // `i_` is a byte offset into `src_`. It only advances, except where a lookahead saves and
    // restores it.
    std::string_view src_;
    std::size_t i_ = 0;
    // The offset of the last non-space character `parse_list` looked at. After `parse_list`
    // returns, it marks the closer that stopped it, and callers use it as the error position.
    std::size_t stop_pos_ = 0;
    // The current alphabet that `make_symbol` applies to letters and digits. `command` sets it
    // only for the length of one argument.
    Alphabet alphabet_ = Alphabet::Normal;

    [[noreturn]] void fail(std::size_t at, std::string message) {
        throw Failure{at, std::move(message)};
    }

    // Called on entry to `parse_list` and before single-token and optional arguments. Every path
    // into deeper recursion passes through it, which bounds the tree depth for the layout as well.
    void check_depth(int depth) {
        if (depth > kMaxDepth)
            fail(i_, "İç içe geçme çok derin (en çok " + std::to_string(kMaxDepth) + " düzey)");
    }

    // Only these four ASCII bytes count as space. `read_text` reads braced text without calling
    // this, so spaces survive there.
    void skip_space() {
        while (i_ < src_.size() &&
               (src_[i_] == ' ' || src_[i_] == '\t' || src_[i_] == '\n' || src_[i_] == '\r'))
            ++i_;
    }

    // One UTF-8 character; malformed bytes are an error rather than a guess.
    char32_t next_char() {
        // The lead byte gives the length: below 0x80 is 1 byte, 110xxxxx is 2, 1110xxxx is 3,
        // 11110xxx is 4. A continuation byte or any other lead gives 0 and an error at the lead
        // byte.
        auto b = static_cast<unsigned char>(src_[i_]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i_ + len > src_.size()) fail(i_, "Geçersiz UTF-8");
        // `0x7F >> len` keeps the lead byte's payload bits. For example, é is C3 A9: len is 2, the
        // mask is 0x1F, c starts as 0x03, and after one step it is `(0x03 << 6) | 0x29` = 0xE9.
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            auto cb = static_cast<unsigned char>(src_[i_ + k]);
            // Each following byte must be 10xxxxxx. A truncated sequence was already rejected by
            // the length check above.
            if ((cb & 0xC0) != 0x80) fail(i_, "Geçersiz UTF-8");
            c = (c << 6) | (cb & 0x3F);
        }
        i_ += len;
        return c;
    }

    // The command name after a backslash at i_ (which is consumed).
    std::string_view read_command() {
        // Consumes the backslash. If nothing follows it, the error points at the backslash itself.
        std::size_t start = ++i_;
        if (i_ >= src_.size()) fail(start - 1, "Ters bölü işaretinden sonra komut yok");
        if (is_letter(src_[i_])) {
            while (i_ < src_.size() && is_letter(src_[i_]))
                ++i_;
        } else {
            // A non-letter command is one whole UTF-8 character, so `\\` yields the name `\` and
            // `\,` yields `,`.
            next_char();
        }
        // The view points into the source, so it stays valid for the whole parse.
        return src_.substr(start, i_ - start);
    }

    // A mandatory argument: a braced group or a single token.
    List read_arg(int depth, const char* what) {
        skip_space();
        // End of input, `}` and `&` cannot start an argument. Reporting them here gives a clearer
        // error than `parse_token` would.
        if (i_ >= src_.size() || src_[i_] == '}' || src_[i_] == '&')
            fail(i_, std::string(what) + " için bağımsız değişken eksik");
        List list;
        // A braced argument is a full list one level deeper and must end at its own `}`.
        if (src_[i_] == '{') {
            std::size_t open = i_++;
            Stop stop;
            list = parse_list(depth + 1, stop);
            expect_brace(stop, open);
            return list;
        }
        // A single token also costs a level, so chains like `\frac\frac\frac…` are bounded like
        // braces.
        check_depth(depth + 1);
        // A script sign as the argument, as in `x^^`, counts as missing.
        if (src_[i_] == '^' || src_[i_] == '_')
            fail(i_, std::string(what) + " için bağımsız değişken eksik");
        parse_token(depth + 1, list);
        // A token that appends no atom counts as a missing argument.
        if (list.empty()) fail(i_, std::string(what) + " için bağımsız değişken eksik");
        return list;
    }

    void expect_brace(Stop stop, std::size_t open) {
        // Only a closing brace ends a group. End of input blames the opening brace, and any other
        // stop is reported where it occurred.
        if (stop == Stop::Brace) return;
        if (stop == Stop::End) fail(open, "Kapanmamış '{'");
        fail(stop_pos_, "Bu grubun içinde beklenmedik komut");
    }

    // A raw braced word: {pmatrix}, {red}, {lcr}.
    std::string read_word(const char* what) {
        // Reads raw bytes up to the first `}`, with no nesting or escapes and with spaces kept. `{
        // red}` therefore yields " red", which matches no color.
        skip_space();
        if (i_ >= src_.size() || src_[i_] != '{')
            fail(i_, std::string(what) + " için '{' bekleniyor");
        std::size_t start = ++i_;
        while (i_ < src_.size() && src_[i_] != '}')
            ++i_;
        if (i_ >= src_.size()) fail(start - 1, "Kapanmamış '{'");
        std::string word(src_.substr(start, i_ - start));
        ++i_;
        return word;
    }

    // Returns nullopt when no `[` follows. The brackets cost one level, and the tokens inside are
    // parsed one level deeper still.
    std::optional<List> read_optional(int depth) {
        skip_space();
        if (i_ >= src_.size() || src_[i_] != '[') return std::nullopt;
        std::size_t open = i_++;
        check_depth(depth + 1);
        // The index ends at the first ']' on this level.
        List list;
        for (;;) {
            skip_space();
            if (i_ >= src_.size()) fail(open, "Kapanmamış '['");
            if (src_[i_] == ']') {
                ++i_;
                return list;
            }
            // A `]` inside a braced token belongs to that group, because `parse_token` reads the
            // group whole. A bare `}` or `&` before any `]` ends the optional argument as
            // unclosed.
            if (src_[i_] == '}' || src_[i_] == '&') fail(i_, "Kapanmamış '['");
            parse_token(depth + 1, list);
        }
    }

    // `at` is taken before `read_word` skips spaces, so color errors point before the brace.
    uint32_t read_color() {
        std::size_t at = i_;
        std::string word = read_word("Renk");
        // Accepts `#` followed by exactly six hex digits in either case. For example, `#1A2B3C`
        // accumulates `v*16+d` to 0x1A2B3C. Anything else must be one of the names.
        if (word.size() == 7 && word[0] == '#') {
            uint32_t v = 0;
            for (int k = 1; k < 7; ++k) {
                char c = word[k];
                int d = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
                if (d < 0) fail(at, "Geçersiz renk: " + word);
                v = v * 16 + d;
            }
            return v;
        }
        for (const NamedColor& c : kColors)
            if (c.name == word) return c.rgb;
        fail(at, "Bilinmeyen renk: " + word);
    }

    // A delimiter after \left, \right, \big …: a character or a command; '.' is none.
    char32_t read_delimiter(const char* what) {
        // A command is accepted if its symbol is of class Open or Close or is one of a fixed set
        // of other code points. Any other command is rejected with its name.
        skip_space();
        std::size_t at = i_;
        if (i_ >= src_.size()) fail(at, std::string(what) + " için ayraç eksik");
        if (src_[i_] == '\\') {
            std::string_view name = read_command();
            if (const Symbol* s = find_symbol(name);
                s && (s->cls == Class::Open || s->cls == Class::Close || s->cp == '|' ||
                      s->cp == 0x2016 || s->cp == 0x2191 || s->cp == 0x2193 || s->cp == 0x21D1 ||
                      s->cp == 0x21D3 || s->cp == 0x2195 || s->cp == '/' || s->cp == '\\'))
                return s->cp;
            fail(at, "Ayraç olarak kullanılamaz: \\" + std::string(name));
        }
        char32_t c = next_char();
        // `.` means no delimiter and is returned as 0, the value the LeftRight and Array nodes use
        // for "none".
        if (c == '.') return 0;
        // Non-ASCII characters are tested as `x`, which is not in the set, so they fail. `<` and
        // `>` are replaced by the code points below rather than kept.
        if (std::strchr("()[]|/<>", c < 0x80 ? static_cast<char>(c) : 'x') && c < 0x80)
            return c == '<' ? 0x27E8 : c == '>' ? 0x27E9 : c;
        fail(at, std::string(what) + " için geçersiz ayraç");
    }

    // `flag` copies the symbol's default for limits, which the layout uses when `limits` is 0 in
    // display style. Only letters and digits are restyled by the current alphabet.
    Node make_symbol(const Symbol& s, std::size_t pos) {
        Node n;
        n.pos = pos;
        n.cls = s.cls;
        n.kind = s.big_op ? Kind::BigOp : Kind::Symbol;
        n.flag = s.op_limits;
        n.cp = s.letter || (s.cp >= '0' && s.cp <= '9') ? styled(s.cp, alphabet_) : s.cp;
        return n;
    }

    void attach_script(List& list, bool sup, int depth) {
        // Consumes the `^` or `_`. `at` is its position, used for errors and for any empty nucleus
        // created.
        std::size_t at = i_++;
        Node* base = list.empty() ? nullptr : &list.back();
        // With no atom before it, or right after a style or color switch, the script gets an empty
        // group as its nucleus. This keeps the switch acting on the rest of the list.
        if (!base || base->kind == Kind::StyleSwitch || base->kind == Kind::ColorSwitch) {
            Node empty;
            empty.kind = Kind::Group;
            empty.pos = at;
            empty.parts.resize(1);
            list.push_back(std::move(empty));
            base = &list.back();
        }
        // The base is wrapped in place, and the Scripts node keeps its position and class so
        // spacing treats `x^2` like `x`. A base that is already Scripts is reused, so `x_1^2`
        // becomes one node.
        if (base->kind != Kind::Scripts) {
            Node s;
            s.kind = Kind::Scripts;
            s.pos = base->pos;
            s.cls = base->cls;
            s.parts.resize(3);
            s.parts[0].push_back(std::move(*base));
            *base = std::move(s);
        }
        // A second script of the same kind on one nucleus is an error.
        if (sup ? base->has_sup : base->has_sub)
            fail(at,
                 sup ? "Çift üst simge: parantezle ayırın" : "Çift alt simge: parantezle ayırın");
        // `base` points into `list`, which `read_arg` does not touch, because the argument is
        // parsed into a list of its own.
        List arg = read_arg(depth, sup ? "'^'" : "'_'");
        List& slot = base->parts[sup ? 2 : 1];
        // x'^2 puts the primes and the superscript together.
        for (Node& n : arg)
            slot.push_back(std::move(n));
        (sup ? base->has_sup : base->has_sub) = true;
    }

    // The math font's prime is drawn raised at full size, so x' is x followed by a prime
    // inside one nucleus ({x′}^2 for x'^2). After a subscript, the primes join the
    // superscript instead.
    void attach_prime(List& list) {
        // Counts a run of apostrophes. Each prime node gets the offset of its own apostrophe.
        std::size_t at = i_;
        std::size_t count = 0;
        while (i_ < src_.size() && src_[i_] == '\'')
            ++i_, ++count;
        auto prime = [&](std::size_t k) {
            Node p;
            p.kind = Kind::Symbol;
            p.cp = 0x2032;
            p.pos = at + k;
            return p;
        };
        // After a subscript, `x_1'` gives the primes the superscript slot. A superscript already
        // there is a double superscript.
        if (!list.empty() && list.back().kind == Kind::Scripts) {
            Node& s = list.back();
            if (s.has_sup) fail(at, "Çift üst simge: parantezle ayırın");
            for (std::size_t k = 0; k < count; ++k)
                s.parts[2].push_back(prime(k));
            s.has_sup = true;
            return;
        }
        Node g;
        g.kind = Kind::Group;
        g.pos = at;
        g.parts.resize(1);
        // The previous atom moves into the group together with the primes, and the group takes its
        // class and position. At the start of a list, or after a switch, the group holds only the
        // primes. Example: `x''` becomes Group{x, ′, ′}.
        if (!list.empty() && list.back().kind != Kind::StyleSwitch &&
            list.back().kind != Kind::ColorSwitch) {
            g.pos = list.back().pos;
            g.cls = list.back().cls;
            g.parts[0].push_back(std::move(list.back()));
            list.pop_back();
        }
        for (std::size_t k = 0; k < count; ++k)
            g.parts[0].push_back(prime(k));
        list.push_back(std::move(g));
    }

    // Collects atoms until a stop. The reason is returned through `stop`, and `stop_pos_` is left
    // at the closer.
    List parse_list(int depth, Stop& stop) {
        check_depth(depth);
        List list;
        for (;;) {
            skip_space();
            if (i_ >= src_.size()) {
                stop = Stop::End;
                return list;
            }
            char c = src_[i_];
            // Set before every dispatch, so a stop reports exactly where its closer began.
            stop_pos_ = i_;
            // `}` and `&` are consumed, so the caller resumes after them.
            if (c == '}') {
                ++i_;
                stop = Stop::Brace;
                return list;
            }
            if (c == '&') {
                ++i_;
                stop = Stop::Ampersand;
                return list;
            }
            if (c == '^' || c == '_') {
                attach_script(list, c == '^', depth);
                continue;
            }
            if (c == '\'') {
                attach_prime(list);
                continue;
            }
            // Peeks at the command name. For the stopping commands, `i_` stays after the name so
            // the caller can read what follows: `\right`'s delimiter or `\end`'s word.
            if (c == '\\') {
                std::size_t save = i_;
                std::string_view name = read_command();
                if (name == "\\" || name == "cr") {
                    skip_optional_length();
                    stop = Stop::Newline;
                    return list;
                }
                if (name == "end") {
                    stop = Stop::EndEnv;
                    return list;
                }
                if (name == "right") {
                    stop = Stop::Right;
                    return list;
                }
                if (name == "middle") {
                    stop = Stop::Middle;
                    return list;
                }
                // Any other command is rewound so that `parse_token` reads it again from its
                // backslash.
                i_ = save;
            }
            parse_token(depth, list);
        }
    }

    // \\[4pt]: the extra space is accepted and ignored.
    void skip_optional_length() {
        // Looks ahead for a bracketed length. Without a closing `]`, the cursor goes back, so the
        // `[` is parsed as an ordinary character.
        std::size_t save = i_;
        skip_space();
        if (i_ < src_.size() && src_[i_] == '[') {
            while (i_ < src_.size() && src_[i_] != ']')
                ++i_;
            if (i_ < src_.size()) {
                ++i_;
                return;
            }
        }
        i_ = save;
    }

    // One atom (or a switch) appended to `list`.
    void parse_token(int depth, List& list) {
        // Callers make sure `i_` is within the source. `at` is the token's first byte and becomes
        // the node's position.
        std::size_t at = i_;
        char c = src_[i_];
        if (c == '{') {
            ++i_;
            Stop stop;
            Node g;
            g.kind = Kind::Group;
            g.pos = at;
            g.parts.push_back(parse_list(depth + 1, stop));
            expect_brace(stop, at);
            list.push_back(std::move(g));
            return;
        }
        if (c == '\\') {
            std::string_view name = read_command();
            command(name, at, depth, list);
            return;
        }
        if (c == '$') fail(at, "Formülün içinde '$' kullanılamaz (\\$ yazın)");
        if (c == '#' || c == '%' || c == '~') {
            if (c == '~') {
                ++i_;
                Node s;
                s.kind = Kind::Space;
                // Appends a 6 mu space node for `~`.
                s.amount = 6; // a word space, roughly 1/3 em
                s.pos = at;
                list.push_back(std::move(s));
                return;
            }
            fail(at, std::string("Beklenmedik '") + c + "'");
        }
        // These bytes reach here only through callers that do not filter them first, such as
        // `\not` or an optional argument. Elsewhere `parse_list` and `read_arg` catch them.
        if (c == '}' || c == '&' || c == '^' || c == '_')
            fail(at, std::string("Beklenmedik '") + c + "'");
        // Any other byte starts one UTF-8 character, looked up as a symbol.
        char32_t ch = next_char();
        list.push_back(make_symbol(char_symbol(ch), at));
    }

    void command(std::string_view name, std::size_t at, int depth, List& list) {
        // The symbol table is checked first, so a name found there never reaches any branch below.
        if (const Symbol* s = find_symbol(name)) {
            list.push_back(make_symbol(*s, at));
            return;
        }
        Node n;
        n.pos = at;
        if (const OperatorName* op = find_operator(name)) {
            n.kind = Kind::OpName;
            n.cls = Class::Op;
            n.flag = op->limits;
            n.text.assign(op->text.begin(), op->text.end());
            list.push_back(std::move(n));
            return;
        }
        // Acts on the atom before it, or on the nucleus inside it when that atom already has
        // scripts. For example, `\sum_0^n\limits` marks the `\sum`. The target must be of class
        // Op.
        if (name == "limits" || name == "nolimits") {
            Node* target = list.empty() ? nullptr : &list.back();
            if (target && target->kind == Kind::Scripts) target = &target->parts[0].back();
            if (!target || target->cls != Class::Op)
                fail(at, "\\" + std::string(name) + " yalnızca bir işleçten sonra gelebilir");
            target->limits = name == "limits" ? 1 : 2;
            return;
        }
        if (const AccentCommand* a = find_accent(name)) {
            n.kind = Kind::Accent;
            n.cp = a->cp;
            n.flag = a->wide;
            n.parts.push_back(read_arg(depth, "Vurgu"));
            list.push_back(std::move(n));
            return;
        }
        Alphabet alphabet;
        // The alphabet is set only while the argument is parsed, so `\mathbf{x}y` restyles only x.
        // Letters are styled as they are read, by `make_symbol`.
        if (find_alphabet(name, alphabet)) {
            Alphabet saved = alphabet_;
            alphabet_ = alphabet;
            n.kind = Kind::Group;
            n.parts.push_back(read_arg(depth, "Yazı biçimi"));
            alphabet_ = saved;
            list.push_back(std::move(n));
            return;
        }
        if (name == "frac" || name == "dfrac" || name == "tfrac" || name == "cfrac" ||
            name == "binom" || name == "dbinom" || name == "tbinom") {
            n.kind = Kind::Frac;
            // Fractions draw a rule, while the binomial forms draw none and get parentheses. A
            // first letter of d or c forces style 0, t forces style 1, and the rest leave it -1.
            // Example: `tbinom` gives flag false, style 1, class Inner.
            n.flag = name.find("binom") == std::string_view::npos;
            if (!n.flag) {
                n.cp = '(';
                n.cp2 = ')';
            }
            n.style = name[0] == 'd' || name[0] == 'c' ? 0 : name[0] == 't' ? 1 : -1;
            n.parts.push_back(read_arg(depth, "Kesir"));
            n.parts.push_back(read_arg(depth, "Kesir"));
            n.cls = n.flag ? Class::Ord : Class::Inner;
            list.push_back(std::move(n));
            return;
        }
        if (name == "sqrt") {
            n.kind = Kind::Sqrt;
            // The index comes before the radicand in the source, so it is read first. `parts[1]`
            // stays an empty list when there is none.
            std::optional<List> index = read_optional(depth);
            n.parts.push_back(read_arg(depth, "\\sqrt"));
            n.parts.push_back(index ? std::move(*index) : List{});
            list.push_back(std::move(n));
            return;
        }
        if (name == "left") {
            n.kind = Kind::LeftRight;
            n.cls = Class::Inner;
            n.cp = read_delimiter("\\left");
            // The body holds \middle delimiters as atoms of its own list.
            List body;
            for (;;) {
                Stop stop;
                List part = parse_list(depth + 1, stop);
                for (Node& p : part)
                    body.push_back(std::move(p));
                if (stop == Stop::Right) break;
                if (stop == Stop::Middle) {
                    Node m;
                    m.kind = Kind::Middle;
                    // `stop_pos_` is the backslash of `\middle`, and `i_` is just past its name,
                    // ready for the delimiter.
                    m.pos = stop_pos_;
                    m.cls = Class::Rel;
                    m.cp = read_delimiter("\\middle");
                    body.push_back(std::move(m));
                    continue;
                }
                if (stop == Stop::End) fail(at, "\\left için \\right eksik");
                fail(stop_pos_, "\\left…\\right arasında beklenmedik komut");
            }
            // The `\right` stop left the cursor after the command name, so its delimiter is read
            // here.
            n.cp2 = read_delimiter("\\right");
            n.parts.push_back(std::move(body));
            list.push_back(std::move(n));
            return;
        }
        // Matches big, Big, bigg and Bigg with an optional l, r or m. Levels run 1 to 4. For
        // example, `Biggl` starts at 2, the g adds 2 to give level 4, and l makes it Open. Other
        // names such as `bigx` fall through to the unknown-command error.
        if (name.size() >= 3 && name.size() <= 5 &&
            (name.substr(0, 3) == "big" || name.substr(0, 3) == "Big")) {
            std::string_view rest = name.substr(3);
            int level = name[0] == 'b' ? 1 : 2;
            if (rest.substr(0, 1) == "g") {
                level += 2;
                rest = rest.substr(1);
            }
            if (rest.empty() || rest == "l" || rest == "r" || rest == "m") {
                n.kind = Kind::Delim;
                n.level = level;
                n.cls = rest == "l"   ? Class::Open
                        : rest == "r" ? Class::Close
                        : rest == "m" ? Class::Rel
                                      : Class::Ord;
                n.cp = read_delimiter("\\big");
                list.push_back(std::move(n));
                return;
            }
        }
        // `flag` means above. Only the braces get a glyph, class Op and forced limits, so their
        // scripts stack above and below like an operator's.
        if (name == "overline" || name == "underline" || name == "overbrace" ||
            name == "underbrace") {
            n.kind = Kind::OverUnder;
            n.flag = name.substr(0, 4) == "over";
            n.cp = name.ends_with("brace") ? (n.flag ? 0x23DE : 0x23DF) : 0;
            // Braces take their scripts above and below, like a large operator.
            if (n.cp) {
                n.cls = Class::Op;
                n.limits = 1;
            }
            n.parts.push_back(read_arg(depth, "Çizgi"));
            list.push_back(std::move(n));
            return;
        }
        // The small formula comes first in the source but is stored in `parts[1]`. A single-atom
        // base passes its class on, so spacing follows the base, except for `\stackrel`, which is
        // always Rel.
        if (name == "overset" || name == "underset" || name == "stackrel") {
            n.kind = Kind::Stack;
            n.flag = name != "underset";
            List small = read_arg(depth, "\\overset");
            List base = read_arg(depth, "\\overset");
            n.cls = name == "stackrel" ? Class::Rel : Class::Ord;
            if (base.size() == 1 && name != "stackrel") n.cls = base[0].cls;
            n.parts.push_back(std::move(base));
            n.parts.push_back(std::move(small));
            list.push_back(std::move(n));
            return;
        }
        // The text commands store their alphabet as an int in `level`.
        if (name == "text" || name == "textrm" || name == "textnormal" || name == "mbox" ||
            name == "textbf" || name == "textit" || name == "textsf" || name == "texttt") {
            n.kind = Kind::Text;
            n.level = name == "textbf"   ? int(Alphabet::Bold)
                      : name == "textit" ? int(Alphabet::Italic)
                      : name == "textsf" ? int(Alphabet::SansSerif)
                      : name == "texttt" ? int(Alphabet::Monospace)
                                         : int(Alphabet::Roman);
            n.text = read_text();
            list.push_back(std::move(n));
            return;
        }
        if (name == "operatorname" || name == "operatornamewithlimits") {
            // The star must follow the name directly; no space is skipped before it. Starred or
            // `withlimits` forms set `flag`, which asks for limits.
            bool star = i_ < src_.size() && src_[i_] == '*';
            if (star) ++i_;
            n.kind = Kind::OpName;
            n.cls = Class::Op;
            n.flag = star || name == "operatornamewithlimits";
            n.text = read_text();
            list.push_back(std::move(n));
            return;
        }
        if (name == "mathop" || name == "mathbin" || name == "mathrel" || name == "mathopen" ||
            name == "mathclose" || name == "mathpunct" || name == "mathinner" ||
            name == "mathord") {
            n.kind = Kind::Group;
            n.cls = name == "mathop"      ? Class::Op
                    : name == "mathbin"   ? Class::Bin
                    : name == "mathrel"   ? Class::Rel
                    : name == "mathopen"  ? Class::Open
                    : name == "mathclose" ? Class::Close
                    : name == "mathpunct" ? Class::Punct
                    : name == "mathinner" ? Class::Inner
                                          : Class::Ord;
            n.parts.push_back(read_arg(depth, "Sınıf"));
            list.push_back(std::move(n));
            return;
        }
        // Any name `space_amount` does not know gives 0, so `\relax` is the only zero-width name
        // that becomes a Space node here.
        if (double mu = space_amount(name); mu != 0 || name == "relax") {
            n.kind = Kind::Space;
            n.amount = mu;
            list.push_back(std::move(n));
            return;
        }
        if (name == "displaystyle" || name == "textstyle" || name == "scriptstyle" ||
            name == "scriptscriptstyle") {
            n.kind = Kind::StyleSwitch;
            // Levels are 0 display, 1 text, 2 script and 3 script-script.
            n.level = name[0] == 'd' ? 0 : name[0] == 't' ? 1 : name == "scriptstyle" ? 2 : 3;
            list.push_back(std::move(n));
            return;
        }
        // `\color` affects the rest of the enclosing list, while `\textcolor` below wraps only its
        // argument.
        if (name == "color") {
            n.kind = Kind::ColorSwitch;
            n.color = read_color();
            list.push_back(std::move(n));
            return;
        }
        if (name == "textcolor") {
            n.kind = Kind::Color;
            n.color = read_color();
            n.parts.push_back(read_arg(depth, "\\textcolor"));
            list.push_back(std::move(n));
            return;
        }
        if (name == "boxed" || name == "fbox") {
            n.kind = Kind::Boxed;
            n.parts.push_back(read_arg(depth, "\\boxed"));
            list.push_back(std::move(n));
            return;
        }
        if (name == "cancel" || name == "bcancel" || name == "xcancel") {
            n.kind = Kind::Cancel;
            // `cancel` is 0, `bcancel` is 1, and `xcancel` (the remaining case) is 2.
            n.level = name[0] == 'c' ? 0 : name[0] == 'b' ? 1 : 2;
            n.parts.push_back(read_arg(depth, "\\cancel"));
            list.push_back(std::move(n));
            return;
        }
        if (name == "phantom") {
            n.kind = Kind::Phantom;
            n.parts.push_back(read_arg(depth, "\\phantom"));
            list.push_back(std::move(n));
            return;
        }
        if (name == "not") {
            // \not= and friends: the negated relation where Unicode has one.
            skip_space();
            std::size_t save = i_;
            List next;
            // The next token is parsed one level deeper into a scratch list. Only a lone symbol
            // that has a negated form is accepted; any other token is an error at that token.
            if (i_ < src_.size()) parse_token(depth + 1, next);
            if (next.size() == 1 && next[0].kind == Kind::Symbol) {
                char32_t neg = negated(next[0].cp);
                if (neg) {
                    next[0].cp = neg;
                    list.push_back(std::move(next[0]));
                    return;
                }
            }
            fail(save, "\\not bu simgeyle kullanılamaz");
        }
        if (name == "iff" || name == "implies" || name == "impliedby") {
            // Long arrows with a thick space on each side, as LaTeX defines them.
            Node sp;
            sp.kind = Kind::Space;
            sp.amount = 5;
            sp.pos = at;
            // The same space node is pushed before and after the arrow.
            list.push_back(sp);
            list.push_back(make_symbol(rel(name == "iff"       ? 0x27FA
                                           : name == "implies" ? 0x27F9
                                                               : 0x27F8),
                                       at));
            list.push_back(sp);
            return;
        }
        if (name == "bmod") {
            // A Bin-class OpName, so `mod` gets binary-operator spacing.
            n.kind = Kind::OpName;
            n.cls = Class::Bin;
            n.text = U"mod";
            list.push_back(std::move(n));
            return;
        }
        if (name == "pmod") {
            List arg = read_arg(depth, "\\pmod");
            Node sp;
            sp.kind = Kind::Space;
            // A quad before the group, then a group holding "(mod", a 6 mu space, the argument and
            // ")". The spacing node is pushed by copy and then reused with its smaller amount.
            sp.amount = 18;
            list.push_back(sp);
            Node g;
            g.kind = Kind::Group;
            g.pos = at;
            List inner;
            inner.push_back(make_symbol(char_symbol('('), at));
            Node mod;
            mod.kind = Kind::OpName;
            mod.text = U"mod";
            inner.push_back(std::move(mod));
            sp.amount = 6;
            inner.push_back(sp);
            for (Node& a : arg)
                inner.push_back(std::move(a));
            inner.push_back(make_symbol(char_symbol(')'), at));
            g.parts.push_back(std::move(inner));
            list.push_back(std::move(g));
            return;
        }
        if (name == "begin") {
            list.push_back(environment(at, depth));
            return;
        }
        fail(at, "Bilinmeyen komut: \\" + std::string(name));
    }

    // Returns 0 when a symbol has no negated form, which `\not` treats as an error.
    static char32_t negated(char32_t c) {
        switch (c) {
        case '=':
            return 0x2260;
        case '<':
            return 0x226E;
        case '>':
            return 0x226F;
        case 0x2208:
            return 0x2209;
        case 0x2264:
            return 0x2270;
        case 0x2265:
            return 0x2271;
        case 0x2261:
            return 0x2262;
        case 0x223C:
            return 0x2241;
        case 0x2248:
            return 0x2249;
        case 0x2286:
            return 0x2288;
        case 0x2287:
            return 0x2289;
        case 0x2282:
            return 0x2284;
        case 0x2283:
            return 0x2285;
        case 0x2223:
            return 0x2224;
        case 0x2225:
            return 0x2226;
        case 0x2245:
            return 0x2247;
        default:
            return 0;
        }
    }

    // Explicit spaces, in mu (18 to the em).
    static double space_amount(std::string_view name) {
        if (name == "," || name == "thinspace") return 3;
        if (name == ":" || name == ">" || name == "medspace") return 4;
        if (name == ";" || name == "thickspace") return 5;
        if (name == "!" || name == "negthinspace") return -3;
        if (name == "negmedspace") return -4;
        if (name == "negthickspace") return -5;
        if (name == "quad") return 18;
        if (name == "qquad") return 36;
        if (name == " " || name == "space") return 6;
        return 0;
    }

    // The braced argument of \text: characters as they are, spaces kept, a few escapes.
    std::u32string read_text() {
        skip_space();
        std::u32string out;
        // Without a brace the argument is one character, as in `\text x`.
        if (i_ >= src_.size() || src_[i_] != '{') {
            if (i_ >= src_.size() || src_[i_] == '}')
                fail(i_, "Metin için bağımsız değişken eksik");
            out.push_back(next_char());
            return out;
        }
        std::size_t open = i_++;
        int level = 0; // nested braces group nothing in text; they are dropped
        for (;;) {
            if (i_ >= src_.size()) fail(open, "Kapanmamış '{'");
            char c = src_[i_];
            // Only the `}` that matches the opening brace ends the text. Inner braces are counted
            // and dropped.
            if (c == '}') {
                ++i_;
                if (level == 0) return out;
                --level;
                continue;
            }
            if (c == '{') {
                ++i_;
                ++level;
                continue;
            }
            if (c == '\\') {
                std::size_t at = i_;
                std::string_view name = read_command();
                if (name.size() == 1 && std::strchr("{}$%&#_ ,;:", name[0])) {
                    out.push_back(std::strchr(",;:", name[0]) ? U' ' : char32_t(name[0]));
                } else if (name == "quad" || name == "qquad") {
                    // Two spaces for `\quad`, four for `\qquad`.
                    out.append(name == "quad" ? U"  " : U"    ");
                } else if (name == "textbackslash") {
                    out.push_back('\\');
                } else {
                    fail(at, "Metnin içinde bilinmeyen komut: \\" + std::string(name));
                }
                continue;
            }
            if (c == '$') fail(i_, "Metnin içinde formül desteklenmiyor");
            char32_t ch = next_char();
            // Line breaks and tabs become single spaces without collapsing, so two spaces in the
            // source stay two. `~` becomes a no-break space.
            if (ch == '\n' || ch == '\t' || ch == '\r') ch = ' ';
            if (ch == '~') ch = 0xA0;
            out.push_back(ch);
        }
    }

    // The environment name picks the array kind and any surrounding delimiters. Every array is of
    // class Inner.
    Node environment(std::size_t at, int depth) {
        std::string env = read_word("\\begin");
        Node n;
        n.kind = Kind::Array;
        n.pos = at;
        n.cls = Class::Inner;
        if (env == "matrix" || env == "smallmatrix") {
            n.array = ArrayKind::Matrix;
        } else if (env == "pmatrix" || env == "bmatrix" || env == "Bmatrix" || env == "vmatrix" ||
                   env == "Vmatrix") {
            n.array = ArrayKind::Matrix;
            n.cp = env[0] == 'p'   ? '('
                   : env[0] == 'b' ? '['
                   : env[0] == 'B' ? '{'
                   : env[0] == 'v' ? '|'
                                   : 0x2016;
            n.cp2 = env[0] == 'p'   ? ')'
                    : env[0] == 'b' ? ']'
                    : env[0] == 'B' ? '}'
                    : env[0] == 'v' ? '|'
                                    : 0x2016;
        } else if (env == "cases") {
            n.array = ArrayKind::Cases;
            n.cp = '{';
        } else if (env == "aligned" || env == "align" || env == "align*" || env == "split" ||
                   env == "alignat" || env == "alignat*" || env == "alignedat") {
            n.array = ArrayKind::Aligned;
            // The column count of `alignat` is read and not kept.
            if (env.starts_with("alignat")) read_word("\\begin{alignat}");
        } else if (env == "gathered" || env == "gather" || env == "gather*") {
            n.array = ArrayKind::Gathered;
        } else if (env == "array") {
            n.array = ArrayKind::Array;
            std::size_t columns_at = i_;
            std::string columns = read_word("\\begin{array}");
            // Only l, c, r and `|` are kept. Spaces are dropped, and any other character fails at
            // the position where the braced spec began.
            for (char c : columns) {
                if (c == 'l' || c == 'c' || c == 'r' || c == '|')
                    n.columns.push_back(c);
                else if (c != ' ')
                    fail(columns_at, "Geçersiz sütun hizası: " + columns);
            }
        } else {
            fail(at, "Bilinmeyen ortam: " + env);
        }

        // Cells, row by row; the row lengths are evened out afterwards.
        std::vector<List> row;
        std::vector<std::vector<List>> rows;
        // Each cell is parsed one level deeper. `&` continues the row, `\\` closes it, and `\end`
        // closes the row and the environment.
        for (;;) {
            Stop stop;
            List cell = parse_list(depth + 1, stop);
            row.push_back(std::move(cell));
            if (stop == Stop::Ampersand) continue;
            if (stop == Stop::Newline || stop == Stop::EndEnv) {
                rows.push_back(std::move(row));
                row.clear();
                if (stop == Stop::EndEnv) break;
                continue;
            }
            if (stop == Stop::End) fail(at, "Ortam kapatılmadı: \\end{" + env + "} eksik");
            fail(stop_pos_, "Ortamın içinde beklenmedik komut");
        }
        // `stop_pos_` is the backslash of `\end`, and the cursor is after its name, ready for the
        // word.
        std::size_t end_at = stop_pos_;
        std::string closing = read_word("\\end");
        if (closing != env)
            fail(end_at, "\\begin{" + env + "} ile \\end{" + closing + "} uyuşmuyor");
        // A trailing \\ leaves an empty last row: drop it, as LaTeX does.
        if (rows.size() > 1 && rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
        // `cols` is the longest row, and `written` is every cell actually parsed, used by the size
        // bound.
        std::size_t cols = 0, written = 0;
        for (auto& r : rows) {
            cols = std::max(cols, r.size());
            written += r.size();
        }
        // Short rows are padded: bound the padding so that a wide row over many short ones
        // cannot turn a small input into a huge grid.
        if (rows.size() * cols > std::max<std::size_t>(kMaxCells, 2 * written))
            fail(at, "Tablo çok büyük (en çok " + std::to_string(kMaxCells) + " hücre)");
        n.rows = static_cast<int>(rows.size());
        n.cols = static_cast<int>(cols);
        // Cells are stored row-major as rows×cols. `resize` pads short rows with empty cells so
        // the grid is rectangular.
        n.parts.reserve(rows.size() * cols);
        for (auto& r : rows) {
            r.resize(cols);
            for (auto& cell : r)
                n.parts.push_back(std::move(cell));
        }
        return n;
    }
};

} // namespace

bool parse(std::string_view source, List& out, ParseError& error) {
    // Inputs over the limit are refused before parsing, with the limit itself given as the offset.
    if (source.size() > kMaxInput) {
        error = {kMaxInput, "Formül çok uzun (en çok " + std::to_string(kMaxInput) + " bayt)"};
        return false;
    }
    try {
        Parser parser(source);
        // `out` is assigned only when the parse finishes, so on failure it is left as the caller
        // passed it.
        out = parser.parse_all();
        return true;
    } catch (const Failure& f) {
        error = {f.offset, f.message};
        return false;
    }
}

} // namespace math::parse
