// RNDefineGen, the build tool that turns define data into C source with the embedded image and a library list.
#include "RNDefineGenMain.h"

#include "RNByteArray.h"
#include "RNDefineLoader.h"
#include "RNException.h"
#include "RNFileStream.h"
#include "RNMemoryStream.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace
{
const char USAGE[] =
    "Usage: RNDefineGen (--binary FILE | --list NAME [--root DIR] [--default-folder DIR] [--language TAGS])\n"
    "                   [--save FILE] [--source FILE] [--template FILE --library-list FILE]\n"
    "  --binary FILE        a binary define file\n"
    "  --list NAME          an XML define-file list, found like the files it names: under the root\n"
    "                       (the current folder unless given), in the folder of the first language\n"
    "                       tag (of TAGS, separated by \",\") that has it, else in the default folder\n"
    "  --save FILE          writes the define data as a binary define file\n"
    "  --source FILE        writes C source embedding the binary define data as g_RNCMDEF and\n"
    "                       registering the module libraries that the define data uses\n"
    "  --template FILE      a make-file template whose $(RNCMAPI_LIBLIST) becomes the library list,\n"
    "  --library-list FILE  written to this file\n";

// Paths of the command line are the user's: relative ones mean the current folder.
std::string absolutePath(const std::string& strPath)
{
    // The path need not exist, so this also serves output files. It relies on u8string returning
    // std::string, as it does up to C++17.
    return std::filesystem::absolute(std::filesystem::u8path(strPath)).u8string();
}

// Fills the loader and the image from one of two inputs, then writes each requested output. The
// map is not const because operator[] adds an absent option with an empty value; presence must
// therefore be tested with count before an option is read that way.
int run(std::map<std::string, std::string>& options)
{
    CRNDefineLoader loader;
    CRNMemoryStream image;
    if (options.count("--binary"))
    {
        CRNFileStream file(absolutePath(options["--binary"]).c_str());
        CRNByteArray bytes;
        bytes.ReadFrom(&file);
        // An empty file is passed as a null pointer with length 0, so GetData is not called on an
        // empty array.
        loader.Load(bytes.GetLength() > 0 ? bytes.GetData() : nullptr, bytes.GetLength());
        // The image takes the file's bytes as they are, so --source embeds exactly the given file,
        // while --save writes what the loader makes of it.
        image.Open(RN_OPEN_MODE_WRITE);
        if (bytes.GetLength() > 0)
            image.Write(bytes.GetData(), bytes.GetLength());
        image.Close();
    }
    else
    {
        CRNLocalizeUtility lookup;
        // The lookup must be set up before LoadFiles uses it. Without --root, "." becomes the
        // current folder.
        lookup.SetRootDir(absolutePath(options.count("--root") ? options["--root"] : ".").c_str());
        lookup.SetDefaultLangDir(options["--default-folder"].c_str());
        lookup.SetLanguageList(options["--language"].c_str(), false);
        // The list name is not made absolute, since the lookup has to find it under the root.
        loader.LoadFiles(lookup, options["--list"].c_str());
        // The data to embed is the binary define file of what the list holds.
        loader.Save(&image);
    }
    if (options.count("--save"))
    {
        CRNFileStream output(absolutePath(options["--save"]).c_str());
        loader.Save(&output);
    }
    if (options.count("--source"))
    {
        CRNFileStream output(absolutePath(options["--source"]).c_str());
        loader.GenerateSource(&output, &image);
    }
    if (options.count("--library-list"))
    {
        // Reading --template is sound here because the caller accepts --library-list only together
        // with it.
        CRNFileStream templ(absolutePath(options["--template"]).c_str());
        CRNFileStream output(absolutePath(options["--library-list"]).c_str());
        loader.GenerateLibraryList(&output, &templ);
    }
    return 0;
}
} // namespace

// Returns 0 on success, 1 for a wrong command line and 2 when the work throws an ERNException.
int RNDefineGenMain(int argc, const char* const* argv)
{
    std::map<std::string, std::string> options;
    // Options come in pairs after the program name: "--list a --save b" gives argc 5 and visits i
    // = 1 and 3. The value is not inspected, so one that looks like an option is still taken as a
    // value.
    for (int i = 1; i < argc; i += 2)
    {
        static const char* const s_known[] = {"--binary", "--list",   "--root",     "--default-folder", "--language",
                                              "--save",   "--source", "--template", "--library-list"};
        bool bKnown = false;
        for (const char* szKnown : s_known)
            bKnown = bKnown || std::strcmp(argv[i], szKnown) == 0;
        // The bound on i + 1 rejects a last option without a value and keeps the read of argv[i +
        // 1] below inside the array.
        if (!bKnown || i + 1 >= argc || options.count(argv[i]))
        {
            std::fprintf(stderr, "RNDefineGen: %s: %s\n%s", argv[i],
                         bKnown ? "needs one value, once" : "unknown option", USAGE);
            return 1;
        }
        options[argv[i]] = argv[i + 1];
    }
    // Each count is 0 or 1, so equal counts mean both inputs or neither, and unequal ones mean
    // half of the template pair. A call without arguments ends here too, with 0 == 0.
    if (options.count("--binary") == options.count("--list") ||
        options.count("--template") != options.count("--library-list"))
    {
        std::fprintf(stderr, "%s", USAGE);
        return 1;
    }
    try
    {
        return run(options);
    }
    catch (ERNException* p)
    {
        // The message is printed before Destroy, because the exception object must not be used
        // afterwards.
        std::fprintf(stderr, "RNDefineGen: %s\n", p->GetMessage().GetBuffer());
        p->Destroy();
        return 2;
    }
}
