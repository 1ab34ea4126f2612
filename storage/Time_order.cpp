#include "storage/Time_order.h"

#include <algorithm>
#include <cstring>

namespace storage {

namespace {

bool all_zero(const char* data, std::size_t size)
{
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + sizeof any <= size; i += sizeof any) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        any |= word;
    }
    for (; i < size; ++i)
        any |= static_cast<unsigned char>(data[i]);
    return any == 0;
}

} // namespace

std::vector<ByteRange> zero_blocks(const char* data, std::size_t size)
{
    std::vector<ByteRange> ranges;
    const std::size_t whole = size - size % torn_block;
    for (std::size_t at = 0; at < whole; at += torn_block) {
        if (!all_zero(data + at, torn_block))
            continue;
        if (!ranges.empty() && ranges.back().end == at)
            ranges.back().end = at + torn_block;
        else
            ranges.push_back({at, at + torn_block});
    }
    if (!ranges.empty() && ranges.back().end == whole && all_zero(data + whole, size - whole))
        ranges.back().end = size;
    return ranges;
}

bool overlaps_any(const std::vector<ByteRange>& ranges, std::size_t from, std::size_t to)
{
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), from,
                                        [](std::size_t at, const ByteRange& range) { return at < range.end; });
    return after != ranges.end() && after->overlaps(from, to);
}

void WellTimes::sort()
{
    std::sort(stamped_.begin(), stamped_.end());
    std::sort(values_only_.begin(), values_only_.end());
}

bool WellTimes::has(bool stamped, std::uint32_t time) const
{
    const std::vector<std::uint32_t>& times = stamped ? stamped_ : values_only_;
    return std::binary_search(times.begin(), times.end(), time);
}

std::vector<std::size_t> insertion_points(const std::vector<std::uint32_t>& well,
                                          const std::vector<std::uint32_t>& times)
{
    // The first record later than t is the first whose running largest time passes t.
    std::vector<std::uint32_t> running(well.size());
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < well.size(); ++i)
        running[i] = largest = std::max(largest, well[i]);
    std::vector<std::size_t> points;
    points.reserve(times.size());
    for (const std::uint32_t time : times)
        points.push_back(
            static_cast<std::size_t>(std::upper_bound(running.begin(), running.end(), time) - running.begin()));
    return points;
}

} // namespace storage
