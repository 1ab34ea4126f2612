// Records that arrive older than a well's newest one are kept: a package retried after a
// newer one, a package copied late, a day sent again. Each case merges packages into a well
// in a given order and expects every record once, in time order, whatever the order was.

#include "storage/Classic_merge.h"
#include "storage/Merge_index.h"
#include "storage/Realtime_merge.h"
#include "storage/Realtimedatareader.h"

#include "lib/io/Binary_io.h"
#include "support/Expect.h"
#include "support/Merge_fixtures.h"
#include "support/TempDir.h"
#include "testkit/Bytes.h"
#include "testkit/Classic_writer.h"
#include "testkit/Realtime_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>

using testkit::Bytes;
using testsupport::at;
using testsupport::plain;
using testsupport::TempDir;
using testsupport::times_of;
using testsupport::two;

namespace {

std::vector<std::uint32_t> span(std::uint32_t first, std::uint32_t last, std::uint32_t step = 1)
{
    std::vector<std::uint32_t> times;
    for (std::uint32_t t = first; t <= last; t += step)
        times.push_back(t);
    return times;
}

std::vector<std::uint32_t> joined(std::initializer_list<std::vector<std::uint32_t>> parts)
{
    std::vector<std::uint32_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct OrderCase {
    const char* name;
    std::vector<std::uint32_t> well;
    std::vector<std::vector<std::uint32_t>> arriving; // merged in this order
    std::vector<std::uint32_t> expected;
};

const std::vector<OrderCase> order_cases = {
    {"a package retried after a newer one", span(1, 10), {span(21, 30), span(11, 20)}, span(1, 30)},
    {"a late package interleaving the well's records", span(2, 40, 2), {span(1, 39, 2)}, span(1, 40)},
    {"a package the well has whole adds nothing", span(1, 10), {span(1, 10), span(3, 7)}, span(1, 10)},
    {"half there, half missing", joined({span(1, 10), span(21, 30)}), {span(5, 25)}, span(1, 30)},
    {"older than every record", span(100, 110), {span(1, 5)}, joined({span(1, 5), span(100, 110)})},
    {"older and newer in one package", span(10, 20), {joined({span(1, 5), span(30, 35)})},
     joined({span(1, 5), span(10, 20), span(30, 35)})},
    // A record one unit after the newest counts as the newest itself, as it always did.
    {"one unit after the newest is the newest", span(1, 10), {{11, 12}}, joined({span(1, 10), {12}})},
    {"three packages in reverse", span(61, 90), {span(31, 60), span(1, 30)}, span(1, 90)},
};

// The values of a record follow its time (the `at` fixture), so the records can be checked
// one by one: every expected time once, each with its own values.
void expect_records(const FileStorage& model, const std::vector<std::uint32_t>& expected, const std::string& what)
{
    ASSERT_EQ(times_of(model), expected) << what;
    for (const auto& record : model.records) {
        ASSERT_GE(record->values.size(), 2u) << what;
        EXPECT_EQ(record->values[0], static_cast<float>(record->time)) << what << ", record at " << record->time;
    }
}

std::string bytes_of(const std::string& path)
{
    return lib::io::read_whole_file(path);
}

} // namespace

TEST(MergeInTimeOrder, RealtimeWellKeepsEveryRecordWhateverTheOrder)
{
    for (const OrderCase& c : order_cases) {
        for (const bool indexed : {false, true}) {
            TempDir dir;
            const std::string well = dir.write("1.realtim", std::string(testkit::as_chars(plain(c.well))));
            storage::MergeIndex index;
            for (std::size_t i = 0; i < c.arriving.size(); ++i) {
                const std::string source
                    = dir.write("a" + std::to_string(i) + ".realtim", std::string(testkit::as_chars(plain(c.arriving[i]))));
                const std::string before = bytes_of(well);
                const bool changed = storage::merge_realtime(well, source, storage::MergeWrite::append,
                                                             indexed ? &index : nullptr);
                EXPECT_EQ(changed, bytes_of(well) != before) << c.name << ", package " << i;
            }
            FileStorage model;
            model.load(well);
            const std::string what = std::string(c.name) + (indexed ? ", indexed" : "");
            expect_records(model, c.expected, what);
            EXPECT_TRUE(model.warnings.empty()) << what;
            EXPECT_EQ(model.text_values.lines(), std::vector<std::string>{"Куст=1"}) << what;
            if (indexed)
                testsupport::expect_entry_tells_newest(*index.find(well), well, what);
        }
    }
}

TEST(MergeInTimeOrder, ClassicWellKeepsEveryRecordWhateverTheOrder)
{
    const auto classic = [](const std::vector<std::uint32_t>& times) {
        std::vector<testkit::ClassicRecord> rows;
        for (std::uint32_t t : times)
            rows.push_back(testkit::classic_record_from(at(t)));
        return std::string(testkit::as_chars(testkit::classic_file(rows)));
    };
    for (const OrderCase& c : order_cases) {
        TempDir dir;
        dir.write("inpgti.nbl", std::string(testkit::as_chars(testkit::classic_param_list(two))));
        const std::string well = dir.write("1.tim", classic(c.well));
        for (std::size_t i = 0; i < c.arriving.size(); ++i) {
            const std::string source = dir.write("a" + std::to_string(i) + ".tim", classic(c.arriving[i]));
            storage::PendingAppend pending = storage::append_classic(well, source);
            if (pending.file)
                pending.file->flush();
        }
        FileStorage model;
        model.load(well);
        expect_records(model, c.expected, c.name);
        EXPECT_EQ(std::filesystem::file_size(well), c.expected.size() * 145) << c.name;
    }
}

// In-place records keep their places: remarks and values-only records stay between the
// records they stood between, a later parameter sector still describes what follows it.
TEST(MergeInTimeOrder, RealtimeSectorsKeepTheirPlacesAmongTheRecords)
{
    TempDir dir;
    testkit::RealtimeFile file(2, lib::enc_utf8);
    file.format(2, lib::enc_utf8).params(two);
    for (std::uint32_t t = 1; t <= 10; ++t)
        file.record(at(t));
    file.remark({1, 2, 3, "после 10"});
    file.values_only(25, {25, 7});
    for (std::uint32_t t = 31; t <= 40; ++t)
        file.record(at(t));
    // A later layout: the columns swapped.
    file.params({two[1], two[0]});
    for (std::uint32_t t = 51; t <= 55; ++t)
        file.record(at(t, {1, static_cast<float>(t)}));
    file.text_area({"Куст=1"});
    const std::string well = dir.write("1.realtim", std::string(testkit::as_chars(file.bytes())));

    const std::string source = dir.write(
        "a.realtim", std::string(testkit::as_chars(plain(joined({span(11, 20), span(41, 45), span(58, 60)})))));
    ASSERT_TRUE(storage::merge_realtime(well, source));

    FileStorage model;
    model.load(well);
    EXPECT_TRUE(model.warnings.empty());
    const std::vector<std::uint32_t> expected = joined({span(1, 20), {25}, span(31, 45), span(51, 55), span(58, 60)});
    ASSERT_EQ(times_of(model), expected);
    for (const auto& record : model.records) {
        if (record->stamped == 0)
            EXPECT_EQ(record->values, (std::vector<float>{25, 7}));
        else
            EXPECT_EQ(record->values, (std::vector<float>{static_cast<float>(record->time), 1})) << record->time;
    }
    ASSERT_EQ(model.remarks.size(), 1u);
    EXPECT_EQ(model.remarks[0].text, "после 10");

    // The remark still follows the record at 20 (the run of 11 to 20 went in after 10, before
    // the remark), and the values-only record still precedes 31.
    FileStorage sectors;
    const std::string bytes = bytes_of(well);
    std::vector<storage::SectorSpan> spans;
    load_realtime_bytes(sectors, bytes.data(), bytes.size(), &spans);
    std::vector<std::pair<int, std::uint32_t>> order;
    for (const storage::SectorSpan& s : spans) {
        if (s.type == 1 || s.type == 4 || s.type == 5)
            order.emplace_back(s.type, s.time);
    }
    const auto position = [&](int type, std::uint32_t time) {
        return std::find(order.begin(), order.end(), std::make_pair(type, time)) - order.begin();
    };
    EXPECT_LT(position(1, 20), position(4, 0));
    EXPECT_LT(position(4, 0), position(5, 25));
    EXPECT_LT(position(5, 25), position(1, 31));
}

// A station that sends its newest records again: the merge index's last records answer
// which of them the well has, without a read of the whole well file. A lie in the entry
// shows that it was believed.
TEST(MergeInTimeOrder, AResendOfTheNewestRecordsIsAnsweredFromTheIndex)
{
    TempDir dir;
    const std::string well = dir.write("1.realtim", std::string(testkit::as_chars(plain(joined({span(1, 4), span(6, 10)})))));
    storage::MergeIndex index(dir.file(storage::MergeIndex::file_name));
    ASSERT_FALSE(storage::merge_realtime(well, dir.write("none.realtim", std::string(testkit::as_chars(plain({})))),
                                         storage::MergeWrite::append, &index));
    const storage::WellFileSummary* entry = index.find(well);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->recent.times(), joined({span(1, 4), span(6, 10)}));
    EXPECT_EQ(entry->recent.older_largest(), 0u);

    // The entry survives the index file, its times and kinds as they were.
    index.save();
    storage::WellFileSummary lie = *storage::MergeIndex(dir.file(storage::MergeIndex::file_name)).find(well);
    EXPECT_EQ(lie.recent, entry->recent);
    storage::RecentRecords claimed;
    for (const std::uint32_t t : {5u, 8u, 9u, 10u})
        claimed.take(true, t);
    lie.recent = claimed; // says 5 is there, and nothing of the older ones
    index.put(well, lie);
    ASSERT_FALSE(storage::merge_realtime(well, dir.write("resend.realtim", std::string(testkit::as_chars(plain({5, 9, 10})))),
                                         storage::MergeWrite::append, &index));
    FileStorage model;
    model.load(well);
    EXPECT_EQ(times_of(model), joined({span(1, 4), span(6, 10)})) << "the entry's last records were not believed";

    // Past the window the file is read whole, and the record it lacks goes in.
    ASSERT_TRUE(storage::merge_realtime(well, dir.write("late.realtim", std::string(testkit::as_chars(plain({5})))),
                                        storage::MergeWrite::append, nullptr));
    FileStorage after;
    after.load(well);
    EXPECT_EQ(times_of(after), span(1, 10));
}

TEST(MergeInTimeOrder, RecentRecordsKeepTheLastOnesAndTheLargestBefore)
{
    storage::RecentRecords recent;
    const std::uint32_t count = 3 * storage::RecentRecords::kept;
    for (std::uint32_t i = 0; i < count; ++i)
        recent.take(i % 3 != 0, 1000 + (i % 2 == 0 ? i : i + 7)); // not in order, both kinds
    EXPECT_GE(recent.times().size(), storage::RecentRecords::kept);
    const std::uint32_t first_kept = count - static_cast<std::uint32_t>(recent.times().size());
    EXPECT_TRUE(recent.has((count - 1) % 3 != 0, 1000 + count - 1 + 7));
    EXPECT_GE(recent.older_largest(), 1000 + first_kept - 1);
    EXPECT_FALSE(recent.covers(1000 + first_kept - 2));
}

namespace {

std::string classic_of(const std::vector<std::uint32_t>& times)
{
    std::vector<testkit::ClassicRecord> rows;
    for (std::uint32_t t : times)
        rows.push_back(testkit::classic_record_from(at(t)));
    return std::string(testkit::as_chars(testkit::classic_file(rows)));
}

// A merge as a run makes it: flushed, and the index told what the file's entry now is.
void merge_classic(const std::string& well, const std::string& source, storage::MergeIndex* index)
{
    storage::PendingAppend pending = storage::append_classic(well, source, index);
    if (pending.file)
        pending.file->flush();
    if (index && (pending.grown || pending.unchanged))
        index->put(well, pending.grown ? *pending.grown : *pending.unchanged);
}

} // namespace

// A classic well known to the merge index is not read for a merge; grown by another home
// since, only what that home appended is read; either way the entry tells what a whole read
// of the file tells.
TEST(ClassicMergeIndex, AnEntryIsBelievedAndGoesOnAfterAnotherHomesAppend)
{
    TempDir dir;
    dir.write("inpgti.nbl", std::string(testkit::as_chars(testkit::classic_param_list(two))));
    const std::string well = dir.write("1.tim", classic_of(span(1, 10)));
    storage::MergeIndex index;
    merge_classic(well, dir.write("none.tim", ""), &index);
    ASSERT_NE(index.find(well), nullptr);
    EXPECT_EQ(index.find(well)->largest_time, 10u);
    EXPECT_EQ(index.find(well)->whole_length, 10u * 145);

    // A lie in the entry shows it was believed: 21 is a unit after its newest.
    storage::WellFileSummary lie = *index.find(well);
    lie.largest_time = 20;
    storage::MergeIndex lying;
    lying.put(well, lie);
    merge_classic(well, dir.write("21.tim", classic_of({21})), &lying);
    EXPECT_EQ(std::filesystem::file_size(well), 10u * 145) << "the entry was not believed";

    // Another home appends; this home's entry is stale, and goes on from the appended part.
    merge_classic(well, dir.write("theirs.tim", classic_of(span(12, 20))), nullptr);
    merge_classic(well, dir.write("ours.tim", classic_of(joined({span(18, 20), span(25, 30)}))), &index);
    FileStorage model;
    model.load(well);
    EXPECT_EQ(times_of(model), joined({span(1, 10), span(12, 20), span(25, 30)}));
    ASSERT_NE(index.find(well), nullptr);
    testsupport::expect_entry_tells_newest(*index.find(well), well, "classic, grown by another home");
    EXPECT_EQ(index.find(well)->whole_length, std::filesystem::file_size(well));
    EXPECT_EQ(index.find(well)->stamp, storage::stamp_of(well).value());

    // The largest time is that of every record, not the last one's: a record out of order at
    // the end does not lower it.
    const std::string shuffled = dir.write("2.tim", classic_of({1, 50, 7}));
    storage::MergeIndex fresh;
    merge_classic(shuffled, dir.write("older.tim", classic_of({40, 51, 52})), &fresh);
    FileStorage after;
    after.load(shuffled);
    EXPECT_EQ(times_of(after), (std::vector<std::uint32_t>{1, 40, 50, 7, 52}));
    EXPECT_EQ(fresh.find(shuffled)->largest_time, 52u);
}


// A classic well in time order, known to the index: a package of old records it has (a day
// sent again) is answered by halving the file, not by reading it whole; one it lacks still
// goes in its place.
TEST(ClassicMergeIndex, OldRecordsOfAWellInTimeOrderAreFoundByHalvingIt)
{
    TempDir dir;
    dir.write("inpgti.nbl", std::string(testkit::as_chars(testkit::classic_param_list(two))));
    const std::string well = dir.write("1.tim", classic_of(span(10, 70000, 10))); // 1 MB
    storage::MergeIndex index;
    merge_classic(well, dir.write("none.tim", ""), &index);
    ASSERT_TRUE(index.find(well)->in_time_order);

    const std::string again = dir.write("again.tim", classic_of({100, 110, 120, 30000, 69990}));
    const std::uint64_t before = testkit::bytes_read_so_far();
    merge_classic(well, again, &index);
    EXPECT_LT(testkit::bytes_read_so_far() - before, 64u * 1024) << "the well file was read whole";
    EXPECT_EQ(std::filesystem::file_size(well), 7000u * 145);

    merge_classic(well, dir.write("late.tim", classic_of({100, 105})), &index);
    FileStorage model;
    model.load(well);
    ASSERT_EQ(model.records.size(), 7001u);
    EXPECT_EQ(model.records[10]->time, 105u);
    EXPECT_TRUE(index.find(well)->in_time_order);

    // Out of order, the file is read whole and the answer is the same.
    const std::string shuffled = dir.write("2.tim", classic_of({30, 10, 20}));
    storage::MergeIndex other;
    merge_classic(shuffled, dir.write("none2.tim", ""), &other);
    EXPECT_FALSE(other.find(shuffled)->in_time_order);
    merge_classic(shuffled, dir.write("old.tim", classic_of({10, 15})), &other);
    FileStorage after;
    after.load(shuffled);
    EXPECT_EQ(times_of(after), (std::vector<std::uint32_t>{15, 30, 10, 20})); // before the first later record
}
