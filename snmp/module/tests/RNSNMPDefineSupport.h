// Helpers of the SNMP module's define-data tests: an "SNMP" node loaded into the module library, and hex bytes.
#pragma once

#include "RNByteArray.h"
#include "RNMDSNMP.h"
#include "RNMemoryStream.h"
#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNTestCaught.h"
#include "RNTestFile.h"
#include "RNXmlDocument.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace snmpdefine
{
// A fixture of tests/data as text.
inline std::string Fixture(const std::string& strName)
{
    return RNReadTestFile(std::string(RN_TEST_SOURCE_DIR) + "/data/" + strName);
}

// The module library after it read an "SNMP" document; what its initialisation threw
// is kept, and the library keeps what it read before a fault, as it does in a program.
class CLoaded
{
public:
    explicit CLoaded(const std::string& strXml)
    {
        CRNMemoryStream stream;
        stream.Open(RN_OPEN_MODE_WRITE);
        stream.Write(reinterpret_cast<const RN_BYTE*>(strXml.data()), static_cast<RN_SIZE_T>(strXml.size()));
        stream.Close();
        controller.GetDocument("SNMP", true)->Load(&stream);
        CRNModuleParamCollection params;
        params.SetController(&controller);
        caught = RNCatchOf([&] { module.Initialize(&params); });
    }
    ~CLoaded()
    {
        CRNModuleParamCollection params;
        params.SetController(&controller);
        module.Terminate(&params);
    }

    CRNModuleController controller;
    CRNMDSNMP module;
    RNCaught caught;
};

// A node of the given children, with the document's root element.
inline std::string Node(const std::string& strChildren)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SNMP>" + strChildren + "</SNMP>";
}

inline std::string Hex(const CRNByteArray& bytes)
{
    std::string strText;
    for (RN_SIZE_T i = 0; i < bytes.GetLength(); ++i)
    {
        char aByte[4];
        std::snprintf(aByte, sizeof(aByte), i == 0 ? "%02X" : " %02X", bytes.GetPtr(i, 1)[0]);
        strText += aByte;
    }
    return strText;
}

inline CRNByteArray Bytes(const std::vector<RN_BYTE>& bytes)
{
    CRNByteArray array;
    array.Alloc(static_cast<RN_SIZE_T>(bytes.size()));
    if (!bytes.empty())
        array.Write(0, bytes.data(), static_cast<RN_SIZE_T>(bytes.size()));
    return array;
}
} // namespace snmpdefine
