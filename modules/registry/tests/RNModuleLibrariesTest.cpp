// The registration of the built-in module libraries: their names, their order, and those not built yet.
#include "RNCMApi.h"
#include "RNModule.h"
#include "RNModuleController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(RNModuleLibrariesTest, TheBuiltLibrariesRegisterUninitialisedInTheirOrder)
{
    struct CRecording : public CRNCMApi
    {
        void AddModuleStaticLibrary(RN_CONST_STR szName, CRNModule* pModule) override
        {
            names.push_back(szName);
            modules.push_back(pModule);
            CRNCMApi::AddModuleStaticLibrary(szName, pModule);
        }
        std::vector<std::string> names;
        std::vector<CRNModule*> modules;
    } api;
    CRNCMApi::InitializeModuleLibraries(api);
    const std::vector<std::string> order = {"RNMDExecFunc", "RNMDProbe", "RNMDRebootPolling", "RNMDRNPC",
                                            "RNMDSNMP",     "RNMDSLP",   "RNMDSock"};
    std::vector<std::string> expected;
    std::string strMissing;
    for (const std::string& strName : order)
    {
        if (std::find(api.names.begin(), api.names.end(), strName) != api.names.end())
            expected.push_back(strName);
        else
            strMissing += (strMissing.empty() ? "" : ", ") + strName;
    }
    // Whatever is built registers once, in the fixed order, under its own name, and is
    // initialised only when the define data first names it.
    EXPECT_EQ(expected, api.names);
    for (size_t i = 0; i < api.modules.size(); ++i)
    {
        ASSERT_NE(nullptr, api.modules[i]) << api.names[i];
        EXPECT_EQ(api.names[i], std::string(api.modules[i]->GetModuleName().GetBuffer()));
        EXPECT_FALSE(api.modules[i]->IsInit()) << api.names[i];
        EXPECT_EQ(api.modules[i], api.GetModuleController()->FindModule(api.names[i].c_str()));
    }
    api.GetModuleController()->RemoveAllModuleStaticLibraries();
    if (!strMissing.empty())
        GTEST_SKIP() << "module libraries not built yet: " << strMissing;
}
