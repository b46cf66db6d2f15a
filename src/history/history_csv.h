// The line history as CSV for scripts and spreadsheets (RFC 4180: fields separated by commas,
// lines ended by CR LF, a field with a comma, quote or line break quoted, quotes doubled), in
// UTF-8, times as ISO 8601 in local time with the offset. Pure functions over stored data; the
// command-line tool and the History view write what they return.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "history/counter_deltas.h"
#include "history/line_sample.h"

namespace xdsl {

// `utcMs` in the local time zone: "2024-05-01T14:03:07+02:00", or with `milliseconds`
// "2024-05-01T14:03:07.123+02:00".
std::string FormatLocalTime(int64_t utcMs, bool milliseconds = false);

// How the tester's texts are written; by default as they are.
struct CsvTextOptions {
    // A text that is no number and begins with "=", "+", "-", "@", tab or CR gets a leading "'",
    // so that a spreadsheet shows it instead of taking it for a formula (the GUI's export, made
    // for spreadsheets).
    bool guardFormulas = false;
    // Every control character (C0, DEL, C1) becomes "?", for a CSV printed on a terminal.
    bool printable = false;
};

// One field as RFC 4180 writes it, after `options`.
std::string CsvField(std::string_view utf8, const CsvTextOptions& options = {});

// The header of a samples CSV: the keys for scripts ("time", the 24 keys, "<counter>_delta"), or
// labels for people ("Time", "Status", "Standard", "Margin down (dB)", ..., "HEC down per poll").
enum class CsvHeader { Keys, Labels };

// The label of each of the 24 values in kStatsKeys order, then of the six counter deltas in
// kCounterKeys order: the one table of the readable header.
std::span<const std::string_view> CsvLabels();

// The header row of a samples CSV, line end included.
std::string SamplesCsvHeader(CsvHeader header);

// A header row, then one row per sample: its time, the 24 values as the tester sent them (8-bit
// text shown as UTF-8, after `options`), and the counter deltas (empty where there is none).
std::string SamplesCsv(std::span<const LineSample> samples, CsvHeader header = CsvHeader::Keys,
                       const CsvTextOptions& options = {});

// The rows of SamplesCsv one sample at a time, in time order, for a recording of any length:
// only the last total of each counter is kept between rows.
class CSamplesCsvRows {
  public:
    explicit CSamplesCsvRows(const CsvTextOptions& options = {}) : m_options(options) {}
    // Appends the sample's row, line end included.
    void Append(const LineSample& sample, std::string& csv);

  private:
    CsvTextOptions m_options;
    std::array<std::optional<uint64_t>, kCounterKeys.size()> m_baselines;
};

// A header row ("time", then "tone_1" up to the longest table's last tone, counted from 1 as the
// channel-bit view and the bits command count them), then one row per table; a shorter table
// leaves its last fields empty.
std::string BitsCsv(std::span<const BitTable> tables);
// BitsCsv in pieces: the header for tables of at most `tones` tones, and one table's row.
std::string BitsCsvHeader(size_t tones);
void AppendBitsCsvRow(const BitTable& table, size_t tones, std::string& csv);

}  // namespace xdsl
