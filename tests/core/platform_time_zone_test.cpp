// Zones of the system's database read from their files: the offset of each date, the hours a
// change of offset repeats or skips, and names that are no zone.

#include "platform/Time_zone.h"
#include "storage/Export.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(TimeZone, ANamedZoneHasTheOffsetOfEachDate)
{
    const struct {
        const char* zone;
        std::int64_t local; // wall-clock time of the zone, counted as if UTC
        int minutes;
    } cases[] = {
        {"Asia/Yekaterinburg", 1338552000, 360},  // 2012-06-01 12:00: +06 all year then
        {"Asia/Yekaterinburg", 1591012800, 300},  // 2020-06-01 12:00
        {"Asia/Yekaterinburg", 1262347200, 300},  // 2010-01-01 12:00: winter time
        {"Europe/Berlin", 1579867200, 60},        // 2020-01-24 12:00
        {"Europe/Berlin", 1595592000, 120},       // 2020-07-24 12:00
        {"Europe/Berlin", 2211019200, 60},        // 2040-01-24 12:00: past the last transition (2037)
        {"Europe/Berlin", 2226744000, 120},       // 2040-07-24 12:00: the file's closing rule
        {"Australia/Sydney", 2210846400, 660},    // 2040-01-22 12:00: summer in the south
        {"Australia/Sydney", 2226571200, 600},    // 2040-07-22 12:00
        {"America/St_Johns", 1579867200, -210},   // 2020-01-24 12:00
        {"Etc/GMT-5", 1579867200, 300},           // no transitions, only the closing rule
        {"UTC", 1579867200, 0},
        // Berlin, 2020-03-29: 02:00 to 03:00 does not exist, the hour before the change counts.
        {"Europe/Berlin", 1585447200 - 1, 60},     // 01:59:59
        {"Europe/Berlin", 1585449000, 60},         // 02:30, skipped
        {"Europe/Berlin", 1585450800, 120},        // 03:00
        // Berlin, 2020-10-25: 02:00 to 03:00 comes twice; it counts as summer time.
        {"Europe/Berlin", 1603593000, 120},        // 02:30
        {"Europe/Berlin", 1603594800, 60},         // 03:00
    };
    for (const auto& c : cases) {
        const auto zone = platform::TimeZone::named(c.zone);
        ASSERT_TRUE(zone.has_value()) << c.zone;
        EXPECT_EQ(zone->name(), c.zone);
        EXPECT_EQ(zone->offset_minutes_at_local(c.local), c.minutes) << c.zone << " " << c.local;
    }
    // An instant: 2020-03-29 01:00 UTC is the change itself.
    const auto berlin = platform::TimeZone::named("Europe/Berlin");
    ASSERT_TRUE(berlin.has_value());
    EXPECT_EQ(berlin->offset_minutes_at(1585443600 - 1), 60);
    EXPECT_EQ(berlin->offset_minutes_at(1585443600), 120);
}

// A file with no transitions, only its closing rule, as the database's slim files are.
TEST(TimeZone, AClosingRuleAloneGivesWinterAndSummer)
{
    const auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    };
    std::string block = std::string("TZif2") + std::string(15, '\0');
    for (const std::uint32_t count : {0u, 0u, 0u, 0u, 1u, 4u}) // isut, isstd, leap, time, type, chars
        block += be32(count);
    block += be32(3600) + std::string("\0\0", 2) + std::string("CET\0", 4);
    const std::string bytes = block + block + "\nCET-1CEST,M3.5.0,M10.5.0/3\n";
    const auto zone = platform::TimeZone::from_tzif("Test/Slim", bytes);
    ASSERT_TRUE(zone.has_value());
    EXPECT_EQ(zone->offset_minutes_at_local(1579867200), 60);  // 2020-01-24 12:00
    EXPECT_EQ(zone->offset_minutes_at_local(1595592000), 120); // 2020-07-24 12:00
    EXPECT_EQ(zone->offset_minutes_at(1585443600 - 1), 60);    // 2020-03-29 00:59:59 UTC
    EXPECT_EQ(zone->offset_minutes_at(1585443600), 120);       // 01:00 UTC, the last Sunday of March
    EXPECT_EQ(zone->offset_minutes_at_local(1585449000), 60);  // 02:30, the skipped hour
    EXPECT_EQ(zone->offset_minutes_at_local(1603593000), 120); // 02:30 on 2020-10-25, the hour that repeats
    EXPECT_EQ(zone->offset_minutes_at_local(1603594800), 60);  // 03:00
    // A rule that is no rule leaves the file unread rather than half read.
    EXPECT_FALSE(platform::TimeZone::from_tzif("Test/Cut", bytes.substr(0, 30)).has_value());
    EXPECT_FALSE(platform::TimeZone::from_tzif("Test/Empty", "").has_value());
}

TEST(TimeZone, NamesThatAreNoZoneOfTheDatabaseAreRefused)
{
    for (const char* name : {"", "Mars/Olympus", "Asia", "Asia/", "/etc/localtime", "../../etc/passwd",
                             "Asia/../Europe/Berlin", ".hidden", "Asia/Yekaterinburg ", "zone.tab", "tzdata.zi"})
        EXPECT_FALSE(platform::TimeZone::named(name).has_value()) << name;
}

TEST(TimeZone, SettingsTakeAnOffsetOrAName)
{
    EXPECT_EQ(data_export::parse_time_zone("+05:00")->offset_minutes_at_local(0), 300);
    EXPECT_EQ(data_export::parse_time_zone("-3:30")->offset_minutes_at_local(0), -210);
    EXPECT_EQ(data_export::parse_time_zone("+05:00")->name(), "");
    EXPECT_EQ(data_export::parse_time_zone("Asia/Yekaterinburg")->name(), "Asia/Yekaterinburg");
    for (const char* text : {"", "+25:00", "Mars/Olympus", "05:00"})
        EXPECT_FALSE(data_export::parse_time_zone(text).has_value()) << text;
}

} // namespace
