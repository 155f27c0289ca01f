// The USB seam for tests: the host's system calls answered by a device simulator of sim/ in its own process.
#pragma once

#include "RNFWTestSystem.h"
#include "RNSocket.h"
#include "RNTestProcess.h"
#include "RNUSBDeviceAccessIF.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rnfwtest
{

std::string ToHex(const std::string& strBytes);
std::string FromHex(const std::string& strHex);
// ASCII text as UTF-16 units.
RNWideText Wide(const std::string& strText);

// Answers every call of IRNUSBDeviceAccessIF through the simulator's bus (sim/usbbus.py).
class RNUSBSimAccess : public IRNUSBDeviceAccessIF
{
public:
    typedef std::map<std::string, std::string> Report;

    RNUSBSimAccess() = default;
    ~RNUSBSimAccess() override;

    // Starts the simulator script of sim/ and accepts its connection.
    bool Start(const char* szScript);
    // Sends a JSON scenario command; answers the report's "name=value" lines.
    Report Scenario(const std::string& strJson);
    void Reset();
    // Adds an interface of the simulator's kind ("plain" has no protocol); options are JSON.
    void AddDevice(const char* szKind, const std::string& strPath, int nPort, const std::string& strId,
                   const std::string& strOptions = "{}");
    void SetOptions(const std::string& strPath, const std::string& strOptions);
    Report DeviceReport(const std::string& strPath);
    Report BusReport();

    bool BeginEnumeration(const RN_WCHAR* szClassGuid) override;
    INTERFACE_RESULT GetInterfacePath(RN_ULONG nIndex, RNWideText& strPath) override;
    bool ReadPortNumber(const RNWideText& strKey, RN_LONG* pnPort) override;
    void EndEnumeration() override;
    RN_USB_HANDLE OpenDevice(const RNWideText& strPath) override;
    bool GetDeviceId(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nSize, int* pnReturned) override;
    bool SetTimeouts(RN_USB_HANDLE hDevice, RN_ULONG nReadInterval, RN_ULONG nReadTotal, RN_ULONG nWriteTotal) override;
    int ReadDevice(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nLength) override;
    int WriteDevice(RN_USB_HANDLE hDevice, const RN_BYTE* pData, int nLength) override;
    void CloseDevice(RN_USB_HANDLE hDevice) override;

    // The class text of the last BeginEnumeration.
    std::string LastClassGuid() const { return m_strClassGuid; }

private:
    std::string call(char cOp, const std::string& strPayload);

    CRNSocket m_listener;
    CRNSocket m_connection;
    bool m_bConnected = false;
    RNTestProcess m_process;
    std::string m_strClassGuid;
};

// A fixture whose tests share one simulator process, started for the suite.
class SimBusTest : public ::testing::Test
{
protected:
    static void StartBus(const char* szScript);
    static void StopBus();
    static RNUSBSimAccess* s_pBus;
};

} // namespace rnfwtest
