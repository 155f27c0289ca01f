// CRNMDRNPC, the RNPC module library: the define node's packet lists, packet formats, version map and key properties.
#pragma once

#include "RNModule.h"
#include "RNPCProtectionSettings.h"
#include "RNString.h"
#include "TRNStringKeyCollection.h"

#include <map>

class CRNModuleController;
class CRNPCPacketFormat;
class CRNPCPacketList;
class CRNXmlElement;

// Compares two version numbers of which either may be -1 (unknown, newer than any known):
// 0 for both -1, -1 when only b is, 1 when only a is, else a - b.
int CompareOptionalIndex(int a, int b);

// Reads the "RNPC" define document when first initialised; the tables are read without
// locks by every instance afterwards and change only in onInitialize and onTerminate.
class CRNMDRNPC : public virtual CRNModule
{
public:
    typedef std::map<CRNString, CRNPCPacketList*, TRNKeyLess<CRNString>> TPacketLists;
    typedef std::map<CRNString, CRNPCPacketFormat*, TRNKeyLess<CRNString>> TPacketFormats;
    typedef std::map<CRNString, CRNString, TRNKeyLess<CRNString>> TKeyProperties;

    CRNMDRNPC();
    ~CRNMDRNPC() override;

    // The number of the version text: empty is the NUL character, one byte that byte,
    // longer texts the byte their hex digits give (-1 when they give none).
    virtual int GetVersionNumber(RN_CONST_STR szVersion);
    // The version map's number of the character, -1 when it has none.
    virtual int GetVersionNumberOfChar(unsigned char cVersion);

    int GetPacketCount(RN_CONST_STR szPacketListName) override;
    void onInitialize(CRNModuleParamCollection* pParams) override;
    // Deletes the packet lists and formats; the version map and key properties stay.
    void onTerminate(CRNModuleParamCollection* pParams) override;
    IRNModInstanceIF* onNew() override;
    void onDelete(IRNModInstanceIF* pInstanceIF) override;

    // The version map back to its 23 default entries.
    void initDefaultVersionMap();
    CRNPCPacketList* FindPacketList(const CRNString& strName) const;
    CRNPCPacketFormat* FindPacketFormat(const CRNString& strKey) const;
    // The path of the key property, or null when the define data maps none.
    const CRNString* FindKeyProperty(RN_CONST_STR szName) const;
    // The ARC4 key and rotation table shared with the devices.
    CRNPCProtectionSettings* GetProtectionSettings();

private:
    void loadPacketList(CRNModuleController* pController, CRNXmlElement* pElement);
    void loadPacketFormat(CRNModuleController* pController, CRNXmlElement* pElement);
    void loadVersionMap(CRNXmlElement* pElement);
    void loadKeyProperty(CRNXmlElement* pElement);
    // Refuses a Function whose password would leave the computer with no protection: one
    // that sends the plain copy first.
    void checkPasswordProtection();

    TPacketLists m_mapPacketList;
    TPacketFormats m_mapPacketFormat;
    std::map<unsigned char, int> m_mapVersion;
    TKeyProperties m_mapKeyProperty;
    CRNPCProtectionSettings m_protection;
};
