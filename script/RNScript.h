// CRNScript, one compiled script function held as its image, with its loader and its machine.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

class CRNScriptCollection;
class CRNScriptParams;
class CRNScriptProgram;
class IRNScriptExtendIF;

// Holds one image (header, string pool, parameter table, code, line table), either owned
// (deleted with delete[]) or external (the caller keeps it alive). Load checks the header;
// the code is decoded once per load into a checked form that the machine runs, so that
// a damaged image stops with ERNScriptException instead of being read outside its bounds.
// A script is only read while it runs: one script may run in several runs at once.
class CRNScript
{
public:
    CRNScript();
    CRNScript(const CRNScript&) = delete;
    CRNScript& operator=(const CRNScript&) = delete;
    // Clears.
    virtual ~CRNScript();

    // Clears, checks the header and takes the image (its bytes and ownership when not
    // external). Raises ERNScriptException NOT_SCRIPT_CODE, UNSUPPORTED_VERSION,
    // INVALID_SIZE or INVALID_POINTER; after a failure the script has no name, and an
    // owned image is deleted by the next Load or Clear.
    virtual void Load(RN_BYTE* pImage, RN_SIZE_T nSize, bool bExternal);
    virtual const CRNString& GetName() const;
    virtual const CRNString& GetSourceName() const;
    virtual RN_SIZE_T GetSize() const;
    virtual const RN_BYTE* GetImage() const;
    // Runs the function on the arguments; its result is the arguments' return value. The
    // collection must be given; the extension may be null; the context is handed on.
    virtual void Run(CRNScriptParams* pArguments, CRNScriptCollection* pCollection,
                     IRNScriptExtendIF* pExtend, void* pContext) const;
    // Holds the other's image: shares an external one, copies an owned one.
    virtual void Copy(const CRNScript& other);
    // The source line of the instruction at that address of the code; 0 without a line table.
    virtual RN_ULONG GetSourceLine(const RN_BYTE* pAddress) const;
    virtual void SetExternal(bool bExternal);
    virtual void Clear();
    // The pool text whose 4-byte offset stands at the position, which moves 4 bytes on.
    // An offset outside the pool gives an empty text; a position whose 4 bytes leave the
    // image raises ERNScriptException INVALID_POINTER.
    virtual CRNString readPoolString(const RN_BYTE*& pPosition) const;
    // Runs the built-in function of that name on the arguments and answers true; answers
    // false for any other name. pAddress is the call instruction's, for the error line.
    virtual bool callBuiltin(const char* szName, CRNScriptParams* pArguments, const RN_BYTE* pAddress) const;

    // The kind of the function's return type, 0 for void.
    RN_BYTE GetReturnType() const { return m_nReturnType; }
    // The decoded code, null while no image is loaded.
    const CRNScriptProgram* GetProgram() const { return m_pProgram; }
    // The source line of a code offset; 0 without a line table.
    RN_ULONG GetSourceLineAt(RN_SIZE_T nCodeOffset) const;

private:
    // Raises the load error: "RNScript", no script name, line 0.
    [[noreturn]] void throwLoadError(RN_LONG nCode, int nLine) const;
    // The zero-terminated pool text at the offset, cut at the end of the pool.
    CRNString poolText(RN_ULONG nOffset) const;
    // The end of the part at nStart: the next part's start when that lies at or after it,
    // else the end of the image.
    RN_SIZE_T partEnd(RN_SIZE_T nStart, RN_SIZE_T nNextStart) const;

    RN_BYTE* m_pImage;
    RN_SIZE_T m_nSize;
    bool m_bExternal;
    const RN_BYTE* m_pPool;
    const RN_BYTE* m_pParams;
    const RN_BYTE* m_pCode;
    const RN_BYTE* m_pLines;
    RN_SIZE_T m_nPoolSize;
    RN_SIZE_T m_nParamsSize;
    RN_SIZE_T m_nCodeSize;
    RN_SIZE_T m_nLinesSize;
    RN_BYTE m_nReturnType;
    CRNString m_strName;
    CRNString m_strSourceName;
    CRNScriptProgram* m_pProgram;
};
