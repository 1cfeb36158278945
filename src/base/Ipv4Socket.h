#pragma once

#include "base/CFileDescriptor.h"

#include <netinet/in.h>

#include <string>

// The first IPv4 address of `host` (a name or a dotted address), with port
// 0; false when it has none.
bool ResolveIpv4(const std::string& host, sockaddr_in& address);

// A non-blocking TCP listener on 127.0.0.1:`port` (0: any free port), which
// may be reopened on the same port at once; `boundPort` receives the port.
// An invalid descriptor and the reason in `error` on failure.
CFileDescriptor ListenOnLoopback(int port, int& boundPort, std::string& error);
