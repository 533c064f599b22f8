// A directory of the test's own, made current while it lives, and files as bytes.
#pragma once

#include "store/record.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

class TempDirectory {
public:
    TempDirectory() : previous_(std::filesystem::current_path())
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quilo-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary directory");
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// The names in a directory, sorted.
inline std::vector<std::string> directory_listing(const std::filesystem::path& path = ".")
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The names in `folder` that begin with `prefix` and were not there when
// this was made, whose files hold `bytes`: what the test's own run may have
// made (copies of old bytes that a Write in place keeps in /tmp, say),
// never what another run left there.
class NewNames {
public:
    NewNames(std::filesystem::path folder, std::string prefix)
        : folder_(std::move(folder)), prefix_(std::move(prefix)), before_(matching())
    {
    }
    std::vector<std::string> holding(std::string_view bytes) const
    {
        std::vector<std::string> found;
        for (const std::string& name : matching())
            if (!std::binary_search(before_.begin(), before_.end(), name) &&
                file_bytes(folder_ / name) == bytes)
                found.push_back(name);
        return found;
    }

private:
    static std::string file_bytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> matching() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored))
            if (std::string name = entry.path().filename().string(); name.starts_with(prefix_))
                names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path folder_;
    std::string prefix_;
    std::vector<std::string> before_;
};

inline std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The library as Write should put it on disk: every record, in table order.
inline std::string library_bytes()
{
    std::string bytes;
    for (std::uint16_t slot = 0; slot < record_count; ++slot)
        bytes.append(reinterpret_cast<const char*>(record_table[slot]), RECORD_SIZE);
    return bytes;
}

// Appends records made of raw bytes, 128 a record, as Read would take them.
inline void add_raw_records(std::string_view bytes)
{
    for (std::size_t at = 0; at + RECORD_SIZE <= bytes.size(); at += RECORD_SIZE) {
        CdRecord* block = new_record_block();
        bytes.copy(reinterpret_cast<char*>(block), RECORD_SIZE, at);
        record_table[record_count++] = block;
    }
}

// Records whose every byte says which record and byte it is, so that a
// record out of place or a byte lost shows; `seed` makes one library
// differ from another.
inline std::string patterned_records(int count, int seed = 0)
{
    std::string bytes;
    for (int record = 0; record < count; ++record)
        for (std::size_t at = 0; at < RECORD_SIZE; ++at)
            bytes += static_cast<char>((record * 131 + int(at) * 7 + seed * 17 + 1) % 251 + 1);
    return bytes;
}
