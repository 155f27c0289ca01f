// RN_CATCH_TRANSLATE, the catch fence that closes the body of a public method.
#pragma once

#include "RNException.h"

#include <exception>
#include <new>

// Usage, on the method's last line:
//   try { ... } RN_CATCH_TRANSLATE(RN_MODULE_STD)
// Framework exceptions pass unchanged; every other exception becomes an
// ERNUnexpectedException (or ERNMemoryAllocException for std::bad_alloc) that
// carries the module id and the fence's own source file and line.
#define RN_CATCH_TRANSLATE(szModule)                                                                         \
    catch (long v)                                                                                           \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__, static_cast<RN_LONG>(v));             \
    }                                                                                                        \
    catch (unsigned long v)                                                                                  \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__, static_cast<RN_ULONG>(v));            \
    }                                                                                                        \
    catch (int v)                                                                                            \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__, static_cast<RN_LONG>(v));             \
    }                                                                                                        \
    catch (unsigned int v)                                                                                   \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__, static_cast<RN_ULONG>(v));            \
    }                                                                                                        \
    catch (short v)                                                                                          \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__, static_cast<RN_LONG>(v));             \
    }                                                                                                        \
    catch (unsigned short v)                                                                                 \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__, static_cast<RN_ULONG>(v));            \
    }                                                                                                        \
    catch (char v)                                                                                           \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__,                                       \
                                         static_cast<RN_LONG>(static_cast<signed char>(v)));                 \
    }                                                                                                        \
    catch (unsigned char v)                                                                                  \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__, static_cast<RN_ULONG>(v));            \
    }                                                                                                        \
    catch (char* s)                                                                                          \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__, static_cast<const char*>(s));         \
    }                                                                                                        \
    catch (const char* s)                                                                                    \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__, s);                                   \
    }                                                                                                        \
    catch (std::bad_alloc&)                                                                                  \
    {                                                                                                        \
        throw new ERNMemoryAllocException(szModule, __FILE__, __LINE__);                                     \
    }                                                                                                        \
    catch (std::exception & e)                                                                               \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__, e.what());                            \
    }                                                                                                        \
    catch (ERNException*)                                                                                    \
    {                                                                                                        \
        throw;                                                                                               \
    }                                                                                                        \
    catch (...)                                                                                              \
    {                                                                                                        \
        throw new ERNUnexpectedException(szModule, __FILE__, __LINE__);                                      \
    }
