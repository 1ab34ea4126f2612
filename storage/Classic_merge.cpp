#include "storage/Classic_merge.h"

#include "storage/Byte_cursor.h"
#include "storage/Classic_layout.h"
#include "storage/Classic_record.h"
#include "storage/Realtimedatareader.h"

#include "lib/io/Binary_io.h"
#include "lib/io/File_replacement.h"
#include "lib/io/Locked_file.h"

#include <algorithm>
#include <cerrno>

namespace storage {

namespace {

using classic_layout::record_size;

std::string reason_of(const std::exception& error)
{
    return lib::io::describe_error(error);
}

std::uint32_t time_of(const char* record)
{
    return field<std::uint32_t>(record, classic_layout::record_time);
}

// The records a reader of the well file takes, from `from` to `to` (both included), in
// the order the file holds them: a record of a negative depth ends the reading, as it does
// for every reader of the form.
std::vector<boost::shared_ptr<FileStorageItem>> records_between(const std::string& arriving, std::uint32_t from,
                                                                std::uint32_t to)
{
    FileStorage model;
    model.set_time_filter(from, to);
    read_classic_records(model, arriving.data(), arriving.size() - arriving.size() % record_size);
    return std::move(model.records);
}

struct WellRecords {
    std::vector<ByteRange> torn;
    WellTimes times;
};

WellRecords well_records(const char* data, std::size_t whole)
{
    WellRecords well;
    well.torn = torn_classic_records(data, whole);
    for (std::size_t at = 0; at < whole; at += record_size) {
        const std::uint32_t time = time_of(data + at);
        if (time != 0 && !overlaps_any(well.torn, at, at + record_size))
            well.times.add(true, time);
    }
    well.times.sort();
    return well;
}

std::vector<const FileStorageItem*> pointers_to(const std::vector<boost::shared_ptr<FileStorageItem>>& records)
{
    std::vector<const FileStorageItem*> pointers;
    pointers.reserve(records.size());
    for (const auto& record : records)
        pointers.push_back(record.get());
    return pointers;
}

} // namespace

std::vector<ByteRange> torn_classic_records(const char* data, std::size_t size)
{
    std::vector<ByteRange> torn;
    for (const ByteRange& zeros : zero_blocks(data, size)) {
        const std::size_t begin = zeros.begin - zeros.begin % record_size;
        const std::size_t end = std::min(size, (zeros.end + record_size - 1) / record_size * record_size);
        if (!torn.empty() && torn.back().end >= begin)
            torn.back().end = end;
        else
            torn.push_back({begin, end});
    }
    return torn;
}

std::string classic_in_time_order(const char* data, std::size_t size, const std::vector<ByteRange>& torn,
                                  const std::vector<const FileStorageItem*>& inserted,
                                  const std::vector<const FileStorageItem*>& appended)
{
    std::vector<std::size_t> kept; // offsets of the well's records that stay
    std::vector<std::uint32_t> kept_times;
    for (std::size_t at = 0; at + record_size <= size; at += record_size) {
        if (!overlaps_any(torn, at, at + record_size)) {
            kept.push_back(at);
            kept_times.push_back(time_of(data + at));
        }
    }
    std::vector<std::uint32_t> times;
    for (const FileStorageItem* record : inserted)
        times.push_back(record->time);
    const std::vector<std::size_t> points = insertion_points(kept_times, times);

    std::string out;
    out.reserve((kept.size() + inserted.size() + appended.size()) * record_size);
    std::size_t next = 0;
    // Records placed at point k go right after kept record k - 1.
    const auto insert_at = [&](std::size_t point) {
        for (; next < inserted.size() && points[next] == point; ++next)
            append_classic_record(out, *inserted[next]);
    };
    insert_at(0);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        out.append(data + kept[k], record_size);
        insert_at(k + 1);
    }
    for (const FileStorageItem* record : appended)
        append_classic_record(out, *record);
    return out;
}

namespace {

// What the merge knows of the well's classic file: from the merge index while the entry
// matches it, from the entry and the records appended since when another home grew it, or
// from a read of the whole file (then `bytes` holds it).
struct ClassicWell {
    WellFileSummary summary;
    std::optional<lib::io::LockedFile::Bytes> bytes;
};

// Whether the records go on in time order from a file whose newest record is at `before`
// (0: none), every one with a time.
bool in_time_order(const char* data, std::size_t size, std::uint32_t before)
{
    for (std::size_t at = 0; at + record_size <= size; at += record_size) {
        const std::uint32_t time = time_of(data + at);
        if (time == 0 || time < before)
            return false;
        before = time;
    }
    return true;
}

// Reads records into `summary`: its largest time, newest record, last records and whether
// they are in time order go on from where they stood. A cut last record is left out.
void take_records(WellFileSummary& summary, const char* data, std::size_t size)
{
    summary.in_time_order = (summary.whole_length == 0 || summary.in_time_order)
                            && in_time_order(data, size - size % record_size, summary.largest_time);
    FileStorage model;
    model.keep_records(false);
    model.continue_after(NewestRecord{summary.largest_time, summary.newest_depth});
    model.note_recent(&summary.recent);
    read_classic_records(model, data, size - size % record_size);
    const NewestRecord newest = model.newest_record();
    summary.largest_time = newest.time;
    summary.newest_depth = newest.depth;
    summary.whole_length += size - size % record_size;
}

// Whether a record of `time` is among the file's `count` records, all in time order: found by
// halving, a read of a time at each step.
bool has_record_at(const lib::io::LockedFile& file, std::uint64_t count, std::uint32_t time)
{
    const auto time_at = [&](std::uint64_t i) {
        char bytes[sizeof(std::uint32_t)];
        if (platform::read_at(file.fd(), bytes, sizeof bytes, i * record_size + classic_layout::record_time)
            != static_cast<std::int64_t>(sizeof bytes))
            throw lib::io::FileError(lib::io::text::cannot_read, file.path(), errno);
        return field<std::uint32_t>(bytes, 0);
    };
    std::uint64_t low = 0;
    std::uint64_t high = count;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (time_at(middle) < time)
            low = middle + 1;
        else
            high = middle;
    }
    return low < count && time_at(low) == time;
}

ClassicWell classic_well(const lib::io::LockedFile& file, const std::string& target, const MergeIndex* index)
{
    const std::optional<FileStamp> stamp = stamp_of(file.fd());
    if (!stamp)
        throw lib::io::FileError(lib::io::text::cannot_read, target, errno);
    ClassicWell well;
    const WellFileSummary* known = index ? index->find(target) : nullptr;
    if (known && entry_matches(*known, file.fd(), *stamp)) {
        well.summary = *known;
        return well;
    }
    if (known && known->stamp.device == stamp->device && known->stamp.inode == stamp->inode
        && stamp->size >= known->whole_length && end_check_of(file.fd(), known->whole_length) == known->end_check) {
        // Grown by another home since the entry: only what it appended is read.
        well.summary = *known;
        const lib::io::LockedFile::Bytes grown = file.read_from(known->whole_length);
        take_records(well.summary, grown.data.get(), grown.size);
        if (!torn_classic_records(grown.data.get(), grown.size - grown.size % record_size).empty())
            well.summary.recent.forget(); // a torn record may keep its time
    }
    else {
        well.bytes = file.read_all();
        take_records(well.summary, well.bytes->data.get(), well.bytes->size);
        // A cut tore records: one may keep its time while its values are gone.
        if (!torn_classic_records(well.bytes->data.get(), static_cast<std::size_t>(well.summary.whole_length)).empty())
            well.summary.recent.forget();
    }
    well.summary.stamp = *stamp;
    well.summary.end_check = end_check_of(file.fd(), well.summary.whole_length).value_or(0);
    return well;
}

// The entry of a file just written whole with `bytes`.
WellFileSummary classic_summary_of(const std::string& path, const std::string& bytes)
{
    WellFileSummary summary;
    take_records(summary, bytes.data(), bytes.size());
    summary.stamp = stamp_of(path).value_or(FileStamp{});
    const std::size_t checked = std::min<std::size_t>(bytes.size(), end_check_bytes);
    summary.end_check = end_check(std::string_view(bytes).substr(bytes.size() - checked, checked), bytes.size());
    return summary;
}

} // namespace

PendingAppend append_classic(const std::string& target, const std::string& source, const MergeIndex* index)
{
    PendingAppend pending;
    std::unique_ptr<lib::io::LockedFile> file;
    ClassicWell well;
    try {
        file = std::make_unique<lib::io::LockedFile>(target, !locking_disabled_for(target));
        well = classic_well(*file, target, index);
    }
    catch (const std::exception& error) {
        throw MergeLoadError(target, reason_of(error));
    }
    pending.unchanged = well.summary;
    const std::uint32_t largest = well.summary.largest_time;
    // The arriving file's records only: its parameter list may have gone into the store
    // already, and the well's file keeps its own.
    std::vector<boost::shared_ptr<FileStorageItem>> newer;
    std::vector<boost::shared_ptr<FileStorageItem>> older;
    try {
        const std::string arriving = lib::io::read_whole_file(source);
        if (largest < FileStorage::no_time_limit - 1) // largest + 2 would wrap
            newer = records_between(arriving, largest + 2, FileStorage::no_time_limit);
        // One a single unit newer than the newest counts as the newest itself.
        if (largest > 0)
            older = records_between(arriving, 1, largest);
    }
    catch (const std::exception& error) {
        throw MergeLoadError(source, reason_of(error));
    }
    // A resend of the newest records is answered from the entry's last records; older ones,
    // in a file in time order, by halving it.
    try {
        std::erase_if(older, [&](const auto& record) {
            if (well.summary.recent.covers(record->time))
                return well.summary.recent.has(true, record->time);
            return well.summary.in_time_order && !well.bytes
                   && has_record_at(*file, well.summary.whole_length / record_size, record->time);
        });
    }
    catch (const std::exception& error) {
        throw MergeLoadError(target, reason_of(error));
    }

    if (!older.empty()) {
        // Only a read of the whole file tells which of them the well lacks.
        const std::size_t whole = static_cast<std::size_t>(well.summary.whole_length);
        if (!well.bytes)
            well.bytes = file->read_all();
        const WellRecords records = well_records(well.bytes->data.get(), whole);
        std::erase_if(older, [&](const auto& record) { return records.times.has(true, record->time); });
        if (!older.empty()) {
            std::stable_sort(older.begin(), older.end(), [](const auto& a, const auto& b) { return a->time < b->time; });
            const std::string rewritten
                = classic_in_time_order(well.bytes->data.get(), whole, records.torn, pointers_to(older), pointers_to(newer));
            lib::io::replace_file_contents(target, rewritten);
            pending.grown = classic_summary_of(target, rewritten);
            pending.unchanged.reset();
            pending.rewritten = true;
            return pending;
        }
    }
    if (newer.empty())
        return pending;
    std::string tail;
    tail.reserve(newer.size() * record_size);
    for (const auto& record : newer)
        append_classic_record(tail, *record);
    file->append_at(well.summary.whole_length, tail.data(), tail.size());
    WellFileSummary grown = well.summary;
    take_records(grown, tail.data(), tail.size());
    grown.stamp = stamp_of(file->fd()).value_or(FileStamp{});
    grown.end_check = end_check_of(file->fd(), grown.whole_length).value_or(0);
    pending.grown = std::move(grown);
    pending.unchanged.reset();
    pending.file = std::move(file);
    return pending;
}

bool mend_classic(const std::string& path)
{
    lib::io::LockedFile file(path, !locking_disabled_for(path));
    const lib::io::LockedFile::Bytes bytes = file.read_all();
    const std::size_t whole = bytes.size - bytes.size % record_size;
    const std::vector<ByteRange> torn = torn_classic_records(bytes.data.get(), whole);
    if (!torn.empty()) {
        lib::io::replace_file_contents(path, classic_in_time_order(bytes.data.get(), whole, torn, {}, {}));
        return true;
    }
    if (whole == bytes.size)
        return false;
    file.append_at(whole, nullptr, 0); // a cut last record, as a merge cuts it
    file.flush();
    return true;
}

} // namespace storage
