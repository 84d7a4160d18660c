#pragma once
// Ports for test servers: one the system has free right now, so that tests running side by
// side (and whatever else runs on the machine) never meet on a fixed number. A port handed on
// to another process can still be taken before that process binds it; whoever hands it on
// retries with a fresh one when the bind fails.

#include <QtGlobal>

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
[[nodiscard]] quint16 FreeTcpPort();
