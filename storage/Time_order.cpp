#include "storage/Time_order.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

void RecentRecords::take(bool stamped, std::uint32_t time)
{
    in_order_ = in_order_ && (times_.empty() || times_.back() <= time);
    times_.push_back(time);
    stamped_.push_back(stamped ? 1 : 0);
    // Trimmed by halves, so that a long read costs one move per `kept` records.
    if (times_.size() >= 2 * kept) {
        const auto cut = static_cast<std::ptrdiff_t>(times_.size() - kept);
        older_largest_ = std::max(older_largest_, *std::max_element(times_.begin(), times_.begin() + cut));
        times_.erase(times_.begin(), times_.begin() + cut);
        stamped_.erase(stamped_.begin(), stamped_.begin() + cut);
    }
}

bool RecentRecords::has(bool stamped, std::uint32_t time) const
{
    // Records in time order, as merges keep them, are found by halving; others one by one.
    if (in_order_) {
        const auto [first, last] = std::equal_range(times_.begin(), times_.end(), time);
        for (auto it = first; it != last; ++it) {
            if ((stamped_[static_cast<std::size_t>(it - times_.begin())] != 0) == stamped)
                return true;
        }
        return false;
    }
    for (std::size_t i = times_.size(); i-- > 0;) {
        if (times_[i] == time && (stamped_[i] != 0) == stamped)
            return true;
    }
    return false;
}

void RecentRecords::forget()
{
    older_largest_ = std::numeric_limits<std::uint32_t>::max();
    times_.clear();
    stamped_.clear();
    in_order_ = true;
}

void RecentRecords::restore(std::uint32_t older_largest, std::vector<std::uint32_t> times,
                            std::vector<std::uint8_t> stamped)
{
    older_largest_ = older_largest;
    times_ = std::move(times);
    stamped_ = std::move(stamped);
    in_order_ = std::is_sorted(times_.begin(), times_.end());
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
