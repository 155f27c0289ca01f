// The define generator's command line, its arguments in UTF-8, whose entry point each platform gives.
#pragma once

int RNDefineGenMain(int argc, const char* const* argv);
