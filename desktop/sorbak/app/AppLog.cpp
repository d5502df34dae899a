#include "AppLog.h"

// Debug lines are off unless QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(lcApp, "com.wrenfold.sorbak.app", QtInfoMsg)
