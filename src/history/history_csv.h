// The line history as CSV for scripts and spreadsheets (RFC 4180: fields separated by commas,
// lines ended by CR LF, a field with a comma, quote or line break quoted, quotes doubled), in
// UTF-8, times as ISO 8601 in local time with the offset. Pure functions over stored data; the
// command-line tool and the History view write what they return.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// A header row ("time", the 24 keys, then "<counter>_delta" for the six counters), then one row
// per sample: its time, the 24 values as the tester sent them (8-bit text shown as UTF-8, after
// `options`), and the counter deltas (empty where there is none).
std::string SamplesCsv(std::span<const LineSample> samples, const CsvTextOptions& options = {});

// A header row ("time", then "tone_1" up to the longest table's last tone, counted from 1 as the
// channel-bit view and the bits command count them), then one row per table; a shorter table
// leaves its last fields empty.
std::string BitsCsv(std::span<const BitTable> tables);

}  // namespace xdsl
