// The office of years: an input folder of tens of thousands of small packages in dated
// folders, and classic wells of tens of megabytes. Each figure against its floor, measured in
// the same run:
//   - a small package merged into a 46 MB classic well: the bytes the run reads (all of them,
//     its package and scratch files included) and its time against the same package into a
//     1 MB classic well;
//   - a run over 20,000 known packages against listing them with their sizes and times;
//   - a small package that brings nothing new against reading the package file and inflating
//     its member in memory;
//   - a small package that brings 1 KB of new records against that, an append of 1 KB and
//     its flush.
//
// Usage: years_bench [repetitions] [packages]

#include "Bench_support.h"
#include "Quiet_owner.h"

#include "catalogue/Filedata.h"
#include "extract/Extractthread.h"
#include "platform/File.h"
#include "testkit/Bytes.h"
#include "testkit/Classic_writer.h"
#include "testkit/Synthetic.h"
#include "testkit/Zreg_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using bench::QuietOwner;

constexpr std::uint32_t first_time = 1600000000;
constexpr std::uint32_t step = 5;

testkit::Bytes classic_records(std::uint32_t from, std::size_t count)
{
    std::vector<testkit::ClassicRecord> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        rows[i].time = from + static_cast<std::uint32_t>(i) * step;
        rows[i].depth_z = 1000.0f + static_cast<float>(i) * 0.01f;
        rows[i].depth_cur = rows[i].depth_z;
        for (std::size_t v = 0; v < rows[i].values.size(); ++v)
            rows[i].values[v] = static_cast<float>((i * 7 + v * 13) % 1000) / 10.0f;
    }
    return testkit::classic_file(rows);
}

testkit::ZregMember member(std::string name, testkit::Bytes content)
{
    testkit::ZregMember m;
    m.name = std::move(name);
    m.content = std::move(content);
    return m;
}

// A package of well `well` of area "A": 7 classic records (1 KB) from `from` on.
testkit::Bytes small_package(const std::string& well, std::uint32_t from)
{
    return testkit::zreg_package(1, {member("inpgti.ini", testkit::inpgti_ini(well, "A", lib::enc_1251)),
                                     member("well.tim", classic_records(from, 7))});
}

// A well of `count` classic records in the store, as a run left it.
void make_well(const std::string& store, const std::string& well, std::size_t count)
{
    const std::string folder = store + "A/" + well + "/";
    std::filesystem::create_directories(folder);
    testkit::write_file(folder + "well.tim", classic_records(first_time, count));
    testkit::write_file(folder + "inpgti.nbl", testkit::classic_param_list(testkit::synthetic_params(32)));
}


struct Run {
    double seconds = 0;
    std::uint64_t read = 0;
};

// One run over the input folder `in` (new packages only) of the home `home`.
Run run_over(const std::string& in, const std::string& store, const std::string& home, FilesDataStorage& cache)
{
    QuietOwner owner;
    Run run;
    const std::uint64_t before = testkit::bytes_read_so_far();
    run.seconds = bench::seconds_of([&] {
        TExtractThread extraction({.data_root = store, .from_path = in, .temp_dir = home + "temp.dir.tmp",
                                   .state_folder = home, .cache = &cache, .owner = &owner});
        extraction.Execute();
        if (extraction.failed_packages() != 0)
            std::fprintf(stderr, "a package failed\n");
    });
    run.read = testkit::bytes_read_so_far() - before;
    return run;
}

void put_package(const std::string& in, const testkit::Bytes& package)
{
    std::filesystem::remove_all(in);
    std::filesystem::create_directories(in);
    testkit::write_file(in + "p.zreg", package);
}

// Merges of small packages, each 1 KB newer than the last, into a well of `records`; the
// first merge (which makes the well's index entry) is not counted.
std::vector<Run> merges_into(const bench::ScratchDir& dir, const std::string& well, std::size_t records, int repetitions)
{
    const std::string store = dir.file("store-" + well) + "/";
    const std::string home = dir.file("home-" + well) + "/";
    const std::string in = dir.file("in-" + well) + "/";
    std::filesystem::create_directories(home);
    make_well(store, well, records);
    std::uint32_t next = first_time + static_cast<std::uint32_t>(records) * step;
    std::vector<Run> runs;
    for (int r = 0; r <= repetitions; ++r) {
        FilesDataStorage cache;
        put_package(in, small_package(well, next));
        next += 7 * step;
        const Run run = run_over(in, store, home, cache);
        if (r > 0)
            runs.push_back(run);
    }
    return runs;
}

double median_seconds(const std::vector<Run>& runs)
{
    std::vector<double> seconds;
    for (const Run& run : runs)
        seconds.push_back(run.seconds);
    return bench::median(seconds);
}

double median_read(const std::vector<Run>& runs)
{
    std::vector<double> read;
    for (const Run& run : runs)
        read.push_back(static_cast<double>(run.read));
    return bench::median(read);
}

// Listing the packages with their sizes and times: `find -printf '%s %T@ %p'` itself.
double listing_seconds(const std::string& in)
{
    const std::string command = "find '" + in + "' -type f -printf '%s %T@ %p\\n' > /dev/null";
    return bench::seconds_of([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "find failed\n");
    });
}

void bench_known_packages(const bench::ScratchDir& dir, int repetitions, int packages)
{
    const std::string in = dir.file("years") + "/";
    const testkit::Bytes package = small_package("9", first_time);
    FilesDataStorage cache;
    const int per_folder = 100;
    for (int i = 0; i < packages; ++i) {
        char folder[32];
        std::snprintf(folder, sizeof folder, "%04d-%02d-%02d/", 2020 + i / per_folder / 365, 1 + i / per_folder / 28 % 12,
                      1 + i / per_folder % 28);
        char name[32];
        std::snprintf(name, sizeof name, "p%05d.zreg", i);
        const std::string path = in + folder + name;
        std::filesystem::create_directories(in + folder);
        testkit::write_file(path, package);
        cache.store(path, static_cast<std::int32_t>(package.size()));
    }
    const std::string home = dir.file("home-years") + "/";
    std::filesystem::create_directories(home);
    std::vector<double> runs, listings;
    for (int r = 0; r < repetitions; ++r) {
        listings.push_back(listing_seconds(in));
        runs.push_back(run_over(in, dir.file("store-years") + "/", home, cache).seconds);
    }
    const double floor = bench::median(listings);
    std::printf("run over %d known packages: %.1f ms; `find -printf` listing them with sizes and times %.1f ms;"
                " ratio %.2f x (target <= 2 x)\n",
                packages, bench::median(runs) * 1000, floor * 1000, bench::median(runs) / floor);
}

// Reading the package file and inflating its member in memory: what no unpacking can spare.
double package_floor_seconds(const std::string& package_path, const testkit::Bytes& member_content)
{
    uLongf packed_size = compressBound(member_content.size());
    std::vector<unsigned char> packed(packed_size);
    compress(packed.data(), &packed_size, member_content.data(), member_content.size());
    std::vector<unsigned char> out(member_content.size());
    return bench::seconds_of([&] {
        std::ifstream file(package_path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        uLongf size = out.size();
        uncompress(out.data(), &size, packed.data(), packed_size);
    });
}

double append_and_flush_seconds(const std::string& path)
{
    const std::vector<char> block(7 * 145, 'x');
    return bench::seconds_of([&] {
        const platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        if (::write(fd.get(), block.data(), block.size()) != static_cast<ssize_t>(block.size()) || !platform::sync_data(fd.get()))
            std::perror(path.c_str());
    });
}

void bench_small_packages(const bench::ScratchDir& dir, int repetitions)
{
    const std::vector<Run> big = merges_into(dir, "big", 320000, repetitions);   // 46.4 MB
    const std::vector<Run> small = merges_into(dir, "small", 7000, repetitions); // 1.0 MB
    std::printf("a small package (1 KB of new records) into a 46 MB classic well: the run reads %.0f bytes in all"
                " (target: the well file <= 64 KB)\n",
                median_read(big));
    std::printf("  %.2f ms; into a 1 MB classic well %.2f ms; ratio %.2f x (target <= 1.2 x)\n",
                median_seconds(big) * 1000, median_seconds(small) * 1000, median_seconds(big) / median_seconds(small));

    // Packages one run takes in turn, as an office's folder of years holds them: the same
    // package again and again under new names (nothing new each time), and packages of 1 KB
    // of new records each. A figure is the run's time divided by its packages.
    constexpr int in_a_run = 200;
    const std::string store = dir.file("store-small") + "/";
    const std::string home = dir.file("home-small") + "/";
    const testkit::Bytes package = small_package("small", first_time);
    std::vector<double> again, growing, floor_read, floor_append;
    std::uint32_t next = first_time + 8000 * step;
    for (int r = 0; r < repetitions; ++r) {
        const std::string in = dir.file("in-again") + "/";
        const std::string in_new = dir.file("in-new") + "/";
        std::filesystem::remove_all(in);
        std::filesystem::remove_all(in_new);
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(in_new);
        for (int i = 0; i < in_a_run; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%04d.zreg", i);
            testkit::write_file(in + name, package);
            testkit::write_file(in_new + name, small_package("small", next));
            next += 7 * step;
        }
        FilesDataStorage cache;
        again.push_back(run_over(in, store, home, cache).seconds / in_a_run);
        growing.push_back(run_over(in_new, store, home, cache).seconds / in_a_run);
        floor_read.push_back(package_floor_seconds(in + "p0000.zreg", classic_records(first_time, 7)));
        floor_append.push_back(append_and_flush_seconds(dir.file("appended")));
    }
    const double floor = bench::median(floor_read);
    std::printf("a small package that brings nothing new, %d in a run: %.3f ms each; reading it and inflating its"
                " member %.3f ms; ratio %.1f x (target <= 3 x)\n",
                in_a_run, bench::median(again) * 1000, floor * 1000, bench::median(again) / floor);
    const double with_append = floor + bench::median(floor_append);
    std::printf("a small package that brings 1 KB of new records, %d in a run: %.3f ms each; the floor above, a 1 KB"
                " append and its flush %.3f ms; ratio %.2f x (target <= 1.5 x)\n",
                in_a_run, bench::median(growing) * 1000, with_append * 1000, bench::median(growing) / with_append);
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int packages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;
    bench::ScratchDir dir;
    bench_small_packages(dir, repetitions);
    bench_known_packages(dir, repetitions, packages);
    return 0;
}
