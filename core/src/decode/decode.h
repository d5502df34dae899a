// Turning a file's bytes into the UTF-8 text the parser reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorbak {

// UTF-16 in the given byte order to UTF-8. A trailing odd byte is ignored; unpaired
// surrogates become U+FFFD.
std::string utf16(std::string_view bytes, bool big_endian);

// Detects a UTF-8 or UTF-16 byte order mark and decodes; everything else is UTF-8 with
// invalid sequences replaced by U+FFFD.
std::string decode_bytes(std::string_view bytes);

// The text of a file, with line endings made "\n": the file's own bytes when they already are
// that (UTF-8 without a byte order mark or carriage returns, nearly every Markdown file), so
// that a large file is not copied; otherwise a decoded copy. Valid while the bytes live.
class SourceText {
public:
    explicit SourceText(std::string_view bytes);
    std::string_view view() const { return owned_ ? std::string_view(*owned_) : borrowed_; }

private:
    std::optional<std::string> owned_;
    std::string_view borrowed_;
};

// "\r\n" and lone "\r" become "\n". Text without "\r" is returned as it is, without a copy
// when moved in.
std::string normalize_line_endings(std::string text);

} // namespace sorbak
