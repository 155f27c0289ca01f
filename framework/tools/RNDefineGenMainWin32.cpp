// The define generator's entry point: the arguments come wide and go on in UTF-8, so that a
// path outside the ANSI code page (a checkout under a folder named in other letters) arrives.
#include "RNDefineGenMain.h"

#include <filesystem>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(std::filesystem::path(argv[i]).u8string());
    std::vector<const char*> pointers;
    for (const std::string& strArgument : arguments)
        pointers.push_back(strArgument.c_str());
    return RNDefineGenMain(argc, pointers.data());
}
