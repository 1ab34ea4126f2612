// The outbox's position file as a killed send leaves it: the intent recorded, the outbox
// file written or not. The file is built here field by field, as the outbox writes it.

#include "storage/Export_outbox.h"

#include "lib/io/Field_record.h"
#include "storage/Realtimedatareader.h"
#include "support/TempDir.h"
#include "testkit/Realtime_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using testsupport::TempDir;

namespace {

// A position that knows `data_file` with no row sent and records the intent to send
// `intended` through `temporary`; the outbox's next number is 5.
std::string position_with_intent(const std::string& data_file, const std::string& temporary,
                                 const std::vector<std::uint32_t>& intended)
{
    lib::io::FieldWriter out;
    out.out = "DVXOUTB1";
    out.put(std::uint64_t{5});                // next number
    out.put(std::uint32_t{1});                // files
    out.put(data_file);
    out.put(std::uint64_t{1});                // stamp: size
    out.put(std::int64_t{1});                 // stamp: change time, never the file's
    out.put(std::string());                   // the times sent: none
    out.put(std::uint8_t{1});                 // an intent
    out.put(data_file);
    out.put(temporary);
    out.put(std::uint64_t{1});
    out.put(std::int64_t{1});
    out.put(static_cast<std::uint32_t>(intended.size()));
    for (const std::uint32_t time : intended)
        out.put(time);
    out.put(lib::io::field_checksum(out.out));
    return out.out;
}

std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Outbox, ASendKilledBeforeItsRenameIsMadeAgainAndOneKilledAfterItCountsAsSent)
{
    const struct {
        const char* what;
        bool temporary_left; // killed before the rename: the temporary file is still there
        std::size_t rows;    // what the next send writes
        const char* number;  // and under which number
    } cases[] = {
        {"before the rename", true, 3, "000000000005_"},
        {"after the rename", false, 1, "000000000006_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directories(dir.file("store/Северная/12"));
        std::filesystem::create_directories(dir.file("outbox"));
        const std::string data = dir.file("store/Северная/12/1.realtim");
        FileStorageParam param;
        param.name = "Вес крюка";
        std::vector<FileStorageItem> items(3);
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i].time = 100 + static_cast<std::uint32_t>(i) * 10;
            items[i].values = {1.0f};
        }
        testkit::write_file(data, testkit::realtime_file({param}, items, {}, 2));

        const std::string temporary = dir.file("outbox/.000000000005_x.csv.part");
        if (c.temporary_left)
            dir.write("outbox/.000000000005_x.csv.part", "half a file");
        // A temporary file of a send killed before it recorded its intent.
        dir.write("outbox/.000000000004_y.csv.part", "");
        const std::string key = std::filesystem::weakly_canonical(data).string();
        dir.write("position.bin", position_with_intent(key, temporary, {100, 110}));

        data_export::OutboxSettings settings;
        settings.folder = dir.file("outbox/");
        settings.format = data_export::Format::csv;
        settings.position_file = dir.file("position.bin");
        const auto sent = data_export::Outbox(settings).send_well(dir.file("store/Северная/12/"));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().rows, c.rows);
        const std::vector<std::string> names = names_in(settings.folder);
        ASSERT_EQ(names.size(), 1u) << "temporary files are gone";
        EXPECT_EQ(names.front().substr(0, 13), c.number);
        EXPECT_TRUE(data_export::Outbox(settings).send_well(dir.file("store/Северная/12/")).empty());
    }
}

TEST(Outbox, AWellFileThatCannotBeReadWaitsWhileTheOthersGoOut)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("well"));
    FileStorageParam param;
    param.name = "Вес крюка";
    std::vector<FileStorageItem> items(2);
    items[0].time = 100;
    items[1].time = 110;
    testkit::write_file(dir.file("well/1.realtim"), testkit::realtime_file({param}, items, {}, 2));
    dir.write("well/0.tim", "no parameter list beside it"); // read first, by name
    data_export::OutboxSettings settings;
    settings.folder = dir.file("outbox/");
    settings.format = data_export::Format::las;
    settings.position_file = dir.file("position.bin");

    EXPECT_THROW(data_export::Outbox(settings).send_well(dir.file("well/")), lib::io::FileError);
    EXPECT_FALSE(std::filesystem::exists(settings.position_file)) << "nothing counted as sent";
    std::vector<std::string> unread;
    const auto sent = data_export::Outbox(settings).send_well(dir.file("well/"), &unread);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().rows, 2u);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_NE(unread.front().find("inpgti.nbl"), std::string::npos) << unread.front();
    // Once it can be read, its rows go out.
    testkit::write_file(dir.file("well/inpgti.nbl"), testkit::Bytes{});
    unread.clear();
    data_export::Outbox(settings).send_well(dir.file("well/"), &unread);
    EXPECT_EQ(unread.size(), std::size_t{0}) << unread.front();
}

TEST(Outbox, ADamagedPositionFailsTheSendInsteadOfSendingEverythingAgain)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("well"));
    std::string bytes = position_with_intent("x", dir.file("none"), {});
    bytes[10] ^= 1;
    dir.write("position.bin", bytes);
    data_export::OutboxSettings settings;
    settings.folder = dir.file("outbox/");
    settings.position_file = dir.file("position.bin");
    try {
        data_export::Outbox(settings).send_well(dir.file("well/"));
        FAIL() << "no error";
    }
    catch (const lib::io::FileError& error) {
        EXPECT_STREQ(error.what(), data_export::outbox_text::damaged_position);
        EXPECT_EQ(error.path(), dir.file("position.bin"));
    }
}
