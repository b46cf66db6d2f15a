// The CSV files: local times with their offset, RFC 4180 quoting, and files that Python's csv
// module reads back into exactly the values and deltas the store holds.
#include "history/history_csv.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "history/counter_deltas.h"
#include "link/latin1_text.h"
#include "support/history_samples.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

// Sets the local time zone for the test's life.
class ZoneTest : public ::testing::Test {
  protected:
    // The C library takes the zone from TZ when tzset() runs, so the call must follow each change;
    // a test may call this repeatedly.
    void SetZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    // TZ belongs to the whole process, so it is removed after every test, also when a failed
    // assertion ended the body early.
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

using HistoryCsv = ZoneTest;

TEST_F(HistoryCsv, TimesAreLocalWithTheirOffset) {
    // A POSIX zone text counts its offset westward, opposite to ISO 8601: "IST-5:30" is +05:30 and
    // "NST3:30" is -03:30. The CET rule switches on the last Sundays of March and October, so May
    // shows +02:00 and January +01:00. A time of -1 ms must round down to second -1 with 999 ms
    // left, not to second 0.
    struct Case {
        const char* zone;
        int64_t utcMs;
        bool milliseconds;
        const char* text;
    } cases[] = {
        {"UTC0", 1714568400000, false, "2024-05-01T13:00:00+00:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1714568400123, true, "2024-05-01T15:00:00.123+02:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1704067199999, true, "2024-01-01T00:59:59.999+01:00"},
        {"IST-5:30", 1714568400000, false, "2024-05-01T18:30:00+05:30"},
        {"NST3:30", 1714568400000, false, "2024-05-01T09:30:00-03:30"},
        {"UTC0", -1, true, "1969-12-31T23:59:59.999+00:00"},
    };
    for (const Case& c : cases) {
        SetZone(c.zone);
        EXPECT_EQ(FormatLocalTime(c.utcMs, c.milliseconds), c.text) << c.zone;
    }
}

// The GUI's export guards texts that a spreadsheet would run as formulas; numbers stay numbers.
// A CSV for the terminal shows control characters as "?" (C1 arrives as UTF-8 C2 80 to C2 9F).
TEST_F(HistoryCsv, FormulaGuardAndPrintableTextAreOptions) {
    struct Case {
        std::string utf8;
        std::string guarded;
        std::string printable;
    };
    // The guard's apostrophe goes in before quoting, so "=a,b" becomes '=a,b and then gets its
    // quotes around both. "+ 5" and a lone "-" count as text because they are no complete number.
    // A line break needs quotes only while it is still there: the printable form has made it a "?"
    // already. C2 85 is one control character and gives one "?", while C2 A0 lies just above that
    // range and stays.
    const Case cases[] = {
        {"=1+2", "'=1+2", "=1+2"},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"", "\"=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"@SUM(A1)", "'@SUM(A1)", "@SUM(A1)"},
        {"+ 5", "'+ 5", "+ 5"},
        {"-", "'-", "-"},
        {"\tcmd", "'\tcmd", "?cmd"},
        {"\rcmd", "\"'\rcmd\"", "?cmd"},
        {"=a,b", "\"'=a,b\"", "\"=a,b\""},
        // Numbers, also signed ones, and texts that start otherwise are left as they are.
        {"-1.5", "-1.5", "-1.5"},
        {"+5", "+5", "+5"},
        {"-.5e-3", "-.5e-3", "-.5e-3"},
        {"G.992.5 Annex A", "G.992.5 Annex A", "G.992.5 Annex A"},
        {"a=b", "a=b", "a=b"},
        {"x\x1b[2J\x7f\xc2\x85\xc2\xa0\xc3\xa9", "x\x1b[2J\x7f\xc2\x85\xc2\xa0\xc3\xa9", "x?[2J??\xc2\xa0\xc3\xa9"},
        {"two\nlines", "\"two\nlines\"", "two?lines"},
    };
    for (const Case& c : cases) {
        // Each option is tried alone: the guarded form keeps control characters as they are, and
        // the printable form adds no apostrophe.
        EXPECT_EQ(CsvField(c.utf8, {.guardFormulas = true}), c.guarded) << c.utf8;
        EXPECT_EQ(CsvField(c.utf8, {.printable = true}), c.printable) << c.utf8;
    }
    // Both: a tab is a "?" first, so nothing is left to guard.
    EXPECT_EQ(CsvField("\t=1", {.guardFormulas = true, .printable = true}), "?=1");
}

TEST_F(HistoryCsv, FieldsAreQuotedOnlyWhereTheyMustBe) {
    EXPECT_EQ(CsvField("9.8"), "9.8");
    // Blanks at either end do not call for quotes; a comma, a quote or a line break does, and a
    // quote inside is doubled.
    EXPECT_EQ(CsvField(" G.992.5 "), " G.992.5 ");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
    SetZone("UTC0");
    // The longest table sets the number of tone columns, and tones count from 1. The second table
    // has one tone, so its row ends in an empty field and keeps the width of the header.
    EXPECT_EQ(BitsCsv(std::vector<BitTable>{{0, {1, 2}}, {3000, {3}}}),
              "time,tone_1,tone_2\r\n1970-01-01T00:00:00.000+00:00,1,2\r\n1970-01-01T00:00:03.000+00:00,3,\r\n");
}

TEST_F(HistoryCsv, TheLabelHeaderNamesEachValueWithItsDirectionAndUnit) {
    const std::span<const std::string_view> labels = CsvLabels();
    ASSERT_EQ(labels.size(), kStatsKeys.size() + kCounterKeys.size());
    // A set drops duplicates, so equal sizes mean that no two columns share a label.
    EXPECT_EQ(std::set<std::string_view>(labels.begin(), labels.end()).size(), labels.size());
    struct Case {
        std::string_view key;
        std::string_view label;
    } cases[] = {
        {"status", "Status"},
        {"mode", "Standard"},
        {"jiaozhi_dn", "Interleaved rate down (kbps)"},
        {"kuaisu_up", "Fast rate up (kbps)"},
        {"max_dn", "Attainable rate down (kbps)"},
        {"shuaijian_up", "Attenuation up (dB)"},
        {"zaosheng_dn", "Margin down (dB)"},
        {"power_up", "Output power up (dBm)"},
        {"inp_dn", "INP down"},
        {"hec_up", "HEC up"},
        {"ocd_dn", "OCD down"},
        {"lcd_up", "LCD up"},
        {"delay_dn", "Delay down (ms)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labels[static_cast<size_t>(KeyIndex(c.key))], c.label) << c.key;
    }
    // The delta labels follow those of all stats keys, in the order of kCounterKeys; the labels
    // hold no entry for the time column, which the header puts in front.
    EXPECT_EQ(labels[kStatsKeys.size() + 1], "HEC down per poll");
    EXPECT_EQ(labels.back(), "LCD down per poll");
    const std::string header = SamplesCsvHeader(CsvHeader::Labels);
    EXPECT_TRUE(header.starts_with("Time,Status,Standard,Interleaved rate up (kbps),")) << header;
    EXPECT_TRUE(header.ends_with(",LCD up per poll,LCD down per poll\r\n")) << header;
    // Without samples the header is still written; 17 is the length of the text compared.
    EXPECT_EQ(SamplesCsv({}, CsvHeader::Keys).substr(0, 17), "time,status,mode,");
}

TEST_F(HistoryCsv, ARecordingStreamedRowByRowGivesTheSameBytesAsTheWholeExport) {
    SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
    test::CTempFolder folder;
    std::string error;
    auto store = CHistoryStore::Open(folder.File("history.sqlite"), true, error);
    ASSERT_NE(store, nullptr) << error;
    // Two days with link drops and silences; counters that reset, go missing and wrap.
    std::vector<LineSample> written = test::DayOfSamples(2 * 28800);
    // Neither an empty text nor "n/a" is a count, so both rows lack a delta and the next count is
    // measured from the last one before them.
    written[10].values[KeyIndex("hec_dn")] = "";
    written[11].values[KeyIndex("hec_dn")] = "n/a";
    // This is 2^64 - 1, the largest total a uint64_t holds; the 3 after it is a drop and starts a
    // new baseline.
    written[12].values[KeyIndex("ocd_dn")] = "18446744073709551615";
    written[13].values[KeyIndex("ocd_dn")] = "3";
    // The comma, the quotes and the line break each force quoting, and the Latin-1 byte C4 has to
    // become UTF-8 in both ways of writing.
    written[14].values[KeyIndex("mode")] = "G.992.5, \"Annex\" \xC4\r\nM";
    const int64_t id = test::StoreRecording(*store, written);
    ASSERT_NE(id, 0);
    // The lengths 512, 2 and 0 cover a full row, a padded one and a row with a time but no tones;
    // 65535 is the largest value of an entry.
    const std::vector<BitTable> tables = {{test::kDayStartMs, std::vector<uint16_t>(512, 7)},
                                          {test::kDayStartMs + 60000, {0, 65535}},
                                          {test::kDayStartMs + 120000, {}}};
    ASSERT_TRUE(store->BeginWrite());
    for (const BitTable& table : tables) {
        ASSERT_TRUE(store->AddBits(id, table));
    }
    ASSERT_TRUE(store->CommitWrite());

    for (CsvHeader header : {CsvHeader::Keys, CsvHeader::Labels}) {
        std::string streamed = SamplesCsvHeader(header);
        // Append() is handed one sample at a time, so the totals that the deltas need are carried
        // in this object from row to row. It is made anew for each header, since totals left from
        // the first pass would give the first row of the second one a wrong baseline.
        CSamplesCsvRows rows;
        ASSERT_TRUE(store->ForEachSample(id, [&](const LineSample& sample) {
            rows.Append(sample, streamed);
            return true;
        }));
        // EXPECT_EQ would print both texts on a mismatch, each with two days of rows.
        EXPECT_TRUE(streamed == SamplesCsv(store->ReadSamples(id).value(), header));
    }
    // The header comes before any table is read, so a streamed export has to ask for the widest
    // table first; the same count then pads every row.
    const size_t tones = store->LongestBitTable(id).value();
    EXPECT_EQ(tones, 512u);
    std::string streamed = BitsCsvHeader(tones);
    ASSERT_TRUE(store->ForEachBitTable(id, [&](const BitTable& table) {
        AppendBitsCsvRow(table, tones, streamed);
        return true;
    }));
    EXPECT_EQ(streamed, BitsCsv(tables));
}

#if defined(XDSLTM_PYTHON) && defined(XDSLTM_CSV_FIELDS)

// The records Python's csv module reads from `csv`, each field as text.
std::vector<std::vector<std::string>> PythonFields(const test::CTempFolder& folder, const std::string& csv) {
    // The script's output has one line per record, with the bytes of each field as hex digits and
    // blanks between fields. A line break inside a field is thus "0d0a" and cannot split the
    // record.
    const std::string path = folder.File("export.csv");
    test::CTempFolder::Write(path, csv);
    test::ProcessResult result = test::RunProcess(XDSLTM_PYTHON, {XDSLTM_CSV_FIELDS, path}, 30);
    // ASSERT_EQ works only in functions that return void, so a failed run is recorded here and the
    // caller's check of the record count ends the test.
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::vector<std::string>> records;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string>& record = records.emplace_back();
        std::istringstream hexFields(line);
        for (std::string hex; hexFields >> hex;) {
            std::string field;
            // An empty field arrives as "-", because reading by words would skip it and shift the
            // fields after it; the loop then adds no bytes. Otherwise two digits make one byte.
            for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2) {
                field += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
            record.push_back(field);
        }
    }
    return records;
}

TEST_F(HistoryCsv, PythonReadsBackWhatTheStoreHolds) {
    SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
    test::CTempFolder folder;
    std::string error;
    auto store = CHistoryStore::Open(folder.File("history.sqlite"), true, error);
    ASSERT_NE(store, nullptr) << error;
    std::vector<LineSample> written = test::DayOfSamples(1300);  // with a link drop at 1180
    written[3].values[KeyIndex("mode")] = "G.992.5, \"Annex\" \xC4\r\nM";
    written[4].values[KeyIndex("hec_dn")] = "";
    int64_t id = test::StoreRecording(*store, written);
    ASSERT_NE(id, 0);
    // The samples are read back from the store, so the comparison covers storing as well as
    // writing the CSV.
    std::vector<LineSample> samples = store->ReadSamples(id).value();
    auto deltas = SampleCounterDeltas(samples);

    auto records = PythonFields(folder, SamplesCsv(samples));
    // One record for the header and one per sample: the line break in the mode of sample 3 must
    // not make an extra one.
    ASSERT_EQ(records.size(), samples.size() + 1);
    std::vector<std::string> header = {"time"};
    header.insert(header.end(), kStatsKeys.begin(), kStatsKeys.end());
    for (std::string_view key : kCounterKeys) {
        header.push_back(std::string(key) + "_delta");
    }
    EXPECT_EQ(records[0], header);
    for (size_t i = 0; i < samples.size(); ++i) {
        const std::vector<std::string>& record = records[i + 1];
        // The loops below index up to the last column, so a short record has to stop the test
        // here.
        ASSERT_EQ(record.size(), header.size()) << i;
        ASSERT_EQ(record[0], FormatLocalTime(samples[i].timeMs, true));
        for (size_t k = 0; k < kStatsKeys.size(); ++k) {
            // The store holds Latin-1 bytes, the CSV holds UTF-8.
            ASSERT_EQ(record[k + 1], Latin1ToUtf8(samples[i].values[k])) << i << ' ' << kStatsKeys[k];
        }
        for (size_t k = 0; k < kCounterKeys.size(); ++k) {
            // An unknown delta is an empty field, which keeps it apart from a counted "0".
            ASSERT_EQ(record[1 + kStatsKeys.size() + k], deltas[k][i] ? std::to_string(*deltas[k][i]) : "") << i;
        }
    }
    // Record 0 is the header, so sample 3 is record 4; field 2 is the mode, after time and status.
    EXPECT_EQ(records[4][2], "G.992.5, \"Annex\" \xC3\x84\r\nM");
    // The column is reached past the time and all stats keys; the last 1 picks the second counter,
    // hec_dn.
    EXPECT_EQ(records[1][1 + kStatsKeys.size() + 1], "");     // the first sample has no delta
    EXPECT_EQ(records[1181][1 + kStatsKeys.size() + 1], "");  // the drop to 0 starts a new baseline

    std::vector<BitTable> tables = {{test::kDayStartMs, std::vector<uint16_t>(512, 7)},
                                    {test::kDayStartMs + 60000, {0, 65535}}};
    auto bitRecords = PythonFields(folder, BitsCsv(tables));
    ASSERT_EQ(bitRecords.size(), 3u);
    // The time and 512 tones make 513 fields, so index 512 is tone 512.
    ASSERT_EQ(bitRecords[0].size(), 513u);
    EXPECT_EQ(bitRecords[0][512], "tone_512");
    EXPECT_EQ(bitRecords[1][0], "2024-05-01T15:00:00.000+02:00");
    EXPECT_EQ(bitRecords[1][512], "7");
    EXPECT_EQ(bitRecords[2][2], "65535");
    // The second table has two tones, so the third is the first padded field.
    EXPECT_EQ(bitRecords[2][3], "");
}

#endif

}  // namespace
}  // namespace xdsl
