// CRNSNMP: the device operation run: find the operation's row, start it and poll its state to the end.
#include "RNSNMP.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNSNMPOperation.h"
#include "RNSNMPPDU.h"
#include "RNSNMPPacketList.h"
#include "RNStopWatch.h"

#include <memory>
#include <new>

// Runs one device operation as a dialogue of SNMP requests: a GETNEXT finds the row, a GET reads
// it, a SET starts the operation, and with a status column further GETs follow the state until it
// ends. Each step goes through requestOperation, which builds a PDU of its own, sends it with
// requestPDU and folds failure and answer into one number. The order matters, because the row
// index from the first step addresses all later ones. The outcome becomes the call's result, while
// a time-out or a stop is thrown instead.
#define RN_THIS_FILE "RNSNMP"

namespace
{
const char* const kSigOperation = "void CRNSNMP::Operation( CRNModuleInstance* pInstance, CRNModuleParamCollection* "
                                  "pParams, CRNSNMPPacketList* pPacketList)";
const char* const kSigRequestOperation =
    "long CRNSNMP::requestOperation( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, "
    "CRNSNMPPacketList* pPacketList, CRNSNMPOperation* pOperation, RNSNMP_REQUEST_PDU_TYPE ePDUType, long lIndex)";
} // namespace

long CRNSNMP::requestOperation(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                               CRNSNMPPacketList* pPacketList, CRNSNMPOperation* pOperation,
                               RNSNMP_REQUEST_PDU_TYPE ePDUType, long lIndex)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigRequestOperation);
    long lResult = 0;
    try
    {
        // The nothrow form lets a failed allocation leave as the module's own exception; the
        // unique_ptr frees the PDU even when a later step throws.
        std::unique_ptr<CRNSNMPPDU> pPDU(new (std::nothrow) CRNSNMPPDU());
        if (!pPDU)
            throw new ERNMemoryAllocException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
        pPDU->CreateOperationPDU(pParams->GetController(), pOperation, ePDUType, lIndex);
        const bool bOk = requestPDU(pInstance, pParams, pPacketList, pPDU.get());
        switch (ePDUType)
        {
        case RNSNMP_GETNEXT_REQUEST:
            // Index 0 means no row and must become -3, since the caller takes only negative
            // numbers as failure. Row 7 comes back as 7, a failed exchange as -4.
            lResult = !bOk ? -4 : (pPDU->GetOperationIndex() == 0 ? -3 : pPDU->GetOperationIndex());
            break;
        case RNSNMP_GET_REQUEST:
            // The value passes through unchanged, so the caller has to tell its -1 and -2 from the
            // -5 of a failed exchange.
            lResult = bOk ? pPDU->GetOperationValue() : -5;
            break;
        default:
            lResult = bOk ? 1 : -6;
            break;
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigRequestOperation);
    return lResult;
}

void CRNSNMP::Operation(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                        CRNSNMPPacketList* pPacketList)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigOperation);
    try
    {
        int nPosition = 0;
        pPacketList->BeginOperation(nPosition);
        CRNSNMPOperation* pOperation = pPacketList->GetOperation(nPosition);
        // A list without an operation has nothing to run and leaves the result alone.
        if (pOperation == nullptr)
        {
            RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigOperation);
            return;
        }
        long lResult = 0;
        const long lIndex = requestOperation(pInstance, pParams, pPacketList, pOperation, RNSNMP_GETNEXT_REQUEST, 0);
        if (lIndex < 0)
            lResult = lIndex;
        else if (pOperation->GetStatusOID().GetLength() == 0)
        {
            // Without a status column the setting cell tells whether the operation may start.
            const long lValue = requestOperation(pInstance, pParams, pPacketList, pOperation, RNSNMP_GET_REQUEST, lIndex);
            // Here -1 is stored as -2, because a result of -1 is what the polling below stores for
            // end state 1. Other negative codes, such as -5, go through as they are.
            if (lValue == -1)
                lResult = -2;
            else if (lValue < 0)
                lResult = lValue;
            else
            {
                const long lSet = requestOperation(pInstance, pParams, pPacketList, pOperation, RNSNMP_SET_REQUEST, lIndex);
                lResult = lSet < 0 ? lSet : 1;
            }
        }
        else
        {
            const long lValue = requestOperation(pInstance, pParams, pPacketList, pOperation, RNSNMP_GET_REQUEST, lIndex);
            // A failed read (-5) ends the run here, before anything is set on the device.
            if (lValue <= -2)
                lResult = lValue;
            else
            {
                // -1: the operation runs already and is not started again; the polling decides.
                if (lValue >= 0)
                    requestOperation(pInstance, pParams, pPacketList, pOperation, RNSNMP_SET_REQUEST, lIndex);
                // The event is posted before the first poll, and also when the operation was
                // already running.
                if (pParams->GetProgressListener() != nullptr && pParams->GetController() != nullptr)
                    pParams->GetController()->PostCallbackProgress(pInstance, pParams, pParams->GetTarget(),
                                                                   "EVENT_OPERATION_ACCEPTED", 0);
                // The polling ends with the device's end state, a failed read, an exception,
                // or, when the device never ends, the call's time-out.
                CRNStopWatch watch(m_nTimeout);
                watch.Start();
                for (;;)
                {
                    const long lState =
                        requestOperation(pInstance, pParams, pPacketList, pOperation, RNSNMP_GET_REQUEST, lIndex);
                    // State 0 ends with result 1, state 1 with result -1, and -2 or lower with
                    // itself. What is left, -1 or 2 and above, means still running.
                    if (lState < -2 || lState == -2)
                        lResult = lState;
                    else if (lState == 0)
                        lResult = 1;
                    else if (lState == 1)
                        lResult = -1;
                    else
                    {
                        watch.Lap();
                        // The test comes before the pause, so no pause starts that would use up
                        // the time left: with an interval of 1000, a remainder of 1000 throws and
                        // 1001 still waits.
                        if (watch.GetRemaining() <= m_nOperationInterval)
                            throw new ERNTimeoutException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, true);
                        pause(m_nOperationInterval);
                        watch.Lap();
                        continue;
                    }
                    break;
                }
            }
        }
        // Reached only when no step threw, so an exception leaves the call's result unset here.
        pParams->GetResult()->SetLong(static_cast<RN_LONG>(lResult));
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigOperation);
}

// The flag catches a stop made before the wait, the semaphore one made during it: Wait returning 0
// means it was signalled. With an interval of 0 or less only the flag is looked at.
void CRNSNMP::pause(RN_LONG nMilliseconds)
{
    if (m_bStopped || (nMilliseconds > 0 && m_semStop.Wait(nMilliseconds) == 0))
        throw new ERNStopFunctionException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
}
