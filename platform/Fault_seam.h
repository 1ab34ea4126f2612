#pragma once
// A seam through which a test makes the system fail: the Nth write, flush, close, rename,
// folder flush or lock that the program asks of platform/ fails with the error of its
// choice, as a disk or a file server would. Unarmed it costs one relaxed atomic load.
//
// Only calls on paths under the plan's folders count, so that a test aims at the store
// and the run's scratch files and not at, say, the terminal. The seam is process-wide and
// safe to use from several threads; tests arm it around one run and disarm it after.
//
// A plan may cut the power instead: the Nth counted call fails and so does every call on
// those folders after it (the machine is off), and restore_power() then leaves the folders as
// a disk holds them after such a cut: every write since a file's last flush dropped (a file
// back to what it held at its last flush), every name made or changed since its folder's
// last flush undone (a new file or folder gone, a renamed file back under its old name and
// the file it replaced back in place). Only what platform/ really flushed counts as flushed.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::fault {

enum Call : unsigned {
    write = 1u << 0,
    flush = 1u << 1,
    close = 1u << 2,
    rename = 1u << 3,
    folder_flush = 1u << 4,
    lock = 1u << 5,
    every_call = (1u << 6) - 1,
};

struct Plan {
    unsigned calls = every_call; // which kinds of call count
    std::uint64_t nth = 1;       // the one that fails, counted from 1
    int error = 5;               // EIO
    std::vector<std::string> folders; // only calls on paths below these count; empty: all
    bool power_cut = false;           // the Nth call cuts the power (see above)
};

void arm(Plan plan);
void disarm();
// Whether the armed call was reached (and failed) since arm().
bool met();
// How many counted calls were made since arm().
std::uint64_t counted();

// After a plan with power_cut: puts the folders back as the disk held them (whether or not
// the cut was reached: the power may go after the last call too) and disarms.
void restore_power();
// Whether the power is off: the cut was reached and restore_power() not yet called.
bool power_off();

// For platform/ itself: 0, or the error the call must fail with. The path is asked for
// only when the seam is armed.
int injected(Call call, int fd);
int injected(Call call, const std::string& path);

// For platform/ itself, what a power cut needs to know; each is one relaxed load unarmed.
// 0, or the error the call must fail with because the power is off.
int unpowered(int fd);
int unpowered(const std::string& path);
// A file's data is about to change (a write or a resize): what the disk holds is kept.
void before_change(int fd);
// The two calls that make data durable go through here, so that a power cut keeps exactly
// what they flushed: fdatasync of a file, fsync of the folder open at `fd`. The system's
// result (0, or -1 with errno).
int fdatasync(int fd);
int fsync_folder(int fd, const std::string& folder);
// A name is about to appear: a file or a folder made (nothing when the path is taken).
void before_create(const std::string& path, bool folder);
// A file was just made under a name of its own choosing.
void created(const std::string& path);
// A file is about to be renamed over `to`.
void before_rename(const std::string& from, const std::string& to);

} // namespace platform::fault
