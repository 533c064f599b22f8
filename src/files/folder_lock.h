// A lock on a file's folder, so that the programs that read and write it take turns.
#pragma once

#include <chrono>
#include <functional>
#include <string>

// How often a program that waits for the lock tries it again. Between two
// tries it does what its waiting asks of it: QUILO watches the keyboard
// for Esc, quilo-convert sleeps.
constexpr std::chrono::milliseconds LOCK_RETRY_INTERVAL{100};

// An advisory lock (flock) on the folder that holds `path`, so that the
// programs that read and write one file in turn (QUILO's R and W,
// quilo-convert) never interleave. The folder is locked rather than the
// file because a Write puts a new file in the old one's place: a lock on
// the old file would be held on a file that is no longer there. Held until
// the object goes.
//
// A program that finds the lock held by another waits for it as long as it
// is held: going on without it would let one writer put a file built from
// what it read before over the other's. Only where no lock can be had at
// all (the file system gives none: ENOLCK, EOPNOTSUPP, an NFS mount without
// locking; or the folder cannot be opened to lock it) does it go on without.
class FolderLock {
public:
    // Tries the lock once, waiting for nothing.
    explicit FolderLock(const std::string& path);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    enum State { held, held_by_another, none_to_be_had };
    State state() const { return state_; }

    // Waits while another program holds the lock, trying it again every
    // LOCK_RETRY_INTERVAL: `wait_a_while` is called with that interval
    // between two tries, waits as long or less, and returns false to give
    // up. True once the lock is held, or where none is to be had; false when
    // the waiting was given up.
    bool wait(const std::function<bool(std::chrono::milliseconds)>& wait_a_while);

private:
    void try_lock();
    int fd_ = -1;
    State state_ = none_to_be_had;
};
