// An add-in library that is not a working add-in: it has no create function, and its
// registration hangs, crashes or fails as $QARN_BAD_ADDIN says ("hang" when unset).
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "questral/hosting/AddinAbi.h"

extern "C" __attribute__((visibility("default"))) int questral_addin_register(
    QuestralAddinDescribe describe, void* context) {
    const char* how = std::getenv("QARN_BAD_ADDIN");
    if (how && std::strcmp(how, "crash") == 0) std::abort();
    if (how && std::strcmp(how, "fail") == 0) {
        describe("QarnBad.Failing", "{00000000-0000-0000-0000-00000000BAD1}", context);
        return 5;
    }
    if (how && std::strcmp(how, "none") == 0) return 0;
    for (;;) pause();
}
