// questral-regaddin LIBRARY: runs the add-in library's registration entry and prints the
// add-ins it describes, one "addin<TAB>progid<TAB>clsid" line each. The launcher runs it as a
// child process and stops it after a time-out.
#include <cstdio>

#include "questral/hosting/Addins.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: questral-regaddin LIBRARY\n");
        return 2;
    }
    return questral::hosting::AddinRegistrar::runHelper(argv[1]);
}
