// Test helper: a fresh temporary folder, removed with everything in it at the end.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

class RNTestFolder
{
public:
    RNTestFolder()
    {
        static std::atomic<int> s_nCount{0};
        auto nTicks = std::chrono::steady_clock::now().time_since_epoch().count();
        std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int nTry = 0; nTry < 100; ++nTry)
        {
            m_path = base / ("rn-test-" + std::to_string(nTicks) + "-" + std::to_string(s_nCount++));
            if (std::filesystem::create_directory(m_path))
                return;
        }
    }
    ~RNTestFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    RNTestFolder(const RNTestFolder&) = delete;
    RNTestFolder& operator=(const RNTestFolder&) = delete;

    // The folder, or a path inside it, as UTF-8 with the platform's separators.
    std::string Path() const { return m_path.u8string(); }
    std::string Path(const std::string& strRelative) const
    {
        return (m_path / std::filesystem::u8path(strRelative)).make_preferred().u8string();
    }
    const std::filesystem::path& FsPath() const { return m_path; }

private:
    std::filesystem::path m_path;
};
