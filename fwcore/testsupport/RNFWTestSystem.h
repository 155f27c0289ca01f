// The system bits of the core's tests that the shared test support lacks: the thread count and the held socket library.
#pragma once

namespace rnfwtest
{

// Keeps the socket library started for the test's own connections (a start of its own on
// Windows, where the end of a core object's module libraries stops the library).
void HoldSocketLibrary();
// The number of threads of this process.
int ThreadCount();

} // namespace rnfwtest
