// Tests of CRNUSBHost: the device-ID decision and port text on captured bytes, and enumeration, handles and
// refreshes against the simulated bus of sim/.
#include "RNUSBHost.h"

#include "RNUSBSimAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using rnfwtest::RNUSBSimAccess;

namespace
{

// Checks the host in two ways: its static text functions on fixed strings, and its device list
// against a simulated bus that one process serves for the whole suite. The bus tests first
// describe interfaces with add, then call Refresh to build the list, and walk it with NextPort
// from -1 until a negative answer. Handles are judged from both sides, by what the host returns
// and by the bus's own count of open handles. Each bus test starts from a reset bus.
TEST(RNUSBHostTest, DeviceIdDecision)
{
    // The cases pin these rules: the maker must match as a whole, in either case; a field counts
    // only when a semicolon ends it, so "CMD:D4" at the end of the text fails; and list entries
    // match whole, so "D4X" and "D4 " are refused. QPAGEX beside D4 still accepts the device but
    // turns the flag to 0, while "ZCL,D4" gives 1.
    const struct
    {
        std::string strId;
        bool bAccepted;
        int nIEEE1284_4;
    } cases[] = {
        {"MFG:KORVA;CMD:D4;MDL:PX-1;", true, 1},
        {"MFG:korva;CMD:d4l3;MDL:PX-1;", true, 1},
        {"MFG:KORVAX;CMD:D4;", false, 0},
        {"MFG:KORV;CMD:D4;", false, 0},
        {"MFG:Other;CMD:D4;", false, 0},
        {"CMD:D4;MFG:KORVA", false, 0},
        {"MFG:KORVA;MDL:PX-1;", false, 0},
        {"MFG:KORVA;CMD:D4", false, 0},
        {"MFG:KORVA;CMD:ZCL,QPAGEX,D4;", true, 0},
        {"MFG:KORVA;CMD:QPAGEXL,ZCL;", true, 0},
        {"MFG:KORVA;CMD:ZCL;", false, 0},
        {"MFG:KORVA;CMD:ZCL,D4;", true, 1},
        {"MFG:KORVA;CMD:D4X,D4 ;", false, 0},
        {"MFG:KORVA;CMD:D4;DES:a,b,ZCL,QPAGEX;", true, 1},
        {"MFG:KORVA;CMD:,,D4,;", true, 1},
        // As the driver delivers it: a big-endian length in front, then the text.
        {std::string("\x00\x1E", 2) + "MFG:KORVA;CMD:ZCL,QPAGEX;MDL:L;", true, 0},
        {std::string("MFG:KORVA;CMD:D4\x00;", 18), false, 0},
    };
    for (const auto& c : cases)
    {
        // 7 is neither expected value, so an accepted case passes only if the call really wrote
        // the flag.
        RN_BYTE bFlag = 7;
        // The length comes from the string object, not from a terminator, so the cases with zero
        // bytes inside reach the function whole.
        bool bAccepted = CRNUSBHost::ClassifyDeviceId(reinterpret_cast<const RN_BYTE*>(c.strId.data()),
                                                      static_cast<int>(c.strId.size()), &bFlag);
        EXPECT_EQ(bAccepted, c.bAccepted) << c.strId;
        // For a refused ID the flag is left unchecked; callers may not rely on it.
        if (c.bAccepted)
        {
            EXPECT_EQ(bFlag, c.nIEEE1284_4) << c.strId;
        }
    }
}

TEST(RNUSBHostTest, PortTextAndParametersKey)
{
    // The wanted text is the piece after the last # once a closing #{...} is dropped: "a#b#c#{x}"
    // gives "c". With no # left in front, as in "a#{x}", or with the # in first place, the text is
    // empty.
    const struct
    {
        const char* szPath;
        const char* szText;
    } cases[] = {
        {"\\\\?\\usb#vid_04b8&pid_0001#5&2a0b1e1&0&1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", "5&2a0b1e1&0&1"},
        {"\\\\?\\usb#vid_04b8&pid_0001#inst", "inst"},
        {"\\\\?\\usbprint", ""},
        {"#inst", ""},
        {"a#b#c#{x}", "c"},
        {"a#b#c{x}", ""},
        {"a#{x}", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRNUSBHost::ExtractPortText(rnfwtest::Wide(c.szPath)), c.szText) << c.szPath;
    // Each UTF-16 unit keeps its low byte.
    RNWideText strPath = rnfwtest::Wide("x#");
    // Appended as a unit of its own, because Wide makes units only up to 0xFF. 0x0141 cut to its
    // low byte is 0x41, the letter A.
    strPath += static_cast<RN_WCHAR>(0x0141);
    EXPECT_EQ(CRNUSBHost::ExtractPortText(strPath), "A");

    EXPECT_EQ(CRNUSBHost::MakeParametersKey(rnfwtest::Wide("\\\\?\\usb#vid#inst#{c}")),
              rnfwtest::Wide("System\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\"
                   "##?#usb#vid#inst#{c}\\#\\Device Parameters"));
}

// The bus process is shared by the suite because starting it is slow compared with a reset;
// SetUp's reset keeps devices and counts of one test out of the next.
class RNUSBHostBusTest : public rnfwtest::SimBusTest
{
protected:
    static void SetUpTestSuite() { StartBus("d4device.py"); }
    static void TearDownTestSuite() { StopBus(); }
    void SetUp() override
    {
        ASSERT_NE(s_pBus, nullptr);
        s_pBus->Reset();
    }
    // The path goes into JSON text unchanged, so backslashes must arrive already escaped for JSON.
    // That is why callers write eight in the source for two on the bus: C++ halves them to four
    // and JSON to two.
    static void add(const std::string& strPath, int nPort, const std::string& strId, const std::string& strOptions = "{}")
    {
        s_pBus->AddDevice("plain", strPath, nPort, strId, strOptions);
    }
};

// Both IDs are accepted ones; they differ in the flag, which is 1 for this one and 0 for the next
// because of its QPAGEX entry.
const char s_d4Id[] = "MFG:KORVA;CMD:D4;MDL:PX-1;";
const char s_zclId[] = "MFG:KORVA;CMD:ZCL,QPAGEX;MDL:LX-2;";

// Seven interfaces go in and two must come out, ports 3 and 5. The five between them each drop out
// for a different reason, and none of them may end the enumeration early, which is why a good
// device stands last.
TEST_F(RNUSBHostBusTest, EnumerationKeepsTheMakersDevices)
{
    add("\\\\\\\\?\\\\usb#vid_1#first#{g}", 3, s_d4Id);
    add("\\\\\\\\?\\\\usb#vid_2#other#{g}", 4, "MFG:Other;CMD:D4;");
    add("\\\\\\\\?\\\\usb#vid_3#skipped#{g}", 6, s_d4Id, R"({"skip_detail": true})");
    add("\\\\\\\\?\\\\usb#vid_4#noport#{g}", 7, s_d4Id, R"({"no_port": true})");
    add("\\\\\\\\?\\\\usb#vid_5#noopen#{g}", 8, s_d4Id, R"({"no_open": true})");
    add("\\\\\\\\?\\\\usb#vid_6#noid#{g}", 9, s_d4Id, R"({"no_id": true})");
    add("\\\\\\\\?\\\\usb#vid_7#second#{g}", 5, s_zclId);

    CRNUSBHost host(s_pBus);
    EXPECT_TRUE(host.IsInitialized());
    // The devices are on the bus already, but the list stays empty until the first Refresh.
    EXPECT_EQ(host.NextPort(-1), -1);
    host.Refresh();
    EXPECT_EQ(s_pBus->LastClassGuid(), "28d78fad-5a12-11d1-ae5b-0000f803a8c2");
    EXPECT_EQ(host.NextPort(-1), 3);
    EXPECT_EQ(host.NextPort(3), 5);
    EXPECT_EQ(host.NextPort(5), -1);
    // Port 4 belongs to the refused maker's device, so the list does not know it and the walk
    // cannot go on from there.
    EXPECT_EQ(host.NextPort(4), -1);

    RN_USB_DEVICE_RECORD record;
    ASSERT_TRUE(host.GetDeviceRecord(5, &record));
    EXPECT_EQ(record.nPortNumber, 5);
    EXPECT_STREQ(record.szPortText, "second");
    EXPECT_EQ(record.bIEEE1284_4, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.abDeviceId), s_zclId);
    // The last byte of the buffer stays zero, which lets the ID be read as a C string.
    EXPECT_EQ(record.abDeviceId[RN_USB_DEVICE_ID_SIZE - 1], 0);
    // A null record pointer is allowed and merely asks whether the port is known.
    ASSERT_TRUE(host.GetDeviceRecord(3, nullptr));
    EXPECT_FALSE(host.GetDeviceRecord(4, &record));
    // Every probe handle of the enumeration was closed again.
    RNUSBSimAccess::Report bus = s_pBus->BusReport();
    EXPECT_EQ(bus["open_now"], "0");

    // A failing registry branch or class leaves no list.
    s_pBus->Scenario(R"({"cmd": "fail_begin", "value": true})");
    // Ports 3 and 5 were listed before this call; a refresh that cannot begin must drop them
    // instead of keeping the old list.
    host.Refresh();
    EXPECT_EQ(host.NextPort(-1), -1);
}

TEST_F(RNUSBHostBusTest, HandlesAcrossOpenAndRefresh)
{
    add("usb#a#one#{g}", 3, s_d4Id);
    add("usb#b#two#{g}", 5, s_d4Id);
    CRNUSBHost host(s_pBus);
    host.Refresh();
    RN_BYTE abData[4] = {1, 2, 3, 4};
    // A listed port without an open handle answers -1, the same as a failure.
    EXPECT_EQ(host.Write(3, abData, 4), -1);
    EXPECT_EQ(host.Read(3, abData, 4), -1);
    ASSERT_TRUE(host.Open(3));
    // A port that is already open refuses a second Open, so no handle can be overwritten and lost.
    EXPECT_FALSE(host.Open(3));
    EXPECT_FALSE(host.Open(9));
    ASSERT_TRUE(host.Open(5));
    RNUSBSimAccess::Report bus = s_pBus->BusReport();
    // One entry per successful Open: read interval 10, read total 500, write total 3000, in the
    // order SetTimeouts takes them.
    EXPECT_EQ(bus["timeouts"], "10/500/3000,10/500/3000");
    EXPECT_EQ(host.Write(3, abData, 4), 4);
    // 0 means that no data came; only -1 is a failure.
    EXPECT_EQ(host.Read(3, abData, 4), 0);

    // Port 3 is found again and keeps its handle; port 5 is gone and its handle is closed.
    s_pBus->Scenario(R"({"cmd": "remove", "path": "usb#b#two#{g}"})");
    host.Refresh();
    EXPECT_EQ(host.NextPort(-1), 3);
    EXPECT_EQ(host.NextPort(3), -1);
    bus = s_pBus->BusReport();
    EXPECT_EQ(bus["open_now"], "1");
    // The refusal shows that the handle outlived the refresh, and the write after it that the
    // handle still works.
    EXPECT_FALSE(host.Open(3));
    EXPECT_EQ(host.Write(3, abData, 4), 4);
    host.Close(3);
    // Closing a closed port must have no effect; the count below is 0, not off by one.
    host.Close(3);
    bus = s_pBus->BusReport();
    EXPECT_EQ(bus["open_now"], "0");
}

TEST_F(RNUSBHostBusTest, ARefreshPassesEachHandleToOneRecord)
{
    // Two interfaces share port 4, both open: a refresh that finds both keeps both handles, one
    // each, so that closing them leaves nothing open; when one goes, its handle is closed.
    add("usb#a#one#{g}", 4, s_d4Id);
    add("usb#b#two#{g}", 4, s_d4Id);
    CRNUSBHost host(s_pBus);
    host.Refresh();
    // Open takes just a port number, so with equal ports it has to be called while the walk stands
    // on the record meant. For ports 4 and 4 the walk yields 4 twice and each call opens another
    // record.
    auto openAll = [&host]() {
        for (int nPort = host.NextPort(-1); nPort >= 0; nPort = host.NextPort(nPort))
            host.Open(nPort);
    };
    auto closeAll = [&host]() {
        for (int nPort = host.NextPort(-1); nPort >= 0; nPort = host.NextPort(nPort))
            host.Close(nPort);
    };
    openAll();
    EXPECT_EQ(s_pBus->BusReport()["open_now"], "2");
    host.Refresh();
    // Still 2: no handle was dropped, and the refresh's own probe handles are closed again.
    EXPECT_EQ(s_pBus->BusReport()["open_now"], "2");
    RN_BYTE abData[4] = {1, 2, 3, 4};
    for (int nPort = host.NextPort(-1); nPort >= 0; nPort = host.NextPort(nPort))
        EXPECT_EQ(host.Write(nPort, abData, 4), 4);
    closeAll();
    EXPECT_EQ(s_pBus->BusReport()["open_now"], "0");

    openAll();
    s_pBus->Scenario(R"({"cmd": "remove", "path": "usb#a#one#{g}"})");
    host.Refresh();
    EXPECT_EQ(s_pBus->BusReport()["open_now"], "1");
    RN_USB_DEVICE_RECORD record;
    ASSERT_TRUE(host.GetDeviceRecord(4, &record));
    EXPECT_STREQ(record.szPortText, "two");
    // Nothing was opened since the refresh, so this write can only use the handle carried over to
    // the remaining record.
    EXPECT_EQ(host.Write(4, abData, 4), 4);
    closeAll();
    EXPECT_EQ(s_pBus->BusReport()["open_now"], "0");
}

TEST_F(RNUSBHostBusTest, AWalkMeetsEveryRecordOnceInOrder)
{
    // Interfaces may share a port number: the walk from -1 still meets each record once, in
    // the list's order, and ends; the port names the record the walk stands on.
    const std::vector<std::vector<int>> lists = {{}, {3}, {3, 5}, {1, 2, 1}, {4, 4}, {4, 4, 4}, {2, 1, 2, 1}, {7, 7, 3}};
    for (const std::vector<int>& ports : lists)
    {
        // Called by hand to empty the bus, as all lists run inside one test.
        SetUp();
        std::vector<std::string> texts;
        for (size_t i = 0; i < ports.size(); ++i)
        {
            // The texts r0, r1 and so on tell records with equal ports apart; the port numbers
            // alone could not prove the order.
            texts.push_back("r" + std::to_string(i));
            add("usb#vid_1#" + texts.back() + "#{g}", ports[i], s_d4Id);
        }
        CRNUSBHost host(s_pBus);
        host.Refresh();
        std::vector<int> walked;
        std::vector<std::string> seen;
        // Bounded, so that a walk that goes round fails instead of running on.
        for (int nPort = host.NextPort(-1); nPort >= 0 && walked.size() <= ports.size(); nPort = host.NextPort(nPort))
        {
            walked.push_back(nPort);
            RN_USB_DEVICE_RECORD record;
            ASSERT_TRUE(host.GetDeviceRecord(nPort, &record));
            EXPECT_EQ(record.nPortNumber, nPort);
            seen.push_back(record.szPortText);
        }
        std::string strList;
        for (int nPort : ports)
            strList += std::to_string(nPort) + " ";
        // A walk over {4, 4} that never ends is stopped after three entries and fails here.
        EXPECT_EQ(walked, ports) << strList;
        EXPECT_EQ(seen, texts) << strList;
        // Once the walk is over a port names its first record again.
        if (!ports.empty())
        {
            RN_USB_DEVICE_RECORD record;
            ASSERT_TRUE(host.GetDeviceRecord(ports.back(), &record));
            // For {2, 1, 2, 1} the last port is 1, whose first record is r1, although the walk
            // ended on r3.
            EXPECT_STREQ(record.szPortText, texts[std::find(ports.begin(), ports.end(), ports.back()) - ports.begin()].c_str());
        }
    }
}

} // namespace
