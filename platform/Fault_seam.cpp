#include "platform/Fault_seam.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fault {

namespace {

std::atomic<bool> armed{false};
std::mutex guard;
Plan plan;
std::uint64_t seen = 0;
bool reached = false;

// The power cut: whether it happened, and what the disk holds of what changed since.
bool cut = false;
using FileKey = std::pair<std::uint64_t, std::uint64_t>; // device, inode
std::map<FileKey, std::string> unflushed;                 // a changed file's contents at its last flush

struct NameChange {
    enum Kind { file, folder, rename } kind;
    std::string path; // the name made, or the name renamed to
    std::string from; // rename: the old name
    bool replaced = false;
    std::string replaced_contents; // rename: what the disk holds of the file it replaced
};
std::vector<NameChange> unflushed_names; // oldest first

bool in_scope(const std::string& path)
{
    if (plan.folders.empty())
        return true;
    for (const std::string& folder : plan.folders) {
        if (path.compare(0, folder.size(), folder) == 0)
            return true;
    }
    return false;
}

std::string path_of(int fd)
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), buffer, sizeof buffer);
    return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
}

std::string without_slash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string folder_of(const std::string& path)
{
    const auto slash = without_slash(path).rfind('/');
    return slash == std::string::npos ? std::string(".") : without_slash(path.substr(0, slash + 1));
}

int count(Call call, const std::string& path)
{
    const std::lock_guard lock(guard);
    if (!in_scope(path))
        return 0;
    if (cut)
        return plan.error; // the machine is off
    if ((plan.calls & call) == 0)
        return 0;
    if (++seen != plan.nth)
        return 0;
    reached = true;
    cut = plan.power_cut;
    return plan.error;
}

bool tracking()
{
    return plan.power_cut && !cut;
}

std::string contents_of(int fd)
{
    std::string contents;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got <= 0)
            return contents;
        contents.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

std::string contents_of(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string contents = contents_of(fd);
    ::close(fd);
    return contents;
}

void put_contents(const std::string& path, const std::string& contents, int flags)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const int cut_rc = ::ftruncate(fd, 0);
    for (std::size_t done = 0; done < contents.size();) {
        const ssize_t put = ::pwrite(fd, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
        if (put <= 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    ::close(fd);
}

std::optional<FileKey> key_of(const struct stat& st)
{
    return FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileKey> key_of(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? key_of(st) : std::nullopt;
}

// Newest first, the names made or changed since their folders' last flush are undone.
void undo_names()
{
    std::error_code ignored;
    for (auto change = unflushed_names.rbegin(); change != unflushed_names.rend(); ++change) {
        switch (change->kind) {
        case NameChange::file:
            ::unlink(change->path.c_str());
            break;
        case NameChange::folder:
            std::filesystem::remove_all(change->path, ignored);
            break;
        case NameChange::rename:
            if (::rename(change->path.c_str(), change->from.c_str()) != 0)
                ::unlink(change->path.c_str());
            if (change->replaced)
                put_contents(change->path, change->replaced_contents, O_CREAT | O_EXCL);
            break;
        }
    }
}

// Every file below the folders that changed since its last flush gets back what it held then.
void undo_unflushed_data()
{
    std::error_code error;
    for (const std::string& folder : plan.folders) {
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            const auto kept = unflushed.find(*key_of(st));
            if (kept != unflushed.end())
                put_contents(it->path().string(), kept->second, 0);
        }
    }
}

} // namespace

void arm(Plan new_plan)
{
    const std::lock_guard lock(guard);
    plan = std::move(new_plan);
    seen = 0;
    reached = false;
    cut = false;
    unflushed.clear();
    unflushed_names.clear();
    armed.store(true, std::memory_order_release);
}

void disarm()
{
    const std::lock_guard lock(guard);
    armed.store(false, std::memory_order_release);
}

bool met()
{
    const std::lock_guard lock(guard);
    return reached;
}

std::uint64_t counted()
{
    const std::lock_guard lock(guard);
    return seen;
}

void restore_power()
{
    const std::lock_guard lock(guard);
    armed.store(false, std::memory_order_release);
    if (plan.power_cut) {
        undo_names();
        undo_unflushed_data();
    }
    cut = false;
    unflushed.clear();
    unflushed_names.clear();
}

bool power_off()
{
    const std::lock_guard lock(guard);
    return cut;
}

int injected(Call call, int fd)
{
    if (!armed.load(std::memory_order_acquire))
        return 0;
    return count(call, path_of(fd));
}

int injected(Call call, const std::string& path)
{
    if (!armed.load(std::memory_order_acquire))
        return 0;
    return count(call, path);
}

int unpowered(int fd)
{
    if (!armed.load(std::memory_order_acquire))
        return 0;
    {
        const std::lock_guard lock(guard);
        if (!cut)
            return 0;
    }
    return unpowered(path_of(fd));
}

int unpowered(const std::string& path)
{
    if (!armed.load(std::memory_order_acquire))
        return 0;
    const std::lock_guard lock(guard);
    return cut && in_scope(path) ? plan.error : 0;
}

void before_change(int fd)
{
    if (!armed.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(guard);
    if (!tracking() || !in_scope(path_of(fd)))
        return;
    const std::optional<FileKey> key = key_of(fd);
    if (key && unflushed.count(*key) == 0)
        unflushed.emplace(*key, contents_of(fd));
}

namespace {

void data_flushed(int fd)
{
    if (!armed.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(guard);
    if (const std::optional<FileKey> key = key_of(fd))
        unflushed.erase(*key);
}

void folder_flushed(const std::string& folder)
{
    if (!armed.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(guard);
    const std::string flushed = without_slash(folder);
    std::erase_if(unflushed_names, [&](const NameChange& change) { return folder_of(change.path) == flushed; });
}

} // namespace

int fdatasync(int fd)
{
    const int rc = ::fdatasync(fd);
    if (rc == 0)
        data_flushed(fd);
    return rc;
}

int fsync_folder(int fd, const std::string& folder)
{
    const int rc = ::fsync(fd);
    if (rc == 0)
        folder_flushed(folder);
    return rc;
}

void before_create(const std::string& path, bool folder)
{
    if (!armed.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(guard);
    struct stat st {};
    if (!tracking() || !in_scope(path) || ::lstat(path.c_str(), &st) == 0)
        return;
    unflushed_names.push_back({folder ? NameChange::folder : NameChange::file, without_slash(path), {}, false, {}});
}

void created(const std::string& path)
{
    if (!armed.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(guard);
    if (tracking() && in_scope(path))
        unflushed_names.push_back({NameChange::file, path, {}, false, {}});
}

void before_rename(const std::string& from, const std::string& to)
{
    if (!armed.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(guard);
    if (!tracking() || !in_scope(to))
        return;
    NameChange change{NameChange::rename, to, from, false, {}};
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        change.replaced = true;
        const auto kept = unflushed.find(*key_of(st));
        if (kept != unflushed.end()) {
            change.replaced_contents = std::move(kept->second);
            unflushed.erase(kept);
        }
        else {
            change.replaced_contents = contents_of(to);
        }
    }
    unflushed_names.push_back(std::move(change));
}

} // namespace platform::fault
