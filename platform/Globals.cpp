/*
 * Holds four shared strings, each empty until some code assigns it.
 */
#include "platform/Globals.h"

QString gMsg;
QString gAppName;
QString gAppVersion;
QString gViewMode;
