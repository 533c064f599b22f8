// libFuzzer: any bytes as an audio file in a music folder, read by TagLib
// (the first byte picks the file's extension and the fitting). No file may
// crash the reader or stop the walk; every message must be safe for a
// terminal and name the file (or the folder); one file makes at most one album, of at
// least one disc, and every record keeps its texts' zero bytes inside
// their fields.
#include "convert/convert.h"
#include "own_directory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "tags_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

const char* const EXTENSIONS[] = {"flac", "mp3", "ogg",  "opus", "spx", "m4a", "wma", "ape",
                                  "wv",   "mpc", "aiff", "wav",  "tta", "oga", "MP3", "mp4"};

void put_file(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || close(fd) != 0)
        fail("can't write the input");
}

template <std::size_t N>
void check_ended(const char (&field)[N])
{
    if (field_text(field).size() >= N)
        fail("a text without its zero byte");
}

void check_messages(const std::vector<std::string>& messages, const std::string& name)
{
    for (const std::string& message : messages) {
        if (!message.starts_with(name + ": ") && !message.starts_with(".: "))
            fail("a message that names another file:", message);
        for (unsigned char byte : message)
            if (byte < 0x20 || byte == 0x7F)
                fail("a control code in a message");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    keep_reports_here(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::uint8_t choice = data[0];
    enter_own_directory();
    std::string name = std::string("track.") + EXTENSIONS[choice % std::size(EXTENSIONS)];
    put_file(name, data + 1, size - 1);

    Report report;
    report.input = ".";
    std::vector<TaggedAlbum> albums = albums_of_folder(".", report);
    if (!report.errors.empty())
        fail("one file is an error of the folder:", report.errors[0]);
    if (albums.size() > 1)
        fail("one file made more than one album");
    Fitting fitting{(choice & 0x40) == 0, (choice & 0x80) == 0};
    std::vector<CdRecord> records = records_of_albums(albums, fitting, report);
    check_messages(report.warnings, "./" + name);
    check_messages(report.errors, "./" + name);
    for (const CdRecord& record : records) {
        check_ended(record.artist);
        check_ended(record.title);
        check_ended(record.label);
        if (record.discs == 0)
            fail("an album of no discs");
    }
    leave_own_directory();
    return 0;
}
