#pragma once
// The outbox: the rows of the store's data files that have not been sent yet, written as
// export files into a folder that a forwarder takes to the operator, and the position that
// remembers what was sent, so that no row goes out twice and none is left behind.
//
// A row is known by its time. What was sent is kept per data file as the times of its rows
// (stored as steps, a few bytes for a file written at a steady step, about a byte a row for
// an irregular one), not as a row count: a row that arrives later with an older time than
// rows sent before is still found and sent once.
// A file whose size and change time are those recorded at the last look is not read again.
//
// The position lives in one file of the program's state folder. Each outbox file is made in
// these steps: a hidden temporary file is created in the outbox folder (and its name made
// durable), the position file records the intent to send, the rows are written and flushed,
// the file takes its name by rename (the folder flushed), and the position file records the
// rows as sent. A process killed anywhere in between is settled when the position is next
// loaded: a temporary file still there means the rows did not go out; a file with its name,
// or no file at all (a forwarder has taken it), means they did.
//
// Not thread-safe; the callers hold the home's run lock while they send. Errors are
// lib::io::FileError naming the file (a failed write, flush or rename); the rows of a file
// that failed stay unsent, those sent before stay sent.

#include "storage/Export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace data_export {

namespace outbox_text {
inline constexpr const char* damaged_position = "Файл положения выходной папки повреждён; удалите его, чтобы отправить всё заново";
} // namespace outbox_text

struct OutboxSettings {
    std::string folder;                     // the outbox, ends with '/'
    Format format = Format::witsml;
    std::optional<platform::TimeZone> zone; // WITSML: the station clock's zone, else the machine's
    std::string position_file;              // in the program's state folder
};

// The name of the position file in the state folder.
inline constexpr const char* outbox_position_file = "OutboxPositions.bin";

// What one send wrote: the file and the data file whose rows it holds.
struct SentFile {
    std::string data_file;
    std::string path;
    std::size_t rows = 0;
};

class Outbox {
public:
    explicit Outbox(OutboxSettings settings) : settings_(std::move(settings)) {}

    // Writes one outbox file for each data file of the well folder (ending with '/') that
    // holds rows not sent yet, in name order of the data files. A data file that cannot be
    // read fails the send, or with `unread` is passed over (its rows stay unsent, to be
    // tried at the next send) and its error added there.
    std::vector<SentFile> send_well(const std::string& well_folder, std::vector<std::string>* unread = nullptr);
    // The same for one data file, whatever its folder.
    std::optional<SentFile> send_file(const std::string& data_file);

    // For an export on demand: the unsent rows of `data_file` go to `target` (a file
    // replaced whole, by the same steps as an outbox file) and count as sent afterwards.
    // False when there was nothing to send (nothing is written then).
    bool export_unsent(const std::string& data_file, const Options& options, const std::string& target);
    // The same to a sink that cannot be taken back (standard output): the rows count as sent
    // once `finish` has returned true.
    bool export_unsent(const std::string& data_file, const Options& options, const Sink& sink,
                       const std::function<bool()>& finish);

    // The outbox file's name for rows of a data file: the number of the send (so that names
    // sort in the order of arrival), area, well, file, and the first and last index.
    static std::string file_name(std::uint64_t number, const Options& options, const std::string& first_index,
                                 const std::string& last_index);

private:
    const OutboxSettings settings_;
};

// The data files of a well folder that the model reads by their name, in name order;
// hidden files (a writer's temporary copy among them) are not the well's.
std::vector<std::string> well_data_files(const std::string& folder);

} // namespace data_export
