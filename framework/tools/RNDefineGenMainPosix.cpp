// The define generator's entry point: the arguments are the file system's bytes, UTF-8.
#include "RNDefineGenMain.h"

int main(int argc, char** argv)
{
    return RNDefineGenMain(argc, argv);
}
