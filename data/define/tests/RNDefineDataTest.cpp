// Conformance of the shipped define data, both forms, through the framework and the module libraries.
// Every name the managers and the modules ask for is there, written as its readers read it.
#include "RNDefineDataSupport.h"

#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNScriptCollection.h"
#include "RNScriptParams.h"
#include "RNTarget.h"
#include "RNXmlElement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace definedata;

namespace
{
// Checks the shipped define data against what its readers expect. The first test shows that the
// binary and the XML form hold the same documents and scripts, which lets the property and name
// tests read the binary form alone. Tests that need resolved values build a Framework; tests of
// spelling and cross references walk the raw elements of Documents, and some hold the two side by
// side. writtenPaths gathers the property paths the data fills, and kCommands pairs functions with
// packet lists. The last test loads renamed copies to show that a missing name is noticed.
const char* const kDocuments[] = {"ModuleMapping", "PropertyRoot", "RNPC", "SLP", "SNMP"};

// Tells a value still in the form %NAME% from a resolved one. The length must exceed 2, so "%%",
// with no name between the signs, does not count.
bool isReference(const std::string& strValue)
{
    return strValue.size() > 2 && strValue.front() == '%' && strValue.back() == '%';
}

std::string lower(std::string strText)
{
    // Shifts the ASCII capitals only and so does not depend on the locale: 'T' is 84, and 84 - 65
    // + 97 gives 116, 't'. Other bytes stay as they are.
    for (char& c : strText)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return strText;
}

// How a property's value reads, by the element that writes it.
enum class Kind
{
    Number,
    Text,
    Bytes,
    // Kept apart from Text, so a path read as an address fails the check when its writers give
    // plain text only.
    Address,
};

// The kind of value the field, OID or attribute type writes.
std::set<Kind> kindsOf(const std::string& strWriter, const std::string& strType)
{
    // The type is compared in lower case, so a difference in capitals does not change the kind;
    // strWriter has to match exactly.
    const std::string t = lower(strType);
    if (strWriter == "RNPC")
    {
        if (t == "byte" || t == "ushort" || t == "leushort" || t == "ulong")
            return {Kind::Number};
        if (t == "string" || t == "nullstring" || t == "varstring" || t == "lengthstring" ||
            t == "macaddress")
            return {Kind::Text};
        if (t == "bytearray" || t == "nullbytearray" || t == "varbytearray" || t == "cipherkey")
            return {Kind::Bytes};
        if (t == "ipv4address")
            return {Kind::Address};
    }
    if (strWriter == "SNMP")
    {
        if (t == "integer" || t == "counter" || t == "gauge" || t == "timeticks" || t == "counter64")
            return {Kind::Number};
        // An octet string may be read as text or as raw bytes. Giving both kinds lets a reader of
        // either one pass, since the check asks whether its kind is in the set.
        if (t == "octetstring")
            return {Kind::Text, Kind::Bytes};
        if (t == "oidstring")
            return {Kind::Text};
        if (t == "oid")
            return {Kind::Bytes};
        if (t == "ipaddress")
            return {Kind::Address};
    }
    if (strWriter == "SLP")
    {
        if (t == "integer" || t == "boolean" || t == "hexuint32le" || t == "hexuint32be")
            return {Kind::Number};
        // An SLP string can also carry an address, so it satisfies a reader of either kind.
        if (t == "string")
            return {Kind::Text, Kind::Address};
        if (t == "opaque")
            return {Kind::Bytes};
    }
    // The socket writes the sender's address and has no type attribute, so strType is ignored
    // here.
    if (strWriter == "Sock")
        return {Kind::Address};
    // An unknown type gives no kind. The path is still recorded by writtenPaths, so a reader of it
    // fails on the kind and not as a path that nothing writes.
    return {};
}

// Every property path the data writes into a NIF (a table row's index as %d), with the
// kinds of value its writers give it.
std::map<std::string, std::set<Kind>> writtenPaths(Documents& docs)
{
    std::map<std::string, std::set<Kind>> written;
    auto add = [&](const std::string& strPath, const std::set<Kind>& kinds)
    {
        // Kinds from several writers of one path add up. The entry is created even when kinds is
        // empty, while an empty path is dropped, so the map has no entry for "".
        if (!strPath.empty())
            written[strPath].insert(kinds.begin(), kinds.end());
    };
    ForEachElement(docs.Root("RNPC"),
                   [&](CRNXmlElement* pElement, const std::vector<CRNXmlElement*>& chain)
                   {
                       // Only a Field directly inside RecvDataFormat writes to the NIF; the same
                       // element inside SendDataFormat is a reader and is handled by the test. The
                       // chain is empty for children of the root, so that is asked before back().
                       const bool bReply =
                           !chain.empty() && chain.back()->GetTagName() == CRNString("RecvDataFormat");
                       if (bReply && pElement->GetTagName() == CRNString("Field"))
                           add(Attr(pElement, "propertyPath"), kindsOf("RNPC", Attr(pElement, "type")));
                       // The path on the packet format itself counts as a number, apart from the
                       // paths of the fields inside it.
                       if (pElement->GetTagName() == CRNString("PacketFormat"))
                           add(Attr(pElement, "propertyPath"), {Kind::Number});
                   });
    // A function that keeps the reply's device number writes the DeviceNumber key property.
    bool bSavesDeviceNumber = false;
    std::string strDeviceNumberPath;
    // One walk collects both facts and the path is added after it, so it does not matter whether
    // the Function or the KeyProperty comes first in the document.
    ForEachElement(docs.Root("RNPC"),
                   [&](CRNXmlElement* pElement, const std::vector<CRNXmlElement*>&)
                   {
                       // Once one function has saved the number, the flag stays true for the rest
                       // of the walk.
                       if (pElement->GetTagName() == CRNString("Function"))
                           bSavesDeviceNumber =
                               bSavesDeviceNumber || lower(Attr(pElement, "saveDeviceNumber")) == "true";
                       if (pElement->GetTagName() == CRNString("KeyProperty") &&
                           Attr(pElement, "name") == "DeviceNumber")
                           strDeviceNumberPath = Attr(pElement, "propertyPath");
                   });
    if (bSavesDeviceNumber)
        add(strDeviceNumberPath, {Kind::Number});
    // Children looks at the direct children of the root, which are the OID definitions; the OID
    // elements inside a PDU only refer to them by name and are not met here.
    for (CRNXmlElement* pOID : Children(docs.Root("SNMP"), "OID"))
    {
        const std::string strPath = Attr(pOID, "propertyPath");
        if (strPath.empty())
            continue;
        // A table column is stored below its parent with a literal %d for the row: parent
        // MIB.krvVersion and column Desc give MIB.krvVersion.%d.Desc, which is how the test spells
        // the path it looks for.
        const bool bTable = lower(Attr(pOID, "table")) == "true";
        add(bTable ? Attr(pOID, "parentPropertyPath") + ".%d." + strPath : strPath,
            kindsOf("SNMP", Attr(pOID, "type")));
    }
    for (CRNXmlElement* pReply : Children(docs.Root("SLP"), "AttrRply"))
    {
        for (CRNXmlElement* pAttr : Children(pReply, "Attr"))
            add(Attr(pAttr, "propertyPath"), kindsOf("SLP", Attr(pAttr, "type")));
    }
    // The walk covers the whole mapping, so a fromAddressPath counts at whatever depth the Const
    // element stands.
    ForEachElement(docs.Root("ModuleMapping"),
                   [&](CRNXmlElement* pElement, const std::vector<CRNXmlElement*>&)
                   {
                       if (pElement->GetTagName() == CRNString("Const") &&
                           Attr(pElement, "name") == "fromAddressPath")
                           add(Attr(pElement, "value"), kindsOf("Sock", ""));
                   });
    return written;
}

// The function the manager runs for a packet list, by the list's base name.
struct Command
{
    // Name of the top-level instance that runs the command, as FindModInstanceInfo knows it.
    const char* szFunction;
    // Name of the packet list handed to that function.
    const char* szList;
};
// Rows and not a map, because one function serves many lists: IOData_RNPC_Unicast stands in eight
// rows and IOData_RNPC_Broadcast in six. A new command of the manager needs its row here to be
// checked.
const Command kCommands[] = {
    {"Probe", "Probe"},
    {"RebootPolling", "RebootPolling"},
    {"CheckUnicast_RNPC_Unicast", "CheckUnicast_Unicast"},
    {"CheckUnicast_RNPC_Broadcast", "CheckUnicast_Broadcast"},
    {"IOData_RNPC_Unicast", "GetListInfo_Unicast"},
    {"IOData_RNPC_Broadcast", "GetListInfo_Broadcast"},
    {"IOData_RNPC_Unicast", "GetDetail_Unicast"},
    {"IOData_RNPC_Broadcast", "GetDetail_Broadcast"},
    {"IOData_RNPC_Unicast", "SetDetail_Unicast"},
    {"IOData_RNPC_Broadcast", "SetDetail_Broadcast"},
    {"IOData_RNPC_Unicast", "GetLockStatus_Unicast"},
    {"IOData_RNPC_Broadcast", "GetLockStatus_Broadcast"},
    {"IOData_RNPC_Unicast", "Unlock_Unicast"},
    {"IOData_RNPC_Broadcast", "Unlock_Broadcast"},
    {"IOData_RNPC_Unicast", "Lock_Unicast"},
    {"IOData_RNPC_Broadcast", "Lock_Broadcast"},
    // The status commands run only after the device answered unicast.
    {"IOData_RNPC_Unicast", "GetStatus_Unicast"},
    {"IOData_RNPC_Unicast", "GetStatus_ZCL_Unicast"},
};

const Form kForms[] = {Form::Binary, Form::XmlList};
} // namespace

// Loads both forms with the loader alone and compares them document by document as canonical text.
// Other tests lean on this one when they read a single form.
TEST(RNDefineDataTest, BothFormsHoldTheSameDocumentsAndScripts)
{
    Documents binary(Form::Binary);
    Documents list(Form::XmlList);
    // A failed load has to end the test here, since the comparisons below would say nothing about
    // the data.
    ASSERT_FALSE(binary.LoadError().bThrown) << binary.LoadError().strMessage;
    ASSERT_FALSE(list.LoadError().bThrown) << list.LoadError().strMessage;
    for (const char* szName : kDocuments)
    {
        // Canonical reads its element without a null check, so a missing root must stop the test
        // before the comparison.
        ASSERT_NE(nullptr, binary.Root(szName)) << szName;
        ASSERT_NE(nullptr, list.Root(szName)) << szName;
        // Attribute order, comments and white space do not count, but the number, order and
        // nesting of the elements do.
        EXPECT_EQ(Canonical(list.Root(szName)), Canonical(binary.Root(szName))) << szName;
    }
    // The scripts: those the socket module asks for, and the conditions of the data.
    for (CRNDefineLoader* pLoader : {&binary.Loader(), &list.Loader()})
    {
        std::set<std::string> names;
        for (CRNScriptIterator it = pLoader->GetScripts()->GetIterator(); !it.IsEnd(); it.Next())
            names.insert(it.Get()->GetName().GetBuffer());
        // The sets must be equal, so a script added to the data fails here until its name is
        // added, just as a lost one does.
        EXPECT_EQ((std::set<std::string>{"IsRetryForOpenError", "IsRetryForWriteError", "IsSNMPEnabled"}),
                  names);
    }
}

// Asks the controller for the functions by name, and then compares the Instance elements of the
// mapping with the definitions the controller holds.
TEST(RNDefineDataTest, EveryFunctionAndSwitchTheManagersNameExists)
{
    for (Form eForm : kForms)
    {
        SCOPED_TRACE(FormName(eForm));
        // Built anew in each pass and terminated at its end, so nothing of one form is left when
        // the other is loaded.
        Framework framework(eForm);
        ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
        // The functions the device communication manager runs, and the probe and reboot-polling
        // sub-instances that the network manager switches and the probe session ranks: exactly
        // these, since a sub-instance of another name would probe without a rank.
        const std::map<std::string, std::set<std::string>> kFunctions = {
            {"Probe",
             {"Probe.RNPC_for_UDP", "Probe.RNPC_for_UDP_Subnet", "Probe.SLP", "Probe.SLP_for_Subnet",
              "Probe.SLP_for_Subnet1dot1"}},
            {"RebootPolling",
             {"RebootPolling.RNPC_for_UDP", "RebootPolling.RNPC_for_UDP_Subnet",
              "RebootPolling.RNPC_for_UDP_Unicast", "RebootPolling.SLP", "RebootPolling.SLP_for_Subnet"}},
            {"CheckUnicast_RNPC_Unicast", {}},
            {"CheckUnicast_RNPC_Broadcast", {}},
            {"IOData_RNPC_Unicast", {}},
            {"IOData_RNPC_Broadcast", {}},
        };
        for (const auto& function : kFunctions)
        {
            CRNModInstanceInfo* pInfo = framework.Controller()->FindModInstanceInfo(function.first.c_str());
            ASSERT_NE(nullptr, pInfo) << function.first;
            // An empty set here means that the children are not looked at, not that there must be
            // none.
            if (function.second.empty())
                continue;
            std::set<std::string> children;
            for (CRNModInstanceInfoIterator it = pInfo->GetIterator(); !it.IsEnd(); it.Next())
                children.insert(it.Get()->GetName()->GetBuffer());
            // Children carry their full dotted name, so the expected names repeat the parent, as
            // in Probe.SLP. Both a missing and an additional child fail.
            EXPECT_EQ(function.second, children) << function.first;
        }

        // Every Instance element became a definition: one whose module is not registered would
        // be left out without a word.
        Documents docs(eForm);
        // The elements come from a separate load of the same form, so an instance that the
        // framework dropped is still listed here and is then not found by the controller.
        for (const InstanceDef& def : Instances(docs.Root("ModuleMapping")))
        {
            CRNModInstanceInfo* pInfo = framework.Controller()->FindModInstanceInfo(def.strFullName.c_str());
            ASSERT_NE(nullptr, pInfo) << def.strFullName;
            EXPECT_NE(nullptr, pInfo->GetModule()) << def.strFullName;
        }
    }
}

// Has the framework count the packets for each row of kCommands, and then looks at the functions
// in the lists whose names start with Unlock_ or Lock_.
TEST(RNDefineDataTest, EveryPacketListTheCommandsRunHasPackets)
{
    for (Form eForm : kForms)
    {
        SCOPED_TRACE(FormName(eForm));
        Framework framework(eForm);
        ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
        for (const Command& command : kCommands)
        {
            // Zero is the count for a list that does not exist, as the test of the renamed copies
            // shows, so the count must be above it. A failing row does not keep the others from
            // being checked.
            EXPECT_LT(0, framework.Api().GetPacketCount(command.szFunction, command.szList))
                << command.szFunction << " " << command.szList;
        }

        // The unlock and lock requests are the ones whose error results the manager reads by
        // the protocol names "RNPC(00-0100 I)" and "RNPC(00-0100 S)".
        Documents docs(eForm);
        for (CRNXmlElement* pList : Children(docs.Root("RNPC"), "PacketList"))
        {
            const std::string strName = Attr(pList, "name");
            // rfind with position 0 can match at the start only, so this is a prefix test.
            // GetLockStatus_Unicast contains "Lock" further in and is passed over.
            if (strName.rfind("Unlock_", 0) != 0 && strName.rfind("Lock_", 0) != 0)
                continue;
            for (CRNXmlElement* pFunction : Children(pList, "Function"))
            {
                const std::string strName = Attr(pFunction, "deviceType") + "-" +
                                            Attr(pFunction, "function") + " " +
                                            Attr(pFunction, "packetType").substr(0, 1);
                EXPECT_TRUE(strName == "00-0100 I" || strName == "00-0100 S")
                    << Attr(pList, "name") << ": " << strName;
            }
        }
    }
}

// Compares two sides in both directions of use: first the paths the managers read against those
// the data writes, then the paths the data itself reads against the same map. A path misspelt on
// one side shows up as read but not written.
TEST(RNDefineDataTest, EveryPropertyTheManagersReadIsWrittenByTheData)
{
    Documents docs(Form::Binary);
    ASSERT_FALSE(docs.LoadError().bThrown) << docs.LoadError().strMessage;
    const std::map<std::string, std::set<Kind>> written = writtenPaths(docs);
    // What the probe session and the network manager read of a NIF, and as what.
    const struct
    {
        // Spelled exactly as writtenPaths builds it; for a table column the %d is part of the text
        // and is not replaced by a row number.
        const char* szPath;
        // The kind the reader expects; it has to be among the kinds that the writers of the path
        // give.
        Kind eKind;
    } kRead[] = {
        {"MACAddress", Kind::Text},
        {"IPAddress", Kind::Address},
        {"RNPCVersion", Kind::Number},
        {"SupportDevice", Kind::Number},
        {"RNPC.00_0005.NICEnableOperation", Kind::Number},
        {"RNPC.00_0005.HardwareType", Kind::Number},
        {"RNPC.00_0005.SoftwareType", Kind::Number},
        {"RNPC.00_0005.WebAssistType", Kind::Number},
        {"NICVersionF", Kind::Number},
        {"RNPC.02_0000_01.ModelName", Kind::Text},
        {"RNPC.04_0000.ModelName", Kind::Text},
        {"MIB.sysObjectID", Kind::Text},
        {"MIB.krvVersion.%d.Desc", Kind::Text},
        {"MIB.krvVersion.%d.Number", Kind::Text},
        {"MIB.krPrtVersion.%d.Desc", Kind::Text},
        {"MIB.krPrtVersion.%d.Number", Kind::Text},
        {"MIB.krPrtVersion.%d.Attr", Kind::Bytes},
        {"MIB.printServerProtocolCapability", Kind::Number},
        {"MIB.krvP9100SettingEnable", Kind::Number},
        {"MIB.hrPrinterStatus", Kind::Number},
        {"MIB.krPrtDeviceStatus", Kind::Text},
    };
    for (const auto& read : kRead)
    {
        auto it = written.find(read.szPath);
        // Has to be an assertion that ends the test, because the next check reads through the
        // iterator, which is not valid at end().
        ASSERT_TRUE(it != written.end()) << read.szPath << " is written by no reply";
        EXPECT_EQ(1u, it->second.count(read.eKind))
            << read.szPath << " is not written as the manager reads it";
    }

    // What the data reads itself comes from a reply or from the manager, which writes the
    // lock mode and time-out just before the unlock and lock requests.
    std::set<std::string> fromManager = {"RNPC.LockMode", "RNPC.LockTimeout"};
    // Maps each path to a description of its reader, used in the failure message. When two readers
    // share a path the later description replaces the earlier, which changes the message but not
    // the check.
    std::map<std::string, std::string> read;
    ForEachElement(docs.Root("RNPC"),
                   [&](CRNXmlElement* pElement, const std::vector<CRNXmlElement*>& chain)
                   {
                       // A key property without a propertyPath would be entered under the empty
                       // path, which writtenPaths does not hold, so it fails below.
                       if (pElement->GetTagName() == CRNString("KeyProperty"))
                           read[Attr(pElement, "propertyPath")] = "key property " + Attr(pElement, "name");
                       const bool bRequest =
                           !chain.empty() && chain.back()->GetTagName() == CRNString("SendDataFormat");
                       // Request fields without a path are left out, as there is no property to
                       // look up for them.
                       if (bRequest && pElement->GetTagName() == CRNString("Field") &&
                           !Attr(pElement, "propertyPath").empty())
                       {
                           read[Attr(pElement, "propertyPath")] = "request field " + Attr(pElement, "name");
                           // Strikes off the manager's path once a request carries it; what is
                           // left after the walk is a value that the manager would write for
                           // nobody.
                           fromManager.erase(Attr(pElement, "propertyPath"));
                       }
                   });
    // The message is evaluated on failure only, when the set has at least one entry, so begin()
    // can be read there.
    EXPECT_TRUE(fromManager.empty()) << "no request carries " << *fromManager.begin();
    // Each request definition needs a macPath that some reply fills; an empty one ends up under
    // the empty path and fails below.
    for (CRNXmlElement* pRequest : Children(docs.Root("SLP"), "AttrRqst"))
        read[Attr(pRequest, "macPath")] = "SLP request " + Attr(pRequest, "name");
    // A toAddressPath is the property from which a socket takes its destination, so it must be
    // filled before a request can go out.
    ForEachElement(docs.Root("ModuleMapping"),
                   [&](CRNXmlElement* pElement, const std::vector<CRNXmlElement*>&)
                   {
                       if (pElement->GetTagName() == CRNString("Const") &&
                           Attr(pElement, "name") == "toAddressPath")
                           read[Attr(pElement, "value")] = "socket destination";
                   });
    // Entered by hand because the walks look at elements and attributes and do not see what a
    // script reads.
    read["RNPC.00_0005.SNMPEnable"] = "script IsSNMPEnabled";
    for (const auto& entry : read)
    {
        // Named once more because fromManager has been emptied by now and can no longer tell which
        // paths the manager fills.
        if (entry.first == "RNPC.LockMode" || entry.first == "RNPC.LockTimeout")
            continue;
        EXPECT_EQ(1u, written.count(entry.first))
            << entry.second << " reads " << entry.first << ", which nothing writes";
    }
}

// Follows the references inside the data: functions to packet formats, list entries to request and
// OID definitions, and conditions and event methods to scripts. For each kind the definitions are
// collected first and the uses checked afterwards, so their order in the document does not matter.
TEST(RNDefineDataTest, EveryNameTheModulesLookUpIsDefined)
{
    Documents docs(Form::Binary);
    ASSERT_FALSE(docs.LoadError().bThrown) << docs.LoadError().strMessage;
    CRNScriptCollection* pScripts = docs.Loader().GetScripts();
    auto expectScript = [&](const std::string& strName, const std::string& strWhere)
    {
        // An empty name means that the element names no script, which is allowed; only a name that
        // is given must be found.
        if (!strName.empty())
        {
            EXPECT_NE(nullptr, pScripts->Find(strName.c_str()))
                << strWhere << " names the missing script " << strName;
        }
    };

    // RNPC: every function has its packet format, with a request layout for its type (the
    // identify request of type Q may be the header alone) and a reply layout.
    CRNXmlElement* pRnpc = docs.Root("RNPC");
    // The key is the device type followed directly by the function, so 00 and 0100 give 000100. Of
    // two formats with the same key, the later one is kept.
    std::map<std::string, CRNXmlElement*> formats;
    for (CRNXmlElement* pFormat : Children(pRnpc, "PacketFormat"))
        formats[Attr(pFormat, "deviceType") + Attr(pFormat, "function")] = pFormat;
    auto hasLayout = [](CRNXmlElement* pFormat, const char* szTag, char cType)
    {
        for (CRNXmlElement* pLayout : Children(pFormat, szTag))
        {
            const std::string strTypes = Attr(pLayout, "packetType");
            if (strTypes.empty() || strTypes.find(cType) != std::string::npos)
                return true;
        }
        return false;
    };
    for (CRNXmlElement* pList : Children(pRnpc, "PacketList"))
    {
        for (CRNXmlElement* pFunction : Children(pList, "Function"))
        {
            const std::string strKey = Attr(pFunction, "deviceType") + Attr(pFunction, "function");
            const std::string strWhere = Attr(pList, "name") + " " + strKey;
            // Ends the test on an unknown key, because formats[strKey] below would otherwise
            // insert a null format under it.
            ASSERT_EQ(1u, formats.count(strKey)) << strWhere << " has no packet format";
            // Only the first letter of the packet type decides which layout is needed.
            const char cType = Attr(pFunction, "packetType")[0];
            // Types Q and P are excused from the request layout only; their reply layout is still
            // required below.
            if (cType != 'Q' && cType != 'P')
            {
                EXPECT_TRUE(hasLayout(formats[strKey], "SendDataFormat", cType)) << strWhere;
            }
            // A reply has the small letter of its request. In ASCII that is 0x20 further on: 'I'
            // is 0x49 and becomes 0x69, 'i'. This holds for capital letters only.
            EXPECT_TRUE(hasLayout(formats[strKey], "RecvDataFormat", static_cast<char>(cType + 0x20)))
                << strWhere;
            expectScript(Attr(pFunction, "condition"), strWhere);
        }
    }

    // SLP: the entries of the packet lists name request definitions.
    std::set<std::string> requests;
    // AttrRqst is used for two things: directly below the root it defines a request, and inside a
    // PacketList it names one. This loop takes the definitions.
    for (CRNXmlElement* pRequest : Children(docs.Root("SLP"), "AttrRqst"))
        requests.insert(Attr(pRequest, "name"));
    for (CRNXmlElement* pList : Children(docs.Root("SLP"), "PacketList"))
        for (CRNXmlElement* pEntry : Children(pList, "AttrRqst"))
        {
            EXPECT_EQ(1u, requests.count(Attr(pEntry, "name"))) << Attr(pList, "name");
        }

    // SNMP: the PDUs, parents and prefixes name OID definitions; a table column says where
    // its rows go.
    std::set<std::string> oids;
    // All names are gathered before any reference is checked, since an OID may name a parent or
    // prefix that is defined after it.
    for (CRNXmlElement* pOID : Children(docs.Root("SNMP"), "OID"))
        oids.insert(Attr(pOID, "name"));
    for (CRNXmlElement* pOID : Children(docs.Root("SNMP"), "OID"))
    {
        const std::string strName = Attr(pOID, "name");
        if (!Attr(pOID, "parentName").empty())
        {
            EXPECT_EQ(1u, oids.count(Attr(pOID, "parentName"))) << strName;
        }
        if (!Attr(pOID, "oidStringPrefix").empty())
        {
            EXPECT_EQ(1u, oids.count(Attr(pOID, "oidStringPrefix"))) << strName;
        }
        // A column without a parent path would be stored under a path such as ".%d.Desc", which
        // begins with an empty name.
        if (lower(Attr(pOID, "table")) == "true")
        {
            EXPECT_FALSE(Attr(pOID, "parentPropertyPath").empty()) << strName;
        }
    }
    for (CRNXmlElement* pList : Children(docs.Root("SNMP"), "PacketList"))
    {
        for (CRNXmlElement* pPDU : Children(pList, "PDU"))
        {
            const std::string strWhere = Attr(pList, "name") + " " + Attr(pPDU, "name");
            for (CRNXmlElement* pOID : Children(pPDU, "OID"))
            {
                // The OID inside a PDU is a use by name and has to match a definition directly
                // below the root.
                EXPECT_EQ(1u, oids.count(Attr(pOID, "name"))) << strWhere;
            }
            expectScript(Attr(pPDU, "condition"), strWhere);
        }
    }

    // The module mapping: the scripts of the instances and of the socket module.
    for (const InstanceDef& def : Instances(docs.Root("ModuleMapping")))
    {
        // Both attributes are optional, and expectScript passes over an empty one.
        expectScript(Attr(def.pElement, "onStartMethod"), def.strFullName);
        expectScript(Attr(def.pElement, "onEndMethod"), def.strFullName);
    }
    // The module asks for these two itself, so no attribute in the data leads to them and they are
    // looked up by hand.
    expectScript("IsRetryForOpenError", "the socket module");
    expectScript("IsRetryForWriteError", "the socket module");
}

// Goes through the instances of the mapping and asks the framework what each one resolved to.
// Sockets are checked for port, destination and cast type, the other instances for the methods
// they run. A last walk makes sure that no constant is left as an unresolved reference.
TEST(RNDefineDataTest, EveryInstanceRunsAMethodOfItsModuleThroughAResolvedSocket)
{
    for (Form eForm : kForms)
    {
        SCOPED_TRACE(FormName(eForm));
        // A test moves the RNPC port before the data loads; the multicast time-to-live is the
        // network manager's run-time constant.
        Framework framework(eForm, ProgramFolder(), {{"RNPCPort", "40001"}});
        ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
        // Set after the data has loaded, unlike RNPCPort, so the check for 7 on the multicast
        // sockets shows that a late constant still reaches them.
        framework.Api().SetConst("TTL_MULTI", "7", nullptr, nullptr);
        // Gives the elements as written, while the framework gives the values as resolved. The
        // instance definitions below point into these documents, so docs has to stay alive as long
        // as they are used.
        Documents docs(eForm);

        // The methods each module runs: alone, and in the send and receive steps of the probe
        // and reboot-polling threads.
        const std::map<std::string, std::set<std::string>> kMethods = {
            {"RNMDRNPC", {"Request"}},
            {"RNMDSLP", {"Request"}},
            {"RNMDSNMP", {"Request"}},
            {"RNMDProbe", {"Probe"}},
            {"RNMDRebootPolling", {"RebootPolling"}},
            {"RNMDExecFunc", {"ExecFunction"}},
        };
        // The first of each pair is compared with GetMethod and the second with GetMethodRecv.
        const std::map<std::string, std::pair<std::string, std::string>> kSendReceive = {
            {"RNMDRNPC", {"Send", "Recv"}},
            {"RNMDSLP", {"AttrRqst", "AttrRply"}},
        };
        for (const InstanceDef& def : Instances(docs.Root("ModuleMapping")))
        {
            const std::string strModule = Attr(def.pElement, "module");
            // Empty for an instance at the top of the mapping, which therefore matches none of the
            // module names below.
            const std::string strParentModule = def.pParent != nullptr ? Attr(def.pParent, "module") : "";
            CRNModInstanceInfo* pInfo = framework.Controller()->FindModInstanceInfo(def.strFullName.c_str());
            ASSERT_NE(nullptr, pInfo) << def.strFullName;
            const std::string strMethod = pInfo->GetMethod()->GetBuffer();
            const std::string strMethodRecv = pInfo->GetMethodRecv()->GetBuffer();
            if (strModule == "RNMDSock")
            {
                // The transport of its parent: a port, a destination, a cast type.
                EXPECT_TRUE(strParentModule == "RNMDRNPC" || strParentModule == "RNMDSLP" ||
                            strParentModule == "RNMDSNMP")
                    << def.strFullName;
                // Comparing pointers works because both come from the same loaded document. A
                // socket placed after another instance fails here.
                EXPECT_EQ(def.pElement, Children(def.pParent, "Instance").front())
                    << def.strFullName << " is not the first child";
                const std::string strPort = framework.Const("toPort", def.strFullName, "RNMDSock");
                EXPECT_LT(0, std::atoi(strPort.c_str())) << def.strFullName << " toPort " << strPort;
                if (strParentModule == "RNMDRNPC")
                {
                    // Shows that the port set before loading reached this socket: one with a port
                    // of its own written in the data would keep it and fail.
                    EXPECT_EQ("40001", strPort) << def.strFullName;
                }
                const std::string strTo = framework.Const("toAddress", def.strFullName, "RNMDSock");
                const std::string strToPath = framework.Const("toAddressPath", def.strFullName, "RNMDSock");
                // Exactly one of the two must be there: a fixed address, or the path of the
                // property that holds it. Neither and both fail alike.
                EXPECT_TRUE((strTo != "<none>") != (strToPath != "<none>")) << def.strFullName;
                const std::string strCast = framework.Const("castType", def.strFullName, "RNMDSock");
                // Compares two yes-or-no answers: a socket with a fixed address must have a cast
                // type, and one that takes its address from a property must have none.
                EXPECT_EQ(strCast == "<none>", strTo == "<none>")
                    << def.strFullName << ": a fixed destination is a group";
                if (strCast == "broadcast" && strParentModule == "RNMDRNPC")
                {
                    // Other devices' error answers to a broadcast are theirs, not the request's.
                    const std::string strParent = def.strFullName.substr(0, def.strFullName.rfind('.'));
                    // The parent's name is the full name up to the last dot, so A.B.C gives A.B.
                    // The constant is looked up for that instance, since it belongs to the
                    // protocol module and not to the socket.
                    EXPECT_EQ("false", framework.Const("unicast", strParent, "RNMDRNPC")) << strParent;
                }
                if (strCast == "multicast")
                {
                    // The value that was set on the framework after loading, seen from this socket
                    // instance.
                    EXPECT_EQ("7", framework.Const("TTL_MULTI", def.strFullName, "RNMDSock"))
                        << def.strFullName;
                }
                // Sockets are done here; the method checks below are for the other modules, and
                // RNMDSock has no entry in kMethods.
                continue;
            }
            auto sendReceive = kSendReceive.find(strModule);
            // Both conditions are needed. RNMDRNPC below a probe has separate send and receive
            // methods, but elsewhere it runs Request, and a module without an entry in
            // kSendReceive is checked against kMethods wherever it stands.
            if ((strParentModule == "RNMDProbe" || strParentModule == "RNMDRebootPolling") &&
                sendReceive != kSendReceive.end())
            {
                EXPECT_EQ(sendReceive->second.first, strMethod) << def.strFullName;
                EXPECT_EQ(sendReceive->second.second, strMethodRecv) << def.strFullName;
            }
            else
            {
                // Must end the test for an unknown module, because kMethods.at would throw on the
                // next line.
                ASSERT_EQ(1u, kMethods.count(strModule)) << def.strFullName << " of module " << strModule;
                EXPECT_EQ(1u, kMethods.at(strModule).count(strMethod))
                    << def.strFullName << " method " << strMethod;
            }
            // These three modules talk to a device through a child instance; the thread and
            // function modules are not held to that.
            if (strModule == "RNMDRNPC" || strModule == "RNMDSLP" || strModule == "RNMDSNMP")
            {
                EXPECT_FALSE(Children(def.pElement, "Instance").empty())
                    << def.strFullName << " has no socket";
            }
        }

        // No constant keeps a reference that did not resolve.
        std::vector<InstanceDef> instances = Instances(docs.Root("ModuleMapping"));
        // Visits each Const element and asks the framework for its value in the place where it
        // stands: in an instance, in a module or common to all.
        ForEachElement(docs.Root("ModuleMapping"),
                       [&](CRNXmlElement* pConst, const std::vector<CRNXmlElement*>& chain)
                       {
                           if (pConst->GetTagName() != CRNString("Const"))
                               return;
                           std::string strInstance;
                           // Finds the instance by comparing its element with the direct parent of
                           // the constant. A constant that is not directly inside an Instance
                           // leaves the name empty.
                           for (const InstanceDef& def : instances)
                               if (!chain.empty() && def.pElement == chain.back())
                                   strInstance = def.strFullName;
                           const std::string strModule =
                               !chain.empty() && chain.back()->GetTagName() == CRNString("Module")
                                   ? Attr(chain.back(), "name")
                                   : "";
                           // The value is taken from the framework and not from the attribute,
                           // because the attribute may well be a reference. One written as
                           // %RNPCPort% would have to come back as 40001 here.
                           const std::string strValue =
                               framework.Const(Attr(pConst, "name").c_str(), strInstance,
                                               strModule.empty() ? nullptr : strModule.c_str());
                           EXPECT_FALSE(isReference(strValue))
                               << strInstance << " " << Attr(pConst, "name") << "=" << strValue;
                       });
    }
}

// Runs the scripts through the controller with the arguments or the target their callers give, and
// checks both answers of each.
TEST(RNDefineDataTest, TheScriptsAnswerWhatTheModulesAsk)
{
    Framework framework(Form::Binary);
    ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
    CRNModuleController* pController = framework.Controller();
    // Builds new parameters for each call, so no argument or target is carried over from the one
    // before. The target may be null for scripts that look at their arguments only.
    auto run = [&](const char* szScript, CRNTarget* pTarget, const std::vector<long>& arguments)
    {
        CRNModuleParamCollection params;
        params.SetController(pController);
        params.SetTarget(pTarget);
        CRNScriptParams scriptArguments;
        for (long nArgument : arguments)
            scriptArguments.AddNew()->SetLong(nArgument);
        return pController->ExecScript(szScript, nullptr, &params, &scriptArguments);
    };
    // The socket module tries again only while the host is unreachable (Winsock 10065).
    EXPECT_TRUE(run("IsRetryForOpenError", nullptr, {10065}));
    // Winsock 10061 is a refused connection: the host did answer, so trying again is not wanted.
    EXPECT_FALSE(run("IsRetryForOpenError", nullptr, {10061}));
    EXPECT_TRUE(run("IsRetryForWriteError", nullptr, {10065}));
    // Winsock 10051 is an unreachable network, a near neighbour of 10065 that must still not lead
    // to another try.
    EXPECT_FALSE(run("IsRetryForWriteError", nullptr, {10051}));

    // SNMP is asked only when the list information said the device answers it.
    CRNTarget* pTarget = framework.NewTarget();
    // Asked before the flag is first reached through FindByPath, so the script has to answer false
    // for a target that no reply has filled.
    EXPECT_FALSE(run("IsSNMPEnabled", pTarget, {}));
    CRNProperty* pFlag = pTarget->GetProperties()->FindByPath("RNPC.00_0005.SNMPEnable", true);
    pFlag->SetByte(1);
    EXPECT_TRUE(run("IsSNMPEnabled", pTarget, {}));
    // With the property present but 0 the answer must turn back to false, which shows that the
    // script goes by the value and not by the mere presence of the flag.
    pFlag->SetByte(0);
    EXPECT_FALSE(run("IsSNMPEnabled", pTarget, {}));
}

// Loads copies in which one kind of name was changed and checks that the old name is gone and the
// new one is there. This shows that the lookups used in the other tests do fail when a name is
// wrong.
TEST(RNDefineDataTest, RenamedCopiesLackTheirName)
{
    // The function renamed: a command that runs it finds no function.
    {
        Framework framework(Form::XmlList, CopyFolder("renamed-function"));
        ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
        EXPECT_EQ(nullptr, framework.Controller()->FindModInstanceInfo("IOData_RNPC_Unicast"));
        // Finding the new name shows that the copy did load, so the null result above comes from
        // the renaming and not from an empty mapping.
        EXPECT_NE(nullptr, framework.Controller()->FindModInstanceInfo("IOData_RNPC_Unicast_Renamed"));
        CRNTarget* pTarget = framework.NewTarget();
        // The call is expected to throw. The exception is caught so that its class can be
        // compared; a call that went through would fail the comparison.
        RNCaught caught = RNCatchOf(
            [&]
            {
                pTarget->ExecFunction("IOData_RNPC_Unicast", "GetListInfo_Unicast", nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
            });
        EXPECT_EQ("ERNNotExistException", caught.strClass);
    }
    // The packet lists renamed: the function is there, its lists are not.
    {
        // The block around each framework ends its life before the next one is built, so the two
        // copies are not loaded at the same time.
        Framework framework(Form::XmlList, CopyFolder("renamed-packetlist"));
        ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
        // A missing list is not an error here but a count of 0, unlike the missing function above,
        // which throws.
        EXPECT_EQ(0, framework.Api().GetPacketCount("IOData_RNPC_Unicast", "GetListInfo_Unicast"));
        EXPECT_LT(0, framework.Api().GetPacketCount("IOData_RNPC_Unicast", "GetListInfo_Unicast_Renamed"));
        // A list that kept its name still has packets, so the 0 above is due to the renamed list
        // and not to the function.
        EXPECT_LT(0, framework.Api().GetPacketCount("IOData_RNPC_Unicast", "GetDetail_Unicast"));
    }
}
