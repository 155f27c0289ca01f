// Tests of CRNUSBDeviceAccess on Wine's real Win32: enumeration without printing interfaces, handles on a file.
#include "RNUSBDeviceAccess.h"

#include "RNTestFolder.h"
#include "RNUSBHost.h"
#include "RNUSBSimAccess.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{

TEST(RNUSBDeviceAccessWin32Test, NoPrintingInterfacesAndNoDevice)
{
    CRNUSBDeviceAccess access;
    if (access.BeginEnumeration(L"28d78fad-5a12-11d1-ae5b-0000f803a8c2"))
    {
        RNWideText strPath;
        EXPECT_EQ(access.GetInterfacePath(0, strPath), IRNUSBDeviceAccessIF::INTERFACE_END);
        access.EndEnumeration();
    }
    EXPECT_FALSE(access.BeginEnumeration(L"not a class"));
    RN_LONG nPort = -5;
    EXPECT_FALSE(access.ReadPortNumber(rnfwtest::Wide("System\\CurrentControlSet\\Control\\DeviceClasses\\{none}\\#\\Device Parameters"),
                                       &nPort));
    EXPECT_EQ(nPort, -5);

    // The host over the platform's calls finds no device and opens none.
    CRNUSBHost host;
    host.Refresh();
    EXPECT_EQ(host.NextPort(-1), -1);
    EXPECT_FALSE(host.Open(1));
}

TEST(RNUSBDeviceAccessWin32Test, HandleCallsOnAFile)
{
    RNTestFolder folder;
    std::string strFile = folder.Path("device.bin");
    CRNUSBDeviceAccess access;
    // Open-always creates the file; it is no communications device, so its time-outs cannot be read.
    RN_USB_HANDLE hDevice = access.OpenDevice(rnfwtest::Wide(strFile));
    ASSERT_NE(hDevice, RN_USB_INVALID_HANDLE);
    EXPECT_FALSE(access.SetTimeouts(hDevice, 10, 500, 3000));
    const RN_BYTE abData[3] = {1, 2, 3};
    EXPECT_EQ(access.WriteDevice(hDevice, abData, 3), 3);
    RN_BYTE abId[16];
    int nReturned = 0;
    EXPECT_FALSE(access.GetDeviceId(hDevice, abId, sizeof(abId), &nReturned));
    access.CloseDevice(hDevice);
    std::ifstream file(strFile, std::ios::binary);
    std::string strContent((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(strContent, std::string("\x01\x02\x03", 3));
    EXPECT_EQ(access.OpenDevice(rnfwtest::Wide(folder.Path("missing\\dir\\x"))), RN_USB_INVALID_HANDLE);
}

} // namespace
