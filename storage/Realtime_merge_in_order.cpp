#include "storage/Realtime_merge_in_order.h"

#include "storage/Byte_cursor.h"
#include "storage/Realtime_layout.h"

#include "lib/Strworks.h"

#include <algorithm>

namespace storage {

namespace {

using namespace realtime_layout;

bool is_record(const SectorSpan& span)
{
    return span.type == sector_record || span.type == sector_values_only;
}

// The stretches between the sectors read whole, and after the last one.
std::vector<ByteRange> gaps_between(const std::vector<SectorSpan>& spans, std::size_t size)
{
    std::vector<ByteRange> gaps;
    std::size_t at = 0;
    for (const SectorSpan& span : spans) {
        if (span.begin > at)
            gaps.push_back({at, span.begin});
        at = span.end;
    }
    if (size > at)
        gaps.push_back({at, size});
    return gaps;
}

// What a reader of the rewritten file knows where a run goes in: its variant and encoding,
// and the sectors that told it so, which bring it back there after the run's own.
class ReaderState {
public:
    void note(const char* data, const SectorSpan& span)
    {
        if (span.type == sector_format) {
            last_format_ = &span;
            const char* body = data + span.begin + header_size;
            version_ = field<std::int32_t>(body, 0);
            const int encoding = field<std::int32_t>(body, 4);
            if (encoding >= lib::enc_866 && encoding <= lib::enc_utf8)
                encoding_ = encoding;
        }
        else if (span.type == sector_params) {
            params_ = &span;
            format_before_params_ = last_format_;
        }
    }

    int version() const { return version_; }
    int encoding() const { return encoding_; }

    // Whether the parameter sector read last is, byte for byte, the `head` a run would write.
    bool describes(const char* data, const std::vector<char>& head) const
    {
        return params_ != nullptr && head.size() == params_->end - params_->begin
               && std::equal(head.begin(), head.end(), data + params_->begin);
    }

    // The format sector the parameters were read after, the parameter sector, and a later
    // format sector: read again in this order they give the same layout, variant and encoding.
    void append_restore(std::string& out, const char* data) const
    {
        const auto append = [&](const SectorSpan* span) {
            if (span)
                out.append(data + span->begin, span->end - span->begin);
        };
        if (params_ == nullptr) {
            append(last_format_);
            return;
        }
        append(format_before_params_);
        append(params_);
        if (last_format_ != format_before_params_)
            append(last_format_);
    }

private:
    int version_ = 0;
    int encoding_ = lib::enc_1251;
    const SectorSpan* last_format_ = nullptr;
    const SectorSpan* format_before_params_ = nullptr;
    const SectorSpan* params_ = nullptr;
};

// The sectors a run of records would need in front: a parameter sector of every parameter
// of the model, after a format sector where the file's encoding is not the one runs are
// written in.
std::vector<char> run_head(const ReaderState& state, FileStorage& model)
{
    RealtimeTail head;
    head.version = state.version();
    head.encoding = state.encoding();
    head.params = true;
    head.first_record = head.end_record = 0;
    head.first_remark = model.remarks.size();
    return realtime_tail(model, head);
}

void append_run(std::string& out, const char* data, const ReaderState& state, FileStorage& model,
                std::size_t first, std::size_t end)
{
    const int version = model.version;
    const int encoding = model.encoding;
    RealtimeTail run;
    run.version = state.version();
    run.encoding = state.encoding();
    // Where the file's own parameter sector there says what the run's would, byte for byte,
    // the records go in bare: records that arrive between the well's own, usually.
    run.params = !state.describes(data, run_head(state, model));
    run.first_record = first;
    run.end_record = end;
    run.first_remark = model.remarks.size();
    const std::vector<char> bytes = realtime_tail(model, run);
    model.version = version;
    model.encoding = encoding;
    out.append(bytes.data(), bytes.size());
    if (run.params)
        state.append_restore(out, data);
}

} // namespace

namespace {

// Where the sectors go on after a torn stretch that ends at `from`. The first sector that
// starts after it starts within one sector's length; a position there is a candidate when
// its headers lead from one sector to the next up to the end of the file (or past `limit`,
// where the next torn stretch begins, or into a cut last sector). The middle of a record can
// pass that test too, by one long hop onto a real sector; the real sectors take many short
// ones, so the candidate with the most sectors to the end wins. Each position is judged
// once: the search costs one walk of the file at most. `size` when no candidate is found.
std::size_t resume_after(const char* data, std::size_t size, std::size_t from, std::size_t limit)
{
    constexpr std::int64_t trusted_run = 8;
    constexpr std::int64_t unknown = -1;
    constexpr std::int64_t leads_nowhere = -2;
    std::vector<std::int64_t> hops(size - from + 1, unknown); // per position: sectors to the end
    std::vector<std::size_t> path;
    const auto hops_from = [&](std::size_t p) {
        path.clear();
        std::int64_t end = leads_nowhere;
        for (;;) {
            if (p == size || p >= limit || size - p < header_size) {
                end = 0;
                break;
            }
            if (hops[p - from] != unknown) {
                end = hops[p - from];
                break;
            }
            const int type = field<std::uint8_t>(data + p, 0);
            const int body = field<std::int16_t>(data + p, 1);
            if (type < 1 || type > max_sector_type || body <= 0)
                break;
            path.push_back(p);
            const std::size_t next = p + header_size + static_cast<std::size_t>(body);
            if (next > size) { // a cut last sector
                end = 0;
                break;
            }
            p = next;
        }
        for (std::size_t i = 0; i < path.size(); ++i)
            hops[path[i] - from] = end == leads_nowhere ? leads_nowhere : end + static_cast<std::int64_t>(path.size() - i);
        return path.empty() ? end : hops[path.front() - from];
    };
    std::size_t best = size;
    std::int64_t most = trusted_run - 1;
    const std::size_t last = std::min(size, from + header_size + static_cast<std::size_t>(max_body_size));
    for (std::size_t p = from; p < last; ++p) {
        const std::int64_t n = hops_from(p);
        if (n > most) {
            most = n;
            best = p;
        }
    }
    return best;
}

struct Reading {
    std::vector<SectorSpan> spans;
    std::vector<ByteRange> zeros; // zero blocks where no sector was read
    std::size_t whole = 0;
};

Reading read_spans(FileStorage& model, const char* data, std::size_t size)
{
    Reading reading;
    reading.whole = load_realtime_bytes(model, data, size, &reading.spans);
    // Zeros inside a sector read whole are values; zeros where no sector could be read are
    // what a cut left.
    const std::vector<ByteRange> gaps = gaps_between(reading.spans, size);
    for (const ByteRange& zero : zero_blocks(data, size)) {
        if (overlaps_any(gaps, zero.begin, zero.end))
            reading.zeros.push_back(zero);
    }
    return reading;
}

// The bytes without the first torn stretch: from the sector the zeros reached into (or
// where the sectors read whole stopped) to where the headers lead on after them.
std::string without_first_tear(const char* data, std::size_t size, const Reading& reading)
{
    const ByteRange& zero = reading.zeros.front();
    std::size_t cut_from = zero.begin;
    for (const SectorSpan& span : reading.spans) {
        if (span.end > zero.begin) {
            cut_from = std::min(span.begin, zero.begin);
            break;
        }
        cut_from = span.end;
    }
    const std::size_t limit = reading.zeros.size() > 1 ? reading.zeros[1].begin : size;
    const std::size_t resume = resume_after(data, size, zero.end, limit);
    std::string mended(data, cut_from);
    mended.append(data + resume, size - resume);
    return mended;
}

} // namespace

WellSectors read_well_sectors(FileStorage& model, const char* data, std::size_t size)
{
    WellSectors well;
    Reading reading = read_spans(model, data, size);
    if (!reading.zeros.empty()) {
        well.zeros = reading.zeros;
        // Tear after tear, each time on the bytes mended so far.
        std::string mended(data, size);
        do {
            mended = without_first_tear(mended.data(), mended.size(), reading);
            model.clear();
            model.warnings.clear();
            reading = read_spans(model, mended.data(), mended.size());
        } while (!reading.zeros.empty());
        well.mended = std::move(mended);
    }
    well.spans = std::move(reading.spans);
    well.whole = reading.whole;
    well.size = well.torn() ? well.mended.size() : size;
    for (const SectorSpan& span : well.spans) {
        if (is_record(span))
            well.times.add(span.type == sector_record, span.time);
    }
    well.times.sort();
    return well;
}

std::string realtime_in_time_order(const char* file, const WellSectors& well, FileStorage& model,
                                   std::size_t inserted)
{
    const char* data = well.bytes(file);
    std::vector<std::size_t> units; // the record sectors kept, by span
    std::vector<std::uint32_t> unit_times;
    for (std::size_t i = 0; i < well.spans.size(); ++i) {
        if (is_record(well.spans[i])) {
            units.push_back(i);
            unit_times.push_back(well.spans[i].time);
        }
    }
    std::vector<std::uint32_t> times;
    times.reserve(inserted);
    for (std::size_t i = 0; i < inserted; ++i)
        times.push_back(model.records[i]->time);
    const std::vector<std::size_t> points = insertion_points(unit_times, times);
    // A run goes in before the span this gives: right after the record it follows.
    const auto before_span = [&](std::size_t point) {
        if (units.empty())
            return well.spans.size();
        return point == 0 ? units.front() : units[point - 1] + 1;
    };

    std::string out;
    out.reserve(well.whole + inserted * 256);
    ReaderState state;
    std::size_t next = 0;
    for (std::size_t j = 0; j <= well.spans.size(); ++j) {
        if (next < inserted && before_span(points[next]) == j) {
            std::size_t end = next;
            while (end < inserted && before_span(points[end]) == j)
                ++end;
            append_run(out, data, state, model, next, end);
            next = end;
        }
        if (j == well.spans.size())
            break;
        const SectorSpan& span = well.spans[j];
        out.append(data + span.begin, span.end - span.begin);
        state.note(data, span);
    }
    return out;
}

} // namespace storage
