// The entry of the launcher's transport library (NetLibrary.h).
#include "platform/qt/CurlNet.h"
#include "questral/app/NetLibrary.h"

extern "C" __attribute__((visibility("default"))) platform::Net* qarn_make_net() {
    return new platform::CurlNet();
}
