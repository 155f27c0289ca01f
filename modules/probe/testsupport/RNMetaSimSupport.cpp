// Test support of the meta modules against the simulators: their records, device descriptions, define nodes and socket instances.
#include "RNMetaSimSupport.h"

#include <cstdio>

namespace rnmetatest
{

// Builds the texts that put simulated devices and the code under test on the same footing: JSON
// descriptions for the simulators, and XML define nodes and a socket instance for the framework. A
// device's index gives its name, its MAC address and, for RNPC, its delay, so a test can work out
// the expected answer from the index alone. Values are joined in without escaping, so addresses
// and netmasks must not hold quotes or markup. CountRecorded goes the other way and asks a running
// simulator what it has recorded.
std::string SimMac(int nDevice)
{
    char szMac[32];
    // Device 0 gives 2 and so 00:26:AB:00:00:02; device 254 gives 256, which carries into the next
    // byte as 00:26:AB:00:01:00.
    const int nNumber = nDevice + 2;
    std::snprintf(szMac, sizeof(szMac), "00:26:AB:%02X:%02X:%02X", (nNumber >> 16) & 0xFF, (nNumber >> 8) & 0xFF,
                  nNumber & 0xFF);
    return szMac;
}

namespace
{
std::string device(size_t nIndex, const std::string& strAddress, const char* szNetmask, const std::string& strRest)
{
    // strRest is pasted in after a comma as finished JSON members, so it must not be empty or end
    // in a comma.
    return "{\"name\": \"d" + std::to_string(nIndex) + "\", \"address\": \"" + strAddress + "\", \"netmask\": \"" +
           szNetmask + "\", " + strRest + "}";
}

std::string list(const std::vector<std::string>& items)
{
    std::string strJson = "{\"devices\": [";
    // The separator goes before every item but the first, so an empty vector still gives a valid
    // empty list.
    for (size_t i = 0; i < items.size(); ++i)
        strJson += (i > 0 ? ",\n" : "") + items[i];
    return strJson + "]}";
}
} // namespace

std::string RnpcDevices(const std::vector<std::string>& addresses, const char* szNetmask, int nAnswersPerMillisecond)
{
    std::vector<std::string> items;
    for (size_t i = 0; i < addresses.size(); ++i)
    {
        // The integer division puts devices into groups: at 4 answers per millisecond, devices 0
        // to 3 get a delay of 0, 4 to 7 get 1. A pace of 0 or less leaves the knobs out.
        const std::string strKnobs =
            nAnswersPerMillisecond > 0
                ? "\"knobs\": {\"delayMs\": " + std::to_string(static_cast<int>(i) / nAnswersPerMillisecond) + "}, "
                : "";
        // The function and the names, types and order of the reply fields mirror RnpcNode; change
        // both together.
        items.push_back(device(i, addresses[i], szNetmask,
                               strKnobs + "\"state\": {\"MACAddress\": \"" + SimMac(static_cast<int>(i)) +
                                   "\", \"RNPCVersion\": 56}, \"functions\": [{\"name\": \"Probe\", "
                                   "\"deviceType\": \"00\", \"function\": \"0000\", \"packetType\": \"Q\", \"reply\": ["
                                   "{\"name\": \"MACAddress\", \"type\": \"MACAddress\", \"state\": \"MACAddress\"},"
                                   "{\"name\": \"IPAddress\", \"type\": \"IPV4Address\", \"state\": \"IPAddress\"},"
                                   "{\"name\": \"RNPCVersion\", \"type\": \"Byte\", \"state\": \"RNPCVersion\"}]}]"));
    }
    return list(items);
}

std::string SlpDevices(const std::vector<std::string>& addresses, const char* szNetmask)
{
    std::vector<std::string> items;
    for (size_t i = 0; i < addresses.size(); ++i)
    {
        // Both tags must be spelled as in SlpNode. The model name ends in the index, so the
        // answers of different devices can be told apart.
        items.push_back(device(i, addresses[i], szNetmask,
                               "\"mac\": \"" + SimMac(static_cast<int>(i)) +
                                   "\", \"attributes\": [{\"tag\": \"x-4718-p-nd:mac\", \"from\": \"mac\"}, "
                                   "{\"tag\": \"printer-make-and-model\", \"value\": \"KORVA D" + std::to_string(i) +
                                   "\"}]"));
    }
    return list(items);
}

std::string RnpcNode()
{
    // Requests carry packet type "Q", while the format for received data is declared for the
    // lower-case "q".
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<RNPC>
  <PacketList name="Probe">
    <Function deviceType="00" function="0000" packetType="Q"/>
  </PacketList>
  <PacketList name="RebootPolling">
    <Function deviceType="00" function="0000" packetType="Q"/>
  </PacketList>
  <PacketFormat deviceType="00" function="0000">
    <RecvDataFormat packetType="q">
      <Field name="MACAddress" type="MACAddress" propertyPath="Device.MACAddress"/>
      <Field name="IPAddress" type="IPV4Address" propertyPath="Device.IPAddress"/>
      <Field name="RNPCVersion" type="Byte" propertyPath="Device.Answer"/>
    </RecvDataFormat>
  </PacketFormat>
</RNPC>
)";
}

std::string SlpNode()
{
    // The request is defined once, and both packet lists refer to it by its name "DeviceInfo".
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<SLP>
  <AttrRqst name="DeviceInfo" serviceURL="service:x-4718-p-nd">
    <Tag name="x-4718-p-nd:mac"/>
    <Tag name="printer-make-and-model"/>
  </AttrRqst>
  <PacketList name="Probe">
    <AttrRqst name="DeviceInfo"/>
  </PacketList>
  <PacketList name="RebootPolling">
    <AttrRqst name="DeviceInfo"/>
  </PacketList>
  <AttrRply>
    <Attr name="x-4718-p-nd:mac" propertyPath="Device.MACAddress" type="String"/>
    <Attr name="printer-make-and-model" propertyPath="Device.ModelName" type="String"/>
  </AttrRply>
</SLP>
)";
}

int Simulator::CountRecorded(const std::string& strDevice, const std::string& strText)
{
    const std::string strRecords = ControlLine(strDevice.empty() ? "{\"cmd\": \"record\"}"
                                                                 : "{\"cmd\": \"record\", \"device\": \"" + strDevice + "\"}");
    int nCount = 0;
    // The search moves on by one character, so overlapping matches count: "aa" is found twice in
    // "aaa". An empty text would match at every position.
    for (size_t nAt = strRecords.find(strText); nAt != std::string::npos; nAt = strRecords.find(strText, nAt + 1))
        ++nCount;
    return nCount;
}

std::string SockInstance(const std::string& strAddress, int nPort, bool bBroadcast)
{
    // The caller decides on broadcasting; the address itself is not examined.
    return std::string("<Instance name=\"Sock\" module=\"RNMDSock\">") +
           (bBroadcast ? "<Const name=\"castType\" value=\"broadcast\"/>" : "") +
           "<Const name=\"toAddress\" value=\"" + strAddress + "\"/><Const name=\"toPort\" value=\"" +
           std::to_string(nPort) + "\"/></Instance>";
}

} // namespace rnmetatest
