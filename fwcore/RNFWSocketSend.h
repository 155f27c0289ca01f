// RNFWSendInPieces, sending a buffer over a connected socket in pieces with reports around each piece.
#pragma once

#include <cstddef>
#include <functional>

class CRNSocket;

// Sends every byte, at most nPiece bytes per piece; beforePiece (when given) is called
// before each piece and afterPiece with the bytes sent so far after it. Socket failures
// leave as the socket's exceptions; a send that moves nothing counts as one.
void RNFWSendInPieces(CRNSocket& socket, const char* pData, size_t nLength, size_t nPiece,
                      const std::function<void()>& beforePiece, const std::function<void(size_t nSent)>& afterPiece);
