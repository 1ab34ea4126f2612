#include "platform/Time_zone.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

namespace platform {

long utc_offset_at(std::int64_t utc_seconds)
{
    // TZ is read again on every call, so that a changed setting counts from the next export.
    tzset();
    const std::time_t instant = static_cast<std::time_t>(utc_seconds);
    std::tm fields{};
    if (localtime_r(&instant, &fields) == nullptr)
        return 0;
    return fields.tm_gmtoff;
}

struct TimeZone::Rules {
    std::vector<std::int64_t> transitions; // UTC instants, ascending
    std::vector<std::int32_t> offsets;     // seconds east of UTC from each transition on
    std::vector<std::int64_t> local_edges; // each transition as a wall-clock time, see below
    std::int32_t initial = 0;              // before the first transition
    std::optional<std::int32_t> after;     // after the last, when the closing rule is fixed

    long offset_at(std::int64_t utc) const
    {
        const auto next = std::upper_bound(transitions.begin(), transitions.end(), utc);
        if (next == transitions.begin())
            return transitions.empty() && after ? *after : initial;
        if (next == transitions.end() && after)
            return *after;
        return offsets[static_cast<std::size_t>(next - transitions.begin() - 1)];
    }

    long offset_at_local(std::int64_t local) const
    {
        const auto next = std::upper_bound(local_edges.begin(), local_edges.end(), local);
        if (next == local_edges.begin())
            return transitions.empty() && after ? *after : initial;
        if (next == local_edges.end() && after)
            return *after;
        return offsets[static_cast<std::size_t>(next - local_edges.begin() - 1)];
    }
};

namespace {

// The zone database's files are a few kilobytes; anything far larger is no zone file.
constexpr std::size_t zone_file_limit = 1 << 20;
constexpr const char* zone_folder = "/usr/share/zoneinfo/";
// Offsets beyond a day are no offsets of a clock (RFC 8536 bounds them so).
constexpr std::int64_t offset_limit = 25 * 3600;

bool valid_name(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/')
        return false;
    bool part_start = true;
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (part_start && (c == '.' || c == '/'))
            return false;
        if (!letter && c != '/' && c != '_' && c != '+' && c != '-')
            return false;
        part_start = c == '/';
    }
    return true;
}

// Reads a TZif file front to back, never past its end.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool skip(std::size_t count)
    {
        if (count > bytes_.size() - at_)
            return false;
        at_ += count;
        return true;
    }
    std::optional<std::int64_t> number(std::size_t width)
    {
        if (width > bytes_.size() - at_)
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes_[at_ + i]);
        at_ += width;
        // Big-endian two's complement of `width` bytes.
        if (width < 8 && (value >> (width * 8 - 1)) != 0)
            value |= ~std::uint64_t{0} << (width * 8);
        return static_cast<std::int64_t>(value);
    }
    std::size_t at() const { return at_; }
    const std::string& bytes() const { return bytes_; }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

struct Counts {
    std::int64_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

std::optional<Counts> read_header(Reader& in, char& version)
{
    if (in.bytes().compare(in.at(), 4, "TZif") != 0 || !in.skip(4) || in.at() >= in.bytes().size())
        return std::nullopt;
    version = in.bytes()[in.at()];
    if (!in.skip(16))
        return std::nullopt;
    Counts counts;
    for (std::int64_t* field : {&counts.isut, &counts.isstd, &counts.leap, &counts.time, &counts.type, &counts.chars}) {
        const auto value = in.number(4);
        if (!value || *value < 0 || *value > static_cast<std::int64_t>(zone_file_limit))
            return std::nullopt;
        *field = *value;
    }
    if (counts.type == 0)
        return std::nullopt;
    return counts;
}

// The data block after a header, with times of `width` bytes.
bool read_block(Reader& in, const Counts& counts, std::size_t width, TimeZone::Rules& rules)
{
    const auto n = [](std::int64_t count) { return static_cast<std::size_t>(count); };
    std::vector<std::int64_t> times;
    for (std::int64_t i = 0; i < counts.time; ++i) {
        const auto time = in.number(width);
        if (!time || (!times.empty() && *time <= times.back()))
            return false;
        times.push_back(*time);
    }
    std::vector<std::size_t> kinds;
    for (std::int64_t i = 0; i < counts.time; ++i) {
        const auto kind = in.number(1);
        if (!kind)
            return false;
        kinds.push_back(static_cast<std::size_t>(*kind & 0xFF));
    }
    std::vector<std::int32_t> type_offsets;
    for (std::int64_t i = 0; i < counts.type; ++i) {
        const auto offset = in.number(4);
        if (!offset || *offset <= -offset_limit || *offset >= offset_limit || !in.skip(2))
            return false;
        type_offsets.push_back(static_cast<std::int32_t>(*offset));
    }
    if (!in.skip(n(counts.chars)) || !in.skip(n(counts.leap) * (width + 4)) || !in.skip(n(counts.isstd))
        || !in.skip(n(counts.isut)))
        return false;
    rules.transitions = std::move(times);
    rules.offsets.clear();
    for (const std::size_t kind : kinds) {
        if (kind >= type_offsets.size())
            return false;
        rules.offsets.push_back(type_offsets[kind]);
    }
    rules.initial = type_offsets.front();
    return true;
}

// The offset of a closing rule without summer time ("<+05>-5", "MSK-3", "UTC0"); none for
// a rule that has one, or for anything unreadable.
std::optional<std::int32_t> fixed_rule_offset(std::string_view rule)
{
    std::size_t at = 0;
    if (!rule.empty() && rule.front() == '<') {
        at = rule.find('>');
        if (at == std::string_view::npos)
            return std::nullopt;
        ++at;
    }
    else {
        while (at < rule.size() && ((rule[at] >= 'A' && rule[at] <= 'Z') || (rule[at] >= 'a' && rule[at] <= 'z')))
            ++at;
        if (at < 3)
            return std::nullopt;
    }
    int sign = 1;
    if (at < rule.size() && (rule[at] == '+' || rule[at] == '-'))
        sign = rule[at++] == '-' ? -1 : 1;
    std::int32_t parts[3] = {0, 0, 0};
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (at >= rule.size() || rule[at] != ':')
                break;
            ++at;
        }
        const std::size_t first = at;
        while (at < rule.size() && at - first < 3 && rule[at] >= '0' && rule[at] <= '9')
            parts[part] = parts[part] * 10 + (rule[at++] - '0');
        if (at == first)
            return std::nullopt;
    }
    if (at != rule.size() || parts[0] > 24 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    // POSIX counts west of Greenwich as positive.
    return -sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
}

std::optional<TimeZone::Rules> read_rules(const std::string& bytes)
{
    Reader in(bytes);
    char version = 0;
    const auto first = read_header(in, version);
    TimeZone::Rules rules;
    if (!first || !read_block(in, *first, 4, rules))
        return std::nullopt;
    if (version >= '2') {
        // The 64-bit block repeats the data over the whole range, then the closing rule.
        const auto second = read_header(in, version);
        if (!second || !read_block(in, *second, 8, rules))
            return std::nullopt;
        const std::size_t open = in.at();
        const std::size_t close = bytes.find('\n', open + 1);
        if (open < bytes.size() && bytes[open] == '\n' && close != std::string::npos)
            rules.after = fixed_rule_offset(std::string_view(bytes).substr(open + 1, close - open - 1));
    }
    // A change of offset as the clocks show it: both hours it repeats count as before it,
    // and the hour it skips counts as before it too.
    for (std::size_t i = 0; i < rules.transitions.size(); ++i) {
        const std::int32_t before = i == 0 ? rules.initial : rules.offsets[i - 1];
        rules.local_edges.push_back(rules.transitions[i] + std::max(before, rules.offsets[i]));
    }
    if (!std::is_sorted(rules.local_edges.begin(), rules.local_edges.end()))
        return std::nullopt;
    return rules;
}

} // namespace

TimeZone TimeZone::fixed(int offset_minutes)
{
    TimeZone zone;
    zone.fixed_minutes_ = offset_minutes;
    return zone;
}

std::optional<TimeZone> TimeZone::named(std::string_view name)
{
    if (!valid_name(name))
        return std::nullopt;
    std::ifstream file(zone_folder + std::string(name), std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes;
    bytes.resize(zone_file_limit + 1);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > zone_file_limit)
        return std::nullopt;
    auto rules = read_rules(bytes);
    if (!rules)
        return std::nullopt;
    TimeZone zone;
    zone.name_ = std::string(name);
    zone.rules_ = std::make_shared<const Rules>(std::move(*rules));
    return zone;
}

int TimeZone::offset_minutes_at(std::int64_t utc_seconds) const
{
    return rules_ ? static_cast<int>(rules_->offset_at(utc_seconds) / 60) : fixed_minutes_;
}

int TimeZone::offset_minutes_at_local(std::int64_t local_seconds) const
{
    return rules_ ? static_cast<int>(rules_->offset_at_local(local_seconds) / 60) : fixed_minutes_;
}

} // namespace platform
