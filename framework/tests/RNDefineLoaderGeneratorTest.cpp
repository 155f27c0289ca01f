// Tests of the define source generator: the embedded image, the registration function and the library list.
#include "RNDefineLoader.h"
#include "RNDefineTestSupport.h"
#include "RNFileStream.h"
#include "RNXmlDocument.h"

#include <gtest/gtest.h>

using definetest::Content;
using definetest::Fill;

namespace
{
// A loader whose "ModuleMapping" names A, then B inside a group, an unnamed module, and A again.
void holdMapping(CRNDefineLoader& loader)
{
    // The text covers a plain module, one nested in a group, one with an empty name and a repeated
    // name, so one mapping exercises the search depth, the skipping and the keeping of duplicates.
    CRNMemoryStream stream;
    Fill(stream, "<ModuleMapping><Module name=\"A\"/><Group><Module name=\"B\"/></Group><Module name=\"\"/>"
                 "<Module name=\"A\"/></ModuleMapping>");
    // Passing true creates the document, so the mapping can be loaded from memory into a new
    // loader without a list file.
    loader.GetDocument("ModuleMapping", true)->Load(&stream);
}

// A null pData passes no data stream, which is not the same as a pointer to an empty string: the
// latter still yields an array, only without rows. The output stream needs a name because the
// generated text quotes it in __THIS_FILE__.
std::string generate(CRNDefineLoader& loader, const std::string* pData, const char* szOutputName = "Gen.cpp")
{
    CRNMemoryStream output;
    output.SetName(szOutputName);
    CRNMemoryStream data;
    if (pData != nullptr)
        Fill(data, *pData);
    loader.GenerateSource(&output, pData != nullptr ? &data : nullptr);
    return Content(output);
}

// Byte i holds i * 17, so the dump reads 0x00, 0x11 and so on up to 0xff at i = 15. At i = 16 the
// product 272 is cut to 0x10.
std::string bytes(int nCount)
{
    std::string s;
    for (int i = 0; i < nCount; ++i)
        s += static_cast<char>(i * 17);
    return s;
}

const char HEAD[] = "#define __THIS_LOGID__\tRN_TEXT(\"RNCMApi\")\r\n"
                    "#define __THIS_FILE__\tRN_TEXT(\"Gen.cpp\")\r\n"
                    "\r\n";
} // namespace

TEST(RNDefineLoaderGeneratorTest, SourceEmbedsTheDataAndRegistersEveryModule)
{
    CRNDefineLoader loader;
    holdMapping(loader);
    // Seventeen bytes are one more than a row of sixteen holds, so the full row ends with a comma
    // and the last byte stands alone without one.
    const std::string data = bytes(17);
    EXPECT_EQ(std::string(HEAD) +
                  "#include <A.h>\r\n"
                  "#include <B.h>\r\n"
                  "#include <A.h>\r\n"
                  "\r\n"
                  "RN_BYTE g_RNCMDEF[] = {\r\n"
                  "\t0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff,\r\n"
                  "\t0x10\r\n"
                  "};\r\n"
                  "void CRNCMApi::InitializeModuleLibraries(CRNCMApi& api)\r\n"
                  "{\r\n"
                  "\tRN_ADD_MODULE_STATIC_LIBRARY(api, \"A\", CA);\r\n"
                  "\tRN_ADD_MODULE_STATIC_LIBRARY(api, \"B\", CB);\r\n"
                  "\tRN_ADD_MODULE_STATIC_LIBRARY(api, \"A\", CA);\r\n"
                  "}\r\n",
              generate(loader, &data));
}

TEST(RNDefineLoaderGeneratorTest, SourceEdgesOfTheData)
{
    // No mapping is loaded in this test, so there are no include lines, but the registration
    // function is still written with an empty body.
    const std::string body = "void CRNCMApi::InitializeModuleLibraries(CRNCMApi& api)\r\n{\r\n}\r\n";
    CRNDefineLoader loader;
    const std::string sixteen = bytes(16);
    // Exactly one full row: no comma follows the last byte and no empty second row is opened.
    EXPECT_EQ(std::string(HEAD) + "\r\nRN_BYTE g_RNCMDEF[] = {\r\n"
                                  "\t0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, "
                                  "0xdd, 0xee, 0xff\r\n};\r\n" +
                  body,
              generate(loader, &sixteen));
    const std::string empty;
    EXPECT_EQ(std::string(HEAD) + "\r\nRN_BYTE g_RNCMDEF[] = {\r\n};\r\n" + body, generate(loader, &empty));
    // Without a data stream the array is left out altogether, and the function follows the header
    // directly.
    EXPECT_EQ(std::string(HEAD) + "\r\n" + body, generate(loader, nullptr));
    // The output's own file name, after its last separator of either kind.
    for (const char* szName : {"C:\\out\\Gen.cpp", "out/Gen.cpp", "Gen.cpp"})
        EXPECT_EQ(std::string(HEAD) + "\r\n" + body, generate(loader, nullptr, szName)) << szName;
}

TEST(RNDefineLoaderGeneratorTest, LibraryListFillsEveryPlaceholder)
{
    CRNDefineLoader loader;
    holdMapping(loader);
    CRNMemoryStream templ;
    // The second placeholder touches the word after it, and $(OTHER) checks that unknown
    // placeholders pass through unchanged.
    Fill(templ, "LIBS = $(RNCMAPI_LIBLIST)\r\n\t$(OTHER)\r\nAGAIN = $(RNCMAPI_LIBLIST)end");
    CRNMemoryStream output;
    loader.GenerateLibraryList(&output, &templ);
    // The fixed RNCMApiLib entry comes first, then the modules in mapping order with A twice. The
    // last entry also ends in a backslash and line break, so "end" lands on a line of its own.
    const std::string list = "\t\"$(RNCMAPI_INLIBDIR)\\RNCMApiLib.lib\" \\\r\n"
                             "\t\"$(RNCMAPI_INLIBDIR)\\ALib.lib\" \\\r\n"
                             "\t\"$(RNCMAPI_INLIBDIR)\\BLib.lib\" \\\r\n"
                             "\t\"$(RNCMAPI_INLIBDIR)\\ALib.lib\" \\\r\n";
    EXPECT_EQ("LIBS = " + list + "\r\n\t$(OTHER)\r\nAGAIN = " + list + "end", Content(output));

    // Without a mapping only the fixed entry remains. Both streams are reused, and the exact
    // comparison would fail if text of the first run were left in the output.
    CRNDefineLoader bare;
    Fill(templ, "$(RNCMAPI_LIBLIST)");
    bare.GenerateLibraryList(&output, &templ);
    EXPECT_EQ("\t\"$(RNCMAPI_INLIBDIR)\\RNCMApiLib.lib\" \\\r\n", Content(output));
}

TEST(RNDefineLoaderGeneratorTest, EmptyTemplateWritesNoFile)
{
    definetest::ProgramFolder folder;
    folder.Write("empty.mak", "");
    CRNDefineLoader loader;
    CRNFileStream templ(folder.Path("empty.mak").c_str());
    // Constructing the stream must not create the file, or the existence check below would fail
    // whatever the generator did.
    CRNFileStream output(folder.Path("out.mak").c_str());
    loader.GenerateLibraryList(&output, &templ);
    EXPECT_FALSE(RNFileExists(folder.Path("out.mak").c_str(), RN_FILE_KIND_ANY));
    EXPECT_FALSE(output.IsOpen());
}
