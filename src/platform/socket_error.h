#pragma once
// The socket error numbers the engine reports. The engine's messages and its
// decisions (which errors end a session, which mean "no connection came")
// are written against one fixed table of numbers; this maps the system's
// errno values onto it.
//
// Thread-safe: pure functions.

namespace corvane::platform {

// Numbers of the socket error table that the engine gives a meaning to.
namespace socket_error {
inline constexpr int kInterrupted = 10004;
inline constexpr int kAccessDenied = 10013;
inline constexpr int kInvalidArgument = 10022;
inline constexpr int kTooManyOpenFiles = 10024;
inline constexpr int kWouldBlock = 10035;
inline constexpr int kNotSocket = 10038;
inline constexpr int kAddressInUse = 10048;
inline constexpr int kAddressNotAvailable = 10049;
inline constexpr int kConnectionAborted = 10053;
inline constexpr int kConnectionReset = 10054;
inline constexpr int kNotConnected = 10057;
inline constexpr int kShutDown = 10058;
inline constexpr int kTimedOut = 10060;
inline constexpr int kConnectionRefused = 10061;
inline constexpr int kHostNotFound = 11001;
}  // namespace socket_error

// The table number of an errno value. Values without a counterpart in the
// table keep 10000 + errno, so they are still told apart in messages.
int SocketErrorNumber(int errnoValue);

}  // namespace corvane::platform
