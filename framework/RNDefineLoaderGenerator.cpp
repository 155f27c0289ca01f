// CRNDefineLoader: the generator of C source with an embedded define image, and of the library list.
#include "RNDefineLoader.h"

#include "RNByteArray.h"
#include "RNStream.h"

namespace
{
// Writes two build inputs from one list of modules: a source file that can embed a define image
// and registers a static library per module, and a library list set into a template. Both
// generators take the names from GetModuleNames, so includes, registrations and library entries
// agree. The source goes out line by line through WriteLine, while the library list is put
// together in memory and written in one piece. Each generator opens the output only if the caller
// has not, and closes only what it opened.
const char* const PLACEHOLDER = "$(RNCMAPI_LIBLIST)";

CRNString text(const char* szText)
{
    return CRNString(szText, RN_ENCODING_UTF8);
}

// The part of the stream's name after its last separator ("\" or "/").
CRNString outputFileName(const IRNStream* pOutput)
{
    // Both searches give a negative position when there is no separator, and the whole name is
    // returned. In "out\gen/a.cpp" the backslash is at 3 and the slash at 7, so the text from 8
    // on, "a.cpp", is left.
    const CRNString& strName = pOutput->GetName();
    RN_LONG nBackslash = strName.ReverseFindChar('\\');
    RN_LONG nSlash = strName.ReverseFindChar('/');
    RN_LONG nLast = nBackslash > nSlash ? nBackslash : nSlash;
    return nLast < 0 ? strName : strName.MidFrom(nLast + 1);
}

// "0x4e" for the byte 78.
void appendHexByte(CRNString& strLine, RN_BYTE nValue)
{
    static const char s_szDigits[] = "0123456789abcdef";
    strLine.AppendText("0x");
    strLine.AppendChar(s_szDigits[nValue >> 4]);
    strLine.AppendChar(s_szDigits[nValue & 0x0F]);
}
} // namespace

void CRNDefineLoader::WriteLine(IRNStream* pStream, const CRNString& strText)
{
    CRNString strLine = strText;
    strLine.AppendText("\r\n");
    pStream->Write(reinterpret_cast<const RN_BYTE*>(strLine.GetBuffer()), strLine.GetLength());
}

void CRNDefineLoader::GenerateSource(IRNStream* pOutput, IRNStream* pDefineData)
{
    std::vector<CRNString> modules;
    GetModuleNames(modules);
    const bool bOpened = !pOutput->IsOpen();
    if (bOpened)
        pOutput->Open(RN_OPEN_MODE_WRITE);

    WriteLine(pOutput, text("#define __THIS_LOGID__\tRN_TEXT(\"RNCMApi\")"));
    CRNString strLine = text("#define __THIS_FILE__\tRN_TEXT(\"");
    // With the directory cut off, no backslash can get into the generated literal, where it would
    // start an escape sequence.
    strLine.Append(outputFileName(pOutput));
    strLine.AppendText("\")");
    WriteLine(pOutput, strLine);
    WriteLine(pOutput, text(""));
    for (const CRNString& strModule : modules)
    {
        strLine = text("#include <");
        strLine.Append(strModule);
        strLine.AppendText(".h>");
        WriteLine(pOutput, strLine);
    }
    WriteLine(pOutput, text(""));

    if (pDefineData != nullptr)
    {
        CRNByteArray data;
        data.ReadFrom(pDefineData);
        const RN_SIZE_T nSize = data.GetLength();
        const RN_BYTE* pBytes = nSize > 0 ? data.GetData() : nullptr;
        WriteLine(pOutput, text("RN_BYTE g_RNCMDEF[] = {"));
        // A row holds up to 16 bytes, but the comma depends on the end of the image, not of the
        // row: 17 bytes give a full row that still ends with a comma, then a row of one byte
        // without one.
        for (RN_SIZE_T nStart = 0; nStart < nSize; nStart += 16)
        {
            strLine = text("\t");
            for (RN_SIZE_T n = nStart; n < nSize && n < nStart + 16; ++n)
            {
                if (n > nStart)
                    strLine.AppendChar(' ');
                appendHexByte(strLine, pBytes[n]);
                if (n + 1 < nSize)
                    strLine.AppendChar(',');
            }
            WriteLine(pOutput, strLine);
        }
        WriteLine(pOutput, text("};"));
    }

    WriteLine(pOutput, text("void CRNCMApi::InitializeModuleLibraries(CRNCMApi& api)"));
    WriteLine(pOutput, text("{"));
    for (const CRNString& strModule : modules)
    {
        // A module named Foo becomes RN_ADD_MODULE_STATIC_LIBRARY(api, "Foo", CFoo); on a line of
        // its own.
        strLine = text("\tRN_ADD_MODULE_STATIC_LIBRARY(api, \"");
        strLine.Append(strModule);
        strLine.AppendText("\", C");
        strLine.Append(strModule);
        strLine.AppendText(");");
        WriteLine(pOutput, strLine);
    }
    WriteLine(pOutput, text("}"));
    if (bOpened)
        pOutput->Close();
}

void CRNDefineLoader::GenerateLibraryList(IRNStream* pOutput, IRNStream* pTemplate)
{
    std::vector<CRNString> modules;
    GetModuleNames(modules);
    CRNString strList(RN_ENCODING_UTF8);
    auto appendEntry = [&strList](const CRNString& strLibrary) {
        strList.AppendText("\t\"$(RNCMAPI_INLIBDIR)\\");
        strList.Append(strLibrary);
        strList.AppendText("\" \\\r\n");
    };
    // This entry does not depend on the modules, so the list has at least one line even when there
    // are none.
    appendEntry(text("RNCMApiLib.lib"));
    for (const CRNString& strModule : modules)
    {
        CRNString strLibrary = strModule;
        strLibrary.AppendText("Lib.lib");
        appendEntry(strLibrary);
    }

    // The template is read before the output is touched, so an empty template leaves the output
    // unopened and unwritten.
    CRNByteArray templateBytes;
    templateBytes.ReadFrom(pTemplate);
    if (templateBytes.GetLength() == 0)
        return;
    // The template's bytes as they are, up to a first zero byte.
    CRNString strText(RN_ENCODING_UTF8);
    strText.SetData(templateBytes.GetData(), templateBytes.GetLength(), RN_ENCODING_UTF8);
    strText.Replace(PLACEHOLDER, strList.GetBuffer());

    const bool bOpened = !pOutput->IsOpen();
    if (bOpened)
        pOutput->Open(RN_OPEN_MODE_WRITE);
    if (strText.GetLength() > 0)
        pOutput->Write(reinterpret_cast<const RN_BYTE*>(strText.GetBuffer()), strText.GetLength());
    if (bOpened)
        pOutput->Close();
}
