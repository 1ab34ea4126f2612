// The outbox and its position: which rows of each data file went out, by their times.

#include "storage/Export_outbox.h"

#include "lib/Float_text.h"
#include "lib/Mytime.h"
#include "lib/Sys_utils.h"
#include "lib/io/Binary_io.h"
#include "lib/io/Field_record.h"
#include "lib/io/File_replacement.h"
#include "platform/File.h"
#include "platform/Folder_watch.h"
#include "storage/Data_file.h"
#include "storage/Realtimedatareader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace data_export {

namespace {

constexpr std::string_view magic = "DVXOUTB1";
constexpr std::string_view part_suffix = ".part";
constexpr std::size_t name_part_bytes = 60; // each of area, well and file in an outbox name

struct FilePosition {
    platform::FileStamp stamp;
    // The sorted times of the rows sent, as steps from the time before: each step a varint
    // of step * 2, plus 1 when a varint count of its repeats follows. A file written at a
    // steady step takes a few bytes, an irregular one about a byte a row.
    std::string sent;
};

// Rows on their way out: recorded before the outbox file is written, settled afterwards.
struct Intent {
    std::string data_file;
    std::string temporary;
    platform::FileStamp stamp;
    std::vector<std::uint32_t> times;
};

struct Position {
    std::uint64_t next_number = 1;
    std::map<std::string, FilePosition> files;
    std::optional<Intent> intent;
};

void put_varint(std::string& out, std::uint64_t value)
{
    for (; value >= 0x80; value >>= 7)
        out += static_cast<char>((value & 0x7f) | 0x80);
    out += static_cast<char>(value);
}

std::uint64_t get_varint(std::string_view bytes, std::size_t& at)
{
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= bytes.size())
            throw lib::io::DamagedFields();
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
    throw lib::io::DamagedFields();
}

std::string encode(const std::vector<std::uint32_t>& times)
{
    std::string out;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < times.size();) {
        const std::uint32_t step = times[i] - previous;
        std::size_t repeats = 1;
        while (i + repeats < times.size() && times[i + repeats] - times[i + repeats - 1] == step)
            ++repeats;
        put_varint(out, std::uint64_t{step} * 2 + (repeats > 1 ? 1 : 0));
        if (repeats > 1)
            put_varint(out, repeats);
        previous = times[i + repeats - 1];
        i += repeats;
    }
    return out;
}

std::vector<std::uint32_t> decode(std::string_view bytes)
{
    std::vector<std::uint32_t> times;
    std::uint64_t previous = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::uint64_t token = get_varint(bytes, at);
        const std::uint64_t step = token / 2;
        const std::uint64_t repeats = (token & 1) ? get_varint(bytes, at) : 1;
        // Times never pass the 32-bit count: a token that says otherwise is damage.
        if (repeats == 0 || step > 0xFFFFFFFFu || (step == 0 && repeats > 0xFFFFFFFFu) ||
            (step > 0 && (0xFFFFFFFFu - previous) / step < repeats))
            throw lib::io::DamagedFields();
        for (std::uint64_t r = 0; r < repeats; ++r) {
            previous += step;
            times.push_back(static_cast<std::uint32_t>(previous));
        }
    }
    return times;
}

std::vector<std::uint32_t> merged(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    std::vector<std::uint32_t> result;
    result.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
    return result;
}

void put_stamp(lib::io::FieldWriter& out, const platform::FileStamp& stamp)
{
    out.put(stamp.size);
    out.put(stamp.changed_ns);
}

platform::FileStamp get_stamp(lib::io::FieldReader& in)
{
    platform::FileStamp stamp;
    stamp.size = in.get<std::uint64_t>();
    stamp.changed_ns = in.get<std::int64_t>();
    return stamp;
}

Position load_position(const std::string& path)
{
    Position position;
    if (platform::path_kind(path) == platform::PathKind::missing)
        return position;
    const std::string bytes = lib::io::read_whole_file(path);
    try {
        if (bytes.size() < magic.size() + sizeof(std::uint64_t) ||
            std::string_view(bytes).substr(0, magic.size()) != magic)
            throw lib::io::DamagedFields();
        const std::string_view body(bytes.data(), bytes.size() - sizeof(std::uint64_t));
        lib::io::FieldReader tail(std::string_view(bytes).substr(body.size()));
        if (tail.get<std::uint64_t>() != lib::io::field_checksum(body))
            throw lib::io::DamagedFields();
        lib::io::FieldReader in(body.substr(magic.size()));
        position.next_number = in.get<std::uint64_t>();
        for (std::size_t files = in.count(4 + 16 + 4); files > 0; --files) {
            std::string name = in.text();
            FilePosition& file = position.files[name];
            file.stamp = get_stamp(in);
            file.sent = in.text();
        }
        if (in.get<std::uint8_t>() != 0) {
            Intent intent;
            intent.data_file = in.text();
            intent.temporary = in.text();
            intent.stamp = get_stamp(in);
            for (std::size_t n = in.count(4); n > 0; --n)
                intent.times.push_back(in.get<std::uint32_t>());
            position.intent = std::move(intent);
        }
        if (!in.at_end())
            throw lib::io::DamagedFields();
    }
    catch (const lib::io::DamagedFields&) {
        // Sending everything again, or nothing, would both be wrong: the user decides.
        throw lib::io::FileError(outbox_text::damaged_position, path, 0);
    }
    return position;
}

void save_position(const std::string& path, const Position& position)
{
    lib::io::FieldWriter out;
    out.out = magic;
    out.put(position.next_number);
    out.put(static_cast<std::uint32_t>(position.files.size()));
    for (const auto& [name, file] : position.files) {
        out.put(name);
        put_stamp(out, file.stamp);
        out.put(file.sent);
    }
    out.put(static_cast<std::uint8_t>(position.intent ? 1 : 0));
    if (position.intent) {
        out.put(position.intent->data_file);
        out.put(position.intent->temporary);
        put_stamp(out, position.intent->stamp);
        out.put(static_cast<std::uint32_t>(position.intent->times.size()));
        for (const std::uint32_t time : position.intent->times)
            out.put(time);
    }
    out.put(lib::io::field_checksum(out.out));
    lib::io::replace_file_contents(path, out.out);
}

// The rows of the intent count as sent.
void apply_intent(Position& position)
{
    Intent& intent = *position.intent;
    FilePosition& file = position.files[intent.data_file];
    std::sort(intent.times.begin(), intent.times.end());
    file.sent = encode(merged(decode(file.sent), intent.times));
    file.stamp = intent.stamp;
    ++position.next_number;
    position.intent.reset();
}

// A send that a killed process left unfinished: its temporary file is removed only by the
// rename that gives the outbox file its name, so while it is there the rows did not go out.
void settle(Position& position, const std::string& path)
{
    if (!position.intent)
        return;
    if (platform::path_kind(position.intent->temporary) == platform::PathKind::missing) {
        apply_intent(position);
    }
    else {
        std::error_code ignored;
        std::filesystem::remove(position.intent->temporary, ignored);
        position.intent.reset();
    }
    save_position(path, position);
}

// The rows of the model whose times are not among those sent (a time sent n times covers
// n rows of that time), in file order.
std::vector<const FileStorageItem*> unsent_rows(const FileStorage& model, const std::vector<std::uint32_t>& sent)
{
    std::vector<std::pair<std::uint32_t, std::size_t>> order;
    order.reserve(model.records.size());
    for (std::size_t i = 0; i < model.records.size(); ++i)
        if (model.records[i])
            order.emplace_back(model.records[i]->time, i);
    std::sort(order.begin(), order.end());
    std::vector<bool> fresh(model.records.size(), false);
    std::size_t s = 0;
    for (const auto& [time, index] : order) {
        while (s < sent.size() && sent[s] < time)
            ++s;
        if (s < sent.size() && sent[s] == time)
            ++s;
        else
            fresh[index] = true;
    }
    std::vector<const FileStorageItem*> rows;
    for (std::size_t i = 0; i < model.records.size(); ++i)
        if (fresh[i])
            rows.push_back(model.records[i].get());
    return rows;
}

std::string compact_time(std::uint32_t time)
{
    const lib::TimeFields f = lib::split_seconds(time);
    char text[24];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    return text;
}

std::string depth_text(float depth)
{
    if (!std::isfinite(depth))
        return "-";
    char buffer[lib::float_text_capacity];
    return std::string(buffer, lib::write_float(buffer, depth)) + "m";
}

// A piece of a file name: no folder separators, control characters or blanks, at most
// `bytes` bytes cut at a character's start.
std::string name_part(std::string_view text, std::size_t bytes)
{
    std::string part;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        part += (c == '/' || c == '\\' || byte < 0x20 || c == 0x7f || c == ' ') ? '-' : c;
    }
    if (part.size() > bytes) {
        std::size_t cut = bytes;
        while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xc0) == 0x80)
            --cut;
        part.resize(cut);
    }
    return part.empty() ? std::string("-") : part;
}

std::string extension_of(Format format)
{
    switch (format) {
    case Format::csv: return ".csv";
    case Format::las: return ".las";
    case Format::witsml: return ".xml";
    }
    return ".txt";
}

void check(bool done, const std::string& path, int error)
{
    if (!done)
        throw lib::io::FileError(lib::io::text::cannot_write, path, error);
}

// Writes a file through the sink-producing function to an open temporary file, flushed.
void write_flushed(const std::string& temporary, const std::function<void(const Sink&)>& produce)
{
    lib::io::OSFile file;
    file.open(temporary, lib::io::open_write, false);
    produce([&file](std::string_view piece) { file.write(piece.data(), piece.size()); });
    check(platform::sync_data(file.handle()), temporary, EIO);
    const int closed = platform::check_close(file.handle());
    check(closed == 0, temporary, closed);
    file.close();
}

// One data file's unsent rows and what it takes to write them.
struct Batch {
    std::string data_file;
    std::string key; // its name in the position
    platform::FileStamp stamp;
    FileStorage model;
    std::vector<const FileStorageItem*> rows;
    std::vector<std::uint32_t> times;
};

// The rows of `data_file` that are not sent yet; none when the file is as the position saw
// it last. `position` learns the stamp of a file read without new rows.
std::unique_ptr<Batch> unsent(Position& position, const std::string& data_file, bool& changed)
{
    const std::optional<platform::FileStamp> stamp = platform::file_stamp(data_file);
    if (!stamp)
        return nullptr;
    // One name for the file however it was reached: through the store's root or a link.
    std::error_code error;
    std::string key = std::filesystem::weakly_canonical(data_file, error).string();
    if (error || key.empty())
        key = data_file;
    const auto known = position.files.find(key);
    if (known != position.files.end() && known->second.stamp == *stamp)
        return nullptr;
    auto batch = std::make_unique<Batch>();
    batch->data_file = data_file;
    batch->key = key;
    batch->stamp = *stamp;
    data_file::load(batch->model, data_file);
    batch->rows = unsent_rows(batch->model, known == position.files.end() ? std::vector<std::uint32_t>()
                                                                          : decode(known->second.sent));
    if (batch->rows.empty()) {
        position.files[key].stamp = *stamp;
        changed = true;
        return nullptr;
    }
    for (const FileStorageItem* row : batch->rows)
        batch->times.push_back(row->time);
    return batch;
}

// The options of an export that takes only the batch's rows.
Options only_rows(Options options, const Batch& batch)
{
    std::vector<const FileStorageItem*> rows = batch.rows;
    std::sort(rows.begin(), rows.end());
    options.range.keep = [rows = std::move(rows)](const FileStorageItem& record) {
        return std::binary_search(rows.begin(), rows.end(), &record);
    };
    return options;
}

// Writes `target` whole with the batch's rows and counts them as sent, in the steps the
// header describes.
void send_to_file(Position& position, const std::string& position_file, const Batch& batch, const Options& options,
                  const std::string& target)
{
    const std::string folder = lib::folder_of(target);
    const std::string temporary = folder + "." + lib::name_of(target) + std::string(part_suffix);
    {
        lib::io::OSFile file;
        file.open(temporary, lib::io::open_write, false);
    }
    const int made = platform::sync_folder(folder);
    check(made == 0, temporary, made);
    position.intent = Intent{batch.key, temporary, batch.stamp, batch.times};
    save_position(position_file, position);
    bool renamed = false;
    try {
        write_flushed(temporary, [&](const Sink& sink) { write(batch.model, only_rows(options, batch), sink); });
        std::error_code error;
        std::filesystem::rename(temporary, target, error);
        check(!error, target, error.value());
        renamed = true;
        const int synced = platform::sync_folder(folder);
        check(synced == 0, target, synced);
        apply_intent(position);
        save_position(position_file, position);
    }
    catch (...) {
        // Before the rename nothing went out: the intent is taken back, and the temporary
        // file goes only once that is on disk, since its presence is what says "not sent".
        if (!renamed) {
            try {
                position.intent.reset();
                save_position(position_file, position);
                std::error_code ignored;
                std::filesystem::remove(temporary, ignored);
            }
            catch (const std::exception&) {
            }
        }
        throw;
    }
}

Options outbox_options(const OutboxSettings& settings, const std::string& data_file)
{
    Options options = options_for(data_file, settings.format);
    options.zone = settings.zone;
    return options;
}

std::pair<std::string, std::string> index_bounds(const Batch& batch, const Options& options)
{
    if (options.index == data_file::IndexKind::depth)
        return {depth_text(batch.rows.front()->depth_z), depth_text(batch.rows.back()->depth_z)};
    const auto [low, high] = std::minmax_element(batch.times.begin(), batch.times.end());
    return {compact_time(*low), compact_time(*high)};
}

std::optional<SentFile> send_batch(const OutboxSettings& settings, Position& position, Batch& batch)
{
    // A folder removed while the watch runs is made again; one that cannot be made fails below.
    std::error_code ignored;
    std::filesystem::create_directories(settings.folder, ignored);
    const Options options = outbox_options(settings, batch.data_file);
    const auto [first, last] = index_bounds(batch, options);
    const std::string target = settings.folder + Outbox::file_name(position.next_number, options, first, last);
    send_to_file(position, settings.position_file, batch, options, target);
    return SentFile{batch.data_file, target, batch.rows.size()};
}

// A temporary file of a process killed before it recorded its intent held no rows that went
// out; only the one the intent names may still decide what did.
void sweep_parts(const std::string& folder, const Position& position)
{
    for (const platform::DirEntry& entry : platform::list_directory(folder)) {
        if (!entry.name.starts_with(".") || !entry.name.ends_with(part_suffix))
            continue;
        if (position.intent && position.intent->temporary == folder + entry.name)
            continue;
        std::error_code ignored;
        std::filesystem::remove(folder + entry.name, ignored);
    }
}

// Loads the position and settles what a killed process left, then lets `work` change it;
// saves it when `work` says it changed only what a save must keep.
template <class Work>
auto with_position(const std::string& position_file, Work work)
{
    Position position = load_position(position_file);
    settle(position, position_file);
    bool changed = false;
    auto result = work(position, changed);
    if (changed)
        save_position(position_file, position);
    return result;
}

} // namespace

std::vector<std::string> well_data_files(const std::string& folder)
{
    std::vector<std::string> names;
    for (const platform::DirEntry& entry : platform::list_directory(folder)) {
        if (entry.name.empty() || entry.name.front() == '.' || (entry.attributes & platform::attr_directory))
            continue;
        if (data_file::readable(folder + entry.name))
            names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Outbox::file_name(std::uint64_t number, const Options& options, const std::string& first_index,
                              const std::string& last_index)
{
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%012llu", static_cast<unsigned long long>(number));
    return std::string(prefix) + "_" + name_part(options.area, name_part_bytes) + "_" +
           name_part(options.well, name_part_bytes) + "_" + name_part(options.file_name, name_part_bytes) + "_" +
           name_part(first_index, 32) + "_" + name_part(last_index, 32) + extension_of(options.format);
}

std::vector<SentFile> Outbox::send_well(const std::string& well_folder, std::vector<std::string>* unread)
{
    return with_position(settings_.position_file, [&](Position& position, bool& changed) {
        sweep_parts(settings_.folder, position);
        std::vector<SentFile> sent;
        for (const std::string& name : well_data_files(well_folder)) {
            std::unique_ptr<Batch> batch;
            try {
                batch = unsent(position, well_folder + name, changed);
            }
            catch (const std::exception& error) {
                // The file keeps its old stamp in the position: the next look reads it again.
                if (!unread || dynamic_cast<const lib::io::DamagedFields*>(&error))
                    throw;
                unread->push_back(lib::io::describe_error(error));
                continue;
            }
            if (batch)
                sent.push_back(*send_batch(settings_, position, *batch));
        }
        return sent;
    });
}

std::optional<SentFile> Outbox::send_file(const std::string& data_file)
{
    return with_position(settings_.position_file, [&](Position& position, bool& changed) -> std::optional<SentFile> {
        sweep_parts(settings_.folder, position);
        std::unique_ptr<Batch> batch = unsent(position, lib::absolute_path(data_file), changed);
        if (!batch)
            return std::nullopt;
        return send_batch(settings_, position, *batch);
    });
}

bool Outbox::export_unsent(const std::string& data_file, const Options& options, const std::string& target)
{
    return with_position(settings_.position_file, [&](Position& position, bool& changed) {
        std::unique_ptr<Batch> batch = unsent(position, lib::absolute_path(data_file), changed);
        if (!batch)
            return false;
        send_to_file(position, settings_.position_file, *batch, options, lib::absolute_path(target));
        return true;
    });
}

bool Outbox::export_unsent(const std::string& data_file, const Options& options, const Sink& sink,
                           const std::function<bool()>& finish)
{
    return with_position(settings_.position_file, [&](Position& position, bool& changed) {
        std::unique_ptr<Batch> batch = unsent(position, lib::absolute_path(data_file), changed);
        if (!batch)
            return false;
        write(batch->model, only_rows(options, *batch), sink);
        if (!finish())
            return false;
        position.intent = Intent{batch->key, {}, batch->stamp, batch->times};
        apply_intent(position);
        changed = true;
        return true;
    });
}

} // namespace data_export
