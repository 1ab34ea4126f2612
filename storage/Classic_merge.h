#pragma once
// Merging an arriving classic file into the well's file of the same name.
//
// A classic file is a row of 145-byte records in time order. Arriving records at least two
// time units newer than the well's newest (the largest time of every record, not the last
// one's) go at the end of its last whole record (a record a killed run left cut is cut off),
// under the same locks as real-time files and flushed by whoever holds the PendingAppend. Older arriving records are looked for among the well's;
// those it lacks go where they belong in time, and the file is rewritten whole through a
// temporary file and a rename, under its lock, leaving out the records a cut tore (blocks of
// zeros), whose records come again with the package.

#include "storage/Realtime_merge.h"
#include "storage/Time_order.h"

#include <string>

namespace storage {

// Errors of the two reads are MergeLoadError; those of the write lib::io::FileError. What
// the merge needs of the well's file it takes from `index` while the entry matches the file
// (and from the records appended since when another home grew it), and reads the file whole
// otherwise, or when an arriving record older than the entry's last records must be looked
// for. The index itself is left alone: the PendingAppend says what its entry becomes.
PendingAppend append_classic(const std::string& target, const std::string& source, const MergeIndex* index = nullptr);

// The stretches of a classic file's whole records that a cut tore: the zero blocks, widened
// to the records they reach into.
std::vector<ByteRange> torn_classic_records(const char* data, std::size_t size);

// The well's records without the torn ones, with `inserted` (ascending times) each placed
// right after the record it follows, then `appended`. `size` counts whole records only.
std::string classic_in_time_order(const char* data, std::size_t size, const std::vector<ByteRange>& torn,
                                  const std::vector<const FileStorageItem*>& inserted,
                                  const std::vector<const FileStorageItem*>& appended);

// Rewrites a classic file without its torn records and its cut last record, under its
// locks; true when there was anything to leave out.
bool mend_classic(const std::string& path);

} // namespace storage
