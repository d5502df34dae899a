// The sequence diagram grammar, one statement per line, parsed strictly.
#include "common/config.h"
#include "common/source.h"
#include "common/statement_parser.h"
#include "common/statements.h"
#include "flowchart/labels.h"
#include "sequence/model.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>

namespace mermaid::sequence {
namespace {

// Hard caps on the diagram's size: participant() refuses the participant after the 200th and
// add_event() the statement after the 2000th, each with an error at that statement.
constexpr size_t kMaxParticipants = 200;
constexpr size_t kMaxEvents = 2000;

// One arrow spelling and how it is drawn: its line style, its head, and whether a head also sits
// at the sender's end.
struct Arrow {
    std::string_view token;
    LineStyle line;
    Head head;
    bool both;
};
// Longest first, so that "-->>" is not read as "-->" followed by ">".
constexpr Arrow kArrows[] = {
    {"--|\\", LineStyle::dotted, Head::half_top, false},
    {"--|/", LineStyle::dotted, Head::half_bottom, false},
    {"--\\\\", LineStyle::dotted, Head::barb_top, false},
    {"--//", LineStyle::dotted, Head::barb_bottom, false},
    {"-|\\", LineStyle::solid, Head::half_top, false},
    {"-|/", LineStyle::solid, Head::half_bottom, false},
    {"-\\\\", LineStyle::solid, Head::barb_top, false},
    {"-//", LineStyle::solid, Head::barb_bottom, false},
    {"<<-->>", LineStyle::dotted, Head::arrow, true},
    {"<<->>", LineStyle::solid, Head::arrow, true},
    {"-->>", LineStyle::dotted, Head::arrow, false},
    {"->>", LineStyle::solid, Head::arrow, false},
    {"-->", LineStyle::dotted, Head::none, false},
    {"->", LineStyle::solid, Head::none, false},
    {"--x", LineStyle::dotted, Head::cross, false},
    {"-x", LineStyle::solid, Head::cross, false},
    {"--)", LineStyle::dotted, Head::open, false},
    {"-)", LineStyle::solid, Head::open, false},
};

// Half heads written before the line point back at the sender: "A/|-B", "A\\--B".
struct ReversedHead {
    std::string_view prefix;
    Head head;
};
// The two characters just before a message's first '-'. For "A/|-B" the arrow starts at index 3,
// the two characters before it are "/|", so the sender is "A" and the half head is drawn at the
// sender.
constexpr ReversedHead kReversedHeads[] = {
    {"/|", Head::half_top},
    {"\\|", Head::half_bottom},
    {"\\\\", Head::barb_top},
    {"//", Head::barb_bottom},
};

struct BlockWord {
    std::string_view word;
    BlockKind kind;
};
// Tried in this order by block(); "par_over" is listed before "par", and both open a par block.
constexpr BlockWord kBlocks[] = {
    {"loop", BlockKind::loop},    {"alt", BlockKind::alt},   {"opt", BlockKind::opt},
    {"par_over", BlockKind::par}, {"par", BlockKind::par},   {"critical", BlockKind::critical},
    {"break", BlockKind::break_}, {"rect", BlockKind::rect},
};

// Which section word each block allows.
std::string_view section_word(BlockKind k) {
    // Only alt, par and critical have a section word; for every other kind block() refuses all of
    // else, and and option.
    switch (k) {
    case BlockKind::alt:
        return "else";
    case BlockKind::par:
        return "and";
    case BlockKind::critical:
        return "option";
    default:
        return "";
    }
}

bool id_char_forbidden(char c) {
    // participant() rejects any id holding one of these: '-' and '<' begin arrows, ':' begins a
    // message's text, ',' separates the two names of a note and ';' separates statements on a
    // line.
    return c == '-' || c == '<' || c == '>' || c == '=' || c == ':' || c == ',' || c == ';';
}

// Message and note texts: "wrap:" / "nowrap:" hints are dropped (texts are laid out at
// their natural width), <br> becomes a line break and entity codes are decoded.
std::string decode_text(std::string_view raw) {
    // Trimming first puts the hint at the very start; the colon check at index 4 or 6 strips
    // "wrap:" or "nowrap:" but leaves text such as "wrapped" alone.
    raw = trim_blanks(raw);
    if (starts_with_keyword(raw, "wrap") && raw.size() > 4 && raw[4] == ':')
        raw = trim_blanks(raw.substr(5));
    else if (starts_with_keyword(raw, "nowrap") && raw.size() > 6 && raw[6] == ':')
        raw = trim_blanks(raw.substr(7));
    // Markdown links show their text; a picture has nothing to click.
    std::string plain;
    // A "[text](target)" link keeps only its text: "see [docs](x) now" becomes "see docs now".
    // When "](" or the closing ')' is missing, or the bracketed text holds another '[', the '[' is
    // copied as an ordinary character.
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '[') {
            size_t close = raw.find("](", i + 1);
            size_t end = close == std::string_view::npos ? close : raw.find(')', close + 2);
            if (close != std::string_view::npos && end != std::string_view::npos &&
                raw.substr(i + 1, close - i - 1).find('[') == std::string_view::npos) {
                plain += raw.substr(i + 1, close - i - 1);
                // Moves to the link's ')' so that the loop's increment resumes just after it.
                i = end;
                continue;
            }
        }
        plain += raw[i];
    }
    // <br> and entity codes are decoded only after links are reduced, on the plain text.
    return flowchart::decode_label(plain, false);
}

struct FigureName {
    std::string_view name;
    Figure figure;
};
// The names accepted for the "type" setting; declare() compares them exactly, so case matters.
constexpr FigureName kFigures[] = {
    {"participant", Figure::box},         {"actor", Figure::actor},
    {"boundary", Figure::boundary},       {"control", Figure::control},
    {"entity", Figure::entity},           {"database", Figure::database},
    {"collections", Figure::collections}, {"queue", Figure::queue},
};

// The value of "key": "value" in a participant's @{...} settings, or nothing.
std::optional<std::string_view> setting(std::string_view body, std::string_view key) {
    // Looks for the first occurrence of the quoted key anywhere in the body, then needs a colon
    // and a quoted value: with key "type", the body ` "type": "database" ` gives database. The
    // value ends at the next quote character, and any other shape gives nothing rather than an
    // error.
    std::string quoted = "\"" + std::string(key) + "\"";
    size_t k = body.find(quoted);
    if (k == std::string_view::npos) return std::nullopt;
    std::string_view rest = trim_blanks(body.substr(k + quoted.size()));
    if (rest.empty() || rest[0] != ':') return std::nullopt;
    rest = trim_blanks(rest.substr(1));
    if (rest.empty() || rest[0] != '"') return std::nullopt;
    size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    return rest.substr(1, close - 1);
}

// Reads the statements once, filling the diagram and checking as it goes; state that spans
// statements (open box and blocks, activation counts, pending create and destroy, numbering) is
// kept in the members below and checked for leftovers at the end of run().
class Parser {
public:
    Parser(const Source& src, SequenceDiagram& d) : src_(src), d_(d) {}

    void run() {
        // The source's title is the default; a "title" statement replaces it.
        d_.title = src_.title;
        // Configured numbering works like an "autonumber" before the first statement.
        numbering_ = config_flag(src_, "showSequenceNumbers", false);
        d_.mirror_actors = config_flag(src_, "mirrorActors", true);
        // Offset of the last statement read normally, which is the one that opened a description
        // still open at the end of the input.
        size_t description_at = 0;
        for (const Statement& st : statements(src_, false)) {
            // Lines of a multi-line description are dropped whole, without splitting or parsing,
            // up to and including the first one holding '}'.
            if (skipping_description_) {
                if (st.text.find('}') != std::string_view::npos) skipping_description_ = false;
                continue;
            }
            description_at = st.offset;
            // A line is split on ';' first, and its statements are handled left to right.
            for (const Statement& part : split(st))
                statement(part);
        }
        // Leftover checks, in this order; each fail ends parsing, so only the first leftover is
        // reported.
        if (skipping_description_) fail(description_at, "this description is never closed with }");
        if (in_group_) fail(group_offset_, "this box is never closed with end");
        if (!blocks_.empty()) fail(blocks_.back().offset, "this block is never closed with end");
        if (pending_create_ >= 0)
            fail(create_offset_, "no message goes to the participant created here");
        if (!pending_destroy_.empty())
            fail(pending_destroy_.front().second,
                 "no message follows that involves the participant destroyed here");
    }

    [[noreturn]] void fail(size_t at, std::string message) { parse_fail(at, std::move(message)); }

private:
    // An open block: its kind for section and end checks, and its offset for the "never closed"
    // error.
    struct Open {
        BlockKind kind;
        size_t offset;
    };

    void add_event(const Statement& st, Event e) {
        // Checked before every append, so the diagram never holds more than kMaxEvents events.
        if (d_.events.size() >= kMaxEvents)
            fail(st.offset,
                 "the diagram has more than " + std::to_string(kMaxEvents) + " statements");
        d_.events.push_back(std::move(e));
    }

    // The participant with this id, declared on first use.
    int participant(const Statement& st, std::string_view raw) {
        // Ids are compared after trimming, so " A " and "A" are one participant. A first use
        // declares the participant with its id as label; "A->>B" with neither known gives A index
        // 0 and B index 1.
        std::string_view id = trim_blanks(raw);
        if (id.empty()) fail(offset_in(st, raw), "a participant name is missing here");
        for (char c : id)
            if (id_char_forbidden(c))
                fail(offset_in(st, raw), "\"" + std::string(id) + "\" is not a participant name");
        std::string key(id);
        if (auto it = d_.index.find(key); it != d_.index.end()) return it->second;
        if (d_.participants.size() >= kMaxParticipants)
            fail(offset_in(st, raw),
                 "the diagram has more than " + std::to_string(kMaxParticipants) + " participants");
        Participant p;
        p.id = key;
        p.label = key;
        int i = static_cast<int>(d_.participants.size());
        d_.participants.push_back(std::move(p));
        d_.index[key] = i;
        // Keeps active_ indexed like participants, with no open activation.
        active_.push_back(0);
        return i;
    }

    void statement(const Statement& st) {
        std::string_view t = st.text;
        // Inside a box only declarations and the closing "end" are accepted, so a create, a
        // message or a note there fails.
        if (in_group_ && !starts_with_keyword(t, "participant") &&
            !starts_with_keyword(t, "actor") && !iequals(t, "end"))
            fail(st.offset, "a box holds only participant and actor declarations");

        // Branches are tried top to bottom; a line that starts with no keyword and no block word
        // is read as a message.
        if (starts_with_keyword(t, "participant") || starts_with_keyword(t, "actor")) {
            bool actor = starts_with_keyword(t, "actor");
            declare(st, after_keyword(t, actor ? "actor" : "participant"), actor, false);
        } else if (starts_with_keyword(t, "create")) {
            std::string_view rest = after_keyword(t, "create");
            bool actor = starts_with_keyword(rest, "actor");
            if (!actor && !starts_with_keyword(rest, "participant"))
                fail(offset_in(st, rest), "\"participant\" or \"actor\" is expected here");
            // Only one create may wait at a time: its message must come before the next create.
            if (pending_create_ >= 0)
                fail(st.offset, "the participant created before has no message yet");
            declare(st, after_keyword(rest, actor ? "actor" : "participant"), actor, true);
        } else if (starts_with_keyword(t, "destroy")) {
            // The participant is marked now, so a second destroy fails at once; its lifeline end
            // is attached to the next message that involves it.
            int who = participant(st, after_keyword(t, "destroy"));
            if (d_.participants[who].destroyed)
                fail(st.offset, "\"" + d_.participants[who].id + "\" is destroyed already");
            d_.participants[who].destroyed = true;
            pending_destroy_.push_back({who, st.offset});
        } else if (starts_with_keyword(t, "box")) {
            group(st, after_keyword(t, "box"));
        } else if (starts_with_keyword(t, "autonumber")) {
            autonumber(st, after_keyword(t, "autonumber"));
        } else if (starts_with_keyword(t, "activate") || starts_with_keyword(t, "deactivate")) {
            bool on = starts_with_keyword(t, "activate");
            std::string_view rest = after_keyword(t, on ? "activate" : "deactivate");
            Event e;
            e.kind = on ? Event::Kind::activate : Event::Kind::deactivate;
            e.from = participant(st, rest);
            // Counts are checked while parsing, so a deactivate without an open activation fails
            // at this statement.
            change_activation(st, e.from, on);
            add_event(st, std::move(e));
        } else if (starts_with_keyword(t, "note")) {
            note(st, after_keyword(t, "note"));
        } else if (starts_with_keyword(t, "title")) {
            std::string_view rest = after_keyword(t, "title");
            // Both "title: X" and "title X" are accepted.
            if (!rest.empty() && rest[0] == ':') rest = trim_blanks(rest.substr(1));
            d_.title = decode_text(rest);
        } else if (starts_with_keyword(t, "accTitle") || starts_with_keyword(t, "accDescr")) {
            accessibility(st);
        } else if (starts_with_keyword(t, "link") || starts_with_keyword(t, "links") ||
                   starts_with_keyword(t, "properties") || starts_with_keyword(t, "details")) {
            // Menus and properties of participants only act in an interactive page; a
            // picture has nothing to show for them. Check that they name participants.
            std::string_view word = t.substr(0, t.find_first_of(" \t"));
            // The rest of the line after its first word.
            std::string_view rest = after_keyword(t, word);
            size_t colon = rest.find(':');
            if (colon == std::string_view::npos)
                fail(offset_in(st, rest), "a colon and a value are expected after the name");
            // Only the name before the colon is checked, and declared if unseen; the value is
            // dropped.
            participant(st, rest.substr(0, colon));
        } else if (iequals(t, "end")) {
            end(st);
        } else if (!block(st)) {
            message(st);
        }
    }

    void accessibility(const Statement& st) {
        std::string_view t = st.text;
        std::string_view rest =
            after_keyword(t, starts_with_keyword(t, "accTitle") ? "accTitle" : "accDescr");
        // A one-line title or description, accepted and ignored.
        if (!rest.empty() && rest[0] == ':') return; // one line, not drawn
        if (!rest.empty() && rest[0] == '{') {
            // A multi-line description runs to the closing brace.
            if (rest.find('}') != std::string_view::npos) return;
            // run() now drops the following lines until one holds '}'.
            skipping_description_ = true;
            return;
        }
        fail(offset_in(st, rest), "a colon or { is expected here");
    }

    void declare(const Statement& st, std::string_view rest, bool actor, bool create) {
        // The error points just past the end of the statement.
        if (rest.empty()) fail(st.offset + st.text.size(), "a participant name is expected");
        std::string_view id = rest, alias;
        Figure figure = actor ? Figure::actor : Figure::box;
        std::string inline_alias;
        if (size_t at = rest.find("@{"); at != std::string_view::npos) {
            // participant Id@{ "type": "database", "alias": "Name" } [as Alias]
            size_t close = rest.find('}', at);
            if (close == std::string_view::npos)
                fail(offset_in(st, rest) + at, "the settings are never closed with }");
            // The settings run from "@{" to the first '}' after it.
            std::string_view body = rest.substr(at + 2, close - at - 2);
            if (auto type = setting(body, "type")) {
                bool known = false;
                for (const FigureName& f : kFigures)
                    if (*type == f.name) figure = f.figure, known = true;
                if (!known)
                    fail(offset_in(st, *type),
                         "\"" + std::string(*type) + "\" is not a participant type");
            }
            if (auto a = setting(body, "alias")) inline_alias = std::string(*a);
            // The id is the text before "@{"; after the closing brace only "as Alias" may follow.
            id = rest.substr(0, at);
            std::string_view after = trim_blanks(rest.substr(close + 1));
            if (!after.empty()) {
                if (!starts_with_keyword(after, "as"))
                    fail(offset_in(st, after), "\"as\" is expected here");
                alias = after_keyword(after, "as");
            }
        } else {
            // Without settings, the first "as" with a blank on each side splits id from alias: "A
            // as The A" gives id "A" and alias "The A". The bound i + 4 <= size keeps rest[i + 3]
            // in range.
            for (size_t i = 0; i + 4 <= rest.size(); ++i) {
                if ((rest[i] == ' ' || rest[i] == '\t') && iequals(rest.substr(i + 1, 2), "as") &&
                    (rest[i + 3] == ' ' || rest[i + 3] == '\t')) {
                    id = rest.substr(0, i);
                    alias = trim_blanks(rest.substr(i + 4));
                    break;
                }
            }
        }
        // Checked before participant() runs, since that call would declare the id and make it look
        // existing.
        bool existed = d_.index.count(std::string(trim_blanks(id))) != 0;
        if (create && existed)
            fail(offset_in(st, id), "\"" + std::string(trim_blanks(id)) +
                                        "\" exists already; create introduces a new participant");
        int i = participant(st, id);
        Participant& p = d_.participants[i];
        // The figure is set on every declaration, so a later plain "participant A" turns an
        // earlier actor back into a box.
        p.figure = figure;
        // Label order: the "as" alias, then the alias setting, then the id; a repeated declaration
        // without an alias keeps the earlier label.
        if (!alias.empty())
            p.label = decode_text(alias);
        else if (!inline_alias.empty())
            p.label = decode_text(inline_alias);
        else if (!existed)
            p.label = decode_text(p.id);
        if (create) {
            p.created = true;
            // The next message must go to this participant; message() clears this.
            pending_create_ = i;
            create_offset_ = st.offset;
        }
        if (in_group_) {
            // The last group is the open box. A participant used earlier may be declared in it
            // only if it already belongs to this box; one used outside any box fails.
            if (existed && p.box != static_cast<int>(d_.groups.size()) - 1)
                fail(st.offset,
                     "\"" + p.id + "\" was used before this box; declare it in the box first");
            p.box = static_cast<int>(d_.groups.size()) - 1;
        }
    }

    void group(const Statement& st, std::string_view rest) {
        if (in_group_) fail(st.offset, "boxes cannot be nested");
        if (!blocks_.empty()) fail(st.offset, "a box cannot be inside a block");
        Group g;
        // An optional colour first: a name, #hex, rgb()/rgba() or "transparent".
        std::string_view first = rest;
        // An rgb or hsl colour may hold blanks, so it runs to the first ')'; any other colour is
        // the first word.
        if (!rest.empty() && (rest.substr(0, 3) == "rgb" || rest.substr(0, 3) == "hsl")) {
            size_t close = rest.find(')');
            first = close == std::string_view::npos ? rest : rest.substr(0, close + 1);
        } else {
            first = rest.substr(0, rest.find_first_of(" \t"));
        }
        // "transparent" is consumed but leaves the group without a colour.
        if (iequals(first, "transparent")) {
            rest = trim_blanks(rest.substr(first.size()));
        } else if (auto c = parse_color(first); c && !first.empty()) {
            g.color = c;
            rest = trim_blanks(rest.substr(first.size()));
        }
        g.title = decode_text(rest);
        d_.groups.push_back(std::move(g));
        // statement() now accepts only declarations until "end".
        in_group_ = true;
        group_offset_ = st.offset;
    }

    void autonumber(const Statement& st, std::string_view rest) {
        // "off" keeps next_number_ and step_, so a later bare "autonumber" carries on the count.
        if (iequals(rest, "off")) {
            numbering_ = false;
            return;
        }
        numbering_ = true;
        if (rest.empty()) return;
        // Accepts at most nine characters, digits with at most one dot not in front, and one or
        // two digits after it: "10" and "1.5" pass, "1.", ".5", "1.234" and "-1" fail.
        auto number = [&](std::string_view w) {
            // Whole numbers or decimals to the hundredth, as Mermaid allows.
            size_t dot = w.find('.');
            bool ok =
                !w.empty() && w.size() <= 9 && w[0] != '.' &&
                (dot == std::string_view::npos || (dot + 1 < w.size() && w.size() - dot <= 3));
            for (size_t k = 0; ok && k < w.size(); ++k)
                ok = k == dot || std::isdigit(static_cast<unsigned char>(w[k]));
            if (!ok) fail(offset_in(st, w), "a number like 10 or 1.5 is expected here");
            return std::strtod(std::string(w).c_str(), nullptr);
        };
        size_t sp = rest.find_first_of(" \t");
        // The first word is the next number and a second one the step: "autonumber 10 5" numbers
        // messages 10, 15, 20.
        next_number_ = number(rest.substr(0, sp));
        if (sp != std::string_view::npos) step_ = number(trim_blanks(rest.substr(sp)));
    }

    void change_activation(const Statement& st, int who, bool on) {
        if (on) {
            // A count, so two activations need two deactivations before the participant is
            // inactive.
            ++active_[who];
        } else {
            if (active_[who] == 0)
                fail(st.offset, "\"" + d_.participants[who].id + "\" is not active here");
            --active_[who];
        }
    }

    void note(const Statement& st, std::string_view rest) {
        Event e;
        e.kind = Event::Kind::note;
        std::string_view where;
        if (starts_with_keyword(rest, "left") || starts_with_keyword(rest, "right")) {
            bool left = starts_with_keyword(rest, "left");
            e.place = left ? NotePlace::left : NotePlace::right;
            where = after_keyword(rest, left ? "left" : "right");
            if (!starts_with_keyword(where, "of"))
                fail(offset_in(st, where), "\"of\" is expected here");
            where = after_keyword(where, "of");
        } else if (starts_with_keyword(rest, "over")) {
            e.place = NotePlace::over;
            where = after_keyword(rest, "over");
        } else {
            fail(offset_in(st, rest), "\"left of\", \"right of\" or \"over\" is expected here");
        }
        // The first colon separates the names from the note's text, so the text may hold further
        // colons.
        size_t colon = where.find(':');
        if (colon == std::string_view::npos)
            fail(offset_in(st, where) + where.size(), "a colon and the note's text are expected");
        std::string_view names = where.substr(0, colon);
        size_t comma = names.find(',');
        if (comma != std::string_view::npos) {
            // A comma is allowed only with "over", which spans the two named participants.
            if (e.place != NotePlace::over)
                fail(offset_in(st, names), "only a note over participants can span two of them");
            e.from = participant(st, names.substr(0, comma));
            e.to = participant(st, names.substr(comma + 1));
        } else {
            e.from = participant(st, names);
        }
        e.text = decode_text(where.substr(colon + 1));
        add_event(st, std::move(e));
    }

    bool block(const Statement& st) {
        std::string_view t = st.text;
        for (const BlockWord& b : kBlocks) {
            if (!starts_with_keyword(t, b.word)) continue;
            Event e;
            e.kind = Event::Kind::block_start;
            e.block = b.kind;
            std::string_view rest = after_keyword(t, b.word);
            // rect takes a colour in place of a title.
            if (b.kind == BlockKind::rect) {
                auto c = parse_color(rest);
                if (!c) fail(offset_in(st, rest), "rect needs a colour, like rgb(200, 220, 255)");
                e.color = c;
            } else {
                e.text = decode_text(rest);
            }
            // Opened here so that sections and the matching end see this block as the innermost.
            blocks_.push_back({b.kind, st.offset});
            add_event(st, std::move(e));
            return true;
        }
        for (std::string_view word : {"else", "and", "option"}) {
            if (!starts_with_keyword(t, word)) continue;
            // Only the innermost open block counts: "else" inside a loop that sits in an alt
            // fails.
            if (blocks_.empty() || section_word(blocks_.back().kind) != word)
                fail(st.offset, "\"" + std::string(word) + "\" is only allowed inside " +
                                    (word == "else"  ? "alt"
                                     : word == "and" ? "par"
                                                     : "critical"));
            Event e;
            e.kind = Event::Kind::block_section;
            // A section records the kind of the block it divides.
            e.block = blocks_.back().kind;
            e.text = decode_text(after_keyword(t, word));
            add_event(st, std::move(e));
            return true;
        }
        return false;
    }

    void end(const Statement& st) {
        // An open box is closed first; boxes hold no blocks, so this end cannot belong to a block.
        if (in_group_) {
            in_group_ = false;
            return;
        }
        if (blocks_.empty()) fail(st.offset, "\"end\" without an open block");
        Event e;
        e.kind = Event::Kind::block_end;
        e.block = blocks_.back().kind;
        blocks_.pop_back();
        add_event(st, std::move(e));
    }

    void message(const Statement& st) {
        std::string_view t = st.text;
        // Ids cannot hold '-' or '<', so the first of these begins the arrow and everything before
        // it is the sender; at 0 there is no sender.
        size_t at = t.find_first_of("-<");
        if (at == std::string_view::npos || at == 0) {
            // Name what is wrong: an arrow that does not exist, or a word that is no keyword.
            size_t odd = t.find_first_of("=>~");
            size_t colon = t.find(':');
            if (odd != std::string_view::npos && odd > 0 && odd < colon) {
                size_t end = t.find_first_not_of("-<>=~x)|/\\.", odd);
                fail(st.offset + odd,
                     "\"" +
                         std::string(
                             t.substr(odd, end == std::string_view::npos ? end : end - odd)) +
                         "\" is not a message arrow (->>, -->>, ->, -x, -), -|\\, <<->> ...)");
            }
            size_t word_end = t.find_first_of(" \t:");
            fail(st.offset, "\"" + std::string(t.substr(0, word_end)) +
                                "\" is not a keyword of sequence diagrams, and the line is not a "
                                "message like \"A->>B: text\"");
        }
        Event e;
        e.kind = Event::Kind::message;
        size_t from_end = at, arrow_end = 0;
        const ReversedHead* reversed = nullptr;
        // For "A/|-B" the arrow starts at index 3 and the two characters before it, "/|", match;
        // the sender is then text up to index 1.
        for (const ReversedHead& r : kReversedHeads)
            if (at >= r.prefix.size() && t.substr(at - r.prefix.size(), 2) == r.prefix)
                reversed = &r;
        if (reversed) {
            // Only a plain line may follow: "/|-" or "/|--".
            size_t dashes = t.substr(at, 2) == "--" ? 2 : 1;
            if (at + dashes < t.size() &&
                (t[at + dashes] == '>' || t[at + dashes] == 'x' || t[at + dashes] == ')' ||
                 t[at + dashes] == '|' || t[at + dashes] == '/' || t[at + dashes] == '\\'))
                fail(st.offset + at - 2, "\"" + std::string(t.substr(at - 2, dashes + 3)) +
                                             "\" is not a message arrow: a reversed half head "
                                             "takes a plain line, as in \"A/|-B\"");
            from_end = at - reversed->prefix.size();
            arrow_end = at + dashes;
            e.line = dashes == 2 ? LineStyle::dotted : LineStyle::solid;
            e.head = reversed->head;
            e.head_at_sender = true;
        } else {
            const Arrow* arrow = nullptr;
            // The first table entry that matches wins, which is why the table puts longer tokens
            // first.
            for (const Arrow& a : kArrows)
                if (t.substr(at, a.token.size()) == a.token) {
                    arrow = &a;
                    break;
                }
            if (!arrow) {
                // The error quotes the run of arrow-like characters from the arrow's start, at
                // least one character.
                size_t end = t.find_first_not_of("-<>=x)|/\\.*o+", at);
                if (end == std::string_view::npos) end = t.size();
                fail(st.offset + at,
                     "\"" + std::string(t.substr(at, std::max<size_t>(end - at, 1))) +
                         "\" is not a message arrow (->>, -->>, ->, -x, -), -|\\, <<->> ...)");
            }
            arrow_end = at + arrow->token.size();
            e.line = arrow->line;
            e.head = arrow->head;
            e.both_ends = arrow->both;
        }
        // The sender is looked up only after the arrow is known; since first use declares,
        // participants keep the order in which messages first name them.
        e.from = participant(st, t.substr(0, from_end));
        std::string_view rest = trim_blanks(t.substr(arrow_end));
        // One '+' or '-' may follow the arrow: '+' opens an activation on the receiver, '-' closes
        // one on the sender.
        if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
            if (rest[0] == '+')
                e.activate_to = true;
            else
                e.deactivate_from = true;
            rest = trim_blanks(rest.substr(1));
        }
        // The first colon after the arrow ends the receiver's name and begins the text.
        size_t colon = rest.find(':');
        if (colon == std::string_view::npos)
            fail(offset_in(st, rest) + rest.size(), "a colon and the message text are expected");
        std::string_view to = trim_blanks(rest.substr(0, colon));
        if (to.substr(0, 2) == "()" || trim_blanks(t.substr(0, at)).ends_with("()"))
            fail(st.offset, "central connections with () are not supported");
        e.to = participant(st, to);
        e.text = decode_text(rest.substr(colon + 1));
        // Applied only once both ends are known; closing an activation the sender does not have
        // fails here.
        if (e.activate_to) change_activation(st, e.to, true);
        if (e.deactivate_from) change_activation(st, e.from, false);
        // Numbers are taken in statement order, each message advancing the count by the step.
        if (numbering_) {
            e.numbered = true;
            e.number = next_number_;
            next_number_ += step_;
        }
        // A participant whose destroying message has passed can take part in no later message.
        for (int who : {e.from, e.to})
            if (gone_.count(who))
                fail(st.offset,
                     "\"" + d_.participants[who].id + "\" was destroyed before this message");
        if (pending_create_ >= 0) {
            // The message right after a create must go to the created participant; this marks
            // where it appears.
            if (e.to != pending_create_)
                fail(st.offset, "the message after \"create\" must go to \"" +
                                    d_.participants[pending_create_].id + "\"");
            e.creates = true;
            pending_create_ = -1;
        }
        // Every pending destroy that involves either end completes at this message and moves to
        // gone_: after "destroy B", "A->>B" sets destroys_to, and a later "B->>A" fails. For a
        // self-message the receiver flag is the one set.
        for (auto it = pending_destroy_.begin(); it != pending_destroy_.end();) {
            if (it->first == e.from || it->first == e.to) {
                (it->first == e.to ? e.destroys_to : e.destroys_from) = true;
                gone_.insert(it->first);
                it = pending_destroy_.erase(it);
            } else {
                ++it;
            }
        }
        add_event(st, std::move(e));
    }

    // A line holds several statements separated by ';' (outside entity codes).
    static std::vector<Statement> split(const Statement& st) {
        std::vector<Statement> out;
        std::string_view t = st.text;
        size_t from = 0;
        for (size_t i = 0; i <= t.size(); ++i) {
            bool entity = false;
            // A ';' right after one to twelve letters or digits that follow '#' or '&' ends an
            // entity code, not a statement: "A->>B: 1 &lt; 2; B->>A: ok" splits only at the second
            // ';'.
            if (i < t.size() && t[i] == ';') {
                size_t j = i;
                while (j > 0 && i - j < 12 && std::isalnum(static_cast<unsigned char>(t[j - 1])))
                    --j;
                entity = j < i && j > 0 && (t[j - 1] == '#' || t[j - 1] == '&');
            }
            if (i == t.size() || (t[i] == ';' && !entity)) {
                std::string_view part = t.substr(from, i - from);
                // Leading blanks are counted so the statement's offset points at its first
                // character, for error positions.
                size_t lead = 0;
                while (lead < part.size() && (part[lead] == ' ' || part[lead] == '\t'))
                    ++lead;
                part = trim_blanks(part);
                // Empty parts, as between ";;", are dropped.
                if (!part.empty()) out.push_back({part, st.offset + from + lead});
                from = i + 1;
            }
        }
        return out;
    }

    bool skipping_description_ = false;
    const Source& src_;
    SequenceDiagram& d_;
    // Per participant, the number of open activations.
    std::vector<int> active_;
    // A stack of open blocks, innermost last.
    std::vector<Open> blocks_;
    bool in_group_ = false;
    size_t group_offset_ = 0;
    bool numbering_ = false;
    // The number of the next numbered message and the amount added after each; both start at 1.
    double next_number_ = 1;
    double step_ = 1;
    // Index of a created participant still waiting for its message, or -1.
    int pending_create_ = -1;
    size_t create_offset_ = 0;
    std::vector<std::pair<int, size_t>> pending_destroy_; // participant, statement offset
    std::set<int> gone_; // participants whose destroying message has passed
};

} // namespace

ParseResult parse(const Source& source) {
    // Each call fills a new, empty SequenceDiagram.
    return parse_strictly<Parser>(source, std::make_unique<SequenceDiagram>());
}

} // namespace mermaid::sequence
