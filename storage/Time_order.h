#pragma once
// What a merge needs to keep every record a well lacks, whatever order packages arrive in:
// the times the well's file holds, where an arriving record belongs among its records, and
// the stretches of a file that a cut tore (blocks the file system had given the file but not
// yet written, which read back as zeros).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace storage {

// The file systems we write to put data in blocks of 512 bytes or a multiple of it, at
// offsets that are multiples of it: a torn write leaves whole such blocks of zeros.
inline constexpr std::size_t torn_block = 512;

struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    bool overlaps(std::size_t from, std::size_t to) const { return from < end && begin < to; }
    bool operator==(const ByteRange&) const = default;
};

// The runs of whole zero blocks in `size` bytes, joined where they touch; a run that reaches
// the last whole block takes the zero bytes after it too (a torn end of the file).
std::vector<ByteRange> zero_blocks(const char* data, std::size_t size);

// Whether [from, to) overlaps any of `ranges` (sorted, as zero_blocks gives them).
bool overlaps_any(const std::vector<ByteRange>& ranges, std::size_t from, std::size_t to);

// The times of a well's records; stamped records and values-only records apart, since one
// of each kind may share a time.
class WellTimes {
public:
    void add(bool stamped, std::uint32_t time) { (stamped ? stamped_ : values_only_).push_back(time); }
    // Call once after the last add(), before has().
    void sort();
    bool has(bool stamped, std::uint32_t time) const;

private:
    std::vector<std::uint32_t> stamped_;
    std::vector<std::uint32_t> values_only_;
};

// The kind and time of a well file's last records in file order, and the largest time of
// all records before them: a record at a time past that largest one is in the file only if
// it is among these. A station that sends its newest records again (a resend) is answered
// from here, without reading the well file whole.
class RecentRecords {
public:
    static constexpr std::size_t kept = 2048;

    // A record read or appended after all those taken before.
    void take(bool stamped, std::uint32_t time);
    // Whether `time` lies past every record before the window, so that has() can tell.
    bool covers(std::uint32_t time) const { return time > older_largest_; }
    bool has(bool stamped, std::uint32_t time) const;

    std::uint32_t older_largest() const { return older_largest_; }
    const std::vector<std::uint32_t>& times() const { return times_; }
    const std::vector<std::uint8_t>& stamped() const { return stamped_; }
    // For a file read with damage: the window tells nothing then (a torn record keeps its
    // time while its values are gone).
    void forget();
    // As read back from the merge index.
    void restore(std::uint32_t older_largest, std::vector<std::uint32_t> times, std::vector<std::uint8_t> stamped);
    bool operator==(const RecentRecords& other) const
    {
        return older_largest_ == other.older_largest_ && times_ == other.times_ && stamped_ == other.stamped_;
    }

private:
    std::uint32_t older_largest_ = 0;
    std::vector<std::uint32_t> times_; // oldest first; at most 2 x kept before a trim
    std::vector<std::uint8_t> stamped_;
    bool in_order_ = true; // times_ ascend: has() halves
};

// Where each of `times` (ascending) belongs among records whose times are `well` in file
// order: the index of the first record of a later time, so that it goes right after the
// record before that one; well.size() when none is later. A record out of order in the file
// moves nothing before it.
std::vector<std::size_t> insertion_points(const std::vector<std::uint32_t>& well,
                                          const std::vector<std::uint32_t>& times);

} // namespace storage
