#pragma once
// Merging an arriving real-time file into the well's file of the same name.
//
// Every arriving record whose time the well's file lacks is taken, and only the remarks the
// well's file does not hold yet. Records at least two time units newer than the well's newest
// are appended: the usual case, at the cost of the new data. An older record is looked for
// in the whole file (a record of the same kind and time counts as there); those the well
// lacks go where they belong in time, and the file is then rewritten whole through a
// temporary file and a rename, under its lock (Realtime_merge_in_order.h). The well's file
// keeps its variant and encoding. An append's locks are taken before the file's end is read
// and held until the new sectors are flushed: by merge_realtime itself, or by whoever holds
// the PendingAppend of append_realtime. MergeWrite::rewrite writes the whole model through a
// temporary file and a rename and takes only the newer records: the in-order reference the
// tests hold the append to.
//
// What a merge knows of the well's file comes from the merge index when the entry matches
// the file, from the entry and the bytes appended since when another home grew the file,
// and from a whole read otherwise.

#include "lib/io/Locked_file.h"
#include "storage/Merge_index.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace storage {

enum class MergeWrite { append, rewrite };

// One side of the merge could not be read; `path` names it.
class MergeLoadError : public std::runtime_error {
public:
    MergeLoadError(std::string path, const std::string& reason)
        : std::runtime_error(path + ": " + reason), path_(std::move(path))
    {
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// True when the well's file received anything. Errors of the two loads are MergeLoadError;
// those of the write are lib::io::FileError or FileStorageException. An append finds what it
// needs of the well's file in `index` while the entry matches the file, and updates it (the
// caller saves the index).
bool merge_realtime(const std::string& target, const std::string& source, MergeWrite how = MergeWrite::append,
                    MergeIndex* index = nullptr);

// An append whose flush is left to the caller, who flushes it with a package's other files
// (lib::io::FilePlacement::add_appended) before counting the merge done.
struct PendingAppend {
    std::unique_ptr<lib::io::LockedFile> file;   // held locked, tail written; null: nothing new or rewritten
    bool rewritten = false;                      // older records were put in their places: the file is on disk
    std::optional<WellFileSummary> grown;        // the file's index entry once the tail is on disk
    std::optional<WellFileSummary> unchanged;    // the entry of a file that received nothing
};
// Appends the new records and remarks of `source` to the well's file without flushing it;
// reads what it needs of the well's file from `index` while the entry matches, and changes
// nothing in the index. Errors as merge_realtime.
PendingAppend append_realtime(const std::string& target, const std::string& source, const MergeIndex* index);

// Cuts off, under the file's locks, what follows the last sector read whole (a sector a
// killed append left cut). True when something was cut.
bool cut_realtime_tail(const std::string& path);

// Mends what a cut leaves in a real-time file, under its locks: torn stretches (blocks of
// zeros where no sector could be read, and the sectors they reach into) are left out by a
// rewrite through a temporary file and a rename; a cut last sector is cut off. True when
// anything was mended.
bool mend_realtime(const std::string& path);

} // namespace storage
