#pragma once

namespace ferroxctl {

/// For a command that will most likely open no TLS connection (`version`):
/// OpenSSL neither loads its error texts nor reads its configuration file
/// when a library initialises it, which together cost more than the rest of
/// such a command. Must run before any library's constructor (the entry
/// point calls it from .preinit_array); error texts stay off for the process.
void deferTlsStartup();

/// Reads OpenSSL's configuration file if deferTlsStartup kept it back, once
/// per process; called before a TLS connection is set up, so the system's
/// TLS policy applies to every connection whatever the command.
void completeTlsStartup();

}  // namespace ferroxctl
