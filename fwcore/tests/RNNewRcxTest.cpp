// Tests of CRNNewRcx on byte-level RCX fixtures: header syntax, package kinds, block places and block reads.
#include "RNNewRcx.h"

#include "RNFWTestSupport.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using rnfwtest::RcxBytes;
using rnfwtest::WriteFile;

namespace
{

// Writes small RCX files byte by byte, loads them with CRNNewRcx and checks the result code, the
// stored sections and keys, and the bytes read back from blocks. Loads add to what the reader
// already holds, so tests that try several files on the shared reader call Clear between them
// unless the accumulation is what they test. A result of 0 does not by itself mean that a package
// was loaded; IsLoaded tells. Blocks are the sections Z_1, Z_2 and so on, with the size under key
// 5, and the reader adds keys of its own such as offset and filepath.
class RNNewRcxTest : public ::testing::Test
{
protected:
    // Writes the bytes to a fresh file and loads it.
    int load(const std::string& strBytes, bool bHeaderOnly = true, const char* szName = "p.rcx")
    {
        return m_reader.Load(CRNString(WriteFile(m_folder.Path(szName), strBytes).c_str()), bHeaderOnly);
    }
    std::string get(const char* szSection, const char* szKey)
    {
        return m_reader.GetString(szSection, szKey).GetBuffer();
    }

    RNTestFolder m_folder;
    CRNNewRcx m_reader;
};

// One header text with the result expected from loading it. The header is a std::string so that it
// can hold a NUL, and check stays null where there is nothing to look at after the load.
struct SSyntaxCase
{
    const char* szName;
    std::string strHeader;
    int nResult;
    // Checked on the loaded reader when the load succeeded.
    std::function<void(CRNNewRcx&)> check;
};

TEST_F(RNNewRcxTest, HeaderSyntaxRules)
{
    // Builds a check for one expected value. The inner lambda captures by copy because it runs
    // after this call has returned, when references to the parameters would dangle.
    auto value = [](const char* szSection, const char* szKey, const char* szExpected) {
        return [=](CRNNewRcx& reader) {
            EXPECT_TRUE(reader.HasKey(szSection, szKey)) << szSection << " " << szKey;
            EXPECT_STREQ(reader.GetString(szSection, szKey).GetBuffer(), szExpected);
        };
    };
    // Result 0 means accepted and 1 a syntax error. A value may have at most 255 bytes. In the
    // upper-case row [a] and [A] are one section, so its first value 1 stays. In the NUL row the
    // explicit length 11 keeps the bytes behind the NUL in the file, yet the text ends at the NUL,
    // inside the open value.
    const SSyntaxCase cases[] = {
        {"only the end mark", "", 0, [](CRNNewRcx& r) { EXPECT_FALSE(r.HasKey("A", nullptr)); }},
        {"key behind the section name", "[A] 1=\"2\"", 0, value("A", "1", "2")},
        {"spaces around a key dropped", "[A]\r\n 2 = \"9\"", 0, value("A", "2", "9")},
        {"tab before = stays in the key", "[A]\r\nKEY\t=\"v\"", 0, value("A", "KEY\t", "v")},
        {"section and key upper-cased", "[a]\r\nver=\"1\"\r\n[A]\r\nVER=\"2\"", 0, value("A", "VER", "1")},
        {"CR inside a value disappears", "[A]\r\nK=\"ab\rcd\"", 0, value("A", "K", "abcd")},
        {"spaces, tabs and quotes in a section name", "[my \"s\"\t#]\r\nK=\"v\"", 0, value("MY \"S\"\t#", "K", "v")},
        {"empty key and blanks after the value", "[B]\r\n=\"x\" \t", 0, value("B", "", "x")},
        {"comment lines", "# first\r\n[A]# after\r\nK=\"v\"\r\n#last", 0, value("A", "K", "v")},
        {"value without quotes", "[A]\r\nK=v", 1, nullptr},
        {"comment after a value", "[A]\r\nK=\"v\" # no", 1, nullptr},
        {"header ends inside a value", "[A]\r\nK=\"v", 1, nullptr},
        {"key before the first section", "K=\"v\"\r\n[A]", 1, nullptr},
        {"LF inside a section name", "[A\r\nB]", 1, nullptr},
        {"= inside a section name", "[A=B]", 1, nullptr},
        {"] inside a key", "[A]\r\nK]=\"v\"", 1, nullptr},
        {"LF before the opening quote", "[A]\r\nK=\r\n\"v\"", 1, nullptr},
        {"value of 255 bytes", "[A]\r\nK=\"" + std::string(255, 'v') + "\"", 0, nullptr},
        {"value of 256 bytes", "[A]\r\nK=\"" + std::string(256, 'v') + "\"", 1, nullptr},
        {"NUL ends the header text", std::string("[A]\r\nK=\"v\0\"", 11), 1, nullptr},
    };
    for (const SSyntaxCase& c : cases)
    {
        SCOPED_TRACE(c.szName);
        // Without this a key of an earlier row would stay in the reader and could satisfy or spoil
        // the check of a later one.
        m_reader.Clear();
        EXPECT_EQ(load(RcxBytes(c.strHeader)), c.nResult);
        EXPECT_EQ(m_reader.IsLoaded(), c.nResult == 0);
        if (c.nResult == 0 && c.check)
            c.check(m_reader);
    }
}

TEST_F(RNNewRcxTest, FileErrors)
{
    // -1 is kept for a file that cannot be opened; a file that opens but has no complete header
    // gives 1.
    EXPECT_EQ(m_reader.Load(CRNString(m_folder.Path("missing.rcx").c_str()), true), -1);
    // A file that ends before CR LF FF, also one with an FF behind a bare LF.
    EXPECT_EQ(load(std::string(rnfwtest::RCX_SIGNATURE) + "[A]\r\n1=\"1\"\r\n"), 1);
    EXPECT_EQ(load(std::string(rnfwtest::RCX_SIGNATURE) + "[A]\n\x0C"), 1);
    EXPECT_FALSE(m_reader.IsLoaded());
    // A wrong signature stores nothing and answers 0; the reader stays not loaded.
    std::string strWrong = RcxBytes("[A]\r\n1=\"1\"");
    strWrong[3] = 'x';
    // The result equals that of a successful load, so a caller has to ask IsLoaded to tell the two
    // apart.
    EXPECT_EQ(load(strWrong), 0);
    EXPECT_FALSE(m_reader.IsLoaded());
    // With a null key, HasKey asks whether the section exists at all.
    EXPECT_FALSE(m_reader.HasKey("A", nullptr));
    EXPECT_EQ(load("RCX"), 0);
    EXPECT_FALSE(m_reader.IsLoaded());
}

TEST_F(RNNewRcxTest, HeaderEndFoundAcrossReadSteps)
{
    // The CR LF FF straddles the 64-byte read steps; the data starts right behind the FF.
    for (size_t nPad = 28; nPad < 36; ++nPad)
    {
        m_reader.Clear();
        std::string strHeader = "[A]\r\nK=\"" + std::string(nPad, 'p') + "\"";
        ASSERT_EQ(load(RcxBytes(strHeader, "DATA")), 0) << nPad;
        // The data starts behind the 32 signature bytes, the header text and the 3 bytes of the
        // end mark. For nPad 28 the header has 8 + 28 + 1 = 37 bytes, so the data starts at 72.
        EXPECT_EQ(m_reader.GetDataStart(), static_cast<RN_LONG>(32 + strHeader.size() + 3));
    }
}

TEST_F(RNNewRcxTest, RepeatedKeysAndWaitTimes)
{
    // Outside [B] the first value of a repeated key stays. In [B] the larger one does, whatever
    // the order: 5 then 7 and 7 then 5 both leave 7.
    ASSERT_EQ(load(RcxBytes("[A]\r\nK=\"first\"\r\nK=\"second\"\r\n[B]\r\n3=\"5\"\r\n3=\"7\"\r\n4=\"7\"\r\n4=\"5\"")),
              0);
    EXPECT_EQ(get("A", "K"), "first");
    EXPECT_EQ(get("B", "3"), "7");
    EXPECT_EQ(get("B", "4"), "7");
    // With overwriting the new value replaces the stored one, also in [B].
    m_reader.SetString("B", "3", "2", true);
    EXPECT_EQ(get("B", "3"), "2");
}

TEST_F(RNNewRcxTest, PackageKinds)
{
    std::string strBlocks = "[Z_1]\r\n5=\"1\"\r\n[Z_2]\r\n5=\"2\"";
    // Kind 4 is not kept as the package's kind. It sets has_rnsp in [A] and isRNSP in the blocks,
    // and the 9 that follows becomes the kind without a conflict.
    ASSERT_EQ(load(RcxBytes("[A]\r\n2=\"4\"\r\n2=\"9\"\r\n" + strBlocks)), 0);
    EXPECT_EQ(m_reader.GetInt("A", "2"), 9);
    EXPECT_EQ(get("A", "has_rnsp"), "1");
    EXPECT_EQ(get("Z_1", "isRNSP"), "1");
    EXPECT_EQ(get("Z_2", "isRNSP"), "1");

    // Two different kinds such as 9 and 10 conflict and give 20002, while repeating one is
    // harmless. Kinds 4 and 6 go together with another kind, which is then the one reported; 6
    // also sets has_package, and is itself the kind when it stands alone.
    const struct
    {
        const char* szKinds;
        int nResult;
        int nKind;
        bool bPackage;
    } cases[] = {
        {"2=\"9\"\r\n2=\"10\"", 20002, -1, false},
        {"2=\"9\"\r\n2=\"9\"", 0, 9, false},
        {"2=\"6\"", 0, 6, true},
        {"2=\"8\"\r\n2=\"6\"", 0, 8, true},
        {"2=\"9\"\r\n2=\"4\"", 0, 9, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szKinds);
        m_reader.Clear();
        EXPECT_EQ(load(RcxBytes(std::string("[A]\r\n") + c.szKinds)), c.nResult);
        if (c.nResult == 0)
        {
            EXPECT_EQ(m_reader.GetInt("A", "2"), c.nKind);
            EXPECT_EQ(m_reader.HasKey("A", "has_package"), c.bPackage);
        }
    }
    // A kind that conflicts with one of an earlier load fails, and clears the loaded model.
    m_reader.Clear();
    ASSERT_EQ(load(RcxBytes("[A]\r\n2=\"8\""), true, "a.rcx"), 0);
    // The failing load takes the first package with it: the kind 8 stored from a.rcx is gone
    // afterwards as well.
    EXPECT_EQ(load(RcxBytes("[A]\r\n2=\"9\""), true, "b.rcx"), 20002);
    EXPECT_FALSE(m_reader.IsLoaded());
    EXPECT_FALSE(m_reader.HasKey("A", "2"));
}

TEST_F(RNNewRcxTest, BlockSizeCodes)
{
    // The code names the block and the fault: 10505 + 100 * n when block n has no size, 20505 +
    // 100 * n when its size is unusable. Block 3 without a size gives 10805, a bad size in block 2
    // gives 20705. In the row with two sizes of 2^62 the first still fits, but adding the second
    // passes the largest offset, 2^63 - 1, so block 2 is blamed.
    const struct
    {
        const char* szBlocks;
        int nResult;
    } cases[] = {
        {"[Z_1]\r\n5=\"1\"\r\n[Z_2]\r\n5=\"1\"\r\n[Z_3]\r\n1=\"x\"", 10805},
        {"[Z_1]\r\n5=\"1\"\r\n[Z_2]\r\n5=\"x\"", 20705},
        {"[Z_1]\r\n5=\"-1\"", 20605},
        {"[Z_1]\r\n5=\"-40\"", 20605}, // a negative size would move the position backwards
        {"[Z_1]\r\n5=\"9223372036854775807\"", 20605}, // past the largest offset
        {"[Z_1]\r\n5=\"4611686018427387904\"\r\n[Z_2]\r\n5=\"4611686018427387904\"", 20705},
        {"[z_1]\r\n1=\"x\"", 10605},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szBlocks);
        m_reader.Clear();
        EXPECT_EQ(load(RcxBytes(c.szBlocks)), c.nResult);
        EXPECT_FALSE(m_reader.IsLoaded());
    }
}

TEST_F(RNNewRcxTest, BlocksArePlacedAndNumbered)
{
    // Z_4 is left out on purpose: numbering stops at the first gap, so the count below is 3
    // although four block sections are present.
    std::string strHeader = "[A]\r\n2=\"9\"\r\n[Z_1]\r\n1=\"Web\"\r\n5=\"10\"\r\n[Z_2]\r\n5=\"0\"\r\n"
                            "[Z_3]\r\n5=\"4\"\r\n[Z_5]\r\n5=\"3\"";
    std::string strPath = WriteFile(m_folder.Path("one.rcx"), RcxBytes(strHeader));
    ASSERT_EQ(m_reader.Load(CRNString(strPath.c_str()), true), 0);
    RN_LONG nStart = m_reader.GetDataStart();
    EXPECT_EQ(nStart, static_cast<RN_LONG>(32 + strHeader.size() + 3));
    EXPECT_EQ(m_reader.GetBlockCount(), 3);
    EXPECT_TRUE(m_reader.HasWebBlock());
    EXPECT_EQ(m_reader.GetInt("Z_1", "offset"), nStart);
    // In header-only mode a block of size 0 takes the position and does not advance it.
    EXPECT_EQ(m_reader.GetInt("Z_2", "offset"), nStart + 10);
    EXPECT_EQ(m_reader.GetInt("Z_3", "offset"), nStart + 10);
    EXPECT_EQ(get("Z_3", "filepath"), strPath);
    EXPECT_FALSE(m_reader.HasKey("Z_1", "isRNSP"));
    // Z_5 follows a gap: no block, and no block operation finds it.
    EXPECT_EQ(m_reader.GetSectionNumber("Z_5"), -1);
    // The section's number is its block number, counted from 1; -1 stands for a section that is no
    // block.
    EXPECT_EQ(m_reader.GetSectionNumber("Z_3"), 3);
    EXPECT_EQ(m_reader.GetBlockSize(5), 0u);

    // A second file's blocks follow on from Z_4, each with its own file and offset.
    std::string strSecond = "[Z_1]\r\n5=\"2\"\r\n[Z_2]\r\n5=\"6\"";
    std::string strPath2 = WriteFile(m_folder.Path("two.rcx"), RcxBytes(strSecond));
    ASSERT_EQ(m_reader.Load(CRNString(strPath2.c_str()), true), 0);
    RN_LONG nStart2 = static_cast<RN_LONG>(32 + strSecond.size() + 3);
    EXPECT_EQ(m_reader.GetBlockCount(), 5);
    EXPECT_EQ(get("Z_4", "filepath"), strPath2);
    // Offsets count from the start of the block's own file, so the first block of the second file
    // starts at that file's data start and not behind the blocks of the first.
    EXPECT_EQ(m_reader.GetInt("Z_4", "offset"), nStart2);
    EXPECT_EQ(m_reader.GetInt("Z_5", "offset"), nStart2 + 2);
    // The 6 comes from the second file's Z_2. The stray Z_5 of the first file, with size 3, does
    // not get in the way of the new number.
    EXPECT_EQ(m_reader.GetBlockSize(5), 6u);
    EXPECT_EQ(get("Z_1", "filepath"), strPath);
}

TEST_F(RNNewRcxTest, DataMarkerSearch)
{
    const std::string strMarker = "TAMRI KORVA KorvaNet Data";
    std::string strFirst = rnfwtest::PatternBytes(5000, 3);
    // In a full load a size of 0 or an empty size means that the block runs up to the next marker.
    // Block 2 states its 3 bytes, so no marker follows it in the data.
    std::string strHeader = "[Z_1]\r\n5=\"0\"\r\n[Z_2]\r\n5=\"3\"\r\n[Z_3]\r\n5=\"\"";
    // The last block's marker stands at the very end with only its 24 compared bytes.
    std::string strData = strFirst + strMarker + "abc" + "xy" + strMarker.substr(0, 24);
    ASSERT_EQ(load(RcxBytes(strHeader, strData), false), 0);
    RN_LONG nStart = m_reader.GetDataStart();
    EXPECT_EQ(m_reader.GetBlockSize(1), 5000u);
    // The marker takes 25 bytes although only 24 are compared, so block 2 starts 5025 bytes into
    // the data and block 3 at 5028.
    EXPECT_EQ(m_reader.GetInt("Z_2", "offset"), nStart + 5000 + 25);
    EXPECT_EQ(m_reader.GetBlockSize(3), 2u);
    EXPECT_EQ(m_reader.GetInt("Z_3", "offset"), nStart + 5000 + 25 + 3);

    std::string strBuffer(5000, '\0');
    ASSERT_TRUE(m_reader.ReadBlock(1, reinterpret_cast<RN_BYTE*>(&strBuffer[0]), 5000));
    EXPECT_EQ(strBuffer, strFirst);

    // No marker up to the end of the file: the block's size cannot be known.
    m_reader.Clear();
    // 23 marker bytes are one short of the 24 compared, so the search runs to the end of the file
    // without a match.
    EXPECT_EQ(load(RcxBytes("[Z_1]\r\n5=\"0\"", strFirst + strMarker.substr(0, 23)), false), 1);
    EXPECT_FALSE(m_reader.IsLoaded());
}

TEST_F(RNNewRcxTest, ValuesAndBlockReads)
{
    std::string strData = "0123456789";
    // The blocks claim 4 + 6 + 4 = 14 bytes but only 10 follow the header. A header-only load
    // accepts that, and the shortage shows when block 3 is read.
    ASSERT_EQ(load(RcxBytes("[A]\r\nN=\"12abc\"\r\nE=\"\"\r\nF=\"1.5\"\r\n[Z_1]\r\n5=\"4\"\r\n[Z_2]\r\n5=\"6\"\r\n"
                            "[Z_3]\r\n5=\"4\"",
                            strData)),
              0);
    // -1 answers both a value with trailing text and a missing key, so HasKey is needed to tell
    // them apart. A fraction is cut instead: 1.5 gives 1.
    EXPECT_EQ(m_reader.GetInt("A", "N"), -1);
    EXPECT_EQ(m_reader.GetInt("A", "missing"), -1);
    EXPECT_EQ(m_reader.GetInt("A", "E"), 0);
    EXPECT_EQ(m_reader.GetInt("A", "F"), 1);
    EXPECT_EQ(m_reader.GetBlockSize(9), 0u);
    EXPECT_EQ(get("A", "missing"), "");

    char abBuffer[8];
    // Filling with q makes any write visible: the refused read has to leave all 8 bytes as they
    // are.
    memset(abBuffer, 'q', sizeof(abBuffer));
    EXPECT_FALSE(m_reader.ReadBlock(2, reinterpret_cast<RN_BYTE*>(abBuffer), 5));
    EXPECT_EQ(std::string(abBuffer, 8), std::string(8, 'q'));
    // A buffer larger than the block is allowed. Block 2 holds 6 bytes, and the 2 behind them are
    // set to zero.
    ASSERT_TRUE(m_reader.ReadBlock(2, reinterpret_cast<RN_BYTE*>(abBuffer), 8));
    EXPECT_EQ(std::string(abBuffer, 8), std::string("456789\0\0", 8));
    EXPECT_FALSE(m_reader.ReadBlock(2, nullptr, 8));
    EXPECT_FALSE(m_reader.ReadBlock(9, reinterpret_cast<RN_BYTE*>(abBuffer), 8));
    // Block 3 reaches past the end of the file: nothing is read from outside it.
    EXPECT_FALSE(m_reader.ReadBlock(3, reinterpret_cast<RN_BYTE*>(abBuffer), 8));
}

TEST_F(RNNewRcxTest, EntryEditing)
{
    m_reader.SetString("S", "K", "1", false);
    m_reader.SetInt("S", "L", -7, false);
    m_reader.SetString("T", "K", "x", false);
    // A null value changes nothing, even with overwriting allowed.
    m_reader.SetString("S", "K", nullptr, true);
    EXPECT_EQ(get("S", "K"), "1");
    EXPECT_EQ(m_reader.GetInt("S", "L"), -7);
    // The whole section moves, with the keys K and L, and the old name is gone.
    m_reader.RenameSection("S", "U");
    EXPECT_FALSE(m_reader.HasKey("S", nullptr));
    EXPECT_EQ(get("U", "L"), "-7");
    m_reader.Remove("U", "K");
    EXPECT_FALSE(m_reader.HasKey("U", "K"));
    EXPECT_TRUE(m_reader.HasKey("U", "L"));
    // A null key removes the section with all that is left in it.
    m_reader.Remove("U", nullptr);
    EXPECT_FALSE(m_reader.HasKey("U", nullptr));
    EXPECT_TRUE(m_reader.HasKey("T", nullptr));

    rnfwtest::RecordingApplication application;
    m_reader.Dump(&application);
    // A null application is accepted and adds nothing, so the text below holds just one dump, of
    // the single entry left.
    m_reader.Dump(nullptr);
    EXPECT_EQ(application.Text(), "FM : NewRcx Information\n  [T] K = \"x\"\n");
}

TEST_F(RNNewRcxTest, RawBinaryIsOneBlockPackage)
{
    std::string strPath = WriteFile(m_folder.Path("fw.bin"), "raw firmware");
    // A raw file has no header, so the reader makes up the entries checked below and takes the
    // file's whole length, 12 bytes, as the size of the one block.
    ASSERT_EQ(m_reader.LoadRawBinary(CRNString(strPath.c_str())), 0);
    EXPECT_TRUE(m_reader.IsLoaded());
    EXPECT_EQ(m_reader.GetBlockCount(), 1);
    EXPECT_EQ(m_reader.GetInt("A", "2"), 9);
    EXPECT_EQ(get("A", "3"), "KORVA-IPL");
    EXPECT_EQ(get("B", "7"), "0");
    EXPECT_EQ(get("Z_1", "1"), "Firmware");
    EXPECT_TRUE(m_reader.HasKey("Z_1", "3"));
    EXPECT_EQ(m_reader.GetBlockSize(1), 12u);
    char abBuffer[12];
    ASSERT_TRUE(m_reader.ReadBlock(1, reinterpret_cast<RN_BYTE*>(abBuffer), 12));
    EXPECT_EQ(std::string(abBuffer, 12), "raw firmware");
    // A failed load also ends the loaded state that the earlier success had set.
    EXPECT_EQ(m_reader.LoadRawBinary(CRNString(m_folder.Path("none.bin").c_str())), -1);
    EXPECT_FALSE(m_reader.IsLoaded());
}

} // namespace
