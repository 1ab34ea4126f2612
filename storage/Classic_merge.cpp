#include "storage/Classic_merge.h"

#include "storage/Byte_cursor.h"
#include "storage/Classic_layout.h"
#include "storage/Classic_record.h"
#include "storage/Realtimedatareader.h"

#include "lib/io/Binary_io.h"
#include "lib/io/File_replacement.h"
#include "lib/io/Locked_file.h"

#include <algorithm>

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

PendingAppend append_classic(const std::string& target, const std::string& source)
{
    PendingAppend pending;
    std::unique_ptr<lib::io::LockedFile> file;
    lib::io::LockedFile::Bytes bytes;
    std::size_t whole = 0;
    FileStorage model;
    try {
        file = std::make_unique<lib::io::LockedFile>(target, !locking_disabled_for(target));
        bytes = file->read_all();
        whole = bytes.size - bytes.size % record_size;
        model.keep_records(false); // only their largest time matters here
        read_classic_records(model, bytes.data.get(), whole);
    }
    catch (const std::exception& error) {
        throw MergeLoadError(target, reason_of(error));
    }
    const std::uint32_t largest = model.largest_time();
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

    if (!older.empty()) {
        const WellRecords well = well_records(bytes.data.get(), whole);
        std::erase_if(older, [&](const auto& record) { return well.times.has(true, record->time); });
        if (!older.empty()) {
            std::stable_sort(older.begin(), older.end(), [](const auto& a, const auto& b) { return a->time < b->time; });
            lib::io::replace_file_contents(
                target, classic_in_time_order(bytes.data.get(), whole, well.torn, pointers_to(older), pointers_to(newer)));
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
    file->append_at(whole, tail.data(), tail.size());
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
