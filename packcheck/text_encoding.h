// The encodings a profile file can arrive in, and conversions between
// Unicode and UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace packcheck {

// How the profile calls read a file: by its byte-order mark, else as bytes
// in the ANSI code page.
enum class FileEncoding { kAnsi, kUtf8Bom, kUtf16Le, kUtf16Be };

FileEncoding DetectEncoding(std::string_view bytes);

// The file's text as UTF-8 for the files with a byte-order mark (mark
// removed); ANSI files come back as their bytes.
std::string TextOfFile(std::string_view bytes, FileEncoding encoding);

// Whether the bytes are valid UTF-8 that uses more than ASCII.
bool IsNonAsciiUtf8(std::string_view bytes);

bool IsAscii(std::string_view text);

// UTF-8 a character at a time: the code page tables' own reader and writer.
using text::AppendUtf8Char;
using text::NextUtf8Char;

}  // namespace packcheck
