// A sheet's bytes made UTF-8 text: its encoding found (or given), and a
// file that is no text refused before it is read.
#pragma once

#include "convert/report.h"

#include <optional>
#include <string>
#include <string_view>

// Whether iconv or ICU knows an encoding of that name.
bool knows_encoding(const std::string& name);

// The text of a CSV file in UTF-8, without a byte-order mark, or nullopt
// with the reason in `report`. UTF-8 (with or without its byte-order mark)
// is taken as it is; UTF-16 and UTF-32 by their byte-order marks; any
// other text in the encoding that ICU's detector names, said in a warning
// ("read as WINDOWS-1252"). `encoding`, where given, is taken instead. A
// spreadsheet program's own file (ZIP, OLE2) and a file with NUL bytes
// outside UTF-16 and UTF-32 are refused.
std::optional<std::string>
utf8_of_sheet(std::string_view bytes, const std::optional<std::string>& encoding, Report& report);

// The offset of the first byte that is no part of a UTF-8 character, or
// npos for a text that is all UTF-8.
std::size_t first_byte_not_utf8(std::string_view bytes);
