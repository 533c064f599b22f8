// One album as a CSV, JSON or Discogs file has it, before it becomes a
// record; and a record's texts as those files write them.
#pragma once

#include "store/record.h"
#include "text/cp437.h"

#include <cstdint>
#include <string>

struct Entry {
    long line = 0; // where the messages place it: its CSV line, or its record number
    std::string artist, title, label; // UTF-8
    std::uint16_t discs = 0;
    std::uint16_t reserved = 0;
};

// A field's text, up to its zero byte or its end, in UTF-8.
template <std::size_t N>
std::string utf8_text(const char (&field)[N])
{
    return utf8_of_cp437(field_text(field));
}
