#pragma once
// A run of a home over an input folder into a store, as dravinex-cli extract makes it (the
// home's cache loaded before and saved after), and the store's files as the user sees them:
// what the tests of faults and power cuts compare.

#include "catalogue/Filedata.h"
#include "extract/Extractthread.h"
#include "support/Extract_fixtures.h"
#include "support/TempDir.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct HomeRun {
    int failed = 0;
    std::vector<std::string> journal;
};

inline HomeRun run_in_home(const std::string& home, const std::string& in, const std::string& store)
{
    FilesDataStorage cache;
    cache.load(home + "TemporaryFileData.bin");
    RecordingOwner owner;
    TExtractThread run({.data_root = store, .from_path = in, .temp_dir = home + "temp.dir.tmp", .state_folder = home,
                        .cache = &cache, .owner = &owner});
    run.Execute();
    try {
        cache.save(home + "TemporaryFileData.bin");
    }
    catch (const std::exception&) {
        // the run's own failures say what went wrong; a cache not saved only repeats packages
    }
    return {run.failed_packages(), run.journal()};
}

// `root` + `name` made anew and empty; its path.
inline std::string fresh_folder(const std::string& root, const std::string& name)
{
    std::filesystem::remove_all(root + name);
    std::filesystem::create_directories(root + name);
    return root + name;
}

// Every visible file below the folder, by its path there, with its bytes.
inline std::map<std::string, std::string> visible_files_of(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !name.starts_with("."))
            files[std::filesystem::relative(entry.path(), folder).string()] = read_file(entry.path().string());
    }
    return files;
}

} // namespace testsupport
