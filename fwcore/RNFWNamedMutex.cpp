// CRNFWNamedMutex: the life of a held name; the system calls are in the platform files.
#include "RNFWNamedMutex.h"

CRNFWNamedMutex::CRNFWNamedMutex() : m_hObject(-1) {}

CRNFWNamedMutex::~CRNFWNamedMutex()
{
    Close();
}
