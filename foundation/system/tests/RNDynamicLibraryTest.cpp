// Tests of CRNDynamicLibrary: loads, exports, failures and UTF-8 names.
#include "RNDynamicLibrary.h"
#include "RNTestCaught.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{

typedef int (*CounterFunc)();

// The built files, named by the build: RN_TEST_LIBRARY_A and RN_TEST_LIBRARY_B. Tests
// run in the build's program folder.
std::string builtFile(const char* szName)
{
    return (fs::current_path() / szName).string();
}

int callCounter(CRNDynamicLibrary& library)
{
    return reinterpret_cast<CounterFunc>(library.GetProcAddress("RNTestCounter"))();
}

// Runs the callable, expects it to throw an exception of type E from CRNDynamicLibrary and
// answers its message.
template <class E, class F> std::string expectThrow(F call)
{
    E* pTyped = nullptr;
    RNCaught caught = RNCatchOf(call, [&](ERNException* p) { pTyped = dynamic_cast<E*>(p); });
    EXPECT_TRUE(caught.bThrown) << "nothing thrown";
    EXPECT_NE(pTyped, nullptr) << caught.strMessage;
    EXPECT_EQ("RNStd", caught.strModule);
    EXPECT_EQ("RNDynamicLibrary", caught.strFile);
    return caught.strMessage;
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
    fs::copy_file(fs::u8path(builtFile(RN_TEST_LIBRARY_A)), copy, fs::copy_options::overwrite_existing);
    {
        CRNDynamicLibrary library;
        library.Load(copy.u8string().c_str());
        EXPECT_EQ(callCounter(library), 1);
    }
    fs::remove_all(folder);
}
