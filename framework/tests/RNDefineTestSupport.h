// Helpers of the define loader tests: a folder under the program's folder, the fixtures, streams and caught exceptions.
#pragma once

#include "RNException.h"
#include "RNFilePath.h"
#include "RNMemoryStream.h"
#include "RNTestCaught.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace definetest
{
typedef std::vector<unsigned char> Bytes;

// Define data loads only from the program's folder, so the tests work in a fresh folder
// there, removed with everything in it at the end.
class ProgramFolder
{
public:
    ProgramFolder()
    {
        static std::atomic<int> s_nCount{0};
        auto nTicks = std::chrono::steady_clock::now().time_since_epoch().count();
        std::filesystem::path base = std::filesystem::u8path(RNGetModuleDirectory().GetBuffer());
        for (int nTry = 0; nTry < 100; ++nTry)
        {
            m_strName = "rn-define-" + std::to_string(nTicks) + "-" + std::to_string(s_nCount++);
            m_path = base / m_strName;
            if (std::filesystem::create_directory(m_path))
                return;
        }
    }
    ~ProgramFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // The folder's name, relative to the program's folder.
    const std::string& Name() const { return m_strName; }
    std::string Path() const { return m_path.u8string(); }
    std::string Path(const std::string& strRelative) const
    {
        return (m_path / std::filesystem::u8path(strRelative)).make_preferred().u8string();
    }
    // Writes the file, making its folders.
    void Write(const std::string& strRelative, const std::string& strContent) const
    {
        std::filesystem::path path = m_path / std::filesystem::u8path(strRelative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << strContent;
    }
    void Write(const std::string& strRelative, const Bytes& content) const
    {
        Write(strRelative, std::string(content.begin(), content.end()));
    }
    // Copies a fixture folder of tests/data/define into this folder, file by file: a
    // recursive copy into an existing folder fails on some runtimes.
    void CopyFixture(const std::string& strFixture) const
    {
        std::filesystem::path source = std::filesystem::u8path(RN_DEFINE_TEST_DATA) / std::filesystem::u8path(strFixture);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source))
        {
            std::filesystem::path target = m_path / std::filesystem::relative(entry.path(), source);
            if (entry.is_directory())
                std::filesystem::create_directories(target);
            else
                std::filesystem::copy_file(entry.path(), target);
        }
    }

private:
    std::string m_strName;
    std::filesystem::path m_path;
};

inline std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(std::filesystem::u8path(strPath), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A closed memory stream holding the bytes.
inline void Fill(CRNMemoryStream& stream, const std::string& strBytes)
{
    stream.Open(RN_OPEN_MODE_WRITE);
    stream.Reserve(64);
    if (!strBytes.empty())
        stream.Write(reinterpret_cast<const RN_BYTE*>(strBytes.data()), static_cast<RN_SIZE_T>(strBytes.size()));
    stream.Close();
}

inline std::string Content(CRNMemoryStream& stream)
{
    std::string strBytes(static_cast<size_t>(stream.GetSize()), '\0');
    stream.Open(RN_OPEN_MODE_READ);
    if (!strBytes.empty())
        stream.Read(reinterpret_cast<RN_BYTE*>(&strBytes[0]), static_cast<RN_SIZE_T>(strBytes.size()));
    stream.Close();
    return strBytes;
}

// What a call threw, with the method that an ERNUnsupportedException names.
struct Caught : RNCaught
{
    std::string strMethod;
};

template <class TCall> Caught CatchOf(TCall call)
{
    Caught caught;
    static_cast<RNCaught&>(caught) = RNCatchOf([&] {
        try
        {
            call();
        }
        catch (ERNUnsupportedException* p)
        {
            caught.strMethod = p->GetMethodName().GetBuffer();
            throw;
        }
    });
    return caught;
}
} // namespace definetest
