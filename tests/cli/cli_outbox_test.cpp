// The outbox of `watch --outbox` and `export --since-last`: every record of the store goes
// out exactly once, in files whose names sort in the order of arrival, across a watch killed
// in the middle of its work; a failed outbox fails the package and loses nothing.

#include "Cli_run.h"
#include "Watch_process.h"
#include "Witsml_reader.h"

#include "catalogue/Filedata.h"
#include "core/support/Expect.h"
#include "core/support/TempDir.h"
#include "storage/Export.h"
#include "storage/Export_outbox.h"
#include "storage/Realtimedatareader.h"
#include "testkit/Realtime_writer.h"
#include "testkit/Zreg_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

using namespace std::chrono_literals;
using clitest::run_cli;
using clitest::WatchProcess;
using testkit::Bytes;
using testsupport::TempDir;

namespace {

const std::string schemas = std::string(WITSML_SCHEMAS) + "/witsml_v1.4.1.1_data/xsd_schemas/";

struct Well {
    const char* area;
    const char* name;
};
constexpr Well wells[] = {{"Северная", "12"}, {"Южная", "7"}};
constexpr std::size_t rows_per_package = 20;

std::vector<FileStorageParam> params()
{
    const char* texts[][3] = {{"Вес крюка", "тс", "HKLD"}, {"Темп вход", "град", "TMI"}};
    std::vector<FileStorageParam> result;
    for (const auto& text : texts) {
        FileStorageParam param;
        param.name = text[0];
        param.text1 = text[1];
        param.text2 = text[2];
        result.push_back(param);
    }
    return result;
}

// The n-th package of a well: its time file and its depth file, each with rows newer than
// the package before.
Bytes package(const Well& well, std::size_t n)
{
    std::vector<FileStorageItem> items;
    for (std::size_t k = 0; k < rows_per_package; ++k) {
        FileStorageItem item;
        const std::size_t i = n * rows_per_package + k;
        item.time = 1600000000u + static_cast<std::uint32_t>(i) * 5;
        item.depth_z = 1200.0f + static_cast<float>(i) * 0.25f;
        item.depth_cur = item.depth_z;
        item.lag_depth = item.depth_z - 2;
        item.values = {static_cast<float>(i), static_cast<float>(i) / 10};
        items.push_back(item);
    }
    std::vector<testkit::ZregMember> members(3);
    members[0].name = "inpgti.ini";
    members[0].content = testkit::inpgti_ini(well.name, well.area, lib::enc_1251);
    members[1].name = "1.realtim";
    members[1].content = testkit::realtime_file(params(), items, {}, 2);
    members[2].name = "1.realdep";
    members[2].content = testkit::realtime_file(params(), items, {}, 2);
    return testkit::zreg_package(1, members);
}

std::vector<std::string> outbox_files(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t visible_files(const std::string& folder)
{
    const std::vector<std::string> names = outbox_files(folder);
    return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.front() != '.'; }));
}

// The times of the rows of each log (by uid), the outbox's files read in name order, each
// file checked against the schema.
std::map<std::string, std::vector<std::uint32_t>> rows_by_log(const std::string& folder)
{
    std::map<std::string, std::vector<std::uint32_t>> rows;
    for (const std::string& name : outbox_files(folder)) {
        SCOPED_TRACE(name);
        EXPECT_NE(name.front(), '.') << "a temporary file was left";
        if (name.front() == '.')
            continue;
        const std::string path = folder + name;
        EXPECT_EQ(witsmltest::schema_problems(schemas + "obj_log.xsd", path), "");
        std::filesystem::remove(path + ".xmllint.txt");
        for (const witsmltest::Object& log : witsmltest::read_document(path).objects) {
            const auto time = std::find(log.mnemonics.begin(), log.mnemonics.end(), "TIME") - log.mnemonics.begin();
            for (const auto& fields : log.rows)
                rows[log.attributes.at("uid")].push_back(
                    data_export::parse_iso_date_time(fields.at(static_cast<std::size_t>(time)).substr(0, 19)).value_or(0));
        }
    }
    return rows;
}

std::vector<std::uint32_t> store_times(const std::string& path)
{
    FileStorage model;
    model.load(path);
    return testsupport::times_of(model);
}

} // namespace

TEST(CliOutbox, aWatchKilledMidwayAndStartedAgainSendsEveryRecordOnceInTheOrderOfNames)
{
    TempDir dir;
    const std::string outbox = dir.file("outbox/");
    const std::vector<std::string> options = {"--outbox", outbox, "--outbox-format", "witsml"};
    const auto feed = [&](std::size_t from, std::size_t to) {
        for (std::size_t p = from; p < to; ++p) {
            char name[32];
            std::snprintf(name, sizeof name, "in/p%02zu.zreg", p);
            testkit::write_file(dir.file(name), package(wells[p % 2], p / 2));
        }
    };
    {
        WatchProcess watch(dir, options);
        ASSERT_TRUE(watch.says("Наблюдение за папкой")) << watch.err();
        feed(0, 6);
        // Killed while it works through the packages: after its first outbox files, before
        // the last package's (each package makes two, one per data file).
        for (const auto end = std::chrono::steady_clock::now() + 30s;
             visible_files(outbox) < 3 && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(5ms);
        watch.signal(SIGKILL);
        EXPECT_EQ(watch.wait(), -1);
        ASSERT_GE(visible_files(outbox), 3u);
        EXPECT_LT(visible_files(outbox), 12u) << "the kill came after the work was done";
    }
    {
        WatchProcess watch(dir, options);
        ASSERT_TRUE(watch.says("Наблюдение за папкой")) << watch.err();
        feed(6, 10);
        // A package counts as done (the cache file knows it) only after its outbox files.
        const auto all_done = [&] {
            FilesDataStorage cache;
            cache.load(dir.file("home/TemporaryFileData.bin"));
            for (std::size_t p = 0; p < 10; ++p) {
                char name[32];
                std::snprintf(name, sizeof name, "in/p%02zu.zreg", p);
                std::int32_t size = 0;
                if (!cache.find(dir.file(name), size))
                    return false;
            }
            return true;
        };
        for (const auto end = std::chrono::steady_clock::now() + 60s; !all_done() && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(all_done()) << watch.err();
        EXPECT_EQ(watch.stop(), 0) << watch.err();
    }

    // Names sort in the order of arrival: their numbers count up without a gap.
    const std::vector<std::string> names = outbox_files(outbox);
    for (std::size_t i = 0; i < names.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%012zu_", i + 1);
        EXPECT_EQ(names[i].substr(0, 13), number) << names[i];
    }
    const auto rows = rows_by_log(outbox);
    std::size_t logs = 0;
    for (const Well& well : wells) {
        for (const char* file : {"1.realtim", "1.realdep"}) {
            SCOPED_TRACE(std::string(well.name) + " " + file);
            const std::string uid = data_export::witsml_log_uid(well.area, well.name, file);
            const std::vector<std::uint32_t> stored =
                store_times(dir.file(std::string("store/") + well.area + "/" + well.name + "/" + file));
            EXPECT_EQ(stored.size(), 5 * rows_per_package);
            ASSERT_EQ(rows.count(uid), 1u);
            EXPECT_EQ(rows.at(uid), stored) << "every record exactly once, in order";
            ++logs;
        }
    }
    EXPECT_EQ(rows.size(), logs);
}

// The outbox's position, reached through the core: rows are found by their times, so a row
// older than those sent is still sent, and a failed write sends nothing and loses nothing.
TEST(CliOutbox, aRowOlderThanThoseSentGoesOutOnceAndAFailedWriteIsSentLater)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("store/Северная/12"));
    const std::string data = dir.file("store/Северная/12/1.realtim");
    const auto write_times = [&](const std::vector<std::uint32_t>& times) {
        std::vector<FileStorageItem> items;
        for (const std::uint32_t t : times) {
            FileStorageItem item;
            item.time = t;
            item.values = {static_cast<float>(t), 1};
            items.push_back(item);
        }
        testkit::write_file(data, testkit::realtime_file(params(), items, {}, 2));
    };
    data_export::OutboxSettings settings;
    settings.folder = dir.file("outbox/");
    settings.format = data_export::Format::csv;
    settings.position_file = dir.file("position.bin");
    data_export::Outbox outbox(settings);

    // The outbox folder is a plain file: nothing can be written there.
    testkit::write_file(dir.file("outbox"), Bytes{'x'});
    write_times({100, 110, 120});
    EXPECT_THROW(outbox.send_well(dir.file("store/Северная/12/")), lib::io::FileError);
    std::filesystem::remove(dir.file("outbox"));
    std::filesystem::create_directories(dir.file("outbox"));

    const struct {
        std::vector<std::uint32_t> file; // the well's file as it is now
        std::size_t rows;                // the rows of the send, 0 for no file
    } steps[] = {
        {{100, 110, 120}, 3},           // what the failed write did not send
        {{100, 110, 120}, 0},           // nothing new
        {{100, 110, 120, 130, 140}, 2}, // appended
        {{100, 105, 110, 120, 130, 140}, 1}, // inserted before rows already sent
        {{90, 100, 105, 110, 120, 130, 140, 150}, 2},
        {{90, 100, 105, 110, 120, 130, 140, 150, 150}, 1}, // a second row of one time
    };
    std::size_t files = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.file.size());
        write_times(step.file);
        // A new change time, whatever the file system's clock resolution.
        std::this_thread::sleep_for(10ms);
        const auto sent = outbox.send_well(dir.file("store/Северная/12/"));
        ASSERT_EQ(sent.size(), step.rows == 0 ? 0u : 1u);
        files += sent.size();
        if (!sent.empty()) {
            EXPECT_EQ(sent.front().rows, step.rows);
            const std::string text = testsupport::read_file(sent.front().path);
            // The header and one line per row.
            EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), step.rows + 1);
        }
    }
    EXPECT_EQ(visible_files(settings.folder), files);
    const std::vector<std::string> names = outbox_files(settings.folder);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "000000000001_Северная_12_1.realtim_19700101T000140_19700101T000200.csv");
    EXPECT_EQ(names[2].substr(0, 13), "000000000003_");
    EXPECT_NE(names[2].find("_19700101T000145_19700101T000145.csv"), std::string::npos) << names[2];
}

TEST(CliOutbox, aFailingOutboxFailsThePackageWhichTheNextStartRetriesLosingNothing)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("in"));
    testkit::write_file(dir.file("in/a.zreg"), package(wells[0], 0));
    // The outbox folder cannot be made under a plain file.
    testkit::write_file(dir.file("blocked"), Bytes{'x'});
    {
        WatchProcess watch(dir, {"--outbox", dir.file("blocked/outbox")});
        ASSERT_TRUE(watch.says("не удалось записать выходную папку")) << watch.err();
        EXPECT_EQ(watch.stop(), 0);
        EXPECT_NE(watch.out().find("не удалось записать выходную папку"), std::string::npos) << watch.out();
    }
    std::filesystem::remove(dir.file("blocked"));
    {
        WatchProcess watch(dir, {"--outbox", dir.file("blocked/outbox")});
        for (const auto end = std::chrono::steady_clock::now() + 30s;
             visible_files(dir.file("blocked/outbox/")) < 2 && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(watch.stop(), 0) << watch.err();
    }
    // The retry placed nothing new, yet the rows of the first try went out, once.
    const auto rows = rows_by_log(dir.file("blocked/outbox/"));
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& [uid, times] : rows)
        EXPECT_EQ(times.size(), rows_per_package) << uid;
}

TEST(CliOutbox, exportSinceLastWritesOnlyTheRowsNotSentYet)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("home"));
    std::filesystem::create_directories(dir.file("in"));
    std::filesystem::create_directories(dir.file("store"));
    const auto extract = [&] {
        return run_cli({"extract", "--home", dir.file("home"), "--to", dir.file("store"), "--from", dir.file("in")});
    };
    testkit::write_file(dir.file("in/a.zreg"), package(wells[0], 0));
    ASSERT_EQ(extract().status, 0);
    const std::string file = dir.file("store/Северная/12/1.realtim");
    const std::vector<std::string> common = {"--home", dir.file("home"), "--to", dir.file("store")};
    const auto since_last = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"export", file, "--since-last"});
        args.insert(args.end(), common.begin(), common.end());
        return run_cli(args);
    };
    const auto first = since_last({"--format", "csv"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(static_cast<std::size_t>(std::count(first.out.begin(), first.out.end(), '\n')), rows_per_package + 1);
    const auto again = since_last({"--format", "csv"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_NE(again.err.find("новых строк после прошлой отправки нет"), std::string::npos) << again.err;

    // The next package's rows, to a file, in WITSML; then a well's export finds only the
    // depth file's rows, which nobody sent yet.
    testkit::write_file(dir.file("in/b.zreg"), package(wells[0], 1));
    ASSERT_EQ(extract().status, 0);
    const auto second = since_last({"--format", "witsml", "-o", dir.file("second.xml")});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(witsmltest::schema_problems(schemas + "obj_log.xsd", dir.file("second.xml")), "");
    EXPECT_EQ(witsmltest::read_document(dir.file("second.xml")).objects.at(0).rows.size(), rows_per_package);

    std::vector<std::string> well = {"export", "--well", "Северная/12", "--since-last", "--format", "witsml", "-o",
                                     dir.file("well")};
    well.insert(well.end(), common.begin(), common.end());
    const auto by_well = run_cli(well);
    ASSERT_EQ(by_well.status, 0) << by_well.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("well/1.realtim.xml")));
    EXPECT_EQ(witsmltest::read_document(dir.file("well/1.realdep.xml")).objects.at(0).rows.size(), 2 * rows_per_package);

    const auto ranged = since_last({"--format", "csv", "--from-time", "2020-09-13T12:00:00"});
    EXPECT_EQ(ranged.status, 2);
}
