// Conversions between the checker's wide texts and the ANSI texts the core takes, and the
// wiping of texts that held a secret.
#pragma once

#include "FrameString.h"

#include <string>

// Converts strText to the ANSI code page; pnNeeded receives its byte length plus the
// terminator. 0 when pBuffer is given and nBufferSize holds the text and its terminator
// (then copied), otherwise -2.
int CopyStringToBuffer(const CString& strText, char* pBuffer, int nBufferSize, int* pnNeeded);
// The ANSI text as a wide text.
CString AnsiToString(const char* pszText);
// The ANSI form of strText in one call of CopyStringToBuffer's two; empty on failure.
std::string StringToAnsi(const CString& strText);

// Overwrites the characters of strText with zeros and empties it.
void WipeString(CString& strText);
void WipeBytes(std::string& strBytes);
