#pragma once
// The C library reads the computer's time zone from /etc/localtime. With TZ
// unset it looks at that file again (a stat() call) on every conversion of a
// local time, and the sheet converts local hours many times per capture.
// Naming the same file in TZ gives the same zone, read once for the run.
namespace qrd {

// Sets TZ to ":/etc/localtime" when it is unset; a TZ the user set, even an
// empty one (UTC), is left as it is. Call before any thread starts.
void readLocalZoneOnce();

}  // namespace qrd
