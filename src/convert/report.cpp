// The messages of a conversion, each placed in its input.
#include "convert/report.h"

#include <algorithm>

void Report::error(long line, std::string_view what)
{
    if (full())
        return;
    errors.push_back(input + ":" + std::to_string(line) + ": " + std::string(what));
    error_lines.push_back(line);
}

void Report::error(std::string_view what)
{
    if (full())
        return;
    errors.push_back(input + ": " + std::string(what));
    error_lines.push_back(0);
}

std::vector<std::string> Report::errors_by_line() const
{
    std::vector<std::size_t> order(errors.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return error_lines[a] < error_lines[b]; });
    std::vector<std::string> sorted;
    for (std::size_t i : order)
        sorted.push_back(errors[i]);
    return sorted;
}

void Report::warning(long line, std::string_view what)
{
    warnings.push_back(input + ":" + std::to_string(line) + ": " + std::string(what));
}

void Report::warning(std::string_view what)
{
    warnings.push_back(input + ": " + std::string(what));
}
