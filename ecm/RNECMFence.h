// The manager's result-code fence and the small trace helpers its classes share.
#pragma once

#include "RNECMTypes.h"
#include "RNException.h"
#include "RNLog.h"
#include "RNXmlException.h"

#include <cstdint>
#include <new>

// A pointer as the trace writes it with "%08X": its low 32 bits.
inline unsigned int RNECMPointerBits(const void* p)
{
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}

// Runs a body that answers an RNECM_RESULT and leaves early by throwing one; turns what
// else it throws into a result: ERNXmlException 16, ERNMemoryAllocException (or a failed
// allocation) 18, any other framework exception 17, anything else 20. Caught framework
// exceptions are destroyed.
template <class TBody> RNECM_RESULT RNECMFenced(TBody body)
{
    try
    {
        return body();
    }
    catch (RNECM_RESULT eResult)
    {
        return eResult;
    }
    catch (ERNXmlException* pException)
    {
        pException->Destroy();
        return RNECM_RESULT_XML_ACCESS_ERROR;
    }
    catch (ERNMemoryAllocException* pException)
    {
        pException->Destroy();
        return RNECM_RESULT_NO_MEMORY;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
        return RNECM_RESULT_INTERNAL_ERROR;
    }
    catch (std::bad_alloc&)
    {
        return RNECM_RESULT_NO_MEMORY;
    }
    catch (...)
    {
        return RNECM_RESULT_UNKNOWN_ERROR;
    }
}

// The return-value message (code 1) that every result-answering operation writes last.
inline RNECM_RESULT RNECMTraceResult(const char* szFile, int nLine, const char* szSignature,
                                     RNECM_RESULT eResult)
{
    RNLogMessage(RN_MODULE_RNECM, szFile, nLine, 1, "%s : Return Value = [%d]", szSignature,
                 static_cast<int>(eResult));
    return eResult;
}

// The frame of an operation that answers a result: the enter record, the fenced body, the
// return-value message and the leave record.
template <class TBody>
RNECM_RESULT RNECMTraced(const char* szFile, int nLine, const char* szSignature, TBody body)
{
    RNLogFunctionIn(RN_MODULE_RNECM, szFile, nLine, szSignature);
    const RNECM_RESULT eResult = RNECMFenced(body);
    RNECMTraceResult(szFile, nLine, szSignature, eResult);
    RNLogFunctionOut(RN_MODULE_RNECM, szFile, nLine, szSignature);
    return eResult;
}

// Runs a void body and swallows what it throws (framework exceptions destroyed).
template <class TBody> void RNECMQuiet(TBody body)
{
    try
    {
        body();
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
}
