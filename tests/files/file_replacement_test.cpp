// The writer on its own: a file's whole content replaced, or a new file
// made, each test in a directory of its own.
#include "files/file_replacement.h"
#include "store/library_file.h"
#include "support/temp_directory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

class ReplaceWith : public ::testing::Test {
protected:
    TempDirectory directory;
};

// A file that cannot be opened for writing is left as it is, even though a
// new file could be put in its place: the directory is open to all.
TEST_F(ReplaceWith, LeavesAReadOnlyFile)
{
    write_file(LIBRARY_FILE_NAME, patterned_records(2, 6));
    ASSERT_EQ(chmod(LIBRARY_FILE_NAME, 0444), 0);
    ASSERT_EQ(chmod(".", 0777), 0);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            // Root may write any file: the replacement runs as nobody.
            if (geteuid() == 0 && (setgid(NOGROUP) != 0 || setuid(NOBODY) != 0))
                std::_Exit(2);
            Replacement replacement = replace_with_bytes(LIBRARY_FILE_NAME, patterned_records(1));
            std::_Exit(replacement.outcome == Replacement::not_opened ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), patterned_records(2, 6));
    EXPECT_EQ(directory_listing(), std::vector<std::string>{LIBRARY_FILE_NAME});
}

TEST_F(ReplaceWith, KeepsTheOldFilesPermissions)
{
    write_file(LIBRARY_FILE_NAME, "old");
    chmod(LIBRARY_FILE_NAME, 0604);
    ASSERT_EQ(replace_with_bytes(LIBRARY_FILE_NAME, patterned_records(1)).outcome,
              Replacement::written);
    struct stat written;
    ASSERT_EQ(stat(LIBRARY_FILE_NAME, &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0604u);
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), patterned_records(1));

    // A new file gets the usual permissions, as the umask leaves them.
    fs::remove(LIBRARY_FILE_NAME);
    mode_t mask = umask(027);
    ASSERT_EQ(replace_with_bytes(LIBRARY_FILE_NAME, patterned_records(1)).outcome,
              Replacement::written);
    umask(mask);
    ASSERT_EQ(stat(LIBRARY_FILE_NAME, &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0640u);
}

// Names beside the file that look like the new file's second name (a kill
// between its two names leaves the new file there, whole), like the copy
// of old bytes that a Write in place keeps (a kill, or a fault in putting
// them back, leaves it), or that someone made to stand in the way. The
// next replacement that succeeds removes only the user's own whole files of
// those patterns; nothing else blocks it or is lost.
TEST_F(ReplaceWith, AmongPlantedNames)
{
    const bool root = geteuid() == 0;
    const struct {
        const char* name;
        bool needs_root;
        const char* planted;
        void (*plant)(const char* name);
        bool stays;
        // clang-format off
    } cases[] = {
        {"a whole file a kill left", false, "QUILO200.DAT.Ab3dE9",
         [](const char* name) { write_file(name, patterned_records(3, 1)); }, false},
        {"the old fixed name, as a file", false, "QUILO200.DAT.new",
         [](const char* name) { write_file(name, "mine"); }, true},
        {"the old fixed name, as a folder", false, "QUILO200.DAT.new",
         [](const char* name) { fs::create_directory(name); }, true},
        {"the old fixed name, as a link", false, "QUILO200.DAT.new",
         [](const char* name) { fs::create_symlink("elsewhere", name); }, true},
        {"a folder of the pattern", false, "QUILO200.DAT.aBc4ef",
         [](const char* name) { fs::create_directory(name); }, true},
        {"a link of the pattern", false, "QUILO200.DAT.aBc4ef",
         [](const char* name) { fs::create_symlink("QUILO200.DAT", name); }, true},
        {"a file of the pattern with a second name", false, "QUILO200.DAT.Zz0099",
         [](const char* name) { write_file("KEPT.DAT", "kept"); fs::create_hard_link("KEPT.DAT", name); },
         true},
        {"six letters of the user's own choosing", false, "QUILO200.DAT.backup",
         [](const char* name) { write_file(name, "kept"); }, true},
        {"the user's own, with a capital", false, "QUILO200.DAT.Backup",
         [](const char* name) { write_file(name, "kept"); }, true},
        {"the user's own, with a capital and a digit's place taken", false, "QUILO200.DAT.OLDold",
         [](const char* name) { write_file(name, "kept"); }, true},
        {"six more of the user's own", false, "QUILO200.DAT.old001",
         [](const char* name) { write_file(name, "kept"); }, true},
        {"seven letters, no leftover", false, "QUILO200.DAT.backups",
         [](const char* name) { write_file(name, "kept"); }, true},
        {"another user's file of the pattern", true, "QUILO200.DAT.Xy12zz",
         [](const char* name) { write_file(name, "theirs"); ASSERT_EQ(lchown(name, 65534, 65534), 0); },
         true},
        {"a copy of old bytes a killed Write left", false, "QUILO200.DAT~Ab3dE9",
         [](const char* name) { write_file(name, patterned_records(2, 1)); }, false},
        {"the user's own file by a copy's name", false, "QUILO200.DAT~Backup",
         [](const char* name) { write_file(name, "kept"); }, true},
        {"a copy with a second name", false, "QUILO200.DAT~Zz0099",
         [](const char* name) { write_file("KEPT.DAT", "kept"); fs::create_hard_link("KEPT.DAT", name); },
         true},
        {"another user's copy", true, "QUILO200.DAT~Xy12zz",
         [](const char* name) { write_file(name, "theirs"); ASSERT_EQ(lchown(name, 65534, 65534), 0); },
         true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) {
            std::cout << "skipped, as it needs root to make another user's file: " << c.name
                      << "\n";
            continue;
        }
        for (const std::string& name : directory_listing())
            fs::remove_all(name);
        write_file(LIBRARY_FILE_NAME, patterned_records(2, 1));
        c.plant(c.planted);
        std::vector<std::string> before = directory_listing();
        const auto planted_type = fs::symlink_status(c.planted).type();
        struct stat old;
        ASSERT_EQ(stat(LIBRARY_FILE_NAME, &old), 0);

        const Replacement replacement = replace_with_bytes(LIBRARY_FILE_NAME, patterned_records(4));
        EXPECT_EQ(replacement.outcome, Replacement::written);
        EXPECT_TRUE(replacement.copy.empty());
        EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), patterned_records(4));
        struct stat written;
        ASSERT_EQ(stat(LIBRARY_FILE_NAME, &written), 0);
        EXPECT_NE(written.st_ino, old.st_ino); // by rename: one link, a directory open to us
        EXPECT_EQ(written.st_nlink, 1u);
        std::vector<std::string> expected = before;
        if (!c.stays)
            expected.erase(std::find(expected.begin(), expected.end(), c.planted));
        EXPECT_EQ(directory_listing(), expected);
        if (c.stays) {
            EXPECT_EQ(fs::symlink_status(c.planted).type(), planted_type);
        }
    }
}

void on_file_size_signal(int) {}

// The writer ignores SIGXFSZ, so that a file size limit fails the write
// instead of ending the program, and only while it writes: a replacement
// and a new file alike (Write, the rescue copy, quilo-convert's output).
TEST_F(ReplaceWith, GivesSigxfszBackAsItWas)
{
    const std::string bytes = patterned_records(2);
    const struct {
        const char* name;
        Replacement (*write)(const std::string& path, std::string_view bytes);
    } writes[] = {
        {"a replacement", replace_with_bytes},
        {"a new file", create_with_bytes},
    };
    for (const auto& w : writes)
        for (void (*handler)(int) : {SIG_DFL, on_file_size_signal}) {
            SCOPED_TRACE(std::string(w.name) + (handler == SIG_DFL ? ", by default" : ", handled"));
            fs::remove(LIBRARY_FILE_NAME);
            struct sigaction before {
            }, after{};
            before.sa_handler = handler;
            ASSERT_EQ(sigaction(SIGXFSZ, &before, nullptr), 0);
            EXPECT_EQ(w.write(LIBRARY_FILE_NAME, bytes).outcome, Replacement::written);
            EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), bytes);
            ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &after), 0);
            EXPECT_EQ(after.sa_handler, handler);
        }
    signal(SIGXFSZ, SIG_DFL);
}

// ---- The replacement keeps the file what it was ----

// What a file is, besides its bytes.
struct FileLook {
    ino_t inode;
    nlink_t links;
    mode_t mode;
    uid_t owner;
    gid_t group;
    std::string test_attribute; // user.test
    std::string acl;            // system.posix_acl_access, as its bytes
};

std::string attribute(const char* path, const char* name)
{
    char value[256];
    ssize_t size = lgetxattr(path, name, value, sizeof value);
    return size < 0 ? std::string() : std::string(value, std::size_t(size));
}

FileLook look_of(const char* path)
{
    struct stat file;
    EXPECT_EQ(lstat(path, &file), 0) << path;
    return {file.st_ino,
            file.st_nlink,
            file.st_mode & 07777,
            file.st_uid,
            file.st_gid,
            attribute(path, "user.test"),
            attribute(path, "system.posix_acl_access")};
}

// An ACL that lets user nobody read and write too: its bytes as the kernel
// keeps them (version 2, then tag, permissions and id of each entry).
std::string acl_for_nobody()
{
    std::string bytes;
    auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += char(value >> (8 * i) & 0xFF);
    };
    put(2, 4);
    const std::uint32_t anyone = 0xFFFFFFFF;
    const struct {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    } entries[] = {{0x01, 6, anyone},
                   {0x02, 6, NOBODY},
                   {0x04, 4, anyone},
                   {0x10, 6, anyone},
                   {0x20, 4, anyone}};
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// Replaces the file `name` in `directory` with `bytes`, as `user` (by a
// child process when that is another user); true when it was written.
bool replace_as(uid_t user, gid_t group, const fs::path& directory, const char* name,
                const std::string& bytes)
{
    const std::string path = (directory / name).string();
    auto replace = [&] { return replace_with_bytes(path, bytes).outcome == Replacement::written; };
    if (user == geteuid())
        return replace();
    pid_t pid = fork();
    if (pid == 0)
        std::_Exit(setgid(group) == 0 && setuid(user) == 0 && replace() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ReplaceWith, KeepsTheFileWhatItWas)
{
    const bool root = geteuid() == 0;
    const uid_t self = geteuid();
    // So that nobody may reach the directories below.
    ASSERT_EQ(chmod(".", 0755), 0);
    const struct {
        const char* name;
        bool needs_root;
        mode_t directory_mode;
        uid_t file_owner; // the file's owner and group: its writer's, or nobody's
        mode_t file_mode;
        bool second_name; // a hard link beside it
        bool acl;
        uid_t writer;
        bool renamed; // a new file took its place; otherwise written in place
        // clang-format off
    } cases[] = {
        {.name = "a plain file", .needs_root = false, .directory_mode = 0755, .file_owner = self,
         .file_mode = 0640, .second_name = false, .acl = false, .writer = self, .renamed = true},
        {.name = "two hard links", .needs_root = false, .directory_mode = 0755, .file_owner = self,
         .file_mode = 0644, .second_name = true, .acl = false, .writer = self, .renamed = false},
        {.name = "a writable file in a read-only directory", .needs_root = true, .directory_mode = 0555,
         .file_owner = NOBODY, .file_mode = 0644, .second_name = false, .acl = false, .writer = NOBODY,
         .renamed = false},
        {.name = "another user's file, written by root", .needs_root = true, .directory_mode = 0755,
         .file_owner = NOBODY, .file_mode = 0640, .second_name = false, .acl = false, .writer = self,
         .renamed = true},
        {.name = "the writer's own file in a sticky directory", .needs_root = true, .directory_mode = 01777,
         .file_owner = NOBODY, .file_mode = 0644, .second_name = false, .acl = false, .writer = NOBODY,
         .renamed = true},
        {.name = "another user's file in a sticky directory", .needs_root = true, .directory_mode = 01777,
         .file_owner = self, .file_mode = 0666, .second_name = false, .acl = false, .writer = NOBODY,
         .renamed = false},
        {.name = "a file with an ACL", .needs_root = false, .directory_mode = 0755, .file_owner = self,
         .file_mode = 0640, .second_name = false, .acl = true, .writer = self, .renamed = true},
    };
    // clang-format on
    const std::string written = patterned_records(3, 2);
    const std::string old_bytes = patterned_records(5, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) {
            // Only root may write as another user, or make another user's file.
            std::cout << "skipped, as it needs root: " << c.name << "\n";
            continue;
        }
        const fs::path shelf = directory.path() / "shelf";
        fs::remove_all(shelf);
        fs::create_directory(shelf);
        const std::string file = (shelf / LIBRARY_FILE_NAME).string();
        const std::string link = (shelf / "SHELF.DAT").string();
        write_file(file, old_bytes);
        ASSERT_EQ(chmod(file.c_str(), c.file_mode), 0);
        const gid_t file_group = c.file_owner == NOBODY ? NOGROUP : getegid();
        ASSERT_EQ(lchown(file.c_str(), c.file_owner, file_group), 0);
        ASSERT_EQ(lsetxattr(file.c_str(), "user.test", "kept", 4, 0), 0);
        if (c.acl) {
            const std::string acl = acl_for_nobody();
            ASSERT_EQ(lsetxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
                      0);
        }
        if (c.second_name)
            fs::create_hard_link(file, link);
        ASSERT_EQ(chmod(shelf.c_str(), c.directory_mode), 0);
        const FileLook before = look_of(file.c_str());

        // A copy of the old bytes kept in /tmp (where the folder takes
        // none) is gone once the file is written.
        const NewNames copies_in_tmp("/tmp", std::string(LIBRARY_FILE_NAME) + "~");
        const gid_t writer_group = c.writer == NOBODY ? NOGROUP : getegid();
        EXPECT_TRUE(replace_as(c.writer, writer_group, shelf, LIBRARY_FILE_NAME, written));
        EXPECT_TRUE(copies_in_tmp.holding(old_bytes).empty());
        EXPECT_EQ(file_bytes(file), written);
        const FileLook after = look_of(file.c_str());
        EXPECT_EQ(after.inode != before.inode, c.renamed);
        EXPECT_EQ(after.links, before.links);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.test_attribute, "kept");
        EXPECT_EQ(after.acl, before.acl);
        if (c.second_name) {
            EXPECT_EQ(file_bytes(link), written);
        }
        ASSERT_EQ(chmod(shelf.c_str(), 0755), 0);
        std::vector<std::string> expected = {LIBRARY_FILE_NAME};
        if (c.second_name)
            expected.push_back("SHELF.DAT");
        EXPECT_EQ(directory_listing(shelf), expected); // no copy, no new file left
    }
}

} // namespace
