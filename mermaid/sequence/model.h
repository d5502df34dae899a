// A parsed sequence diagram: participants in order of appearance and the statements
// that are drawn from top to bottom.
#pragma once

#include "common/style.h"
#include "mermaid/mermaid.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mermaid::sequence {

// How a participant is drawn: a box with its name, or one of the UML symbols with the
// name under it (actor, boundary, control, entity), or a shaped box (database,
// collections, queue).
enum class Figure { box, actor, boundary, control, entity, database, collections, queue };

struct Participant {
    std::string id;
    std::string label; // '\n' separates lines
    Figure figure = Figure::box;
    int box = -1;           // index into groups, or -1
    bool created = false;   // appears at the message after "create"
    bool destroyed = false; // ends at the message after "destroy"
};

// A `box ... end` group of participants drawn on a common background.
struct Group {
    std::string title;
    std::optional<Color> color;
};

enum class LineStyle { solid, dotted };
// half_*: one side of a filled head; barb_*: one stroke of an open head. Top is the side
// above the line.
enum class Head { none, arrow, open, cross, half_top, half_bottom, barb_top, barb_bottom };

enum class NotePlace { left, right, over };

enum class BlockKind { loop, alt, opt, par, critical, break_, rect };

// One statement, drawn in order. Only the fields of its kind are used.
struct Event {
    enum class Kind {
        message,
        note,
        activate,
        deactivate,
        block_start,
        block_section, // else / and / option
        block_end,
    };
    Kind kind = Kind::message;
    // Message: from -> to. Note: over from (and to, when over two). (De)activation: from.
    int from = -1;
    int to = -1;
    std::string text;
    LineStyle line = LineStyle::solid;
    Head head = Head::arrow;
    bool both_ends = false;       // <<->> and <<-->>
    bool head_at_sender = false;  // /|- and the other reversed half heads
    bool activate_to = false;     // "+" before the receiver
    bool deactivate_from = false; // "-" before the receiver: the sender's activation ends
    bool numbered = false;        // autonumber is on
    double number = 0;
    bool creates = false;       // the receiver appears here
    bool destroys_from = false; // the sender's lifeline ends here
    bool destroys_to = false;   // the receiver's lifeline ends here
    NotePlace place = NotePlace::over;
    BlockKind block = BlockKind::loop;
    std::optional<Color> color; // rect
};

class SequenceDiagram final : public Diagram {
public:
    std::string title;
    std::vector<Participant> participants;
    std::map<std::string, int> index;
    std::vector<Group> groups;
    std::vector<Event> events;
    bool mirror_actors = true; // participants drawn again under the lifelines

    std::string_view family() const override { return "sequence"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

ParseResult parse(const struct Source& source);

} // namespace mermaid::sequence
