// CRNXmlOutputBuffer, the stream that collects the XML writer's many small pieces.
#pragma once

#include "RNStream.h"

#include <string>

// The writer sends every tag, name and value as a piece of its own. This stream gathers
// them and hands them on in large blocks to a target stream, or keeps the whole text when
// there is none; either way no piece costs a copy of all written before it.
class CRNXmlOutputBuffer : public IRNStream
{
public:
    explicit CRNXmlOutputBuffer(IRNStream* pTarget);
    ~CRNXmlOutputBuffer() override;

    CRNString GetClassName() const override;
    void Open(RN_OPEN_MODE eMode) override;
    bool IsOpen() const override;
    // Hands the gathered bytes on.
    void Close() override;
    RN_SIZE_T Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override;
    void Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override;
    // Hands the gathered bytes on to the target, when there is one.
    void Flush() override;
    void Seek(RN_SIZE_T nPosition) override;
    RN_SIZE_T GetSize() override;
    void Clear() override;
    const char* GetTypeName() const override;
    void Destroy() override;

    // The text written, up to a first zero byte, when there is no target.
    CRNString GetText() const;

private:
    IRNStream* m_pTarget;
    std::string m_strData;
};
