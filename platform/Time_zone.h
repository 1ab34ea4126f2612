#pragma once
// Time zones for exports that must state one while the station's clock has none: the
// machine's zone, a fixed offset, or a zone of the system's zone database by its name
// ("Asia/Yekaterinburg"), whose offset may differ from one date to another.
//
// A named zone is read once from its TZif file under /usr/share/zoneinfo (RFC 8536): its
// transitions, and after the last of them the file's closing rule (a fixed offset, or summer
// time from "the w-th weekday of a month" to another). A closing rule of another form is not
// evaluated: the last transition's offset then holds. Thread-safe (a TimeZone is immutable;
// utc_offset_at uses localtime_r); never throws.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Seconds east of UTC that the machine's zone (TZ, else /etc/localtime) has at the UTC
// instant `utc_seconds`.
long utc_offset_at(std::int64_t utc_seconds);

class TimeZone {
public:
    // A fixed offset, minutes east of UTC.
    static TimeZone fixed(int offset_minutes);
    // The zone of the system's database by that name; none when the name is not one (a
    // name is letters, digits and "/_+-" in parts that do not start with a dot).
    static std::optional<TimeZone> named(std::string_view name);
    // The zone that the bytes of a TZif file describe, under `name`; none when they are not
    // one.
    static std::optional<TimeZone> from_tzif(std::string_view name, const std::string& bytes);

    // Minutes east of UTC that the zone's clocks kept at an instant.
    int offset_minutes_at(std::int64_t utc_seconds) const;
    // The same at a wall-clock time of the zone (its seconds counted as if it were UTC), as
    // the station's records carry it. In the hour a change of offset repeats or skips, the
    // offset in force before the change.
    int offset_minutes_at_local(std::int64_t local_seconds) const;
    // The database name, or empty for a fixed offset.
    const std::string& name() const { return name_; }

    struct Rules;

private:
    std::string name_;
    int fixed_minutes_ = 0;
    std::shared_ptr<const Rules> rules_;
};

} // namespace platform
