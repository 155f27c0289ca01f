// CRNScript: loading and checking an image, copying and clearing it, source lines and pool texts.
#include "RNScript.h"

#include "RNByteOrder.h"
#include "RNScriptBuiltins.h"
#include "RNScriptException.h"
#include "RNScriptMachine.h"
#include "RNScriptOpcode.h"
#include "RNScriptParams.h"
#include "RNScriptProgram.h"

#include <cstring>
#include <new>
#include <vector>

// Takes a compiled script image, checks its header, splits it into pool, parameter table, code and
// line table, and has a CRNScriptProgram built from the parts. The part pointers point into the
// image itself, so they hold only until Clear, which Load runs before it takes another image.
// Running is left to CRNScriptMachine, while source lines and pool texts are looked up in the
// parts on request. Numbers in the image are big-endian.
CRNScript::CRNScript()
    : m_pImage(nullptr), m_nSize(0), m_bExternal(false), m_pPool(nullptr), m_pParams(nullptr),
      m_pCode(nullptr), m_pLines(nullptr), m_nPoolSize(0), m_nParamsSize(0), m_nCodeSize(0), m_nLinesSize(0),
      m_nReturnType(0), m_pProgram(nullptr)
{
}

CRNScript::~CRNScript()
{
    Clear();
}

// nLine is the source line of the failed check and tells apart checks that raise the same code,
// such as the two for the size.
void CRNScript::throwLoadError(RN_LONG nCode, int nLine) const
{
    throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", nLine, nCode, nullptr, 0, true);
}

// In an image of 200 bytes, a part at 40 followed by one at 100 ends at 100; a part at 120 whose
// next part starts at 100 ends at 200. As Load has checked both offsets against the image, the
// size is never negative.
RN_SIZE_T CRNScript::partEnd(RN_SIZE_T nStart, RN_SIZE_T nNextStart) const
{
    return nNextStart >= nStart ? nNextStart : m_nSize;
}

void CRNScript::Load(RN_BYTE* pImage, RN_SIZE_T nSize, bool bExternal)
{
    // Has to run before the members change, because it decides by the old m_bExternal whether the
    // old image is deleted.
    Clear();
    // The image is taken before any check, so that an owned one is always deleted later.
    m_pImage = pImage;
    m_nSize = nSize;
    m_bExternal = bExternal;
    // The header reads below rely on this length check.
    if (pImage == nullptr || nSize < RN_SCRIPT_HEADER_SIZE)
        throwLoadError(RN_SCRIPT_INVALID_SIZE, __LINE__);
    if (memcmp(pImage, RN_SCRIPT_MAGIC, sizeof(RN_SCRIPT_MAGIC)) != 0)
        throwLoadError(RN_SCRIPT_NOT_SCRIPT_CODE, __LINE__);
    if (pImage[RN_SCRIPT_AT_VERSION] >= 2)
        throwLoadError(RN_SCRIPT_UNSUPPORTED_VERSION, __LINE__);
    if (RNReadUInt32(RN_BYTE_ORDER_BIG, pImage + RN_SCRIPT_AT_SIZE) != static_cast<uint32_t>(nSize))
        throwLoadError(RN_SCRIPT_INVALID_SIZE, __LINE__);
    m_nReturnType = pImage[RN_SCRIPT_AT_RETURN_TYPE];

    const RN_SIZE_T anAt[4] = {RN_SCRIPT_AT_POOL, RN_SCRIPT_AT_PARAMS, RN_SCRIPT_AT_CODE, RN_SCRIPT_AT_LINES};
    RN_SIZE_T anOffset[4];
    const RN_BYTE** apPart[4] = {&m_pPool, &m_pParams, &m_pCode, &m_pLines};
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t nOffset = RNReadUInt32(RN_BYTE_ORDER_BIG, pImage + anAt[i]);
        // An offset equal to the size is accepted: it makes an empty part at the image's end.
        if (nOffset > static_cast<uint32_t>(nSize))
            throwLoadError(RN_SCRIPT_INVALID_POINTER, __LINE__);
        anOffset[i] = static_cast<RN_SIZE_T>(nOffset);
        *apPart[i] = pImage + nOffset;
    }
    m_nPoolSize = partEnd(anOffset[0], anOffset[1]) - anOffset[0];
    m_nParamsSize = partEnd(anOffset[1], anOffset[2]) - anOffset[1];
    m_nCodeSize = partEnd(anOffset[2], anOffset[3]) - anOffset[2];
    m_nLinesSize = nSize - anOffset[3];

    CRNString strName = RNScriptPoolText(m_pPool, m_nPoolSize, 0);
    CRNString strSourceName;
    // The line table opens with the pool offset of the source name; its line pairs follow after
    // these 4 bytes.
    if (m_nLinesSize >= 4)
        strSourceName = RNScriptPoolText(m_pPool, m_nPoolSize, RNReadUInt32(RN_BYTE_ORDER_BIG, m_pLines));
    CRNScriptProgram* pProgram = nullptr;
    try
    {
        pProgram = new CRNScriptProgram(m_pPool, m_nPoolSize, m_pParams, m_nParamsSize, m_pCode, m_nCodeSize);
    }
    catch (std::bad_alloc&)
    {
        pProgram = nullptr;
    }
    if (pProgram == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_SCRIPT, "RNScript", __LINE__);
    // Set last, so that an exception from the decoding leaves no program and no names, while the
    // image stays held for Clear to delete.
    m_pProgram = pProgram;
    m_strName = strName;
    m_strSourceName = strSourceName;
}

const CRNString& CRNScript::GetName() const
{
    return m_strName;
}

const CRNString& CRNScript::GetSourceName() const
{
    return m_strSourceName;
}

RN_SIZE_T CRNScript::GetSize() const
{
    return m_nSize;
}

const RN_BYTE* CRNScript::GetImage() const
{
    return m_pImage;
}

void CRNScript::Run(CRNScriptParams* pArguments, CRNScriptCollection* pCollection, IRNScriptExtendIF* pExtend,
                    void* pContext) const
{
    CRNScriptMachine::Run(*this, pArguments, pCollection, pExtend, pContext);
}

void CRNScript::Copy(const CRNScript& other)
{
    // Without this test, Load would clear the image and then read from it.
    if (&other == this)
        return;
    if (other.m_pImage == nullptr)
    {
        Clear();
        return;
    }
    if (other.m_bExternal)
    {
        Load(other.m_pImage, other.m_nSize, true);
        return;
    }
    // The copy is made before Load clears anything, so a failed allocation leaves this script as
    // it was.
    RN_BYTE* pCopy = nullptr;
    try
    {
        pCopy = new RN_BYTE[other.m_nSize > 0 ? other.m_nSize : 1];
    }
    catch (std::bad_alloc&)
    {
        pCopy = nullptr;
    }
    if (pCopy == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_SCRIPT, "RNScript", __LINE__);
    if (other.m_nSize > 0)
        memcpy(pCopy, other.m_pImage, static_cast<size_t>(other.m_nSize));
    // Load takes the copy before checking it, so it is not lost when a check fails.
    Load(pCopy, other.m_nSize, false);
}

RN_ULONG CRNScript::GetSourceLineAt(RN_SIZE_T nCodeOffset) const
{
    if (m_pLines == nullptr || m_nLinesSize < 4)
        return 0;
    RN_ULONG nLine = 0;
    for (RN_SIZE_T n = 4; n + RN_SCRIPT_LINE_PAIR_SIZE <= m_nLinesSize; n += RN_SCRIPT_LINE_PAIR_SIZE)
    {
        // Held in 64 bits, so that a stored offset above the signed 32-bit range does not turn
        // negative and match.
        const int64_t nPairOffset = RNReadUInt32(RN_BYTE_ORDER_BIG, m_pLines + n);
        if (nPairOffset > nCodeOffset)
            break;
        nLine = RNReadUInt32(RN_BYTE_ORDER_BIG, m_pLines + n + 4);
    }
    return nLine;
}

RN_ULONG CRNScript::GetSourceLine(const RN_BYTE* pAddress) const
{
    if (m_pCode == nullptr || pAddress < m_pCode)
        return 0;
    const int64_t nOffset = pAddress - m_pCode;
    // Limited to the image size, so that the narrowing cast cannot change the value.
    return GetSourceLineAt(nOffset > m_nSize ? m_nSize : static_cast<RN_SIZE_T>(nOffset));
}

// Decides who deletes the image from now on. With false the script will use delete[] on it, so it
// must have come from new[].
void CRNScript::SetExternal(bool bExternal)
{
    m_bExternal = bExternal;
}

void CRNScript::Clear()
{
    // The program was built from pointers into the image, so it is deleted before the image.
    delete m_pProgram;
    m_pProgram = nullptr;
    if (!m_bExternal)
        delete[] m_pImage;
    m_pImage = nullptr;
    m_nSize = 0;
    m_pPool = nullptr;
    m_pParams = nullptr;
    m_pCode = nullptr;
    m_pLines = nullptr;
    m_nPoolSize = 0;
    m_nParamsSize = 0;
    m_nCodeSize = 0;
    m_nLinesSize = 0;
    m_nReturnType = 0;
    m_strName.Empty();
    m_strSourceName.Empty();
}

CRNString CRNScript::readPoolString(const RN_BYTE*& pPosition) const
{
    // Without an image the position counts as -1 and is refused. In an image of 100 bytes,
    // position 96 is the last that still has 4 bytes.
    const int64_t nAt = m_pImage != nullptr ? pPosition - m_pImage : -1;
    if (nAt < 0 || nAt + 4 > m_nSize)
        throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", __LINE__, RN_SCRIPT_INVALID_POINTER,
                                     m_strSourceName.GetBuffer(), 0, true);
    const RN_ULONG nOffset = RNReadUInt32(RN_BYTE_ORDER_BIG, pPosition);
    pPosition += 4;
    return RNScriptPoolText(m_pPool, m_nPoolSize, nOffset);
}

bool CRNScript::callBuiltin(const char* szName, CRNScriptParams* pArguments, const RN_BYTE* pAddress) const
{
    const int nId = CRNScriptBuiltins::Find(szName);
    if (nId < 0)
        return false;
    // Pointers are passed on, not copies, so a built-in that changes an argument changes it in the
    // caller's collection.
    std::vector<CRNVariant*> arguments;
    for (CRNScriptParamIterator it = pArguments->GetIterator(); !it.IsEnd(); it.Next())
        arguments.push_back(it.Get());
    // The offset serves only to find the line for an error; an address before the code counts as
    // 0.
    const int64_t nOffset = m_pCode != nullptr && pAddress >= m_pCode ? pAddress - m_pCode : 0;
    CRNScriptBuiltins::Call(nId, arguments.data(), static_cast<int>(arguments.size()),
                            *pArguments->GetReturnValue(), *this, static_cast<RN_SIZE_T>(nOffset));
    return true;
}
