// ERNException, the root of the framework's exception objects, and its standard subclasses.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

// Exceptions are created with new at the raise point and thrown as pointers:
//   throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
// The source file may be given as a path; only its name without extension is kept.
// The last catcher disposes of the object with Destroy.
class ERNException
{
public:
    // An object of this base class itself leaves no trace record, since only the subclass
    // constructors call logCreated.
    ERNException(const char* szModuleName, const char* szFileName, int nLine);
    // Virtual because Destroy deletes through the base class; without it the strings of a subclass
    // would not be released.
    virtual ~ERNException();

    virtual CRNString GetClassName() const;
    // To be called once, by the handler that ends the exception's travel; a handler that rethrows
    // the pointer must leave the object alone.
    virtual void Destroy();
    // This and the file name are references into the object and end with it.
    virtual const CRNString& GetModuleName() const;
    virtual const CRNString& GetFileName() const;
    virtual int GetLine() const;
    // Builds a new string on each call, so the result may be kept after Destroy.
    virtual CRNString GetMessage() const;

    // Copying is barred: one heap object travels by pointer and has one final owner, and a copy
    // made through the base class would lose the subclass fields.
    ERNException(const ERNException&) = delete;
    ERNException& operator=(const ERNException&) = delete;

protected:
    // Hands the finished object to the trace (an exception record when tracing is on).
    void logCreated();

private:
    // Set in the constructor and not changed afterwards by any method of the class.
    CRNString m_strModuleName;
    CRNString m_strFileName;
    RN_LONG m_nLine;
};

// Declares a subclass without fields of its own.
#define RN_DECLARE_PLAIN_EXCEPTION(name)                                                                     \
    class name : public ERNException                                                                         \
    {                                                                                                        \
    public:                                                                                                  \
        name(const char* szModuleName, const char* szFileName, int nLine);                                   \
        CRNString GetClassName() const override;                                                             \
        CRNString GetMessage() const override;                                                               \
    }

// RN_CATCH_TRANSLATE raises this one in place of std::bad_alloc.
RN_DECLARE_PLAIN_EXCEPTION(ERNMemoryAllocException);
// CRNByteArray throws this for ranges outside its used length or capacity.
RN_DECLARE_PLAIN_EXCEPTION(ERNInvalidParamException);
RN_DECLARE_PLAIN_EXCEPTION(ERNStartThreadException);
RN_DECLARE_PLAIN_EXCEPTION(ERNInvalidCallException);
RN_DECLARE_PLAIN_EXCEPTION(ERNNullObjectException);
RN_DECLARE_PLAIN_EXCEPTION(ERNLockException);
RN_DECLARE_PLAIN_EXCEPTION(ERNUnlockException);
RN_DECLARE_PLAIN_EXCEPTION(ERNStopFunctionException);

// Wraps what is not a framework exception. Each constructor fills at most one of the three detail
// fields, and GetMessage shows only the filled one.
class ERNUnexpectedException : public ERNException
{
public:
    ERNUnexpectedException(const char* szModuleName, const char* szFileName, int nLine);
    ERNUnexpectedException(const char* szModuleName, const char* szFileName, int nLine, const char* szText);
    // Cast the argument to RN_LONG or RN_ULONG, as RN_CATCH_TRANSLATE does, so that its type picks
    // the overload; a literal 0 could also convert to a null szText.
    ERNUnexpectedException(const char* szModuleName, const char* szFileName, int nLine, RN_LONG nCode);
    ERNUnexpectedException(const char* szModuleName, const char* szFileName, int nLine, RN_ULONG nCode);
    CRNString GetClassName() const override;
    CRNString GetMessage() const override;

private:
    // In both code fields 0 means that no code was given.
    RN_ULONG m_nUnsignedCode;
    RN_LONG m_nSignedCode;
    CRNString m_strText;
};

// Carries the address and the error code of a failed communication for handlers that need them
// separately from the message.
class ERNCommunicationException : public ERNException
{
public:
    // bLog has no default, so each raise point states whether the creation is traced.
    ERNCommunicationException(const char* szModuleName, const char* szFileName, int nLine, RN_LONG nErrorCode,
                              const char* szAddress, bool bLog);
    CRNString GetClassName() const override;
    CRNString GetMessage() const override;
    virtual RN_LONG GetErrorCode() const;
    virtual const CRNString& GetAddress() const;

private:
    CRNString m_strAddress;
    RN_LONG m_nErrorCode;
};

// Derives directly from ERNException, as ERNIOException does, so a handler for one of the two does
// not catch the other.
class ERNOpenException : public ERNException
{
public:
    ERNOpenException(const char* szModuleName, const char* szFileName, int nLine, const char* szPath,
                     RN_LONG nErrorCode);
    CRNString GetClassName() const override;
    CRNString GetMessage() const override;
    virtual const CRNString& GetPath() const;
    virtual RN_LONG GetErrorCode() const;

private:
    CRNString m_strPath;
    RN_LONG m_nErrorCode;
};

// Has no details of its own; its message is just the class name. It is not declared with the plain
// macro because its constructor takes bLog.
class ERNTimeoutException : public ERNException
{
public:
    ERNTimeoutException(const char* szModuleName, const char* szFileName, int nLine, bool bLog);
    CRNString GetClassName() const override;
    CRNString GetMessage() const override;
};

// Carries the name of the method that was refused, as the raise point spelled it.
class ERNUnsupportedException : public ERNException
{
public:
    ERNUnsupportedException(const char* szModuleName, const char* szFileName, int nLine,
                            const char* szMethodName);
    CRNString GetClassName() const override;
    CRNString GetMessage() const override;
    virtual const CRNString& GetMethodName() const;

private:
    CRNString m_strMethodName;
};

// Holds the same kind of details as ERNOpenException, but its getters are named GetFilePath and
// GetSystemErrorCode instead of GetPath and GetErrorCode.
class ERNIOException : public ERNException
{
public:
    ERNIOException(const char* szModuleName, const char* szFileName, int nLine, const char* szFilePath,
                   RN_LONG nErrorCode);
    CRNString GetClassName() const override;
    CRNString GetMessage() const override;
    virtual const CRNString& GetFilePath() const;
    virtual RN_LONG GetSystemErrorCode() const;

private:
    CRNString m_strFilePath;
    RN_LONG m_nErrorCode;
};

// The missing name can be read only as part of GetMessage.
class ERNNotExistException : public ERNException
{
public:
    ERNNotExistException(const char* szModuleName, const char* szFileName, int nLine, const char* szName);
    CRNString GetClassName() const override;
    CRNString GetMessage() const override;

private:
    CRNString m_strName;
};

// Reports a result code together with the protocol it belongs to, since the number alone does not
// tell which protocol's codes apply.
class ERNErrorResultException : public ERNException
{
public:
    ERNErrorResultException(const char* szModuleName, const char* szFileName, int nLine,
                            const char* szProtocolName, RN_LONG nResultCode);
    CRNString GetClassName() const override;
    CRNString GetMessage() const override;
    virtual const CRNString& GetProtocolName() const;
    virtual RN_LONG GetResultCode() const;

private:
    CRNString m_strProtocolName;
    RN_LONG m_nResultCode;
};
