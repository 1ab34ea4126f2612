// A power cut tears an append: the file keeps its new length, but blocks of it never reached
// the disk and read back as zeros. The package was not counted and comes again: the next
// merge takes back every record the torn blocks held, the store check finds what is left
// and its repair removes it, and then every record is there once and the store checks clean.

#include "catalogue/Store_check.h"
#include "storage/Classic_merge.h"
#include "storage/Realtime_merge.h"
#include "storage/Realtimedatareader.h"

#include "lib/io/Binary_io.h"
#include "lib/io/File_replacement.h"
#include "lib/io/Locked_file.h"
#include "support/Expect.h"
#include "support/TempDir.h"
#include "testkit/Bytes.h"
#include "testkit/Classic_writer.h"
#include "testkit/Realtime_writer.h"
#include "testkit/Synthetic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using testsupport::TempDir;
using testsupport::times_of;

namespace {

constexpr std::size_t block = 4096; // a file system block: what a cut leaves unwritten

const auto params = testkit::synthetic_params(8);
const auto records = testkit::synthetic_records(800, 8, 11);

std::vector<FileStorageItem> first(std::size_t count)
{
    return {records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::string realtime(std::size_t count)
{
    return std::string(testkit::as_chars(testkit::realtime_file(params, first(count), {"Куст=3"})));
}

std::string classic(std::size_t count)
{
    std::vector<testkit::ClassicRecord> rows;
    for (const FileStorageItem& item : first(count))
        rows.push_back(testkit::classic_record_from(item));
    return std::string(testkit::as_chars(testkit::classic_file(rows)));
}

struct Form {
    const char* name;
    const char* file;
    std::string (*bytes)(std::size_t count);
};

const Form forms[] = {{"real-time", "1.realtim", realtime}, {"classic", "1.tim", classic}};

// The path of well 7's file of the form in the store, its folder made with the parameter
// list a classic file needs.
std::string well_file(const std::string& store, const Form& form)
{
    const std::string folder = store + "Южная/7/";
    std::filesystem::create_directories(folder);
    testkit::write_file(folder + "inpgti.nbl", testkit::classic_param_list(params));
    return folder + form.file;
}

// Merges the package into the well and flushes, as a run does.
void merge(const std::string& well, const std::string& source)
{
    if (well.ends_with(".tim")) {
        storage::PendingAppend pending = storage::append_classic(well, source);
        if (pending.file)
            pending.file->flush();
    }
    else {
        storage::merge_realtime(well, source);
    }
}

std::string findings(const std::string& store, bool repair)
{
    std::string text;
    for (const catalogue::StoreFinding& finding : catalogue::check_store(store, "", repair).findings)
        text += catalogue::describe_finding(finding) + "\n";
    return text;
}

} // namespace

TEST(TornAppend, TheRetriedPackageAndTheRepairLeaveEveryRecordOnce)
{
    for (const Form& form : forms) {
        TempDir dir;
        const std::string store = dir.folder() + "store/";
        const std::string well = well_file(store, form);
        const std::string package = dir.write(std::string("package-") + form.file, form.bytes(800));
        const std::string before = form.bytes(300);
        lib::io::replace_file_contents(well, before);
        merge(well, package);
        const std::string appended = lib::io::read_whole_file(well);
        FileStorage reference;
        reference.load(well);
        ASSERT_EQ(reference.records.size(), 800u) << form.name;

        int torn_blocks = 0;
        for (std::size_t at = (before.size() + block - 1) / block * block; at < appended.size(); at += block) {
            const std::string what = std::string(form.name) + ", block at " + std::to_string(at);
            std::string torn = appended;
            std::fill(torn.begin() + static_cast<std::ptrdiff_t>(at),
                      torn.begin() + static_cast<std::ptrdiff_t>(std::min(at + block, torn.size())), '\0');
            lib::io::replace_file_contents(well, torn);
            ++torn_blocks;

            merge(well, package); // the package was not counted: it comes again
            findings(store, true);
            EXPECT_EQ(findings(store, false), "") << what;
            FileStorage model;
            model.load(well);
            EXPECT_EQ(times_of(model), times_of(reference)) << what;
            EXPECT_TRUE(model.warnings.empty()) << what;
        }
        EXPECT_GT(torn_blocks, 3) << form.name;
    }
}

// The check reports blocks of zeros inside a well file, classic or real-time, as damage, and
// its repair takes them out, leaving the records around them.
TEST(TornAppend, ZeroBlocksInsideAWellFileAreFoundAndRepaired)
{
    for (const Form& form : forms) {
        TempDir dir;
        const std::string store = dir.folder() + "store/";
        const std::string well = well_file(store, form);
        std::string bytes = form.bytes(400);
        std::fill(bytes.begin() + 2 * block, bytes.begin() + 3 * block, '\0');
        lib::io::replace_file_contents(well, bytes);

        const std::string found = findings(store, false);
        EXPECT_NE(found.find("блоки нулевых байтов"), std::string::npos) << form.name << ": " << found;
        const std::string repaired = findings(store, true);
        EXPECT_NE(repaired.find("исправлено"), std::string::npos) << form.name << ": " << repaired;
        EXPECT_EQ(findings(store, false), "") << form.name;
        FileStorage model;
        model.load(well);
        EXPECT_GT(model.records.size(), 300u) << form.name;
        EXPECT_LT(model.records.size(), 400u) << form.name;
        EXPECT_TRUE(model.warnings.empty()) << form.name;
    }
}

// A merge appending to a well file (here, or on another machine sharing the store) holds it
// for writing a moment: the check waits for it instead of reporting a cut end.
TEST(StoreCheck, WaitsForAnAppendInProgress)
{
    TempDir dir;
    const std::string store = dir.folder() + "store/";
    std::filesystem::create_directories(store + "Южная/7/");
    const std::string well = store + "Южная/7/1.realtim";
    // What a merge of 200 records into a well of 100 leaves: the well's bytes, then the tail.
    const std::string scratch = dir.write("scratch.realtim", realtime(100));
    storage::merge_realtime(scratch, dir.write("arriving.realtim", realtime(200)));
    const std::string whole = lib::io::read_whole_file(scratch);
    lib::io::replace_file_contents(well, realtime(100));
    const std::size_t old_size = std::filesystem::file_size(well);

    // Another machine's merge: only its record lock reaches this one, not its local lock.
    auto appender = std::make_unique<lib::io::LockedFile>(well, false);
    // Half of the new sectors written: a reader now would see a cut sector.
    appender->append_at(old_size, whole.data() + old_size, (whole.size() - old_size) / 2 + 1);
    std::thread finish([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        appender->append_at(old_size, whole.data() + old_size, whole.size() - old_size);
        appender->flush();
        appender.reset();
    });
    const std::string found = findings(store, false);
    finish.join();
    EXPECT_EQ(found, "");
}
