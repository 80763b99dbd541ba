// The libtelnet calls the telnet filter makes, as a table. The door loads
// libtelnet only when a caller's line speaks telnet (platform/telnet_library.h
// finds these in it), so that a visit on any other line starts without mapping
// libtelnet and the compression library it brings.
#pragma once

#include <cstddef>

// libtelnet's header uses size_t without including its definition.
#include <libtelnet.h>

namespace kerblo {

struct TelnetCalls {
  telnet_t* (*init)(const telnet_telopt_t* telopts, telnet_event_handler_t handler,
                    unsigned char flags, void* user_data) = nullptr;
  void (*free)(telnet_t* telnet) = nullptr;
  void (*recv)(telnet_t* telnet, const char* buffer, std::size_t size) = nullptr;
  void (*send)(telnet_t* telnet, const char* buffer, std::size_t size) = nullptr;
  void (*negotiate)(telnet_t* telnet, unsigned char cmd, unsigned char opt) = nullptr;
  // Asks the client to send its terminal type (IAC SB TTYPE SEND IAC SE).
  void (*ttype_send)(telnet_t* telnet) = nullptr;
};

}  // namespace kerblo
