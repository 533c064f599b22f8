// The folder's lock on its own: held, held by another and waited for, or
// none to be had.
#include "files/folder_lock.h"
#include "support/temp_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Another program's hold on the folder: a lock of its own.
int lock_as_another(const char* folder)
{
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
}

TEST(FolderLock, HeldUntilItGoes)
{
    TempDirectory directory;
    {
        FolderLock lock("QUILO200.DAT");
        EXPECT_EQ(lock.state(), FolderLock::held);
        FolderLock second("QUILO200.DAT");
        EXPECT_EQ(second.state(), FolderLock::held_by_another);
    }
    FolderLock again("QUILO200.DAT");
    EXPECT_EQ(again.state(), FolderLock::held);
}

// The waiting goes on, a retry interval at a time, for as long as the
// other holds it: no number of tries nor any time makes it go on without.
TEST(FolderLock, WaitsAsLongAsAnotherHoldsIt)
{
    TempDirectory directory;
    static int other = -1;
    other = lock_as_another(".");
    const struct {
        const char* name;
        int waits_held; // intervals waited before the other lets go, or gives up
        bool give_up;
    } cases[] = {
        {.name = "let go after 50 waits", .waits_held = 50, .give_up = false},
        {.name = "given up after 3 waits", .waits_held = 3, .give_up = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (other < 0)
            other = lock_as_another(".");
        FolderLock lock("QUILO200.DAT");
        ASSERT_EQ(lock.state(), FolderLock::held_by_another);
        int waits = 0;
        bool got = lock.wait([&](std::chrono::milliseconds interval) {
            EXPECT_EQ(interval, LOCK_RETRY_INTERVAL);
            if (++waits < c.waits_held)
                return true;
            if (c.give_up)
                return false;
            close(other);
            other = -1;
            return true;
        });
        EXPECT_EQ(got, !c.give_up);
        EXPECT_EQ(waits, c.waits_held);
        EXPECT_EQ(lock.state(), c.give_up ? FolderLock::held_by_another : FolderLock::held);
    }
    if (other >= 0)
        close(other);
}

// A folder that cannot be opened gives no lock to wait for: the caller goes
// on without one, as on a file system without locks.
TEST(FolderLock, NoneToBeHadWhereTheFolderCannotBeOpened)
{
    TempDirectory directory;
    FolderLock lock("missing/QUILO200.DAT");
    EXPECT_EQ(lock.state(), FolderLock::none_to_be_had);
    int waits = 0;
    EXPECT_TRUE(lock.wait([&](std::chrono::milliseconds) { return ++waits, true; }));
    EXPECT_EQ(waits, 0);
}

} // namespace
