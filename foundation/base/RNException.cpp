// The standard exception classes: their fields, message texts and trace records.
#include "RNException.h"

#include "RNLog.h"
#include "RNStd.h"

namespace
{
// Builds a string by value from a literal; the GetClassName overrides return its result.
CRNString textOf(const char* szText)
{
    CRNString str;
    str.AssignText(szText);
    return str;
}

// Appends a label and a number: "<label><value>".
void appendSigned(CRNString& str, const char* szLabel, RN_LONG nValue)
{
    CRNString num;
    num.FormatInt(nValue);
    str.AppendText(szLabel);
    str.Append(num);
}

// Kept apart from appendSigned so that a value above the signed range is not printed as a negative
// number.
void appendUnsigned(CRNString& str, const char* szLabel, RN_ULONG nValue)
{
    CRNString num;
    num.FormatUInt(nValue);
    str.AppendText(szLabel);
    str.Append(num);
}

// The label is written even when the value is empty, so a message can end in a bare "Name=".
void appendText(CRNString& str, const char* szLabel, const CRNString& strValue)
{
    str.AppendText(szLabel);
    str.Append(strValue);
}
} // namespace

// Does not call logCreated itself: at this point the subclass fields do not exist yet and virtual
// calls would still reach the base versions. Each subclass constructor makes that call as its last
// step.
ERNException::ERNException(const char* szModuleName, const char* szFileName, int nLine) : m_nLine(nLine)
{
    m_strModuleName.AssignText(szModuleName);
    // The name comes back as a pointer and a length, so exactly nLength characters are copied and
    // the extension behind them is dropped: for "base/RNString.cpp" the kept part is "RNString", 8
    // characters.
    int nLength = 0;
    const char* szName = RNSourceBaseName(szFileName, &nLength);
    m_strFileName.SetData(szName, nLength, RN_ENCODING_NONE);
}

ERNException::~ERNException() = default;

// Every subclass overrides this with its own literal, since the messages start with the text
// returned here.
CRNString ERNException::GetClassName() const
{
    return textOf("ERNException");
}

// Valid only for objects created with new. The virtual destructor releases the subclass strings
// too, and afterwards the pointer and all references obtained from the getters are dangling.
void ERNException::Destroy()
{
    delete this;
}

const CRNString& ERNException::GetModuleName() const
{
    return m_strModuleName;
}

const CRNString& ERNException::GetFileName() const
{
    return m_strFileName;
}

int ERNException::GetLine() const
{
    return m_nLine;
}

// The call is virtual, so a subclass that overrides only GetClassName still gets its own name as
// the message.
CRNString ERNException::GetMessage() const
{
    return GetClassName();
}

// Passes the object itself to the log, so it must run after the constructor has set all its
// fields. Called from a subclass constructor body, virtual calls on the object resolve to that
// subclass, which makes its GetClassName and GetMessage usable at this point.
void ERNException::logCreated()
{
    RNLogException(m_strModuleName.GetBuffer(), m_strFileName.GetBuffer(), m_nLine, this);
}

// Defines the members that RN_DECLARE_PLAIN_EXCEPTION declares, so a new plain exception needs a
// line in both places. The class name text is made from the macro argument with #name and
// therefore follows a rename of the class.
#define RN_DEFINE_PLAIN_EXCEPTION(name)                                                                      \
    name::name(const char* szModuleName, const char* szFileName, int nLine)                                  \
        : ERNException(szModuleName, szFileName, nLine)                                                      \
    {                                                                                                        \
        logCreated();                                                                                        \
    }                                                                                                        \
    CRNString name::GetClassName() const                                                                     \
    {                                                                                                        \
        return textOf(#name);                                                                                \
    }                                                                                                        \
    CRNString name::GetMessage() const                                                                       \
    {                                                                                                        \
        return GetClassName();                                                                               \
    }

// No semicolon follows these lines because each expands to complete function definitions. The
// first one makes both GetClassName and GetMessage return "ERNMemoryAllocException".
RN_DEFINE_PLAIN_EXCEPTION(ERNMemoryAllocException)
RN_DEFINE_PLAIN_EXCEPTION(ERNInvalidParamException)
RN_DEFINE_PLAIN_EXCEPTION(ERNStartThreadException)
RN_DEFINE_PLAIN_EXCEPTION(ERNInvalidCallException)
RN_DEFINE_PLAIN_EXCEPTION(ERNNullObjectException)
RN_DEFINE_PLAIN_EXCEPTION(ERNLockException)
RN_DEFINE_PLAIN_EXCEPTION(ERNUnlockException)
RN_DEFINE_PLAIN_EXCEPTION(ERNStopFunctionException)

// ERNUnexpectedException

ERNUnexpectedException::ERNUnexpectedException(const char* szModuleName, const char* szFileName, int nLine)
    : ERNException(szModuleName, szFileName, nLine), m_nUnsignedCode(0), m_nSignedCode(0)
{
    // With both codes 0 and no text, the message is the class name alone.
    logCreated();
}

// Used for text from a foreign exception, such as what() of a std::exception in
// RN_CATCH_TRANSLATE. The text is assigned before logCreated so that the log can see it.
ERNUnexpectedException::ERNUnexpectedException(const char* szModuleName, const char* szFileName, int nLine,
                                               const char* szText)
    : ERNException(szModuleName, szFileName, nLine), m_nUnsignedCode(0), m_nSignedCode(0)
{
    m_strText.AssignText(szText);
    logCreated();
}

// Takes signed codes; the unsigned field stays 0 and is then left out of the message. An int -5
// caught by RN_CATCH_TRANSLATE arrives here and reads "ERNUnexpectedException: Error code=-5".
ERNUnexpectedException::ERNUnexpectedException(const char* szModuleName, const char* szFileName, int nLine,
                                               RN_LONG nCode)
    : ERNException(szModuleName, szFileName, nLine), m_nUnsignedCode(0), m_nSignedCode(nCode)
{
    logCreated();
}

// The unsigned counterpart, which leaves the signed field at 0.
ERNUnexpectedException::ERNUnexpectedException(const char* szModuleName, const char* szFileName, int nLine,
                                               RN_ULONG nCode)
    : ERNException(szModuleName, szFileName, nLine), m_nUnsignedCode(nCode), m_nSignedCode(0)
{
    logCreated();
}

CRNString ERNUnexpectedException::GetClassName() const
{
    return textOf("ERNUnexpectedException");
}

CRNString ERNUnexpectedException::GetMessage() const
{
    CRNString str = GetClassName();
    // Zero stands for "no code". A foreign throw of the value 0 therefore gives the same message
    // as an exception without any detail.
    if (m_nUnsignedCode != 0)
        appendUnsigned(str, ": Error code=", m_nUnsignedCode);
    if (m_nSignedCode != 0)
        appendSigned(str, ": Error code=", m_nSignedCode);
    // A thrown text "bad state" gives "ERNUnexpectedException : bad state"; unlike the code
    // labels, this separator has a space before the colon.
    if (m_strText.GetLength() > 0)
        appendText(str, " : ", m_strText);
    return str;
}

// ERNCommunicationException

ERNCommunicationException::ERNCommunicationException(const char* szModuleName, const char* szFileName,
                                                     int nLine, RN_LONG nErrorCode, const char* szAddress,
                                                     bool bLog)
    : ERNException(szModuleName, szFileName, nLine), m_nErrorCode(nErrorCode)
{
    m_strAddress.AssignText(szAddress);
    // With bLog false the object is complete and can be thrown as usual, but its creation is not
    // handed to the trace.
    if (bLog)
        logCreated();
}

CRNString ERNCommunicationException::GetClassName() const
{
    return textOf("ERNCommunicationException");
}

// Both details are always present, a code of 0 included, unlike in ERNUnexpectedException. Address
// "host1" with code 111 gives "ERNCommunicationException: Exception Address=host1: System
// ErrorCode=111".
CRNString ERNCommunicationException::GetMessage() const
{
    CRNString str = GetClassName();
    appendText(str, ": Exception Address=", m_strAddress);
    appendSigned(str, ": System ErrorCode=", m_nErrorCode);
    return str;
}

RN_LONG ERNCommunicationException::GetErrorCode() const
{
    return m_nErrorCode;
}

const CRNString& ERNCommunicationException::GetAddress() const
{
    return m_strAddress;
}

// ERNOpenException

ERNOpenException::ERNOpenException(const char* szModuleName, const char* szFileName, int nLine,
                                   const char* szPath, RN_LONG nErrorCode)
    : ERNException(szModuleName, szFileName, nLine), m_nErrorCode(nErrorCode)
{
    // The path must be stored before logCreated, because GetMessage reads it.
    m_strPath.AssignText(szPath);
    logCreated();
}

CRNString ERNOpenException::GetClassName() const
{
    return textOf("ERNOpenException");
}

// Path "data.txt" with code 2 gives "ERNOpenException: File path=data.txt: System ErrorCode=2".
CRNString ERNOpenException::GetMessage() const
{
    CRNString str = GetClassName();
    appendText(str, ": File path=", m_strPath);
    appendSigned(str, ": System ErrorCode=", m_nErrorCode);
    return str;
}

// Refers to the member itself, so a caller that needs the path after Destroy must copy it first.
const CRNString& ERNOpenException::GetPath() const
{
    return m_strPath;
}

RN_LONG ERNOpenException::GetErrorCode() const
{
    return m_nErrorCode;
}

// ERNTimeoutException

ERNTimeoutException::ERNTimeoutException(const char* szModuleName, const char* szFileName, int nLine,
                                         bool bLog)
    : ERNException(szModuleName, szFileName, nLine)
{
    // As in ERNCommunicationException, the caller decides whether the creation is traced.
    if (bLog)
        logCreated();
}

CRNString ERNTimeoutException::GetClassName() const
{
    return textOf("ERNTimeoutException");
}

CRNString ERNTimeoutException::GetMessage() const
{
    return GetClassName();
}

// ERNUnsupportedException

ERNUnsupportedException::ERNUnsupportedException(const char* szModuleName, const char* szFileName, int nLine,
                                                 const char* szMethodName)
    : ERNException(szModuleName, szFileName, nLine)
{
    m_strMethodName.AssignText(szMethodName);
    logCreated();
}

CRNString ERNUnsupportedException::GetClassName() const
{
    return textOf("ERNUnsupportedException");
}

// For the method name "Seek" the text is "ERNUnsupportedException: Method Name=Seek".
CRNString ERNUnsupportedException::GetMessage() const
{
    CRNString str = GetClassName();
    appendText(str, ": Method Name=", m_strMethodName);
    return str;
}

const CRNString& ERNUnsupportedException::GetMethodName() const
{
    return m_strMethodName;
}

// ERNIOException

ERNIOException::ERNIOException(const char* szModuleName, const char* szFileName, int nLine,
                               const char* szFilePath, RN_LONG nErrorCode)
    : ERNException(szModuleName, szFileName, nLine), m_nErrorCode(nErrorCode)
{
    m_strFilePath.AssignText(szFilePath);
    logCreated();
}

CRNString ERNIOException::GetClassName() const
{
    return textOf("ERNIOException");
}

// The label here is "File Path=" while ERNOpenException writes "File path=", so a case-sensitive
// search of the messages has to look for both.
CRNString ERNIOException::GetMessage() const
{
    CRNString str = GetClassName();
    appendText(str, ": File Path=", m_strFilePath);
    appendSigned(str, ": System ErrorCode=", m_nErrorCode);
    return str;
}

const CRNString& ERNIOException::GetFilePath() const
{
    return m_strFilePath;
}

// Returns the number given at the raise point unchanged; nothing here queries the system for it.
RN_LONG ERNIOException::GetSystemErrorCode() const
{
    return m_nErrorCode;
}

// ERNNotExistException

ERNNotExistException::ERNNotExistException(const char* szModuleName, const char* szFileName, int nLine,
                                           const char* szName)
    : ERNException(szModuleName, szFileName, nLine)
{
    m_strName.AssignText(szName);
    logCreated();
}

CRNString ERNNotExistException::GetClassName() const
{
    return textOf("ERNNotExistException");
}

// The message is the only way to get at the name, as the class has no getter for it.
CRNString ERNNotExistException::GetMessage() const
{
    CRNString str = GetClassName();
    appendText(str, ": Name=", m_strName);
    return str;
}

// ERNErrorResultException

ERNErrorResultException::ERNErrorResultException(const char* szModuleName, const char* szFileName, int nLine,
                                                 const char* szProtocolName, RN_LONG nResultCode)
    : ERNException(szModuleName, szFileName, nLine), m_nResultCode(nResultCode)
{
    m_strProtocolName.AssignText(szProtocolName);
    logCreated();
}

CRNString ERNErrorResultException::GetClassName() const
{
    return textOf("ERNErrorResultException");
}

// Protocol "FTP" with result 550 gives "ERNErrorResultException: ProtocolName=FTP: Result
// code=550". The result is printed as a signed number, and 0 is printed too.
CRNString ERNErrorResultException::GetMessage() const
{
    CRNString str = GetClassName();
    appendText(str, ": ProtocolName=", m_strProtocolName);
    appendSigned(str, ": Result code=", m_nResultCode);
    return str;
}

const CRNString& ERNErrorResultException::GetProtocolName() const
{
    return m_strProtocolName;
}

RN_LONG ERNErrorResultException::GetResultCode() const
{
    return m_nResultCode;
}
