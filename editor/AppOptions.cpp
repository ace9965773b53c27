/*
 * Hands out one function-local static record, constructed on the first call.
 */
#include "editor/AppOptions.h"

AppOptions& AppOptions::instance()
{
    static AppOptions options;
    return options;
}
