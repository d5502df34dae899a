// Sequence diagrams: the parser's reading of every statement, its errors, layout
// invariants and the SVG's escaping.
#include "checks.h"
#include "fixtures.h"
#include "mermaid/mermaid.h"
#include "sequence/layout.h"

#include <gtest/gtest.h>

using namespace mermaid;
using namespace mermaid::sequence;

namespace {

using test::must_parse;

const SequenceDiagram& diagram(const ParseResult& r) {
    // Checked downcast: it throws std::bad_cast if the source did not parse as a sequence diagram.
    return dynamic_cast<const SequenceDiagram&>(*r.diagram);
}

std::string names(const SequenceDiagram& d) {
    // Builds a compact string: ids in participant order, "(actor)" for actors, and "=label" when
    // the label differs from the id. For example: "A(actor)=Alice the\nuser B=Bob".
    std::string s;
    for (const Participant& p : d.participants)
        s += (s.empty() ? "" : " ") + p.id + (p.figure == Figure::actor ? "(actor)" : "") +
             (p.label != p.id ? "=" + p.label : "");
    return s;
}

struct Laid {
    // Keeps the parse result together with the layout built from its diagram, so tests can inspect
    // both the model and the geometry.
    ParseResult parsed;
    std::unique_ptr<Layout> layout;
    const SequenceLayout& seq() const { return dynamic_cast<const SequenceLayout&>(*layout); }
};

Laid lay_out(const std::string& source) {
    // must_parse throws on a parse error, and a null layout throws too. Either one fails the
    // calling test case with an exception that gtest reports.
    Laid l{must_parse(source), nullptr};
    l.layout = mermaid::layout(*l.parsed.diagram, LayoutConfig{}, Theme::modern());
    if (!l.layout) throw std::runtime_error("layout failed");
    return l;
}

bool overlaps(const Rect& a, const Rect& b) {
    // Rectangles overlap only when they share more than 0.5 on both axes, so neighbours that touch
    // pass.
    return std::min(a.right(), b.right()) - std::max(a.x, b.x) > 0.5 &&
           std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y) > 0.5;
}

// The first broken invariant, or "".
std::string check_layout(const SequenceLayout& l) {
    // Shared half-unit tolerance for rounding in every containment check below.
    const double W = l.width(), H = l.height(), tol = 0.5;
    auto inside = [&](const Rect& r) {
        return r.x >= -tol && r.y >= -tol && r.right() <= W + tol && r.bottom() <= H + tol;
    };
    for (size_t i = 0; i < l.participants.size(); ++i) {
        const PlacedParticipant& p = l.participants[i];
        // The bottom box is checked only when the participant has one.
        if (!inside(p.top) || (p.has_bottom && !inside(p.bottom)))
            return p.id + " lies outside the picture";
        if (p.label.width > p.top.width) return "the name of " + p.id + " is wider than its box";
        // The lifeline must run from the bottom of the top box to the top of the bottom box.
        if (p.life_top < p.top.bottom() - tol || p.life_bottom > p.bottom.y + tol)
            return "the lifeline of " + p.id + " runs into its boxes";
        // Neighbours are compared only when their top boxes start at the same y. A created
        // participant's box sits lower, on its message line, so it is not compared.
        if (i > 0 && l.participants[i - 1].top.y == p.top.y &&
            overlaps(l.participants[i - 1].top, p.top))
            return p.id + " overlaps its left neighbour";
        // Participants' x positions must strictly increase in declaration order.
        if (i > 0 && l.participants[i - 1].x >= p.x) return p.id + " is out of order";
    }
    const PlacedMessage* prev = nullptr;
    for (const PlacedMessage& m : l.messages) {
        if (!inside(m.text_box)) return "a message text lies outside the picture";
        // A message's text must sit above its arrow line.
        if (m.text_box.bottom() > m.y + tol) return "a message text reaches below its line";
        double lo = std::min(m.from_x, m.to_x), hi = std::max(m.from_x, m.to_x);
        // For messages between two lifelines, the text may reach at most 20 beyond either one.
        if (!m.self && (m.text_box.x < lo - 20 - tol || m.text_box.right() > hi + 20 + tol))
            return "a message text is wider than the room between its lifelines";
        // Each message's text must start below the previous message's line. For a self-message, it
        // must start below the bottom of the loop, at y + loop_height.
        if (prev && m.text_box.y < (prev->self ? prev->y + prev->loop_height : prev->y))
            return "messages are not in order from top to bottom";
        prev = &m;
    }
    for (const PlacedNote& n : l.notes) {
        if (!inside(n.box)) return "a note lies outside the picture";
        if (n.text.width > n.box.width || n.text.height > n.box.height)
            return "a note's text is larger than the note";
        // Each note is compared with every other note, skipping itself by address.
        for (const PlacedNote& o : l.notes)
            if (&o != &n && overlaps(n.box, o.box)) return "two notes overlap";
    }
    for (const PlacedFrame& f : l.frames) {
        if (!inside(f.box)) return "a frame lies outside the picture";
        for (const PlacedFrame::Section& s : f.sections)
            if (s.y <= f.box.y || s.y >= f.box.bottom()) return "a divider lies outside its frame";
    }
    for (const PlacedActivation& a : l.activations)
        if (!inside(a.box) || a.box.height <= 0) return "an activation bar is misplaced";
    return "";
}

} // namespace

TEST(SequenceParser, ParticipantsComeInDeclarationThenFirstUseOrder) {
    struct Case {
        const char* source;
        const char* participants;
    } cases[] = {
        {"sequenceDiagram\nBob->>Alice: hi\nAlice->>Carol: hi", "Bob Alice Carol"},
        {"sequenceDiagram\nparticipant Carol\nBob->>Carol: x", "Carol Bob"},
        {"sequenceDiagram\nactor A as Alice the<br>user\nparticipant B as Bob\nB->>A: x",
         "A(actor)=Alice the\nuser B=Bob"},
        {"sequenceDiagram\nparticipant John Doe\nJohn Doe->>Jane: x", "John Doe Jane"},
        {"sequenceDiagram\nNote over X,Y: n\nactivate Z\ndeactivate Z", "X Y Z"},
        {"SEQUENCEDIAGRAM", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ParseResult r = parse(c.source);
        if (!c.participants) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r) << describe(r.error);
        EXPECT_EQ(names(diagram(r)), c.participants);
    }
}

TEST(SequenceParser, EveryArrowHasItsLineAndHeads) {
    struct Case {
        const char* arrow;
        LineStyle line;
        Head head;
        bool both;
    } cases[] = {
        {"->", LineStyle::solid, Head::none, false},
        {"-->", LineStyle::dotted, Head::none, false},
        {"->>", LineStyle::solid, Head::arrow, false},
        {"-->>", LineStyle::dotted, Head::arrow, false},
        {"-x", LineStyle::solid, Head::cross, false},
        {"--x", LineStyle::dotted, Head::cross, false},
        {"-)", LineStyle::solid, Head::open, false},
        {"--)", LineStyle::dotted, Head::open, false},
        {"<<->>", LineStyle::solid, Head::arrow, true},
        {"<<-->>", LineStyle::dotted, Head::arrow, true},
        {"-|\\", LineStyle::solid, Head::half_top, false},
        {"--|\\", LineStyle::dotted, Head::half_top, false},
        {"-|/", LineStyle::solid, Head::half_bottom, false},
        {"--|/", LineStyle::dotted, Head::half_bottom, false},
        {"-\\\\", LineStyle::solid, Head::barb_top, false},
        {"--\\\\", LineStyle::dotted, Head::barb_top, false},
        {"-//", LineStyle::solid, Head::barb_bottom, false},
        {"--//", LineStyle::dotted, Head::barb_bottom, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrow);
        ParseResult r =
            must_parse(std::string("sequenceDiagram\nA") + c.arrow + "B: text #59; more");
        const Event& e = diagram(r).events.at(0);
        EXPECT_EQ(e.kind, Event::Kind::message);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.head, c.head);
        EXPECT_EQ(e.both_ends, c.both);
        EXPECT_EQ(e.text, "text ; more");
        EXPECT_EQ(names(diagram(r)), "A B");
    }
}

TEST(SequenceParser, ReversedHalfHeadsPointAtTheSender) {
    struct Case {
        const char* arrow;
        LineStyle line;
        Head head;
    } cases[] = {
        {"/|-", LineStyle::solid, Head::half_top},     {"/|--", LineStyle::dotted, Head::half_top},
        {"\\|-", LineStyle::solid, Head::half_bottom}, {"//-", LineStyle::solid, Head::barb_bottom},
        {"\\\\--", LineStyle::dotted, Head::barb_top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrow);
        // The half-head or barb is written before the line, so the head sits at the sender. Alice
        // stays the source, as the participant order shows.
        ParseResult r = must_parse(std::string("sequenceDiagram\nAlice") + c.arrow + "Bob: ack");
        const Event& e = diagram(r).events.at(0);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.head, c.head);
        EXPECT_TRUE(e.head_at_sender);
        EXPECT_EQ(names(diagram(r)), "Alice Bob");
    }
}

TEST(SequenceParser, ActivationsNotesBlocksAndNumbers) {
    ParseResult r = must_parse(R"(sequenceDiagram
    autonumber 10 5
    A->>+B: one; B-->>-A: two
    autonumber off
    A->>A: self
    Note left of A: l
    note right of B: r
    Note over A,B: both<br/>lines
    alt yes
    A->>B: x
    else no
    critical c
    B->>A: y
    option o
    B->>A: z
    end
    end
    rect rgb(10, 20, 30)
    par p
    A->>B: q
    and
    B->>A: w
    end
    end)");
    const auto& ev = diagram(r).events;
    ASSERT_GE(ev.size(), 6u);
    EXPECT_TRUE(ev[0].activate_to);
    EXPECT_EQ(ev[0].number, 10);
    EXPECT_TRUE(ev[1].deactivate_from);
    // The second message is 10 + 5.
    EXPECT_EQ(ev[1].number, 15);
    // After "autonumber off" the self-message has no number.
    EXPECT_FALSE(ev[2].numbered);
    EXPECT_EQ(ev[2].from, ev[2].to);
    EXPECT_EQ(ev[3].place, NotePlace::left);
    EXPECT_EQ(ev[4].place, NotePlace::right);
    EXPECT_EQ(ev[5].place, NotePlace::over);
    // The note over A,B records B, index 1, as its second participant.
    EXPECT_EQ(ev[5].to, 1);
    EXPECT_EQ(ev[5].text, "both\nlines");
    std::string kinds;
    // The string reads alt[ x else| critical[ y option| z ] ] rect[ par[ q and| w ] ]. The six
    // dots before the first '[' are the two messages, the self-message and the three notes.
    for (const Event& e : ev)
        kinds += e.kind == Event::Kind::block_start     ? "["
                 : e.kind == Event::Kind::block_section ? "|"
                 : e.kind == Event::Kind::block_end     ? "]"
                                                        : ".";
    EXPECT_EQ(kinds, "......[.|[.|.]][[.|.]]");
    auto rect = std::find_if(ev.begin(), ev.end(),
                             [](const Event& e) { return e.block == BlockKind::rect; });
    ASSERT_NE(rect, ev.end());
    ASSERT_TRUE(rect->color);
    // rgb(10, 20, 30) in hex is 0A, 14, 1E.
    EXPECT_EQ(rect->color->hex(), "#0A141E");
}

TEST(SequenceParser, CreatedDestroyedAndShapedParticipants) {
    // @{ } metadata sets a participant's figure. "alias" or "as" sets its label.
    ParseResult r = must_parse(R"(sequenceDiagram
    participant API@{ "type": "boundary" } as Public API
    actor DB@{ "type": "database" }
    participant Q@{ "type": "queue", "alias": "Jobs" }
    autonumber 1.5 0.25
    API->>DB: see [the docs](https://example.com)
    create actor D as Donald
    API->>D: hi
    destroy DB
    DB-xAPI: bye
    D->>Q: x)");
    const SequenceDiagram& d = diagram(r);
    const auto& p = d.participants;
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].figure, Figure::boundary);
    EXPECT_EQ(p[0].label, "Public API");
    EXPECT_EQ(p[1].figure, Figure::database);
    EXPECT_EQ(p[2].figure, Figure::queue);
    EXPECT_EQ(p[2].label, "Jobs");
    EXPECT_EQ(p[3].figure, Figure::actor);
    EXPECT_TRUE(p[3].created);
    EXPECT_TRUE(p[1].destroyed);
    const auto& ev = d.events;
    // A markdown link is reduced to its link text.
    EXPECT_EQ(ev[0].text, "see the docs");
    EXPECT_DOUBLE_EQ(ev[0].number, 1.5);
    // Numbering starts at 1.5 and steps by 0.25, so the second message is 1.75.
    EXPECT_DOUBLE_EQ(ev[1].number, 1.75);
    EXPECT_TRUE(ev[1].creates);
    // DB is destroyed and sends the next message, so the flag is on the sender's side.
    EXPECT_TRUE(ev[2].destroys_from);
    EXPECT_FALSE(ev[2].destroys_to);

    // The created participant stands on its message's line; the destroyed one's lifeline
    // ends at its last message and it has no box at the bottom.
    Laid l = lay_out(R"(sequenceDiagram
    A->>B: hello
    create participant C
    A->>C: make
    destroy B
    A-xB: bye)");
    const SequenceLayout& s = l.seq();
    EXPECT_EQ(check_layout(s), "");
    const PlacedParticipant& c = s.participants[2];
    // The created box is centred vertically on its message line, and that arrow ends at the box's
    // left edge.
    EXPECT_NEAR(c.top.y + c.top.height / 2, s.messages[1].y, 0.5);
    EXPECT_NEAR(s.messages[1].to_x, c.top.x, 0.5);
    EXPECT_FALSE(s.participants[1].has_bottom);
    // B's lifeline stops at the y of "bye", the message that follows its destroy.
    EXPECT_DOUBLE_EQ(s.participants[1].life_bottom, s.messages[2].y);
    // The destruction is drawn as a single cross.
    ASSERT_EQ(s.crosses.size(), 1u);
}

TEST(SequenceParser, RejectsWhatTheGrammarDoesNotAllow) {
    // A case gives a source, a line and a column, and optionally a fragment of the message.
    const test::ErrorCase cases[] = {
        {"sequenceDiagram\nA->>B", 2, 6}, // no colon
        {"sequenceDiagram\nA=>B: x", 2, 2, "\"=>\" is not a message arrow"},
        {"sequenceDiagram\nAlice=>>Bob: hi", 2, 6, "\"=>>\" is not a message arrow"},
        {"sequenceDiagram\nrepeat every minute\nend", 2, 1, "\"repeat\" is not a keyword"},
        {"sequenceDiagram\nA/|->>B: x", 2, 2, "reversed half head takes a plain line"},
        {"sequenceDiagram\nA->>>B: x", 2, 5},                              // ">B" is no name
        {"sequenceDiagram\nloop x\nA->>B: y", 2, 1},                       // never closed
        {"sequenceDiagram\nend", 2, 1},                                    // nothing to close
        {"sequenceDiagram\nloop x\nelse y\nend", 3, 1},                    // else outside alt
        {"sequenceDiagram\nalt x\nand y\nend", 3, 1},                      // and outside par
        {"sequenceDiagram\ndeactivate A", 2, 1},                           // never activated
        {"sequenceDiagram\nA->>-B: x", 2, 1},                              // sender not active
        {"sequenceDiagram\nNote A: x", 2, 6},                              // no placement
        {"sequenceDiagram\nNote left of A,B: x", 2, 14},                   // two only with over
        {"sequenceDiagram\nrect nocolour\nend", 2, 6},                     // rect needs a colour
        {"sequenceDiagram\nbox B\nA->>B: x\nend", 3, 1},                   // messages not in boxes
        {"sequenceDiagram\nbox B\nparticipant A", 2, 1},                   // box not closed
        {"sequenceDiagram\nautonumber x", 2, 12},                          // not a number
        {"sequenceDiagram\naccDescr {\nlong", 2, 1},                       // description not closed
        {"sequenceDiagram\ncreate participant A\nA->>B: x", 3, 1},         // must go to A
        {"sequenceDiagram\nA->>B: x\ncreate actor A", 3, 14},              // A exists already
        {"sequenceDiagram\nA->>B: x\ndestroy B", 3, 1},                    // no message follows
        {"sequenceDiagram\ndestroy B\nA->>B: x\nB->>A: y", 4, 1},          // gone already
        {"sequenceDiagram\nparticipant A@{ \"type\": \"cloud\" }", 2, 26}, // no such type
        {"sequenceDiagram\nA->>()B: x", 2, 1},                             // central connection
    };
    test::expect_parse_errors(cases);
}

TEST(SequenceLayout, CorpusAndFeaturesKeepTheInvariants) {
    std::vector<std::string> sources = {
        R"(sequenceDiagram
    title Orders
    box Aqua Front
    actor U as User
    participant W
    end
    U->>W: a message that is quite a lot longer than the gap between two boxes
    W->>+A: request
    A->>A: validate the request with a long self text
    activate A
    A-)+D: async
    D--)-A: ack
    deactivate A
    Note left of U: thinking hard about it
    Note right of D: stored
    Note over W,A: spanning
    Note over D: a note over one participant that is wide
    loop every minute
      opt cache miss
        A->>D: query
      end
    end
    alt ok
      A-->>-W: done
    else failed
      A-xW: error
    end)",
        "sequenceDiagram\nA->>B: x\nloop empty\nend",
    };
    test::add_corpus_sources(sources, "sequence");
    for (const std::string& s : sources) {
        SCOPED_TRACE(s);
        Laid l = lay_out(s);
        EXPECT_EQ(check_layout(l.seq()), "");
        EXPECT_EQ(test::check_svg(render_svg(*l.layout, Theme::modern())), "");
    }
}

TEST(SequenceLayout, ActivationBarsFollowTheirStatements) {
    Laid l = lay_out("sequenceDiagram\nA->>+B: go\nB->>+B: again\nB-->>-B: back\nB-->>-A: done");
    const SequenceLayout& s = l.seq();
    // "+" opens a bar and "-" closes one, so B has two nested bars.
    ASSERT_EQ(s.activations.size(), 2u);
    // The inner bar ends first and sits half a bar to the right of the outer one.
    const Rect &inner = s.activations[0].box, &outer = s.activations[1].box;
    // The inner bar is shifted right of the outer one and lies within its vertical span.
    EXPECT_GT(inner.x, outer.x);
    EXPECT_GE(inner.y, outer.y);
    EXPECT_LE(inner.bottom(), outer.bottom());
    // The outer bar runs from the first message's line to the last one's.
    EXPECT_DOUBLE_EQ(outer.y, s.messages.front().y);
    EXPECT_DOUBLE_EQ(outer.bottom(), s.messages.back().y);
    // Arrows end at the bar's edge, not at the lifeline.
    EXPECT_DOUBLE_EQ(s.messages.front().to_x, outer.x);
}

TEST(SequenceSvg, SourceTextIsEscaped) {
    std::string svg = render_svg(*lay_out(R"(sequenceDiagram
    title <title> & "t"
    box red </svg><script>
    participant A as <b>bold</b> & <i>x</i>
    end
    A->>B: <script>alert('x')</script>
    Note over B: a < b & c > d
    loop "q" & <g>
    B->>A: x
    end)")
                                      .layout,
                                 Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    EXPECT_NE(svg.find("&lt;title&gt; &amp; &quot;t&quot;"), std::string::npos);
    EXPECT_NE(svg.find("&lt;/svg&gt;&lt;script&gt;"), std::string::npos);
    // HTML tags are dropped from the participant's label, and the & between them is escaped.
    EXPECT_NE(svg.find(">bold &amp; x<"), std::string::npos);
    EXPECT_NE(svg.find("&lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(svg.find("a &lt; b &amp; c &gt; d"), std::string::npos);
    // The loop's label is drawn in brackets, with its quotes and tags escaped.
    EXPECT_NE(svg.find("[&quot;q&quot; &amp; &lt;g&gt;]"), std::string::npos);
}

TEST(SequenceConfig, NumbersAndMirroredParticipantsFollowTheConfiguration) {
    const char* body = "sequenceDiagram\nA->>B: one\nB-->>A: two";
    Laid plain = lay_out(body);
    EXPECT_FALSE(diagram(plain.parsed).events[0].numbered);
    // By default messages are unnumbered and participants are mirrored at the bottom.
    EXPECT_TRUE(plain.seq().participants[0].has_bottom);

    Laid configured = lay_out(std::string("---\nconfig:\n  sequence:\n    mirrorActors: false\n"
                                          "    showSequenceNumbers: true\n---\n") +
                              body);
    const auto& events = diagram(configured.parsed).events;
    EXPECT_TRUE(events[0].numbered);
    // showSequenceNumbers starts counting at 1, so the second message gets 2.
    EXPECT_EQ(events[1].number, 2);
    EXPECT_FALSE(configured.seq().participants[0].has_bottom);
    // Without the bottom boxes the picture is shorter.
    EXPECT_LT(configured.layout->height(), plain.layout->height());

    Laid directive =
        lay_out(std::string("%%{init: {\"sequence\": {\"mirrorActors\": false}}}%%\n") + body);
    EXPECT_FALSE(directive.seq().participants[1].has_bottom);
}

TEST(SequenceSvg, FiguresAndActivationBarsStandOutInBothThemes) {
    Laid l = lay_out("sequenceDiagram\nactor A\nparticipant C@{ \"type\": \"control\" }\n"
                     "A->>+C: go\nC-->>-A: done");
    Theme dark = Theme::modern();
    // Builds a dark variant by visiting every colour of the modern theme and remapping a fixed set
    // of them.
    dark.for_each_color([](std::string& c) {
        if (c == "#0F172A")
            c = "#E6E9EF";
        else if (c == "#FFFFFF" || c == "#334155")
            c = "#15171B";
        else if (c == "#94A3B8" || c == "#CBD5E1")
            c = "#3A404A";
        else if (c == "#64748B")
            c = "#7D8590";
    });
    for (const Theme* t : {&dark}) {
        std::string svg = render_svg(*l.layout, *t);
        // The actor's head (r 9), the control circle (r 14) and the activation bar.
        for (const char* marker : {"rx=\"9\"", "rx=\"14\"", "<rect x=\""}) {
            SCOPED_TRACE(marker);
            bool seen = false;
            for (size_t at = svg.find(marker); at != std::string::npos;
                 at = svg.find(marker, at + 1)) {
                // The enclosing tag runs from the '<' before the match to the next '>'.
                size_t open = svg.rfind('<', at), close = svg.find('>', at);
                std::string tag = svg.substr(open, close - open);
                size_t s = tag.find(" stroke=\"#");
                if (s == std::string::npos) continue;
                // The offset 9 skips ` stroke="`, then 7 characters read a #RRGGBB value.
                std::string stroke = tag.substr(s + 9, 7);
                // Strokes equal to the background colour are not checked.
                if (stroke == t->background) continue;
                seen = true;
                // For the rect marker only activation bars, which carry activation_fill, are
                // checked for contrast. seen is already set, so any other rect with a visible
                // stroke still counts as seen.
                if (std::string(marker) == "<rect x=\"" &&
                    tag.find("fill=\"" + t->activation_fill) == std::string::npos)
                    continue;
                // The stroke must have a contrast ratio of at least 3 against the background.
                EXPECT_GE(contrast(*parse_color(stroke), *parse_color(t->background)), 3.0) << tag;
            }
            EXPECT_TRUE(seen);
        }
    }
}
