// State diagrams: states, scopes and transitions as the parser reads them, its errors,
// layout invariants and the SVG's escaping.
#include "checks.h"
#include "fixtures.h"
#include "mermaid/mermaid.h"
#include "state/layout.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace mermaid;
using namespace mermaid::state;

namespace {

using test::lay_out;
using test::must_parse;

// Returns the parsed diagram as a StateDiagram. dynamic_cast on a reference throws std::bad_cast
// if the source was parsed as another family, so the test fails loudly instead of reading the
// wrong type.
const StateDiagram& diagram(const ParseResult& r) {
    return dynamic_cast<const StateDiagram&>(*r.diagram);
}

// True when inner lies within outer, with half a pixel of slack on each side so rounding in the
// layout does not fail the check. For example, outer.x = 10 accepts inner.x = 9.6 but rejects 9.4.
bool contains(const Box& outer, const Box& inner) {
    const double tol = 0.5;
    return inner.x >= outer.x - tol && inner.y >= outer.y - tol &&
           inner.right() <= outer.right() + tol && inner.bottom() <= outer.bottom() + tol;
}

// Returns an empty string for a sound layout, otherwise a sentence naming the first broken rule.
// The checks run in this order: states and notes lie inside the picture, text fits its box, no two
// boxes overlap, each state lies inside its enclosing composites, lines stay inside the picture,
// and arrowheads reach their target.
std::string check_layout(const StateDiagram& d, const StateLayout& l) {
    // The picture runs from the origin to the layout's own width and height.
    const Box view{0, 0, l.width(), l.height()};
    std::vector<std::pair<std::string, Box>> boxes;
    for (const PlacedState& s : l.states) {
        if (!contains(view, s.box)) return s.id + " lies outside the picture";
        // Both the name and the description lines are measured text, and neither may be wider than
        // the state's box.
        if (s.name.width > s.box.width || s.descriptions.width > s.box.width)
            return "the text of " + s.id + " is wider than its box";
        boxes.push_back({s.id, s.box});
    }
    for (const PlacedNote& n : l.notes) {
        if (!contains(view, n.box)) return "a note lies outside the picture";
        boxes.push_back({"a note", n.box});
    }
    // Every state box and note box is compared with every other one, once per pair.
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box &a = boxes[i].second, &b = boxes[j].second;
            // Boxes count as overlapping only when they share more than one pixel both across and
            // down. For example, a.right() = 100 and b.x = 99.5 share 0.5 across, so touching or
            // barely meeting boxes pass.
            if (std::min(a.right(), b.right()) - std::max(a.x, b.x) > 1 &&
                std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y) > 1)
                return boxes[i].first + " and " + boxes[j].first + " overlap";
        }
    // Every state lies inside the boxes of the composites that hold it.
    std::map<std::string, const Box*> box_of;
    // Maps each placed state's id to its box, for the nesting and arrowhead checks below.
    for (const PlacedState& s : l.states)
        box_of[s.id] = &s.box;
    for (const PlacedComposite& c : l.composites) {
        if (!contains(view, c.box)) return "composite " + c.id + " lies outside the picture";
        // Region boxes are skipped, so an id never points at one region. A non-region composite's
        // box replaces any plain state box with the same id.
        if (!c.region) box_of[c.id] = &c.box;
    }
    // Walks each state's chain of parents up to the top level, where parent is negative. at()
    // throws if a state or one of its ancestors has no placed box.
    for (const State& s : d.states)
        for (int p = s.parent; p >= 0; p = d.states[p].parent)
            if (!contains(*box_of.at(d.states[p].id), *box_of.at(s.id)))
                return s.id + " lies outside " + d.states[p].id;
    for (const PlacedTransition& t : l.transitions) {
        // Every point of every path, note links included, must lie within half a pixel of the
        // picture.
        for (const Point& q : t.path)
            if (q.x < -0.5 || q.y < -0.5 || q.x > view.width + 0.5 || q.y > view.height + 0.5)
                return "a line leaves the picture";
        // Transitions flagged note_link are held only to the picture bounds above.
        if (t.note_link) continue;
        // A drawn transition needs at least four path points.
        if (t.path.size() < 4) return "a transition has no line";
        // The arrowhead's tip touches the target's outline (its box, within a pixel).
        const Box& target = *box_of.at(d.states[t.to].id);
        // The tip may sit up to 1.5 pixels outside the target's box.
        if (t.head.x < target.x - 1.5 || t.head.x > target.right() + 1.5 ||
            t.head.y < target.y - 1.5 || t.head.y > target.bottom() + 1.5)
            return "a transition to " + d.states[t.to].id + " ends away from it";
    }
    return "";
}

} // namespace

// Each composite scope gets its own start and end pseudo-states. The pseudo-state ids carry the
// kind and the scope, and region 1 of Active has no end because nothing in it goes to [*].
TEST(StateParser, ScopesGiveEachCompositeItsOwnStartAndEnd) {
    ParseResult r = must_parse(R"(stateDiagram-v2
    [*] --> Active
    state Active {
        [*] --> Playing
        Playing --> [*]
        --
        [*] --> ScreenOn
    }
    Active --> [*] : off)");
    const StateDiagram& d = diagram(r);
    std::string seen;
    for (const State& s : d.states)
        seen += s.id + "(" + (s.parent < 0 ? "" : d.states[s.parent].id) + "/" +
                std::to_string(s.region) + ") ";
    // Each entry is id(parent id/region). In the pseudo-state ids, the part after @ is -1 at the
    // top level, and is the parent's index and region inside Active, which is state 1: 1.0 for its
    // first region and 1.1 for its second.
    EXPECT_EQ(seen, "[*]start@-1.0(/0) Active(/0) [*]start@1.0(Active/0) Playing(Active/0) "
                    "[*]end@1.0(Active/0) [*]start@1.1(Active/1) ScreenOn(Active/1) "
                    "[*]end@-1.0(/0) ");
    EXPECT_TRUE(d.states[1].composite);
    // One "--" separator splits Active into two regions.
    EXPECT_EQ(d.states[1].regions, 2);
    // The five transitions are [*]->Active, [*]->Playing, Playing->[*], [*]->ScreenOn and
    // Active->[*]; the last carries the label and goes to the top-level end.
    ASSERT_EQ(d.transitions.size(), 5u);
    EXPECT_EQ(d.transitions[4].label, "off");
    EXPECT_EQ(d.states[d.transitions[4].to].kind, Kind::end);
}

TEST(StateParser, DeclarationsNotesAndStyles) {
    ParseResult r = must_parse(R"(stateDiagram
    direction LR
    state "Waiting for input" as wait
    wait : press a key
    wait: or click
    state pick <<choice>>
    state f <<fork>>
    state j <<join>>
    note left of wait : short
    note right of pick
        two
        lines
    end note
    classDef hot fill:#f00,color:white
    class wait, pick hot
    style j fill:#00f
    wait:::cold --> pick : go #amp; see
    hide empty description)");
    const StateDiagram& d = diagram(r);
    EXPECT_EQ(d.direction, graph::Direction::LR);
    // index maps a state id to its position in states; at() throws if the id was never declared.
    const State& wait = d.states[d.index.at("wait")];
    EXPECT_EQ(wait.label, "Waiting for input");
    // A description line is accepted with or without a space before the colon, and each line
    // appends to the same state in source order.
    EXPECT_EQ(wait.descriptions, (std::vector<std::string>{"press a key", "or click"}));
    EXPECT_EQ(d.states[d.index.at("pick")].kind, Kind::choice);
    EXPECT_EQ(d.states[d.index.at("f")].kind, Kind::fork);
    EXPECT_EQ(d.states[d.index.at("j")].kind, Kind::join);
    ASSERT_EQ(d.notes.size(), 2u);
    EXPECT_TRUE(d.notes[0].left);
    // The lines of a multi-line note are joined with a newline, and their indentation is dropped.
    EXPECT_EQ(d.notes[1].text, "two\nlines");
    // classDef colours come back as upper-case hex, whether written as #f00 or by name. A single
    // class statement applies the class to each state in a comma-separated list.
    EXPECT_EQ(d.state_style(wait).fill->hex(), "#FF0000");
    EXPECT_EQ(d.state_style(d.states[d.index.at("pick")]).fill->hex(), "#FF0000");
    EXPECT_EQ(d.state_style(d.states[d.index.at("j")]).fill->hex(), "#0000FF");
    // The class from the class statement comes first, then the one attached with ::: on the
    // transition.
    EXPECT_EQ(wait.classes, (std::vector<std::string>{"hot", "cold"}));
    // The "#amp;" entity in a transition label is decoded to "&".
    EXPECT_EQ(d.transitions.at(0).label, "go & see");
}

// Each case gives a source, the expected error line and column, and optionally part of the
// message. Columns point at the offending token. For example, in "Idle -> Running" column 6 is
// where "->" starts, "A -->" reports column 6 just past the end, and in "state \"text\" A" column
// 14 is the A where "as" was expected.
TEST(StateParser, RejectsWhatTheGrammarDoesNotAllow) {
    const test::ErrorCase cases[] = {
        {"stateDiagram-v2\nstate A {\n[*] --> B", 2, 1}, // never closed
        {"stateDiagram-v2\n}", 2, 1},                    // nothing to close
        {"stateDiagram-v2\n--", 2, 1},                   // region outside composite
        {"stateDiagram-v2\nA --> B!", 2, 7},             // not a state name
        {"stateDiagram-v2\nIdle -> Running", 2, 6, "written with -->"},
        {"stateDiagram-v2\nIdle ==> Running", 2, 6, "written with -->"},
        {"stateDiagram-v2\nstate X <<loop>>", 2, 9},           // no such kind
        {"stateDiagram-v2\nnote over A : x", 2, 6},            // only left of / right of
        {"stateDiagram-v2\nnote left of A\ntext", 2, 1},       // never ended
        {"stateDiagram-v2\nA -->", 2, 6},                      // target missing
        {"stateDiagram-v2\nstate \"text\" A", 2, 14},          // "as" missing
        {"stateDiagram-v2\nstate c <<choice>> {\n}", 2, 1},    // a choice holds nothing
        {"stateDiagram-v2\ndirection up", 2, 11},              // no such direction
        {"stateDiagram-v2\nA :", 2, 4},                        // empty description
        {"stateDiagram-v2\nstate A {\nstate A {\n}\n}", 3, 7}, // contains itself
    };
    test::expect_parse_errors(cases);
}

// The hand-written sources cover a fork and join, three levels of nesting, a choice with notes on
// both sides, an empty composite, a self-loop in LR, and, in RL, a composite of three regions with
// a note on it.
TEST(StateLayout, CorpusAndFeaturesKeepTheInvariants) {
    std::vector<std::string> sources = {
        R"(stateDiagram-v2
    state "A described state" as s2
    s2 : second line
    [*] --> s2
    s2 --> fork_state
    state fork_state <<fork>>
    fork_state --> State2
    fork_state --> State3
    state join_state <<join>>
    State2 --> join_state
    State3 --> join_state
    join_state --> First
    state First {
        [*] --> Second
        state Second {
            [*] --> second
            second --> Third
            state Third {
                [*] --> third
                third --> [*]
            }
        }
    }
    First --> choice
    state choice <<choice>>
    choice --> False : if n < 0
    choice --> True : if n >= 0
    note left of False : a left note
    note right of True : a right note
    True --> [*]
    False --> True
    Empty --> Empty2
    state Empty {
    })",
        "stateDiagram\ndirection LR\n[*] --> A\nA --> B : go\nB --> A : back\nA --> A : stay\n"
        "note right of B : n",
        "stateDiagram-v2\ndirection RL\nstate P {\nA --> B\n--\nC --> D\n--\nE\n}\nX --> P : in\n"
        "P --> Y : out\nnote left of P : about P",
    };
    test::add_corpus_sources(sources, "state");
    test::expect_sound_layouts(sources, check_layout);
}

TEST(StateLayout, RegionsOfACompositeSitSideBySide) {
    ParseResult r = must_parse(
        "stateDiagram-v2\n[*] --> Active : on\nstate Active {\n[*] --> A\nA --> B\n--\n[*] --> C\n"
        "C --> D\n}");
    // The region boxes are the composites flagged region, and this Active has exactly two.
    auto l = lay_out(r);
    const auto& laid = dynamic_cast<const StateLayout&>(*l);
    std::vector<Box> regions;
    for (const PlacedComposite& c : laid.composites)
        if (c.region) regions.push_back(c.box);
    ASSERT_EQ(regions.size(), 2u);
    // Side by side means the two regions' tops agree within a pixel and their boxes do not overlap
    // across, in either order.
    EXPECT_NEAR(regions[0].y, regions[1].y, 1);
    EXPECT_TRUE(regions[0].right() <= regions[1].x || regions[1].right() <= regions[0].x);
}

TEST(StateSvg, SourceTextIsEscaped) {
    // The markup sits in state labels, descriptions, transition labels, a composite label given
    // after its body, a note, and a classDef value that tries to break out of its attribute.
    ParseResult r = must_parse(R"(stateDiagram-v2
    state "<script>x</script>" as A
    A : a < b & "c"
    A --> B : </svg> & 'q'
    state C {
        D
    }
    state "<g>" as C
    note right of B : <g onload=x>
    classDef evil fill:red" onload="x,stroke:url(#x)
    class B evil)");
    std::string svg = render_svg(*lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    EXPECT_NE(svg.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(svg.find("a &lt; b &amp; &quot;c&quot;"), std::string::npos);
    EXPECT_NE(svg.find("&lt;/svg&gt; &amp; &apos;q&apos;"), std::string::npos);
    // The composite's late label "<g>" must be the whole escaped text of one element.
    EXPECT_NE(svg.find(">&lt;g&gt;<"), std::string::npos);
    EXPECT_NE(svg.find("&lt;g onload=x&gt;"), std::string::npos);
    // No "url(" from the evil class's stroke may reach the SVG anywhere.
    EXPECT_EQ(svg.find("url("), std::string::npos);
}

// Random state diagrams with nested composites, concurrent regions, notes and labelled
// transitions in every direction: clusters and label nodes together, the combination
// that breaks Graphviz when it is given edge labels. Run under AddressSanitizer
// (-DSORBAK_SANITIZE=ON) to check that routing labels through nodes keeps clear of it.
TEST(StateLayout, RandomCompositesWithLabelsLayOutSoundly) {
    // A fixed seed keeps the 120 rounds repeatable, and SCOPED_TRACE prints the source of any
    // failing round.
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* dirs[] = {"TB", "BT", "LR", "RL"};
    for (int round = 0; round < 120; ++round) {
        std::string s = std::string("stateDiagram-v2\ndirection ") + dirs[pick(4)] + "\n";
        // Each round has 3 to 22 states and at most six composites.
        int states = 3 + pick(20), open = 0, composites = 0;
        for (int i = 0; i < states; ++i) {
            if (pick(5) == 0 && composites < 6) {
                s += "state C" + std::to_string(composites++) + " {\n";
                ++open;
            }
            // A region separator is written only while a composite is open, since "--" outside one
            // is a parse error.
            if (open > 0 && pick(6) == 0) s += "--\n";
            // Every state is introduced by a start transition in whichever scope is open, so it
            // belongs to that scope.
            s += "[*] --> S" + std::to_string(i) + (pick(2) ? " : start here\n" : "\n");
            if (open > 0 && pick(3) == 0) {
                s += "}\n";
                --open;
            }
        }
        // Any composites still open are closed so the source stays valid.
        while (open-- > 0)
            s += "}\n";
        // The round has between states and 2 * states - 1 transitions. Their ends may be
        // composites, so many transitions cross scope boundaries.
        for (int e = 0; e < states + pick(states); ++e) {
            auto end = [&]() {
                if (composites > 0 && pick(6) == 0) return "C" + std::to_string(pick(composites));
                return "S" + std::to_string(pick(states));
            };
            s += end() + " --> " + end() + (pick(2) ? " : event " + std::to_string(e) : "") + "\n";
        }
        // S0 always exists because each round has at least three states.
        if (pick(2)) s += "note right of S0 : a note\n";
        SCOPED_TRACE(s);
        ParseResult r = must_parse(s);
        auto l = lay_out(r);
        EXPECT_EQ(check_layout(diagram(r), dynamic_cast<const StateLayout&>(*l)), "");
    }
}

// Calls parse and layout directly rather than through the test helpers.
TEST(StateSvg, ClassDefWeightAndSlantReachTheText) {
    auto r = parse("stateDiagram-v2\nclassDef loud font-weight:bold,font-style:italic\n"
                   "Alarm --> Quiet\nclass Alarm loud");
    ASSERT_TRUE(r) << describe(r.error);
    auto l = layout(*r.diagram, LayoutConfig{}, Theme::modern());
    std::string svg = render_svg(*l, Theme::modern());
    size_t alarm = svg.find(">Alarm<"), quiet = svg.find(">Quiet<");
    ASSERT_NE(alarm, std::string::npos);
    // tag is the text from the last "<text" before the Alarm label up to the label itself, that
    // is, the opening tag of its text element.
    std::string tag = svg.substr(svg.rfind("<text", alarm), alarm - svg.rfind("<text", alarm));
    EXPECT_NE(tag.find("font-weight=\"bold\""), std::string::npos) << tag;
    EXPECT_NE(tag.find("font-style=\"italic\""), std::string::npos) << tag;
    std::string plain = svg.substr(svg.rfind("<text", quiet), quiet - svg.rfind("<text", quiet));
    // Quiet has no class, so its text tag must carry no font-style.
    EXPECT_EQ(plain.find("font-style"), std::string::npos) << plain;
}
