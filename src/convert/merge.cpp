// What a library lacks of the records brought in.
#include "convert/merge.h"
#include "text/case_fold.h"

#include <map>
#include <string>

namespace {

// An album's artist, title and label, its letters a to z in capitals, as
// Sort and Find compare them.
std::string album_of(const CdRecord& record)
{
    std::string album;
    for (std::string_view text :
         {field_text(record.artist), field_text(record.title), field_text(record.label)}) {
        for (char c : text)
            album += static_cast<char>(upper_case_of(static_cast<unsigned char>(c)));
        album += '\0';
    }
    return album;
}

} // namespace

std::vector<CdRecord> records_to_add(std::span<const CdRecord> library,
                                     std::span<const CdRecord> incoming)
{
    // A collector may own an album twice (another pressing): what the
    // library holds k times is added for each time past k the input has it.
    std::map<std::string, std::size_t> held;
    for (const CdRecord& record : library)
        ++held[album_of(record)];
    std::vector<CdRecord> added;
    for (const CdRecord& record : incoming) {
        std::size_t& copies = held[album_of(record)];
        if (copies > 0)
            --copies;
        else
            added.push_back(record);
    }
    return added;
}
