// Tests of CRNFWFileManager: header load and check, package queries, version rows, IPL header and part data.
#include "RNFWFileManager.h"

#include "RNFWTestSupport.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <vector>

using rnfwtest::RcxBytes;
using rnfwtest::WriteFile;

namespace
{

// Writes small .rcx packages to a temporary folder, loads them into a fresh manager and checks
// what the manager then reports. Header text goes in through loadHeader, which runs the manager's
// package check and returns its code, or through loadRaw, which loads the reader directly. Before
// loading another package in the same test, Clear is called, so nothing of the earlier one is left
// to answer.
class RNFWFileManagerTest : public ::testing::Test
{
protected:
    RNFWFileManagerTest() : m_manager(&m_application) {}

    int loadHeader(const std::string& strHeader, const std::string& strData = "")
    {
        // A second load in the same test writes the same file name again, so only the latest
        // package is on disk.
        std::string strPath = WriteFile(m_folder.Path("h.rcx"), RcxBytes(strHeader, strData));
        return m_manager.LoadHeader(CRNString(strPath.c_str()));
    }
    // Loads without the package check, so that the rows see the keys as written.
    void loadRaw(const std::string& strHeader)
    {
        std::string strPath = WriteFile(m_folder.Path("r.rcx"), RcxBytes(strHeader));
        // A failed ASSERT returns from this helper only, not from the calling test, and it needs a
        // void function. That is why loadHeader hands its code back instead.
        ASSERT_EQ(m_manager.GetReader()->Load(CRNString(strPath.c_str()), true), 0);
    }
    std::vector<CRNFWVersionRow*> rows(CRNFWVersionRow* pHead)
    {
        // Holds pointers into the linked rows, not copies, so the list is usable only until
        // FreeRows. A null head gives an empty list.
        std::vector<CRNFWVersionRow*> list;
        for (CRNFWVersionRow* p = pHead; p != nullptr; p = p->next)
            list.push_back(p);
        return list;
    }

    RNTestFolder m_folder;
    // Declared before the manager because the manager is constructed with its address; members are
    // destroyed in reverse order, so the application also outlives it.
    rnfwtest::RecordingApplication m_application;
    CRNFWFileManager m_manager;
};

TEST_F(RNFWFileManagerTest, LoadHeaderReturnsReaderAndCheckCodes)
{
    EXPECT_TRUE(m_manager.IsInitialized());
    EXPECT_EQ(m_manager.Reserved(1, 2), -1);
    EXPECT_EQ(loadHeader("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n1=\"x\""), 10605);
    m_manager.Clear();
    // The kind causes this code, not the lack of parts: kinds 8 and 9 without a part load with 0
    // in later tests.
    EXPECT_EQ(loadHeader("[A]\r\n1=\"1\"\r\n2=\"2\""), 4);
    m_manager.Clear();
    EXPECT_EQ(loadHeader("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0104\"\r\n5=\"4\""), 0);
    EXPECT_EQ(m_manager.GetPackageKind(), 8);
    EXPECT_EQ(m_manager.GetPartCount(), 1);
    EXPECT_EQ(m_manager.GetWaitTime1(), 0); // [B] 1 became "FALSE" for kind 8
    EXPECT_TRUE(m_manager.UsesUpperCaseVersions());
    EXPECT_FALSE(m_manager.UsesZCLStatus());
    m_manager.Clear();
    EXPECT_FALSE(m_manager.GetReader()->IsLoaded());
    EXPECT_EQ(m_manager.GetPackageKind(), 0);
    EXPECT_EQ(m_manager.LoadHeader(CRNString(m_folder.Path("none.rcx").c_str())), -1);
}

TEST_F(RNFWFileManagerTest, QueriesOfAnEmptyAndALoadedPackage)
{
    // With nothing loaded the restrictions let everything pass, while waiting is off.
    EXPECT_TRUE(m_manager.IsDowngradeAllowed());
    EXPECT_TRUE(m_manager.IsSwitchC1Off());
    EXPECT_TRUE(m_manager.CheckHardwareType(5));
    EXPECT_TRUE(m_manager.CheckWebAssistType(5));
    EXPECT_FALSE(m_manager.IsWaitEnabled());

    ASSERT_EQ(loadHeader("[A]\r\n1=\"1\"\r\n2=\"1\"\r\n6=\"12\"\r\n7=\"\"\r\n8=\"3\"\r\n[B]\r\n3=\"-5\"\r\n"
                         "5=\"TRUE\"\r\n6=\"false\"\r\n[C]\r\n1=\"1\"\r\n2=\"yes\"\r\n"
                         "[Z_1]\r\n1=\"Web\"\r\n3=\"0104\"\r\n5=\"2\"\r\n7=\"KEY7\""),
              0);
    EXPECT_TRUE(m_manager.CheckHardwareType(12));
    EXPECT_FALSE(m_manager.CheckHardwareType(0));
    EXPECT_TRUE(m_manager.CheckSoftwareType(99)); // [A] 7 is empty
    EXPECT_TRUE(m_manager.CheckWebAssistType(3));
    EXPECT_FALSE(m_manager.CheckWebAssistType(0));
    EXPECT_TRUE(m_manager.IsWaitEnabled()); // kind 1 defaults [B] 1 to "TRUE"
    EXPECT_TRUE(m_manager.IsWaitOnlyFlag());
    EXPECT_EQ(m_manager.GetWaitTime1(), 0); // a negative time gives 0
    // The header above has no such value, so this is what applies when the package doesn't give
    // one.
    EXPECT_EQ(m_manager.GetWaitTime2(), 150 * 1000);
    EXPECT_TRUE(m_manager.IsFlagB5());
    EXPECT_TRUE(m_manager.IsDowngradeAllowed()); // only exactly "FALSE" refuses
    EXPECT_FALSE(m_manager.IsSwitchC1Off());
    EXPECT_TRUE(m_manager.IsSwitchC2Off());
    EXPECT_TRUE(m_manager.UsesNICVersion());
    CRNString strText("unchanged");
    EXPECT_TRUE(m_manager.GetPartText7(1, &strText));
    EXPECT_STREQ(strText.GetBuffer(), "KEY7");
    // The package has one part and parts count from 1, so part 2 fails. The text stays "KEY7" from
    // the call before, which shows that a failed query does not touch its output.
    EXPECT_FALSE(m_manager.GetPartType(2, &strText));
    EXPECT_STREQ(strText.GetBuffer(), "KEY7");
    EXPECT_TRUE(m_manager.GetPartType(1, &strText));
    EXPECT_STREQ(strText.GetBuffer(), "Web");
}

TEST_F(RNFWFileManagerTest, BuildRows)
{
    CRNFWVersionRow* pRows = nullptr;
    EXPECT_FALSE(m_manager.BuildRows(&pRows));
    EXPECT_FALSE(m_manager.BuildRows(nullptr));

    loadRaw("[A]\r\n2=\"1\"\r\n[D]\r\n1=\"Pack\"\r\n2=\"P\"\r\n3=\"0105\"\r\n5=\"FALSE\"\r\n6=\"ex\"\r\n"
            "[Z_1]\r\n1=\"Firmware\"\r\n5=\"0\"\r\n6=\"TRUE\"");
    ASSERT_TRUE(m_manager.BuildRows(&pRows));
    std::vector<CRNFWVersionRow*> list = rows(pRows);
    // One row only: the package row from [D] stands alone, although part 1 has key 6 set to
    // "TRUE".
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0]->columnKind.GetBuffer(), "COLUMN_PACKAGE");
    EXPECT_STREQ(list[0]->type.GetBuffer(), "Pack");
    EXPECT_STREQ(list[0]->extra.GetBuffer(), "ex");
    EXPECT_STREQ(list[0]->packageVersionText.GetBuffer(), "01.05"); // kind 1's built-in template
    EXPECT_TRUE(list[0]->compare);
    EXPECT_EQ(list[0]->id, 0);
    // The pointers in list dangle from here on; list is filled anew before it is read again.
    m_manager.FreeRows(&pRows);
    EXPECT_EQ(pRows, nullptr);

    m_manager.Clear();
    loadRaw("[A]\r\n2=\"4\"\r\n2=\"9\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"A1\"\r\n6=\"TRUE\"\r\n8=\"true\"\r\n9=\"x\"\r\n"
            "5=\"0\"\r\n[Z_2]\r\n5=\"0\"\r\n6=\"FALSE\"\r\n[Z_3]\r\n1=\"Web\"\r\n3=\"B2\"\r\n4=\"%1\"\r\n"
            "5=\"0\"\r\n6=\"TRUE\"\r\n[Z_4]\r\n5=\"0\"\r\n6=\"true\"");
    ASSERT_TRUE(m_manager.BuildRows(&pRows));
    list = rows(pRows);
    // Key 6 must be exactly "TRUE" for a part to get a row: part 2 has "FALSE" and part 4 has
    // "true", so parts 1 and 3 remain.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0]->columnKind.GetBuffer(), "COLUMN_OTHER");
    EXPECT_EQ(list[0]->id, 1);
    EXPECT_TRUE(list[0]->compare); // key 8 in any case
    EXPECT_TRUE(list[0]->isRnsp);
    EXPECT_STREQ(list[0]->name.GetBuffer(), "");
    // Part 1 has no template in key 4, so its version appears as written.
    EXPECT_STREQ(list[0]->packageVersionText.GetBuffer(), "A1");
    // The id is the part number, not the position in the list: the second row belongs to part 3.
    EXPECT_EQ(list[1]->id, 3);
    EXPECT_FALSE(list[1]->compare);
    EXPECT_EQ(list[1]->previous, list[0]);
    // [A] 1 is absent, so the part's template is read in the non-strict dialect.
    EXPECT_STREQ(list[1]->packageVersionText.GetBuffer(), "2");
    m_manager.FreeRows(&pRows);
    m_manager.FreeRows(nullptr);
}

TEST_F(RNFWFileManagerTest, MakeHeader)
{
    int nLength = -5;
    EXPECT_FALSE(m_manager.MakeHeader(nullptr, 0, nullptr));
    ASSERT_EQ(loadHeader("[A]\r\n1=\"1\"\r\n2=\"9\"\r\n[B]\r\n7=\"258\""), 0);
    RN_BYTE abHeader[12] = {0};
    ASSERT_TRUE(m_manager.MakeHeader(abHeader, sizeof(abHeader), &nLength));
    EXPECT_EQ(nLength, 10);
    // The 258 from [B] 7 is 0x0102 and is stored high byte first, as 0x01, 0x02 at indexes 5 and
    // 6.
    const RN_BYTE abExpected[10] = {0x1B, 0x7C, 0x00, 0x05, 0x00, 0x01, 0x02, 0x7F, 0x80, 0xBF};
    EXPECT_EQ(std::vector<RN_BYTE>(abHeader, abHeader + 10), std::vector<RN_BYTE>(abExpected, abExpected + 10));
    nLength = -5;
    // Nine bytes are one too few for the ten-byte header; the call fails and leaves the length at
    // -5.
    EXPECT_FALSE(m_manager.MakeHeader(abHeader, 9, &nLength));
    EXPECT_EQ(nLength, -5);
    // A null buffer asks for the needed length only, so a capacity of 0 is accepted here.
    EXPECT_TRUE(m_manager.MakeHeader(nullptr, 0, &nLength));
    EXPECT_EQ(nLength, 10);
    // Changes the loaded header in place; "x" is not a number, so even the length query fails.
    m_manager.GetReader()->SetString("B", "7", "x", true);
    EXPECT_FALSE(m_manager.MakeHeader(nullptr, 0, &nLength));
    // LoadHeader answers this kind with 4, so it is set through the reader. Such a package has no
    // header: the call succeeds with length 0, and the bad [B] 7 no longer matters.
    m_manager.GetReader()->SetString("A", "2", "2", true);
    EXPECT_TRUE(m_manager.MakeHeader(abHeader, sizeof(abHeader), &nLength));
    EXPECT_EQ(nLength, 0);
}

TEST_F(RNFWFileManagerTest, PartSizesAndReads)
{
    std::string strFirst = rnfwtest::PatternBytes(100, 1);
    std::string strSecond = rnfwtest::PatternBytes(28, 2);
    ASSERT_EQ(loadHeader("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"1\"\r\n5=\"100\"\r\n"
                         "[Z_2]\r\n1=\"Web\"\r\n3=\"2\"\r\n5=\"28\"",
                         strFirst + strSecond),
              0);
    EXPECT_EQ(m_manager.GetPartSize(1), 100u);
    // Part number -1 stands for all parts together: 100 + 28 = 128.
    EXPECT_EQ(m_manager.GetPartSize(-1), 128u);
    // The filler shows whether a refused read has written anything to the buffer.
    std::string strBuffer(128, 'q');
    RN_BYTE* pBuffer = reinterpret_cast<RN_BYTE*>(&strBuffer[0]);
    EXPECT_FALSE(m_manager.ReadPart(-1, pBuffer, 127));
    EXPECT_EQ(strBuffer, std::string(128, 'q'));
    EXPECT_FALSE(m_manager.ReadPart(-1, nullptr, 128));
    ASSERT_TRUE(m_manager.ReadPart(-1, pBuffer, 128));
    EXPECT_EQ(strBuffer, strFirst + strSecond);
    // Part data lies back to back in part order, so part 2 starts 100 bytes in, yet it lands at
    // the start of the buffer.
    ASSERT_TRUE(m_manager.ReadPart(2, pBuffer, 28));
    EXPECT_EQ(strBuffer.substr(0, 28), strSecond);

    // No part at all: reading all parts fails.
    m_manager.Clear();
    ASSERT_EQ(loadHeader("[A]\r\n1=\"1\"\r\n2=\"8\""), 0);
    EXPECT_EQ(m_manager.GetPartSize(-1), 0u);
    EXPECT_FALSE(m_manager.ReadPart(-1, pBuffer, 128));
}

} // namespace
