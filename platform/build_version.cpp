/*
 * Hands out a view of a string literal, valid for the whole run.
 */
#include "platform/build_version.h"

#ifndef QZ_PROJECT_VERSION
#error "QZ_PROJECT_VERSION must come from the build"
#endif

namespace platform {

std::string_view BuildVersion() {
    return QZ_PROJECT_VERSION;
}

}  // namespace platform
