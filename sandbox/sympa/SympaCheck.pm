package SympaCheck;
# Loaded into every Sympa program that real-sympa runs in its root
# (PERL5OPT=-MSympaCheck), so that a check sees what Sympa complains about
# as it happens and needs no daemon.
use strict;
use warnings;
use lib '/usr/share/sympa/lib';
use Sys::Syslog ();
use Sympa::Log;

no warnings 'redefine';

# Sympa's error lines go to standard error as they are logged ("err ..."),
# not to a syslog daemon that would have to be started and waited for.
*Sys::Syslog::setlogsock = sub { 1 };
*Sys::Syslog::openlog    = sub { 1 };
*Sys::Syslog::closelog   = sub { 1 };
*Sys::Syslog::syslog     = sub { 1 };
Sympa::Log->instance->{log_to_stderr} = 'err';

1;
