// Helpers of the SNMP module's run tests: an api with the SNMP and socket modules and the test's define files, and calls.
#pragma once

#include "RNCMApi.h"
#include "RNCMApiConfig.h"
#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProgressListener.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTargetLock.h"
#include "RNTestCaught.h"
#include "RNTestFolder.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace snmprun
{
// What a call ended with: the exception (its protocol and result code for an
// ERNErrorResultException), the call's result value, the progress events as
// "EVENT=value", and how long it took.
struct Outcome
{
    RNCaught caught;
    std::string strProtocol;
    long nResultCode = 0;
    CRNVariant result;
    std::vector<std::string> events;
    long nMilliseconds = 0;
};

typedef std::vector<std::pair<std::string, CRNVariant>> Params;

inline CRNVariant Text(const char* szText)
{
    CRNVariant value;
    value.SetText(szText, RN_ENCODING_UTF8);
    return value;
}

inline CRNVariant Int(long nValue)
{
    CRNVariant value;
    value.SetLong(static_cast<RN_LONG>(nValue));
    return value;
}

// The define files are a ModuleMapping and an SNMP node of the test's own, in a fresh
// folder; the api registers the program's module libraries, the SNMP and socket ones among them.
class CSnmpApi : public IRNFunctionListener, public IRNProgressListener
{
public:
    CSnmpApi(const std::string& strMapping, const std::string& strSnmpNode)
    {
        write("deflist.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DefineFiles><File name=\"mapping.xml\"/>"
                             "<File name=\"snmp.xml\"/></DefineFiles>\n");
        write("mapping.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModuleMapping>" + strMapping +
                                 "</ModuleMapping>\n");
        write("snmp.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SNMP>" + strSnmpNode + "</SNMP>\n");
        CRNCMApiConfig config;
        CRNLocalizeUtility utility;
        utility.SetRootDir(folder.Path().c_str());
        config.SetLocalizeUtility(utility);
        config.SetXmlDefineConfFile("deflist.xml");
        initCaught = RNCatchOf([&] { api.Initialize(&config, nullptr); });
        if (!initCaught.bThrown)
            pTarget = api.CreateTarget();
    }
    ~CSnmpApi() override
    {
        if (pTarget != nullptr)
            pTarget->Release(false);
        api.Terminate();
    }

    // Runs the function against the target on this thread with the parameters; the
    // progress events are taken from the queue once it has returned.
    Outcome Run(const char* szFunction, const char* szPacketList, const Params& params = Params())
    {
        Outcome outcome;
        CRNModuleParamCollection init;
        for (const auto& param : params)
            init.GetParam(param.first.c_str(), true)->Assign(param.second);
        CRNModuleInstance* pInstance = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_events.clear();
        }
        const auto start = std::chrono::steady_clock::now();
        outcome.caught = RNCatchOf(
            [&] {
                pInstance = pTarget->ExecFunction(szFunction, szPacketList, this, this, nullptr, &init, nullptr, nullptr);
            },
            [&](ERNException* p) {
                if (auto* pResult = dynamic_cast<ERNErrorResultException*>(p))
                {
                    outcome.strProtocol = pResult->GetProtocolName().GetBuffer();
                    outcome.nResultCode = pResult->GetResultCode();
                }
            });
        outcome.nMilliseconds = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        // A listener keeps the instance, and its queued records, until it is released.
        for (int i = 0; i < 64; ++i)
            api.DispatchCallback(0);
        if (pInstance != nullptr)
            pInstance->Release();
        outcome.result.Assign(*init.GetResult());
        std::lock_guard<std::mutex> guard(m_mutex);
        outcome.events = m_events;
        return outcome;
    }

    // The property at the path, made when bCreate is set.
    CRNProperty* Property(const char* szPath, bool bCreate = false)
    {
        CRNTargetLock lock(pTarget);
        return pTarget->GetProperties()->FindByPath(szPath, bCreate);
    }

    // The property's value as text, "<none>" when there is no such property.
    std::string TextAt(const char* szPath)
    {
        CRNTargetLock lock(pTarget);
        CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(szPath, false);
        return pProperty != nullptr ? std::string(pProperty->AsString().GetBuffer()) : "<none>";
    }

    void SetText(const char* szPath, const char* szText)
    {
        CRNTargetLock lock(pTarget);
        pTarget->GetProperties()->FindByPath(szPath, true)->SetText(szText, RN_ENCODING_UTF8);
    }

    void OnProgress(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo* pInfo) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(std::string(pInfo->GetEventCode().GetBuffer()) + "=" +
                           std::to_string(pInfo->GetProgressValue()));
    }

    RNTestFolder folder;
    CRNCMApi api;
    CRNTarget* pTarget = nullptr;
    RNCaught initCaught;

private:
    void write(const char* szName, const std::string& strText) { std::ofstream(folder.Path(szName)) << strText; }

    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// An SNMP function whose socket child sends to 127.0.0.1:nPort; the constants go to the
// SNMP instance and to the socket child.
inline std::string Function(const std::string& strName, const char* szMethod, int nPort,
                            const std::string& strSnmpConsts, const std::string& strSockConsts = "")
{
    return "<Instance name=\"" + strName + "\" module=\"RNMDSNMP\" method=\"" + szMethod + "\">" + strSnmpConsts +
           "<Instance name=\"Sock\" module=\"RNMDSock\"><Const name=\"toAddress\" value=\"127.0.0.1\"/>"
           "<Const name=\"toPort\" value=\"" +
           std::to_string(nPort) + "\"/>" + strSockConsts + "</Instance></Instance>";
}

inline std::string Const(const char* szName, const std::string& strValue)
{
    return std::string("<Const name=\"") + szName + "\" value=\"" + strValue + "\"/>";
}
} // namespace snmprun
