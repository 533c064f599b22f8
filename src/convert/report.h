// What a conversion finds on its way: its errors and warnings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Said on stderr as "quilo-convert: INPUT:LINE: what". Only the first
// MAX_ERRORS errors are kept: past them, the rest of the input is not worth
// the reader's time.
struct Report {
    static constexpr std::size_t MAX_ERRORS = 20;

    std::string input; // the input's name, as the messages give it
    std::vector<std::string> errors;
    std::vector<long> error_lines; // the line of each error; 0 for the input as a whole
    std::vector<std::string> warnings;

    void error(long line, std::string_view what);
    void error(std::string_view what); // the input as a whole
    void warning(long line, std::string_view what);
    void warning(std::string_view what);
    bool full() const { return errors.size() >= MAX_ERRORS; }
    // The errors by their line, those of one line in the order found. The
    // limit keeps the first ones found, which are not always the first lines.
    std::vector<std::string> errors_by_line() const;
};
