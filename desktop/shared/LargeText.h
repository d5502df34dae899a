// The text of a large document as a QString, made quickly.
#pragma once

#include <QString>

#include <cstddef>

namespace LargeText {

// UTF-8 to a QString, as QString::fromUtf8 converts it (ill-formed sequences become U+FFFD).
// Text of a few megabytes and more goes into memory that the kernel may back with huge pages,
// sixteen ASCII bytes at a time: filling tens of megabytes of fresh UTF-16 a 4 KiB page fault
// at a time, through the general converter, cost more than the rest of showing the file.
QString fromUtf8(const char* data, size_t length);

} // namespace LargeText
