#pragma once
// Records that arrive older than a well's newest one go where they belong in time, not to
// the end: the well's file is rewritten with each run of them placed right after the record
// it follows. Every sector of the well keeps its bytes and its place among the records
// (remarks, values-only records, parameter and text sectors alike); a run carries its own
// parameter sector and is followed by the file's own parameter (and format) sectors again,
// so that what comes after reads as before. Stretches a cut tore (blocks of zeros) and the
// sectors they reach into are left out: the records they held come again with the package.

#include "storage/Realtimedatareader.h"
#include "storage/Time_order.h"

#include <string>
#include <vector>

namespace storage {

// A well's real-time file, read whole for such a merge. Where a cut tore it, the reader's own
// search for the next sector may take the middle of a record for one and misread much of
// what follows; here the torn stretch (from the sector it reached into up to the first place
// from which the headers lead cleanly on) is cut out first, and what is left read again.
struct WellSectors {
    std::vector<ByteRange> zeros;  // the blocks of zeros a cut left, in the file as it was
    std::string mended;            // the file without its torn stretches, when it had any
    std::vector<SectorSpan> spans; // every sector read whole, in order, of bytes()
    WellTimes times;               // of the records
    std::size_t whole = 0;         // where the last sector read whole ends
    std::size_t size = 0;          // of bytes(): a cut last sector or an unreadable end lies past `whole`

    bool torn() const { return !zeros.empty(); }
    // The bytes the spans lie in: the mended ones, or the file's own.
    const char* bytes(const char* file) const { return torn() ? mended.data() : file; }
};

// Reads the file's bytes as its reader does, noting where each sector lies and what a cut
// tore. `model` receives the contents of the bytes the spans lie in.
WellSectors read_well_sectors(FileStorage& model, const char* data, std::size_t size);

// True when a cut tore the file somewhere: zero blocks where no sector could be read.
inline bool has_torn_blocks(const WellSectors& well)
{
    return well.torn();
}

// The file's sectors up to `well.whole` with `model.records[0, inserted)` (ascending times)
// placed in time order, the torn stretches left out. `data` is the file's own bytes. `model` is the merge's model: the
// well's parameters and the arriving file's, in the variant the runs are written in.
std::string realtime_in_time_order(const char* data, const WellSectors& well, FileStorage& model,
                                   std::size_t inserted);

} // namespace storage
