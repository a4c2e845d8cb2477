#pragma once
// The ftp address of a share, as the user gives it to a friend: built from
// the account's user name, an address of this machine that another machine
// can use, the server's port and the share's name.
//
// Any thread; no shared state.

#include <QString>
#include <string_view>

#include "platform/host_address.h"

namespace corvane::ui {

// The address of share `shareName` of the account `userName` on a server
// listening on `port`. The machine's address is the first non-loopback
// interface address, else the host name's address, else 127.0.0.1. The user
// name comes with an empty password ("bob:@"), never the account's password;
// it is left out for "anonymous" (exact comparison with a machine address,
// any case with 127.0.0.1). ":port" follows the address when the port is not
// 21. The user and share names are percent-encoded as UTF-8.
QString BuildShareAddress(std::string_view userName, std::string_view shareName, int port,
                          const platform::HostAddresses& host);

// The same for this machine now (platform::LocalHostAddresses).
QString BuildLocalShareAddress(std::string_view userName, std::string_view shareName, int port);

}  // namespace corvane::ui
