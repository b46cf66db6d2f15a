// The profile file: writes change only what they must, byte for byte; reads follow the name,
// blank, duplicate and buffer rules; and the one-pass section scanner reads exactly what the
// in-memory profile reads.
#include "records/profile_file.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "records/profile_section_reader.h"
#include "records/profile_syntax.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

// The arguments of one Write call. The pointers own nothing; the tables below fill them with
// string literals, which live as long as the program.
struct KeyWrite {
    const char* section;
    const char* key;
    const char* value;
};

// A file's bytes, the writes applied to them in order, and the bytes expected at the end. The name
// becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct WriteCase {
    const char* name;
    std::string before;
    std::vector<KeyWrite> writes;
    std::string after;
};

// Test listings show the case's name instead of its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

// The instantiation below registers these tests under Cases/ProfileWriteTest, which keeps them
// apart from the plain TEST that uses the same suite name.
class ProfileWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWriteTest, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    CProfileFile file;
    // Assign sets the content directly. The path is a mere label here, because this test never
    // saves.
    file.Assign("unused", c.before);
    for (const KeyWrite& w : c.writes) {
        ASSERT_TRUE(file.Write(w.section, w.key, w.value));
    }
    EXPECT_EQ(file.Content(), c.after);
    // Each key reads back as its last write gave it, trimmed.
    for (size_t i = 0; i < c.writes.size(); ++i) {
        const KeyWrite& w = c.writes[i];
        bool rewritten = false;
        for (size_t j = i + 1; j < c.writes.size(); ++j) {
            // A later write to the same key makes this one's value out of date, and names are
            // compared as the profile does it. In KeyWrittenTwiceKeepsOneLine the write of "n" is
            // skipped because "N" follows, and of the two writes to "x" just the second is read
            // back.
            rewritten |= SameProfileName(w.section, c.writes[j].section) && SameProfileName(w.key, c.writes[j].key);
        }
        if (rewritten) {
            continue;
        }
        // The file keeps the value as given, but reading trims it, so the expectation is trimmed
        // in the same way: " a=b " becomes "a=b". For a lone blank the first search finds nothing
        // and everything is erased; the second then returns npos, which plus 1 is 0, and erasing
        // from 0 in an empty string is harmless.
        std::string expected = w.value;
        expected.erase(0, expected.find_first_not_of(" \t"));
        expected.erase(expected.find_last_not_of(" \t") + 1);
        // The default "absent" tells a missing key from one with an empty value, and 4096 is large
        // enough that no value in the table is cut.
        EXPECT_EQ(file.Read(w.section, w.key, "absent", 4096), expected) << w.section << "/" << w.key;
    }
}

// Replacing changes only what follows the equals sign, so "Status = old" becomes "Status =new". A
// new key goes after the last non-blank line of the first section with that name: in the
// duplicates case y=8 lands in [A], although [a] already has a y. Added lines end in CR LF even in
// an LF file, and a last line without an end gets one before anything is added after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteTest,
    ::testing::Values(
        WriteCase{"NewFileStartsWithItsHeader",
                  "",
                  {{"Rec 1", "status", "Connected"}, {"Rec 1", "mode", "G.DMT"}, {"Rec 2", "status", "linking"}},
                  "[Rec 1]\r\nstatus=Connected\r\nmode=G.DMT\r\n[Rec 2]\r\nstatus=linking\r\n"},
        WriteCase{"ReplacedValueKeepsNameSpellingAndLineEnd",
                  "[Rec 1]\nStatus = old\nmode=x\n",
                  {{"Rec 1", "status", "new"}},
                  "[Rec 1]\nStatus =new\nmode=x\n"},
        WriteCase{"NewKeyGoesAfterLastNonBlankLineOfItsSection",
                  "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
                  {{"A", "z", "3"}, {"A", "w", "4"}},
                  "[A]\r\nx=1\r\nz=3\r\nw=4\r\n\r\n[B]\r\ny=2\r\n"},
        WriteCase{"NewKeyInLfFileGetsCrLf", "[A]\nx=1\n", {{"A", "y", "2"}}, "[A]\nx=1\ny=2\r\n"},
        WriteCase{"NewSectionAtEndWithoutBlankLine",
                  "[A]\r\nx=1\r\n\r\n",
                  {{"B", "k", "v"}},
                  "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n"},
        WriteCase{"LastLineWithoutLineEndGetsOneBeforeNewSection",
                  "[A]\r\nx=1",
                  {{"B", "k", "v"}},
                  "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        WriteCase{
            "LastLineWithoutLineEndGetsOneBeforeNewKey", "[A]\r\nx=1", {{"A", "y", "2"}}, "[A]\r\nx=1\r\ny=2\r\n"},
        WriteCase{"ReplacingTheLastLineAddsNoLineEnd", "[A]\r\nx=1", {{"A", "x", "22"}}, "[A]\r\nx=22"},
        WriteCase{"HeaderAloneAtEndOfFile", "[A]", {{"A", "k", "v"}}, "[A]\r\nk=v\r\n"},
        WriteCase{"EmptyValueAtEndOfFileThenNewKey",
                  "[A]\r\nx=",
                  {{"A", "x", "1"}, {"A", "y", "2"}},
                  "[A]\r\nx=1\r\ny=2\r\n"},
        WriteCase{"NamesIgnoreAsciiCaseAndBlanks",
                  "[ rec 1 ]\r\n  STATUS\t= a\r\n",
                  {{"Rec 1", "status", "b"}},
                  "[ rec 1 ]\r\n  STATUS\t=b\r\n"},
        WriteCase{"FirstOfDuplicateSectionsAndKeysWins",
                  "[A]\r\nx=1\r\nx=2\r\n[a]\r\nx=3\r\ny=4\r\n",
                  {{"A", "x", "9"}, {"A", "y", "8"}},
                  "[A]\r\nx=9\r\nx=2\r\ny=8\r\n[a]\r\nx=3\r\ny=4\r\n"},
        WriteCase{
            "ForeignLinesKeptByteForByte",
            "; note\r\nloose=1\r\n[broken\r\n[A]\r\nno equals here\r\n\xff\xfe\x01=\x80\r\n[Other]\n  q = r \n",
            {{"A", "k", "v"}, {"loose", "k", "v"}},
            "; note\r\nloose=1\r\n[broken\r\n[A]\r\nno equals here\r\n\xff\xfe\x01=\x80\r\nk=v\r\n[Other]\n  q = r "
            "\n[loose]\r\nk=v\r\n"},
        WriteCase{"ValueWrittenExactlyAsGiven",
                  "",
                  {{"Rec 1", "kuaisu_up", " "}, {"Rec 1", "mode", ""}, {"Rec 1", "x", " a=b "}},
                  "[Rec 1]\r\nkuaisu_up= \r\nmode=\r\nx= a=b \r\n"},
        WriteCase{"KeyWrittenTwiceKeepsOneLine",
                  "[A]\r\nx=1\r\n",
                  {{"A", "x", "2"}, {"A", "x", "3"}, {"A", "n", "1"}, {"A", "N", "2"}},
                  "[A]\r\nx=3\r\nn=2\r\n"},
        WriteCase{"KeyBeforeAnySectionIsNotInIt", "k=v\n[A]\n", {{"A", "k", "2"}}, "k=v\n[A]\nk=2\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileWriteTest, RefusesWhatCannotStandOnOneLine) {
    CProfileFile file;
    file.Assign("unused", "[A]\r\n");
    // Each of these would break the line format or read back as something else. The key "k=" with
    // the value "v" would stand as "k==v" and be read as key k with the value "=v"; a "]" in a
    // section name would close its header early; a line break would start a new line. A blank key
    // and an empty section name leave nothing to look for.
    const KeyWrite refused[] = {{"A", "k", "a\nb"}, {"A", "k", "a\rb"}, {"A]", "k", "v"}, {"A", "k=", "v"},
                                {"A", " ", "v"},    {"", "k", "v"},     {"A", "[k", "v"}, {"A\n", "k", "v"}};
    for (const KeyWrite& w : refused) {
        EXPECT_FALSE(file.Write(w.section, w.key, w.value)) << w.section << "/" << w.key;
    }
    // A refused write must leave the content alone, without even a new section header.
    EXPECT_EQ(file.Content(), "[A]\r\n");
}

// One lookup and its result. The content is a std::string and not a pointer because one case has a
// zero byte in the middle.
struct ReadCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    // Used when the section or the key is not found. It is cut to the buffer like a value but not
    // trimmed, so a default of one blank stays a blank.
    const char* defaultValue;
    // The size counts a closing zero as the old profile calls do, so 4 leaves room for "abc" and 1
    // for nothing.
    size_t buffer;
    std::string expected;
};

// The test framework finds this overload through the type's namespace, so it has to stay in the
// same one as ReadCase.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileReadTest : public ::testing::TestWithParam<ReadCase> {};

// The same lookup goes through CProfileFile, which holds the whole text, and through the scanner,
// which sees it in pieces. Both must give the one expected value, so a change to the rules in one
// reader needs the same change in the other.
TEST_P(ProfileReadTest, BothReadersAgree) {
    const ReadCase& c = GetParam();
    CProfileFile file;
    file.Assign("unused", c.content);
    EXPECT_EQ(file.Read(c.section, c.key, c.defaultValue, c.buffer), c.expected);

    // The scanner, fed in one piece and byte by byte.
    const std::string_view keys[] = {"other", c.key};
    // A piece longer than the content feeds it in a single call. Pieces of one byte put a break at
    // every possible place, such as between CR and LF or inside a name.
    for (size_t piece : {c.content.size() + 1, size_t{1}}) {
        // The cap is far above the length of the values in the table, so any cutting here comes
        // from CutToBuffer and not from the scanner.
        CProfileSectionScanner scanner(c.section, keys, 4095);
        for (size_t i = 0; i < c.content.size(); i += piece) {
            scanner.Feed(std::string_view(c.content).substr(i, piece));
        }
        // A last line without a line end, such as "k=end", is completed by this call and not by
        // Feed.
        scanner.Finish();
        const auto& value = scanner.Value(1);
        EXPECT_EQ(CutToBuffer(value ? *value : c.defaultValue, c.buffer), c.expected) << "pieces of " << piece;
    }
}

// Blanks at the ends of names are dropped, but those inside count, so "Rec  1" is not "Rec 1".
// Once the first [A] is found a later [a] is not searched, even when it alone has the key. A CR
// belongs to the line end just when LF follows: "a\rb\r\r\n" reads as "a\rb\r". The case with a
// zero byte passes its length, 12, because a plain literal would stop at that byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadTest,
    ::testing::Values(
        ReadCase{"BlanksAroundValueRemoved", "[A]\r\nk =  v w \t\r\n", "A", "k", "-", 100, "v w"},
        ReadCase{"CutToBufferSizeMinusOne", "[A]\nk=abcdef\n", "A", "k", "-", 4, "abc"},
        ReadCase{"BufferOfOneGivesEmpty", "[A]\nk=abcdef\n", "A", "k", "-", 1, ""},
        ReadCase{"SingleBlankReadsEmpty", "[A]\r\nk= \r\n", "A", "k", "-", 30, ""},
        ReadCase{"EmptyValue", "[A]\r\nk=\r\n", "A", "k", "-", 30, ""},
        ReadCase{"DefaultNotTrimmed", "[A]\r\n", "A", "k", " ", 1500, " "},
        ReadCase{"DefaultCutToBuffer", "", "A", "k", "abcdef", 4, "abc"},
        ReadCase{"MissingSectionGivesDefault", "[B]\r\nk=1\r\n", "A", "k", "-", 30, "-"},
        ReadCase{"KeyOfLaterSectionNotInThisOne", "[A]\r\nx=1\r\n[B]\r\nk=1\r\n", "A", "k", "-", 30, "-"},
        ReadCase{"LfFile", "[A]\nk=lf\n", "A", "k", "-", 30, "lf"},
        ReadCase{"CrLfFile", "[A]\r\nk=crlf\r\n", "A", "k", "-", 30, "crlf"},
        ReadCase{"LastLineWithoutLineEnd", "[A]\r\nk=end", "A", "k", "-", 30, "end"},
        ReadCase{"CrNotBeforeLfIsContent", "[A]\r\nk=a\rb\r\r\n", "A", "k", "-", 30, "a\rb\r"},
        ReadCase{"NamesIgnoreCaseAndBlanks", "[  rEC 7\t]\r\n\t Status \t=x\r\n", "Rec 7", "status", "-", 30, "x"},
        ReadCase{"FirstDuplicateSectionWins", "[A]\r\nx=1\r\n[a]\r\nk=2\r\n", "A", "k", "-", 30, "-"},
        ReadCase{"FirstDuplicateKeyWins", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "-", 30, "1"},
        ReadCase{"EqualsInsideValue", "[A]\r\nk=a=b\r\n", "A", "k", "-", 30, "a=b"},
        ReadCase{"UnclosedBracketIsNoHeader", "[A]\r\n[broken=1\r\nk=1\r\n", "A", "k", "-", 30, "1"},
        ReadCase{"TextAfterHeaderIgnored", "[A]junk\r\nk=1\r\n", "A", "k", "-", 30, "1"},
        ReadCase{"BytesKeptAsTheyAre", std::string("[A]\r\nk=\xe9\0\xff\r\n", 12), "A", "k", "-", 30,
                 std::string("\xe9\x00\xff", 3)},
        ReadCase{"InnerBlanksOfNamesCount", "[Rec  1]\r\nk=1\r\n", "Rec 1", "k", "-", 30, "-"},
        ReadCase{"InnerTabOfNameIsNoSpace", "[Rec\t1]\r\nk=1\r\n", "Rec 1", "k", "-", 30, "-"},
        ReadCase{"InnerTabOfValueKept", "[A]\r\nk= a\t \tb\t\r\n", "A", "k", "-", 30, "a\t \tb"},
        ReadCase{"ManyBlanksAfterName", "[A" + std::string(300, ' ') + "]\r\nk" + std::string(300, '\t') + "=1\r\n",
                 "A", "k", "-", 30, "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileSectionScannerTest, LongValueIsCutAtTheCapWithoutTrimming) {
    const std::string_view keys[] = {"k", "n"};
    // With a cap of 8, the leading blanks of k are dropped first and do not count; "abc" and the
    // five blanks after it then fill the cap. These blanks stay because more text follows them in
    // the file, so they are not the end of the value. The value of n is 7 bytes long, fits, and is
    // trimmed to "abc".
    CProfileSectionScanner scanner("A", keys, 8);
    scanner.Feed("[A]\r\nk=  abc     " + std::string(1 << 20, 'x') + "\r\n");
    scanner.Feed("n=abc    \r\n[B]\r\n");
    // The scan is complete without Finish: both keys have their values and the header [B] has
    // ended the section.
    EXPECT_TRUE(scanner.Complete());
    EXPECT_EQ(scanner.Value(0), "abc     ");
    EXPECT_EQ(scanner.Value(1), "abc");
}

TEST(ProfileSectionScannerTest, OverlongNamesMatchNothing) {
    // One character beyond the longest name the scanner keeps. The same name stands in the request
    // and in the file, and still must not match.
    const std::string longName(CProfileSectionScanner::kMaxName + 1, 'k');
    const std::string_view keys[] = {longName};
    CProfileSectionScanner scanner("A", keys, 100);
    scanner.Feed("[A]\r\n" + longName + "=1\r\n");
    scanner.Finish();
    // The section's own name is short, so it is found; only the key is lost to the length.
    EXPECT_TRUE(scanner.SectionFound());
    EXPECT_FALSE(scanner.Value(0).has_value());
}

// The framework builds a new fixture for each test, so each one gets a folder of its own.
class ProfileFileDiskTest : public ::testing::Test {
  protected:
    test::CTempFolder m_folder;
};

TEST_F(ProfileFileDiskTest, LoadSaveKeepsBytesAndSavesAgainAfterwards) {
    const std::string path = m_folder.File("r.dsl");
    // Line ends are mixed, one byte is not valid UTF-8 and the last line has no end, so any
    // tidying up on load or save would show.
    const std::string original = "[Rec 2]\nstatus=old\n\n[x]\r\ny=\xff";
    test::CTempFolder::Write(path, original);
    CProfileFile file;
    ASSERT_TRUE(file.Load(path).Ok());
    EXPECT_EQ(file.Content(), original);

    ASSERT_TRUE(file.Write("Rec 1", "status", "a"));
    ASSERT_TRUE(file.Save().Ok());
    // Writing goes on from the content in memory after a save, without loading again. This changes
    // a value near the top of the file, while the next write adds a key to the section that the
    // first save appended.
    ASSERT_TRUE(file.Write("Rec 2", "status", "b"));
    ASSERT_TRUE(file.Write("Rec 1", "mode", "m"));
    ASSERT_TRUE(file.Save().Ok());
    // The sections keep their places: [Rec 1] was added last and stays last. The CR LF after the
    // byte ff was added because the last line had no end when the new header was put after it.
    EXPECT_EQ(test::CTempFolder::Read(path), "[Rec 2]\nstatus=b\n\n[x]\r\ny=\xff\r\n[Rec 1]\r\nstatus=a\r\nmode=m\r\n");
}

TEST_F(ProfileFileDiskTest, MissingFileIsAnEmptyProfileCreatedBySave) {
    const std::string path = m_folder.File("new.dsl");
    CProfileFile file;
    // A missing file counts as success, and the path is remembered, since Save takes none.
    EXPECT_TRUE(file.Load(path).Ok());
    // Loading must not create the file; that is left to Save.
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    ASSERT_TRUE(file.Write("Rec 1", "status", "s"));
    ASSERT_TRUE(file.Save().Ok());
    EXPECT_EQ(test::CTempFolder::Read(path), "[Rec 1]\r\nstatus=s\r\n");
}

TEST_F(ProfileFileDiskTest, LoadFailuresNameTheFile) {
    const std::string big = m_folder.File("big.dsl");
    test::CTempFolder::Write(big, "");
    // truncate extends the empty file to one byte over the limit without writing that much data
    // from the test.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(CProfileFile::kMaxFileSize + 1)), 0);
    struct Case {
        std::string path;
        int error;
    };
    // A folder given as the file must fail with EISDIR and the oversized file with EFBIG, so the
    // caller can tell the causes apart.
    for (const Case& c : {Case{m_folder.Path(), EISDIR}, Case{big, EFBIG}}) {
        CProfileFile file;
        FileResult result = file.Load(c.path);
        EXPECT_EQ(result.error, c.error) << c.path;
        EXPECT_EQ(result.path, c.path);
        // After a failed load the profile holds nothing, not a part of the file.
        EXPECT_EQ(file.Content(), "");
    }
}

}  // namespace
}  // namespace xdsl
