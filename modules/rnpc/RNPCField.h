// CRNPCField, one typed field of an RNPC payload as a <Field> element gives it, built from and decoded into a target property.
#pragma once

#include "RNCMTypes.h"
#include "RNString.h"

class CRNByteArray;
class CRNModuleController;
class CRNPC;
class CRNPCFieldList;
class CRNPCFunction;
class CRNPCPacket;
class CRNProperty;
class CRNTarget;
class IRNXmlNode;

// A definition, read-only once loaded. Building and decoding keep no state here: what
// changes lives in the packet, in the running offset (a packet offset: the payload starts
// at 14) and in the target's properties. A field with nested fields repeats them, once
// per child property when building and once per item of the reply when decoding.
class CRNPCField
{
public:
    enum Type
    {
        TYPE_BYTE = 0,
        TYPE_BYTEARRAY = 1,
        TYPE_NULLBYTEARRAY = 2,
        TYPE_VARBYTEARRAY = 3,
        TYPE_STRING = 4,
        TYPE_NULLSTRING = 5,
        TYPE_VARSTRING = 6,
        TYPE_LENGTHSTRING = 7,
        TYPE_IPV4ADDRESS = 8,
        TYPE_MACADDRESS = 9,
        TYPE_ULONG = 10,
        TYPE_USHORT = 11,
        TYPE_LEUSHORT = 12,
        TYPE_PASSWORD = 13,
        TYPE_CIPHERKEY = 14,
        TYPE_WEPKEYINFO = 15,
        TYPE_UNKNOWN = 16,
    };
    enum Terminate
    {
        TERMINATE_FF = 0,
        TERMINATE_FFFF = 1,
        TERMINATE_NONE = 2,
    };

    CRNPCField();
    virtual ~CRNPCField();

    // Reads the element; ERNDefineFormatException for no name or a negative size.
    virtual void Analyzes(CRNModuleController* pContext, IRNXmlNode* pElement);
    // Type code and default size from the "type" attribute (any letter case).
    virtual void SetType(IRNXmlNode* pElement);
    virtual bool HasNoNestedFields() const;
    // Decodes the value at *pOffset into pProperty (when not null) and sets *pSize to the
    // bytes it occupies (the declared size on entry); answers the repetition count.
    // Reads past the reply's end raise ERNInvalidParamException.
    virtual RN_ULONG ReadValue(CRNPCPacket* pRecvPacket, CRNProperty* pProperty, RN_LONG* pOffset, int* pSize);
    // The password as the target's CipherType encodes it (at most 512 bytes).
    virtual void EncodePassword(CRNPC* pRNPC, CRNTarget* pTarget, const char* szPassword, CRNByteArray* pOut);
    // Writes the field at lOffset and advances it; true when a value sent is modified.
    virtual bool MakePacket(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pSendPacket, CRNTarget* pTarget,
                            CRNProperty* pParent, RN_LONG& lOffset);
    // Reads the field at lOffset into its property and advances it.
    virtual void ExpandPacket(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pRecvPacket, CRNTarget* pTarget,
                              CRNProperty* pParent, RN_LONG& lOffset);

    const CRNString& GetName() const;
    const CRNString& GetPropertyPath() const;
    const CRNString& GetDefaultValue() const;
    int GetType() const;
    int GetSize() const;
    int GetOffset() const;
    int GetTerminate() const;
    CRNPCFieldList* GetNestedFields() const;
    // Whether this field or one nested in it carries a password.
    bool HasPassword() const;

    CRNPCField(const CRNPCField&) = delete;
    CRNPCField& operator=(const CRNPCField&) = delete;

private:
    // The property the field reads or writes: the Function's mapping, else propertyPath,
    // from pParent or the target's root; null for an empty path.
    CRNProperty* findProperty(CRNPCFunction* pFunction, CRNTarget* pTarget, CRNProperty* pParent, bool bCreate) const;
    // The field's own value at lOffset; answers the bytes it occupies.
    RN_LONG writeValue(CRNPC* pRNPC, CRNPCPacket* pPacket, CRNTarget* pTarget, CRNProperty* pProperty,
                       RN_LONG lOffset);
    // A byte or text value in the wire form of the field's type; answers the bytes it occupies.
    RN_LONG writeBytes(CRNPCPacket* pPacket, RN_LONG lOffset, const void* pData, RN_LONG nLength);
    RN_LONG writeWEPKeyInfo(CRNPCPacket* pPacket, CRNProperty* pProperty, RN_LONG lOffset);
    void expandRepetitions(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pRecvPacket, CRNTarget* pTarget,
                           CRNProperty* pProperty, RN_ULONG nCount, RN_LONG& lOffset);
    void setDefault(CRNProperty* pProperty) const;

    CRNString m_strName;
    RN_LONG m_nOffset;
    RN_LONG m_nSize;
    int m_nType;
    int m_nTerminate;
    CRNString m_strDefaultValue;
    CRNString m_strPropertyPath;
    CRNPCFieldList* m_pNestedFields;
};
