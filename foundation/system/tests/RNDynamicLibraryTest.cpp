// Tests of CRNDynamicLibrary, and of the global Kelvrex wrapper in probe processes.
#include "RNBoostWrapper.h"
#include "RNDynamicLibrary.h"
#include "RNException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{

typedef int (*CounterFunc)();

// The built files, named by the build: RN_TEST_LIBRARY_A, RN_TEST_LIBRARY_B,
// RN_KELVREX_FILE and RN_REGEX_PROBE. Tests run in the build's program folder.
std::string builtFile(const char* szName)
{
    return (fs::current_path() / szName).string();
}

int callCounter(CRNDynamicLibrary& library)
{
    return reinterpret_cast<CounterFunc>(library.GetProcAddress("RNTestCounter"))();
}

// Runs the callable, expects it to throw an exception of type E and answers it.
template <class E, class F> std::string expectThrow(F call)
{
    try
    {
        call();
    }
    catch (ERNException* pException)
    {
        E* pTyped = dynamic_cast<E*>(pException);
        std::string strMessage = pException->GetMessage().GetBuffer();
        EXPECT_NE(pTyped, nullptr) << strMessage;
        EXPECT_STREQ(pException->GetModuleName().GetBuffer(), "RNStd");
        EXPECT_STREQ(pException->GetFileName().GetBuffer(), "RNDynamicLibrary");
        pException->Destroy();
        return strMessage;
    }
    ADD_FAILURE() << "nothing thrown";
    return "";
}

} // namespace

TEST(RNDynamicLibraryTest, LoadAndResolve)
{
    CRNDynamicLibrary library;
    EXPECT_NE(library.Load(builtFile(RN_TEST_LIBRARY_A).c_str()), nullptr);
    EXPECT_EQ(callCounter(library), 1);
    EXPECT_EQ(callCounter(library), 2);
    std::string strMessage =
        expectThrow<ERNUnsupportedException>([&] { library.GetProcAddress("NoSuchExport"); });
    EXPECT_NE(strMessage.find("NoSuchExport"), std::string::npos) << strMessage;
    expectThrow<ERNUnsupportedException>([&] { library.GetProcAddress(nullptr); });
}

TEST(RNDynamicLibraryTest, UnloadedLibraryResolvesNothing)
{
    CRNDynamicLibrary library;
    expectThrow<ERNUnsupportedException>([&] { library.GetProcAddress("RNTestCounter"); });
    library.Load(builtFile(RN_TEST_LIBRARY_B).c_str());
    EXPECT_EQ(callCounter(library), 1001);
    library.Unload();
    library.Unload();
    expectThrow<ERNUnsupportedException>([&] { library.GetProcAddress("RNTestCounter"); });
}

TEST(RNDynamicLibraryTest, SecondLoadFreesTheFirst)
{
    CRNDynamicLibrary library;
    library.Load(builtFile(RN_TEST_LIBRARY_A).c_str());
    EXPECT_EQ(callCounter(library), 1);
    EXPECT_EQ(callCounter(library), 2);
    library.Load(builtFile(RN_TEST_LIBRARY_B).c_str());
    EXPECT_EQ(callCounter(library), 1001);
    // Had A stayed loaded, its counter would go on from 2.
    library.Load(builtFile(RN_TEST_LIBRARY_A).c_str());
    EXPECT_EQ(callCounter(library), 1);
}

TEST(RNDynamicLibraryTest, FailedLoads)
{
    CRNDynamicLibrary library;
    std::string strMissing = builtFile("NoSuchLibrary.dat");
    std::string strMessage = expectThrow<ERNOpenException>([&] { library.Load(strMissing.c_str()); });
    EXPECT_NE(strMessage.find(strMissing), std::string::npos) << strMessage;
    EXPECT_EQ(strMessage.find("System ErrorCode=0"), std::string::npos) << strMessage;
    expectThrow<ERNOpenException>([&] { library.Load(nullptr); });
    expectThrow<ERNOpenException>([&] { library.Load(""); });
    expectThrow<ERNOpenException>([&] { library.Load(std::string(300, 'x').c_str()); });
    // A failed load has unloaded the earlier library.
    library.Load(builtFile(RN_TEST_LIBRARY_A).c_str());
    expectThrow<ERNOpenException>([&] { library.Load(strMissing.c_str()); });
    expectThrow<ERNUnsupportedException>([&] { library.GetProcAddress("RNTestCounter"); });
}

TEST(RNDynamicLibraryTest, Utf8Name)
{
    // A folder named with non-ASCII letters: the UTF-8 name must reach the system intact.
    fs::path folder = fs::temp_directory_path() / fs::u8path(u8"rn-dl-\u00e4\u00df\u65e5");
    fs::create_directories(folder);
    fs::path copy = folder / RN_TEST_LIBRARY_A;
    fs::copy_file(builtFile(RN_TEST_LIBRARY_A), copy, fs::copy_options::overwrite_existing);
    {
        CRNDynamicLibrary library;
        library.Load(copy.u8string().c_str());
        EXPECT_EQ(callCounter(library), 1);
    }
    fs::remove_all(folder);
}

namespace
{

// Copies the probe and the given library (under Kelvrex's name) into a fresh folder,
// runs it there and answers what it wrote. The test's own folder, which holds the real
// Kelvrex, is the working folder and is on the library search paths throughout.
std::string runProbe(const char* szFolder, const char* szLibrary)
{
    fs::path folder = fs::temp_directory_path() / szFolder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(builtFile(RN_REGEX_PROBE), folder / RN_REGEX_PROBE);
    if (szLibrary != nullptr)
    {
        fs::copy_file(builtFile(szLibrary), folder / RN_KELVREX_FILE);
    }
    fs::path output = folder / "answer.txt";
    std::string strCommand = (folder / RN_REGEX_PROBE).string() + " " + output.string();
    EXPECT_EQ(strCommand.find(' '), strCommand.rfind(' ')) << "paths must not hold spaces: " << strCommand;
    EXPECT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
    std::ifstream in(output);
    std::stringstream answer;
    answer << in.rdbuf();
    in.close();
    fs::remove_all(folder);
    return answer.str();
}

} // namespace

TEST(RNDynamicLibraryTest, GlobalWrapperLoadsOnlyFromTheProgramFolder)
{
    static std::string s_strLibraryPath = "LD_LIBRARY_PATH=" + fs::current_path().string();
    static std::string s_strPath = "PATH=" + fs::current_path().string() +
                                   (fs::path::preferred_separator == '\\' ? ";" : ":") +
                                   (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    putenv(&s_strLibraryPath[0]);
    putenv(&s_strPath[0]);

    // Answers: ("(ab)+", "abab"), ("x", "y"), and the first again after the wrapper is gone.
    EXPECT_EQ(runProbe("rn-probe-kelvrex", RN_KELVREX_FILE), "1 0 0");
    // No Kelvrex beside the program: the one in the working folder and on the search
    // paths must not be taken.
    EXPECT_EQ(runProbe("rn-probe-absent", nullptr), "0 0 0");
    // A library without the export.
    EXPECT_EQ(runProbe("rn-probe-noexport", RN_TEST_LIBRARY_B), "0 0 0");
    // Whatever the export answers is the answer (this one always matches).
    EXPECT_EQ(runProbe("rn-probe-other", RN_TEST_LIBRARY_A), "1 1 0");
}
