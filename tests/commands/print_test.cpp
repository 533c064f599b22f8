// Print through a stand-in lp, first on PATH, that keeps what it was given.
#include "commands/commands.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Keeps its arguments, where its output goes, PRINTER and its input; the
// body of each test's lp comes after that.
const char* const RECORDING_LP = "#!/bin/sh\n"
                                 "PATH=/usr/bin:/bin\n"
                                 "here=$(dirname \"$0\")\n"
                                 "printf '%s\\n' \"$@\" > \"$here/args\"\n"
                                 "output=$(readlink /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                 "printf '%s\\n' \"$output\" > \"$here/output\"\n"
                                 "printf '%s' \"$PRINTER\" > \"$here/printer\"\n";

class Print : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program();
        char name[] = "/tmp/quilo-print-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        const char* path = std::getenv("PATH");
        old_path = path ? path : "";
        setenv("PATH", dir.c_str(), 1);
        // No print server answers, so no paper is learnt and lp gets no
        // options for it.
        const char* server = std::getenv("CUPS_SERVER");
        old_server = server ? std::optional<std::string>(server) : std::nullopt;
        setenv("CUPS_SERVER", (dir / "no-server").c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", old_path.c_str(), 1);
        if (old_server)
            setenv("CUPS_SERVER", old_server->c_str(), 1);
        else
            unsetenv("CUPS_SERVER");
        fs::remove_all(dir);
    }

    void install_lp(const std::string& body)
    {
        std::ofstream(dir / "lp") << RECORDING_LP << body;
        fs::permissions(dir / "lp", fs::perms::owner_all);
    }

    std::string kept(const char* name)
    {
        std::ifstream file(dir / name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    bool lp_ran() { return fs::exists(dir / "args"); }

    fs::path dir;
    std::string old_path;
    std::optional<std::string> old_server;
};

std::string lines(std::initializer_list<std::string> each)
{
    std::string text;
    for (const auto& line : each)
        text += line + "\r\n";
    return text;
}

const std::string MARGIN = lines({"", "", ""});

std::string block(int number, std::string artist, std::string title, std::string label,
                  std::string discs)
{
    return lines({std::to_string(number), artist, title, label, discs, ""});
}

std::string numbered_block(int n)
{
    return block(n, "Artist " + std::to_string(n), "Title " + std::to_string(n),
                 "Label " + std::to_string(n), std::to_string(n) + " Disc(s)");
}

void add_numbered_records(int count)
{
    for (int n = 1; n <= count; ++n)
        add_test_record("Artist " + std::to_string(n), "Title " + std::to_string(n),
                        "Label " + std::to_string(n), std::uint16_t(n));
}

// The progress panel, (21,12)-(59,14): its middle line from column 2.
std::string progress_line()
{
    std::string text = screen_text(13, 22, 59);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(Print, OneRecordAsLpReceivesIt)
{
    install_lp("cat > \"$here/listing\"\n");
    setenv("PRINTER", "upstairs", 1);
    add_test_record("Night Harbour", "Blue Orchard", "Lantern", 2);
    print_library();
    EXPECT_EQ(kept("listing"),
              MARGIN + block(1, "Night Harbour", "Blue Orchard", "Lantern", "2 Disc(s)") + MARGIN);
    EXPECT_EQ(kept("args"), "-s\n-o\ndocument-format=text/plain\n");
    EXPECT_EQ(kept("output"), "/dev/null\n/dev/null\n");
    EXPECT_EQ(kept("printer"), "upstairs");
    EXPECT_EQ(progress_line(), "Printing record number 1 of 1");
    EXPECT_EQ(attr_at(21, 12), COLOR_DIALOG);
    EXPECT_FALSE(library_changed);
}

// Whatever the program ignores or blocks (a file too large, since a Write;
// the broken pipe, while it prints), lp starts with none of it.
TEST_F(Print, LpStartsWithEverySignalAtItsDefault)
{
    // Read by the shell itself: a command it started could see it in the
    // middle of starting that command, with every signal blocked.
    install_lp("while read -r name value; do\n"
               "    case $name in SigBlk: | SigIgn:) echo \"$name $value\" ;; esac\n"
               "done < /proc/$$/status > \"$here/signals\"\n"
               "cat > /dev/null\n");
    add_test_record("Night Harbour");
    struct sigaction xfsz_before, usr1_before;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &xfsz_before);
    sigaction(SIGUSR1, &ignore, &usr1_before);
    sigset_t blocked, mask_before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigprocmask(SIG_BLOCK, &blocked, &mask_before);
    print_library();
    sigprocmask(SIG_SETMASK, &mask_before, nullptr);
    sigaction(SIGXFSZ, &xfsz_before, nullptr);
    sigaction(SIGUSR1, &usr1_before, nullptr);
    // The C library keeps the signals below SIGRTMIN, from 32, for itself.
    std::uint64_t own = 0;
    for (int signal = 32; signal < SIGRTMIN; ++signal)
        own |= std::uint64_t(1) << (signal - 1);
    std::istringstream signals(kept("signals"));
    std::string name;
    std::uint64_t blocked_in_lp = 1, ignored_in_lp = 1;
    signals >> name >> std::hex >> blocked_in_lp >> name >> ignored_in_lp;
    EXPECT_EQ(name, "SigIgn:");
    EXPECT_EQ(blocked_in_lp, 0u);
    EXPECT_EQ(ignored_in_lp & ~own, 0u) << std::hex << ignored_in_lp;
}

TEST_F(Print, PagesOfTenRecords)
{
    install_lp("cat > \"$here/listing\"\n");
    for (int records : {10, 11}) {
        reset_program();
        add_numbered_records(records);
        print_library();
        std::string page = MARGIN;
        for (int n = 1; n <= 10; ++n)
            page += numbered_block(n);
        page += MARGIN;
        if (records == 11)
            page += MARGIN + numbered_block(11) + MARGIN;
        EXPECT_EQ(kept("listing"), page) << records;
        EXPECT_EQ(progress_line(), "Printing record number " + std::to_string(records) + " of " +
                                       std::to_string(records));
    }
}

// Every line ends in CR LF; a bare LF or CR, or a form feed, would upset
// the page.
void expect_clean_lines(const std::string& listing, std::size_t expected_lines)
{
    std::size_t count = 0;
    for (std::size_t start = 0; start < listing.size(); ++count) {
        std::size_t end = listing.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "unended line " << count + 1;
        std::string line = listing.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n\f"), std::string::npos) << "line " << count + 1;
        start = end + 2;
    }
    EXPECT_EQ(count, expected_lines);
    EXPECT_EQ(listing.find('\f'), std::string::npos);
}

TEST_F(Print, LineCountsAndLineEnds)
{
    install_lp("cat > \"$here/listing\"\n");
    for (int records : {1, 10, 11, 25}) {
        reset_program();
        add_numbered_records(records);
        print_library();
        expect_clean_lines(kept("listing"), std::size_t(6 * records + 6 * ((records + 9) / 10)));
    }
}

TEST_F(Print, EmptyTextsAndDiscs)
{
    install_lp("cat > \"$here/listing\"\n");
    add_test_record("", "", "", 0);
    add_test_record("Solo", "", "", 2);
    add_test_record("", "", "", 65535);
    print_library();
    EXPECT_EQ(kept("listing"), MARGIN + block(1, "", "", "", "0 Disc(s)") +
                                   block(2, "Solo", "", "", "2 Disc(s)") +
                                   block(3, "", "", "", "65535 Disc(s)") + MARGIN);
}

// Each byte goes as the character the screen shows for it, so a form feed
// or a tab in a name cannot drive the printer.
TEST_F(Print, TextsGoAsTheirCharactersInUtf8)
{
    install_lp("cat > \"$here/listing\"\n");
    add_test_record("Caf\x82 \x9A",
                    "A\x0C"
                    "B\tC\x1B",
                    "\x7F\xB0\xE1\xFF", 1);
    print_library();
    EXPECT_EQ(kept("listing"),
              MARGIN + block(1, "Café Ü", "A♀B○C←", "⌂░ß\u00A0", "1 Disc(s)") + MARGIN);
    expect_clean_lines(kept("listing"), 12);
}

// A field filled to its end without a zero byte prints whole, and no more.
TEST_F(Print, FullFieldsWithoutZeroByte)
{
    install_lp("cat > \"$here/listing\"\n");
    add_test_record("", "", "", 1);
    CdRecord& record = *record_table[0];
    std::string artist(sizeof record.artist, 'A'), title(sizeof record.title, 'T'),
        label(sizeof record.label, 'L');
    artist.copy(record.artist, artist.size());
    title.copy(record.title, title.size());
    label.copy(record.label, label.size());
    print_library();
    EXPECT_EQ(kept("listing"), MARGIN + block(1, artist, title, label, "1 Disc(s)") + MARGIN);
}

TEST_F(Print, EmptyLibrarySendsNothing)
{
    install_lp("cat > \"$here/listing\"\n");
    script_keys("x");
    print_library();
    EXPECT_FALSE(lp_ran());
    EXPECT_EQ(progress_line(), "");
    EXPECT_EQ(attr_at(21, 12), COLOR_DIALOG);
    EXPECT_EQ(keys_left(), 1u); // no dialog waited for a key
}

// The dialog over whatever was on the screen, its message on line 2.
void expect_cant_access_dialog(const Screen& shown)
{
    EXPECT_EQ(screen_text(shown, 13, 25, 55), "    CAN'T ACCESS PRINTER       ");
    EXPECT_EQ(screen_text(shown, 15, 25, 55), " Press any key to continue...  ");
    for (int line : {12, 14, 16})
        EXPECT_EQ(screen_text(shown, line, 25, 55), std::string(31, ' ')) << line;
    for (int line = 12; line <= 16; ++line)
        for (int column = 25; column <= 55; ++column)
            ASSERT_EQ(shown.cells[line - 1][column - 1].attr, COLOR_DIALOG);
}

TEST_F(Print, NoLpMeansNothingPrinted)
{
    add_numbered_records(3);
    script_keys("pxq");
    main_menu();
    ASSERT_EQ(presented_screens().size(), 3u); // menu, dialog, menu
    const Screen& shown = presented_screens()[1];
    expect_cant_access_dialog(shown);
    // The dialog came first: no progress panel lies around it.
    EXPECT_EQ(shown.cells[12][20].attr, COLOR_FORM);
    EXPECT_EQ(record_count, 3);
}

// A job that did not go whole is reported once the listing is done, and the
// program goes on.
TEST_F(Print, FailedJobsAreReported)
{
    const struct {
        const char* what;
        const char* lp_body;
        int records;
        // clang-format off
    } cases[] = {
        {"refuses the job", "cat > \"$here/listing\"\nexit 1\n", 11},
        {"stops reading at once", "exit 0\n", 4096},
        {"stops reading and fails", "exit 1\n", 4096},
        {"cannot be started", nullptr, 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        reset_program();
        fs::remove_all(dir);
        fs::create_directory(dir);
        if (c.lp_body) {
            install_lp(c.lp_body);
        } else {
            std::ofstream(dir / "lp") << "#!/no/such/shell\n";
            fs::permissions(dir / "lp", fs::perms::owner_all);
        }
        for (int n = 0; n < c.records; ++n)
            add_test_record(std::string(50, 'A'), std::string(50, 'T'), std::string(21, 'L'), 1);
        script_keys("pxq");
        main_menu();
        ASSERT_EQ(presented_screens().size(), 3u) << c.what;
        const Screen& shown = presented_screens()[1];
        expect_cant_access_dialog(shown);
        // The progress panel lies around it, its line cleared.
        EXPECT_EQ(screen_text(shown, 13, 21, 24), "    ") << c.what;
        EXPECT_EQ(screen_text(shown, 13, 56, 59), "    ") << c.what;
        EXPECT_EQ(shown.cells[12][20].attr, COLOR_DIALOG) << c.what;
        EXPECT_EQ(record_count, c.records);
    }
    // The refused job had been given the whole listing first.
    install_lp("cat > \"$here/listing\"\nexit 1\n");
    reset_program();
    add_numbered_records(2);
    script_keys("x");
    print_library();
    EXPECT_EQ(kept("listing"), MARGIN + numbered_block(1) + numbered_block(2) + MARGIN);
    EXPECT_EQ(keys_left(), 0u);
}

} // namespace
