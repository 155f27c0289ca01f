// The registration of the built-in module libraries: all seven, their names and their order.
#include "RNCMApi.h"
#include "RNModule.h"
#include "RNModuleController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RNModuleLibrariesTest, EveryLibraryRegistersUninitialisedInItsOrder)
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
    // Every library registers once, in the fixed order, under its own name, and is
    // initialised only when the define data first names it.
    EXPECT_EQ(order, api.names);
    for (size_t i = 0; i < api.modules.size(); ++i)
    {
        ASSERT_NE(nullptr, api.modules[i]) << api.names[i];
        EXPECT_EQ(api.names[i], std::string(api.modules[i]->GetModuleName().GetBuffer()));
        EXPECT_FALSE(api.modules[i]->IsInit()) << api.names[i];
        EXPECT_EQ(api.modules[i], api.GetModuleController()->FindModule(api.names[i].c_str()));
    }
    api.GetModuleController()->RemoveAllModuleStaticLibraries();
}
