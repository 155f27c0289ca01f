// CRNModule, IRNModInstanceIF's defaults, CRNModInstanceInfo's reading and ERNDefineFormatException.
#include "RNFrameworkTestSupport.h"

#include "RNDefineFormatException.h"
#include "RNModInstanceInfo.h"
#include "RNModuleInstance.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"

#include <gtest/gtest.h>

// Drives a test module through its life cycle and its making and destroying of interfaces, then
// loads one instance definition three times from a growing XML element. The module's log and the
// count of living interfaces serve as evidence for the first part, the exception text and the
// default values for the second.
TEST(RNModuleTest, InitializeOnceTerminateAlwaysAndInterfacesFromOnNew)
{
    RNTestLog log;
    CRNTestModule module(&log);
    module.SetModuleName("M");
    EXPECT_EQ(0, module.GetPacketCount(""));
    EXPECT_EQ(0, module.GetPacketCount(nullptr));
    module.Terminate(nullptr);
    EXPECT_FALSE(module.IsInit());
    module.Initialize(nullptr);
    module.Initialize(nullptr);
    EXPECT_TRUE(module.IsInit());
    module.Terminate(nullptr);
    EXPECT_FALSE(module.IsInit());
    // Four calls leave three lines: Terminate is passed on even before any Initialize, while the
    // second Initialize in a row is swallowed.
    EXPECT_EQ((std::vector<std::string>{"term M", "init M", "term M"}), log.Lines());

    IRNModInstanceIF* pInterface = module.CreateInstance(nullptr, nullptr);
    CRNModuleInstance instance(nullptr);
    const RNCaught caught = RNCatchOf([&] { module.DestroyInstance(nullptr, &instance, nullptr); });
    EXPECT_EQ("ERNNullObjectException", caught.strClass);
    EXPECT_EQ("RNCMApi", caught.strModule);
    EXPECT_EQ("RNModule", caught.strFile);
    EXPECT_EQ("ERNNullObjectException", RNCatchOf([&] { module.DestroyInstance(pInterface, nullptr, nullptr); }).strClass);
    // Both refused calls above must have left the interface alive, since it is given back only
    // here and the count then has to be zero.
    module.DestroyInstance(pInterface, &instance, nullptr);
    EXPECT_EQ(0, CRNTestInstanceIF::s_nLiving.load());
    // Makes the module yield no interface, which CreateInstance must turn into an exception
    // instead of answering null.
    module.m_bNoInstance = true;
    EXPECT_EQ("ERNMemoryAllocException", RNCatchOf([&] { module.CreateInstance(nullptr, nullptr); }).strClass);
}

TEST(RNModuleTest, DefinitionsReadTheirAttributesWithDefaults)
{
    CRNXmlDocument document;
    CRNXmlElement* pElement = document.CreateElement("Instance");
    document.AppendChild(pElement);
    CRNModInstanceInfo info("Probe.RNPC_for_UDP");
    ERNDefineFormatException* pCaught = nullptr;
    try
    {
        info.Load(pElement);
    }
    catch (ERNDefineFormatException* e)
    {
        pCaught = e;
    }
    ASSERT_NE(nullptr, pCaught);
    EXPECT_EQ("ERNDefineFormatException: Tag name=Instance: Attribute name=module",
              std::string(pCaught->GetMessage().GetBuffer()));
    EXPECT_EQ("RNModInstanceInfo", std::string(pCaught->GetFileName().GetBuffer()));
    // The exception is caught by pointer, so it has to be destroyed by hand once its texts have
    // been read.
    pCaught->Destroy();
    // The failed Load has not even filled in the default method, which a successful one takes from
    // the info's name.
    EXPECT_EQ("", std::string(info.GetMethod()->GetBuffer()));

    pElement->SetAttribute("module", "RNMDRNPC");
    info.Load(pElement);
    EXPECT_EQ("Probe.RNPC_for_UDP", std::string(info.GetMethod()->GetBuffer()));
    EXPECT_EQ("Probe.RNPC_for_UDP", std::string(info.GetMethodRecv()->GetBuffer()));
    EXPECT_EQ("", std::string(info.GetOnStartMethod()->GetBuffer()));
    pElement->SetAttribute("method", "Send");
    pElement->SetAttribute("onEndMethod", "End");
    // Only "method" was set, yet the receive method follows it: it falls back to "Send" here, as
    // it fell back to the info's name before.
    info.Load(pElement);
    EXPECT_EQ("Send", std::string(info.GetMethodRecv()->GetBuffer()));
    EXPECT_EQ("End", std::string(info.GetOnEndMethod()->GetBuffer()));
}
