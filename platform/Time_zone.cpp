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

namespace {

// A day as a count from 1970-01-01, of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t of_era = year - era * 400;
    const std::int64_t of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t of_eras = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    return era * 146097 + of_eras - 719468;
}

std::int64_t year_of(std::int64_t seconds)
{
    std::int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t of_era = days - era * 146097;
    const std::int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const std::int64_t of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_index = (5 * of_year + 2) / 153;
    return year_of_era + era * 400 + (month_index >= 10 ? 1 : 0);
}

int days_in_month(std::int64_t year, int month)
{
    return static_cast<int>(days_from_civil(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1)
                            - days_from_civil(year, month, 1));
}

} // namespace

// The rule a TZif file closes with, for the times after its last transition: a fixed
// offset, or standard and summer time changing on "the w-th weekday d of month m" (the
// form every zone of the database uses).
struct ClosingRule {
    struct Change {
        int month = 0, week = 0, weekday = 0;
        std::int32_t time = 7200; // wall-clock seconds after midnight, may pass 24 h
    };
    std::int32_t standard = 0; // seconds east of UTC
    std::optional<std::int32_t> summer;
    Change start, end;

    // The instant a change happens in `year`, by the clock in force before it.
    std::int64_t change_at(std::int64_t year, const Change& change, std::int32_t offset_before) const
    {
        const std::int64_t first = days_from_civil(year, change.month, 1);
        const int first_weekday = static_cast<int>(((first % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
        int day = 1 + (change.weekday - first_weekday + 7) % 7 + 7 * (change.week - 1);
        while (day > days_in_month(year, change.month))
            day -= 7;
        return (days_from_civil(year, change.month, day)) * 86400 + change.time - offset_before;
    }

    std::int32_t offset_at(std::int64_t utc) const
    {
        if (!summer)
            return standard;
        const std::int64_t year = year_of(utc + standard);
        const std::int64_t begins = change_at(year, start, standard);
        const std::int64_t ends = change_at(year, end, *summer);
        const bool in_summer = begins < ends ? (utc >= begins && utc < ends) : !(utc >= ends && utc < begins);
        return in_summer ? *summer : standard;
    }

    // At a wall-clock time: of the offsets that give it, the one in force before a change
    // (the larger in the hour that repeats); in the hour that is skipped, the one before it.
    std::int32_t offset_at_local(std::int64_t local) const
    {
        if (!summer)
            return standard;
        std::optional<std::int32_t> found;
        bool any = false;
        for (const std::int32_t offset : {standard, *summer}) {
            if (offset_at(local - offset) == offset) {
                found = any ? std::max(*found, offset) : offset;
                any = true;
            }
        }
        return found ? *found : std::min(standard, *summer);
    }
};

struct TimeZone::Rules {
    std::vector<std::int64_t> transitions; // UTC instants, ascending
    std::vector<std::int32_t> offsets;     // seconds east of UTC from each transition on
    std::vector<std::int64_t> local_edges; // each transition as a wall-clock time, see below
    std::int32_t initial = 0;              // before the first transition
    std::optional<ClosingRule> after;      // after the last

    long offset_at(std::int64_t utc) const
    {
        const auto next = std::upper_bound(transitions.begin(), transitions.end(), utc);
        if (next == transitions.end() && after && (transitions.empty() || utc >= transitions.back()))
            return after->offset_at(utc);
        if (next == transitions.begin())
            return initial;
        return offsets[static_cast<std::size_t>(next - transitions.begin() - 1)];
    }

    long offset_at_local(std::int64_t local) const
    {
        const auto next = std::upper_bound(local_edges.begin(), local_edges.end(), local);
        if (next == local_edges.end() && after && (local_edges.empty() || local >= local_edges.back()))
            return after->offset_at_local(local);
        if (next == local_edges.begin())
            return initial;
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

// Reads the closing rule of a TZif file, as POSIX writes a TZ value: "<+05>-5", "MSK-3",
// "CET-1CEST,M3.5.0,M10.5.0/3". None for anything else (a change given by day of the year),
// and the last transition's offset then holds.
class RuleReader {
public:
    explicit RuleReader(std::string_view text) : text_(text) {}

    std::optional<ClosingRule> read()
    {
        ClosingRule rule;
        if (!name())
            return std::nullopt;
        const auto standard = clock(true);
        if (!standard)
            return std::nullopt;
        rule.standard = -*standard; // POSIX counts west of Greenwich as positive
        if (at_ == text_.size())
            return rule;
        if (!name())
            return std::nullopt;
        rule.summer = rule.standard + 3600;
        if (at_ < text_.size() && text_[at_] != ',') {
            const auto summer = clock(true);
            if (!summer)
                return std::nullopt;
            rule.summer = -*summer;
        }
        if (!change(rule.start) || !change(rule.end) || at_ != text_.size())
            return std::nullopt;
        return rule;
    }

private:
    bool name()
    {
        if (at_ < text_.size() && text_[at_] == '<') {
            const std::size_t close = text_.find('>', at_);
            if (close == std::string_view::npos)
                return false;
            at_ = close + 1;
            return true;
        }
        const std::size_t first = at_;
        while (at_ < text_.size() && ((text_[at_] >= 'A' && text_[at_] <= 'Z') || (text_[at_] >= 'a' && text_[at_] <= 'z')))
            ++at_;
        return at_ - first >= 3;
    }

    // [+-]hh[:mm[:ss]] in seconds; hours up to 167 as RFC 8536 allows for change times.
    std::optional<std::int32_t> clock(bool offset)
    {
        int sign = 1;
        if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
            sign = text_[at_++] == '-' ? -1 : 1;
        std::int32_t parts[3] = {0, 0, 0};
        for (int part = 0; part < 3; ++part) {
            if (part > 0) {
                if (at_ >= text_.size() || text_[at_] != ':')
                    break;
                ++at_;
            }
            const std::size_t first = at_;
            while (at_ < text_.size() && at_ - first < 3 && text_[at_] >= '0' && text_[at_] <= '9')
                parts[part] = parts[part] * 10 + (text_[at_++] - '0');
            if (at_ == first)
                return std::nullopt;
        }
        if (parts[0] > (offset ? 24 : 167) || parts[1] > 59 || parts[2] > 59)
            return std::nullopt;
        return sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    }

    std::optional<int> number(int low, int high)
    {
        const std::size_t first = at_;
        int value = 0;
        while (at_ < text_.size() && at_ - first < 2 && text_[at_] >= '0' && text_[at_] <= '9')
            value = value * 10 + (text_[at_++] - '0');
        if (at_ == first || value < low || value > high)
            return std::nullopt;
        return value;
    }

    // ",Mm.w.d[/time]"
    bool change(ClosingRule::Change& change)
    {
        if (at_ + 1 >= text_.size() || text_[at_] != ',' || text_[at_ + 1] != 'M')
            return false;
        at_ += 2;
        const auto month = number(1, 12);
        if (!month || at_ >= text_.size() || text_[at_++] != '.')
            return false;
        const auto week = number(1, 5);
        if (!week || at_ >= text_.size() || text_[at_++] != '.')
            return false;
        const auto weekday = number(0, 6);
        if (!weekday)
            return false;
        change.month = *month;
        change.week = *week;
        change.weekday = *weekday;
        if (at_ < text_.size() && text_[at_] == '/') {
            ++at_;
            const auto time = clock(false);
            if (!time)
                return false;
            change.time = *time;
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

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
            rules.after = RuleReader(std::string_view(bytes).substr(open + 1, close - open - 1)).read();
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
    return from_tzif(name, bytes);
}

std::optional<TimeZone> TimeZone::from_tzif(std::string_view name, const std::string& bytes)
{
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
