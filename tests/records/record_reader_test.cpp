// The readers' rules: buffer sizes, defaults, the whole bit loading, and damaged or unreadable
// files that give the defaults (and the reason) instead of a crash.
#include "records/record_reader.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records/profile_file.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace xdsl {
namespace {

class RecordReaderTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes into a folder
    // that was not made.
    void SetUp() override { ASSERT_TRUE(m_folder.Ok()); }
    std::string Make(const std::string& name, const std::string& content) {
        std::string path = m_folder.File(name);
        test::CTempFolder::Write(path, content);
        return path;
    }
    test::CTempFolder m_folder;
};

// Checks what each consumer sees without a value: "-" for status and mode on the page, "" for its
// other fields, " " for the channel page, "" throughout the report. Status() and HasRecord() are
// left to the caller, since an absent record leaves the status Ok and an unreadable file does not.
void ExpectDefaults(const CRecordReader& reader) {
    auto page = reader.PhysicalPageTexts();
    EXPECT_EQ(page[0], "-");
    EXPECT_EQ(page[1], "-");
    for (size_t i = 2; i < page.size(); ++i) {
        EXPECT_EQ(page[i], "") << kRecordKeys[i];
    }
    EXPECT_EQ(reader.ChannelPageBits(), " ");
    for (const std::string& text : reader.ReportTexts()) {
        EXPECT_EQ(text, "");
    }
    EXPECT_EQ(reader.ReportBits(), "");
}

TEST_F(RecordReaderTest, PagesAndReportReadWithTheirBuffers) {
    // 120 characters exceed both limits, so the same value shows the page's cut at 29 and the
    // report's at 99.
    const std::string longState(120, 'S');
    const std::string path =
        Make("r.dsl", "[Rec 3]\r\nstatus=" + longState + "\r\nmode= G.DMT \r\npower_dn=19.8\r\nchannelbits=1,2,\r\n");
    CRecordReader reader(path, 3);
    EXPECT_TRUE(reader.Status().Ok());
    EXPECT_TRUE(reader.HasRecord());
    auto page = reader.PhysicalPageTexts();
    EXPECT_EQ(page[0], longState.substr(0, 29));
    EXPECT_EQ(page[1], "G.DMT");
    EXPECT_EQ(page[13], "19.8");
    // The record exists but lacks this key, so the field is empty and not "-", which stands for a
    // missing status or mode.
    EXPECT_EQ(page[2], "");
    auto report = reader.ReportTexts();
    EXPECT_EQ(report[0], longState.substr(0, 99));
    EXPECT_EQ(reader.ChannelPageBits(), "1,2,");
    EXPECT_EQ(reader.ReportBits(), "1,2,");
}

TEST_F(RecordReaderTest, AbsentRecordOrFileGivesDefaults) {
    const std::string path = Make("r.dsl", "[Rec 1]\r\nstatus=Connected\r\n");
    CRecordReader absent(path, 2);
    // Reading the file succeeded, so the missing record shows in HasRecord() and not in the
    // status.
    EXPECT_TRUE(absent.Status().Ok());
    EXPECT_FALSE(absent.HasRecord());
    ExpectDefaults(absent);

    CRecordReader missing(m_folder.File("gone.dsl"), 1);
    EXPECT_EQ(missing.Status().error, ENOENT);
    EXPECT_EQ(missing.Status().Describe(), m_folder.File("gone.dsl") + ": No such file or directory");
    ExpectDefaults(missing);
}

// A good 512-tone value of two-digit numbers is 1536 characters: all of it is read.
TEST_F(RecordReaderTest, WholeBitLoadingIsRead) {
    std::string bits;
    for (int tone = 0; tone < 512; ++tone) {
        bits += "15,";
    }
    const std::string path = Make("r.dsl", "[Rec 1]\r\nchannelbits=" + bits + "\r\n");
    CRecordReader reader(path, 1);
    EXPECT_EQ(reader.ChannelPageBits(), bits);
    EXPECT_EQ(SplitChannelBits(reader.ReportBits()).size(), 512u);
}

TEST_F(RecordReaderTest, DamagedFilesGiveDefaultsWhereKeysAreMissing) {
    // A repeatable byte mix: 251 is prime and does not divide 7919, so 251 bytes in a row hold
    // each value from 0 to 250 once, with zero, line ends and '[' among them.
    std::string binary;
    for (int i = 0; i < 100000; ++i) {
        binary += static_cast<char>((i * 7919) % 251);
    }
    struct Case {
        const char* name;
        std::string content;
        std::string status;  // expected `status` of record 1 on the physical page
    };
    const Case cases[] = {
        {"Binary", binary, "-"},
        {"BinaryAroundTheRecord", binary + "\n[Rec 1]\nstatus=ok\n" + binary, "ok"},
        {"MegabyteLineBeforeTheRecord", std::string(1 << 20, 'x') + "\r\n[Rec 1]\r\nstatus=ok\r\n", "ok"},
        {"MegabyteValue", "[Rec 1]\r\nstatus=" + std::string(1 << 20, 'v') + "\r\nmode=m\r\n", std::string(29, 'v')},
        {"NoSections", "status=ok\r\nmode=m\r\n", "-"},
        {"Empty", "", "-"},
    };
    for (const Case& c : cases) {
        CRecordReader reader(Make("damaged.dsl", c.content), 1);
        EXPECT_TRUE(reader.Status().Ok()) << c.name;
        EXPECT_EQ(reader.PhysicalPageTexts()[0], c.status) << c.name;
        EXPECT_LE(reader.ReportBits().size(), kChannelBitsBuffer - 1) << c.name;
    }
}

// Zero bytes (one line without end, a sparse file) before the record, up to the writer's limit:
// a file of that size is read to its end; one byte more is refused before anything is read.
TEST_F(RecordReaderTest, AFileUpToTheWritersLimitIsReadToItsEndALargerOneIsRefused) {
    const std::string tail = "\n[Rec 50]\nstatus=last\n";
    for (size_t size : {CProfileFile::kMaxFileSize, CProfileFile::kMaxFileSize + 1}) {
        const std::string path = Make("big.dsl", "");
        // truncate() extends the empty file with zeros, leaving room for the tail to end exactly
        // at size. The tail's first line feed ends that one long line of zeros.
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size - tail.size())), 0);
        {
            // "r+b" keeps the zeros, where "wb" would empty the file; fclose() flushes the tail
            // before the reader opens it.
            FILE* f = fopen(path.c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            fseek(f, 0, SEEK_END);
            fwrite(tail.data(), 1, tail.size(), f);
            fclose(f);
        }
        CRecordReader reader(path, 50);
        if (size == CProfileFile::kMaxFileSize) {
            EXPECT_TRUE(reader.Status().Ok());
            EXPECT_EQ(reader.PhysicalPageTexts()[0], "last");
        } else {
            EXPECT_EQ(reader.Status().error, EFBIG);
            EXPECT_EQ(reader.DescribeStatus(), path + " is too large for a record file");
            ExpectDefaults(reader);
        }
    }
}

// A job over many records reads the file once and takes each record from its bytes: the same as
// reading the file for each record.
TEST_F(RecordReaderTest, RecordsFromBytesReadOnceEqualThoseReadFromTheFile) {
    // Record 1 occurs twice, the second time with a header in another case, record 2 is absent,
    // and record 3 has blanks and bit loading. The test fixes no winner among the two copies, just
    // that both constructors choose alike.
    const std::string path = Make("r.dsl",
                                  "[Rec 1]\r\nstatus=one\r\n[Rec 3]\r\nmode= G.DMT \r\nchannelbits=1,2,\r\n"
                                  "[rec 1]\r\nstatus=second copy\r\n");
    const std::string content = test::CTempFolder::Read(path);
    for (int number : {1, 2, 3}) {
        const CRecordReader fromFile(path, number);
        const CRecordReader fromBytes(FileResult{path, 0}, content, number);
        EXPECT_EQ(fromBytes.HasRecord(), fromFile.HasRecord()) << number;
        EXPECT_EQ(fromBytes.ReportTexts(), fromFile.ReportTexts()) << number;
        EXPECT_EQ(fromBytes.ReportBits(), fromFile.ReportBits()) << number;
    }
    // The error outranks the bytes: content holds record 1, yet a failed result gives the
    // defaults.
    const CRecordReader failed(FileResult{path, EFBIG}, content, 1);
    EXPECT_EQ(failed.DescribeStatus(), path + " is too large for a record file");
    ExpectDefaults(failed);
}

TEST_F(RecordReaderTest, UnreadableFileGivesDefaultsAndTheReason) {
    CRecordReader folder(m_folder.Path(), 1);
    EXPECT_EQ(folder.Status().error, EISDIR);
    ExpectDefaults(folder);

    // The folder is opened to others and the file closed to them, so the refusal comes from the
    // file. The read runs unprivileged because root is not held back by permission bits.
    ASSERT_EQ(chmod(m_folder.Path().c_str(), 0755), 0);
    const std::string path = Make("locked.dsl", "[Rec 1]\r\nstatus=secret\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    std::string seen = test::RunUnprivileged([&] {
        CRecordReader reader(path, 1);
        return reader.Status().Describe() + "|" + reader.PhysicalPageTexts()[0];
    });
    EXPECT_EQ(seen, path + ": Permission denied|-");
}

}  // namespace
}  // namespace xdsl
