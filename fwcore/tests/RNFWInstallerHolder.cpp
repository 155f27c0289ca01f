// A helper process of the installer-lock tests: holds and gives back the installer names as the test process tells it.
#include "RNFWApplication.h"
#include "RNFWNamedMutex.h"
#include "RNProcessCommunicator.h"

#include <string>

// Usage: RNFWInstallerHolder CHANNEL. Commands arrive on CHANNEL-h, answers go to CHANNEL-t
// (which the test opened first): "ready" at the start; "both", "first" and "second" hold
// the names ("held" or "failed"), "release" gives them back ("released"), "quit" ends ("bye").
int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string strChannel = argv[1];
    CRNProcessCommunicator commands, answers;
    if (!commands.Open((strChannel + "-h").c_str(), true) || !answers.Open((strChannel + "-t").c_str(), false))
        return 3;
    auto answer = [&](const char* szText) { answers.Write(szText, static_cast<RN_LONG>(std::string(szText).size())); };
    answer("ready");
    CRNFWNamedMutex first, second;
    // A test that went away without "quit" leaves the helper idle for at most a minute.
    for (int nIdle = 0; nIdle < 60;)
    {
        RN_LONG nRead = commands.Read();
        if (nRead == 3)
        {
            ++nIdle;
            continue;
        }
        if (nRead != 0)
            return 4;
        nIdle = 0;
        std::string strCommand(reinterpret_cast<const char*>(commands.GetData()),
                               static_cast<size_t>(commands.GetLength()));
        if (strCommand == "both" || strCommand == "first" || strCommand == "second")
        {
            bool bHeld = strCommand == "second" || first.Create(RN_FW_INSTALLER_MUTEX_1) == CRNFWNamedMutex::RESULT_CREATED;
            if (bHeld && strCommand != "first")
                bHeld = second.Create(RN_FW_INSTALLER_MUTEX_2) == CRNFWNamedMutex::RESULT_CREATED;
            if (!bHeld)
            {
                first.Close();
                second.Close();
            }
            answer(bHeld ? "held" : "failed");
        }
        else if (strCommand == "release")
        {
            second.Close();
            first.Close();
            answer("released");
        }
        else if (strCommand == "quit")
        {
            answer("bye");
            return 0;
        }
    }
    return 0;
}
