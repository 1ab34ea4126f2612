// The power goes at every write, flush and rename of a run in turn, and once after its last
// call: the disk keeps only what was flushed (a file back to its last flush, a name made or
// changed since its folder's last flush undone). After each cut, every package the run had
// finished still has all its records, the next run leaves the store as a run without the cut
// left it, and the store checks clean.

#include "catalogue/Filedata.h"
#include "catalogue/Store_check.h"
#include "extract/Extractthread.h"
#include "storage/Classic_merge.h"
#include "storage/Merge_index.h"

#include "platform/Fault_seam.h"
#include "platform/File.h"
#include "support/Extract_fixtures.h"
#include "support/Home_run.h"
#include "support/TempDir.h"
#include "testkit/Classic_writer.h"
#include "testkit/Synthetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

using testsupport::member;
using testsupport::TempDir;

namespace {

namespace fault = platform::fault;

const auto params = testkit::synthetic_params(6);
const auto records = testkit::synthetic_records(900, 6, 5);

using Range = std::pair<std::size_t, std::size_t>; // records [first, last)

std::vector<FileStorageItem> slice(const std::vector<Range>& ranges)
{
    std::vector<FileStorageItem> out;
    for (const auto& [first, last] : ranges)
        out.insert(out.end(), records.begin() + static_cast<std::ptrdiff_t>(first),
                   records.begin() + static_cast<std::ptrdiff_t>(last));
    return out;
}

testkit::Bytes realtime(const std::vector<Range>& ranges)
{
    return testkit::realtime_file(params, slice(ranges), {"Куст=3"});
}

testkit::Bytes classic(const std::vector<Range>& ranges)
{
    std::vector<testkit::ClassicRecord> rows;
    for (const FileStorageItem& item : slice(ranges))
        rows.push_back(testkit::classic_record_from(item));
    return testkit::classic_file(rows);
}

// What a package brings to which well file: the records it must leave there.
struct Package {
    std::string name;
    std::string well;
    std::map<std::string, std::vector<Range>> data; // file name -> records
    std::vector<testkit::ZregMember> others;
};

std::vector<testkit::ZregMember> members_of(const Package& package)
{
    std::vector<testkit::ZregMember> members = {
        member("inpgti.ini", testkit::inpgti_ini(package.well, "Южная", lib::enc_1251)),
        member("inpgti.nbl", testkit::classic_param_list(params))};
    for (const auto& [file, ranges] : package.data)
        members.push_back(member(file, file.ends_with(".tim") ? classic(ranges) : realtime(ranges)));
    members.insert(members.end(), package.others.begin(), package.others.end());
    return members;
}

// Well 7 starts with records missing in the middle of both its time files; the run brings
// a new well, newer records for 7, the missing ones (older than its newest) and a copy.
const Package base = {"a.zreg", "7", {{"1.realtim", {{0, 200}, {300, 400}}}, {"1.tim", {{0, 150}, {250, 300}}}},
                      {member("run.rac", {'r', '1'})}};
const std::vector<Package> arriving = {
    {"b.zreg", "8", {{"1.realtim", {{0, 100}}}, {"1.tim", {{0, 60}}}}, {}},
    {"c.zreg", "7", {{"1.realtim", {{350, 600}}}, {"1.tim", {{280, 500}}}}, {}},
    {"d.zreg", "7", {{"1.realtim", {{150, 320}}}, {"1.tim", {{100, 260}}}}, {}},
    {"e.zreg", "7", {}, {member("notes.las", testkit::Bytes(3000, 'l')), member("run.rac", {'r', '2'})}},
};

void write_package(const std::string& folder, const Package& package)
{
    std::filesystem::create_directories(folder);
    testkit::write_file(folder + package.name, testkit::zreg_package(1, members_of(package)));
}



bool failed(const std::vector<std::string>& journal, const std::string& package)
{
    return std::any_of(journal.begin(), journal.end(), [&](const std::string& line) {
        return line.starts_with(extract_text::error_in_package) && line.find(package) != std::string::npos;
    });
}

// The records of the package the well file lacks, by time; "" when it has them all.
std::string missing_records(const std::string& store, const Package& package)
{
    std::string missing;
    for (const auto& [file, ranges] : package.data) {
        const std::string path = store + "Южная/" + package.well + "/" + file;
        std::set<std::uint32_t> times;
        try {
            FileStorage model;
            model.load(path);
            for (const auto& record : model.records)
                times.insert(record->time);
        }
        catch (const std::exception& error) {
            return path + ": " + error.what();
        }
        for (const FileStorageItem& item : slice(ranges)) {
            if (times.count(item.time) == 0) {
                missing += file + " " + std::to_string(item.time) + " ";
                break;
            }
        }
    }
    return missing;
}

std::string findings_of(const std::string& store, const std::string& home)
{
    std::string text;
    for (const catalogue::StoreFinding& finding :
         catalogue::check_store(store, home + storage::MergeIndex::file_name, false).findings)
        text += catalogue::describe_finding(finding) + "\n";
    return text;
}

} // namespace

TEST(PowerCut, EveryCutLeavesFinishedPackagesWholeAndTheNextRunEndsAsWithoutIt)
{
    TempDir dir;
    const std::string root = std::filesystem::canonical(dir.folder()).string() + "/";
    write_package(root + "in-base/", base);
    for (const Package& package : arriving)
        write_package(root + "in-next/", package);
    const auto fresh = [&](const std::string& name) { return testsupport::fresh_folder(root, name); };
    ASSERT_EQ(testsupport::run_in_home(fresh("h-base/"), root + "in-base/", fresh("base/")).failed, 0);
    std::filesystem::copy(root + "base/", fresh("whole/"), std::filesystem::copy_options::recursive);
    const std::string whole_home = fresh("h-whole/");
    const testsupport::HomeRun whole = testsupport::run_in_home(whole_home, root + "in-next/", root + "whole/");
    ASSERT_EQ(whole.failed, 0) << ::testing::PrintToString(whole.journal);
    for (const Package& package : arriving)
        ASSERT_EQ(missing_records(root + "whole/", package), "") << package.name;
    const auto expected = testsupport::visible_files_of(root + "whole/");
    ASSERT_EQ(findings_of(root + "whole/", whole_home), "");

    bool after_last_call = false;
    for (std::uint64_t nth = 1; !after_last_call && nth < 2000; ++nth) {
        const std::string store = fresh("store/");
        std::filesystem::copy(root + "base/", store, std::filesystem::copy_options::recursive);
        const std::string home = fresh("home/");
        fault::arm({.calls = fault::write | fault::flush | fault::rename,
                    .nth = nth,
                    .error = EIO,
                    .folders = {store, home},
                    .power_cut = true});
        const testsupport::HomeRun cut = testsupport::run_in_home(home, root + "in-next/", store);
        after_last_call = !fault::met(); // the power went after the run's last call
        fault::restore_power();
        const std::string when = after_last_call ? "after the run" : "at call " + std::to_string(nth);

        for (const Package& package : arriving) {
            if (!failed(cut.journal, package.name)) {
                EXPECT_EQ(missing_records(store, package), "") << when << ": " << package.name << " was finished";
            }
        }
        const testsupport::HomeRun next = testsupport::run_in_home(home, root + "in-next/", store);
        EXPECT_EQ(next.failed, 0) << when << ": " << ::testing::PrintToString(next.journal);
        EXPECT_EQ(testsupport::visible_files_of(store), expected) << when << ": the store differs after the next run";
        EXPECT_EQ(findings_of(store, home), "") << when;
    }
    EXPECT_TRUE(after_last_call) << "the run was never let end";
}

// A merge into a classic well waits for the well file's locks: the record lock another
// machine's merge holds (two merges would append over each other), and the whole-file lock a
// reader on this machine holds (it would read records half written).
TEST(PowerCut, ClassicMergeWaitsForTheWellFilesLocks)
{
    struct LockCase {
        const char* name;
        std::function<bool(int fd)> take;
    };
    const LockCase cases[] = {
        {"another machine's merge", [](int fd) { return platform::hold_record_lock(fd) == 0; }},
        {"a reader here", [](int fd) { return platform::try_lock(fd, platform::LockKind::shared); }},
    };
    for (const LockCase& c : cases) {
        TempDir dir;
        dir.write("inpgti.nbl", std::string(testkit::as_chars(testkit::classic_param_list(params))));
        const std::string well = dir.write("1.tim", std::string(testkit::as_chars(classic({{0, 10}}))));
        const std::string source = dir.write("a.tim", std::string(testkit::as_chars(classic({{10, 20}}))));

        platform::OpenResult other = platform::open_regular_file(well, platform::OpenAccess::read_write_existing);
        ASSERT_TRUE(other.fd.valid());
        ASSERT_TRUE(c.take(other.fd.get())) << c.name;
        std::atomic<bool> merged{false};
        std::thread merge([&] {
            storage::PendingAppend pending = storage::append_classic(well, source);
            if (pending.file)
                pending.file->flush();
            merged = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(merged) << c.name << ": the merge went on while the well file was held";
        other.fd.reset();
        merge.join();
        EXPECT_TRUE(merged) << c.name;
        EXPECT_EQ(std::filesystem::file_size(well), 20u * 145) << c.name;
    }
}
