// CRNFWNetworkManager: the device row of a probed device, its checks, the target match and the hand-over.
#include "RNFWNetworkManager.h"

#include "RNECMNIFInfo.h"
#include "RNFWApplicationIF.h"
#include "RNFWDeviceRow.h"
#include "RNFWFileManagerIF.h"
#include "RNFWTargetEntry.h"
#include "RNVariant.h"

#include <cstdio>
#include <string>

namespace
{

// Turns a probed device into a row and gives it to the application. OnProbe has buildDeviceRow
// read the properties and work out the version column, then runs the file manager's package
// checks, which can refuse the device, and finally calls matchAndHandOver. The row lives on
// OnProbe's stack and its version list is freed there, so the application must take what it wants
// to keep during the hand-over.
const char s_szUnknown[] = "COLUMN_VERSION_UNKNOWN";

std::string indexed(const char* szFormat, int n)
{
    char szPath[96];
    std::snprintf(szPath, sizeof(szPath), szFormat, n);
    return szPath;
}

// pValue is written only when the property exists, so a caller's earlier value survives a miss.
bool hasProperty(CRNECMNIFInfo* pNIFInfo, const char* szPath, CRNVariant* pValue = nullptr)
{
    CRNVariant value;
    bool bFound = pNIFInfo->GetPropertyValue(szPath, value);
    if (bFound && pValue != nullptr)
        pValue->Assign(value);
    return bFound;
}

// The property's value as a number; 0 when it is missing.
int number(CRNECMNIFInfo* pNIFInfo, const char* szPath)
{
    CRNVariant value;
    return hasProperty(pNIFInfo, szPath, &value) ? value.AsInt(0) : 0;
}

} // namespace

// Below version 0x38 a SupportDevice of 0 blocks; from 0x38 on, a clear bit 1 of
// NICEnableOperation does: 5 (binary 101) blocks, 3 (binary 011) does not. A missing property
// never blocks.
bool CRNFWNetworkManager::isNICOperationBlocked(CRNECMNIFInfo* pNIFInfo)
{
    CRNVariant value;
    if (!hasProperty(pNIFInfo, "RNPCVersion", &value))
        return false;
    if (value.AsInt(0) < 0x38)
        return hasProperty(pNIFInfo, "SupportDevice", &value) && value.AsInt(0) == 0;
    return hasProperty(pNIFInfo, "RNPC.00_0005.NICEnableOperation", &value) && (value.AsInt(0) & 2) == 0;
}

void CRNFWNetworkManager::buildDeviceRow(CRNECMNIFInfo* pNIFInfo, CRNFWDeviceRow* pRow)
{
    pRow->m_bUpdatable = true;
    pRow->m_bAccepted = false;
    // The first source with a non-empty name wins; if all three are empty the name stays empty,
    // which OnProbe lets pass.
    for (const char* szPath : {"RNPC.02_0000_01.ModelName", "RNPC.04_0000.ModelName", "MIB.sysObjectID"})
    {
        pRow->m_strModelName = pNIFInfo->GetPropertyString(szPath);
        if (pRow->m_strModelName.GetLength() != 0)
            break;
    }
    pRow->m_strIPAddress = pNIFInfo->GetPropertyString("IPAddress");
    pRow->m_strMacAddress = pNIFInfo->GetPropertyString("MACAddress");
    // Without version rows there is nothing to compare, so the row leaves with its name and
    // addresses but no column text.
    if (!m_pFileManager->BuildRows(&pRow->m_pVersionRows))
        return;

    // The numbering starts at 1 and the first empty description ends the list, so entries after a
    // gap are not read.
    for (int n = 1;; ++n)
    {
        CRNString strDesc = pNIFInfo->GetPropertyString(indexed("MIB.krvVersion.%d.Desc", n).c_str());
        if (strDesc.GetLength() == 0)
            break;
        CRNString strNumber = pNIFInfo->GetPropertyString(indexed("MIB.krvVersion.%d.Number", n).c_str());
        for (CRNFWVersionRow* pVersion = pRow->m_pVersionRows; pVersion != nullptr; pVersion = pVersion->next)
        {
            if (pVersion->type.CompareNoCase(strDesc) == 0)
                pVersion->deviceVersion = strNumber;
        }
    }

    for (int n = 1;; ++n)
    {
        CRNString strDesc = pNIFInfo->GetPropertyString(indexed("MIB.krPrtVersion.%d.Desc", n).c_str());
        if (strDesc.GetLength() == 0)
            break;
        CRNString strNumber = pNIFInfo->GetPropertyString(indexed("MIB.krPrtVersion.%d.Number", n).c_str());
        CRNVariant attribute;
        bool bAttribute = hasProperty(pNIFInfo, indexed("MIB.krPrtVersion.%d.Attr", n).c_str(), &attribute);
        bool bMarked;
        if (bAttribute)
        {
            // Bit 0x40 of the first attribute byte marks an entry: 0xC0 is marked, 0x80 is not. An
            // empty attribute counts as unmarked, and the description decides only when there is
            // no attribute.
            CRNByteArray bytes = attribute.AsBinary();
            bMarked = bytes.GetLength() > 0 && (bytes.GetData()[0] & 0x40) != 0;
        }
        else
            bMarked = strDesc.CompareNoCaseText("Firmware") == 0;
        for (CRNFWVersionRow* pVersion = pRow->m_pVersionRows; pVersion != nullptr; pVersion = pVersion->next)
        {
            if (pVersion->type.CompareNoCase(strDesc) != 0)
                continue;
            // A marked entry replaces whatever was read before and sets deviceVersionFound; after
            // that, unmarked entries of the same type can no longer overwrite it.
            if (bMarked)
            {
                pVersion->deviceVersion = strNumber;
                pVersion->deviceVersionFound = true;
            }
            else if (!pVersion->deviceVersionFound)
                pVersion->deviceVersion = strNumber;
        }
    }

    CRNVariant value;
    // Comes after both lists so that this number replaces theirs for the Firmware row. It is
    // written as at least four hexadecimal digits: 255 becomes 00FF.
    if (m_pFileManager->UsesNICVersion() && hasProperty(pNIFInfo, "NICVersionF", &value))
    {
        char szVersion[16];
        std::snprintf(szVersion, sizeof(szVersion), "%04X", static_cast<unsigned>(value.AsUInt(0)));
        for (CRNFWVersionRow* pVersion = pRow->m_pVersionRows; pVersion != nullptr; pVersion = pVersion->next)
        {
            if (pVersion->type.CompareNoCaseText("Firmware") == 0)
            {
                pVersion->deviceVersion.AssignText(szVersion);
                pVersion->deviceVersionFound = true;
            }
        }
    }

    // All the conditions must hold: a device that lacks either property is not taken to have its
    // raw port off.
    if (m_pFileManager->UsesRawPortCheck() && hasProperty(pNIFInfo, "MIB.printServerProtocolCapability", &value) &&
        (value.AsUInt(0) & 0x8000) != 0 && hasProperty(pNIFInfo, "MIB.krvP9100SettingEnable", &value) &&
        value.AsInt(-1) == 0)
        pRow->m_bRawPortOff = true;

    // Runs before the unknown texts are set below, so that those are written last.
    m_pFileManager->FormatVersion(pRow->m_pVersionRows);

    // A blocked device leaves here without a comparison or the raw-port verdict, and m_bUpdatable
    // stays true.
    if (isNICOperationBlocked(pNIFInfo))
    {
        for (CRNFWVersionRow* pVersion = pRow->m_pVersionRows; pVersion != nullptr; pVersion = pVersion->next)
            pVersion->deviceVersionText.AssignText(s_szUnknown);
        pRow->m_strColumn.AssignText(s_szUnknown);
        return;
    }

    // A part whose device version was not read is not compared: a device none of whose
    // parts was compared is of unknown version.
    bool bUp = false, bDown = false, bSame = false;
    for (CRNFWVersionRow* pVersion = pRow->m_pVersionRows; pVersion != nullptr; pVersion = pVersion->next)
    {
        if (pVersion->deviceVersion.GetLength() == 0)
        {
            pVersion->deviceVersionText.AssignText(s_szUnknown);
            continue;
        }
        if (!pVersion->compare)
            continue;
        int nCompare = m_pFileManager->CompareVersion(pVersion->packageVersion, pVersion->deviceVersion,
                                                      static_cast<int>(pVersion->id));
        // The flags gather over all compared parts, and up is asked first below: results of 1 and
        // -1 for two parts give COLUMN_VERSION_UP, even where downgrades are not allowed.
        bUp = bUp || nCompare > 0;
        bDown = bDown || nCompare < 0;
        bSame = bSame || nCompare == 0;
    }
    if (bUp)
        pRow->m_strColumn.AssignText("COLUMN_VERSION_UP");
    else if (bDown && m_pFileManager->IsDowngradeAllowed())
        pRow->m_strColumn.AssignText("COLUMN_VERSION_DOWN");
    else if (bDown)
    {
        pRow->m_strColumn.AssignText("COLUMN_VERSION_DISABLE_DOWN");
        pRow->m_bUpdatable = false;
    }
    else if (bSame)
        pRow->m_strColumn.AssignText("COLUMN_VERSION_SAME");
    else
        pRow->m_strColumn.AssignText(s_szUnknown);
    // Replaces the column only while the row is still updatable, so a refused downgrade keeps its
    // own text.
    if (pRow->m_bUpdatable && pRow->m_bRawPortOff)
    {
        pRow->m_strColumn.AssignText("COLUMN_VERSION_DISABLE_RAWPORT");
        pRow->m_bUpdatable = false;
    }
}

void CRNFWNetworkManager::OnProbe(CRNECMNIFInfo* pNIFInfo, bool bUnicast, bool bUpdateNIFInfo)
{
    if (pNIFInfo == nullptr)
        return;
    CRNFWDeviceRow row;
    buildDeviceRow(pNIFInfo, &row);
    // A device that gave no model name is not refused for it.
    bool bModel = row.m_strModelName.GetLength() == 0 || m_pFileManager->MatchModel(row.m_strModelName);
    CRNString strVersion;
    for (CRNFWVersionRow* pVersion = row.m_pVersionRows; pVersion != nullptr; pVersion = pVersion->next)
    {
        // Only versions marked as found count, and the last such row in the list wins; with none,
        // the checks below get an empty string.
        if (pVersion->deviceVersionFound)
            strVersion = pVersion->deviceVersion;
    }
    CRNVariant attribute;
    bool bVersion = m_pFileManager->CheckDeviceVersion(strVersion, pNIFInfo->GetPropertyValue("MIB.krPrtVersion.1.Attr", attribute));
    // Failing this check stops the update but does not refuse the device; the column keeps its
    // earlier text when no version was found.
    if (!m_pFileManager->CheckCustomVersion(strVersion))
    {
        row.m_bUpdatable = false;
        if (strVersion.GetLength() != 0)
            row.m_strColumn.AssignText("COLUMN_VERSION_DISABLE_CUSTOM");
    }
    bool bHardware = m_pFileManager->CheckHardwareType(number(pNIFInfo, "RNPC.00_0005.HardwareType"));
    bool bSoftware = m_pFileManager->CheckSoftwareType(number(pNIFInfo, "RNPC.00_0005.SoftwareType"));
    row.m_bWebAssist = m_pFileManager->CheckWebAssistType(number(pNIFInfo, "RNPC.00_0005.WebAssistType"));
    if (bModel && bVersion && bHardware && bSoftware)
        row.m_bAccepted = true;
    else
    {
        // A refused device loses its version rows but is still passed on, because the application
        // may want every device.
        m_pFileManager->FreeRows(&row.m_pVersionRows);
        row.m_bUpdatable = false;
    }
    matchAndHandOver(&row);
    // Frees what the hand-over left. An application that takes the list must clear the row's
    // pointer, or its rows would be freed here as well.
    m_pFileManager->FreeRows(&row.m_pVersionRows);
    m_pApplication->Log("NW : OnProbe() MACAddress=%s, IPAddress=%s, accepted=%d\n", row.m_strMacAddress.GetBuffer(),
                        row.m_strIPAddress.GetBuffer(), row.m_bAccepted ? 1 : 0);
}

// The lock spans reading the target list, completing the entry and the event, so the list cannot
// change in between for others who take the same lock. Each path must reach UnlockResults.
void CRNFWNetworkManager::matchAndHandOver(CRNFWDeviceRow* pRow)
{
    m_pApplication->LockResults();
    CRNFWTargetEntry* pEntries = nullptr;
    m_pApplication->GetInfo(RN_FW_INFO_TARGET_LIST, reinterpret_cast<void**>(&pEntries));
    // No target list means that any device matches.
    bool bMatch = pEntries == nullptr;
    for (CRNFWTargetEntry* pEntry = pEntries; pEntry != nullptr && !bMatch; pEntry = pEntry->m_pNext)
    {
        // The first matching entry ends the search, and the half it was found by fills in the
        // other: a match by IP address stores the MAC address, and the reverse. Empty fields are
        // skipped so that they cannot match a device without that address.
        if (pEntry->m_strAddress.GetLength() != 0 && pEntry->m_strAddress == pRow->m_strIPAddress)
        {
            pEntry->m_strMacAddress = pRow->m_strMacAddress;
            bMatch = true;
        }
        else if (pEntry->m_strMacAddress.GetLength() != 0 &&
                 pEntry->m_strMacAddress.CompareNoCase(pRow->m_strMacAddress) == 0)
        {
            pEntry->m_strAddress = pRow->m_strIPAddress;
            bMatch = true;
        }
    }
    // A nonzero answer also lets refused devices through, though they must still match a target.
    bool bEvery = m_pApplication->GetInfo(1, nullptr) != 0;
    if (bMatch && (bEvery || pRow->m_bAccepted))
        m_pApplication->OnManagerEvent(RN_FW_EVENT_DEVICE_ROW, pRow);
    m_pApplication->UnlockResults();
}
