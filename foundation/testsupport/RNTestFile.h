// Test helper: a whole file read or written in one call (UTF-8 paths, bytes as they are).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The file's bytes; empty when it cannot be read.
inline std::string RNReadTestFile(const std::string& strPath)
{
    std::ifstream in(std::filesystem::u8path(strPath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the bytes as the whole file; false when it cannot be written.
inline bool RNWriteTestFile(const std::string& strPath, const std::string& strContent)
{
    std::ofstream out(std::filesystem::u8path(strPath), std::ios::binary);
    out << strContent;
    return static_cast<bool>(out);
}
