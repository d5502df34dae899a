// A keyword that does not exist is named, at its place, whatever the family.
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace mermaid;

// The same unknown line is placed after each family's header. The expected column is 3, after the
// two-space indent, except in classDiagram and erDiagram, where it is 10.
TEST(ErrorMessages, AnUnknownKeywordIsNamedInEveryFamily) {
    const test::ErrorCase cases[] = {
        {"pie\n  repeat every minute", 2, 3, "\"repeat\" is not a keyword"},
        {"quadrantChart\n  repeat every minute", 2, 3, "\"repeat\" is not a keyword"},
        {"xychart-beta\n  repeat every minute", 2, 3, "\"repeat\" is not a keyword"},
        {"gantt\n  dateFormat YYYY-MM-DD\n  repeat every minute", 3, 3,
         "\"repeat\" is not a keyword"},
        {"gitGraph\n  commit\n  repeat every minute", 3, 3, "\"repeat\" is not a keyword"},
        {"sequenceDiagram\n  repeat every minute", 2, 3, "\"repeat\" is not a keyword"},
        {"classDiagram\n  repeat every minute", 2, 10, "\"repeat\" is not a keyword"},
        {"erDiagram\n  repeat every minute", 2, 10, "\"repeat\" is not a keyword"},
        {"stateDiagram-v2\n  repeat every minute", 2, 3, "\"repeat\" is not a keyword"},
    };
    // Each case's "says" text must appear in the error message, as well as the line and column
    // being right.
    test::expect_parse_errors(cases);
}
