// Test helper: RNTestProcess, what its start and end share on every platform.
#include "RNTestProcess.h"

RNTestProcess::~RNTestProcess()
{
    End(0, false);
}

bool RNTestProcess::Start(const std::vector<std::string>& arguments, std::string& strError)
{
    if (arguments.empty() || IsStarted())
    {
        strError = arguments.empty() ? "no program" : "already started";
        return false;
    }
    return start(arguments, strError);
}
