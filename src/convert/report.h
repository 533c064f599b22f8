// What a conversion finds on its way: its errors and warnings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Said on stderr as "quilo-convert: INPUT:LINE: what". Only the first
// MAX_ERRORS errors are kept: past them, the rest are only counted, as the
// reader's time is better spent on the first.
struct Report {
    static constexpr std::size_t MAX_ERRORS = 20;

    std::string input; // the input's name, as the messages give it
    // False where the input is one file of many and its lines mean nothing
    // to the user (an audio file of a folder): "INPUT: what".
    bool lines_named = true;
    std::vector<std::string> errors;
    std::vector<long> error_lines;   // the line of each error; 0 for the input as a whole
    std::size_t errors_left_out = 0; // past MAX_ERRORS
    std::vector<std::string> warnings;
    std::vector<long> warning_lines;

    void error(long line, std::string_view what);
    void error(std::string_view what); // the input as a whole
    void warning(long line, std::string_view what);
    void warning(std::string_view what);
    // More records than a library holds: `count` in all, the first past
    // the limit on `line`.
    void too_many_records(long line, std::size_t count);
    // Another report's messages, each taken as this input's `line`; the
    // errors past MAX_ERRORS only counted.
    void take(const Report& other, long line);
    bool full() const { return errors.size() >= MAX_ERRORS; }
    // The errors by their line, those of one line in the order found. The
    // limit keeps the first ones found, which are not always the first lines.
    // After the last, "and 3 more errors" where some were left out.
    std::vector<std::string> errors_by_line() const;
    std::vector<std::string> warnings_by_line() const;
};

// A character for a message: 'Ж' (U+0416), or U+0007 alone for a control code.
std::string character_shown(char32_t character);
// A text for a message, in quotes, safe for a terminal, and cut after 60
// characters.
std::string value_shown(std::string_view text);
// "1 record", "2 records".
std::string counted(std::size_t count, std::string_view one, std::string_view many);
// "4097 records: more than the 4096 records a library holds", the words of
// every message about records that will not fit in a library; `records`
// says how many there are ("4097 records", "4000 records and 200 new ones").
std::string more_than_a_library_holds(std::string_view records);
