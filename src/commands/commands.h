// The menu and the commands behind its keys, with the helpers they share.
#pragma once

#include <cstdint>
#include <string_view>

void main_menu();

void add_records();
void list_records();
void find_records();
void print_library();
void sort_library();
void delete_record();
void read_library();
void write_library();

// The record in slot `index`, on six lines from the cursor: its number from
// 1, then artist, title, label and discs.
void show_record(std::uint16_t index);

// A typed number: leading white space, an optional sign, then the digits up
// to the first other character, taken modulo 65536. No digits give 0.
std::uint16_t parse_number(std::string_view text);
