// RNFWSendInPieces: pieces of a buffer over a socket, each sent whole.
#include "RNFWSocketSend.h"

#include "RNException.h"
#include "RNSocket.h"

// Sends a buffer piece by piece, looping over partial sends until each piece is out; nPiece must
// be above zero, or nSent would never advance.
void RNFWSendInPieces(CRNSocket& socket, const char* pData, size_t nLength, size_t nPiece,
                      const std::function<void()>& beforePiece, const std::function<void(size_t nSent)>& afterPiece)
{
    size_t nSent = 0;
    while (nSent < nLength)
    {
        if (beforePiece)
            beforePiece();
        // Ten bytes in pieces of four end at 4, 8 and 10.
        size_t nEnd = nLength - nSent < nPiece ? nLength : nSent + nPiece;
        while (nSent < nEnd)
        {
            int nDone = socket.Send(pData + nSent, static_cast<int>(nEnd - nSent));
            if (nDone <= 0)
                throw new ERNCommunicationException(RN_MODULE_STD, __FILE__, __LINE__, 0, "", false);
            nSent += static_cast<size_t>(nDone);
        }
        if (afterPiece)
            afterPiece(nSent);
    }
}
