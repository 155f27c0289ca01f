// Tarvick.exe for the USB road of the end-to-end test: the shipped program, whose core's USB
// system calls are answered by the simulated bus of sim/usbdevices.py in a process of its own.
#include "FWAppSeam.h"
#include "FirmWareUpdateCoreApp.h"
#include "RNFWApplication.h"
#include "RNUSBSimAccess.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The device on the bus, from RN_TARVICK_USB_DEVICE: "kind|interface path|port number|IEEE
// 1284 device ID|options (JSON)".
std::vector<std::string> deviceFields()
{
    const char* pszDevice = std::getenv("RN_TARVICK_USB_DEVICE");
    std::vector<std::string> fields;
    std::istringstream in(pszDevice != nullptr ? pszDevice : "");
    for (std::string strField; std::getline(in, strField, '|');)
    {
        fields.push_back(strField);
    }
    return fields;
}

class CUsbSimApp : public CFirmWareUpdateCoreApp
{
public:
    BOOL InitInstance() override
    {
        std::vector<std::string> fields = deviceFields();
        m_pBus.reset(new rnfwtest::RNUSBSimAccess());
        if (fields.size() == 5 && m_pBus->Start("usbdevices.py"))
        {
            m_pBus->AddDevice(fields[0].c_str(), fields[1], std::atoi(fields[2].c_str()), fields[3], fields[4]);
            RN_FW_APPLICATION_OPTIONS options;
            options.pUSBAccess = m_pBus.get();
            FWAppSetApplicationOptions(&options);
        }
        return CFirmWareUpdateCoreApp::InitInstance();
    }
    int ExitInstance() override
    {
        int nCode = CFirmWareUpdateCoreApp::ExitInstance();
        FWAppSetApplicationOptions(nullptr);
        m_pBus.reset();
        return nCode;
    }

private:
    std::unique_ptr<rnfwtest::RNUSBSimAccess> m_pBus;
};
} // namespace

CUsbSimApp theApp;
