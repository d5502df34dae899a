// A sequence diagram with every position fixed. Participants stand in a row; statements
// are placed one below the other on a running vertical cursor.
#pragma once

#include "common/framed_layout.h"
#include "common/geometry.h"
#include "common/placement.h"
#include "sequence/model.h"

namespace mermaid::sequence {

using Rect = Box;

struct PlacedParticipant {
    std::string id;
    Text label;
    Figure figure = Figure::box;
    double x = 0;           // centre of the lifeline
    Rect top, bottom;       // the two drawings of the participant
    bool has_bottom = true; // false once destroyed: its lifeline ends in a cross
    double life_top = 0, life_bottom = 0;
};

struct PlacedGroup {
    Rect box;
    Text title;
    std::optional<Color> color;
};

struct PlacedMessage {
    double from_x = 0, to_x = 0, y = 0; // the line; a self-message loops out to the right
    bool self = false;
    double loop_width = 0, loop_height = 0;
    LineStyle line = LineStyle::solid;
    Head head = Head::arrow;
    bool both_ends = false;
    bool head_at_sender = false;
    Text text;
    Rect text_box; // where the text is drawn, above the line
    bool numbered = false;
    double number = 0;
};

struct PlacedNote {
    Rect box;
    Text text;
};

struct PlacedActivation {
    Rect box;
};

struct PlacedFrame {
    BlockKind kind = BlockKind::loop;
    Rect box;
    Text label; // "[condition]" under the top edge
    std::optional<Color> color;
    struct Section {
        double y = 0;
        Text label;
    };
    std::vector<Section> sections; // dividers of else / and / option
    int depth = 0;
};

class SequenceLayout final : public FramedLayout {
public:
    std::string svg(const Theme& theme) const override;
    std::string text_over_blocks(const Theme& theme, const Rect& r) const;

    std::vector<PlacedParticipant> participants;
    std::vector<PlacedGroup> groups;
    std::vector<PlacedMessage> messages;
    std::vector<PlacedNote> notes;
    std::vector<PlacedActivation> activations;
    std::vector<PlacedFrame> frames; // outer frames before the frames inside them
    std::vector<Point> crosses;      // where destroyed participants' lifelines end
};

std::unique_ptr<SequenceLayout> layout_sequence(const SequenceDiagram& d,
                                                const LayoutConfig& config, const Theme& theme);

// Sizes shared by the layout and the drawing.
constexpr double kActivationWidth = 10;
constexpr double kFrameTagHeight = 20;
constexpr double kNumberRadius = 9;
// The radius of the circle that shows a message's number: wider numbers get a wider one.
double number_radius(double number, const Theme& theme);
// Figures drawn as a symbol with the name under it rather than as a box around it.
bool is_symbol(Figure f);
// The keyword shown in a frame's corner tag.
std::string_view frame_keyword(BlockKind kind);

} // namespace mermaid::sequence
