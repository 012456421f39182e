// Symbol visibility of the host framework's classes.
//
// The host's classes keep default visibility so that their type information
// is shared between the host process and every plug-in it loads: a host
// converts a provider by its run-time type, which needs one identity for each
// class on both sides. Plug-ins build with hidden visibility otherwise.
#pragma once

#define ZEVO_HOST_API __attribute__((visibility("default")))
